#include "Managed/Engine/IMGUI/IMGUI.h"
#include <cstdio>
#include <mutex>
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/NativeHandleOwner.h"

namespace VexalEngine
{
namespace
{
vexrt::String* Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
vexrt::String* Text(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return vexrt::NewStringUTF8(buffer);
}
vexrt::String* Empty() { return vexrt::NewStringUTF8(""); }
constexpr int32_t kModifierBitIgnoredByEquality = 32;
} // namespace

// ---- Event ----

void Event::Finalize()
{
    FinalizeReleasing(this, [this] {
        if (nativeHandle != nullptr)
        {
            icalls::Event_Internal_Destroy(nativeHandle);
            nativeHandle = nullptr;
        }
    });
}

bool Event::get_isKey()
{
    const EventType t = get_type();
    return t == EventType::KeyDown || t == EventType::KeyUp;
}

bool Event::get_isMouse()
{
    const uint32_t t = uint32_t(get_type());
    return t < 4 || t == 16 || t == 20 || t == 21;
}

void Event::Use()
{
    const EventType t = get_type();
    if (t == EventType::Repaint || t == EventType::Layout)
        Debug::LogWarning(Text("Event.Use() should not be called for events of type %d", int32_t(t)));
    icalls::Event_Internal_Use(this);
}

void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
{
    if (masterEvent == nullptr)
        masterEvent = Make(displayIndex);
    masterEvent->set_displayIndex(displayIndex);
    current = masterEvent;
    icalls::Event_Internal_SetNativeEvent(masterEvent->nativeHandle);
}

int32_t Event::GetHashCode()
{
    int32_t value = 1;
    if (get_isKey())
        value = uint16_t(get_keyCode());
    if (get_isMouse())
        value = get_mousePosition().GetHashCode();
    return int32_t(uint32_t(value) * 37u) | get_modifiers();
}

bool Event::Equals(vexrt::Object* other)
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    if (other->GetClass() != GetClass())
        return false;
    auto* e = static_cast<Event*>(other);
    if (get_type() != e->get_type() || ((get_modifiers() ^ e->get_modifiers()) & ~kModifierBitIgnoredByEquality) != 0)
        return false;
    if (get_isKey())
        return get_keyCode() == e->get_keyCode();
    if (get_isMouse())
        return Vector2::op_Equality(get_mousePosition(), e->get_mousePosition());
    return false;
}

vexrt::String* Event::ToString()
{
    const int32_t t = int32_t(get_type());
    if (get_isKey())
    {
        if (get_character() == 0)
            return Text("Event:%d   Modifiers: %d KeyCode: %d", t, get_modifiers(), get_keyCode());
        return Text("Event:%d   Character: \\%d   Modifiers: %d KeyCode: %d", t, int32_t(get_character()), get_modifiers(), get_keyCode());
    }
    if (get_isMouse())
    {
        const Vector2 p = get_mousePosition();
        return Text("Event: %d   Position: (%g, %g) Modifiers: %d", t, double(p.x), double(p.y), get_modifiers());
    }
    if (t == int32_t(EventType::ValidateCommand) || t == int32_t(EventType::ExecuteCommand))
        return vexrt::String::Concat(Text("Event: %d  \"", t), get_commandName(), vexrt::NewStringUTF8("\""));
    return Text("%d", t);
}

// ---- GUIContent ----

void GUIContent::Ctor()
{
    m_Text = Empty();
    m_Tooltip = Empty();
}

void GUIContent::Ctor(vexrt::String* text, Texture* image, vexrt::String* tooltip)
{
    Ctor();
    m_Text = text;
    m_Image = image;
    m_Tooltip = tooltip;
}

GUIContent* GUIContent::Make(vexrt::String* text)
{
    auto* c = vexrt::New<GUIContent>();
    c->Ctor(text);
    return c;
}

GUIContent* GUIContent::Statics()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto made = [] {
            auto* c = vexrt::New<GUIContent>();
            c->Ctor();
            return c;
        };
        tempText = made();
        tempImage = made();
        tempTextImage = made();
        none = Make(Empty());
    });
    return none;
}

GUIContent* GUIContent::Temp(vexrt::String* text)
{
    Statics();
    tempText->m_Text = text;
    tempText->m_Tooltip = Empty();
    return tempText;
}

