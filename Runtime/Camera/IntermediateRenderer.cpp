#include "Runtime/Camera/IntermediateRenderer.h"
#include <cmath>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

AABB TransformBounds(const Matrix4x4f& m, const AABB& local)
{
    const Vector3f& e = local.extent;
    const Vector3f extent(std::fabs(m.Get(0, 0)) * e.x + std::fabs(m.Get(0, 1)) * e.y + std::fabs(m.Get(0, 2)) * e.z,
                          std::fabs(m.Get(1, 0)) * e.x + std::fabs(m.Get(1, 1)) * e.y + std::fabs(m.Get(1, 2)) * e.z,
                          std::fabs(m.Get(2, 0)) * e.x + std::fabs(m.Get(2, 1)) * e.y + std::fabs(m.Get(2, 2)) * e.z);
    return AABB(m.MultiplyPoint3(local.center), extent);
}

IntermediateRenderer::~IntermediateRenderer()
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
}

void IntermediateRenderer::Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, int32_t materialID, int32_t layer, uint32_t castShadows,
                                      bool receiveShadows)
{
    m_MaterialID = materialID;
    m_Layer = layer < 32 ? layer : 0;
    uint32_t& flags = m_RendererData.flags;
    flags &= ~(kRendererCastShadowsMask | kRendererReceiveShadows | kRendererUseSecondDrawCallback | kRendererMotionVectorMask);
    flags |= (castShadows << kRendererCastShadowsShift) & kRendererCastShadowsMask;
    flags |= receiveShadows ? kRendererReceiveShadows : 0u;
    flags |= kRendererVisible;
    m_TransformInfo.worldMatrix = worldMatrix;
    m_TransformInfo.prevWorldMatrix = worldMatrix;
    m_TransformInfo.transformType = uint32_t(ClassifyMatrixScale(worldMatrix, 1e-5f));
    m_TransformInfo.frameStamp = 0;
    if (IsFinite(localBounds.center) && IsFinite(localBounds.extent))
    {
        m_TransformInfo.localAABB = localBounds;
        m_TransformInfo.worldAABB = TransformBounds(worldMatrix, localBounds);
    }
    else
    {
        const AABB zero(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        m_TransformInfo.localAABB = zero;
        m_TransformInfo.worldAABB = zero;
    }
}

void IntermediateRenderer::SetCustomProperties(ShaderPropertySheet* sheet)
{
    if (sheet != nullptr)
        sheet->AddRef();
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = sheet;
}

int32_t IntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args)
{
    RenderNode& node = queue.nodes[args.nodeIndex];
    FlattenBasicData(*this, node, args.lodFade);
    FlattenCustomProps(&m_CustomProperties, 1, *args.cursor, node);
    node.lodMask = 0;
    node.rendererInstanceID = 0;
    ResetProbeData(node);
    FlattenSharedMaterialData(*this, *args.cursor, node);
    node.nodeData = nullptr;
    node.drawCallback = nullptr;
    node.secondDrawCallback = nullptr;
    node.batchDrawCallback = nullptr;
    node.cleanupCallback = nullptr;
    node.drawKind = 0;
    node.drawKey = 0;
    return int32_t(args.nodeIndex);
}

IntermediateRendererList& PerCameraIntermediateRenderers::Get(int32_t cameraID) { return m_Lists[cameraID]; }

IntermediateRendererList* PerCameraIntermediateRenderers::Find(int32_t cameraID)
{
    auto it = m_Lists.find(cameraID);
    return it != m_Lists.end() ? &it->second : nullptr;
}

void PerCameraIntermediateRenderers::Remove(int32_t cameraID) { m_Lists.erase(cameraID); }

void PerCameraIntermediateRenderers::Clear() { m_Lists.clear(); }
