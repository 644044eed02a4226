#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include <iterator>
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
#define VX_SCRIPTING_CLASS VX_SCRIPTING_TABLE_ROW_CLASS
#define VX_SCRIPTING_METHOD VX_SCRIPTING_TABLE_ROW_METHOD
const ScriptingClassTableRow kDirectorRows[] = {
#include "Runtime/Export/DirectorModuleScriptingClasses.def"
};
const ScriptingClassTableRow kUIRows[] = {
#include "Runtime/Export/UIModuleScriptingClasses.def"
};
const ScriptingClassTableRow kIMGUIRows[] = {
#include "Runtime/Export/IMGUIModuleScriptingClasses.def"
};
const ScriptingClassTableRow kPhysicsRows[] = {
#include "Runtime/Export/PhysicsModuleScriptingClasses.def"
};
const ScriptingClassTableRow kTextRenderingRows[] = {
#include "Runtime/Export/TextRenderingModuleScriptingClasses.def"
};
const ScriptingClassTableRow kWebRequestRows[] = {
#include "Runtime/Export/WebRequestModuleScriptingClasses.def"
};
const ScriptingClassTableRow kAnalyticsRows[] = {
#include "Runtime/Export/AnalyticsModuleScriptingClasses.def"
};
const ScriptingClassTableRow kVideoRows[] = {
#include "Runtime/Export/VideoModuleScriptingClasses.def"
};
const ScriptingClassTableRow kAnimationRows[] = {
#include "Runtime/Export/AnimationModuleScriptingClasses.def"
};
const ScriptingClassTableRow kXRRows[] = {
#include "Runtime/Export/XRModuleScriptingClasses.def"
};
#undef VX_SCRIPTING_CLASS
#undef VX_SCRIPTING_METHOD

#define VX_FEATURE_MODULE_OWNER(Module, assembly) \
    constexpr char k##Module##Assembly[] = assembly; \
    typedef ScriptingClassTableOwner<Module##ModuleScriptingClasses, k##Module##Rows, std::size(k##Module##Rows), k##Module##Assembly> Module##Owner;
VX_FEATURE_MODULE_SCRIPTING_TABLES(VX_FEATURE_MODULE_OWNER)
#undef VX_FEATURE_MODULE_OWNER
} // namespace

#define VX_DEFINE_FEATURE_MODULE_TABLE(Module, assembly) \
    void Build##Module##ModuleScriptingClasses() { Module##Owner::Build(); } \
    void Free##Module##ModuleScriptingClasses() { Module##Owner::Free(); } \
    Module##ModuleScriptingClasses& Get##Module##ModuleScriptingClasses() \
    { \
        return Module##Owner::Get(&Build##Module##ModuleScriptingClasses, &Free##Module##ModuleScriptingClasses); \
    } \
    Module##ModuleScriptingClasses* Peek##Module##ModuleScriptingClasses() { return Module##Owner::Peek(); } \
    const ScriptingClassTableRow* Get##Module##ModuleScriptingClassRows() { return k##Module##Rows; }
VX_FEATURE_MODULE_SCRIPTING_TABLES(VX_DEFINE_FEATURE_MODULE_TABLE)
#undef VX_DEFINE_FEATURE_MODULE_TABLE

// ---- Invokers ----
namespace
{
// The method member of a module's table, building the table on first use.
#define VX_TABLE_METHOD(Module, member) Get##Module##ModuleScriptingClasses().member

template <typename T>
T UnboxOr(ScriptingObjectPtr boxed, T fallback)
{
    return boxed ? *static_cast<const T*>(ScriptingObjectUnbox(boxed)) : fallback;
}
} // namespace

