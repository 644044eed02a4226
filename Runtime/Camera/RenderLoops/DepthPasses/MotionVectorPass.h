#pragma once
// The screen-space motion texture "_CameraMotionVectorsTexture" of a camera that asks for it:
// a full-screen step writes the motion the camera alone causes (from depth and the previous and
// current view-projections), then the opaque objects that move or ask for motion vectors draw
// with their previous model matrices, as a render pass device command sorted by a job. The
// camera's current non-jittered view-projection then becomes its previous one.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderPassJobs.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class Material;
class Shader;
class ShaderLabPass;
class SharedMaterialData;
struct RenderNode;

struct MotionVectorItem
{
    const SharedMaterialData* material;
    Shader* shader;
    ShaderLabPass* pass;
    int32_t passIndex;
    int32_t objectIndex;
    Matrix4x4f previousViewProjection;
    Matrix4x4f previousModel;
    Matrix4x4f nonJitteredViewProjection;
    Matrix4x4f stereoPreviousViewProjection[2];
    Matrix4x4f stereoNonJitteredViewProjection[2];
};

class MotionVectorRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    MotionVectorRenderLoop(RenderLoopContext& context, SharedMaterialData& cameraMaterialData);
    ~MotionVectorRenderLoop() override;

    RenderLoopContext* context;
    dynamic_array<RenderObjectData> objects{kMemTempJobAlloc};
    dynamic_array<MotionVectorItem> items{kMemTempJobAlloc};
    SharedMaterialData* cameraMaterialData;
};

// A range of the sorted items; it holds one reference on the render's context until Reset.
class MotionVectorRenderLoopScratch : public RangedPassScratch
{
public:
    using RangedPassScratch::RangedPassScratch;
};

enum RendererMotionVectorMode : uint32_t
{
    kMotionVectorsCamera = 0,
    kMotionVectorsObject = 1,
    kMotionVectorsForceNone = 2,
};
constexpr uint32_t kRendererKeepsLastPositions = 1u << 9;
constexpr float kMovedEpsilon = 0.00001f;

bool SupportsMotionVectors();
// What the pass draws the camera's motion with; no material when the camera, the device or the
// built-in shader (three passes, one of them for motion vectors) rules the pass out.
struct MotionVectorSetup
{
    Shader* shader = nullptr;
    Material* material = nullptr;
    int32_t cameraPass = -1;
};
MotionVectorSetup PrepareMotionVectors(const RenderLoopContext& context);
void RenderMotionVectors(RenderLoopContext& context);
// Device projection of the (eye's) non-jittered projection times the (eye's) view.
Matrix4x4f GetNonJitteredViewProjection(Camera& camera, int32_t eye);
// Whether the object draws in the object step; its node moved this frame by more than the epsilon.
bool WantsMotionVectorItem(const RenderNode& node, int32_t transformUpdateFrame, bool shaderHasMotionPass);
bool MotionVectorItemLess(const RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const MotionVectorItem& a,
                          const MotionVectorItem& b);
void MotionVectorDrawJob(GfxDeviceAsyncCommandArgScratch* scratch, const void* loop);
void ResetMotionVectorMaterial();
