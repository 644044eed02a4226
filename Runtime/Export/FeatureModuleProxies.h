#pragma once
// The class proxies of the feature-module units, each a global native code reads directly, e.g.
// ::Scripting::VexalEngine::GUIStyleProxy.klass and ::Scripting::VexalEngine::GUIContentProxy.Text.
#include <cstddef>
#include "Runtime/Export/CoreModuleProxies.h"

#define VX_CLASS_PROXY(group, path, ident, assembly, lookupNamespace, lookupName, elementSize) \
    namespace Scripting::path \
    { \
    extern ScriptingClassProxy ident##Proxy; \
    }
#define VX_CLASS_PROXY_FIELDS3(group, path, ident, assembly, lookupNamespace, lookupName, elementSize, a, b, c) \
    namespace Scripting::path \
    { \
    struct ident##ProxyRecord : ScriptingClassProxy \
    { \
        ScriptingFieldAccessor a{-1, #a, nullptr}; \
        ScriptingFieldAccessor b{-1, #b, nullptr}; \
        ScriptingFieldAccessor c{-1, #c, nullptr}; \
    }; \
    extern ident##ProxyRecord ident##Proxy; \
    }
#include "Runtime/Export/FeatureModuleProxies.def"
#undef VX_CLASS_PROXY
#undef VX_CLASS_PROXY_FIELDS3

// The feature units' proxies in registry order, with the group each belongs to.
struct FeatureModuleProxyRow
{
    int group;
    ScriptingClassProxy* proxy;
    const ScriptingClassProxyInfo* info;
    ScriptingFieldAccessor* accessors;
    size_t accessorCount;
};
const FeatureModuleProxyRow* GetFeatureModuleProxyRows();
size_t GetFeatureModuleProxyCount();
