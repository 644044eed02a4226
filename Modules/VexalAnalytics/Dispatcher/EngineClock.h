#pragma once
// Engine time as the dispatcher's timers count it: whole seconds for waits and time-outs,
// milliseconds for response times. Tests drive it through the engine's clock slot.
#include <cstdint>
#include "Runtime/Input/TimeManager.h"

namespace VexalEngine::Analytics
{
inline uint64_t EngineSeconds() { return uint64_t(GetTimeSinceStartup()); }
inline uint64_t EngineMilliseconds() { return uint64_t(GetTimeSinceStartup() * 1000.0); }
} // namespace VexalEngine::Analytics
