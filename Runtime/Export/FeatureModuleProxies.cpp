#include "Runtime/Export/FeatureModuleProxies.h"
#include "Runtime/Scripting/Bindings/ClassProxyDefinitions.h"
#include <optional>
#include "Runtime/Utilities/GeneratedRegistration.h"

#define VX_CLASS_PROXY(group, path, ident, assembly, lookupNamespace, lookupName, elementSize) \
    namespace Scripting::path \
    { \
    ScriptingClassProxy ident##Proxy; \
    } \
    VX_CLASS_PROXY_COMMON(path, ident, assembly, lookupNamespace, lookupName, elementSize, nullptr, 0)
// The record's three accessors lie one after another.
#define VX_CLASS_PROXY_FIELDS3(group, path, ident, assembly, lookupNamespace, lookupName, elementSize, a, b, c) \
    namespace Scripting::path \
    { \
    ident##ProxyRecord ident##Proxy; \
    } \
    VX_CLASS_PROXY_COMMON(path, ident, assembly, lookupNamespace, lookupName, elementSize, &ident##Proxy.a, 3)
#include "Runtime/Export/FeatureModuleProxies.def"
#undef VX_CLASS_PROXY
#undef VX_CLASS_PROXY_FIELDS3

namespace
{
#define VX_CLASS_PROXY(group, path, ident, assembly, lookupNamespace, lookupName, elementSize) \
    ScriptingClassProxyUnitEntry{VX_PROXY_NAME(path, ident), &Scripting::path::ident##ProxyResolve, &Scripting::path::ident##ProxyRelease},
#define VX_CLASS_PROXY_FIELDS3(group, path, ident, assembly, lookupNamespace, lookupName, elementSize, a, b, c) \
    VX_CLASS_PROXY(group, path, ident, assembly, lookupNamespace, lookupName, elementSize)
const ScriptingClassProxyUnitEntry kEntries[] = {
#include "Runtime/Export/FeatureModuleProxies.def"
};
#undef VX_CLASS_PROXY
#undef VX_CLASS_PROXY_FIELDS3

#define VX_CLASS_PROXY(group, path, ident, assembly, lookupNamespace, lookupName, elementSize) \
    FeatureModuleProxyRow{group, &Scripting::path::ident##Proxy, &Scripting::path::ident##ProxyInfo, nullptr, 0},
#define VX_CLASS_PROXY_FIELDS3(group, path, ident, assembly, lookupNamespace, lookupName, elementSize, a, b, c) \
    FeatureModuleProxyRow{group, &Scripting::path::ident##Proxy, &Scripting::path::ident##ProxyInfo, &Scripting::path::ident##Proxy.a, 3},
const FeatureModuleProxyRow kRows[] = {
#include "Runtime/Export/FeatureModuleProxies.def"
};
#undef VX_CLASS_PROXY
#undef VX_CLASS_PROXY_FIELDS3

constexpr size_t kCount = sizeof(kEntries) / sizeof(kEntries[0]);
static_assert(kCount == sizeof(kRows) / sizeof(kRows[0]));
constexpr int kGroups = 7;

RuntimeInitCleanupNode s_Nodes[kCount];

// One unit per group, over the group's rows (they follow each other in the list).
void RegisterGroup(int group)
{
    size_t first = 0;
    while (first < kCount && kRows[first].group != group)
        ++first;
    size_t end = first;
    while (end < kCount && kRows[end].group == group)
        ++end;
    static std::optional<ScriptingClassProxyUnit> units[kGroups];
    units[group - 1].emplace(kEntries + first, s_Nodes + first, end - first);
}
} // namespace

// The registry's order of units: feature groups 1 to 4, the core-module unit, groups 5 to 7.
VX_REGISTER_AT_START(ClassProxyUnits)
{
    for (int group = 1; group <= 4; ++group)
        RegisterGroup(group);
    RegisterCoreModuleProxyUnit();
    for (int group = 5; group <= kGroups; ++group)
        RegisterGroup(group);
}

const FeatureModuleProxyRow* GetFeatureModuleProxyRows() { return kRows; }
size_t GetFeatureModuleProxyCount() { return kCount; }
