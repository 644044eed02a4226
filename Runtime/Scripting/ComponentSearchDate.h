#pragma once
// The date of every component search's answer, readable inline by callers that keep answers and
// check them often: it moves whenever any search might answer otherwise than before.
#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/ComponentListEpoch.h"
#include "Runtime/BaseClasses/GlobalManagerEpoch.h"

// What else decides a match (script bindings, class tables, host types); moved by
// ForgetComponentSearches.
inline std::atomic<uint32_t> gComponentSearchGeneration{1};

// Each part only moves forwards, so their sum moves whenever any of them does.
inline uint32_t ComponentSearchDateNow()
{
    return gComponentSearchGeneration.load(std::memory_order_acquire) + GetComponentListEpoch() + GetGlobalManagerEpoch();
}
