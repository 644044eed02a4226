#include "Runtime/Scripting/ScriptingUtility.h"
#include <cstdio>
#include <cstring>
#include <map>
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/Word.h"

namespace
{
void LogLookupError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogLookupError(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    ErrorString(buffer);
}
} // namespace

// ---- Class lookup ----
ScriptingClassPtr FindScriptingClassInAssembly(const char* assembly, const char* namespaze, const char* name)
{
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        return ScriptingClassFromName(ScriptingGetCorlibImage(), namespaze, name);
    MonoManager* manager = GetMonoManagerPtr();
    if (!manager)
        return nullptr;
    int index = manager->GetAssemblyIndexFromName(assembly);
    if (index < 0)
        return nullptr;
    if (ScriptingClassPtr klass = ScriptingClassFromName(manager->GetAssemblyImage(index), namespaze, name))
        return klass;
    if (index != 0)
        return nullptr;
    // The main engine assembly's name also reaches the classes of the module assemblies.
    const dynamic_array<int32_t>& kinds = manager->GetAssemblyTypes();
    for (int i = 1; i < manager->GetAssemblyCount(); ++i)
    {
        if (size_t(i) >= kinds.size() || (kinds[i] & 6) == 0)
            continue;
        if (ScriptingClassPtr klass = ScriptingClassFromName(manager->GetAssemblyImage(i), namespaze, name))
            return klass;
    }
    return nullptr;
}

ScriptingClassPtr FindScriptingClass(const char* assembly, const char* namespaze, const char* name)
{
    if (std::strchr(name, '/') == nullptr)
        return FindScriptingClassInAssembly(assembly, namespaze, name);
    core::string parts(name, kMemTempAlloc);
    char* cursor = parts.data();
    char* slash = std::strchr(cursor, '/');
    *slash = '\0';
    ScriptingClassPtr current = FindScriptingClassInAssembly(assembly, namespaze, cursor);
    dynamic_array<ScriptingClassPtr> nested(kMemTempAlloc);
    while (current && slash)
    {
        cursor = slash + 1;
        slash = std::strchr(cursor, '/');
        if (slash)
            *slash = '\0';
        nested.clear();
        ScriptingClassGetNestedTypes(current, nested);
        ScriptingClassPtr found = nullptr;
        for (ScriptingClassPtr candidate : nested)
            if (std::strcmp(ScriptingClassGetName(candidate), cursor) == 0)
            {
                found = candidate;
                break;
            }
        current = found;
    }
    return current;
}

ScriptingClassPtr GetScriptingClassOrLogError(const char* assembly, const char* namespaze, const char* name)
{
    ScriptingClassPtr klass = FindScriptingClass(assembly, namespaze, name);
    if (!klass)
        LogLookupError("Unable to find type [%s]%s.%s", assembly, namespaze, name);
    return klass;
}

ScriptingMethodPtr FindScriptingMethodByClassName(const char* assembly, const char* namespaze, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = FindScriptingClass(assembly, namespaze, className);
    return klass ? GetScriptingMethodByName(klass, methodName, -1) : nullptr;
}

ScriptingMethodPtr GetScriptingMethodOrLogError(const char* assembly, const char* namespaze, const char* className, const char* methodName)
{
    ScriptingMethodPtr method = FindScriptingMethodByClassName(assembly, namespaze, className, methodName);
    if (!method)
        LogLookupError("Unable to find method %s in [%s]%s.%s", methodName, assembly, namespaze, className);
    return method;
}

ScriptingMethodPtr FindScriptingMethodInAssembly(const char* assembly, const char* namespaze, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = FindScriptingClassInAssembly(assembly, namespaze, className);
    return klass ? GetScriptingMethodByName(klass, methodName, -1) : nullptr;
}

ScriptingClassPtr GetCorlibClassOrLogError(const char* namespaze, const char* name)
{
    ScriptingClassPtr klass = ScriptingClassFromName(ScriptingGetCorlibImage(), namespaze, name);
    if (!klass)
        LogLookupError("Unable to find corlib type %s.%s", namespaze, name);
    return klass;
}

