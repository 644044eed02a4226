#include "Runtime/BaseClasses/ManagedTempMemoryScope.h"

namespace
{
const ManagedTempMemoryScopeHooks* s_Hooks = nullptr;
}

const ManagedTempMemoryScopeHooks* GetManagedTempMemoryScopeHooks() { return s_Hooks; }
void SetManagedTempMemoryScopeHooks(const ManagedTempMemoryScopeHooks* hooks) { s_Hooks = hooks; }

// The hooks are kept so a scope is left through the same ones it was entered with.
ManagedTempMemoryScope::ManagedTempMemoryScope() : m_Hooks(s_Hooks)
{
    if (m_Hooks)
        m_Scope = m_Hooks->enter();
}

ManagedTempMemoryScope::~ManagedTempMemoryScope()
{
    if (m_Hooks)
        m_Hooks->leave(m_Scope);
}