void GUIContent::ClearStaticCache()
{
    Statics();
    tempText->m_Text = nullptr;
    tempText->m_Tooltip = Empty();
    tempImage->m_Image = nullptr;
    tempImage->m_Tooltip = Empty();
    tempTextImage->m_Text = nullptr;
    tempTextImage->m_Image = nullptr;
}

// ---- styles ----

GUIStyleState* GUIStyleState::GetGUIStyleState(GUIStyle* style, void* source)
{
    auto* state = vexrt::New<GUIStyleState>();
    state->sourceStyle = style;
    state->nativeHandle = source;
    return state;
}

void GUIStyleState::Finalize()
{
    FinalizeReleasing(this, [this] {
        if (sourceStyle == nullptr && nativeHandle != nullptr)
        {
            icalls::GUIStyleState_Cleanup(this);
            nativeHandle = nullptr;
        }
    });
}

void GUIStyle::Finalize()
{
    FinalizeReleasing(this, [this] {
        if (nativeHandle != nullptr)
        {
            icalls::GUIStyle_Internal_Destroy(nativeHandle);
            nativeHandle = nullptr;
        }
    });
}

GUIStyleState* GUIStyle::get_normal()
{
    if (m_Normal == nullptr)
        m_Normal = GUIStyleState::GetGUIStyleState(this, icalls::GUIStyle_GetStyleStatePtr(this, 0));
    return m_Normal;
}

namespace
{
RectOffset* BorrowedOffset(GUIStyle* style, int32_t index)
{
    auto* offset = vexrt::New<RectOffset>();
    offset->Ctor(style, icalls::GUIStyle_GetRectOffsetPtr(style, index));
    return offset;
}
} // namespace

RectOffset* GUIStyle::get_margin()
{
    if (m_Margin == nullptr)
        m_Margin = BorrowedOffset(this, 1);
    return m_Margin;
}

RectOffset* GUIStyle::get_padding()
{
    if (m_Padding == nullptr)
        m_Padding = BorrowedOffset(this, 2);
    return m_Padding;
}

GUIStyle* GUIStyle::get_none()
{
    if (none == nullptr)
        none = Make();
    return none;
}

void GUIStyle::Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    icalls::GUIStyle_Internal_Draw_Injected(this, reinterpret_cast<const Rectf*>(&position), content, isHover ? 1 : 0, isActive ? 1 : 0, on ? 1 : 0,
                                            hasKeyboardFocus ? 1 : 0);
}

void GUIStyle::Draw(Rect position, GUIContent* content, int32_t controlID, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    if (controlID == -1)
        Draw(position, content, isHover, isActive, on, hasKeyboardFocus);
    else
        icalls::GUIStyle_Internal_Draw2_Injected(this, reinterpret_cast<const Rectf*>(&position), content, controlID, on ? 1 : 0);
}

Vector2 GUIStyle::CalcSize(GUIContent* content)
{
    Vector2 size{};
    icalls::GUIStyle_Internal_CalcSize_Injected(this, content, reinterpret_cast<Vector2f*>(&size));
    return size;
}

vexrt::String* GUIStyle::ToString() { return vexrt::String::Concat(vexrt::NewStringUTF8("GUIStyle '"), get_name(), vexrt::NewStringUTF8("'")); }

// ---- skins ----

void GUISettings::Ctor()
{
    m_DoubleClickSelectsWord = true;
    m_TripleClickSelectsLine = true;
    m_CursorColor = Color{1, 1, 1, 1};
    m_CursorFlashSpeed = -1;
    m_SelectionColor = Color{0.5f, 0.5f, 1, 1};
}

void GUISkin::Ctor()
{
    settings = vexrt::New<GUISettings>();
    settings->Ctor();
    m_Styles = nullptr;
    ScriptableObject::Ctor();
    customStyles = GUIStyleArray::New(1);
}

void GUISkin::set_font(Font* value)
{
    font = value;
    if (current == this)
        GUIStyle::SetDefaultFont(font);
    Apply();
}

void GUISkin::Apply()
{
    if (customStyles == nullptr)
        Debug::Log(vexrt::NewStringUTF8("The skin has no custom styles."));
    MakeStyleCache();
}

