#include "Host/Audio/Faults.h"
#include <cstring>

namespace host::audio
{
namespace
{
struct Fault
{
    const char* call;
    RESULT result;
    int skip;
};
constexpr int kMaxFaults = 8;
Fault s_Faults[kMaxFaults];
int s_Count = 0;
constexpr int kMaxTrace = 256;
const char* s_Trace[kMaxTrace];
int s_TraceCount = 0;
bool s_Tracing = false;
} // namespace

void InjectFault(const char* call, RESULT result, int skip)
{
    if (s_Count < kMaxFaults)
        s_Faults[s_Count++] = {call, result, skip};
}

void ClearFaults() { s_Count = 0; }

void TraceCalls(bool on)
{
    s_Tracing = on;
    s_TraceCount = 0;
}

const char* const* GetCallTrace(int& count)
{
    count = s_TraceCount;
    return s_Trace;
}

RESULT TakeFault(const char* call)
{
    if (s_Tracing && s_TraceCount < kMaxTrace)
        s_Trace[s_TraceCount++] = call;
    for (int i = 0; i < s_Count; ++i)
    {
        if (std::strcmp(s_Faults[i].call, call) != 0)
            continue;
        if (s_Faults[i].skip-- > 0)
            return OK;
        RESULT result = s_Faults[i].result;
        s_Faults[i] = s_Faults[--s_Count];
        return result;
    }
    return OK;
}
} // namespace host::audio
