#pragma once
// One camera render below the camera: the per-render context every pass job holds, the sort
// record of each visible node and material, and the driver that builds the opaque and
// transparent lists and runs the passes in their fixed order.
#include <cstdint>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/TestHook.h"

class Shader;
class SharedMaterialData;
class SharedRendererScene;
class LightShadowCache;
struct CullResults;
struct RenderNode;
struct RenderNodeQueue;
struct ShaderStateContext;
class ScriptableRenderContext;

// The pipeline's render of a list of cameras (ScriptableRenderContext::RenderCameras); tests
// stand in for the managed pipeline.
using PipelineRenderCamerasFunction = void(ScriptableRenderContext& context, const dynamic_array<Camera*>& cameras, void (*callback)(void*),
                                           void* callbackData);
extern TestHook<PipelineRenderCamerasFunction> gPipelineRenderCamerasHook;

enum RenderingPathKind : int32_t
{
    kRenderPathForward = 1,
    kRenderPathLegacyDeferred = 2,
    kRenderPathDeferred = 3,
};

enum TransparencySortMode : int32_t
{
    kTransparencySortDefault = 0,
    kTransparencySortPerspective = 1,
    kTransparencySortOrthographic = 2,
    kTransparencySortCustomAxis = 3,
};

enum : int32_t
{
    kLastOpaqueQueue = 2500,
    kNoSortingGroup = 0xFFFFF,
};

// One visible node drawn with one of its materials.
struct RenderObjectData
{
    Shader* shader;
    uint32_t materialKey;
    int32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subMeshIndex;
    int16_t subShaderIndex;
    int32_t rendererPriority;
    uint16_t materialIndex;
    float sortDistance;
    float negViewDepth;
    uint32_t instancingKey;
    uint32_t sortingKey;
    uint32_t sortingGroupWord;
};

// Replacement-shader info handed to a depth or replacement pass.
struct ReplacementShaderInfo
{
    Shader* shader = nullptr;
    uint32_t tag = 0;
};

// The state of one camera render, counted: the camera's render loop holds one reference and
// each pass scratch one more; the last release, on any thread, destroys it.
struct RenderLoopContext : ThreadSharedObject<RenderLoopContext>
{
    explicit RenderLoopContext(MemLabelId label);
    ~RenderLoopContext() override;

    Camera* camera = nullptr;
    CameraState cameraState;
    LightShadowCache* lightShadowCache = nullptr;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    Rectf targetRect{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t cameraType = 0;
    int32_t transparencySortMode = kTransparencySortPerspective;
    Vector3f transparencySortAxis{0.0f, 0.0f, 1.0f};
    uint8_t hasReplacementShader = 0;
    int32_t transformUpdateFrame = 0;
    int32_t stereoEyeMode = 0;
    SharedRendererScene* scene = nullptr;
    RenderNodeQueue* nodes = nullptr;
    RenderNodeQueue* sceneCommandData = nullptr;
    dynamic_array<RenderObjectData> opaqueObjects{kMemTempJobAlloc};
    dynamic_array<RenderObjectData> transparentObjects{kMemTempJobAlloc};
    ReplacementShaderInfo noReplacement;
    RenderLoopContext** owner = nullptr;
};

// The hash of the node's custom properties for one material (its own sheet's when it keeps one
// per material).
uint32_t NodeCustomPropertiesHash(const RenderNode& node, int32_t material);

// The global shader pass context, or one of the render loops' own before the shader system starts.
ShaderStateContext& GetRenderPassContext();

// Allocates the render's context into `slot`, taking one reference on the scene.
RenderLoopContext* CreateRenderLoopContext(Camera* camera, SharedRendererScene& scene, RenderLoopContext*& slot);
// Drops the holder's reference and clears the slot.
void ReleaseRenderLoopContext(RenderLoopContext*& slot);

// The render's sort keys of a world position: smaller distances are farther in every mode;
// a mode outside 1-3 writes nothing.
void CalculateSortDistance(const RenderLoopContext& context, const Vector3f& position, float bias, float& distance, float& viewDepth);
void InitRenderLoopCameraState(RenderLoopContext& context, Camera& camera);
// Step 4 of the driver: the records of every node and material, split at queue 2500.
void BuildRenderObjectLists(RenderLoopContext& context, const CullResults& results);

// Renders the camera's view from its cull results: path 3 deferred shading, 2 legacy deferred
// lighting, anything else forward.
void DoRenderLoop(CameraRenderLoop& loop, int32_t renderingPath, CullResults& results, LightShadowCache* lightShadowCache);
void RenderForwardOnlyObjects(int32_t path, RenderLoopContext& context, CullResults& results, bool singleTarget, Object* depthTexture,
                              Object* depthNormalsTexture, const dynamic_array<RenderObjectData>& objects);
void AddObjectsToCameraDepthTextures(RenderLoopContext& context, Object* depthTexture, Object* depthNormalsTexture,
                                     const dynamic_array<RenderObjectData>& objects, bool singleTarget, bool skipDepth, bool keepMatrices,
                                     ShaderStateContext& passContext);
// Camera events 12/13 (opaque) or 18/19 (final) around that image-effect list.
void RenderImageEffectsWithEvents(Camera& camera, CameraRenderLoop& loop, bool opaqueOnly);
void RenderCameraHalos(const CullResults& results, Camera& camera);
void SetCameraPassMatrices(Camera& camera, bool useJitteredProjection);

// The sub-shader of `replacement` a material of `shader` draws with for the tag, -1 when none:
// the material's override of the tag first, else the shader's value.
int32_t GetReplacementSubShaderIndex(const Shader& replacement, uint32_t tag, const Shader* materialShader,
                                     const SharedMaterialData* material = nullptr);
