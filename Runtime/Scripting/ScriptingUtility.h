#pragma once
// Finding managed classes and methods by name, the common core-library classes, the class
// caches around MonoManager loading, and cached answers of the core module's attribute helper.
#include <cstdint>
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

// ---- Class lookup ----
ScriptingClassPtr FindScriptingClassInAssembly(const char* assembly, const char* namespaze, const char* name);
ScriptingClassPtr FindScriptingClass(const char* assembly, const char* namespaze, const char* name); // "Outer/Inner" reaches nested classes
ScriptingClassPtr GetScriptingClassOrLogError(const char* assembly, const char* namespaze, const char* name);
ScriptingMethodPtr FindScriptingMethodByClassName(const char* assembly, const char* namespaze, const char* className, const char* methodName);
ScriptingMethodPtr GetScriptingMethodOrLogError(const char* assembly, const char* namespaze, const char* className, const char* methodName);
ScriptingMethodPtr FindScriptingMethodInAssembly(const char* assembly, const char* namespaze, const char* className, const char* methodName);
ScriptingClassPtr GetCorlibClassOrLogError(const char* namespaze, const char* name);
ScriptingMethodPtr GetCorlibMethodOrLogError(const char* namespaze, const char* className, const char* methodName);
ScriptingClassPtr FindEngineClassInModule(const char* className, const char* moduleName);
ScriptingClassPtr GetScriptingClassOfEngineType(const RuntimeTypeInfo* type, ScriptingClassPtr objectClass);
const RuntimeTypeInfo* FindRuntimeTypeForScriptingClass(ScriptingClassPtr klass);

// ---- Method lookup ----
enum ScriptingMethodSearchFlags : int32_t
{
    kScriptingMethodAny = 0,
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodNoParameters = 4,
    kScriptingMethodThisClassOnly = 8,
};
ScriptingMethodPtr FindScriptingMethod(ScriptingClassPtr klass, const char* name, int paramCount, int32_t flags);
ScriptingMethodPtr GetScriptingMethodByName(ScriptingClassPtr klass, const char* name, int paramCount);
ScriptingMethodPtr GetScriptingMethodAnyArgs(ScriptingClassPtr klass, const char* name);
ScriptingMethodPtr FindScriptingMethodWithFlags(ScriptingClassPtr klass, const char* name, int32_t flags);
ScriptingMethodPtr FindScriptingMethodBelowClass(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
ScriptingClassPtr SkipGenericScriptingClasses(ScriptingClassPtr klass, ScriptingClassPtr stopClass);

// ---- Common classes ----
struct CommonScriptingClasses
{
    ScriptingImagePtr coreModuleImage;
    ScriptingClassPtr system_Enum, system_Collections_IEnumerator, system_Object, system_Type, system_ValueType, system_Attribute,
        system_FixedBufferAttribute, system_IntPtr, system_UInt16, system_UInt32, system_UInt64, system_Int16, system_Int32,
        system_Int64, system_Boolean, system_MulticastDelegate, system_AttributeUsageAttribute, system_Collections_Hashtable,
        system_Collections_ArrayList, system_DateTime, system_Collections_IDictionary, system_Collections_IList, system_SByte,
        system_Byte, system_Char, system_String, system_Single, floatSingleArray, system_Double;
    ScriptingMethodPtr IEnumerator_MoveNext, IEnumerator_get_Current, IDisposable_Dispose;
};
static_assert(sizeof(CommonScriptingClasses) == 33 * sizeof(void*), "33 entries");

// The core module's classes and methods the bridge itself calls; filled with the class caches.
struct CoreModuleScriptingClasses
{
    ScriptingClassPtr object, monoBehaviour, scriptableObject, component;
    ScriptingMethodPtr stackTraceUtility_PostprocessStacktrace, stackTraceUtility_ExtractStringFromExceptionInternal,
        stackTraceUtility_SetProjectFolder, attributeHelperEngine_GetDefaultExecutionOrderFor,
        attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, attributeHelperEngine_GetRequiredComponents,
        synchronizationContext_InitializeSynchronizationContext;
};
const CoreModuleScriptingClasses& GetCoreModuleScriptingClasses();

// ---- Class caches ----
typedef CallbackArrayBase<> ScriptingClassCacheCallbacks;
void RegisterScriptingClassCacheCallbacks(ScriptingClassCacheCallbacks::FunctionType beforeCaches, ScriptingClassCacheCallbacks::FunctionType cleanup);
ScriptingClassCacheCallbacks& GetScriptingClassCacheBeforeCallbacks();
ScriptingClassCacheCallbacks& GetScriptingClassCacheCleanupCallbacks();
void InitializeScriptingClassCaches(CommonScriptingClasses& common);
void CleanupScriptingClassCaches(CommonScriptingClasses& common);

class ScriptingClassProxyRegistry
{
public:
    typedef void ProxyFunction();
    struct Entry
    {
        const char* name;
        ProxyFunction* resolve;
        ProxyFunction* release;
    };
    static void Register(const char* name, ProxyFunction* resolve, ProxyFunction* release);
    static void ResolveAll();
    static void ReleaseAll();
    static size_t GetCount();
    static void Destroy();
};

// ---- Attribute helper caches ----
void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
int32_t GetDefaultExecutionOrderFor(ScriptingClassPtr klass);
void ClearManagedAttributeCaches();

// ---- Class tests of script serialization ----
bool IsSystemGenericList(ScriptingClassPtr klass);
bool IsSystemGenericDictionary(ScriptingClassPtr klass);
ScriptingFieldPtr GetListItemsField(ScriptingClassPtr klass);
core::string FormatUnsupportedEnumMessage(ScriptingFieldPtr field);
