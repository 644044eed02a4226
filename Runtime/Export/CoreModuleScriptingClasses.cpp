#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include <cstdio>
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
#define VX_SCRIPTING_CLASS VX_SCRIPTING_TABLE_ROW_CLASS
#define VX_SCRIPTING_METHOD VX_SCRIPTING_TABLE_ROW_METHOD
const ScriptingClassTableRow kCoreRows[] = {
#include "Runtime/Export/CoreModuleScriptingClasses.def"
};
const ScriptingClassTableRow kGameCenterRows[] = {
#include "Runtime/Export/GameCenterModuleScriptingClasses.def"
};
#undef VX_SCRIPTING_CLASS
#undef VX_SCRIPTING_METHOD

constexpr char kCoreAssembly[] = "VexalEngine.CoreModule.dll";
constexpr char kGameCenterAssembly[] = "VexalEngine.GameCenterModule.dll";

typedef ScriptingClassTableOwner<CoreModuleScriptingClassTable, kCoreRows, std::size(kCoreRows), kCoreAssembly> CoreOwner;
typedef ScriptingClassTableOwner<GameCenterModuleScriptingClasses, kGameCenterRows, std::size(kGameCenterRows), kGameCenterAssembly> GameCenterOwner;
} // namespace

const ScriptingClassTableRow* GetCoreModuleScriptingClassRows() { return kCoreRows; }

void BuildCoreModuleScriptingClasses()
{
    CoreOwner::Build();
    dynamic_array<core::string> problems(kMemTempAlloc);
    CheckCoreModuleInvokedMethods(*CoreOwner::Peek(), problems);
    for (const core::string& problem : problems)
        ErrorString(problem.c_str());
}
void FreeCoreModuleScriptingClasses() { CoreOwner::Free(); }
CoreModuleScriptingClassTable& GetCoreModuleScriptingClassTable() { return CoreOwner::Get(&BuildCoreModuleScriptingClasses, &FreeCoreModuleScriptingClasses); }
CoreModuleScriptingClassTable* PeekCoreModuleScriptingClassTable() { return CoreOwner::Peek(); }

void BuildGameCenterModuleScriptingClasses() { GameCenterOwner::Build(); }
void FreeGameCenterModuleScriptingClasses() { GameCenterOwner::Free(); }
GameCenterModuleScriptingClasses& GetGameCenterModuleScriptingClasses()
{
    return GameCenterOwner::Get(&BuildGameCenterModuleScriptingClasses, &FreeGameCenterModuleScriptingClasses);
}
GameCenterModuleScriptingClasses* PeekGameCenterModuleScriptingClasses() { return GameCenterOwner::Peek(); }

// The first request comes as the scripting manager finishes loading the assemblies; from
// then on every load rebuilds the table through the class-cache callbacks.
namespace
{
void RequestCoreModuleTable() { GetCoreModuleScriptingClassTable(); }
void HookCoreModuleTable(void*)
{
    if (!GetDidLoadScriptingClassesCallbacks().IsRegistered(&RequestCoreModuleTable))
        GetDidLoadScriptingClassesCallbacks().Register(&RequestCoreModuleTable);
}
RuntimeInitCleanupNode s_CoreModuleTableNode;

// The render pipeline answers on the managed side; an exception there is logged and reads as no.
bool IsLightmapBakeTypeSupported(int32_t bakeType)
{
    bool supported = false;
    CoreModuleInvokers::SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(bakeType, &supported);
    return supported;
}
void InstallBakeTypeQuery(void*) { gIsLightmapBakeTypeSupported.Install(&IsLightmapBakeTypeSupported); }
void UninstallBakeTypeQuery(void*) { gIsLightmapBakeTypeSupported.Uninstall(&IsLightmapBakeTypeSupported); }
RuntimeInitCleanupNode s_BakeTypeQueryNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_CoreModuleTableNode, HookCoreModuleTable, nullptr, 0, nullptr);
REGISTER_RUNTIME_INIT_CLEANUP(s_BakeTypeQueryNode, InstallBakeTypeQuery, UninstallBakeTypeQuery, 0, nullptr);

