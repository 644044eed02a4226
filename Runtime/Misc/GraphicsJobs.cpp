#include "Runtime/Misc/GraphicsJobs.h"

TestHook<void(int32_t)> gFlushGfxJobsAtSyncPointHook;
