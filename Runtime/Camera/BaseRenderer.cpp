#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"

TestHook<CurrentCameraViewFunction> gCurrentCameraViewHook;

BaseRenderer::BaseRenderer(uint32_t rendererType) : m_CustomProperties(nullptr)
{
    m_RendererData.staticBatchFirstSubMesh = 0;
    m_RendererData.staticBatchSubMeshCount = 0;
    m_RendererData.sortingKey = 0x80008000u;
    m_RendererData.sortingGroupWord = 0xFFFFF000u;
    m_RendererData.lightmapST = Vector4f(1, 1, 0, 0);
    m_RendererData.dynamicLightmapST = Vector4f(1, 1, 0, 0);
    m_RendererData.lightmapIndex = kNoLightmap;
    m_RendererData.dynamicLightmapIndex = kNoLightmap;
    // Cast and receive shadows, per-object motion vectors, dynamic occludee.
    m_RendererData.flags = (rendererType & kRendererTypeMask) | 0x40540u;
    m_RendererData.renderingLayerMask = 1;
    m_RendererData.rendererPriority = 0;
}

void BaseRenderer::SetSortingGroupID(uint32_t id, int32_t)
{
    m_RendererData.sortingGroupWord = (m_RendererData.sortingGroupWord & 0xFFFu) | (id << 12);
}

void BaseRenderer::SetSortingGroupOrder(uint32_t order, int32_t)
{
    m_RendererData.sortingGroupWord = (m_RendererData.sortingGroupWord & ~0xFFFu) | (order & 0xFFFu);
}

uint64_t BaseRenderer::GetSortingData() const
{
    return uint64_t(m_RendererData.sortingKey) | (uint64_t(m_RendererData.sortingGroupWord) << 32);
}

void BaseRenderer::SetSortingData(uint64_t data)
{
    m_RendererData.sortingKey = uint32_t(data);
    m_RendererData.sortingGroupWord = uint32_t(data >> 32);
}

// For a renderer drawn outside culling (command buffers): its type prepares it alone.
void BaseRenderer::PrepareGeometryForCurrentCamera()
{
    CurrentCameraViewFunction* currentView = gCurrentCameraViewHook.Resolve(&FillCurrentCameraView);
    RendererViewContext context;
    if (GetRendererType() >= kRendererTypeCount || currentView == nullptr || !currentView(context))
        return;
    BaseRenderer* self = this;
    GetRendererTypeCallbacks(GetRendererType()).Invoke(&self, 1, &context);
}
