#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include <new>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderPipeline.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Threads/LockFreeStack.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"

namespace
{
Material* s_BlitWithDepthMaterial = nullptr;
constexpr uint32_t kHideAndDontSave = 61;
LockFreeStack* s_ScratchPool = nullptr;
} // namespace

struct PooledScratchRecord
{
    AtomicNode link; // first: the pool's stack links records through it
    RenderNodeQueue queue{kMemThread};
    dynamic_array<void*> arrays[2] = {dynamic_array<void*>(kMemThread), dynamic_array<void*>(kMemThread)};
};

LockFreeStack& GetScriptableRenderScratchPool()
{
    if (s_ScratchPool == nullptr)
        s_ScratchPool = VX_NEW(LockFreeStack, kMemThread);
    return *s_ScratchPool;
}

void PushScriptableRenderScratchRecord(LockFreeStack& pool)
{
    PooledScratchRecord* record = VX_NEW(PooledScratchRecord, kMemThread);
    record->link.m_Next = nullptr;
    pool.Push(&record->link);
}

void DestroyScriptableRenderScratchPool()
{
    if (s_ScratchPool == nullptr)
        return;
    while (AtomicNode* node = s_ScratchPool->Pop())
        VX_DELETE(reinterpret_cast<PooledScratchRecord*>(node), kMemThread);
    VX_DELETE(s_ScratchPool, kMemThread);
    s_ScratchPool = nullptr;
}

namespace
{
RuntimeInitCleanupNode s_ScratchPoolNode;
}
REGISTER_RUNTIME_INIT_CLEANUP(
    s_ScratchPoolNode, nullptr, [](void*) { DestroyScriptableRenderScratchPool(); }, 0, nullptr);

Material* ScriptableRenderContext::GetBlitWithDepthMaterial() { return s_BlitWithDepthMaterial; }
void ScriptableRenderContext::ResetBlitWithDepthMaterial() { s_BlitWithDepthMaterial = nullptr; }

ScriptableRenderContext::ScriptableRenderContext() : m_Pages("ScriptableRenderContext", kMemTempJobAlloc)
{
    m_Cursor.Begin(m_Pages);
    if (m_Scratch.capacity() < 128)
        m_Scratch.reserve(128);
    if (s_BlitWithDepthMaterial != nullptr)
        return;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopyWithDepth") : nullptr;
    if (shader != nullptr)
        s_BlitWithDepthMaterial = Material::CreateMaterial(shader, kHideAndDontSave);
    else
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    for (CullResults* results : m_CullResults)
        if (results != nullptr)
            VX_DELETE(results, kMemTempJobAlloc);
    for (RenderingCommandBuffer* buffer : m_CommandBuffers)
        buffer->Release();
    if (RenderBufferManager* manager = GetRenderBufferManager())
        for (const TempTargetPair& pair : m_TempTargets)
            manager->GetTextures().ReleaseTempBuffer(pair.texture);
    m_TempTargets.clear();
    // The arrays last field first.
    m_ScratchTail.clear_dealloc();
    m_CullResults.clear_dealloc();
    m_CommandBuffers.clear_dealloc();
    m_ScratchRecords.clear_dealloc();
    m_ScratchItems.clear_dealloc();
    m_TempTargets.clear_dealloc();
    m_Scratch.clear_dealloc();
    m_Pages.ReleaseAll();
}

void ScriptableRenderContext::HoldCommandBuffer(RenderingCommandBuffer* buffer)
{
    buffer->AddRef();
    m_CommandBuffers.push_back(buffer);
}

CullResults* ScriptableRenderContext::NewCullResults()
{
    CullResults* results = VX_NEW(CullResults, kMemTempJobAlloc);
    m_CullResults.push_back(results);
    return results;
}

void ScriptableRenderContext::RenderCameras(ScriptableRenderContext& context, const dynamic_array<Camera*>& cameras,
                                            ScriptableRenderPipelineCallback* callback, void* callbackData)
{
    const CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    if (table != nullptr && table->renderPipelineManager_DoRenderLoop_Internal != nullptr)
    {
        context.m_Callback = callback;
        context.m_CallbackData = callbackData;
        ScriptingArrayPtr array = ScriptingArrayNew(table->camera, sizeof(ScriptingObjectPtr), uint32_t(cameras.size()));
        for (size_t i = 0; i < cameras.size(); ++i)
            ScriptingArraySetObject(array, i, cameras[i] != nullptr ? Scripting::ScriptingWrapperFor(cameras[i]) : nullptr);
        ScriptingInvocation invocation(table->renderPipelineManager_DoRenderLoop_Internal);
        invocation.arguments.AddObject(GetRenderPipelineObject());
        invocation.arguments.AddArray(array);
        invocation.arguments.AddIntPtr(reinterpret_cast<intptr_t>(&context));
        invocation.Invoke();
    }
    ReleaseCameraIntermediateRenderers(cameras);
}

void ReleaseCameraIntermediateRenderers(const dynamic_array<Camera*>& cameras)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    for (Camera* camera : cameras)
        if (camera != nullptr)
            manager->GetIntermediateRenderers().Trim(camera->GetInstanceID(), 0);
}

void ReleaseAllCameraIntermediateRenderers()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->GetIntermediateRenderers().TrimAll();
}
