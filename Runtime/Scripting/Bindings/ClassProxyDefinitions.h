#pragma once
// What a proxy unit's source defines for each proxy: its name by the naming rule, its lookup
// data, and its resolve and release functions. Included only by the units' sources.
#include "Runtime/Scripting/Bindings/ScriptingClassProxy.h"

#define VX_PROXY_NAME(path, ident) "::Scripting::" #path "::" #ident "Proxy"

#define VX_CLASS_PROXY_COMMON(path, ident, assembly, lookupNamespace, lookupName, elementSize, accessors, accessorCount) \
    namespace Scripting::path \
    { \
    static const ScriptingClassProxyInfo ident##ProxyInfo{VX_PROXY_NAME(path, ident), assembly, lookupNamespace, lookupName, elementSize}; \
    static void ident##ProxyResolve() { ResolveScriptingClassProxy(ident##Proxy, ident##ProxyInfo, accessors, accessorCount); } \
    static void ident##ProxyRelease() { ReleaseScriptingClassProxy(ident##Proxy, accessors, accessorCount); } \
    }
