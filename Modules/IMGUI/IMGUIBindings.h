#pragma once
// Native halves of the internal calls of the managed immediate-mode GUI: the GUI state of the
// innermost dispatch, events, mouse capture, styles, the clip area, the default skin and windows.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Transform/RectTransform.h"

namespace GUIBindings
{
void get_color_Injected(ColorRGBAf* out);
VX_INTERNAL_CALL("VexalEngine.GUI::get_color_Injected", get_color_Injected);
void set_changed(ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.GUI::set_changed", set_changed);
void GrabMouseControl(int32_t id);
VX_INTERNAL_CALL("VexalEngine.GUI::GrabMouseControl", GrabMouseControl);
ScriptingBool HasMouseControl(int32_t id);
VX_INTERNAL_CALL("VexalEngine.GUI::HasMouseControl", HasMouseControl);
void ReleaseMouseControl();
VX_INTERNAL_CALL("VexalEngine.GUI::ReleaseMouseControl", ReleaseMouseControl);
ScriptingObjectPtr get_blitMaterial();
VX_INTERNAL_CALL("VexalEngine.GUI::get_blitMaterial", get_blitMaterial);
ScriptingObjectPtr get_blendMaterial();
VX_INTERNAL_CALL("VexalEngine.GUI::get_blendMaterial", get_blendMaterial);
ScriptingObjectPtr get_roundedRectMaterial();
VX_INTERNAL_CALL("VexalEngine.GUI::get_roundedRectMaterial", get_roundedRectMaterial);
} // namespace GUIBindings

namespace EventBindings
{
// The managed event keeps the native event's address as its first field.
void Internal_SetNativeEvent(void* event);
VX_INTERNAL_CALL("VexalEngine.Event::Internal_SetNativeEvent", Internal_SetNativeEvent);
int32_t get_type(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Event::get_type", get_type);
} // namespace EventBindings

namespace GUIClipBindings
{
void get_visibleRect_Injected(Rectf* out);
VX_INTERNAL_CALL("VexalEngine.GUIClip::get_visibleRect_Injected", get_visibleRect_Injected);
} // namespace GUIClipBindings

namespace GUIStyleBindings
{
void* Internal_Create(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::Internal_Create", Internal_Create);
void Internal_Destroy(void* style);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::Internal_Destroy", Internal_Destroy);
void Internal_Draw_Injected(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content, ScriptingBool isHover, ScriptingBool isActive,
                            ScriptingBool on, ScriptingBool hasKeyboardFocus);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::Internal_Draw_Injected", Internal_Draw_Injected);
void Internal_Draw2_Injected(ScriptingObjectPtr self, const Rectf* position, ScriptingObjectPtr content, int32_t controlID, ScriptingBool on);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::Internal_Draw2_Injected", Internal_Draw2_Injected);
void Internal_CalcSize_Injected(ScriptingObjectPtr self, ScriptingObjectPtr content, Vector2f* out);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::Internal_CalcSize_Injected", Internal_CalcSize_Injected);
void SetMouseTooltip_Injected(ScriptingStringPtr tooltip, const Rectf* screenRect);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::SetMouseTooltip_Injected", SetMouseTooltip_Injected);
void SetDefaultFont(ScriptingObjectPtr font);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::SetDefaultFont", SetDefaultFont);
} // namespace GUIStyleBindings

namespace GUIUtilityBindings
{
ScriptingObjectPtr Internal_GetDefaultSkin(int32_t skinMode);
VX_INTERNAL_CALL("VexalEngine.GUIUtility::Internal_GetDefaultSkin", Internal_GetDefaultSkin);
} // namespace GUIUtilityBindings

namespace GUILayoutUtilityBindings
{
void Internal_GetWindowRect_Injected(int32_t windowID, Rectf* out);
VX_INTERNAL_CALL("VexalEngine.GUILayoutUtility::Internal_GetWindowRect_Injected", Internal_GetWindowRect_Injected);
void Internal_MoveWindow_Injected(int32_t windowID, const Rectf* rect);
VX_INTERNAL_CALL("VexalEngine.GUILayoutUtility::Internal_MoveWindow_Injected", Internal_MoveWindow_Injected);
} // namespace GUILayoutUtilityBindings