ScriptingMethodPtr GetCorlibMethodOrLogError(const char* namespaze, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = ScriptingClassFromName(ScriptingGetCorlibImage(), namespaze, className);
    ScriptingMethodPtr method = klass ? GetScriptingMethodByName(klass, methodName, -1) : nullptr;
    if (!method)
        LogLookupError("Unable to find method %s in corlib %s.%s", methodName, namespaze, className);
    return method;
}

ScriptingClassPtr FindEngineClassInModule(const char* className, const char* moduleName)
{
    static const char* const kNamespaces[] = {
        "VexalEngine", "VexalEngine.Audio", "VexalEngine.Playables", "VexalEngine.Playables.Audio", "VexalEngine.U2D",
        "VexalEngine.AI", "VexalEngine.Profiling", "VexalEngine.XR", "VexalEngine.Rendering", "VexalEngine.Animations",
        "VexalEngine.Tilemaps", "VexalEngine.Experimental.U2D", "VexalEngine.Video", "VexalEngine.Experimental.VFX"};
    char assembly[256];
    std::snprintf(assembly, sizeof(assembly), "VexalEngine.%sModule.dll", moduleName);
    for (const char* ns : kNamespaces)
        if (ScriptingClassPtr klass = FindScriptingClassInAssembly(assembly, ns, className))
            return klass;
    return nullptr;
}

ScriptingClassPtr GetScriptingClassOfEngineType(const RuntimeTypeInfo* type, ScriptingClassPtr objectClass)
{
    if (!objectClass)
        return nullptr;
    ScriptingClassPtr klass = FindEngineClassInModule(type->className, type->module);
    return klass && ScriptingClassIsSubclassOf(klass, objectClass) ? klass : nullptr;
}

const RuntimeTypeInfo* FindRuntimeTypeForScriptingClass(ScriptingClassPtr klass)
{
    const CoreModuleScriptingClasses& core = GetCoreModuleScriptingClasses();
    const RuntimeTypeInfo* monoBehaviourType = FindTypeByName("MonoBehaviour");
    for (ScriptingClassPtr current = klass; current; current = ScriptingClassGetParent(current))
    {
        if (!core.object || !ScriptingClassIsSubclassOf(current, core.object))
            return nullptr;
        const char* name = ScriptingClassGetName(current);
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(ScriptingClassGetNamespace(current), "VexalEngine") == 0)
            name = "MonoBehaviour";
        const RuntimeTypeInfo* type = FindTypeByName(name);
        if (!type)
            continue;
        bool managedIsScript = (core.monoBehaviour && ScriptingClassIsSubclassOf(current, core.monoBehaviour)) ||
                               (core.scriptableObject && ScriptingClassIsSubclassOf(current, core.scriptableObject));
        bool typeIsScript = monoBehaviourType && type->IsDerivedFrom(monoBehaviourType);
        if (managedIsScript == typeIsScript)
            return type;
    }
    return nullptr;
}

// ---- Method lookup ----
ScriptingMethodPtr FindScriptingMethod(ScriptingClassPtr klass, const char* name, int paramCount, int32_t flags)
{
    dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
    for (ScriptingClassPtr current = klass; current; current = ScriptingClassGetParent(current))
    {
        methods.clear();
        ScriptingClassGetMethods(current, methods);
        for (ScriptingMethodPtr method : methods)
        {
            if (std::strcmp(ScriptingMethodGetName(method), name) != 0)
                continue;
            int count = ScriptingMethodGetParamCount(method);
            if (paramCount != -1 && count != paramCount)
                continue;
            if (ScriptingMethodIsGenericDefinition(method))
                continue;
            if ((flags & kScriptingMethodInstanceOnly) && !ScriptingMethodIsInstance(method))
                continue;
            if ((flags & kScriptingMethodStaticOnly) && ScriptingMethodIsInstance(method))
                continue;
            if ((flags & kScriptingMethodNoParameters) && count > 0)
                continue;
            return method;
        }
        if (flags & kScriptingMethodThisClassOnly)
            return nullptr;
    }
    return nullptr;
}

ScriptingMethodPtr GetScriptingMethodByName(ScriptingClassPtr klass, const char* name, int paramCount) { return FindScriptingMethod(klass, name, paramCount, 0); }
ScriptingMethodPtr GetScriptingMethodAnyArgs(ScriptingClassPtr klass, const char* name) { return klass ? GetScriptingMethodByName(klass, name, -1) : nullptr; }
ScriptingMethodPtr FindScriptingMethodWithFlags(ScriptingClassPtr klass, const char* name, int32_t flags)
{
    return klass ? FindScriptingMethod(klass, name, -1, flags) : nullptr;
}