namespace
{
// The slots in the order the cache registers them: the window before the text fields.
#define VX_GUISKIN_SLOT_MEMBER(P, field, name) &GUISkin::field,
constexpr GUIStyle* GUISkin::*kDeclaredSlots[] = {VX_GUISKIN_SLOTS(VX_GUISKIN_SLOT_MEMBER, _)};
#undef VX_GUISKIN_SLOT_MEMBER
#define VX_GUISKIN_SLOT_NAME(P, field, name) #name,
constexpr const char* kSlotNames[] = {VX_GUISKIN_SLOTS(VX_GUISKIN_SLOT_NAME, _)};
#undef VX_GUISKIN_SLOT_NAME
constexpr int kCacheOrder[] = {0, 1, 2, 3, 6, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
static_assert(std::size(kDeclaredSlots) == 20 && std::size(kCacheOrder) == 20);
} // namespace

void GUISkin::MakeStyleCache()
{
    for (int slot : kCacheOrder)
        if (this->*kDeclaredSlots[slot] == nullptr)
            this->*kDeclaredSlots[slot] = GUIStyle::Make();
    auto* comparer = vexrt::New<StyleNameComparer>();
    m_Styles = StyleCache::Create(0, comparer);
    for (int slot : kCacheOrder)
    {
        vexrt::String* name = vexrt::NewStringUTF8(kSlotNames[slot]);
        GUIStyle* style = this->*kDeclaredSlots[slot];
        m_Styles->set_Item(name, style);
        style->set_name(name);
    }
    if (customStyles != nullptr)
        for (GUIStyle* style : *customStyles)
            if (style != nullptr)
                m_Styles->set_Item(style->get_name(), style);
    GUIStyle* error = get_error();
    error->set_stretchHeight(true);
    error->get_normal()->set_textColor(Color{1, 0, 0, 1});
}

GUIStyle* GUISkin::get_error()
{
    if (error == nullptr)
    {
        error = GUIStyle::Make();
        error->set_name(vexrt::NewStringUTF8("StyleNotFoundError"));
    }
    return error;
}

GUIStyle* GUISkin::FindStyle(vexrt::String* styleName)
{
    if (VexalEngine::Object::op_Equality(this, nullptr))
    {
        Debug::LogError(vexrt::NewStringUTF8("GUISkin is NULL"));
        return nullptr;
    }
    if (m_Styles == nullptr)
        MakeStyleCache();
    GUIStyle* style = nullptr;
    return m_Styles->TryGetValue(styleName, style) ? style : nullptr;
}

GUIStyle* GUISkin::GetStyle(vexrt::String* styleName)
{
    if (GUIStyle* style = FindStyle(styleName))
        return style;
    Event* e = Event::get_current();
    vexrt::String* when = e != nullptr ? Text("Event type %d", int32_t(e->get_type())) : vexrt::NewStringUTF8("no current event");
    vexrt::String* parts[] = {vexrt::NewStringUTF8("Unable to find style '"), styleName, vexrt::NewStringUTF8("' in skin '"), get_name(),
                              vexrt::NewStringUTF8("' "), when};
    auto* array = vexrt::ArrayOf<vexrt::String*>::New(6);
    for (int i = 0; i < 6; ++i)
        array->Elements()[i] = parts[i];
    Debug::LogWarning(vexrt::String::Concat(array));
    return get_error();
}

void GUISkin::MakeCurrent()
{
    current = this;
    GUIStyle::SetDefaultFont(font);
    if (m_SkinChanged != nullptr)
        m_SkinChanged->Invoke();
}

void TextEditor::Ctor()
{
    keyboardOnScreen = nullptr;
    controlID = 0;
    style = GUIStyle::get_none();
    multiline = false;
    hasHorizontalCursorPos = false;
    isPasswordField = false;
    scrollOffset = Vector2{0, 0};
    m_Content = vexrt::New<GUIContent>();
    m_Content->Ctor();
    m_CursorIndex = 0;
    m_RevealCursor = false;
    m_MouseDragSelectsWholeWords = false;
    m_DblClickInitPos = 0;
    m_bJustSelected = false;
    m_iAltCursorPos = false;
    m_iAltCursorPosIndex = -1;
}
} // namespace VexalEngine
