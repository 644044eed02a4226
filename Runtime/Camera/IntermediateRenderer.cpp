#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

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
    if (IsValidAABB(localBounds))
    {
        m_TransformInfo.localAABB = localBounds;
        TransformAABB(localBounds, worldMatrix, m_TransformInfo.worldAABB);
    }
    else
        m_TransformInfo.localAABB = m_TransformInfo.worldAABB = kZeroAABB;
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
    ClearNodeDrawData(node);
    return int32_t(args.nodeIndex);
}

IntermediateRendererList& PerCameraIntermediateRenderers::Get(int32_t cameraID) { return m_Lists[cameraID]; }

IntermediateRendererList* PerCameraIntermediateRenderers::Find(int32_t cameraID)
{
    auto it = m_Lists.find(cameraID);
    return it != m_Lists.end() ? &it->second : nullptr;
}

void PerCameraIntermediateRenderers::Trim(int32_t cameraID, size_t count)
{
    if (IntermediateRendererList* list = Find(cameraID))
        list->Truncate(count);
}

void PerCameraIntermediateRenderers::TrimAll()
{
    for (auto& entry : m_Lists)
        entry.second.Truncate(0);
}

void PerCameraIntermediateRenderers::Remove(int32_t cameraID) { m_Lists.erase(cameraID); }

void PerCameraIntermediateRenderers::Clear() { m_Lists.clear(); }
