// Drawing a canvas's batches: directly on the device for overlay canvases, as one batch
// renderer per batch for the cameras that show camera and world-space canvases.
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatchRenderer.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/UI/CanvasManager.h"

namespace UI
{
namespace
{

} // namespace

void Canvas::WaitForGeometryJobs()
{
    SyncJobFence(m_BatchData.batchFence);
    if (m_BatchData.geometryJobIndex >= 0)
        if (GfxDevice* device = GetUncheckedGfxDevice())
            FinishGeometryJob(*device, uint32_t(m_BatchData.geometryJobIndex));
}

bool Canvas::BatchUsesRectClipping(const UIBatch& batch) const
{
    const FastPropertyName useClipRect = GetUIDrawCallProperties().useClipRect;
    for (int32_t i = 0; i < batch.drawCallCount; ++i)
    {
        const ShaderPropertySheet* sheet = m_BatchData.drawCalls[size_t(batch.firstDrawCall + i)].properties;
        if (sheet == nullptr)
            continue;
        const int offset = sheet->FindFloatPropertyOffset(useClipRect);
        if (offset >= 0 && sheet->GetValueAt<float>(offset) != 0.0f)
            return true;
    }
    return false;
}

void Canvas::SetupOverlayMatrices()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    const Vector2f size = GetDisplaySize(GetTargetDisplay());
    Matrix4x4f ortho;
    ortho.MakeOrthographic(0.0f, size.x, 0.0f, size.y, -1000.0f, 1000.0f);
    Transform* root = TransformOfComponent(GetRootCanvas());
    if (root != nullptr)
        ortho.MultiplyInPlace(root->GetLocalToWorldMatrix());
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);
}

void Canvas::DrawOverlayBatch(const UIBatch& batch)
{
    Material* material = static_cast<Material*>(Object::IDToPointer(batch.material));
    GfxDevice* device = GetUncheckedGfxDevice();
    ShaderStateContext* context = ShaderStateContext::GetGlobal();
    if (material == nullptr || !material->Is<Material>() || device == nullptr || context == nullptr)
        return;
    const bool keyword = material->IsKeywordEnabled(kUIClipRectKeyword);
    const bool clipping = BatchUsesRectClipping(batch);
    if (clipping && !keyword)
        material->EnableKeyword(kUIClipRectKeyword);
    else if (keyword && !clipping)
        material->DisableKeyword(kUIClipRectKeyword);
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        if (material->SetPass(pass, *context, 0) == 0xFFFFFFFFu)
            continue;
        for (int32_t i = 0; i < batch.drawCallCount && m_BatchData.buffers != nullptr; ++i)
        {
            const UIDrawCall& call = m_BatchData.drawCalls[size_t(batch.firstDrawCall + i)];
            if (call.properties != nullptr)
                device->SetShaderPropertiesCopied(*call.properties);
            VertexChannelsInfo layout;
            const uint32_t stride = BuildUIVertexLayout(layout, uint32_t(m_BatchData.channelMask), uint32_t(m_BatchData.channelMask));
            VertexDeclaration* declaration = device->GetInstancingVertexDeclaration(layout, 2);
            GfxDrawArgs range;
            range.topology = uint32_t(call.topology);
            range.firstIndexByte = call.firstIndexByte;
            range.indexCount = call.indexCount;
            range.baseVertex = call.baseVertex;
            range.firstVertex = call.firstVertex;
            range.vertexCount = call.vertexCount;
            GfxBuffer* const streams[1] = {m_BatchData.buffers->vertices};
            const uint32_t strides[1] = {stride};
            device->DrawBuffers(m_BatchData.buffers->indices, kGfxIndexFormat16, streams, strides, 1, &range, 1, declaration);
        }
    }
    if (clipping && !keyword)
        material->DisableKeyword(kUIClipRectKeyword);
    else if (keyword && !clipping)
        material->EnableKeyword(kUIClipRectKeyword);
}

uint64_t Canvas::GetSceneCullingMask() const { return ::GetSceneCullingMask(GetGameObjectPtr()); }

void Canvas::RenderOverlay()
{
    if (GetSceneCullingMask() != kDefaultSceneCullingMask)
        return;
    WaitForGeometryJobs();
    if (m_BatchData.batches.empty())
    {
        for (Canvas* nested : m_NestedCanvases)
            nested->RenderOverlay();
        return;
    }
    size_t next = 0;
    for (const UIBatch& batch : m_BatchData.batches)
    {
        if (batch.nested)
        {
            if (next < m_NestedCanvases.size())
                m_NestedCanvases[next++]->RenderOverlay();
            continue;
        }
        SetupOverlayMatrices();
        if (m_BatchData.buffers != nullptr)
            DrawOverlayBatch(batch);
    }
}

void Canvas::AddBatchRenderers(Camera* camera, uint16_t& counter, bool force)
{
    WaitForGeometryJobs();
    if (camera != nullptr && !force && !camera->IsAddedToManager())
        return;
    const int32_t layer = GetGameObjectPtr() != nullptr ? int32_t(GetGameObject().GetLayer()) : 0;
    Transform* root = TransformOfComponent(GetRootCanvas());
    const Matrix4x4f rootMatrix = root != nullptr ? root->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    if (m_BatchData.batches.empty())
    {
        for (Canvas* nested : m_NestedCanvases)
            nested->AddBatchRenderers(camera, counter, force);
        return;
    }
    size_t next = 0;
    for (const UIBatch& batch : m_BatchData.batches)
    {
        if (batch.nested)
        {
            if (next < m_NestedCanvases.size())
                m_NestedCanvases[next++]->AddBatchRenderers(camera, counter, force);
            continue;
        }
        ++counter;
        AddBatchRenderer(batch, camera, counter, layer, rootMatrix);
    }
}

void Canvas::AddBatchRenderer(const UIBatch& batch, Camera* camera, uint16_t counter, int32_t layer, const Matrix4x4f& rootMatrix)
{
    Canvas& sorting = const_cast<Canvas&>(GetSortingCanvas());
    const MinMaxAABB b = sorting.GetBounds();
    if (IsEmptyUIBounds(b))
        return;
    const AABB local((b.min + b.max) * 0.5f, (b.max - b.min) * 0.5f);
    CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create(this, m_BatchData.buffers, m_BatchData.channelMask, rootMatrix, counter,
                                                                                        local, batch.material, layer, camera, BatchUsesRectClipping(batch));
    if (renderer == nullptr)
        return;
    const uint64_t key = (uint64_t(uint16_t(sorting.GetSortingLayerValue() + 32768)) << 16) | uint64_t(uint16_t(sorting.GetSortingOrder() + 32768));
    renderer->SetSortingData(key | (uint64_t(0xFFFFF000u) << 32));
    for (int32_t i = 0; i < batch.drawCallCount; ++i)
        renderer->AddDrawCall(m_BatchData.drawCalls[size_t(batch.firstDrawCall + i)]);
}
} // namespace UI
