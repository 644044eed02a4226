#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include <atomic>
#include <cstring>
#include <thread>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Profiler/ProfilerMarkers.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
GfxDevice* s_Device = nullptr;
GfxDevice* s_RealDevice = nullptr;
ThreadId s_RealDeviceThread = pthread_self();
GfxThreadingMode s_ThreadingMode = kGfxThreadingModeDirect;
Mutex s_DynamicVBOMutex;


bool EqualsIgnoringCase(const char* a, const char* b) { return CommandLineNamesEqual(a, b); }

// Registered with the boot options, for the time the render loop waits on the device.
ProfilerMarker s_DeviceIdleMarker;
RuntimeInitCleanupNode s_DeviceIdleMarkerNode;
void RegisterDeviceIdleMarker(void*) { ConstructProfilerMarker(s_DeviceIdleMarker, 0, "RenderLoopDevice.Idle", kProfilerMarkerFlagDefault); }
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_DeviceIdleMarkerNode, &RegisterDeviceIdleMarker, nullptr, 0, nullptr);

GfxDevice& GetGfxDevice() { return *s_Device; }
GfxDevice* GetUncheckedGfxDevice() { return s_Device; }
bool IsGfxDeviceCreated() { return s_Device != nullptr; }
void SetGfxDevice(GfxDevice* device) { s_Device = device; }
GfxDevice& GetRealGfxDevice() { return *s_RealDevice; }
GfxDevice* GetUncheckedRealGfxDevice() { return s_RealDevice; }
void SetRealGfxDevice(GfxDevice* device) { s_RealDevice = device; }
bool GfxDeviceDrawsNothing() { return s_RealDevice != nullptr && s_RealDevice->GetRenderer() == kGfxRendererNull; }
bool IsRealGfxDeviceThread() { return pthread_equal(GetCurrentThreadID(), s_RealDeviceThread) != 0; }

void SetRealGfxDeviceThread(uint64_t thread)
{
    s_RealDeviceThread = ThreadId(thread);
    if (s_RealDevice != nullptr)
        s_RealDevice->OnDeviceThreadChanged(thread);
}

RealGfxDeviceHold::RealGfxDeviceHold()
{
    if (s_Device == nullptr || IsRealGfxDeviceThread())
        return;
    m_Held = s_Device;
    m_Held->AcquireThreadOwnership();
}

RealGfxDeviceHold::~RealGfxDeviceHold()
{
    if (m_Held != nullptr)
        m_Held->ReleaseThreadOwnership();
}

void SetGfxThreadingMode(GfxThreadingMode mode) { s_ThreadingMode = mode; }
GfxThreadingMode GetGfxThreadingMode() { return s_ThreadingMode; }

DynamicVBO* GetDynamicVBO(GfxDevice& device)
{
    if (DynamicVBO* vbo = device.m_DynamicVBO.load(std::memory_order_acquire))
        return vbo;
    Mutex::AutoLock lock(s_DynamicVBOMutex);
    DynamicVBO* vbo = device.m_DynamicVBO.load(std::memory_order_relaxed);
    if (vbo == nullptr)
    {
        IGfxMeshServices* mesh = gGfxMeshServices.Get();
        vbo = mesh != nullptr ? mesh->CreateDynamicVBO(device) : nullptr;
        device.m_DynamicVBO.store(vbo, std::memory_order_release);
    }
    return vbo;
}

void WaitForPendingGfxJobFences() { GetGfxDevice().WaitForPendingJobFences(); }

// ---- Threading mode ----

GfxThreadingInputs ReadGfxThreadingInputs()
{
    GfxThreadingInputs in;
    in.forceDirect = gBootForceGfxDirect();
    in.forceSingleThreaded = gBootForceGfxST();
    in.forceMultiThreaded = gBootForceGfxMT();
    in.interactive = IsInteractiveRun();
    in.disableMTRendering = gBootGfxDisableMTRendering();
    in.processorCount = GetUsableProcessorCount();
    return in;
}

GfxThreadingMode ChooseGfxThreadingMode(const GfxThreadingInputs& in)
{
    if (in.forceDirect)
        return kGfxThreadingModeDirect;
    if (in.forceSingleThreaded)
        return kGfxThreadingModeNonThreadedClient;
    if (in.forceMultiThreaded)
        return kGfxThreadingModeThreaded;
    if (!in.interactive)
        return kGfxThreadingModeNonThreadedClient;
    if (in.disableMTRendering)
        return kGfxThreadingModeDirect;
    return in.processorCount > 1 ? kGfxThreadingModeThreaded : kGfxThreadingModeDirect;
}

