// Start-up of command buffers, readback and the scriptable pipeline: the fence references
// command buffers hold go to the GPU fence pool, the readback manager exists for the life of
// the runtime, and the camera loops reach the pipeline entry.
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderPipeline.h"
#include "Runtime/Graphics/AsyncReadback/AsyncReadbackManager.h"
#include "Runtime/Graphics/Helpers/GpuFencePool.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
RuntimeInitCleanupNode s_CommandBufferNode;

class PooledFences : public ICommandBufferFences
{
public:
    void Retain(GpuFenceRecord* fence) override
    {
        if (fence != nullptr)
            fence->refCount.fetch_add(1);
    }
    void Release(GpuFenceRecord* fence) override { GpuFencePool::Release(fence); }
};
PooledFences s_Fences;

void StartCommandBuffers(void*)
{
    gCommandBufferFences.Install(&s_Fences);
    AsyncReadbackManager::Create();
    InstallScriptableRenderPipeline();
}

void StopCommandBuffers(void*)
{
    UninstallScriptableRenderPipeline();
    AsyncReadbackManager::Destroy();
    gCommandBufferFences.Uninstall(&s_Fences);
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_CommandBufferNode, StartCommandBuffers, StopCommandBuffers, 0, nullptr);
