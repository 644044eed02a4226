#pragma once
// Class proxies: a managed class of an engine assembly that native code names, found once the
// scripting manager has loaded the assemblies, kept in a global for plain reads and forgotten
// again when the manager goes away.
#include <cstddef>
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// A managed field that native code reads in place; the field looked up is "m_" + name.
struct ScriptingFieldAccessor
{
    int32_t offset = -1; // -1 while unresolved
    const char* name = nullptr;
    ScriptingFieldPtr field = nullptr;
};

struct ScriptingClassProxy
{
    ScriptingClassPtr klass = nullptr;
    // A length-0 array of the class, held while klass is set, so its array type stays alive.
    ScriptingGCHandle keepAlive;
};

// What the generator fixes for one proxy.
struct ScriptingClassProxyInfo
{
    const char* proxyName; // "::Scripting::Namespace::ClassProxy"
    const char* assembly;
    const char* namespaze; // empty for a nested type, whose bare name then finds nothing
    const char* className;
    uint32_t elementSize;
};

// Silent lookup; a class that is found gets its keep-alive array and its accessors.
void ResolveScriptingClassProxy(ScriptingClassProxy& proxy, const ScriptingClassProxyInfo& info, ScriptingFieldAccessor* accessors, size_t accessorCount);
// Back to the declared state: no class, no handle, accessors {-1, null}.
void ReleaseScriptingClassProxy(ScriptingClassProxy& proxy, ScriptingFieldAccessor* accessors, size_t accessorCount);

// The start-up nodes of one unit's proxies, linked from its generated start-up registration in
// declaration order. The nodes sit in one array, so ExecuteRuntimeInitializations (ascending address among
// equal orders) registers them in that order too.
struct ScriptingClassProxyUnitEntry
{
    const char* name;
    ScriptingClassProxyRegistry::ProxyFunction* resolve;
    ScriptingClassProxyRegistry::ProxyFunction* release;
};
class ScriptingClassProxyUnit
{
public:
    ScriptingClassProxyUnit(const ScriptingClassProxyUnitEntry* entries, RuntimeInitCleanupNode* nodes, size_t count);
    ~ScriptingClassProxyUnit();
    ScriptingClassProxyUnit(const ScriptingClassProxyUnit&) = delete;
    ScriptingClassProxyUnit& operator=(const ScriptingClassProxyUnit&) = delete;

private:
    RuntimeInitCleanupNode* m_Nodes;
    size_t m_Count;
};
