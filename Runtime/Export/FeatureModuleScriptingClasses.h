#pragma once
// The scripting-class tables of the feature modules this player leaves out (a module that is
// built keeps its table in its own Bindings/ folder): the managed classes and callback methods
// their native code needs, each table looked up from its own assembly on first use, and the
// invokers of the callbacks the engine fires through them.
#include <cstddef>
#include <cstdint>
#include "Runtime/Scripting/Bindings/ScriptingClassTable.h"

// The modules: X(Module, assembly file).
#define VX_FEATURE_MODULE_SCRIPTING_TABLES(X) \
    X(Director, "VexalEngine.DirectorModule.dll") \
    X(UI, "VexalEngine.UIModule.dll") \
    X(IMGUI, "VexalEngine.IMGUIModule.dll") \
    X(Physics, "VexalEngine.PhysicsModule.dll") \
    X(TextRendering, "VexalEngine.TextRenderingModule.dll") \
    X(WebRequest, "VexalEngine.VexalWebRequestModule.dll") \
    X(Analytics, "VexalEngine.VexalAnalyticsModule.dll") \
    X(Video, "VexalEngine.VideoModule.dll") \
    X(Animation, "VexalEngine.AnimationModule.dll") \
    X(XR, "VexalEngine.XRModule.dll")

#define VX_SCRIPTING_CLASS VX_SCRIPTING_TABLE_FIELD_CLASS
#define VX_SCRIPTING_METHOD VX_SCRIPTING_TABLE_FIELD_METHOD
struct DirectorModuleScriptingClasses
{
#include "Runtime/Export/DirectorModuleScriptingClasses.def"
};
struct UIModuleScriptingClasses
{
#include "Runtime/Export/UIModuleScriptingClasses.def"
};
struct IMGUIModuleScriptingClasses
{
#include "Runtime/Export/IMGUIModuleScriptingClasses.def"
};
struct PhysicsModuleScriptingClasses
{
#include "Runtime/Export/PhysicsModuleScriptingClasses.def"
};
struct TextRenderingModuleScriptingClasses
{
#include "Runtime/Export/TextRenderingModuleScriptingClasses.def"
};
struct WebRequestModuleScriptingClasses
{
#include "Runtime/Export/WebRequestModuleScriptingClasses.def"
};
struct AnalyticsModuleScriptingClasses
{
#include "Runtime/Export/AnalyticsModuleScriptingClasses.def"
};
struct VideoModuleScriptingClasses
{
#include "Runtime/Export/VideoModuleScriptingClasses.def"
};
struct AnimationModuleScriptingClasses
{
#include "Runtime/Export/AnimationModuleScriptingClasses.def"
};
struct XRModuleScriptingClasses
{
#include "Runtime/Export/XRModuleScriptingClasses.def"
};
#undef VX_SCRIPTING_CLASS
#undef VX_SCRIPTING_METHOD

// Per module: Get builds on first use (and registers Build and Free with the class-cache
// callbacks, so every scripting-manager load rebuilds it and its clean-up frees it); Peek is
// null while no table is built; Rows are the table's lookups in member order.
#define VX_DECLARE_FEATURE_MODULE_TABLE(Module, assembly) \
    inline constexpr size_t k##Module##ModuleScriptingClassCount = sizeof(Module##ModuleScriptingClasses) / sizeof(void*); \
    Module##ModuleScriptingClasses& Get##Module##ModuleScriptingClasses(); \
    void Build##Module##ModuleScriptingClasses(); \
    void Free##Module##ModuleScriptingClasses(); \
    Module##ModuleScriptingClasses* Peek##Module##ModuleScriptingClasses(); \
    const ScriptingClassTableRow* Get##Module##ModuleScriptingClassRows();
VX_FEATURE_MODULE_SCRIPTING_TABLES(VX_DECLARE_FEATURE_MODULE_TABLE)
#undef VX_DECLARE_FEATURE_MODULE_TABLE

// The invokers of the callbacks fired through the tables, static methods all. With an
// exception slot a managed exception lands there unlogged; without one it is logged. Each
// answers null (0, false) when an exception was raised or the method is not there.
namespace IMGUIModuleInvokers
{
ScriptingObjectPtr Event_Internal_MakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr GUI_CallWindowDelegate(ScriptingObjectPtr windowDelegate, int32_t id, int32_t instanceID, ScriptingObjectPtr skin, int32_t forceRect,
                                          float width, float height, ScriptingObjectPtr style, ScriptingExceptionPtr* exception = nullptr);
int32_t GUITargetAttribute_GetGUITargetAttrValue(ScriptingObjectPtr type, const char* methodName, ScriptingExceptionPtr* exception = nullptr);
bool GUIUtility_EndGUIFromException(ScriptingObjectPtr exceptionObject, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr GUIUtility_EndGUI(int32_t layoutType, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr GUIUtility_MarkGUIChanged(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr GUIUtility_RemoveCapture(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr GUIUtility_TakeCapture(ScriptingExceptionPtr* exception = nullptr);
} // namespace IMGUIModuleInvokers

namespace TextRenderingModuleInvokers
{
ScriptingObjectPtr Font_InvokeTextureRebuilt_Internal(ScriptingObjectPtr font, ScriptingExceptionPtr* exception = nullptr);
} // namespace TextRenderingModuleInvokers

namespace AnalyticsModuleInvokers
{
ScriptingObjectPtr AnalyticsSessionInfo_CallSessionStateChanged(int32_t sessionState, int64_t sessionId, int64_t sessionElapsedTime, bool sessionChanged,
                                                                ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr RemoteSettings_RemoteSettingsBeforeFetchFromServer(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr RemoteSettings_RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse,
                                                                ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr RemoteSettings_RemoteSettingsUpdated(bool wasLastUpdatedFromServer, ScriptingExceptionPtr* exception = nullptr);
} // namespace AnalyticsModuleInvokers

namespace XRModuleInvokers
{
ScriptingObjectPtr Internal_SubsystemDescriptors_Internal_ClearManagedDescriptors(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr Internal_SubsystemInstances_Internal_ClearManagedInstances(ScriptingExceptionPtr* exception = nullptr);
} // namespace XRModuleInvokers
