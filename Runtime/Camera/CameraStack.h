#pragma once
// Cameras of one display that draw one after another into the same place form a stack. The
// stack decides once where its cameras render (their target, the back buffer, an intermediate
// texture or XR eye textures) and owns the built-in temporaries its passes create by type.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureClasses/StereoRenderTexture.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/TestHook.h"

class Camera;
class Object;
struct RenderTextureDescriptor;

enum CameraStackTargetType : int32_t
{
    kStackTargetIntermediate = 0,
    kStackTargetCamera = 1,
    kStackTargetBackBuffer = 2,
    kStackTargetStereoIntermediate = 3,
    kStackTargetXREyeTexture = 4,
    kStackTargetStereoIntermediateArray = 5,
};

enum
{
    kBuiltinTemporaryCount = 20,
    kBuiltinTemporaryActive = 1, // the active render texture, never allocated
};

// What decides the stack boundaries: neighbouring cameras with equal keys share a stack.
struct CameraStackKey
{
    Rectf viewport;
    Object* targetTexture = nullptr;
    RenderSurfaceBase* colorBuffers[8] = {};
    int32_t explicitColorBufferCount = 0; // set and not the back buffer's; not compared
    RenderSurfaceBase* depthBuffer = nullptr;
    int64_t targetDisplay = 0;
    int32_t stereoEnabled = 0;
    int32_t singlePassStereo = 0;

    bool operator==(const CameraStackKey& o) const;
};

struct CameraStack
{
    dynamic_array<int32_t> cameras{kMemDynamicArray};
    CameraStackKey key;
    bool needsIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
    bool hasCommandBuffers = false;
};

struct CameraStackRenderingState
{
    Object* builtinTemporaries[kBuiltinTemporaryCount] = {};
    // Taken on first use from the camera targets' pool: a second texture when the descriptor's
    // stereo usage asks for one per eye.
    StereoRenderTexture intermediate;
    int32_t targetType = kStackTargetBackBuffer;
    Camera* currentCamera = nullptr;
    Camera* firstCamera = nullptr;
    Camera* lastCamera = nullptr;
    Camera* leftEyeCamera = nullptr;
    Camera* rightEyeCamera = nullptr;
    CameraStackKey key;
    bool needsIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
    bool firstStack = false;
    bool hasCommandBuffers = false;
    int32_t currentEye = 0;
};

CameraStackKey MakeCameraStackKey(Camera& camera);
void BuildCameraStacks(const dynamic_array<Camera*>& cameras, dynamic_array<CameraStack>& out);
void BeginCameraStack(CameraStackRenderingState& state, const CameraStack& stack, bool firstStack);
void SetCurrentStackCamera(CameraStackRenderingState& state, Camera* camera);
void FinishStereoCameraStack(CameraStackRenderingState& state);
void EndCameraStack(CameraStackRenderingState& state);

Object* GetCameraStackTarget(CameraStackRenderingState& state, bool intermediate);
Object* GetCameraStackFinalTarget(CameraStackRenderingState& state);
Object* EnsureCameraStackTarget(CameraStackRenderingState& state);
bool IsLastCameraInStack(const CameraStackRenderingState& state);
Camera* GetCurrentStackCamera(const CameraStackRenderingState& state);
void SetStackTargetTexture(CameraStackRenderingState& state, Object* texture);
bool StackStartsWithoutColorClear(const CameraStackRenderingState& state);
Object* CreateBuiltinTemporary(CameraStackRenderingState& state, int32_t type, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                               int32_t readWrite, uint32_t flags, int32_t samples);
Object* GetBuiltinTemporary(const CameraStackRenderingState& state, int32_t type);
int32_t GetQualityMSAASamples();
// Tests send the quality level's sample count elsewhere.
extern TestHook<QualityAntiAliasingQuery> gQualityAntiAliasingHook;
// Whether the active tier's graphics settings let cameras render in HDR.
bool ActiveTierAllowsHDR();

// A camera rendered outside the display loop gets a stack of its own for the scope.
class CameraStackScope
{
public:
    explicit CameraStackScope(Camera& camera);
    ~CameraStackScope();
    CameraStackScope(const CameraStackScope&) = delete;
    CameraStackScope& operator=(const CameraStackScope&) = delete;
    CameraStackRenderingState& GetState() { return m_State; }

private:
    CameraStackRenderingState m_State;
    Camera* m_PreviousCamera;
    CameraStackRenderingState* m_PreviousState;
};