ScriptingMethodPtr FindScriptingMethodBelowClass(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    for (ScriptingClassPtr current = klass; current && current != stopClass; current = ScriptingClassGetParent(current))
        if (ScriptingMethodPtr method = FindScriptingMethod(current, name, -1, kScriptingMethodThisClassOnly))
            return method;
    return nullptr;
}

ScriptingClassPtr SkipGenericScriptingClasses(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    while (klass && klass != stopClass && ScriptingClassIsGeneric(klass))
        klass = ScriptingClassGetParent(klass);
    return klass;
}

// ---- Core-module classes ----
namespace
{
CoreModuleScriptingClasses s_CoreModule{};

ScriptingMethodPtr CoreModuleMethod(const char* className, const char* methodName)
{
    return FindScriptingMethodInAssembly("VexalEngine.CoreModule.dll", "VexalEngine", className, methodName);
}

void ResolveCoreModuleClasses()
{
    const char* module = "VexalEngine.CoreModule.dll";
    s_CoreModule.object = FindScriptingClassInAssembly(module, "VexalEngine", "Object");
    s_CoreModule.monoBehaviour = FindScriptingClassInAssembly(module, "VexalEngine", "MonoBehaviour");
    s_CoreModule.scriptableObject = FindScriptingClassInAssembly(module, "VexalEngine", "ScriptableObject");
    s_CoreModule.component = FindScriptingClassInAssembly(module, "VexalEngine", "Component");
    s_CoreModule.stackTraceUtility_PostprocessStacktrace = CoreModuleMethod("StackTraceUtility", "PostprocessStacktrace");
    s_CoreModule.stackTraceUtility_ExtractStringFromExceptionInternal = CoreModuleMethod("StackTraceUtility", "ExtractStringFromExceptionInternal");
    s_CoreModule.stackTraceUtility_SetProjectFolder = CoreModuleMethod("StackTraceUtility", "SetProjectFolder");
    s_CoreModule.attributeHelperEngine_GetDefaultExecutionOrderFor = CoreModuleMethod("AttributeHelperEngine", "GetDefaultExecutionOrderFor");
    s_CoreModule.attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion =
        CoreModuleMethod("AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion");
    s_CoreModule.attributeHelperEngine_GetRequiredComponents = CoreModuleMethod("AttributeHelperEngine", "GetRequiredComponents");
    s_CoreModule.synchronizationContext_InitializeSynchronizationContext =
        CoreModuleMethod("VexalSynchronizationContext", "InitializeSynchronizationContext");
}
} // namespace

const CoreModuleScriptingClasses& GetCoreModuleScriptingClasses() { return s_CoreModule; }

// ---- Class caches ----
namespace
{
ScriptingClassCacheCallbacks s_BeforeCaches;
ScriptingClassCacheCallbacks s_CacheCleanup;

void RegisterOnce(ScriptingClassCacheCallbacks& list, ScriptingClassCacheCallbacks::FunctionType function)
{
    if (function && !list.IsRegistered(function))
        list.Register(function);
}
} // namespace

ScriptingClassCacheCallbacks& GetScriptingClassCacheBeforeCallbacks() { return s_BeforeCaches; }
ScriptingClassCacheCallbacks& GetScriptingClassCacheCleanupCallbacks() { return s_CacheCleanup; }

void RegisterScriptingClassCacheCallbacks(ScriptingClassCacheCallbacks::FunctionType beforeCaches, ScriptingClassCacheCallbacks::FunctionType cleanup)
{
    RegisterOnce(s_BeforeCaches, beforeCaches);
    RegisterOnce(s_CacheCleanup, cleanup);
}

