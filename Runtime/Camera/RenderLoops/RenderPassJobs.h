#pragma once
// Every geometry pass as device work: one counted argument block for the pass, one counted
// scratch per range of its sorted items, and the device running the job function over the
// scratches (ExecuteRenderJobs). Scratches never share mutable state, so a device may run the
// ranges at once on workers.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/SharedObject.h"

class GfxDevice;
struct RenderLoopContext;

namespace GfxDeviceAsyncCommand
{
// Built by the thread that makes the pass, read-only while its jobs run.
class Arg : public ThreadSharedObject<Arg>
{
public:
    explicit Arg(MemLabelId label) : ThreadSharedObject<Arg>(label) {}
};

// One range's own state: the device running it, a copy of the pass context, a property sheet.
class ArgScratch : public Arg, public GfxDeviceAsyncCommandArgScratch
{
public:
    ArgScratch(MemLabelId label, const ShaderStateContext& passContext);
    ShaderStateContext passContext;
    ShaderPropertySheet properties{kMemTempJobAlloc};
};
} // namespace GfxDeviceAsyncCommand

// The scratch of a pass over a half-open range of its sorted items; it holds one reference on
// the render's context, dropped in Reset right after its job ran.
class RangedPassScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    RangedPassScratch(MemLabelId label, const ShaderStateContext& passContext, RenderLoopContext* context);
    ~RangedPassScratch() override;
    void Reset() override;

    RenderLoopContext* context = nullptr;
    int32_t firstItem = 0;
    int32_t endItem = 0;
    int32_t callbackNodeCursor = 0;
    int32_t currentQueue = 0;
    uint8_t isLast = 0;
};

// What the range-start pre-pass reads: the sorted items' queues and the queue of each
// queue-callback node (entry 0 for node callbackNodeBegin; written by other jobs, read with
// acquire loads).
struct PassRangeStarts
{
    const int16_t* itemQueues = nullptr;
    const int32_t* callbackNodeQueues = nullptr;
    int32_t callbackNodeBegin = 0; // the node queue's regular node count
    int32_t callbackNodeEnd = 0;
    int32_t firstQueue = 0;
};

// Makes the scratch of one range; the pass fills its own fields. `first`/`end` already set.
typedef RangedPassScratch* MakePassScratchFunction(void* pass, int32_t first, int32_t end);

struct PassJobs
{
    int32_t itemCount = 0;
    bool singleRange = false; // e.g. a pass item uses a grab pass
    MakePassScratchFunction* makeScratch = nullptr;
    void* pass = nullptr;
    GfxRenderJobFunc job = nullptr;
    const GfxDeviceAsyncCommand::Arg* argument = nullptr;
    const PassRangeStarts* rangeStarts = nullptr; // null: no queue-callback nodes
};

// Splits the pass into ranges, runs them on the device after `fence` and releases the
// scratches; `fence` is cleared. At least one range is always made.
void RunPassJobs(GfxDevice& device, const PassJobs& jobs, JobFence& fence);
