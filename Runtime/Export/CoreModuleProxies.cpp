#include "Runtime/Export/CoreModuleProxies.h"
#include "Runtime/Scripting/Bindings/ClassProxyDefinitions.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

#define VX_CLASS_PROXY(path, ident, assembly, lookupNamespace, lookupName, elementSize) \
    namespace Scripting::path \
    { \
    ScriptingClassProxy ident##Proxy; \
    } \
    VX_CLASS_PROXY_COMMON(path, ident, assembly, lookupNamespace, lookupName, elementSize, nullptr, 0)
#define VX_CLASS_PROXY_FIELD(path, ident, assembly, lookupNamespace, lookupName, elementSize, accessor) \
    namespace Scripting::path \
    { \
    ident##ProxyRecord ident##Proxy; \
    } \
    VX_CLASS_PROXY_COMMON(path, ident, assembly, lookupNamespace, lookupName, elementSize, &ident##Proxy.accessor, 1)
#include "Runtime/Export/CoreModuleProxies.def"
#undef VX_CLASS_PROXY
#undef VX_CLASS_PROXY_FIELD

namespace
{
#define VX_CLASS_PROXY(path, ident, assembly, lookupNamespace, lookupName, elementSize) \
    ScriptingClassProxyUnitEntry{VX_PROXY_NAME(path, ident), &Scripting::path::ident##ProxyResolve, &Scripting::path::ident##ProxyRelease},
#define VX_CLASS_PROXY_FIELD(path, ident, assembly, lookupNamespace, lookupName, elementSize, accessor) \
    VX_CLASS_PROXY(path, ident, assembly, lookupNamespace, lookupName, elementSize)
const ScriptingClassProxyUnitEntry kEntries[] = {
#include "Runtime/Export/CoreModuleProxies.def"
};
#undef VX_CLASS_PROXY
#undef VX_CLASS_PROXY_FIELD

#define VX_CLASS_PROXY(path, ident, assembly, lookupNamespace, lookupName, elementSize) \
    CoreModuleProxyRow{&Scripting::path::ident##Proxy, &Scripting::path::ident##ProxyInfo, nullptr, 0},
#define VX_CLASS_PROXY_FIELD(path, ident, assembly, lookupNamespace, lookupName, elementSize, accessor) \
    CoreModuleProxyRow{&Scripting::path::ident##Proxy, &Scripting::path::ident##ProxyInfo, &Scripting::path::ident##Proxy.accessor, 1},
const CoreModuleProxyRow kRows[] = {
#include "Runtime/Export/CoreModuleProxies.def"
};
#undef VX_CLASS_PROXY
#undef VX_CLASS_PROXY_FIELD

constexpr size_t kCount = sizeof(kEntries) / sizeof(kEntries[0]);
static_assert(kCount == sizeof(kRows) / sizeof(kRows[0]));

// The registry fills itself on the first registration; its node, ahead of every proxy's,
// frees it among the shut-down clean-ups.
void DestroyProxyRegistry(void*) { ScriptingClassProxyRegistry::Destroy(); }
RuntimeInitCleanupNode s_RegistryNode;
REGISTER_RUNTIME_INIT_CLEANUP(s_RegistryNode, nullptr, DestroyProxyRegistry, -1, nullptr);

RuntimeInitCleanupNode s_Nodes[kCount];
} // namespace

void RegisterCoreModuleProxyUnit()
{
    static const ScriptingClassProxyUnit unit(kEntries, s_Nodes, kCount);
}

const CoreModuleProxyRow* GetCoreModuleProxyRows() { return kRows; }
size_t GetCoreModuleProxyCount() { return kCount; }
