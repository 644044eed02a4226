#include "Managed/Engine/IMGUI/GUI.h"
#include "Managed/Engine/IMGUI/GUILayout.h"
#include <cstring>
#include <mutex>
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Engine/Debug.h"

namespace VexalEngine
{
// ---- GUIUtility ----

GUISkin* GUIUtility::GetDefaultSkin()
{
    vexrt::Object* skin = FromScripting(icalls::GUIUtility_Internal_GetDefaultSkin(skinMode));
    return skin != nullptr && skin->GetClass() == vexrt::ClassOf<GUISkin>() ? static_cast<GUISkin*>(skin) : nullptr;
}

void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
{
    GUIUtility::skinMode = skinMode;
    originalID = instanceID;
    ResetGlobalState();
    if (useGUILayout != 0)
        GUILayoutUtility::Begin(instanceID);
}

void GUIUtility::EndGUI(int32_t layoutType)
{
    // The engine's pass always closes, also when the layout or the clean-up raises.
    struct Exit
    {
        ~Exit() { icalls::GUIUtility_Internal_ExitGUI(); }
    } exit;
    Event* current = Event::get_current();
    if (current == nullptr)
        vexrt::RaiseNullReference();
    if (layoutType != 0 && current->get_type() == EventType::Layout)
    {
        if (layoutType == 1)
            GUILayoutUtility::Layout();
        else if (layoutType == 2)
            GUILayoutUtility::LayoutFullScreen();
    }
    // Window callbacks inside the pass may have left a window's tree selected.
    GUILayoutUtility::SelectIDList(originalID, false);
    GUIContent::ClearStaticCache();
}

bool GUIUtility::EndGUIFromException(vexrt::Exception* exception)
{
    icalls::GUIUtility_Internal_ExitGUI();
    return ShouldRethrowException(exception);
}

void GUIUtility::CheckOnGUI()
{
    if (get_guiDepth() <= 0)
        vexrt::Raise<vexrt::ArgumentException>("You can only call GUI functions from inside OnGUI.");
}

void GUIUtility::ResetGlobalState()
{
    GUI::DoSetSkin(nullptr); // the built-in skin
    isExiting = false;
    GUI::set_changed(false);
}

bool GUIUtility::IsExitGUIException(vexrt::Exception* exception)
{
    while (exception != nullptr && vexrt::IsSubclassOf(exception->GetClass(), vexrt::ClassOf<vexrt::TargetInvocationException>()) &&
           exception->get_InnerException() != nullptr)
        exception = exception->get_InnerException();
    return exception != nullptr && vexrt::IsSubclassOf(exception->GetClass(), vexrt::ClassOf<ExitGUIException>());
}

// ---- GUITargetAttribute ----

int32_t GUITargetAttribute::GetGUITargetAttrValue(vexrt::Object* type, vexrt::String* methodName)
{
    const vexrt::Class* klass = type != nullptr ? vexrt::ClassFromTypeObject(type) : nullptr;
    if (klass == nullptr || methodName == nullptr)
        return -1;
    const vexrt::MethodInfo* method = nullptr;
    char name[256];
    vexrt::StringToUTF8(methodName, name, sizeof(name));
    for (const vexrt::Class* k = klass; k != nullptr && method == nullptr; k = k->parent)
        method = vexrt::FindMethod(k, name, 0);
    if (method == nullptr || method->IsStatic())
        return -1;
    for (uint32_t i = 0; i < method->attributeCount; ++i)
        if (method->attributes[i].klass == vexrt::ClassOf<GUITargetAttribute>())
        {
            auto* attribute = vexrt::New<GUITargetAttribute>();
            attribute->Ctor();
            return attribute->displayMask;
        }
    return -1;
}

// ---- GUI ----

void GUI::StaticCtor()
{
    scrollControlID = -1;
    auto hash = [](const char* name) { return vexrt::NewStringUTF8(name)->GetHashCode(); };
    s_HotTextField = -1;
    s_BoxHash = hash("Box");
    s_ButonHash = hash("Button");
    s_RepeatButtonHash = hash("repeatButton");
    s_ToggleHash = hash("Toggle");
    s_ButtonGridHash = hash("ButtonGrid");
    s_SliderHash = hash("Slider");
    s_BeginGroupHash = hash("BeginGroup");
    scrollViewStates = ScrollViewStates::Create();
}

namespace
{
// Static classes have no first instance to run their static constructor; the first use does.
void EnsureGUIStatics()
{
    static std::once_flag once;
    std::call_once(once, &GUI::StaticCtor);
}
} // namespace

GUISkin* GUI::get_skin()
{
    GUIUtility::CheckOnGUI();
    return skin;
}

void GUI::set_skin(GUISkin* value)
{
    GUIUtility::CheckOnGUI();
    DoSetSkin(value);
}

void GUI::DoSetSkin(GUISkin* newSkin)
{
    if (VexalEngine::Object::op_Equality(newSkin, nullptr))
        newSkin = GUIUtility::GetDefaultSkin();
    skin = newSkin;
    if (newSkin == nullptr)
        vexrt::RaiseNullReference();
    newSkin->MakeCurrent();
}

GUIStyle* GUI::SkinSlot(GUIStyle* GUISkin::*slot)
{
    GUISkin* skin = get_skin();
    if (skin == nullptr)
        vexrt::RaiseNullReference();
    return skin->*slot;
}

void GUI::Label(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::CheckOnGUI();
    DoLabel(position, content, style);
}

void GUI::DoLabel(Rect position, GUIContent* content, GUIStyle* style)
{
    Event* e = Event::get_current();
    if (e == nullptr)
        vexrt::RaiseNullReference();
    if (e->get_type() != EventType::Repaint)
        return;
    if (style == nullptr)
        vexrt::RaiseNullReference();
    style->Draw(position, content, false, false, false, false);
    if (content == nullptr)
        vexrt::RaiseNullReference();
    vexrt::String* tooltip = content->get_tooltip();
    if (vexrt::String::IsNullOrEmpty(tooltip))
        return;
    const Vector2 mouse = e->get_mousePosition();
    if (position.Contains(mouse) && GUIClip::get_visibleRect().Contains(mouse))
        GUIStyle::SetMouseTooltip(tooltip, position);
}

bool GUI::Button(Rect position, GUIContent* content, GUIStyle* style)
{
    EnsureGUIStatics();
    const int32_t id = GUIUtility::GetControlID(s_ButonHash, FocusType::Passive, position);
    return Button(position, id, content, style);
}

bool GUI::Button(Rect position, int32_t id, GUIContent* content, GUIStyle* style)
{
    GUIUtility::CheckOnGUI();
    return DoButton(position, id, content, style);
}

bool GUI::DoControl(Rect position, int32_t id, bool on, GUIContent* content, GUIStyle* style)
{
    Event* e = Event::get_current();
    if (e == nullptr)
        vexrt::RaiseNullReference();
    switch (e->get_type())
    {
        case EventType::MouseDown:
            if (position.Contains(e->get_mousePosition()))
            {
                GrabMouseControl(id);
                e->Use();
            }
            return on;
        case EventType::MouseUp:
            if (!HasMouseControl(id))
                return on;
            ReleaseMouseControl();
            e->Use();
            if (!position.Contains(e->get_mousePosition()))
                return on;
            set_changed(true);
            return !on;
        case EventType::MouseDrag:
            if (HasMouseControl(id))
                e->Use();
            return on;
        case EventType::KeyDown:
            if (e->get_character() != u' ' || GUIUtility::get_keyboardControl() != id)
                return on;
            e->Use();
            set_changed(true);
            return !on;
        case EventType::Repaint:
            if (style == nullptr)
                vexrt::RaiseNullReference();
            style->Draw(position, content, id, on);
            return on;
        default:
            return on;
    }
}

void GUI::DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect, Color color, Vector4 borderWidths,
                      Vector4 borderRadiuses)
{
    GUIUtility::CheckOnGUI();
    Event* e = Event::get_current();
    if (e == nullptr)
        vexrt::RaiseNullReference();
    if (e->get_type() != EventType::Repaint)
        return;
    if (VexalEngine::Object::op_Equality(image, nullptr))
    {
        Debug::LogWarning(vexrt::NewStringUTF8("null texture passed to GUI.DrawTexture"));
        return;
    }
    if (imageAspect == 0.0f)
        imageAspect = float(icalls::Texture_GetDataWidth(image)) / float(icalls::Texture_GetDataHeight(image));
    const Vector4 zero{0, 0, 0, 0};
    Material* material = Vector4::op_Inequality(borderWidths, zero) || Vector4::op_Inequality(borderRadiuses, zero) ? get_roundedRectMaterial()
                         : alphaBlend                                                                               ? get_blendMaterial()
                                                                                                                    : get_blitMaterial();
    Internal_DrawTextureArguments arguments{};
    std::memcpy(arguments.color, &color, sizeof(arguments.color));
    std::memcpy(arguments.firstVector, &borderWidths, sizeof(arguments.firstVector));
    std::memcpy(arguments.secondVector, &borderRadiuses, sizeof(arguments.secondVector));
    arguments.pass = 0;
    arguments.texture = image;
    arguments.mat = material;
    Rect screen{}, source{};
    CalculateScaledTextureRects(position, scaleMode, imageAspect, screen, source);
    std::memcpy(arguments.screenRect, &screen, sizeof(arguments.screenRect));
    std::memcpy(arguments.sourceRect, &source, sizeof(arguments.sourceRect));
    icalls::Graphics_Internal_DrawTexture(&arguments);
}

