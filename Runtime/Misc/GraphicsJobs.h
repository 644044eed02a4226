#pragma once
// Flushes the graphics jobs queued up to a sync point; the graphics device's job system
// installs it, and without one there is nothing to flush.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

extern Slot<void(int32_t syncPoint)> gFlushGfxJobsAtSyncPoint;
