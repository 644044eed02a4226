#include "Runtime/Jobs/JobAbortHandler.h"

#include <pthread.h>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct RecoverySlot
{
    jmp_buf context;
    int32_t nextFree;
};

RecoverySlot gRecoverySlots[kJobRecoverySlotCount];
int32_t gFirstFreeRecoverySlot = 0;
pthread_key_t gRecoverySlotKey; // slot number counted from 1; 0 = none

struct RecoverySlotsInit
{
    RecoverySlotsInit()
    {
        pthread_key_create(&gRecoverySlotKey, nullptr);
        for (int i = 0; i < kJobRecoverySlotCount; ++i)
            gRecoverySlots[i].nextFree = i + 1 < kJobRecoverySlotCount ? i + 1 : -1;
        gFirstFreeRecoverySlot = 0;
    }
} gRecoverySlotsInit;
}

void JobCompilerAbort(const char* exceptionType, const char* message)
{
    char text[2048];
    std::snprintf(text, sizeof(text),
                  "%s: %s\nThis Exception was thrown from a job compiled with Tarvo, which has limited exception support. Turn off tarvo (Jobs -> Enable Tarvo Compiler) to inspect full exceptions & stacktraces.",
                  exceptionType ? exceptionType : "", message ? message : "");
    LogEntry entry;
    entry.message = text;
    entry.file = "";
    entry.line = -1;
    entry.mode = kLogModeException | kLogModeDontExtractStacktrace;
    LogMessage(entry);

    intptr_t slot = reinterpret_cast<intptr_t>(pthread_getspecific(gRecoverySlotKey));
    if (slot >= 1 && slot <= kJobRecoverySlotCount)
        std::longjmp(gRecoverySlots[slot - 1].context, 1);
    // No recovery point was saved for this thread: never jump through an empty slot.
}
