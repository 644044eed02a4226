#pragma once
// The rendering side shared by component renderers and one-frame intermediate renderers:
// transform, the settings block copied into every render node, and custom properties.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/TestHook.h"

class ShaderPropertySheet;
struct RenderNode;
struct RenderNodeQueue;
struct PageAllocationCursor;
struct LightProbeContext;

enum RendererType : uint32_t
{
    kRendererUntyped = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererParticleSystem = 7,
    kRendererSpriteMask = 9,
    kRendererIntermediate = 12,
    kRendererTypeCount = 14,
};

// Bits of the settings block's flags word; bits 19-31 belong to the renderer types.
enum RendererFlags : uint32_t
{
    kRendererTypeMask = 0x3Fu,
    kRendererCastShadowsShift = 6,
    kRendererCastShadowsMask = 3u << 6,
    kRendererReceiveShadows = 1u << 8,
    kRendererUseSecondDrawCallback = 1u << 9,
    kRendererMotionVectorShift = 10,
    kRendererMotionVectorMask = 3u << 10,
    kRendererVisible = 1u << 12,
    kRendererReflectionProbeShift = 13,
    kRendererReflectionProbeMask = 3u << 13,
    kRendererLightProbeShift = 15,
    kRendererLightProbeMask = 7u << 15,
    kRendererDynamicOccludee = 1u << 18,
    kRendererOwnedFlagsMask = (1u << 19) - 1,
};

// The transform type's bits beside the scale classes of Matrix4x4.h.
enum : uint32_t
{
    kOddNegativeScaleTransform = 4,
};

enum : uint16_t
{
    kNoLightmap = 0xFFFF,
};

struct TransformInfo
{
    Matrix4x4f worldMatrix;
    Matrix4x4f prevWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    uint32_t transformType;
    uint32_t frameStamp;
};

// Copied into each node as one piece.
struct RendererData
{
    uint16_t staticBatchFirstSubMesh;
    uint16_t staticBatchSubMeshCount; // 0: not statically batched
    uint32_t sortingKey;
    uint32_t sortingGroupWord; // bits 12-31 group ID (0xFFFFF none), bits 0-11 order
    Vector4f lightmapST;
    Vector4f dynamicLightmapST;
    uint16_t lightmapIndex;
    uint16_t dynamicLightmapIndex;
    uint32_t flags;
    uint32_t renderingLayerMask;
    int32_t rendererPriority;
};

// What slot 2 gets to fill one node.
struct AddRenderNodeArgs
{
    float lodFade;
    uint32_t nodeIndex;
    PageAllocationCursor* cursor;
    const LightProbeContext* lightProbeContext;
    // The layer culling kept for the renderer in its scene node; -1: the renderer is asked.
    int32_t layer = -1;
};

class BaseRenderer
{
public:
    explicit BaseRenderer(uint32_t rendererType);
    virtual ~BaseRenderer() = default;

    // The node index written, or -1 when nothing was added.
    virtual int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& context) = 0;
    virtual void PrepareGeometryForCurrentCamera();
    virtual int32_t GetLayer() const = 0;
    virtual int32_t GetMaterialCount() const = 0;
    virtual int32_t GetMaterialID(int32_t index) const = 0;
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    virtual int32_t GetSortingGroupEntryCount() const { return 1; }
    virtual uint32_t GetSortingGroupID(int32_t entry) const { return m_RendererData.sortingGroupWord >> 12; }
    virtual void SetSortingGroupID(uint32_t id, int32_t entry);
    virtual uint32_t GetSortingGroupOrder(int32_t entry) const { return m_RendererData.sortingGroupWord & 0xFFFu; }
    virtual void SetSortingGroupOrder(uint32_t order, int32_t entry);
    virtual uint64_t GetSortingData() const;
    virtual void SetSortingData(uint64_t data);
    // The transform whose changes the renderer follows (null hierarchy: none), without waiting
    // for jobs on it, and its renderer-scene handle (-1 outside the scene).
    virtual TransformAccess GetTransformAccessUnsynced() const { return TransformAccess{nullptr, -1}; }
    virtual int32_t GetSceneHandle() const { return -1; }

    uint32_t GetRendererType() const { return m_RendererData.flags & kRendererTypeMask; }
    uint32_t GetCastShadows() const { return (m_RendererData.flags & kRendererCastShadowsMask) >> kRendererCastShadowsShift; }
    uint32_t GetLightProbeUsage() const { return (m_RendererData.flags & kRendererLightProbeMask) >> kRendererLightProbeShift; }
    const TransformInfo& GetTransformInfo() const { return m_TransformInfo; }
    TransformInfo& GetWritableTransformInfo() { return m_TransformInfo; }
    const RendererData& GetRendererData() const { return m_RendererData; }
    RendererData& GetWritableRendererData() { return m_RendererData; }
    ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }

protected:
    TransformInfo m_TransformInfo;
    RendererData m_RendererData;
    ShaderPropertySheet* m_CustomProperties;
};

// One camera's or one shadow-casting light's view, handed to the per-type geometry lists.
struct RendererViewContext
{
    int32_t viewerKind; // camera kind, 1 for a light
    Matrix4x4f viewMatrix;
    Matrix4x4f worldToView;
    Matrix4x4f cullingMatrix;
    Quaternionf viewRotation;
    Vector3f viewPosition;
    float fieldOfView;
    float nearClip;
    float farClip;
    bool orthographic;
    bool shadowPass;
};

// Fills the view of the render manager's current camera (view matrix: its world-to-camera
// matrix); false when there is no render manager or no camera is current.
typedef bool CurrentCameraViewFunction(RendererViewContext& context);
bool FillCurrentCameraView(RendererViewContext& context);
// Tests' stand-in for the current camera's view.
extern TestHook<CurrentCameraViewFunction> gCurrentCameraViewHook;
