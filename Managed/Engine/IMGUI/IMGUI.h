// The immediate-mode GUI as scripts see it ("VexalEngine.IMGUIModule.dll"): events, contents,
// styles and skins, and the GUI pass with its controls, utility and clip area.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Comparers.h"
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Rect.h"
#include "Managed/Engine/ScriptableObject.h"
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Engine/TextRendering/TextRendering.h"
#include "Managed/Engine/Texture.h"
#include "Runtime/Graphics/Helpers/GraphicsBindings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/RectTransform.h"

namespace VexalEngine::icalls
{
using GUISelf = ScriptingObjectPtr;
VX_MANAGED_ICALL(Event_get_rawType, "VexalEngine.Event::get_rawType()", int32_t (*)(GUISelf));
VX_MANAGED_ICALL(Event_get_type, "VexalEngine.Event::get_type()", int32_t (*)(GUISelf));
VX_MANAGED_ICALL(Event_get_mousePosition_Injected, "VexalEngine.Event::get_mousePosition_Injected(VexalEngine.Vector2&)", void (*)(GUISelf, Vector2f*));
VX_MANAGED_ICALL(Event_get_modifiers, "VexalEngine.Event::get_modifiers()", int32_t (*)(GUISelf));
VX_MANAGED_ICALL(Event_get_character, "VexalEngine.Event::get_character()", uint16_t (*)(GUISelf));
VX_MANAGED_ICALL(Event_get_keyCode, "VexalEngine.Event::get_keyCode()", int32_t (*)(GUISelf));
VX_MANAGED_ICALL(Event_set_displayIndex, "VexalEngine.Event::set_displayIndex(System.Int32)", void (*)(GUISelf, int32_t));
VX_MANAGED_ICALL(Event_get_commandName, "VexalEngine.Event::get_commandName()", ScriptingStringPtr (*)(GUISelf));
VX_MANAGED_ICALL(Event_Internal_Use, "VexalEngine.Event::Internal_Use()", void (*)(GUISelf));
VX_MANAGED_ICALL(Event_Internal_Create, "VexalEngine.Event::Internal_Create(System.Int32)", void* (*)(int32_t));
VX_MANAGED_ICALL(Event_Internal_Destroy, "VexalEngine.Event::Internal_Destroy(System.IntPtr)", void (*)(void*));
VX_MANAGED_ICALL(Event_PopEvent, "VexalEngine.Event::PopEvent(VexalEngine.Event)", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Event_Internal_SetNativeEvent, "VexalEngine.Event::Internal_SetNativeEvent(System.IntPtr)", void (*)(void*));

VX_MANAGED_ICALL(GUIStyleState_Init, "VexalEngine.GUIStyleState::Init()", void* (*)());
VX_MANAGED_ICALL(GUIStyleState_Cleanup, "VexalEngine.GUIStyleState::Cleanup()", void (*)(GUISelf));
VX_MANAGED_ICALL(GUIStyleState_set_textColor_Injected, "VexalEngine.GUIStyleState::set_textColor_Injected(VexalEngine.Color&)",
                 void (*)(GUISelf, const ColorRGBAf*));

VX_MANAGED_ICALL(GUIStyle_get_name, "VexalEngine.GUIStyle::get_name()", ScriptingStringPtr (*)(GUISelf));
VX_MANAGED_ICALL(GUIStyle_set_name, "VexalEngine.GUIStyle::set_name(System.String)", void (*)(GUISelf, ScriptingStringPtr));
VX_MANAGED_ICALL(GUIStyle_get_fixedWidth, "VexalEngine.GUIStyle::get_fixedWidth()", float (*)(GUISelf));
VX_MANAGED_ICALL(GUIStyle_get_fixedHeight, "VexalEngine.GUIStyle::get_fixedHeight()", float (*)(GUISelf));
VX_MANAGED_ICALL(GUIStyle_get_stretchWidth, "VexalEngine.GUIStyle::get_stretchWidth()", ScriptingBool (*)(GUISelf));
VX_MANAGED_ICALL(GUIStyle_get_stretchHeight, "VexalEngine.GUIStyle::get_stretchHeight()", ScriptingBool (*)(GUISelf));
VX_MANAGED_ICALL(GUIStyle_set_stretchHeight, "VexalEngine.GUIStyle::set_stretchHeight(System.Boolean)", void (*)(GUISelf, ScriptingBool));
VX_MANAGED_ICALL(GUIStyle_Internal_Create, "VexalEngine.GUIStyle::Internal_Create(VexalEngine.GUIStyle)", void* (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(GUIStyle_Internal_Destroy, "VexalEngine.GUIStyle::Internal_Destroy(System.IntPtr)", void (*)(void*));
VX_MANAGED_ICALL(GUIStyle_GetStyleStatePtr, "VexalEngine.GUIStyle::GetStyleStatePtr(System.Int32)", void* (*)(GUISelf, int32_t));
VX_MANAGED_ICALL(GUIStyle_GetRectOffsetPtr, "VexalEngine.GUIStyle::GetRectOffsetPtr(System.Int32)", void* (*)(GUISelf, int32_t));
VX_MANAGED_ICALL(GUIStyle_Internal_Draw_Injected,
                 "VexalEngine.GUIStyle::Internal_Draw_Injected(VexalEngine.Rect&,VexalEngine.GUIContent,System.Boolean,System.Boolean,System.Boolean,System.Boolean)",
                 void (*)(GUISelf, const Rectf*, ScriptingObjectPtr, ScriptingBool, ScriptingBool, ScriptingBool, ScriptingBool));
VX_MANAGED_ICALL(GUIStyle_Internal_Draw2_Injected, "VexalEngine.GUIStyle::Internal_Draw2_Injected(VexalEngine.Rect&,VexalEngine.GUIContent,System.Int32,System.Boolean)",
                 void (*)(GUISelf, const Rectf*, ScriptingObjectPtr, int32_t, ScriptingBool));
VX_MANAGED_ICALL(GUIStyle_Internal_CalcSize_Injected, "VexalEngine.GUIStyle::Internal_CalcSize_Injected(VexalEngine.GUIContent,VexalEngine.Vector2&)",
                 void (*)(GUISelf, ScriptingObjectPtr, Vector2f*));
VX_MANAGED_ICALL(GUIStyle_SetMouseTooltip_Injected, "VexalEngine.GUIStyle::SetMouseTooltip_Injected(System.String,VexalEngine.Rect&)",
                 void (*)(ScriptingStringPtr, const Rectf*));
VX_MANAGED_ICALL(GUIStyle_SetDefaultFont, "VexalEngine.GUIStyle::SetDefaultFont(VexalEngine.Font)", void (*)(ScriptingObjectPtr));

VX_MANAGED_ICALL(GUI_get_color_Injected, "VexalEngine.GUI::get_color_Injected(VexalEngine.Color&)", void (*)(ColorRGBAf*));
VX_MANAGED_ICALL(GUI_set_changed, "VexalEngine.GUI::set_changed(System.Boolean)", void (*)(ScriptingBool));
VX_MANAGED_ICALL(GUI_get_blendMaterial, "VexalEngine.GUI::get_blendMaterial()", ScriptingObjectPtr (*)());
VX_MANAGED_ICALL(GUI_get_blitMaterial, "VexalEngine.GUI::get_blitMaterial()", ScriptingObjectPtr (*)());
VX_MANAGED_ICALL(GUI_get_roundedRectMaterial, "VexalEngine.GUI::get_roundedRectMaterial()", ScriptingObjectPtr (*)());
VX_MANAGED_ICALL(GUI_GrabMouseControl, "VexalEngine.GUI::GrabMouseControl(System.Int32)", void (*)(int32_t));
VX_MANAGED_ICALL(GUI_HasMouseControl, "VexalEngine.GUI::HasMouseControl(System.Int32)", ScriptingBool (*)(int32_t));
VX_MANAGED_ICALL(GUI_ReleaseMouseControl, "VexalEngine.GUI::ReleaseMouseControl()", void (*)());
VX_MANAGED_ICALL(GUIClip_get_visibleRect_Injected, "VexalEngine.GUIClip::get_visibleRect_Injected(VexalEngine.Rect&)", void (*)(Rectf*));

VX_MANAGED_ICALL(GUIUtility_get_pixelsPerPoint, "VexalEngine.GUIUtility::get_pixelsPerPoint()", float (*)());
VX_MANAGED_ICALL(GUIUtility_get_guiDepth, "VexalEngine.GUIUtility::get_guiDepth()", int32_t (*)());
VX_MANAGED_ICALL(GUIUtility_get_systemCopyBuffer, "VexalEngine.GUIUtility::get_systemCopyBuffer()", ScriptingStringPtr (*)());
VX_MANAGED_ICALL(GUIUtility_set_systemCopyBuffer, "VexalEngine.GUIUtility::set_systemCopyBuffer(System.String)", void (*)(ScriptingStringPtr));
VX_MANAGED_ICALL(GUIUtility_GetControlID_Injected, "VexalEngine.GUIUtility::GetControlID_Injected(System.Int32,VexalEngine.FocusType,VexalEngine.Rect&)",
                 int32_t (*)(int32_t, int32_t, const Rectf*));
VX_MANAGED_ICALL(GUIUtility_Internal_GetKeyboardControl, "VexalEngine.GUIUtility::Internal_GetKeyboardControl()", int32_t (*)());
VX_MANAGED_ICALL(GUIUtility_Internal_GetDefaultSkin, "VexalEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)", ScriptingObjectPtr (*)(int32_t));
VX_MANAGED_ICALL(GUIUtility_Internal_ExitGUI, "VexalEngine.GUIUtility::Internal_ExitGUI()", void (*)());

VX_MANAGED_ICALL(Graphics_Internal_DrawTexture, "VexalEngine.Graphics::Internal_DrawTexture(VexalEngine.Internal_DrawTextureArguments&)",
                 void (*)(Internal_DrawTextureArguments*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
inline constexpr const char* kIMGUIModuleImage = "VexalEngine.IMGUIModule.dll";

#define VX_VALUES_EventType(V) \
    V(MouseDown, 0) \
    V(MouseUp, 1) \
    V(MouseMove, 2) \
    V(MouseDrag, 3) \
    V(KeyDown, 4) \
    V(KeyUp, 5) \
    V(ScrollWheel, 6) \
    V(Repaint, 7) \
    V(Layout, 8) \
    V(DragUpdated, 9) \
    V(DragPerform, 10) \
    V(Ignore, 11) \
    V(Used, 12) \
    V(ValidateCommand, 13) \
    V(ExecuteCommand, 14) \
    V(DragExited, 15) \
    V(ContextClick, 16) \
    V(MouseEnterWindow, 20) \
    V(MouseLeaveWindow, 21)
VX_ENUM(EventType, int32_t, "VexalEngine", "EventType", kIMGUIModuleImage)
#define VX_VALUES_FocusType(V) V(Native, 0) V(Keyboard, 1) V(Passive, 2)
VX_ENUM(FocusType, int32_t, "VexalEngine", "FocusType", kIMGUIModuleImage)
#define VX_VALUES_ScaleMode(V) V(StretchToFill, 0) V(ScaleAndCrop, 1) V(ScaleToFit, 2)
VX_ENUM(ScaleMode, int32_t, "VexalEngine", "ScaleMode", kIMGUIModuleImage)

// ---- events ----

#define VX_MEMBERS_Event(F, S, M, X) \
    F(void*, nativeHandle, FieldAttr::Assembly) \
    S(Event*, current, FieldAttr::Private) \
    S(Event*, masterEvent, FieldAttr::Private) \
    M(".ctor", static_cast<void (Event::*)()>(&Event::Ctor), MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Event::*)(int32_t)>(&Event::Ctor), MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_rawType", &Event::get_rawType, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_type", &Event::get_type, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mousePosition", &Event::get_mousePosition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_modifiers", &Event::get_modifiers, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_character", &Event::get_character, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_keyCode", &Event::get_keyCode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_displayIndex", &Event::set_displayIndex, MethodAttr::Private | MethodAttr::SpecialName) \
    M("get_commandName", &Event::get_commandName, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_current", &Event::get_current, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_isKey", &Event::get_isKey, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_isMouse", &Event::get_isMouse, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Use", &Event::Use, MethodAttr::Public) \
    M("PopEvent", &Event::PopEvent, MethodAttr::Public) \
    M("Internal_MakeMasterEventCurrent", &Event::Internal_MakeMasterEventCurrent, MethodAttr::Private) \
    M("Equals", &Event::Equals, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetHashCode", &Event::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("ToString", &Event::ToString, MethodAttr::Public | MethodAttr::Virtual)
class Event : public vexrt::Object
{
    VX_CLASS(Event, vexrt::Object, "VexalEngine", "Event", kIMGUIModuleImage, TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() { Ctor(0); }
    void Ctor(int32_t displayIndex) { nativeHandle = icalls::Event_Internal_Create(displayIndex); }
    static Event* Make(int32_t displayIndex = 0)
    {
        auto* e = vexrt::New<Event>();
        e->Ctor(displayIndex);
        return e;
    }
    void Finalize() override;

    EventType get_rawType() { return EventType(icalls::Event_get_rawType(this)); }
    EventType get_type() { return EventType(icalls::Event_get_type(this)); }
    Vector2 get_mousePosition()
    {
        Vector2 p{};
        icalls::Event_get_mousePosition_Injected(this, reinterpret_cast<Vector2f*>(&p));
        return p;
    }
    int32_t get_modifiers() { return icalls::Event_get_modifiers(this); }
    char16_t get_character() { return char16_t(icalls::Event_get_character(this)); }
    int32_t get_keyCode() { return icalls::Event_get_keyCode(this); }
    void set_displayIndex(int32_t value) { icalls::Event_set_displayIndex(this, value); }
    vexrt::String* get_commandName() { return FromScripting(icalls::Event_get_commandName(this)); }
    static Event* get_current() { return current; }
    bool get_isKey();
    bool get_isMouse();
    void Use();
    static bool PopEvent(Event* outEvent) { return icalls::Event_PopEvent(outEvent) != 0; }
    // Called by the engine before it fills the master event with each GUI event of a display.
    static void Internal_MakeMasterEventCurrent(int32_t displayIndex);
    bool Equals(vexrt::Object* other) override;
    int32_t GetHashCode() override;
    vexrt::String* ToString() override;
};

// ---- contents ----

#define VX_MEMBERS_GUIContent(F, S, M, X) \
    F(vexrt::String*, m_Text, FieldAttr::Private) \
    F(Texture*, m_Image, FieldAttr::Private) \
    F(vexrt::String*, m_Tooltip, FieldAttr::Private) \
    S(GUIContent*, tempText, FieldAttr::Private) \
    S(GUIContent*, tempImage, FieldAttr::Private) \
    S(GUIContent*, tempTextImage, FieldAttr::Private) \
    S(GUIContent*, none, FieldAttr::Public | FieldAttr::InitOnly) \
    M(".ctor", static_cast<void (GUIContent::*)()>(&GUIContent::Ctor), MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (GUIContent::*)(vexrt::String*)>(&GUIContent::Ctor), MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (GUIContent::*)(vexrt::String*, Texture*, vexrt::String*)>(&GUIContent::Ctor), \
      MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("set_text", &GUIContent::set_text, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_image", &GUIContent::set_image, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_tooltip", &GUIContent::get_tooltip, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_tooltip", &GUIContent::set_tooltip, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Temp", &GUIContent::Temp, MethodAttr::Private) \
    M("ClearStaticCache", &GUIContent::ClearStaticCache, MethodAttr::Private)
class GUIContent : public vexrt::Object
{
    VX_CLASS(GUIContent, vexrt::Object, "VexalEngine", "GUIContent", kIMGUIModuleImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor();
    void Ctor(vexrt::String* text) { Ctor(text, nullptr, vexrt::NewStringUTF8("")); }
    void Ctor(vexrt::String* text, Texture* image, vexrt::String* tooltip);
    static GUIContent* Make(vexrt::String* text);
    void set_text(vexrt::String* value) { m_Text = value; }
    void set_image(Texture* value) { m_Image = value; }
    vexrt::String* get_tooltip() { return m_Tooltip; }
    void set_tooltip(vexrt::String* value) { m_Tooltip = value; }
    // One shared content: callers must not keep it past the call it is made for.
    static GUIContent* Temp(vexrt::String* text);
    static void ClearStaticCache();
    static GUIContent* Statics(); // the four shared contents, made on first use
};

// ---- styles ----

class GUIStyle;

#define VX_MEMBERS_GUIStyleState(F, S, M, X) \
    F(void*, nativeHandle, FieldAttr::Assembly) \
    F(GUIStyle*, sourceStyle, FieldAttr::Private | FieldAttr::InitOnly) \
    M(".ctor", &GUIStyleState::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("set_textColor", &GUIStyleState::set_textColor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetGUIStyleState", &GUIStyleState::GetGUIStyleState, MethodAttr::Private)
class GUIStyleState : public vexrt::Object
{
    VX_CLASS(GUIStyleState, vexrt::Object, "VexalEngine", "GUIStyleState", kIMGUIModuleImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { nativeHandle = icalls::GUIStyleState_Init(); }
    static GUIStyleState* Make()
    {
        auto* s = vexrt::New<GUIStyleState>();
        s->Ctor();
        return s;
    }
    // A state inside a style: it borrows the style's record and never frees it.
    static GUIStyleState* GetGUIStyleState(GUIStyle* style, void* source);
    void set_textColor(Color value) { icalls::GUIStyleState_set_textColor_Injected(this, reinterpret_cast<const ColorRGBAf*>(&value)); }
    void Finalize() override;
};

#define VX_MEMBERS_GUIStyle(F, S, M, X) \
    F(void*, nativeHandle, FieldAttr::Assembly) \
    F(GUIStyleState*, m_Normal, FieldAttr::Private) \
    F(GUIStyleState*, m_Hover, FieldAttr::Private) \
    F(GUIStyleState*, m_Active, FieldAttr::Private) \
    F(GUIStyleState*, m_Focused, FieldAttr::Private) \
    F(GUIStyleState*, m_OnNormal, FieldAttr::Private) \
    F(GUIStyleState*, m_OnHover, FieldAttr::Private) \
    F(GUIStyleState*, m_OnActive, FieldAttr::Private) \
    F(GUIStyleState*, m_OnFocused, FieldAttr::Private) \
    F(RectOffset*, m_Border, FieldAttr::Private) \
    F(RectOffset*, m_Padding, FieldAttr::Private) \
    F(RectOffset*, m_Margin, FieldAttr::Private) \
    F(RectOffset*, m_Overflow, FieldAttr::Private) \
    S(bool, showKeyboardFocus, FieldAttr::Assembly) \
    S(GUIStyle*, none, FieldAttr::Private) \
    M(".ctor", &GUIStyle::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_name", &GUIStyle::get_name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_name", &GUIStyle::set_name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_normal", &GUIStyle::get_normal, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_margin", &GUIStyle::get_margin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_padding", &GUIStyle::get_padding, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fixedWidth", &GUIStyle::get_fixedWidth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fixedHeight", &GUIStyle::get_fixedHeight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_stretchWidth", &GUIStyle::get_stretchWidth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_stretchHeight", &GUIStyle::get_stretchHeight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_stretchHeight", &GUIStyle::set_stretchHeight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_none", &GUIStyle::get_none, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Draw", static_cast<void (GUIStyle::*)(Rect, GUIContent*, bool, bool, bool, bool)>(&GUIStyle::Draw), MethodAttr::Public) \
    M("Draw", static_cast<void (GUIStyle::*)(Rect, GUIContent*, int32_t, bool)>(&GUIStyle::Draw), MethodAttr::Public) \
    M("Draw", static_cast<void (GUIStyle::*)(Rect, GUIContent*, int32_t, bool, bool, bool, bool)>(&GUIStyle::Draw), MethodAttr::Public) \
    M("CalcSize", &GUIStyle::CalcSize, MethodAttr::Public) \
    M("SetMouseTooltip", &GUIStyle::SetMouseTooltip, MethodAttr::Private) \
    M("SetDefaultFont", &GUIStyle::SetDefaultFont, MethodAttr::Private) \
    M("ToString", &GUIStyle::ToString, MethodAttr::Public | MethodAttr::Virtual)
class GUIStyle : public vexrt::Object
{
    VX_CLASS(GUIStyle, vexrt::Object, "VexalEngine", "GUIStyle", kIMGUIModuleImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { nativeHandle = icalls::GUIStyle_Internal_Create(this); }
    static GUIStyle* Make()
    {
        auto* s = vexrt::New<GUIStyle>();
        s->Ctor();
        return s;
    }
    void Finalize() override;
    vexrt::String* get_name() { return FromScripting(icalls::GUIStyle_get_name(this)); }
    void set_name(vexrt::String* value) { icalls::GUIStyle_set_name(this, ToScripting(value)); }
    GUIStyleState* get_normal();
    RectOffset* get_margin();
    RectOffset* get_padding();
    float get_fixedWidth() { return icalls::GUIStyle_get_fixedWidth(this); }
    float get_fixedHeight() { return icalls::GUIStyle_get_fixedHeight(this); }
    bool get_stretchWidth() { return icalls::GUIStyle_get_stretchWidth(this) != 0; }
    bool get_stretchHeight() { return icalls::GUIStyle_get_stretchHeight(this) != 0; }
    void set_stretchHeight(bool value) { icalls::GUIStyle_set_stretchHeight(this, value ? 1 : 0); }
    static GUIStyle* get_none();
    void Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void Draw(Rect position, GUIContent* content, int32_t controlID, bool on) { Draw(position, content, controlID, false, false, on, false); }
    void Draw(Rect position, GUIContent* content, int32_t controlID, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    Vector2 CalcSize(GUIContent* content);
    static void SetMouseTooltip(vexrt::String* tooltip, Rect screenRect)
    {
        icalls::GUIStyle_SetMouseTooltip_Injected(ToScripting(tooltip), reinterpret_cast<const Rectf*>(&screenRect));
    }
    static void SetDefaultFont(Font* font) { icalls::GUIStyle_SetDefaultFont(font); }
    vexrt::String* ToString() override;
};

// ---- skins ----

#define VX_MEMBERS_GUISettings(F, S, M, X) \
    F(bool, m_DoubleClickSelectsWord, FieldAttr::Private) \
    F(bool, m_TripleClickSelectsLine, FieldAttr::Private) \
    F(Color, m_CursorColor, FieldAttr::Private) \
    F(float, m_CursorFlashSpeed, FieldAttr::Private) \
    F(Color, m_SelectionColor, FieldAttr::Private) \
    M(".ctor", &GUISettings::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class GUISettings : public vexrt::Object
{
    VX_CLASS(GUISettings, vexrt::Object, "VexalEngine", "GUISettings", kIMGUIModuleImage, TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable)
    void Ctor();
};

// Style names compare ordinally, whatever the letter case.
#define VX_MEMBERS_StyleNameComparer(F, S, M, X)
class StyleNameComparer : public vexrt::EqualityComparer<vexrt::String*>
{
    VX_CLASS(StyleNameComparer, vexrt::EqualityComparer<vexrt::String*>, "VexalEngine", "StyleNameComparer", kIMGUIModuleImage, TypeAttr::Sealed)
    bool Equals(vexrt::String* a, vexrt::String* b) override { return vexrt::String::EqualsIgnoreCase(a, b); }
    int32_t GetHashCode(vexrt::String* value) override { return value ? value->ToLowerInvariant()->GetHashCode() : 0; }
    using vexrt::EqualityComparer<vexrt::String*>::Equals;
    using vexrt::EqualityComparer<vexrt::String*>::GetHashCode;
};

using GUIStyleArray = vexrt::ArrayOf<GUIStyle*>;
using StyleCache = vexrt::Dictionary<vexrt::String*, GUIStyle*>;
using SkinChangedDelegate = vexrt::Action<>;

// The twenty style slots in declaration order: S(field, property name).
#define VX_GUISKIN_SLOTS(SLOT, P) \
    SLOT(P, m_box, box) \
    SLOT(P, m_button, button) \
    SLOT(P, m_toggle, toggle) \
    SLOT(P, m_label, label) \
    SLOT(P, m_textField, textField) \
    SLOT(P, m_textArea, textArea) \
    SLOT(P, m_window, window) \
    SLOT(P, m_horizontalSlider, horizontalSlider) \
    SLOT(P, m_horizontalSliderThumb, horizontalSliderThumb) \
    SLOT(P, m_verticalSlider, verticalSlider) \
    SLOT(P, m_verticalSliderThumb, verticalSliderThumb) \
    SLOT(P, m_horizontalScrollbar, horizontalScrollbar) \
    SLOT(P, m_horizontalScrollbarThumb, horizontalScrollbarThumb) \
    SLOT(P, m_horizontalScrollbarLeftButton, horizontalScrollbarLeftButton) \
    SLOT(P, m_horizontalScrollbarRightButton, horizontalScrollbarRightButton) \
    SLOT(P, m_verticalScrollbar, verticalScrollbar) \
    SLOT(P, m_verticalScrollbarThumb, verticalScrollbarThumb) \
    SLOT(P, m_verticalScrollbarUpButton, verticalScrollbarUpButton) \
    SLOT(P, m_verticalScrollbarDownButton, verticalScrollbarDownButton) \
    SLOT(P, m_ScrollView, scrollView)
#define VX_GUISKIN_SLOT_FIELD(F, field, name) F(GUIStyle*, field, FieldAttr::Private, SerializeField)
#define VX_GUISKIN_SLOT_METHODS(M, field, name) \
    M("get_" #name, &GUISkin::get_##field, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_" #name, &GUISkin::set_##field, MethodAttr::Public | MethodAttr::SpecialName)

// The stored skin keeps its font, slots and custom styles.
#define VX_MEMBERS_GUISkin(F, S, M, X) \
    F(Font*, font, FieldAttr::Private, SerializeField) \
    VX_GUISKIN_SLOTS(VX_GUISKIN_SLOT_FIELD, F) \
    F(GUIStyleArray*, customStyles, FieldAttr::Private, SerializeField) \
    F(GUISettings*, settings, FieldAttr::Private) \
    F(StyleCache*, m_Styles, FieldAttr::Private) \
    S(GUIStyle*, error, FieldAttr::Private) \
    S(SkinChangedDelegate*, m_SkinChanged, FieldAttr::Assembly) \
    S(GUISkin*, current, FieldAttr::Assembly) \
    M(".ctor", &GUISkin::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("OnEnable", &GUISkin::OnEnable, MethodAttr::Private) \
    M("get_font", &GUISkin::get_font, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_font", &GUISkin::set_font, MethodAttr::Public | MethodAttr::SpecialName) \
    VX_GUISKIN_SLOTS(VX_GUISKIN_SLOT_METHODS, M) \
    M("get_customStyles", &GUISkin::get_customStyles, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_customStyles", &GUISkin::set_customStyles, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_settings", &GUISkin::get_settings, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_error", &GUISkin::get_error, MethodAttr::Private | MethodAttr::SpecialName) \
    M("Apply", &GUISkin::Apply, MethodAttr::Private) \
    M("MakeStyleCache", &GUISkin::MakeStyleCache, MethodAttr::Private) \
    M("GetStyle", &GUISkin::GetStyle, MethodAttr::Public) \
    M("FindStyle", &GUISkin::FindStyle, MethodAttr::Public) \
    M("MakeCurrent", &GUISkin::MakeCurrent, MethodAttr::Private) \
    M("ClearStatics", &GUISkin::ClearStatics, MethodAttr::Private)
class GUISkin : public ScriptableObject
{
    VX_CLASS(GUISkin, ScriptableObject, "VexalEngine", "GUISkin", kIMGUIModuleImage, TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable)
    void Ctor();
    void OnEnable() { Apply(); }
    Font* get_font() { return font; }
    void set_font(Font* value);
#define VX_GUISKIN_SLOT_ACCESSORS(P, field, name) \
    GUIStyle* get_##field() { return field; } \
    void set_##field(GUIStyle* value) \
    { \
        field = value; \
        Apply(); \
    }
    VX_GUISKIN_SLOTS(VX_GUISKIN_SLOT_ACCESSORS, _)
#undef VX_GUISKIN_SLOT_ACCESSORS
    GUIStyleArray* get_customStyles()
    {
        return customStyles;
    }
    void set_customStyles(GUIStyleArray* value)
    {
        customStyles = value;
        Apply();
    }
    GUISettings* get_settings() { return settings; }
    static GUIStyle* get_error();
    void Apply();
    void MakeStyleCache();
    GUIStyle* GetStyle(vexrt::String* styleName);
    GUIStyle* FindStyle(vexrt::String* styleName);
    void MakeCurrent();
    static void ClearStatics()
    {
        current = nullptr;
        error = nullptr;
    }
};

// Kept by the engine by class name; nothing here reads their fields.
#define VX_MEMBERS_ScrollViewState(F, S, M, X) M(".ctor", &ScrollViewState::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class ScrollViewState : public vexrt::Object
{
    VX_CLASS(ScrollViewState, vexrt::Object, "VexalEngine", "ScrollViewState", kIMGUIModuleImage, TypeAttr::Sealed)
    void Ctor() {}
};
#define VX_MEMBERS_SliderState(F, S, M, X) M(".ctor", &SliderState::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class SliderState : public vexrt::Object
{
    VX_CLASS(SliderState, vexrt::Object, "VexalEngine", "SliderState", kIMGUIModuleImage, TypeAttr::Sealed)
    void Ctor() {}
};
#define VX_MEMBERS_TextEditor(F, S, M, X) \
    F(vexrt::Object*, keyboardOnScreen, FieldAttr::Public) \
    F(int32_t, controlID, FieldAttr::Public) \
    F(GUIStyle*, style, FieldAttr::Public) \
    F(bool, multiline, FieldAttr::Public) \
    F(bool, hasHorizontalCursorPos, FieldAttr::Public) \
    F(bool, isPasswordField, FieldAttr::Public) \
    F(Vector2, scrollOffset, FieldAttr::Public) \
    F(GUIContent*, m_Content, FieldAttr::Private) \
    F(int32_t, m_CursorIndex, FieldAttr::Private) \
    F(bool, m_RevealCursor, FieldAttr::Private) \
    F(bool, m_MouseDragSelectsWholeWords, FieldAttr::Private) \
    F(int32_t, m_DblClickInitPos, FieldAttr::Private) \
    F(bool, m_bJustSelected, FieldAttr::Private) \
    F(bool, m_iAltCursorPos, FieldAttr::Private) \
    F(int32_t, m_iAltCursorPosIndex, FieldAttr::Private) \
    M(".ctor", &TextEditor::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class TextEditor : public vexrt::Object
{
    VX_CLASS(TextEditor, vexrt::Object, "VexalEngine", "TextEditor", kIMGUIModuleImage, TypeAttr::Public)
    void Ctor();
};
} // namespace VexalEngine
