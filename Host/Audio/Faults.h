#pragma once
// Test hook: makes named kit calls answer a given error, so their callers' failure paths can
// be driven. A fault set for "System::init" answers on the next call of it (after `skip`
// successful calls), once.
#include "Host/Audio/AudioTypes.h"

namespace host::audio
{
void InjectFault(const char* call, RESULT result, int skip = 0);
void ClearFaults();
// The fault due for this call now, else OK. Only the main thread arms and takes faults.
RESULT TakeFault(const char* call);
// While on, every call that passes a fault point is appended to the trace, in order.
void TraceCalls(bool on);
const char* const* GetCallTrace(int& count);
} // namespace host::audio

#define KIT_FAULT_POINT(call) \
    if (::host::audio::RESULT injected_ = ::host::audio::TakeFault(call)) \
    return injected_
