#include "Runtime/UI/CanvasBatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/IntermediateRendererList.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace UI
{
namespace
{
struct CanvasBatchNodeData
{
    GfxBuffer* vertices;
    GfxBuffer* indices;
    int32_t channelMask;
    int32_t drawCallCount;
    UIBatchDrawRecord* drawCalls;
};
static_assert(sizeof(CanvasBatchNodeData) == 32);
} // namespace

namespace
{
FixedBlockAllocator* s_Pool = nullptr;
RuntimeInitCleanupNode s_CanvasBatchRendererPoolNode;
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(
    s_CanvasBatchRendererPoolNode,
    [](void*) { s_Pool = VX_NEW(FixedBlockAllocator, kMemPoolAlloc, kMemPoolAlloc, uint32_t(sizeof(CanvasBatchIntermediateRenderer)), 64 * 1024, 16); },
    [](void*) {
        VX_DELETE(s_Pool, kMemPoolAlloc);
        s_Pool = nullptr;
    },
    -1, nullptr);

FixedBlockAllocator* GetCanvasBatchRendererPool() { return s_Pool; }

void CanvasBatchIntermediateRenderer::operator delete(void* block)
{
    // The pool outlives every list: it is made first and destroyed last.
    if (block != nullptr && s_Pool != nullptr)
        s_Pool->Deallocate(block);
}

CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create(Canvas* canvas, UIBufferPair* buffers, int32_t channelMask, const Matrix4x4f& matrix,
                                                                         uint16_t sortingCounter, const AABB& localBounds, int32_t material, int32_t layer,
                                                                         Camera* camera, bool rectClipping)
{
    void* block = s_Pool != nullptr ? s_Pool->Allocate() : nullptr;
    if (block == nullptr)
        return nullptr;
    CanvasBatchIntermediateRenderer* r = new (block) CanvasBatchIntermediateRenderer();
    if (canvas != nullptr)
    {
        r->userOf = canvas;
        r->nextUser = canvas->GetFirstBatchUser();
        if (r->nextUser != nullptr)
            r->nextUser->previousUser = r;
        canvas->SetFirstBatchUser(r);
    }
    r->m_SortingCounter = sortingCounter;
    r->m_RectClipping = rectClipping;
    r->m_Buffers = buffers;
    RetainUIBufferPair(buffers);
    r->m_ChannelMask = channelMask;
    r->Initialize(matrix, localBounds, material, layer, 0, false);
    const uint64_t sceneMask = canvas != nullptr ? canvas->GetSceneCullingMask() : kDefaultSceneCullingMask;
    RenderManager* renders = GetRenderManagerPtr();
    if (camera != nullptr && renders != nullptr)
        renders->GetIntermediateRenderers().Get(camera->GetInstanceID()).Add(r, sceneMask);
    else if (RendererScene* scene = GetRendererScenePtr())
        scene->GetIntermediateRenderers().Add(r, sceneMask);
    else
    {
        delete r;
        return nullptr;
    }
    return r;
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    ReleaseResources();
    Unlink();
}

void CanvasBatchIntermediateRenderer::Unlink()
{
    if (previousUser != nullptr)
        previousUser->nextUser = nextUser;
    else if (userOf != nullptr && userOf->GetFirstBatchUser() == this)
        userOf->SetFirstBatchUser(nextUser);
    if (nextUser != nullptr)
        nextUser->previousUser = previousUser;
    nextUser = previousUser = nullptr;
    userOf = nullptr;
}

void CanvasBatchIntermediateRenderer::AddDrawCall(const UIDrawCall& call)
{
    UIBatchDrawRecord record;
    record.range.topology = uint32_t(call.topology);
    record.range.firstIndexByte = call.firstIndexByte;
    record.range.indexCount = call.indexCount;
    record.range.baseVertex = call.baseVertex;
    record.range.firstVertex = call.firstVertex;
    record.range.vertexCount = call.vertexCount;
    record.properties = call.properties;
    if (record.properties != nullptr)
        record.properties->AddRef();
    m_DrawCalls.push_back(record);
}

void CanvasBatchIntermediateRenderer::ReleaseResources()
{
    for (UIBatchDrawRecord& record : m_DrawCalls)
        if (record.properties != nullptr)
            record.properties->Release();
    m_DrawCalls.clear();
    ReleaseUIBufferPair(m_Buffers);
    m_Buffers = nullptr;
}

int32_t CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args)
{
    Material* material = static_cast<Material*>(Object::IDToPointer(GetMaterialID(0)));
    if (m_DrawCalls.empty() || m_Buffers == nullptr || material == nullptr || !material->Is<Material>())
        return -1;
    // The node captures the keyword state: the clipped variant exactly while this batch clips.
    const bool wasOn = material->IsKeywordEnabled(kUIClipRectKeyword);
    if (wasOn && !m_RectClipping)
        material->DisableKeyword(kUIClipRectKeyword);
    else if (!wasOn && m_RectClipping)
        material->EnableKeyword(kUIClipRectKeyword);
    const int32_t index = IntermediateRenderer::AddAsRenderNode(queue, args);
    if (wasOn != m_RectClipping)
    {
        if (wasOn)
            material->EnableKeyword(kUIClipRectKeyword);
        else
            material->DisableKeyword(kUIClipRectKeyword);
    }
    RenderNode& node = queue.nodes[size_t(index)];
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(RenderNodePageAllocator::Allocate(*args.cursor, sizeof(CanvasBatchNodeData)));
    UIBatchDrawRecord* copies =
        static_cast<UIBatchDrawRecord*>(RenderNodePageAllocator::Allocate(*args.cursor, sizeof(UIBatchDrawRecord) * m_DrawCalls.size()));
    for (size_t i = 0; i < m_DrawCalls.size(); ++i)
    {
        copies[i] = m_DrawCalls[i];
        if (copies[i].properties != nullptr)
            copies[i].properties->AddRef();
    }
    *data = CanvasBatchNodeData{m_Buffers->vertices, m_Buffers->indices, m_ChannelMask, int32_t(m_DrawCalls.size()), copies};
    node.nodeData = data;
    node.drawKey = m_SortingCounter;
    node.drawCallback = &DrawCanvasBatchNode;
    node.cleanupCallback = &CleanupCanvasBatchNode;
    return index;
}

void DrawCanvasBatchNode(const RenderNode& node, int32_t, void* pass)
{
    const CanvasBatchNodeData* data = static_cast<const CanvasBatchNodeData*>(node.nodeData);
    GfxDevice* device = GetUncheckedGfxDevice();
    if (data == nullptr || device == nullptr || data->vertices == nullptr)
        return;
    const uint32_t required = pass != nullptr ? static_cast<const MeshNodePass*>(pass)->channels : uint32_t(data->channelMask);
    VertexChannelsInfo layout;
    const uint32_t stride = BuildUIVertexLayout(layout, uint32_t(data->channelMask), required);
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    device->SetWorldMatrixAndType(node.transform.worldMatrix, int32_t(node.transform.transformType));
    GfxBuffer* const streams[1] = {data->vertices};
    const uint32_t strides[1] = {stride};
    for (int32_t i = 0; i < data->drawCallCount; ++i)
    {
        if (data->drawCalls[i].properties != nullptr)
            device->SetShaderPropertiesCopied(*data->drawCalls[i].properties);
        device->DrawBuffers(data->indices, kGfxIndexFormat16, streams, strides, 1, &data->drawCalls[i].range, 1, declaration);
    }
}

void CleanupCanvasBatchNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.nodes[nodeIndex];
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(node.nodeData);
    if (data == nullptr)
        return;
    for (int32_t i = 0; i < data->drawCallCount; ++i)
        if (data->drawCalls[i].properties != nullptr)
        {
            data->drawCalls[i].properties->Release();
            data->drawCalls[i].properties = nullptr;
        }
    data->drawCallCount = 0;
}

void NotifyAndClearCanvasUsers(Canvas& canvas)
{
    CanvasBatchIntermediateRenderer* user = canvas.GetFirstBatchUser();
    while (user != nullptr)
    {
        CanvasBatchIntermediateRenderer* next = user->nextUser;
        user->ReleaseResources();
        user->nextUser = user->previousUser = nullptr;
        user->userOf = nullptr;
        user = next;
    }
    canvas.SetFirstBatchUser(nullptr);
}
} // namespace UI
