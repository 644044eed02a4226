#include "Modules/IMGUI/Bindings/GUIRecordBindings.h"
#include "Host/App/Application.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/Bindings/BindingRangeChecks.h"

namespace
{
InputEvent& Event(ScriptingObjectPtr self) { return *RequireNativeHandle<InputEvent>(self); }
GUIStyle& Style(ScriptingObjectPtr self) { return *RequireNativeHandle<GUIStyle>(self); }
} // namespace

namespace EventBindings
{
int32_t get_rawType(ScriptingObjectPtr self) { return int32_t(Event(self).rawType); }
void get_mousePosition_Injected(ScriptingObjectPtr self, Vector2f* out) { *out = Event(self).mousePosition; }
int32_t get_modifiers(ScriptingObjectPtr self) { return Event(self).modifiers; }
uint16_t get_character(ScriptingObjectPtr self) { return uint16_t(Event(self).character); }
int32_t get_keyCode(ScriptingObjectPtr self) { return Event(self).keyCode; }
void set_displayIndex(ScriptingObjectPtr self, int32_t value) { Event(self).displayIndex = value; }
ScriptingStringPtr get_commandName(ScriptingObjectPtr self)
{
    const char* name = Event(self).commandName;
    return ScriptingStringNewFromCString(name != nullptr ? name : "");
}
void Internal_Use(ScriptingObjectPtr self) { Event(self).rawType = InputEvent::kUsed; }
void* Internal_Create(int32_t displayIndex) { return VX_NEW(InputEvent, kMemEditorGui, displayIndex); }
void Internal_Destroy(void* event)
{
    if (event != nullptr)
        VX_DELETE(static_cast<InputEvent*>(event), kMemEditorGui);
}
// The record is written through, so a missing one is refused rather than trusted.
ScriptingBool PopEvent(ScriptingObjectPtr event) { return GetGUIEventManager().PopEvent(Event(event)) ? 1 : 0; }
} // namespace EventBindings

namespace GUIStyleStateBindings
{
void* Init() { return new GUIStyleState(); }
void Cleanup(ScriptingObjectPtr self) { delete RequireNativeHandle<GUIStyleState>(self); }
void set_textColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color) { RequireNativeHandle<GUIStyleState>(self)->m_TextColor = *color; }
} // namespace GUIStyleStateBindings

namespace GUIStyleBindings
{
ScriptingStringPtr get_name(ScriptingObjectPtr self) { return ScriptingStringFromCoreString(Style(self).m_Name); }
void set_name(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    GUIStyle& style = Style(self);
    AssignICallString(style.m_Name, value);
}
float get_fixedWidth(ScriptingObjectPtr self) { return Style(self).m_FixedWidth; }
float get_fixedHeight(ScriptingObjectPtr self) { return Style(self).m_FixedHeight; }
ScriptingBool get_stretchWidth(ScriptingObjectPtr self) { return Style(self).m_StretchWidth ? 1 : 0; }
ScriptingBool get_stretchHeight(ScriptingObjectPtr self) { return Style(self).m_StretchHeight ? 1 : 0; }
void set_stretchHeight(ScriptingObjectPtr self, ScriptingBool value) { Style(self).m_StretchHeight = ScriptingBoolToBool(value); }
// The index picks a record inside the style: one outside it would hand out a wild address.
void* GetStyleStatePtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = Style(self);
    RequireIndexBelow(index, GUIStyle::kStateCount, "index");
    return &style.m_States[index];
}
void* GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = Style(self);
    RequireIndexBelow(index, 4, "index");
    RectOffset* offsets[] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    return offsets[index];
}
} // namespace GUIStyleBindings

namespace GUIUtilityBindings
{
float get_pixelsPerPoint() { return GetGUIState().m_PixelsPerPoint; }
int32_t get_guiDepth() { return GetGUIState().m_OnGUIDepth; }
ScriptingStringPtr get_systemCopyBuffer() { return ScriptingStringNewFromCString(host::app::GetPasteboardString().c_str()); }
void set_systemCopyBuffer(ScriptingStringPtr value)
{
    ICallStringUTF8 text(value);
    host::app::SetPasteboardString(text.c_str());
}
int32_t GetControlID_Injected(int32_t hint, int32_t focusType, const Rectf* rect) { return GUIUtility::GetControlID(GetGUIState(), hint, focusType, *rect); }
int32_t Internal_GetKeyboardControl() { return GUIUtility::GetKeyboardControl(); }
void Internal_ExitGUI() { GUIUtility::ExitGUI(); }
} // namespace GUIUtilityBindings
