#include "Modules/IMGUI/IMGUIBindings.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Utilities/UTF16String.h"

namespace
{
GUIState& StateOfDisplay(int32_t display)
{
    GUIState* state = GetGUIStateByIndex(display);
    return state != nullptr ? *state : GetGUIState();
}
ScriptingObjectPtr Wrapper(Material* material) { return material != nullptr ? Scripting::ScriptingWrapperFor(material) : nullptr; }
GUIStyle& Style(ScriptingObjectPtr self) { return *RequireNativeHandle<GUIStyle>(self); }
} // namespace

namespace GUIBindings
{
void get_color_Injected(ColorRGBAf* out) { *out = GetGUIState().color; }
void set_changed(ScriptingBool value) { GetGUIState().SetChanged(ScriptingBoolToBool(value) ? 1 : 0); }
// The capture notifications' exceptions are dropped: the hot control changes regardless.
void GrabMouseControl(int32_t id)
{
    ScriptingExceptionPtr dropped = nullptr;
    if (id != 0)
        IMGUIModuleInvokers::GUIUtility_TakeCapture(&dropped);
    else
        IMGUIModuleInvokers::GUIUtility_RemoveCapture(&dropped);
    GetGUIGlobalState().hotControl = id;
}
ScriptingBool HasMouseControl(int32_t id) { return GetGUIGlobalState().hotControl == id ? 1 : 0; }
void ReleaseMouseControl()
{
    ScriptingExceptionPtr dropped = nullptr;
    IMGUIModuleInvokers::GUIUtility_RemoveCapture(&dropped);
    GetGUIGlobalState().hotControl = 0;
}
ScriptingObjectPtr get_blitMaterial() { return Wrapper(GetGUIBlitMaterial()); }
ScriptingObjectPtr get_blendMaterial() { return Wrapper(GetGUIBlendMaterial()); }
ScriptingObjectPtr get_roundedRectMaterial() { return Wrapper(GetGUIRoundedRectMaterial()); }
} // namespace GUIBindings

namespace EventBindings
{
void Internal_SetNativeEvent(void* event)
{
    if (event == nullptr)
        return;
    InputEvent& native = *static_cast<InputEvent*>(event);
    StateOfDisplay(native.displayIndex).SetNativeEvent(native);
}
int32_t get_type(ScriptingObjectPtr self)
{
    const InputEvent& event = *RequireNativeHandle<InputEvent>(self);
    return GUIEvent::GetType(StateOfDisplay(event.displayIndex), event);
}
} // namespace EventBindings

namespace GUIClipBindings
{
void get_visibleRect_Injected(Rectf* out) { *out = GetGUIState().m_CanvasGUIState.m_GUIClipState.visibleRect; }
} // namespace GUIClipBindings

namespace GUIStyleBindings
{
void* Internal_Create(ScriptingObjectPtr) { return new GUIStyle(); }
void Internal_Destroy(void* style) { delete static_cast<GUIStyle*>(style); }
void Internal_Draw_Injected(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content, ScriptingBool isHover, ScriptingBool isActive,
                            ScriptingBool on, ScriptingBool hasKeyboardFocus)
{
    Style(self).Draw(GetGUIState(), *position, GUIContent::TempFromManaged(content), ScriptingBoolToBool(isHover), ScriptingBoolToBool(isActive),
                     ScriptingBoolToBool(on), ScriptingBoolToBool(hasKeyboardFocus));
}
void Internal_Draw2_Injected(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content, int32_t controlID, ScriptingBool on)
{
    Style(self).DrawWithControlID(GetGUIState(), *position, GUIContent::TempFromManaged(content), controlID, ScriptingBoolToBool(on));
}
void Internal_CalcSize_Injected(ScriptingObjectPtr self, ScriptingObjectPtr content, Vector2f* out)
{
    *out = Style(self).CalcSize(GetGUIState(), GUIContent::TempFromManaged(content));
}
void SetMouseTooltip_Injected(ScriptingStringPtr tooltip, const Rectf*)
{
    UTF16String text;
    if (tooltip != nullptr)
        text.BorrowScriptingString(tooltip);
    GetGUIState().SetMouseTooltip(text);
}
void SetDefaultFont(ScriptingObjectPtr font) { GUIStyle::SetDefaultFont(GetNativeObjectOrNull<TextRendering::Font>(font)); }
} // namespace GUIStyleBindings

namespace GUIUtilityBindings
{
ScriptingObjectPtr Internal_GetDefaultSkin(int32_t) { return GetDefaultSkin(); }
} // namespace GUIUtilityBindings

namespace GUILayoutUtilityBindings
{
void Internal_GetWindowRect_Injected(int32_t windowID, Rectf* out) { *out = GUILayoutUtility::GetWindowRect(GetGUIState(), windowID); }
void Internal_MoveWindow_Injected(int32_t windowID, const Rectf* rect) { GUILayoutUtility::MoveWindow(GetGUIState(), windowID, *rect); }
} // namespace GUILayoutUtilityBindings
