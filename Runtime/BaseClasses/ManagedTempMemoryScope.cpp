#include "Runtime/BaseClasses/ManagedTempMemoryScope.h"

Slot<const ManagedTempMemoryScopeHooks> gManagedTempMemoryScopeHooks("ManagedTempMemoryScopeHooks");

// The hooks are kept so a scope is left through the same ones it was entered with.
ManagedTempMemoryScope::ManagedTempMemoryScope() : m_Hooks(gManagedTempMemoryScopeHooks.Get())
{
    if (m_Hooks)
        m_Scope = m_Hooks->enter();
}

ManagedTempMemoryScope::~ManagedTempMemoryScope()
{
    if (m_Hooks)
        m_Hooks->leave(m_Scope);
}
