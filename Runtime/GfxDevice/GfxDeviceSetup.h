#pragma once
// How the graphics device runs: the threading mode chosen from the boot options and the
// machine, the process-wide device globals, the frame points at which graphics jobs are
// flushed, and GPU programs made on the render thread. The player makes and ends the device
// (Runtime/Misc/GfxDeviceCreation.h).
#include <cstdint>

#include <vector>
#include "Runtime/Threads/Semaphore.h"

class GfxDevice;
class DynamicVBO;
class GpuProgram;
class LockFreeQueue;

enum GfxThreadingMode : int32_t
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeNonThreadedClient = 1,
    kGfxThreadingModeThreaded = 2,
    kGfxThreadingModeJobs = 3,
    kGfxThreadingModeNativeJobs = 4,
    kGfxThreadingModeDirectJobs = 5,
};

enum GfxFrameSyncPoint : int32_t
{
    kGfxSyncEndOfFrame = 0,
    kGfxSyncAfterScriptUpdate = 1,
    kGfxSyncAfterScriptLateUpdate = 2,
    kGfxSyncWaitForPresent = 3,
    kGfxSyncAlways = 4,
};

GfxDevice& GetGfxDevice();
GfxDevice* GetUncheckedGfxDevice();
bool IsGfxDeviceCreated();
void SetGfxDevice(GfxDevice* device);
GfxDevice& GetRealGfxDevice();
GfxDevice* GetUncheckedRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
// A device exists and it draws nothing (a run without graphics): what only drawing needs waits
// for its first ask.
bool GfxDeviceDrawsNothing();
bool IsRealGfxDeviceThread();
void SetRealGfxDeviceThread(uint64_t thread);
// Work that must run on the real device from a thread that may not own it (a render thread
// may): the calling thread holds the device for the holder's life. Nothing happens without a
// device or when this thread owns it already.
class RealGfxDeviceHold
{
public:
    RealGfxDeviceHold();
    ~RealGfxDeviceHold();
    RealGfxDeviceHold(const RealGfxDeviceHold&) = delete;
    RealGfxDeviceHold& operator=(const RealGfxDeviceHold&) = delete;

private:
    GfxDevice* m_Held = nullptr;
};
void SetGfxThreadingMode(GfxThreadingMode mode);
GfxThreadingMode GetGfxThreadingMode();
// Created on first use for a direct device; no data race with readers once set. Null while
// no mesh side can make one.
DynamicVBO* GetDynamicVBO(GfxDevice& device);
void WaitForPendingGfxJobFences();

// The process facts the threading-mode choice reads; tests hand in their own.
struct GfxThreadingInputs
{
    bool forceDirect, forceSingleThreaded, forceMultiThreaded, interactive, disableMTRendering;
    int32_t processorCount;
};
GfxThreadingInputs ReadGfxThreadingInputs();
GfxThreadingMode ChooseGfxThreadingMode(const GfxThreadingInputs& inputs);
GfxThreadingMode ChooseGfxThreadingMode();
GfxThreadingMode AdjustGfxThreadingModeForRenderer(GfxThreadingMode mode, int32_t api);
// The API code a shell rendering-API choice maps to: 2 → 8, 3 → 11, 4 → 16, else 4.
int32_t GetRendererForRenderingAPI(int32_t renderingAPI);

void ChooseFrameSyncPoint(GfxDevice& device);
// The frame sync point named by a "gfx-jobs-sync" value (case ignored), or -1.
int32_t ParseFrameSyncPoint(const char* value);
void FlushGfxJobsAtSyncPoint(int32_t point);
void FlushGfxJobs(GfxDevice& device);
// Geometry jobs allocated since the last flush; the geometry-job table counts them.
void AddAllocatedGeometryJobs(int32_t count);

// A GPU program the main thread asks the render thread to create, and waits for.
struct GpuProgramCreateRequest
{
    int32_t programType = 0;
    std::vector<char> source;
    void* extraData = nullptr;
    GpuProgram** result = nullptr;
    Semaphore done;
};
// Queues the request (the caller's result slot starts null); the caller waits on `done`,
// then destroys it.
GpuProgramCreateRequest* PostGpuProgramCreateRequest(LockFreeQueue& queue, int32_t programType, const char* source, void* extraData, GpuProgram** result);
void DestroyGpuProgramCreateRequest(GpuProgramCreateRequest* request);
// Serves every queued request on the real device, in queue order.
void ProcessGpuProgramRequests(LockFreeQueue& queue, GfxDevice& realDevice);
