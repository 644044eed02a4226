#include "Runtime/Misc/GraphicsJobs.h"

Slot<void(int32_t)> gFlushGfxJobsAtSyncPoint("FlushGfxJobsAtSyncPoint");