void InitializeScriptingClassCaches(CommonScriptingClasses& c)
{
    s_BeforeCaches.Invoke();
    ResolveCoreModuleClasses();
    c.coreModuleImage = s_CoreModule.object ? ScriptingClassGetImage(s_CoreModule.object) : nullptr;
    c.system_Enum = GetCorlibClassOrLogError("System", "Enum");
    c.system_Collections_IEnumerator = GetCorlibClassOrLogError("System.Collections", "IEnumerator");
    c.system_Object = GetCorlibClassOrLogError("System", "Object");
    c.system_Type = GetCorlibClassOrLogError("System", "Type");
    c.system_ValueType = GetCorlibClassOrLogError("System", "ValueType");
    c.system_Attribute = GetCorlibClassOrLogError("System", "Attribute");
    c.system_FixedBufferAttribute = GetCorlibClassOrLogError("System.Runtime.CompilerServices", "FixedBufferAttribute");
    c.system_IntPtr = GetCorlibClassOrLogError("System", "IntPtr");
    c.system_UInt16 = GetCorlibClassOrLogError("System", "UInt16");
    c.system_UInt32 = GetCorlibClassOrLogError("System", "UInt32");
    c.system_UInt64 = GetCorlibClassOrLogError("System", "UInt64");
    c.system_Int16 = GetCorlibClassOrLogError("System", "Int16");
    c.system_Int32 = GetCorlibClassOrLogError("System", "Int32");
    c.system_Int64 = GetCorlibClassOrLogError("System", "Int64");
    c.system_Boolean = GetCorlibClassOrLogError("System", "Boolean");
    c.system_MulticastDelegate = GetCorlibClassOrLogError("System", "MulticastDelegate");
    c.system_AttributeUsageAttribute = GetCorlibClassOrLogError("System", "AttributeUsageAttribute");
    c.system_Collections_Hashtable = GetCorlibClassOrLogError("System.Collections", "Hashtable");
    c.system_Collections_ArrayList = GetCorlibClassOrLogError("System.Collections", "ArrayList");
    c.system_DateTime = GetCorlibClassOrLogError("System", "DateTime");
    c.system_Collections_IDictionary = GetCorlibClassOrLogError("System.Collections", "IDictionary");
    c.system_Collections_IList = GetCorlibClassOrLogError("System.Collections", "IList");
    c.system_SByte = GetCorlibClassOrLogError("System", "SByte");
    c.system_Byte = GetCorlibClassOrLogError("System", "Byte");
    c.system_Char = GetCorlibClassOrLogError("System", "Char");
    c.system_String = GetCorlibClassOrLogError("System", "String");
    c.system_Single = GetCorlibClassOrLogError("System", "Single");
    c.floatSingleArray = c.system_Single ? ScriptingArrayClassGet(c.system_Single, 1) : nullptr;
    c.system_Double = GetCorlibClassOrLogError("System", "Double");
    c.IEnumerator_MoveNext = GetCorlibMethodOrLogError("System.Collections", "IEnumerator", "MoveNext");
    c.IEnumerator_get_Current = GetCorlibMethodOrLogError("System.Collections", "IEnumerator", "get_Current");
    c.IDisposable_Dispose = GetCorlibMethodOrLogError("System", "IDisposable", "Dispose");
    ScriptingClassProxyRegistry::ResolveAll();
}

void CleanupScriptingClassCaches(CommonScriptingClasses& c)
{
    ScriptingClassProxyRegistry::ReleaseAll();
    s_CacheCleanup.Invoke();
    c = CommonScriptingClasses{};
    s_CoreModule = CoreModuleScriptingClasses{};
}

// ---- Class proxies ----
namespace
{
typedef dynamic_array<ScriptingClassProxyRegistry::Entry> ProxyList;
ProxyList* s_Proxies = nullptr;

dynamic_array<ScriptingClassProxyRegistry::Entry>& Proxies()
{
    if (!s_Proxies)
    {
        s_Proxies = VX_NEW(ProxyList, kMemScriptingNativeRuntime, kMemDynamicArray);
        s_Proxies->reserve(128);
    }
    return *s_Proxies;
}
} // namespace

void ScriptingClassProxyRegistry::Register(const char* name, ProxyFunction* resolve, ProxyFunction* release)
{
    Proxies().push_back(Entry{name, resolve, release});
}
void ScriptingClassProxyRegistry::ResolveAll()
{
    for (const Entry& e : Proxies())
        if (e.resolve)
            e.resolve();
}
void ScriptingClassProxyRegistry::ReleaseAll()
{
    for (const Entry& e : Proxies())
        if (e.release)
            e.release();
}
size_t ScriptingClassProxyRegistry::GetCount() { return s_Proxies ? s_Proxies->size() : 0; }
void ScriptingClassProxyRegistry::Destroy()
{
    VX_DELETE(s_Proxies, kMemScriptingNativeRuntime);
    s_Proxies = nullptr;
}

