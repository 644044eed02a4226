#pragma once
// Native halves of the immediate-mode GUI calls over the records a managed object owns or
// borrows — events, style states, style fields — and the GUI utility's state and pasteboard.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Transform/RectTransform.h"

namespace EventBindings
{
int32_t get_rawType(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Event::get_rawType", get_rawType);
void get_mousePosition_Injected(ScriptingObjectPtr self, Vector2f* out);
VX_INTERNAL_CALL("VexalEngine.Event::get_mousePosition_Injected", get_mousePosition_Injected);
int32_t get_modifiers(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Event::get_modifiers", get_modifiers);
uint16_t get_character(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Event::get_character", get_character);
int32_t get_keyCode(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Event::get_keyCode", get_keyCode);
void set_displayIndex(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.Event::set_displayIndex", set_displayIndex);
ScriptingStringPtr get_commandName(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Event::get_commandName", get_commandName);
void Internal_Use(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Event::Internal_Use", Internal_Use);
void* Internal_Create(int32_t displayIndex);
VX_INTERNAL_CALL("VexalEngine.Event::Internal_Create", Internal_Create);
void Internal_Destroy(void* event);
VX_INTERNAL_CALL("VexalEngine.Event::Internal_Destroy", Internal_Destroy);
ScriptingBool PopEvent(ScriptingObjectPtr event);
VX_INTERNAL_CALL("VexalEngine.Event::PopEvent", PopEvent);
} // namespace EventBindings

namespace GUIStyleStateBindings
{
void* Init();
VX_INTERNAL_CALL("VexalEngine.GUIStyleState::Init", Init);
void Cleanup(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.GUIStyleState::Cleanup", Cleanup);
void set_textColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color);
VX_INTERNAL_CALL("VexalEngine.GUIStyleState::set_textColor_Injected", set_textColor_Injected);
} // namespace GUIStyleStateBindings

namespace GUIStyleBindings
{
ScriptingStringPtr get_name(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::get_name", get_name);
void set_name(ScriptingObjectPtr self, ScriptingStringPtr value);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::set_name", set_name);
float get_fixedWidth(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::get_fixedWidth", get_fixedWidth);
float get_fixedHeight(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::get_fixedHeight", get_fixedHeight);
ScriptingBool get_stretchWidth(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::get_stretchWidth", get_stretchWidth);
ScriptingBool get_stretchHeight(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::get_stretchHeight", get_stretchHeight);
void set_stretchHeight(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::set_stretchHeight", set_stretchHeight);
void* GetStyleStatePtr(ScriptingObjectPtr self, int32_t index);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::GetStyleStatePtr", GetStyleStatePtr);
void* GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index);
VX_INTERNAL_CALL("VexalEngine.GUIStyle::GetRectOffsetPtr", GetRectOffsetPtr);
} // namespace GUIStyleBindings

namespace GUIUtilityBindings
{
float get_pixelsPerPoint();
VX_INTERNAL_CALL("VexalEngine.GUIUtility::get_pixelsPerPoint", get_pixelsPerPoint);
int32_t get_guiDepth();
VX_INTERNAL_CALL("VexalEngine.GUIUtility::get_guiDepth", get_guiDepth);
ScriptingStringPtr get_systemCopyBuffer();
VX_INTERNAL_CALL("VexalEngine.GUIUtility::get_systemCopyBuffer", get_systemCopyBuffer);
void set_systemCopyBuffer(ScriptingStringPtr value);
VX_INTERNAL_CALL("VexalEngine.GUIUtility::set_systemCopyBuffer", set_systemCopyBuffer);
int32_t GetControlID_Injected(int32_t hint, int32_t focusType, const Rectf* rect);
VX_INTERNAL_CALL("VexalEngine.GUIUtility::GetControlID_Injected", GetControlID_Injected);
int32_t Internal_GetKeyboardControl();
VX_INTERNAL_CALL("VexalEngine.GUIUtility::Internal_GetKeyboardControl", Internal_GetKeyboardControl);
void Internal_ExitGUI();
VX_INTERNAL_CALL("VexalEngine.GUIUtility::Internal_ExitGUI", Internal_ExitGUI);
} // namespace GUIUtilityBindings
