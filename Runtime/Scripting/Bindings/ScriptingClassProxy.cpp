#include "Runtime/Scripting/Bindings/ScriptingClassProxy.h"
#include <cstdio>
#include "Runtime/Scripting/ScriptingApi.h"

void ResolveScriptingClassProxy(ScriptingClassProxy& proxy, const ScriptingClassProxyInfo& info, ScriptingFieldAccessor* accessors, size_t accessorCount)
{
    proxy.klass = FindScriptingClass(info.assembly, info.namespaze, info.className);
    if (!proxy.klass)
        return;
    if (ScriptingArrayPtr keepAlive = ScriptingArrayNew(proxy.klass, info.elementSize, 0))
        ScriptingGCHandleAcquireStrong(proxy.keepAlive, static_cast<ScriptingObjectPtr>(keepAlive));
    for (size_t i = 0; i < accessorCount; ++i)
    {
        char fieldName[256];
        std::snprintf(fieldName, sizeof(fieldName), "m_%s", accessors[i].name);
        accessors[i].field = ScriptingClassGetFieldByName(proxy.klass, fieldName);
        accessors[i].offset = accessors[i].field ? int32_t(ScriptingFieldGetOffset(accessors[i].field)) : -1;
    }
}

void ReleaseScriptingClassProxy(ScriptingClassProxy& proxy, ScriptingFieldAccessor* accessors, size_t accessorCount)
{
    proxy.klass = nullptr;
    ScriptingGCHandleReleaseAndClear(proxy.keepAlive);
    for (size_t i = 0; i < accessorCount; ++i)
    {
        accessors[i].field = nullptr;
        accessors[i].offset = -1;
    }
}

namespace
{
void RegisterProxy(void* userData)
{
    const auto* entry = static_cast<const ScriptingClassProxyUnitEntry*>(userData);
    ScriptingClassProxyRegistry::Register(entry->name, entry->resolve, entry->release);
}
} // namespace

ScriptingClassProxyUnit::ScriptingClassProxyUnit(const ScriptingClassProxyUnitEntry* entries, RuntimeInitCleanupNode* nodes, size_t count)
    : m_Nodes(nodes), m_Count(count)
{
    for (size_t i = 0; i < count; ++i)
        RegisterRuntimeInitCleanup(nodes[i], &RegisterProxy, nullptr, 0, const_cast<ScriptingClassProxyUnitEntry*>(&entries[i]));
}

ScriptingClassProxyUnit::~ScriptingClassProxyUnit()
{
    for (size_t i = 0; i < m_Count; ++i)
        UnregisterRuntimeInitCleanup(m_Nodes[i]);
}
