#include "Runtime/Dynamics/PhysicsGlue.h"
#include <cstdio>
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"

namespace px = host::physics;

namespace
{
PhysicsKitObjects* gKitObjects = nullptr;
PhysicsState* gState = nullptr;

// The kit's own report text may be long; the log gets at most this buffer less its end mark.
constexpr size_t kReportBufferSize = 10240;

void RunKitTask(void* userData)
{
    px::PxBaseTask& task = *static_cast<px::PxBaseTask*>(userData);
    task.run();
    task.release();
}
} // namespace

void* NovodexAllocator::allocate(size_t size, const char*, const char*, int)
{
    return VX_MALLOC_ALIGNED(kMemPhysics, size, 16);
}

void NovodexAllocator::deallocate(void* block)
{
    if (block != nullptr)
        VX_FREE(kMemPhysics, block);
}

void ErrorStream::reportError(px::ErrorCode code, const char* message, const char* file, int line)
{
    if (code == px::ErrorCode::DebugWarning || code == px::ErrorCode::PerfWarning)
        return;
    char text[kReportBufferSize];
    std::snprintf(text, sizeof(text), "[Physics.PhysX] %s", message);
    text[kReportBufferSize - 1] = '\0';
    if (code == px::ErrorCode::DebugInfo)
        LogMessageAt(text, "", 0, kLogModeLog);
    LogMessageAt(text, file != nullptr ? file : "", line, kLogModeError);
}

void PhysxJobDispatcher::submitTask(px::PxBaseTask& task)
{
    // Without a job system (tools, tests) the task runs here, as the job would.
    if (GetJobQueue() == nullptr)
    {
        RunKitTask(&task);
        return;
    }
    JobFence fence;
    ScheduleJob(fence, &RunKitTask, &task, kJobScheduleKickNow);
    ClearJobFence(fence);
}

uint32_t PhysxJobDispatcher::getWorkerCount() const { return uint32_t(GetJobQueueThreadCount()) + 1; }

void CompletionTask::Prepare(px::PxScene& scene)
{
    setContinuation(*scene.getTaskManager(), nullptr);
    m_Done.store(false, std::memory_order_relaxed);
    m_Scene = &scene;
}

void CompletionTask::WaitUntilDone()
{
    while (!IsDone())
        if (!ExecuteOneJobQueueJob())
            Thread::Yield();
}

PhysicsKitObjects& GetPhysicsKitObjects()
{
    if (gKitObjects == nullptr)
        gKitObjects = VX_NEW(PhysicsKitObjects, kMemPhysics);
    return *gKitObjects;
}

PhysicsState& GetPhysicsState()
{
    if (gState == nullptr)
        gState = VX_NEW(PhysicsState, kMemPhysics);
    return *gState;
}

void DestroyPhysicsRecords()
{
    VX_DELETE(gState, kMemPhysics);
    gState = nullptr;
    VX_DELETE(gKitObjects, kMemPhysics);
    gKitObjects = nullptr;
}

px::PxPhysics* GetPhysicsSDK() { return gKitObjects != nullptr ? gKitObjects->physics : nullptr; }
px::PxCooking* GetPhysicsCooking() { return gKitObjects != nullptr ? gKitObjects->cooking : nullptr; }

void ConnectVisualDebugger()
{
    // A connection needs the default scene's visual-debugger client, which this kit never has.
}

void DisconnectVisualDebugger()
{
    if (gKitObjects == nullptr)
        return;
    gKitObjects->visualDebugger = nullptr;
    gKitObjects->visualDebuggerTransport = nullptr;
}

void ReleaseCachedCollisionObjects()
{
    if (gState == nullptr)
        return;
    for (ScriptingGCHandle* record : {&gState->reusableCollision, &gState->reusableContacts})
    {
        if (IScriptingObjectBridge* bridge = GetIScriptingObjectBridge(); bridge != nullptr && record->HasHandle())
            bridge->ReleaseAndClear(*record);
        *record = ScriptingGCHandle();
    }
}
