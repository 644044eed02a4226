// The managed half of a GUI pass: the entries the engine's GUI manager calls by name, the GUI
// utility's state, and the label, button and texture controls.
#pragma once
#include "Host/ManagedRuntime/CoreLib/QueueStack.h"
#include "Managed/Engine/IMGUI/IMGUI.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Texture2D.h"
#include "Managed/Engine/Vector.h"

namespace VexalEngine
{
// Raised inside OnGUI to end the pass quietly.
#define VX_MEMBERS_ExitGUIException(F, S, M, X)
class ExitGUIException : public vexrt::Exception
{
    VX_CLASS(ExitGUIException, vexrt::Exception, "VexalEngine", "ExitGUIException", kIMGUIModuleImage, TypeAttr::Public | TypeAttr::Sealed)
};

using NotificationCallback = vexrt::Action<>;
using ProcessEventHandler = vexrt::Func<bool(int32_t, void*)>;
using EndContainerHandler = vexrt::Func<bool(vexrt::Exception*)>;

#define VX_MEMBERS_GUIUtility(F, S, M, X) \
    S(int32_t, skinMode, FieldAttr::Assembly) \
    S(int32_t, originalID, FieldAttr::Assembly) \
    S(NotificationCallback*, takeCapture, FieldAttr::Assembly) \
    S(NotificationCallback*, releaseCapture, FieldAttr::Assembly) \
    S(ProcessEventHandler*, processEventHandler, FieldAttr::Assembly) \
    S(EndContainerHandler*, endContainerHandler, FieldAttr::Assembly) \
    S(NotificationCallback*, guiChanged, FieldAttr::Assembly) \
    S(bool, isExiting, FieldAttr::Assembly) \
    M("get_pixelsPerPoint", &GUIUtility::get_pixelsPerPoint, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_guiDepth", &GUIUtility::get_guiDepth, MethodAttr::Private | MethodAttr::SpecialName) \
    M("get_systemCopyBuffer", &GUIUtility::get_systemCopyBuffer, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_systemCopyBuffer", &GUIUtility::set_systemCopyBuffer, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetControlID", &GUIUtility::GetControlID, MethodAttr::Public) \
    M("get_keyboardControl", &GUIUtility::get_keyboardControl, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetDefaultSkin", &GUIUtility::GetDefaultSkin, MethodAttr::Private) \
    M("BeginGUI", &GUIUtility::BeginGUI, MethodAttr::Private) \
    M("EndGUI", &GUIUtility::EndGUI, MethodAttr::Private) \
    M("EndGUIFromException", &GUIUtility::EndGUIFromException, MethodAttr::Private) \
    M("EndContainerGUIFromException", &GUIUtility::EndContainerGUIFromException, MethodAttr::Private) \
    M("ProcessEvent", &GUIUtility::ProcessEvent, MethodAttr::Private) \
    M("MarkGUIChanged", &GUIUtility::MarkGUIChanged, MethodAttr::Private) \
    M("TakeCapture", &GUIUtility::TakeCapture, MethodAttr::Private) \
    M("RemoveCapture", &GUIUtility::RemoveCapture, MethodAttr::Private) \
    M("CheckOnGUI", &GUIUtility::CheckOnGUI, MethodAttr::Private) \
    M("ResetGlobalState", &GUIUtility::ResetGlobalState, MethodAttr::Private) \
    M("IsExitGUIException", &GUIUtility::IsExitGUIException, MethodAttr::Private) \
    M("ShouldRethrowException", &GUIUtility::ShouldRethrowException, MethodAttr::Private)
class GUIUtility : public vexrt::Object
{
    VX_CLASS(GUIUtility, vexrt::Object, "VexalEngine", "GUIUtility", kIMGUIModuleImage, TypeAttr::Public)
    static float get_pixelsPerPoint() { return icalls::GUIUtility_get_pixelsPerPoint(); }
    static int32_t get_guiDepth() { return icalls::GUIUtility_get_guiDepth(); }
    static vexrt::String* get_systemCopyBuffer() { return FromScripting(icalls::GUIUtility_get_systemCopyBuffer()); }
    static void set_systemCopyBuffer(vexrt::String* value) { icalls::GUIUtility_set_systemCopyBuffer(ToScripting(value)); }
    static int32_t GetControlID(int32_t hint, FocusType focus, Rect rect)
    {
        return icalls::GUIUtility_GetControlID_Injected(hint, int32_t(focus), reinterpret_cast<const Rectf*>(&rect));
    }
    static int32_t get_keyboardControl() { return icalls::GUIUtility_Internal_GetKeyboardControl(); }
    static GUISkin* GetDefaultSkin();

    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
    static void EndGUI(int32_t layoutType);
    static bool EndGUIFromException(vexrt::Exception* exception);
    static bool EndContainerGUIFromException(vexrt::Exception* exception)
    {
        return endContainerHandler != nullptr && endContainerHandler->Invoke(exception);
    }
    static bool ProcessEvent(int32_t instanceID, void* nativeEventPtr) { return processEventHandler != nullptr && processEventHandler->Invoke(instanceID, nativeEventPtr); }
    static void MarkGUIChanged() { Notify(guiChanged); }
    static void TakeCapture() { Notify(takeCapture); }
    static void RemoveCapture() { Notify(releaseCapture); }
    static void CheckOnGUI();
    static void ResetGlobalState();
    static bool IsExitGUIException(vexrt::Exception* exception);
    static bool ShouldRethrowException(vexrt::Exception* exception) { return IsExitGUIException(exception); }

private:
    static void Notify(NotificationCallback* callback)
    {
        if (callback != nullptr)
            callback->Invoke();
    }
};

#define VX_MEMBERS_GUIClip(F, S, M, X) M("get_visibleRect", &GUIClip::get_visibleRect, MethodAttr::Private | MethodAttr::SpecialName)
class GUIClip : public vexrt::Object
{
    VX_CLASS(GUIClip, vexrt::Object, "VexalEngine", "GUIClip", kIMGUIModuleImage, TypeAttr::Sealed)
    static Rect get_visibleRect()
    {
        Rect r{};
        icalls::GUIClip_get_visibleRect_Injected(reinterpret_cast<Rectf*>(&r));
        return r;
    }
};

// On an OnGUI method: the bit set of displays it runs on.
#define VX_MEMBERS_GUITargetAttribute(F, S, M, X) \
    F(int32_t, displayMask, FieldAttr::Assembly) \
    M(".ctor", &GUITargetAttribute::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("GetGUITargetAttrValue", &GUITargetAttribute::GetGUITargetAttrValue, MethodAttr::Private)
class GUITargetAttribute : public vexrt::Object
{
    VX_CLASS(GUITargetAttribute, vexrt::Object, "VexalEngine", "GUITargetAttribute", kIMGUIModuleImage, TypeAttr::Public)
    void Ctor() { displayMask = -1; }
    static int32_t GetGUITargetAttrValue(vexrt::Object* klass, vexrt::String* methodName);
};

using WindowFunction = vexrt::Action<int32_t>;
using ScrollViewStates = vexrt::Stack<vexrt::Object*>;

#define VX_MEMBERS_GUI(F, S, M, X) \
    S(int32_t, scrollControlID, FieldAttr::Private) \
    S(int32_t, s_HotTextField, FieldAttr::Private) \
    S(int32_t, s_BoxHash, FieldAttr::Private) \
    S(int32_t, s_ButonHash, FieldAttr::Private) \
    S(int32_t, s_RepeatButtonHash, FieldAttr::Private) \
    S(int32_t, s_ToggleHash, FieldAttr::Private) \
    S(int32_t, s_ButtonGridHash, FieldAttr::Private) \
    S(int32_t, s_SliderHash, FieldAttr::Private) \
    S(int32_t, s_BeginGroupHash, FieldAttr::Private) \
    S(GUISkin*, skin, FieldAttr::Private) \
    S(ScrollViewStates*, scrollViewStates, FieldAttr::Assembly) \
    M(".cctor", &GUI::StaticCtor, MethodAttr::Private | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_color", &GUI::get_color, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_changed", &GUI::set_changed, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_blendMaterial", &GUI::get_blendMaterial, MethodAttr::Private | MethodAttr::SpecialName) \
    M("get_blitMaterial", &GUI::get_blitMaterial, MethodAttr::Private | MethodAttr::SpecialName) \
    M("get_roundedRectMaterial", &GUI::get_roundedRectMaterial, MethodAttr::Private | MethodAttr::SpecialName) \
    M("GrabMouseControl", &GUI::GrabMouseControl, MethodAttr::Private) \
    M("HasMouseControl", &GUI::HasMouseControl, MethodAttr::Private) \
    M("ReleaseMouseControl", &GUI::ReleaseMouseControl, MethodAttr::Private) \
    M("get_skin", &GUI::get_skin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_skin", &GUI::set_skin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("DoSetSkin", &GUI::DoSetSkin, MethodAttr::Private) \
    M("Label", static_cast<void (*)(Rect, vexrt::String*)>(&GUI::Label), MethodAttr::Public) \
    M("Label", static_cast<void (*)(Rect, vexrt::String*, GUIStyle*)>(&GUI::Label), MethodAttr::Public) \
    M("Label", static_cast<void (*)(Rect, GUIContent*, GUIStyle*)>(&GUI::Label), MethodAttr::Public) \
    M("DoLabel", &GUI::DoLabel, MethodAttr::Private) \
    M("Button", static_cast<bool (*)(Rect, vexrt::String*)>(&GUI::Button), MethodAttr::Public) \
    M("Button", static_cast<bool (*)(Rect, GUIContent*, GUIStyle*)>(&GUI::Button), MethodAttr::Public) \
    M("Button", static_cast<bool (*)(Rect, int32_t, GUIContent*, GUIStyle*)>(&GUI::Button), MethodAttr::Private) \
    M("DoButton", &GUI::DoButton, MethodAttr::Private) \
    M("DoControl", &GUI::DoControl, MethodAttr::Private) \
    M("DrawTexture", static_cast<void (*)(Rect, Texture*)>(&GUI::DrawTexture), MethodAttr::Public) \
    M("DrawTexture", static_cast<void (*)(Rect, Texture*, ScaleMode)>(&GUI::DrawTexture), MethodAttr::Public) \
    M("DrawTexture", static_cast<void (*)(Rect, Texture*, ScaleMode, bool)>(&GUI::DrawTexture), MethodAttr::Public) \
    M("DrawTexture", static_cast<void (*)(Rect, Texture*, ScaleMode, bool, float)>(&GUI::DrawTexture), MethodAttr::Public) \
    M("DrawTexture", static_cast<void (*)(Rect, Texture*, ScaleMode, bool, float, Color, float, float)>(&GUI::DrawTexture), MethodAttr::Public) \
    M("DrawTexture", static_cast<void (*)(Rect, Texture*, ScaleMode, bool, float, Color, Vector4, float)>(&GUI::DrawTexture), MethodAttr::Public) \
    M("DrawTexture", static_cast<void (*)(Rect, Texture*, ScaleMode, bool, float, Color, Vector4, Vector4)>(&GUI::DrawTexture), MethodAttr::Public) \
    M("CalculateScaledTextureRects", &GUI::CalculateScaledTextureRects, MethodAttr::Private) \
    M("CallWindowDelegate", &GUI::CallWindowDelegate, MethodAttr::Private)
class GUI : public vexrt::Object
{
    VX_CLASS(GUI, vexrt::Object, "VexalEngine", "GUI", kIMGUIModuleImage, TypeAttr::Public)
    static void StaticCtor();
    static Color get_color()
    {
        Color c{};
        icalls::GUI_get_color_Injected(reinterpret_cast<ColorRGBAf*>(&c));
        return c;
    }
    static void set_changed(bool value) { icalls::GUI_set_changed(value ? 1 : 0); }
    static Material* get_blendMaterial() { return static_cast<Material*>(FromScripting(icalls::GUI_get_blendMaterial())); }
    static Material* get_blitMaterial() { return static_cast<Material*>(FromScripting(icalls::GUI_get_blitMaterial())); }
    static Material* get_roundedRectMaterial() { return static_cast<Material*>(FromScripting(icalls::GUI_get_roundedRectMaterial())); }
    static void GrabMouseControl(int32_t id) { icalls::GUI_GrabMouseControl(id); }
    static bool HasMouseControl(int32_t id) { return icalls::GUI_HasMouseControl(id) != 0; }
    static void ReleaseMouseControl() { icalls::GUI_ReleaseMouseControl(); }

    static GUISkin* get_skin();
    static void set_skin(GUISkin* value);
    static void DoSetSkin(GUISkin* newSkin);

    static void Label(Rect position, vexrt::String* text) { Label(position, GUIContent::Temp(text), SkinSlot(&GUISkin::m_label)); }
    static void Label(Rect position, vexrt::String* text, GUIStyle* style) { Label(position, GUIContent::Temp(text), style); }
    static void Label(Rect position, GUIContent* content, GUIStyle* style);
    static void DoLabel(Rect position, GUIContent* content, GUIStyle* style);
    static bool Button(Rect position, vexrt::String* text) { return Button(position, GUIContent::Temp(text), SkinSlot(&GUISkin::m_button)); }
    static bool Button(Rect position, GUIContent* content, GUIStyle* style);
    static bool Button(Rect position, int32_t id, GUIContent* content, GUIStyle* style);
    static bool DoButton(Rect position, int32_t id, GUIContent* content, GUIStyle* style) { return DoControl(position, id, false, content, style); }
    static bool DoControl(Rect position, int32_t id, bool on, GUIContent* content, GUIStyle* style);

    static void DrawTexture(Rect position, Texture* image) { DrawTexture(position, image, ScaleMode::StretchToFill); }
    static void DrawTexture(Rect position, Texture* image, ScaleMode scaleMode) { DrawTexture(position, image, scaleMode, true); }
    static void DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend) { DrawTexture(position, image, scaleMode, alphaBlend, 0.0f); }
    static void DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect)
    {
        DrawTexture(position, image, scaleMode, alphaBlend, imageAspect, get_color(), 0.0f, 0.0f);
    }
    static void DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect, Color color, float borderWidth,
                            float borderRadius)
    {
        DrawTexture(position, image, scaleMode, alphaBlend, imageAspect, color, Vector4{borderWidth, borderWidth, borderWidth, borderWidth}, borderRadius);
    }
    static void DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect, Color color, Vector4 borderWidths,
                            float borderRadius)
    {
        DrawTexture(position, image, scaleMode, alphaBlend, imageAspect, color, borderWidths, Vector4{borderRadius, borderRadius, borderRadius, borderRadius});
    }
    static void DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect, Color color, Vector4 borderWidths,
                            Vector4 borderRadiuses);
    static bool CalculateScaledTextureRects(Rect position, ScaleMode scaleMode, float imageAspect, Rect& outScreenRect, Rect& outSourceRect);
    static void CallWindowDelegate(WindowFunction* func, int32_t id, int32_t instanceID, GUISkin* windowSkin, int32_t forceRect, float width, float height,
                                   GUIStyle* style);

private:
    // A style slot of the running pass's skin.
    static GUIStyle* SkinSlot(GUIStyle* GUISkin::*slot);
};
} // namespace VexalEngine
