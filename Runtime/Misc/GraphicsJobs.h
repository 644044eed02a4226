#pragma once
// Flushes the graphics jobs queued up to a sync point while the player's device lives; without
// one there is nothing to flush. Tests watch the flushes through the hook.
#include <cstdint>
#include "Runtime/Utilities/TestHook.h"

void FlushPlayerGfxJobsAtSyncPoint(int32_t syncPoint);
extern TestHook<void(int32_t syncPoint)> gFlushGfxJobsAtSyncPointHook;