GfxThreadingMode ChooseGfxThreadingMode() { return ChooseGfxThreadingMode(ReadGfxThreadingInputs()); }

GfxThreadingMode AdjustGfxThreadingModeForRenderer(GfxThreadingMode mode, int32_t api)
{
    if ((api == 8 || api == 11) && (mode == 3 || mode == 4 || mode == 5))
        mode = kGfxThreadingModeThreaded;
    if (mode == kGfxThreadingModeNativeJobs && !(api == 13 || api == 18 || api == 21 || api == 22 || api == 23))
        mode = kGfxThreadingModeJobs;
    if (api < 2 || api > 23)
        return kGfxThreadingModeDirect;
    switch (api)
    {
        case 2:
        case 4:
        case 13:
        case 14:
        case 16:
        case 18:
        case 21:
        case 22:
        case 23:
            return mode;
        default:
            return kGfxThreadingModeDirect;
    }
}

int32_t GetRendererForRenderingAPI(int32_t renderingAPI)
{
    switch (renderingAPI)
    {
        case 2: return kGfxRendererOpenGLES20;
        case 3: return kGfxRendererOpenGLES3x;
        case 4: return kGfxRendererMetal;
        default: return kGfxRendererNull;
    }
}

// ---- Frame sync points ----

int32_t ParseFrameSyncPoint(const char* value)
{
    static const char* const kNames[4] = {"end-of-frame", "after-script-update", "after-script-late-update", "wait-for-present"};
    if (value == nullptr)
        return -1;
    for (int32_t i = 0; i < 4; ++i)
        if (EqualsIgnoringCase(value, kNames[i]))
            return i;
    return -1;
}

void ChooseFrameSyncPoint(GfxDevice& device)
{
    device.SetFrameSyncPoint(device.GetDefaultFrameSyncPoint());
    const int32_t named = ParseFrameSyncPoint(gBootGfxJobsSync());
    if (named >= 0)
        device.SetFrameSyncPoint(named);
}

void FlushGfxJobs(GfxDevice& device)
{
    // The jobs' writes end first: recycling may delete the transient buffers they wrote into.
    device.FinishGeometryJobs(int32_t(TakeAllocatedGeometryJobs()));
    if (IGfxMeshServices* mesh = gGfxMeshServices.Get())
        mesh->ProcessPendingSharedGeometry();
    device.InvokeDeviceEventCallbacks();
    SetPendingGeometryJobCPUFence(device.InsertCPUFence());
}

void FlushGfxJobsAtSyncPoint(int32_t point)
{
    GfxDevice* device = s_Device;
    if (device == nullptr || (point != kGfxSyncAlways && point != device->GetFrameSyncPoint()))
        return;
    device->WaitForPendingJobFences();
    FlushGfxJobs(*device);
    IGfxMeshServices* mesh = gGfxMeshServices.Get();
    if (mesh != nullptr && mesh->HasGpuSyncRecordQueue())
        mesh->PollGpuSyncRecordQueue();
}

// ---- GPU programs made on the render thread ----

GpuProgramCreateRequest* PostGpuProgramCreateRequest(LockFreeQueue& queue, int32_t programType, const char* source, void* extraData, GpuProgram** result)
{
    GpuProgramCreateRequest* request = VX_NEW(GpuProgramCreateRequest, kMemTempJobAlloc);
    request->programType = programType;
    if (source != nullptr)
        request->source.assign(source, source + std::strlen(source) + 1);
    request->extraData = extraData;
    request->result = result;
    *result = nullptr;
    AtomicNode* node = static_cast<AtomicNode*>(VX_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    node->m_Data[0] = request;
    queue.Enqueue(node);
    return request;
}

void DestroyGpuProgramCreateRequest(GpuProgramCreateRequest* request) { VX_DELETE(request, kMemTempJobAlloc); }

void ProcessGpuProgramRequests(LockFreeQueue& queue, GfxDevice& realDevice)
{
    while (AtomicNode* node = queue.Dequeue())
    {
        auto* request = static_cast<GpuProgramCreateRequest*>(node->m_Data[0]);
        VX_FREE(kMemThread, node);
        *request->result = realDevice.CreateGpuProgram(request->programType, request->source.empty() ? nullptr : request->source.data(), request->extraData);
        request->done.Signal();
    }
}