// ---- Attribute helper caches ----
namespace
{
std::map<ScriptingClassPtr, dynamic_array<ScriptingClassPtr>> s_RequiredComponents;
std::map<ScriptingClassPtr, ScriptingClassPtr> s_ParentDisallowingMultiple;
std::map<ScriptingClassPtr, int32_t> s_DefaultExecutionOrder;

ScriptingObjectPtr CallAttributeHelper(ScriptingMethodPtr method, ScriptingClassPtr klass)
{
    if (!method)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(ScriptingClassGetTypeObject(klass));
    return invocation.Invoke();
}
} // namespace

void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    out.clear();
    auto it = s_RequiredComponents.find(klass);
    if (it == s_RequiredComponents.end())
    {
        dynamic_array<ScriptingClassPtr> found(kMemScriptingNativeRuntime);
        auto array = static_cast<ScriptingArrayPtr>(CallAttributeHelper(GetCoreModuleScriptingClasses().attributeHelperEngine_GetRequiredComponents, klass));
        for (uint32_t i = 0, n = GetScriptingArraySizeUInt32(array); i < n; ++i)
            if (ScriptingObjectPtr type = *ScriptingArrayElementPtrOf<ScriptingObjectPtr>(array, i))
                found.push_back(ScriptingClassFromTypeObject(type));
        it = s_RequiredComponents.emplace(klass, std::move(found)).first;
    }
    for (ScriptingClassPtr c : it->second)
        out.push_back(c);
}

ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    auto it = s_ParentDisallowingMultiple.find(klass);
    if (it != s_ParentDisallowingMultiple.end())
        return it->second;
    ScriptingObjectPtr type = CallAttributeHelper(GetCoreModuleScriptingClasses().attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, klass);
    ScriptingClassPtr result = ScriptingClassFromTypeObject(type);
    s_ParentDisallowingMultiple.emplace(klass, result);
    return result;
}

int32_t GetDefaultExecutionOrderFor(ScriptingClassPtr klass)
{
    auto it = s_DefaultExecutionOrder.find(klass);
    if (it != s_DefaultExecutionOrder.end())
        return it->second;
    ScriptingObjectPtr boxed = CallAttributeHelper(GetCoreModuleScriptingClasses().attributeHelperEngine_GetDefaultExecutionOrderFor, klass);
    int32_t order = boxed ? *static_cast<const int32_t*>(ScriptingObjectUnbox(boxed)) : 0;
    s_DefaultExecutionOrder.emplace(klass, order);
    return order;
}

void ClearManagedAttributeCaches()
{
    s_RequiredComponents.clear();
    s_ParentDisallowingMultiple.clear();
    s_DefaultExecutionOrder.clear();
}

// ---- Class tests of script serialization ----
bool IsSystemGenericList(ScriptingClassPtr klass)
{
    return klass && std::strcmp(ScriptingClassGetName(klass), "List`1") == 0 && ScriptingClassGetImage(klass) == ScriptingGetCorlibImage();
}

bool IsSystemGenericDictionary(ScriptingClassPtr klass)
{
    return klass && std::strcmp(ScriptingClassGetName(klass), "Dictionary`2") == 0 && ScriptingClassGetImage(klass) == ScriptingGetCorlibImage();
}

ScriptingFieldPtr GetListItemsField(ScriptingClassPtr klass)
{
    if (!IsSystemGenericList(klass))
        return nullptr;
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingClassGetFields(klass, fields);
    for (ScriptingFieldPtr field : fields)
        if (ScriptingFieldGetOffset(field) == kScriptingObjectHeaderSize && !(ScriptingFieldGetFlags(field) & 0x10))
            return field;
    return nullptr;
}

core::string FormatUnsupportedEnumMessage(ScriptingFieldPtr field)
{
    char* typeName = ScriptingTypeGetName(ScriptingFieldGetType(field));
    core::string text = Format("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName ? typeName : "", ScriptingFieldGetName(field),
                               ScriptingClassGetName(ScriptingFieldGetParent(field)));
    ScriptingFree(typeName);
    return text;
}