namespace IMGUIModuleInvokers
{
ScriptingObjectPtr Event_Internal_MakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddInt(displayIndex);
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(IMGUI, event_Internal_MakeMasterEventCurrent), 1, nullptr, &arguments, exception);
}
ScriptingObjectPtr GUI_CallWindowDelegate(ScriptingObjectPtr windowDelegate, int32_t id, int32_t instanceID, ScriptingObjectPtr skin, int32_t forceRect,
                                          float width, float height, ScriptingObjectPtr style, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddObject(windowDelegate);
    arguments.AddInt(id);
    arguments.AddInt(instanceID);
    arguments.AddObject(skin);
    arguments.AddInt(forceRect);
    arguments.AddFloat(width);
    arguments.AddFloat(height);
    arguments.AddObject(style);
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(IMGUI, gUI_CallWindowDelegate), 8, nullptr, &arguments, exception);
}
int32_t GUITargetAttribute_GetGUITargetAttrValue(ScriptingObjectPtr type, const char* methodName, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddObject(type);
    arguments.AddString(methodName);
    return UnboxOr<int32_t>(
        InvokeScriptingClassTableMethod(VX_TABLE_METHOD(IMGUI, gUITargetAttribute_GetGUITargetAttrValue), 2, nullptr, &arguments, exception), 0);
}
bool GUIUtility_EndGUIFromException(ScriptingObjectPtr exceptionObject, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddObject(exceptionObject);
    return UnboxOr<bool>(InvokeScriptingClassTableMethod(VX_TABLE_METHOD(IMGUI, gUIUtility_EndGUIFromException), 1, nullptr, &arguments, exception), false);
}
ScriptingObjectPtr GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddInt(skinMode);
    arguments.AddInt(instanceID);
    arguments.AddInt(useGUILayout);
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(IMGUI, gUIUtility_BeginGUI), 3, nullptr, &arguments, exception);
}
ScriptingObjectPtr GUIUtility_EndGUI(int32_t layoutType, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddInt(layoutType);
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(IMGUI, gUIUtility_EndGUI), 1, nullptr, &arguments, exception);
}
ScriptingObjectPtr GUIUtility_MarkGUIChanged(ScriptingExceptionPtr* exception)
{
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(IMGUI, gUIUtility_MarkGUIChanged), 0, nullptr, nullptr, exception);
}
ScriptingObjectPtr GUIUtility_RemoveCapture(ScriptingExceptionPtr* exception)
{
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(IMGUI, gUIUtility_RemoveCapture), 0, nullptr, nullptr, exception);
}
ScriptingObjectPtr GUIUtility_TakeCapture(ScriptingExceptionPtr* exception)
{
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(IMGUI, gUIUtility_TakeCapture), 0, nullptr, nullptr, exception);
}
} // namespace IMGUIModuleInvokers

namespace AnalyticsModuleInvokers
{
ScriptingObjectPtr AnalyticsSessionInfo_CallSessionStateChanged(int32_t sessionState, int64_t sessionId, int64_t sessionElapsedTime, bool sessionChanged,
                                                                ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddEnum(sessionState);
    arguments.AddInt64(sessionId);
    arguments.AddInt64(sessionElapsedTime);
    arguments.AddBoolean(sessionChanged);
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(Analytics, analyticsSessionInfo_CallSessionStateChanged), 4, nullptr, &arguments, exception);
}
ScriptingObjectPtr RemoteSettings_RemoteSettingsBeforeFetchFromServer(ScriptingExceptionPtr* exception)
{
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(Analytics, remoteSettings_RemoteSettingsBeforeFetchFromServer), 0, nullptr, nullptr, exception);
}
ScriptingObjectPtr RemoteSettings_RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse,
                                                                ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddBoolean(wasUpdatedFromServer);
    arguments.AddBoolean(settingsChanged);
    arguments.AddInt(serverResponse);
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(Analytics, remoteSettings_RemoteSettingsUpdateCompleted), 3, nullptr, &arguments, exception);
}
ScriptingObjectPtr RemoteSettings_RemoteSettingsUpdated(bool wasLastUpdatedFromServer, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddBoolean(wasLastUpdatedFromServer);
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(Analytics, remoteSettings_RemoteSettingsUpdated), 1, nullptr, &arguments, exception);
}
} // namespace AnalyticsModuleInvokers

namespace XRModuleInvokers
{
ScriptingObjectPtr Internal_SubsystemDescriptors_Internal_ClearManagedDescriptors(ScriptingExceptionPtr* exception)
{
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(XR, internal_SubsystemDescriptors_Internal_ClearManagedDescriptors), 0, nullptr, nullptr, exception);
}
ScriptingObjectPtr Internal_SubsystemInstances_Internal_ClearManagedInstances(ScriptingExceptionPtr* exception)
{
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(XR, internal_SubsystemInstances_Internal_ClearManagedInstances), 0, nullptr, nullptr, exception);
}
} // namespace XRModuleInvokers

namespace TextRenderingModuleInvokers
{
ScriptingObjectPtr Font_InvokeTextureRebuilt_Internal(ScriptingObjectPtr font, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddObject(font);
    return InvokeScriptingClassTableMethod(VX_TABLE_METHOD(TextRendering, font_InvokeTextureRebuilt_Internal), 1, nullptr, &arguments, exception);
}
} // namespace TextRenderingModuleInvokers