// ---- Invokers ----
namespace
{
// What an invoker passes for one parameter, or reads as the result.
enum class Shape
{
    None,      // no parameter here; as a result: not read
    Boolean,   // System.Boolean by value
    Int32Enum, // a 32-bit enumeration (or System.Int32)
    Object,    // a reference
    String,    // System.String
    IntPtr     // System.IntPtr: an address the managed side writes its answer through
};

struct InvokedMethod
{
    ScriptingMethodPtr CoreModuleScriptingClassTable::*member;
    const char* name;
    Shape params[2];
    Shape result;
};

#define VX_INVOKED(member, p0, p1, result) \
    { \
        &CoreModuleScriptingClassTable::member, #member, {Shape::p0, Shape::p1}, Shape::result \
    }
const InvokedMethod kInvoked[] = {
    VX_INVOKED(application_Internal_ApplicationWantsToQuit, None, None, Boolean),
    VX_INVOKED(application_Internal_ApplicationQuit, None, None, None),
    VX_INVOKED(application_InvokeFocusChanged, Boolean, None, None),
    VX_INVOKED(builtinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New, None, None, Object),
    VX_INVOKED(scriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system, Object, None, None),
    VX_INVOKED(scriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance, None, None, Object),
    VX_INVOKED(scriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes, IntPtr, None, None),
    VX_INVOKED(supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef, Int32Enum, IntPtr, None),
    VX_INVOKED(sendMouseEvents_SetMouseMoved, None, None, None),
    VX_INVOKED(spriteAtlasManager_RequestAtlas, String, None, Boolean),
    VX_INVOKED(spriteAtlasManager_PostRegisteredAtlas, Object, None, None),
    VX_INVOKED(vexalSynchronizationContext_ExecuteTasks, None, None, None),
    VX_INVOKED(vexalSynchronizationContext_InitializeSynchronizationContext, None, None, None),
};
#undef VX_INVOKED

int ParameterCount(const InvokedMethod& m)
{
    return (m.params[0] != Shape::None) + (m.params[1] != Shape::None);
}

bool IsCorlibClass(ScriptingClassPtr klass, const char* name)
{
    return klass && std::strcmp(ScriptingClassGetNamespace(klass), "System") == 0 && std::strcmp(ScriptingClassGetName(klass), name) == 0;
}

bool TypeHasShape(ScriptingTypePtr type, Shape shape)
{
    ScriptingClassPtr klass = type ? ScriptingTypeGetClassOrElementClass(type) : nullptr;
    bool byRef = type && ScriptingTypeIsByRef(type);
    switch (shape)
    {
        case Shape::None: return true;
        case Shape::Boolean: return !byRef && IsCorlibClass(klass, "Boolean");
        case Shape::IntPtr: return !byRef && IsCorlibClass(klass, "IntPtr");
        case Shape::Int32Enum: return !byRef && klass && (ScriptingClassIsEnum(klass) || IsCorlibClass(klass, "Int32"));
        case Shape::Object: return !byRef && klass && !ScriptingClassIsValueType(klass);
        case Shape::String: return !byRef && IsCorlibClass(klass, "String");
    }
    return false;
}

const InvokedMethod& Invoked(ScriptingMethodPtr CoreModuleScriptingClassTable::*member)
{
    for (const InvokedMethod& m : kInvoked)
        if (m.member == member)
            return m;
    return kInvoked[0];
}

ScriptingObjectPtr InvokeMember(ScriptingMethodPtr CoreModuleScriptingClassTable::*member, ScriptingObjectPtr target, const ScriptingArguments* arguments,
                                ScriptingExceptionPtr* exception)
{
    CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    return InvokeScriptingClassTableMethod(table ? table->*member : nullptr, ParameterCount(Invoked(member)), target, arguments, exception);
}
} // namespace

