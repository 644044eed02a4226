#pragma once
// The render textures cameras draw into and the temporaries their stacks borrow, as the
// cameras reach them: the render-texture class installs this. Without it no camera has a
// target texture, no temporary is made and every camera draws to the back buffer.
#include <cstdint>
#include "Runtime/Graphics/TextureClasses/RenderTextureDescriptor.h"
#include "Runtime/Utilities/TestHook.h"

class Object;
struct RenderSurfaceBase;

class ICameraTargets
{
public:
    virtual ~ICameraTargets() = default;
    // The render texture of `instanceID`, or null when the ID names none.
    virtual Object* ResolveRenderTexture(int32_t instanceID) = 0;
    // Size, scaled by the dynamic-resolution factors when asked and the texture allows it.
    virtual void GetSize(Object& texture, bool scaled, int32_t& width, int32_t& height) = 0;
    virtual bool IsDynamicallyScalable(Object& texture) = 0;
    // Creates the GPU surfaces when missing.
    virtual void Create(Object& texture) = 0;
    virtual RenderSurfaceBase* GetColorSurface(Object& texture) = 0;
    virtual RenderSurfaceBase* GetDepthSurface(Object& texture) = 0;
    // Frees the GPU surfaces.
    virtual void Release(Object& texture) = 0;
    virtual int32_t GetColorFormat(Object& texture) = 0;
    virtual int32_t GetSampleCount(Object& texture) = 0;
    // Colour formats: HDR ones and depth ones.
    virtual bool IsHDRFormat(int32_t format) = 0;
    virtual bool IsDepthFormat(int32_t format) = 0;
    // The colour format a camera renders in with these needs.
    virtual int32_t ChooseCameraFormat(bool hdr, bool deferred) = 0;

    // The pool of temporaries; null when it cannot make one.
    virtual Object* GetTemporary(const RenderTextureDescriptor& descriptor) = 0;
    virtual void ReleaseTemporary(Object& texture) = 0;
    // The render texture the device renders into now, null for the back buffer.
    virtual Object* GetActive() = 0;
};

// The camera render textures' answers while the camera classes are set up, else null; tests
// send them elsewhere through the hook.
ICameraTargets* GetCameraTargets();
extern TestHook<ICameraTargets> gCameraTargetsHook;
