#pragma once
// The player's managed temporary-memory scope, held open for a run of script calls (a pass
// over a behaviour list, a thread's attach scope). The player installs how a scope is entered
// and left; until then a scope does nothing.
#include "Runtime/Utilities/Slot.h"
struct ManagedTempMemoryScopeHooks
{
    void* (*enter)();
    void (*leave)(void* scope);
};
extern Slot<const ManagedTempMemoryScopeHooks> gManagedTempMemoryScopeHooks;

class ManagedTempMemoryScope
{
public:
    ManagedTempMemoryScope();
    ~ManagedTempMemoryScope();
    ManagedTempMemoryScope(const ManagedTempMemoryScope&) = delete;
    ManagedTempMemoryScope& operator=(const ManagedTempMemoryScope&) = delete;

private:
    const ManagedTempMemoryScopeHooks* m_Hooks;
    void* m_Scope = nullptr;
};
