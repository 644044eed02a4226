#pragma once
// The core module's scripting-class table: the 345 classes and methods of the core managed
// module that native code calls or recognises, with the invokers of the methods the engine
// calls at fixed points. Also the Game Center module's table of the same unit.
#include <cstddef>
#include "Runtime/Scripting/Bindings/ScriptingClassTable.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

#define VX_SCRIPTING_CLASS VX_SCRIPTING_TABLE_FIELD_CLASS
#define VX_SCRIPTING_METHOD VX_SCRIPTING_TABLE_FIELD_METHOD
struct CoreModuleScriptingClassTable
{
#include "Runtime/Export/CoreModuleScriptingClasses.def"
};
struct GameCenterModuleScriptingClasses
{
#include "Runtime/Export/GameCenterModuleScriptingClasses.def"
};
#undef VX_SCRIPTING_CLASS
#undef VX_SCRIPTING_METHOD

inline constexpr size_t kCoreModuleScriptingClassCount = sizeof(CoreModuleScriptingClassTable) / sizeof(void*);
inline constexpr size_t kGameCenterModuleScriptingClassCount = sizeof(GameCenterModuleScriptingClasses) / sizeof(void*);

// Built on first use (then rebuilt on every scripting-manager load and freed at its clean-up).
CoreModuleScriptingClassTable& GetCoreModuleScriptingClassTable();
void BuildCoreModuleScriptingClasses();
void FreeCoreModuleScriptingClasses();
CoreModuleScriptingClassTable* PeekCoreModuleScriptingClassTable(); // null while none is built

GameCenterModuleScriptingClasses& GetGameCenterModuleScriptingClasses();
void BuildGameCenterModuleScriptingClasses();
void FreeGameCenterModuleScriptingClasses();
GameCenterModuleScriptingClasses* PeekGameCenterModuleScriptingClasses();

// The row data behind the tables, for the start-up check and tests.
const ScriptingClassTableRow* GetCoreModuleScriptingClassRows();

// The invokers: each calls one method member, static unless a target is named. With an
// exception slot a managed exception lands there unlogged; without one it is logged. A member
// that is null, or whose method takes another number of parameters than the invoker passes,
// is not invoked (false or null result).
namespace CoreModuleInvokers
{
bool Application_Internal_ApplicationWantsToQuit(ScriptingExceptionPtr* exception = nullptr);
void Application_Internal_ApplicationQuit(ScriptingExceptionPtr* exception = nullptr);
void Application_InvokeFocusChanged(bool focus, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr BuiltinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New(ScriptingExceptionPtr* exception = nullptr);
void ScriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system(ScriptingObjectPtr system,
                                                                                                             ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr ScriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance(
    ScriptingExceptionPtr* exception = nullptr);
void ScriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(ScriptingObjectPtr target, bool* result,
                                                                                                                   ScriptingExceptionPtr* exception = nullptr);
void SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(int32_t bakeType, bool* result, ScriptingExceptionPtr* exception = nullptr);
void SendMouseEvents_SetMouseMoved(ScriptingExceptionPtr* exception = nullptr);
// False when the method is missing, raised, or answered false.
bool SpriteAtlasManager_RequestAtlas(const char* tag, ScriptingExceptionPtr* exception = nullptr);
void SpriteAtlasManager_PostRegisteredAtlas(ScriptingObjectPtr atlas, ScriptingExceptionPtr* exception = nullptr);
void VexalSynchronizationContext_ExecuteTasks(ScriptingExceptionPtr* exception = nullptr);
void VexalSynchronizationContext_InitializeSynchronizationContext(ScriptingExceptionPtr* exception = nullptr);
} // namespace CoreModuleInvokers

// Holds the invoked members to the parameter and result types their invokers pass and read:
// a method that exists with another shape is a problem (one message each); members not found
// are not (their managed side is not built). Runs after every build, logging what it finds.
size_t CheckCoreModuleInvokedMethods(const CoreModuleScriptingClassTable& table, dynamic_array<core::string>& problems);