bool GUI::CalculateScaledTextureRects(Rect position, ScaleMode scaleMode, float imageAspect, Rect& outScreenRect, Rect& outSourceRect)
{
    const float destAspect = position.width / position.height;
    switch (scaleMode)
    {
        case ScaleMode::StretchToFill:
            outScreenRect = position;
            outSourceRect = Rect::Make(0, 0, 1, 1);
            return true;
        case ScaleMode::ScaleAndCrop:
            outScreenRect = position;
            if (destAspect > imageAspect)
            {
                const float s = imageAspect / destAspect;
                outSourceRect = Rect::Make(0, (1 - s) * 0.5f, 1, s);
            }
            else
            {
                const float s = destAspect / imageAspect;
                outSourceRect = Rect::Make(0.5f - s * 0.5f, 0, s, 1);
            }
            return true;
        case ScaleMode::ScaleToFit:
            if (destAspect > imageAspect)
            {
                const float s = imageAspect / destAspect;
                outScreenRect = Rect::Make(position.x + position.width * (1 - s) * 0.5f, position.y, s * position.width, position.height);
            }
            else
            {
                const float s = destAspect / imageAspect;
                outScreenRect = Rect::Make(position.x, position.y + position.height * (1 - s) * 0.5f, position.width, s * position.height);
            }
            outSourceRect = Rect::Make(0, 0, 1, 1);
            return true;
        default:
            return false;
    }
}

// Without automatic layout the window's style and size options have nothing to act on.
void GUI::CallWindowDelegate(WindowFunction* func, int32_t id, int32_t, GUISkin* windowSkin, int32_t forceRect, float width, float height, GUIStyle* style)
{
    GUILayoutUtility::SelectIDList(id, true);
    GUISkin* kept = skin;
    Event* current = Event::get_current();
    if (current == nullptr)
        vexrt::RaiseNullReference();
    const bool layout = current->get_type() == EventType::Layout;
    GUILayoutOptions* options = nullptr;
    if (layout && forceRect != 0)
    {
        options = GUILayoutOptions::New(2);
        (*options)[0] = GUILayout::Width(width);
        (*options)[1] = GUILayout::Height(height);
    }
    GUILayoutUtility::BeginWindow(id, layout ? style : GUIStyle::get_none(), options);
    skin = windowSkin;
    // An exception from the window function leaves its skin in place.
    if (func != nullptr)
        func->Invoke(id);
    if (layout)
        GUILayoutUtility::Layout();
    skin = kept;
}
} // namespace VexalEngine