namespace CoreModuleInvokers
{
typedef CoreModuleScriptingClassTable T;

bool Application_Internal_ApplicationWantsToQuit(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = InvokeMember(&T::application_Internal_ApplicationWantsToQuit, nullptr, nullptr, exception);
    return result ? *static_cast<const bool*>(ScriptingObjectUnbox(result)) : false;
}
void Application_Internal_ApplicationQuit(ScriptingExceptionPtr* exception) { InvokeMember(&T::application_Internal_ApplicationQuit, nullptr, nullptr, exception); }
void Application_InvokeFocusChanged(bool focus, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddBoolean(focus);
    InvokeMember(&T::application_InvokeFocusChanged, nullptr, &arguments, exception);
}
ScriptingObjectPtr BuiltinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New(ScriptingExceptionPtr* exception)
{
    return InvokeMember(&T::builtinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New, nullptr, nullptr, exception);
}
void ScriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system(ScriptingObjectPtr system,
                                                                                                             ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddObject(system);
    InvokeMember(&T::scriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system, nullptr, &arguments, exception);
}
ScriptingObjectPtr ScriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance(ScriptingExceptionPtr* exception)
{
    return InvokeMember(&T::scriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance, nullptr, nullptr, exception);
}
void ScriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(ScriptingObjectPtr target, bool* result,
                                                                                                                   ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddIntPtr(reinterpret_cast<intptr_t>(result));
    InvokeMember(&T::scriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes, target, &arguments,
                 exception);
}
void SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(int32_t bakeType, bool* result, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddEnum(bakeType);
    arguments.AddIntPtr(reinterpret_cast<intptr_t>(result));
    InvokeMember(&T::supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef, nullptr, &arguments, exception);
}
bool SpriteAtlasManager_RequestAtlas(const char* tag, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddString(tag);
    ScriptingObjectPtr result = InvokeMember(&T::spriteAtlasManager_RequestAtlas, nullptr, &arguments, exception);
    return result ? *static_cast<const bool*>(ScriptingObjectUnbox(result)) : false;
}
void SpriteAtlasManager_PostRegisteredAtlas(ScriptingObjectPtr atlas, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddObject(atlas);
    InvokeMember(&T::spriteAtlasManager_PostRegisteredAtlas, nullptr, &arguments, exception);
}
void SendMouseEvents_SetMouseMoved(ScriptingExceptionPtr* exception) { InvokeMember(&T::sendMouseEvents_SetMouseMoved, nullptr, nullptr, exception); }
void VexalSynchronizationContext_ExecuteTasks(ScriptingExceptionPtr* exception)
{
    InvokeMember(&T::vexalSynchronizationContext_ExecuteTasks, nullptr, nullptr, exception);
}
void VexalSynchronizationContext_InitializeSynchronizationContext(ScriptingExceptionPtr* exception)
{
    InvokeMember(&T::vexalSynchronizationContext_InitializeSynchronizationContext, nullptr, nullptr, exception);
}
} // namespace CoreModuleInvokers

size_t CheckCoreModuleInvokedMethods(const CoreModuleScriptingClassTable& table, dynamic_array<core::string>& problems)
{
    size_t before = problems.size();
    for (const InvokedMethod& m : kInvoked)
    {
        ScriptingMethodPtr method = table.*m.member;
        if (!method)
            continue;
        bool matches = ScriptingMethodGetParamCount(method) == ParameterCount(m);
        for (int i = 0; matches && i < ParameterCount(m); ++i)
            matches = TypeHasShape(ScriptingMethodGetParamType(method, i), m.params[i]);
        if (matches && m.result != Shape::None)
            matches = TypeHasShape(ScriptingMethodGetReturnType(method), m.result);
        if (!matches)
        {
            char buffer[512];
            std::snprintf(buffer, sizeof(buffer), "Core module method %s has other parameters or another result than the engine passes and reads", m.name);
            problems.push_back(core::string(buffer));
        }
    }
    return problems.size() - before;
}
