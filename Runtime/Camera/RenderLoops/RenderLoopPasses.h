#pragma once
// The passes the render loop driver runs, filled by their owners (all in this library) when
// their start-up nodes run. An empty entry draws nothing: the driver still clears the target
// and runs the camera events and callbacks around it.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/PartTable.h"

class Camera;
class Object;
struct CameraRenderLoop;
struct CullResults;
struct RenderLoopContext;
struct RenderObjectData;
struct ReplacementShaderInfo;
struct ShaderStateContext;

struct ForwardPassOptions
{
    bool opaque;
    bool forwardOnly;
    bool clearTarget;
    uint32_t flags; // also passed on to the camera's set-up
};
inline constexpr uint32_t kNoXRViewportNotification = 1u << 7;
typedef void ForwardRenderPassFunction(RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& objects,
                                       const ForwardPassOptions& options);

// The textures a deferred path leaves for the forward-only objects and the depth top-up.
struct DeferredPassOutput
{
    Object* depthTexture = nullptr;
    Object* depthNormalsTexture = nullptr;
    bool singleTarget = false;
};
// Draws what it can deferred and appends the rest to `forwardOnly`.
typedef void DeferredRenderPassFunction(RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& objects,
                                        dynamic_array<RenderObjectData>& forwardOnly, DeferredPassOutput& output);
typedef void ContextPassFunction(RenderLoopContext& context, CullResults& results);
typedef void ObjectsPassFunction(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const ReplacementShaderInfo& replacement,
                                 ShaderStateContext& passContext);
// The texture the image effects leave as the camera's target.
typedef Object* ImageEffectsFunction(Camera& camera, CameraRenderLoop& loop, bool afterOpaque);

class IHaloRendering
{
public:
    virtual ~IHaloRendering() = default;
    virtual bool HasHalos() = 0;
    virtual void RenderHalos(const Matrix4x4f& view) = 0;
};

// The render settings' skybox material, and the skybox drawn for a camera with it.
typedef Object* SkyboxMaterialFunction();
typedef void DrawSkyboxFunction(Camera& camera, Object& material);

struct RenderLoopPasses
{
    ForwardRenderPassFunction* forward = nullptr;
    DeferredRenderPassFunction* deferred = nullptr;
    DeferredRenderPassFunction* legacyDeferred = nullptr;
    ContextPassFunction* motionVectors = nullptr;
    IHaloRendering* halos = nullptr;
    ImageEffectsFunction* cameraImageEffects = nullptr;
    // The depth top-up's two passes: the depth pass and the replacement pass for depth-normals.
    ObjectsPassFunction* depthPassForObjects = nullptr;
    ObjectsPassFunction* replacementPassForObjects = nullptr;
    SkyboxMaterialFunction* renderSettingsSkybox = nullptr;
    DrawSkyboxFunction* drawSkybox = nullptr;
};
RenderLoopPasses& GetRenderLoopPasses();

using ScopedRenderLoopPasses = ScopedPartTable<RenderLoopPasses, &GetRenderLoopPasses>;
