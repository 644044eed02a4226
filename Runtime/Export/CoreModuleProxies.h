#pragma once
// The class proxies of the core-module unit, each a global that native code reads directly,
// e.g. ::Scripting::VexalEngine::ObjectProxy.klass and its CachedPtr.offset. Including this
// opens namespaces such as Scripting::Vexal, which hide ::Vexal inside namespace Scripting.
#include <cstddef>
#include "Runtime/Scripting/Bindings/ScriptingClassProxy.h"

#define VX_CLASS_PROXY(path, ident, assembly, lookupNamespace, lookupName, elementSize) \
    namespace Scripting::path \
    { \
    extern ScriptingClassProxy ident##Proxy; \
    }
#define VX_CLASS_PROXY_FIELD(path, ident, assembly, lookupNamespace, lookupName, elementSize, accessor) \
    namespace Scripting::path \
    { \
    struct ident##ProxyRecord : ScriptingClassProxy \
    { \
        ScriptingFieldAccessor accessor{-1, #accessor, nullptr}; \
    }; \
    extern ident##ProxyRecord ident##Proxy; \
    }
#include "Runtime/Export/CoreModuleProxies.def"
#undef VX_CLASS_PROXY
#undef VX_CLASS_PROXY_FIELD

// The unit's proxies in declaration order, for start-up checks and tests.
struct CoreModuleProxyRow
{
    ScriptingClassProxy* proxy;
    const ScriptingClassProxyInfo* info;
    ScriptingFieldAccessor* accessors;
    size_t accessorCount;
};
const CoreModuleProxyRow* GetCoreModuleProxyRows();
size_t GetCoreModuleProxyCount();
// Declares the unit's proxies; the feature units' start-up calls it in its place in the registry.
void RegisterCoreModuleProxyUnit();
