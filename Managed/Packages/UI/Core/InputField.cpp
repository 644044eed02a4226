#include "Managed/Packages/UI/Core/InputField.h"
#include <algorithm>
#include <string>
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Managed/Engine/Display.h"
#include "Managed/Engine/IMGUI/GUI.h"
#include "Managed/Engine/Plane.h"
#include "Managed/Engine/Screen.h"
#include "Managed/Engine/SystemInfo.h"
#include "Managed/Engine/Time.h"
#include "Managed/Engine/Canvas/RectTransformUtility.h"
#include "Managed/Packages/UI/Layout/LayoutElement.h"

namespace VexalEngine::UI
{
namespace
{
std::u16string Units(vexrt::String* s) { return s ? std::u16string(s->Chars(), size_t(s->Length())) : std::u16string(); }
vexrt::String* Str(const std::u16string& s) { return vexrt::NewString(s.data(), int32_t(s.size())); }
vexrt::String* Empty() { return vexrt::NewString(u"", 0); }
int32_t Length(vexrt::String* s) { return s ? s->Length() : 0; }

constexpr char16_t kEmailSpecials[] = u"!#$%&'*+-/=?^_`{|}~";
constexpr int32_t kShift = 1, kControl = 2, kAlt = 4, kCommand = 8;
constexpr int32_t kKeyDown = 4, kValidateCommand = 13, kExecuteCommand = 14;

bool OnKeyboardPlatform(int32_t platform) { return platform == 8 || platform == 11 || platform == 31; }
} // namespace

void InputField::Ctor()
{
    if (!separators)
    {
        separators = vexrt::ArrayOf<char16_t>::New(6);
        const char16_t chars[] = {u' ', u'.', u',', u'\t', u'\r', u'\n'};
        std::copy(chars, chars + 6, separators->Elements());
    }
    contentType = InputContentType::Standard;
    inputType = InputType::Standard;
    asteriskChar = u'*';
    keyboardType = 0;
    lineType = InputLineType::SingleLine;
    hideMobileInput = false;
    characterValidation = CharacterValidation::None;
    characterLimit = 0;
    onEndEdit = vexrt::New<EndEditEvent>();
    onEndEdit->Ctor();
    onValueChanged = vexrt::New<ValueChangedEvent>();
    onValueChanged->Ctor();
    caretColor = Color{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
    selectionColor = Color{168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};
    textValue = Empty();
    caretBlinkRate = 0.85f;
    caretWidth = 1;
    originalText = Empty();
    guiEvent = Event::Make();
    Selectable::Ctor();
    ApplyHorizontalOverflow();
}

// ---- positions ----

vexrt::String* InputField::CompositionString()
{
    EventSystem* system = EventSystem::get_current();
    if (!IsNull(system) && system->get_currentInputModule())
        return system->get_currentInputModule()->get_input()->get_compositionString();
    return Input::get_compositionString();
}

int32_t InputField::CompositionLength() { return Length(CompositionString()); }

void InputField::ClampPosition(int32_t& pos)
{
    if (pos < 0)
        pos = 0;
    else if (pos > Length(textValue))
        pos = Length(textValue);
}

void InputField::set_caretPosition(int32_t value)
{
    set_selectionAnchorPosition(value);
    set_selectionFocusPosition(value);
}

void InputField::set_selectionAnchorPosition(int32_t value)
{
    if (CompositionLength() != 0)
        return;
    SetAnchorPosition(value);
}

void InputField::set_selectionFocusPosition(int32_t value)
{
    if (CompositionLength() != 0)
        return;
    SetFocusPosition(value);
}

BaseInput* InputField::CurrentInput()
{
    EventSystem* system = EventSystem::get_current();
    if (IsNull(system) || !system->get_currentInputModule())
        return nullptr;
    return system->get_currentInputModule()->get_input();
}

// ---- properties ----

void InputField::set_caretBlinkRate(float value)
{
    if (caretBlinkRate == value)
        return;
    caretBlinkRate = value;
    if (allowInput)
        StartCaretBlink();
}

// Stores a changed look of the caret and redraws it.
template <class T>
static void StoreCaretLook(T& field, T value, InputField* owner)
{
    if (field == value)
        return;
    field = value;
    vexrt::Ref(owner)->MarkCaretGeometryDirty();
}

void InputField::set_caretWidth(int32_t value) { StoreCaretLook(caretWidth, value, this); }

Color InputField::get_caretColor() { return customCaretColor || IsNull(textComponent) ? caretColor : textComponent->get_color(); }

void InputField::set_caretColor(Color value)
{
    if (!SetPropertyUtility::SetColor(caretColor, value))
        return;
    MarkCaretGeometryDirty();
}

void InputField::set_customCaretColor(bool value) { StoreCaretLook(customCaretColor, value, this); }

void InputField::set_selectionColor(Color value)
{
    if (!SetPropertyUtility::SetColor(selectionColor, value))
        return;
    MarkCaretGeometryDirty();
}

void InputField::set_characterLimit(int32_t value)
{
    if (characterLimit == std::max(0, value))
        return;
    characterLimit = std::max(0, value);
    RefreshLabel();
    if (keyboard)
        keyboard->set_characterLimit(value);
}

void InputField::set_contentType(InputContentType value)
{
    if (contentType == value)
        return;
    contentType = value;
    ApplyContentType();
}

void InputField::set_lineType(InputLineType value)
{
    if (lineType == value)
        return;
    lineType = value;
    if (contentType != InputContentType::Standard && contentType != InputContentType::Autocorrected)
        contentType = InputContentType::Custom;
    ApplyHorizontalOverflow();
}

void InputField::SwitchToCustom()
{
    if (contentType != InputContentType::Custom)
        contentType = InputContentType::Custom;
}

// A setting of its own leaves the preset behind.
template <class T>
static void StoreOwnSetting(T& field, T value, InputField* owner, void (InputField::*switchToCustom)())
{
    if (field == value)
        return;
    field = value;
    (owner->*switchToCustom)();
}

void InputField::set_inputType(InputType value) { StoreOwnSetting(inputType, value, this, &InputField::SwitchToCustom); }
void InputField::set_keyboardType(int32_t value) { StoreOwnSetting(keyboardType, value, this, &InputField::SwitchToCustom); }
void InputField::set_characterValidation(CharacterValidation value) { StoreOwnSetting(characterValidation, value, this, &InputField::SwitchToCustom); }

void InputField::set_asteriskChar(char16_t value)
{
    if (asteriskChar == value)
        return;
    asteriskChar = value;
    RefreshLabel();
}

bool InputField::get_mobileInputHidden() { return OnKeyboardPlatform(Application::get_platform()) ? hideMobileInput : true; }

void InputField::ApplyContentType()
{
    struct Preset
    {
        bool singleLine;
        InputType input;
        int32_t keyboard;
        CharacterValidation validation;
    };
    static const Preset kPresets[] = {
        {false, InputType::Standard, 0, CharacterValidation::None},
        {false, InputType::AutoCorrect, 0, CharacterValidation::None},
        {true, InputType::Standard, 4, CharacterValidation::Integer},
        {true, InputType::Standard, 2, CharacterValidation::Decimal},
        {true, InputType::Standard, 1, CharacterValidation::Alphanumeric},
        {true, InputType::Standard, 6, CharacterValidation::Name},
        {true, InputType::Standard, 7, CharacterValidation::EmailAddress},
        {true, InputType::Password, 0, CharacterValidation::None},
        {true, InputType::Password, 4, CharacterValidation::Integer},
    };
    const int32_t index = int32_t(contentType);
    if (index < 0 || index >= int32_t(std::size(kPresets)))
        return; // Custom keeps its settings
    const Preset& p = kPresets[index];
    if (p.singleLine)
        lineType = InputLineType::SingleLine;
    inputType = p.input;
    keyboardType = p.keyboard;
    characterValidation = p.validation;
    ApplyHorizontalOverflow();
}

void InputField::ApplyHorizontalOverflow()
{
    if (IsNull(textComponent))
        return;
    textComponent->set_horizontalOverflow(get_multiLine() ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow);
}

void InputField::set_textComponent(Text* value)
{
    if (!IsNull(textComponent))
    {
        textComponent->UnregisterDirtyVerticesCallback(DirtyCallback::Bind<&InputField::MarkCaretGeometryDirty>(this));
        textComponent->UnregisterDirtyVerticesCallback(DirtyCallback::Bind<&InputField::RefreshLabel>(this));
        textComponent->UnregisterDirtyMaterialCallback(DirtyCallback::Bind<&InputField::RefreshCaretMaterial>(this));
    }
    if (!SetPropertyUtility::SetClass(textComponent, value))
        return;
    ApplyHorizontalOverflow();
    if (!IsNull(textComponent))
    {
        textComponent->RegisterDirtyVerticesCallback(DirtyCallback::Bind<&InputField::MarkCaretGeometryDirty>(this));
        textComponent->RegisterDirtyVerticesCallback(DirtyCallback::Bind<&InputField::RefreshLabel>(this));
        textComponent->RegisterDirtyMaterialCallback(DirtyCallback::Bind<&InputField::RefreshCaretMaterial>(this));
    }
}

// ---- the text ----

void InputField::set_text(vexrt::String* value)
{
    if (vexrt::String::Equals(value, textValue))
        return;
    std::u16string v = Units(value);
    auto strip = [&v](char16_t c) { v.erase(std::remove(v.begin(), v.end(), c), v.end()); };
    strip(u'\0'); // a NUL would end the text for the native side
    if (lineType == InputLineType::SingleLine)
    {
        strip(u'\n');
        strip(u'\r');
    }
    const int32_t length = int32_t(v.size());
    if (!onValidateInput && characterValidation == CharacterValidation::None)
    {
        if (characterLimit > 0 && length > characterLimit)
            v.resize(size_t(characterLimit));
        textValue = Str(v);
    }
    else
    {
        vexrt::String* stored = Empty();
        caretAnchor = caretFocus = length;
        const int32_t n = characterLimit > 0 ? std::min(characterLimit, length) : length;
        for (int32_t i = 0; i < n; ++i)
        {
            const char16_t c = Check(stored, Length(stored), v[size_t(i)]);
            if (c != 0)
                stored = Str(Units(stored) + c);
        }
        textValue = stored;
    }
    if (keyboard)
        keyboard->set_text(textValue);
    const int32_t stored = Length(textValue);
    if (caretAnchor > stored)
        caretAnchor = caretFocus = stored;
    else if (caretFocus > stored)
        caretFocus = stored;
    NotifyValueChanged();
    RefreshLabel();
}

char16_t InputField::Check(vexrt::String* textSoFar, int32_t pos, char16_t ch)
{
    if (onValidateInput)
        return onValidateInput->Invoke(textSoFar, pos, ch);
    if (characterValidation != CharacterValidation::None)
        return Validate(textSoFar, pos, ch);
    return ch;
}

char16_t InputField::Validate(vexrt::String* text, int32_t pos, char16_t ch)
{
    if (characterValidation == CharacterValidation::None || !get_enabled())
        return ch;
    const std::u16string t = Units(text);
    const int32_t len = int32_t(t.size());
    switch (characterValidation)
    {
        case CharacterValidation::Integer:
        case CharacterValidation::Decimal:
        {
            const bool startsWithDash = len > 0 && t[0] == u'-';
            const int32_t anchor = get_selectionAnchorPosition(), focus = get_selectionFocusPosition();
            const bool cursorBeforeDash = pos == 0 && startsWithDash;
            const bool dashInSelection = startsWithDash && ((anchor == 0 && focus > 0) || (focus == 0 && anchor > 0));
            const bool selectionAtStart = anchor == 0 || focus == 0;
            if (cursorBeforeDash && !dashInSelection)
                return 0;
            if (ch >= u'0' && ch <= u'9')
                return ch;
            if (ch == u'.')
                return characterValidation == CharacterValidation::Decimal && t.find(u'.') == std::u16string::npos ? ch : 0;
            if (ch == u'-')
                return pos == 0 || selectionAtStart ? ch : 0;
            return 0;
        }
        case CharacterValidation::Alphanumeric:
            return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') ? ch : 0;
        case CharacterValidation::Name:
        {
            const auto isSpaceOrApostrophe = [](char16_t c) { return c == u' ' || c == u'\''; };
            const bool neighbourBlocks =
                (pos > 0 && pos <= len && isSpaceOrApostrophe(t[size_t(pos - 1)])) || (pos >= 0 && pos < len && isSpaceOrApostrophe(t[size_t(pos)]));
            // The runtime's own character classes: the C library's know only ASCII letters here.
            if (vexrt::Char::IsLetter(ch))
            {
                const bool startsWord = pos == 0 || (pos <= len && t[size_t(pos - 1)] == u' ');
                if (vexrt::Char::IsLower(ch) && startsWord)
                    return vexrt::Char::ToUpper(ch);
                if (vexrt::Char::IsUpper(ch) && pos > 0 && pos <= len && !isSpaceOrApostrophe(t[size_t(pos - 1)]))
                    return vexrt::Char::ToLower(ch);
                return ch;
            }
            if (ch == u' ')
                return neighbourBlocks ? 0 : ch;
            if (ch == u'\'')
                return t.find(u'\'') != std::u16string::npos || neighbourBlocks ? 0 : ch;
            return 0;
        }
        case CharacterValidation::EmailAddress:
        {
            if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'))
                return ch;
            if (ch == u'@' && t.find(u'@') == std::u16string::npos)
                return ch;
            if (std::u16string_view(kEmailSpecials).find(ch) != std::u16string_view::npos)
                return ch;
            if (ch == u'.')
            {
                if (len == 0)
                    return ch;
                const char16_t here = t[size_t(std::clamp(pos, 0, len - 1))];
                const char16_t next = t[size_t(std::clamp(pos + 1, 0, len - 1))];
                return here == u'.' || next == u'.' ? 0 : ch;
            }
            return 0;
        }
        default:
            return 0;
    }
}

// ---- editing ----

void InputField::Append(vexrt::String* input)
{
    if (readOnly || !EditsInPlace())
        return;
    for (char16_t c : Units(input))
        if (c >= u' ' || c == u'\t' || c == u'\r' || c == u'\n')
            Append(c);
}

void InputField::Append(char16_t input)
{
    if (input >= 0xD800 && input <= 0xDFFF)
        return;
    if (readOnly || Length(textValue) > kMaxTypedLength - 1 || !EditsInPlace())
        return;
    const int32_t insertAt = std::min(get_selectionFocusPosition(), get_selectionAnchorPosition());
    const char16_t c = Check(textValue, insertAt, input);
    if (c == 0)
        return;
    Insert(c);
}

void InputField::Insert(char16_t c)
{
    if (readOnly)
        return;
    Delete();
    if (characterLimit > 0 && Length(textValue) >= characterLimit)
        return;
    std::u16string t = Units(textValue);
    t.insert(size_t(std::clamp(caretAnchor, 0, int32_t(t.size()))), 1, c);
    textValue = Str(t);
    const int32_t next = get_selectionAnchorPosition() + 1;
    SetAnchorPosition(next);
    SetFocusPosition(next);
    NotifyValueChanged();
}

void InputField::Delete()
{
    if (readOnly || !HasSelection())
        return;
    const int32_t a = get_selectionAnchorPosition(), f = get_selectionFocusPosition();
    const int32_t from = std::min(a, f), to = std::max(a, f);
    std::u16string t = Units(textValue);
    const int32_t len = int32_t(t.size());
    t.erase(size_t(std::clamp(from, 0, len)), size_t(std::clamp(to, 0, len) - std::clamp(from, 0, len)));
    textValue = Str(t);
    SetAnchorPosition(from);
    SetFocusPosition(from);
}

void InputField::Backspace()
{
    if (readOnly)
        return;
    if (HasSelection())
        Delete();
    else
    {
        const int32_t at = get_selectionAnchorPosition();
        if (at <= 0)
            return;
        std::u16string t = Units(textValue);
        t.erase(size_t(at - 1), 1);
        textValue = Str(t);
        SetAnchorPosition(at - 1);
        SetFocusPosition(at - 1);
    }
    NotifyValueChanged();
    RefreshLabel();
}

void InputField::DeleteForward()
{
    if (readOnly)
        return;
    if (HasSelection())
        Delete();
    else
    {
        const int32_t at = get_selectionAnchorPosition();
        if (at >= Length(textValue))
            return;
        std::u16string t = Units(textValue);
        t.erase(size_t(at), 1);
        textValue = Str(t);
    }
    NotifyValueChanged();
    RefreshLabel();
}

vexrt::String* InputField::SelectedText()
{
    if (!HasSelection())
        return Empty();
    const int32_t a = get_selectionAnchorPosition(), f = get_selectionFocusPosition();
    const int32_t len = Length(textValue);
    const int32_t from = std::clamp(std::min(a, f), 0, len), to = std::clamp(std::max(a, f), 0, len);
    return Str(Units(textValue).substr(size_t(from), size_t(to - from)));
}

int32_t InputField::PreviousWordStart()
{
    const int32_t from = get_selectionFocusPosition() - 2;
    if (from < 0)
        return 0;
    const std::u16string t = Units(textValue);
    const std::u16string_view seps(separators->Elements(), size_t(separators->Length()));
    for (int32_t i = std::min(from, int32_t(t.size()) - 1); i >= 0; --i)
        if (seps.find(t[size_t(i)]) != std::u16string_view::npos)
            return i + 1;
    return 0;
}

int32_t InputField::NextWordStart()
{
    const int32_t from = get_selectionFocusPosition() + 1;
    const std::u16string t = Units(textValue);
    if (from >= int32_t(t.size()))
        return int32_t(t.size());
    const std::u16string_view seps(separators->Elements(), size_t(separators->Length()));
    for (int32_t i = from; i < int32_t(t.size()); ++i)
        if (seps.find(t[size_t(i)]) != std::u16string_view::npos)
            return i + 1;
    return int32_t(t.size());
}

void InputField::CollapseSelection(bool toLarger)
{
    const int32_t a = get_selectionAnchorPosition(), f = get_selectionFocusPosition();
    const int32_t to = toLarger ? std::max(a, f) : std::min(a, f);
    SetAnchorPosition(to);
    SetFocusPosition(to);
}

void InputField::MoveCaretTo(int32_t position, bool shift)
{
    if (!shift)
        SetAnchorPosition(position);
    SetFocusPosition(position);
}

void InputField::MoveLeft(bool shift, bool ctrl)
{
    if (HasSelection() && !shift)
        return CollapseSelection(false);
    MoveCaretTo(ctrl ? PreviousWordStart() : get_selectionFocusPosition() - 1, shift);
}

void InputField::MoveRight(bool shift, bool ctrl)
{
    if (HasSelection() && !shift)
        return CollapseSelection(true);
    MoveCaretTo(ctrl ? NextWordStart() : get_selectionFocusPosition() + 1, shift);
}

void InputField::MoveUp(bool shift, bool goToFirstChar)
{
    if (HasSelection() && !shift)
        CollapseSelection(false);
    MoveCaretTo(get_multiLine() ? PositionOnLineAbove(get_selectionFocusPosition(), goToFirstChar) : 0, shift);
}

void InputField::MoveDown(bool shift, bool goToLastChar)
{
    if (HasSelection() && !shift)
        CollapseSelection(true);
    MoveCaretTo(get_multiLine() ? PositionOnLineBelow(get_selectionFocusPosition(), goToLastChar) : Length(textValue), shift);
}

void InputField::MoveTextStart(bool shift)
{
    if (shift)
        SetFocusPosition(0);
    else
    {
        SetAnchorPosition(0);
        SetFocusPosition(get_selectionAnchorPosition());
    }
    RefreshLabel();
}

void InputField::MoveTextEnd(bool shift)
{
    const int32_t end = Length(textValue);
    if (shift)
        SetFocusPosition(end);
    else
    {
        SetAnchorPosition(end);
        SetFocusPosition(get_selectionAnchorPosition());
    }
    RefreshLabel();
}

void InputField::SelectAll()
{
    SetAnchorPosition(Length(textValue));
    SetFocusPosition(0);
}

// ---- line helpers over the input text generator ----

int32_t InputField::LineOfCharacter(TextGenerator* gen, int32_t pos)
{
    const int32_t count = vexrt::Ref(gen)->get_lineCount();
    UILineInfoList* lines = gen->get_lines();
    for (int32_t i = 0; i < count - 1; ++i)
        if (lines->get_Item(i + 1).startCharIdx > pos)
            return i;
    return count - 1;
}

int32_t InputField::LineStartIndex(TextGenerator* gen, int32_t line)
{
    return vexrt::Ref(gen)->get_lines()->get_Item(std::clamp(line, 0, gen->get_lineCount() - 1)).startCharIdx;
}

int32_t InputField::LineEndIndex(TextGenerator* gen, int32_t line)
{
    line = std::max(line, 0);
    if (line + 1 < vexrt::Ref(gen)->get_lineCount())
        return gen->get_lines()->get_Item(line + 1).startCharIdx - 1;
    return gen->get_characterCountVisible();
}

int32_t InputField::PositionOnLineAbove(int32_t pos, bool goToFirstChar)
{
    auto gen = inputTextGenerator;
    if (!gen || pos >= gen->get_characterCount() || gen->get_lineCount() == 0)
        return 0;
    UICharInfoList* chars = gen->get_characters();
    const int32_t line = LineOfCharacter(gen, pos);
    if (line <= 0)
        return goToFirstChar ? 0 : pos;
    const float x = chars->get_Item(pos).cursorPos.x;
    const int32_t start = LineStartIndex(gen, line - 1), end = LineStartIndex(gen, line);
    for (int32_t i = start; i < end; ++i)
        if (chars->get_Item(i).cursorPos.x >= x)
            return i;
    return end - 1;
}

int32_t InputField::PositionOnLineBelow(int32_t pos, bool goToLastChar)
{
    auto gen = inputTextGenerator;
    if (!gen || pos >= gen->get_characterCountVisible() || gen->get_lineCount() == 0)
        return Length(textValue);
    UICharInfoList* chars = gen->get_characters();
    const int32_t line = LineOfCharacter(gen, pos);
    if (line + 1 >= gen->get_lineCount())
        return goToLastChar ? Length(textValue) : pos;
    const float x = chars->get_Item(pos).cursorPos.x;
    const int32_t start = LineStartIndex(gen, line + 1), end = LineEndIndex(gen, line + 1);
    for (int32_t i = start; i < end; ++i)
        if (chars->get_Item(i).cursorPos.x >= x)
            return i;
    return end;
}

// ---- events, keys and the clipboard ----

void InputField::NotifyValueChanged()
{
    UISystemProfilerApi::AddMarker(vexrt::NewStringUTF8("InputField.value"), this);
    if (onValueChanged)
        onValueChanged->Invoke(textValue);
}

void InputField::NotifyEndEdit()
{
    UISystemProfilerApi::AddMarker(vexrt::NewStringUTF8("InputField.onEndEdit"), this);
    if (onEndEdit)
        onEndEdit->Invoke(textValue);
}

bool InputField::CanDisplayChar(char16_t c)
{
    if (c == 127)
        return false;
    if (c == u'\t' || c == u'\n')
        return true;
    return !IsNull(textComponent) && !IsNull(textComponent->get_font()) && textComponent->get_font()->HasCharacter(c);
}

EditState InputField::ProcessKey(Event* e) { return ProcessKey(vexrt::Ref(e)->get_keyCode(), e->get_modifiers(), e->get_character()); }

EditState InputField::ProcessKey(int32_t keyCode, int32_t modifiers, char16_t character)
{
    const int32_t shortcut = SystemInfo::get_operatingSystemFamily() == OperatingSystemFamily(1) ? kCommand : kControl;
    const bool ctrl = (modifiers & shortcut) != 0;
    const bool shift = (modifiers & kShift) != 0;
    const bool ctrlOnly = ctrl && (modifiers & (kShift | kAlt)) == 0;
    const auto copy = [this] { GUIUtility::set_systemCopyBuffer(inputType != InputType::Password ? SelectedText() : Empty()); };
    switch (keyCode)
    {
        case 8: Backspace(); return EditState::Continue;
        case 127: DeleteForward(); return EditState::Continue;
        case 278: MoveTextStart(shift); return EditState::Continue;
        case 279: MoveTextEnd(shift); return EditState::Continue;
        case 276: MoveLeft(shift, ctrl); return EditState::Continue;
        case 275: MoveRight(shift, ctrl); return EditState::Continue;
        case 273: MoveUp(shift, true); return EditState::Continue;
        case 274: MoveDown(shift, true); return EditState::Continue;
        case 27:
            wasCanceled = true;
            return EditState::Finish;
        case 13:
        case 271:
            if (lineType != InputLineType::MultiLineNewline)
                return EditState::Finish;
            break;
        case 97:
            if (ctrlOnly)
            {
                SelectAll();
                return EditState::Continue;
            }
            break;
        case 99:
            if (ctrlOnly)
            {
                copy();
                return EditState::Continue;
            }
            break;
        case 118:
            if (ctrlOnly)
            {
                Append(GUIUtility::get_systemCopyBuffer());
                return EditState::Continue;
            }
            break;
        case 120:
            if (ctrlOnly)
            {
                copy();
                Delete();
                NotifyValueChanged();
                RefreshLabel();
                return EditState::Continue;
            }
            break;
        default: break;
    }
    char16_t c = character;
    if (!get_multiLine() && (c == u'\t' || c == u'\r' || c == u'\n'))
        return EditState::Continue;
    if (c == u'\r' || c == 3)
        c = u'\n';
    if (CanDisplayChar(c))
        Append(c);
    if (c == 0 && CompositionLength() > 0)
        RefreshLabel();
    return EditState::Continue;
}

void InputField::OnUpdateSelected(BaseEventData* eventData)
{
    if (!get_isFocused())
        return;
    bool consumed = false;
    Event* e = static_cast<Event*>(guiEvent);
    while (Event::PopEvent(e))
    {
        const int32_t type = int32_t(e->get_rawType());
        if (type == kKeyDown)
        {
            consumed = true;
            if (ProcessKey(e) == EditState::Finish)
            {
                DeactivateInputField();
                break;
            }
        }
        else if ((type == kValidateCommand || type == kExecuteCommand) && vexrt::String::Equals(e->get_commandName(), vexrt::NewStringUTF8("SelectAll")))
        {
            SelectAll();
            consumed = true;
        }
    }
    if (consumed)
        RefreshLabel();
    vexrt::Ref(eventData)->Use();
}
} // namespace VexalEngine::UI

// ---- presentation ----

namespace VexalEngine::UI
{
void InputField::OnEnable()
{
    Selectable::OnEnable();
    if (!textValue)
        textValue = Empty();
    visibleStart = 0;
    visibleEnd = Length(textValue);
    if (!IsNull(caretRenderer))
        RefreshCaretMaterial();
    if (!IsNull(textComponent))
    {
        textComponent->RegisterDirtyVerticesCallback(DirtyCallback::Bind<&InputField::MarkCaretGeometryDirty>(this));
        textComponent->RegisterDirtyVerticesCallback(DirtyCallback::Bind<&InputField::RefreshLabel>(this));
        textComponent->RegisterDirtyMaterialCallback(DirtyCallback::Bind<&InputField::RefreshCaretMaterial>(this));
        RefreshLabel();
    }
}

void InputField::OnDisable()
{
    blinkCoroutine = nullptr;
    DeactivateInputField();
    if (!IsNull(textComponent))
    {
        textComponent->UnregisterDirtyVerticesCallback(DirtyCallback::Bind<&InputField::MarkCaretGeometryDirty>(this));
        textComponent->UnregisterDirtyVerticesCallback(DirtyCallback::Bind<&InputField::RefreshLabel>(this));
        textComponent->UnregisterDirtyMaterialCallback(DirtyCallback::Bind<&InputField::RefreshCaretMaterial>(this));
    }
    CanvasUpdateRegistry::UnregisterForRebuild(this);
    if (!IsNull(caretRenderer))
        caretRenderer->Clear();
    if (caretMesh)
        Object::DestroyImmediate(caretMesh);
    caretMesh = nullptr;
    Selectable::OnDisable();
}

void InputField::MarkCaretGeometryDirty() { CanvasUpdateRegistry::RegisterForGraphicRebuild(this); }

void InputField::RefreshCaretMaterial()
{
    if (IsNull(textComponent) || IsNull(caretRenderer))
        return;
    caretRenderer->SetMaterial(textComponent->GetModifiedMaterial(Graphic::get_defaultGraphicMaterial()), Texture2D::get_whiteTexture());
}

void InputField::Rebuild(CanvasUpdate update)
{
    if (update == CanvasUpdate::LatePreRender)
        UpdateCaretGeometry();
}

void InputField::RefreshLabel()
{
    if (IsNull(textComponent) || IsNull(textComponent->get_font()) || labelRefreshGuard)
        return;
    labelRefreshGuard = true;
    std::u16string full = Units(textValue);
    const std::u16string composition = Units(CompositionString());
    if (!composition.empty())
        full.insert(size_t(std::clamp(caretAnchor, 0, int32_t(full.size()))), composition);
    std::u16string display = inputType == InputType::Password ? std::u16string(full.size(), asteriskChar) : full;
    if (!IsNull(placeholder))
        placeholder->set_enabled(full.empty());
    if (!allowInput)
    {
        visibleStart = 0;
        visibleEnd = Length(textValue);
    }
    if (!full.empty())
    {
        const Vector2 extents = textComponent->get_rectTransform()->get_rect().get_size();
        TextGenerationSettings settings = textComponent->GetGenerationSettings(extents);
        settings.generateOutOfBounds = true;
        if (!inputTextGenerator)
        {
            inputTextGenerator = vexrt::New<TextGenerator>();
            inputTextGenerator->Ctor();
        }
        inputTextGenerator->PopulateWithErrors(Str(display), settings, OwnGameObject(this));
        ScrollToCaret(get_selectionFocusPosition());
        const int32_t from = std::clamp(visibleStart, 0, int32_t(display.size()));
        const int32_t to = std::clamp(std::min(visibleEnd, int32_t(display.size())), from, int32_t(display.size()));
        display = display.substr(size_t(from), size_t(to - from));
        ShowCaret();
    }
    textComponent->set_text(Str(display));
    MarkCaretGeometryDirty();
    labelRefreshGuard = false;
}

void InputField::ScrollToCaret(int32_t caretPos)
{
    auto gen = inputTextGenerator;
    if (!gen || gen->get_lineCount() == 0)
        return;
    const Vector2 extents = gen->get_rectExtents().get_size();
    UILineInfoList* lines = gen->get_lines();
    const int32_t last = gen->get_lineCount() - 1;
    if (get_multiLine())
    {
        const auto bottomOf = [&](int32_t l) {
            const UILineInfo& line = lines->get_Item(l);
            return line.topY - float(line.height) + (l == last ? line.leading : 0.0f);
        };
        const int32_t caretLine = LineOfCharacter(gen, caretPos);
        if (caretPos > visibleEnd)
        {
            visibleEnd = LineEndIndex(gen, caretLine);
            const float bottom = bottomOf(caretLine);
            int32_t startLine = caretLine;
            while (startLine > 0 && lines->get_Item(startLine - 1).topY - bottom <= extents.y)
                --startLine;
            visibleStart = LineStartIndex(gen, startLine);
            return;
        }
        if (caretPos < visibleStart)
            visibleStart = LineStartIndex(gen, caretLine);
        int32_t startLine = LineOfCharacter(gen, visibleStart), endLine = startLine;
        const float top = lines->get_Item(startLine).topY;
        float bottom = bottomOf(endLine);
        while (endLine < last)
        {
            bottom = bottomOf(endLine + 1);
            if (top - bottom > extents.y)
                break;
            ++endLine;
        }
        visibleEnd = LineEndIndex(gen, endLine);
        while (startLine > 0 && lines->get_Item(startLine - 1).topY - bottom <= extents.y)
            --startLine;
        visibleStart = LineStartIndex(gen, startLine);
        return;
    }
    UICharInfoList* chars = gen->get_characters();
    const int32_t visibleCount = gen->get_characterCountVisible();
    visibleEnd = std::min(visibleEnd, visibleCount);
    float width = 0.0f;
    if (caretPos > visibleEnd || (caretPos == visibleEnd && visibleStart > 0))
    {
        visibleEnd = caretPos;
        visibleStart = caretPos;
        for (int32_t i = caretPos - 1; i >= 0; --i)
        {
            const float w = chars->get_Item(i).charWidth;
            if (width + w > extents.x)
                break;
            width += w;
            visibleStart = i;
        }
    }
    else
    {
        if (caretPos < visibleStart)
            visibleStart = caretPos;
        visibleEnd = visibleStart;
    }
    while (visibleEnd < visibleCount)
    {
        width += chars->get_Item(visibleEnd).charWidth;
        if (width > extents.x)
            break;
        ++visibleEnd;
    }
}

void InputField::ShowCaret()
{
    if (!allowInput)
        return;
    caretVisible = true;
    blinkStartTime = Time::get_unscaledTime();
    StartCaretBlink();
}

void InputField::StartCaretBlink()
{
    if (!allowInput)
        return;
    if (caretBlinkRate > 0.0f)
    {
        if (!blinkCoroutine)
            blinkCoroutine = StartCoroutine(BlinkCaret());
    }
    else
        caretVisible = true;
}

vexrt::Coroutine InputField::BlinkCaret()
{
    caretVisible = true;
    co_yield nullptr;
    while (allowInput && caretBlinkRate > 0.0f)
    {
        const float period = 1.0f / caretBlinkRate;
        const bool on = std::fmod(Time::get_unscaledTime() - blinkStartTime, period) < period / 2.0f;
        if (on != caretVisible)
        {
            caretVisible = on;
            if (!HasSelection())
                MarkCaretGeometryDirty();
        }
        co_yield nullptr;
    }
    blinkCoroutine = nullptr;
}

void InputField::UpdateCaretGeometry()
{
    if (OnKeyboardPlatform(Application::get_platform()) && !hideMobileInput)
        return;
    // A caret whose object was destroyed is made again.
    if (IsNull(caretRenderer) && !IsNull(textComponent))
    {
        auto* go = vexrt::New<GameObject>();
        go->CtorNamed(vexrt::String::Concat(OwnGameObject(this)->get_name(), vexrt::NewStringUTF8(" Input Caret")));
        go->set_hideFlags(HideFlags(52));
        auto* parent = static_cast<Transform*>(textComponent->get_transform()->get_parent());
        static_cast<Transform*>(go->get_transform())->SetParent(parent);
        static_cast<Transform*>(go->get_transform())->SetAsFirstSibling();
        go->set_layer(OwnGameObject(this)->get_layer());
        caretRectTransform = go->AddComponent<RectTransform>();
        caretRenderer = go->AddComponent<CanvasRenderer>();
        RefreshCaretMaterial();
        go->AddComponent<LayoutElement>()->set_ignoreLayout(true);
        SyncCaretTransform();
    }
    if (IsNull(caretRenderer))
        return;
    if (!caretMesh)
    {
        caretMesh = vexrt::New<Mesh>();
        caretMesh->Ctor();
    }
    FillCaretMesh(caretMesh);
    caretRenderer->SetMesh(caretMesh);
}

void InputField::SyncCaretTransform()
{
    if (IsNull(textComponent) || IsNull(caretRectTransform))
        return;
    RectTransform* t = textComponent->get_rectTransform();
    auto c = caretRectTransform;
    const auto differ2 = [](Vector2 a, Vector2 b) { return Vector2::op_Inequality(a, b); };
    const auto differ3 = [](Vector3 a, Vector3 b) { return Vector3::op_Inequality(a, b); };
    if (differ3(c->get_localPosition(), t->get_localPosition()) || Quaternion::op_Inequality(c->get_localRotation(), t->get_localRotation()) ||
        differ3(c->get_localScale(), t->get_localScale()) || differ2(c->get_anchorMin(), t->get_anchorMin()) || differ2(c->get_anchorMax(), t->get_anchorMax()) ||
        differ2(c->get_anchoredPosition(), t->get_anchoredPosition()) || differ2(c->get_sizeDelta(), t->get_sizeDelta()) || differ2(c->get_pivot(), t->get_pivot()))
    {
        c->set_localPosition(t->get_localPosition());
        c->set_localRotation(t->get_localRotation());
        c->set_localScale(t->get_localScale());
        c->set_anchorMin(t->get_anchorMin());
        c->set_anchorMax(t->get_anchorMax());
        c->set_anchoredPosition(t->get_anchoredPosition());
        c->set_sizeDelta(t->get_sizeDelta());
        c->set_pivot(t->get_pivot());
    }
}

void InputField::FillCaretMesh(Mesh* mesh)
{
    VertexHelper* helper = VertexHelper::Create();
    if (allowInput)
    {
        const Vector2 roundingOffset = textComponent->PixelAdjustPoint(Vector2{0, 0});
        if (!HasSelection())
            BuildCaretQuad(helper, roundingOffset);
        else
            BuildSelectionQuads(helper, roundingOffset);
    }
    helper->FillMesh(mesh);
    helper->Dispose();
}

void InputField::BuildCaretQuad(VertexHelper* vbo, Vector2 roundingOffset)
{
    if (!caretVisible)
        return;
    if (!caretVertices)
    {
        caretVertices = UIVertexArray4::New(4);
        for (int32_t i = 0; i < 4; ++i)
        {
            caretVertices->Elements()[i] = UIVertex::simpleVert;
            caretVertices->Elements()[i].uv0 = Vector2{0, 0};
        }
    }
    const float width = float(caretWidth);
    const int32_t pos = std::max(0, get_selectionAnchorPosition() - visibleStart);
    TextGenerator* gen = textComponent->get_cachedTextGenerator();
    if (!gen || gen->get_lineCount() == 0)
        return;
    const float ppu = textComponent->get_pixelsPerUnit();
    float x = pos < gen->get_characterCount() ? gen->get_characters()->get_Item(pos).cursorPos.x : 0.0f;
    x = std::min(x / ppu, textComponent->get_rectTransform()->get_rect().get_xMax());
    const UILineInfo& line = gen->get_lines()->get_Item(LineOfCharacter(gen, pos));
    const float y = line.topY / ppu, h = float(line.height) / ppu;
    const Color32 colour = Color32::FromColor(get_caretColor());
    const Vector2 corners[4] = {{x, y - h}, {x + width, y - h}, {x + width, y}, {x, y}};
    UIVertex* v = caretVertices->Elements();
    for (int32_t i = 0; i < 4; ++i)
    {
        v[i].color = colour;
        v[i].position = Vector3{corners[i].x + roundingOffset.x, corners[i].y + roundingOffset.y, 0.0f};
    }
    vexrt::Ref(vbo)->AddUIVertexQuad(caretVertices);
    int32_t screenHeight = Screen::get_height();
    Canvas* canvas = textComponent->get_canvas();
    const int32_t display = IsNull(canvas) ? 0 : canvas->get_targetDisplay();
    if (display > 0 && Display::displays && display < int32_t(Display::displays->Length()))
        screenHeight = vexrt::Ref(Display::displays->Elements()[display])->get_renderingHeight();
    if (BaseInput* input = CurrentInput())
        input->set_compositionCursorPos(Vector2{x, float(screenHeight) - y});
}

void InputField::BuildSelectionQuads(VertexHelper* vbo, Vector2 roundingOffset)
{
    int32_t start = std::max(0, get_selectionAnchorPosition() - visibleStart);
    int32_t end = std::max(0, get_selectionFocusPosition() - visibleStart);
    if (start > end)
        std::swap(start, end);
    --end;
    TextGenerator* gen = textComponent->get_cachedTextGenerator();
    if (end < start || !gen || gen->get_lineCount() == 0)
        return;
    const float ppu = textComponent->get_pixelsPerUnit();
    const Rect rect = textComponent->get_rectTransform()->get_rect();
    UIVertex vert = UIVertex::simpleVert;
    vert.uv0 = Vector2{0, 0};
    vert.color = Color32::FromColor(selectionColor);
    UICharInfoList* chars = gen->get_characters();
    UILineInfoList* lines = gen->get_lines();
    int32_t currentLine = LineOfCharacter(gen, start);
    int32_t lineEnd = LineEndIndex(gen, currentLine);
    for (int32_t k = start; k <= end && k < gen->get_characterCount(); ++k)
    {
        if (k != lineEnd && k != end)
            continue;
        const UILineInfo& line = lines->get_Item(std::clamp(currentLine, 0, gen->get_lineCount() - 1));
        const UICharInfo& first = chars->get_Item(start);
        const UICharInfo& last = chars->get_Item(k);
        const Vector2 startPos{first.cursorPos.x / ppu, line.topY / ppu};
        Vector2 endPos{(last.cursorPos.x + last.charWidth) / ppu, startPos.y - float(line.height) / ppu};
        if (endPos.x > rect.get_xMax() || endPos.x < rect.get_xMin())
            endPos.x = rect.get_xMax();
        const int32_t i = vexrt::Ref(vbo)->get_currentVertCount();
        for (Vector2 p : {Vector2{startPos.x, endPos.y}, Vector2{endPos.x, endPos.y}, Vector2{endPos.x, startPos.y}, Vector2{startPos.x, startPos.y}})
        {
            vert.position = Vector3{p.x + roundingOffset.x, p.y + roundingOffset.y, 0.0f};
            vbo->AddVert(vert);
        }
        vbo->AddTriangle(i, i + 1, i + 2);
        vbo->AddTriangle(i + 2, i + 3, i);
        start = k + 1;
        ++currentLine;
        lineEnd = LineEndIndex(gen, currentLine);
    }
}

int32_t InputField::LineAt(Vector2 point, TextGenerator* gen)
{
    if (!get_multiLine())
        return 0;
    const float y = point.y * textComponent->get_pixelsPerUnit();
    float lastBottom = 0.0f;
    UILineInfoList* lines = vexrt::Ref(gen)->get_lines();
    for (int32_t i = 0; i < gen->get_lineCount(); ++i)
    {
        const UILineInfo& line = lines->get_Item(i);
        if (y > line.topY)
            return y > line.topY - 0.5f * (line.topY - lastBottom) ? i - 1 : i;
        const float bottom = line.topY - float(line.height);
        if (y > bottom)
            return i;
        lastBottom = bottom;
    }
    return gen->get_lineCount();
}

int32_t InputField::CharacterIndexAt(Vector2 point)
{
    TextGenerator* gen = textComponent->get_cachedTextGenerator();
    if (!gen || gen->get_lineCount() == 0)
        return 0;
    const int32_t line = LineAt(point, gen);
    if (line < 0)
        return 0;
    if (line >= gen->get_lineCount())
        return gen->get_characterCountVisible();
    const float ppu = textComponent->get_pixelsPerUnit();
    UICharInfoList* chars = gen->get_characters();
    const int32_t end = LineEndIndex(gen, line);
    for (int32_t i = LineStartIndex(gen, line); i < end && i < gen->get_characterCountVisible(); ++i)
    {
        const UICharInfo& c = chars->get_Item(i);
        const float charX = c.cursorPos.x / ppu;
        if (point.x - charX < charX + c.charWidth / ppu - point.x)
            return i;
    }
    return end;
}

Vector2 InputField::ScreenToLocal(Vector2 screen)
{
    Canvas* canvas = textComponent->get_canvas();
    if (IsNull(canvas))
        return screen;
    Transform* t = textComponent->get_transform();
    if (canvas->get_renderMode() == 0)
    {
        const Vector3 p = t->InverseTransformPoint(Vector3{screen.x, screen.y, 0.0f});
        return Vector2{p.x, p.y};
    }
    Camera* camera = canvas->get_worldCamera();
    if (IsNull(camera))
        return Vector2{0, 0};
    const Ray ray = camera->ScreenPointToRay(Vector3{screen.x, screen.y, 0.0f});
    Plane plane;
    plane.Ctor(t->get_forward(), t->get_position());
    float distance = 0.0f;
    plane.Raycast(ray, distance);
    const Vector3 p = t->InverseTransformPoint(ray.GetPoint(distance));
    return Vector2{p.x, p.y};
}

bool InputField::IsSelectionInView()
{
    const int32_t a = get_selectionAnchorPosition(), f = get_selectionFocusPosition();
    return a >= visibleStart && a <= visibleEnd && f >= visibleStart && f <= visibleEnd;
}

float InputField::get_preferredWidth()
{
    if (IsNull(textComponent))
        return 0;
    TextGenerationSettings settings = textComponent->GetGenerationSettings(Vector2{0, 0});
    return textComponent->get_cachedTextGeneratorForLayout()->GetPreferredWidth(textValue, settings) / textComponent->get_pixelsPerUnit();
}

float InputField::get_preferredHeight()
{
    if (IsNull(textComponent))
        return 0;
    TextGenerationSettings settings = textComponent->GetGenerationSettings(Vector2{textComponent->get_rectTransform()->get_rect().get_size().x, 0});
    return textComponent->get_cachedTextGeneratorForLayout()->GetPreferredHeight(textValue, settings) / textComponent->get_pixelsPerUnit();
}

// ---- focus, pointer and the touch-screen keyboard ----

void InputField::ActivateInputField()
{
    if (IsNull(textComponent) || IsNull(textComponent->get_font()) || !IsActive() || !IsInteractable())
        return;
    if (get_isFocused() && keyboard && !keyboard->get_active())
    {
        keyboard->set_active(true);
        keyboard->set_text(textValue);
    }
    activationPending = true;
}

void InputField::BeginEditing()
{
    EventSystem* system = EventSystem::get_current();
    if (IsNull(system))
        return;
    if (system->get_currentSelectedGameObject() != OwnGameObject(this))
        system->SetSelectedGameObject(OwnGameObject(this));
    BaseInput* input = CurrentInput();
    if (!input)
        vexrt::RaiseNullReference();
    if (TouchScreenKeyboard::get_isSupported())
    {
        if (input->get_touchSupported())
            TouchScreenKeyboard::set_hideInput(get_mobileInputHidden());
        keyboard = TouchScreenKeyboard::Open(textValue, TouchScreenKeyboardType(keyboardType), inputType == InputType::AutoCorrect, get_multiLine(),
                                             inputType == InputType::Password, false, Empty(), characterLimit);
        MoveTextEnd(false);
    }
    else
    {
        input->set_imeCompositionMode(IMECompositionMode(1));
        OnFocus();
    }
    allowInput = true;
    originalText = textValue;
    wasCanceled = false;
    ShowCaret();
    RefreshLabel();
}

void InputField::DeactivateInputField()
{
    if (!allowInput)
        return;
    keepHighlighted = false;
    allowInput = false;
    if (!IsNull(placeholder))
        placeholder->set_enabled(Length(textValue) == 0);
    if (!IsNull(textComponent) && IsInteractable())
    {
        if (wasCanceled)
            set_text(originalText);
        NotifyEndEdit();
        if (keyboard)
        {
            keyboard->set_active(false);
            keyboard = nullptr;
        }
        caretAnchor = caretFocus = 0;
        BaseInput* input = CurrentInput();
        if (!input)
            vexrt::RaiseNullReference();
        input->set_imeCompositionMode(IMECompositionMode(0));
    }
    MarkCaretGeometryDirty();
}

void InputField::OnSelect(BaseEventData* eventData)
{
    Selectable::OnSelect(eventData);
    if (get_activatesOnSelect())
        ActivateInputField();
}

void InputField::OnDeselect(BaseEventData* eventData)
{
    DeactivateInputField();
    Selectable::OnDeselect(eventData);
}

void InputField::OnSubmit(BaseEventData*)
{
    if (!IsActive() || !IsInteractable() || get_isFocused())
        return;
    activationPending = true;
}

void InputField::OnPointerClick(PointerEventData* eventData)
{
    if (vexrt::Ref(eventData)->button != InputButton::Left)
        return;
    ActivateInputField();
}

bool InputField::CanDrag(PointerEventData* eventData)
{
    return IsActive() && IsInteractable() && vexrt::Ref(eventData)->button == InputButton::Left && !IsNull(textComponent) && (!keyboard || hideMobileInput);
}

void InputField::OnBeginDrag(PointerEventData* eventData)
{
    if (CanDrag(eventData))
        dragging = true;
}

void InputField::OnEndDrag(PointerEventData* eventData)
{
    if (CanDrag(eventData))
        dragging = false;
}

void InputField::OnPointerDown(PointerEventData* eventData)
{
    if (!CanDrag(eventData))
        return;
    EventSystem::get_current()->SetSelectedGameObject(OwnGameObject(this), eventData);
    const bool wasFocused = allowInput;
    Selectable::OnPointerDown(eventData);
    if (TouchScreenKeyboard::get_isSupported() && (!keyboard || !keyboard->get_active()))
    {
        OnSelect(eventData);
        return;
    }
    if (wasFocused)
    {
        Vector2 local{};
        RectTransformUtility::ScreenPointToLocalPointInRectangle(textComponent->get_rectTransform(), vexrt::Ref(eventData)->position, eventData->get_pressEventCamera(), local);
        const int32_t at = CharacterIndexAt(local) + visibleStart;
        SetAnchorPosition(at);
        SetFocusPosition(at);
    }
    RefreshLabel();
    eventData->Use();
}

void InputField::OnDrag(PointerEventData* eventData)
{
    if (!CanDrag(eventData))
        return;
    Vector2 local{};
    RectTransformUtility::ScreenPointToLocalPointInRectangle(textComponent->get_rectTransform(), vexrt::Ref(eventData)->position, eventData->get_pressEventCamera(), local);
    SetFocusPosition(CharacterIndexAt(local) + visibleStart);
    MarkCaretGeometryDirty();
    dragOutside = !RectTransformUtility::RectangleContainsScreenPoint(textComponent->get_rectTransform(), eventData->position, eventData->get_pressEventCamera());
    if (dragOutside && !dragCoroutine)
        dragCoroutine = StartCoroutine(ScrollWhileDraggingOutside(eventData));
    eventData->Use();
}

vexrt::Coroutine InputField::ScrollWhileDraggingOutside(PointerEventData* eventData)
{
    while (dragging && dragOutside)
    {
        Vector2 local{};
        RectTransformUtility::ScreenPointToLocalPointInRectangle(textComponent->get_rectTransform(), vexrt::Ref(eventData)->position, eventData->get_pressEventCamera(), local);
        const Rect rect = textComponent->get_rectTransform()->get_rect();
        if (get_multiLine())
        {
            if (local.y > rect.get_yMax())
                MoveUp(true, true);
            else if (local.y < rect.get_yMin())
                MoveDown(true, true);
        }
        else
        {
            if (local.x < rect.get_xMin())
                MoveLeft(true, false);
            else if (local.x > rect.get_xMax())
                MoveRight(true, false);
        }
        RefreshLabel();
        const float delay = get_multiLine() ? 0.1f : 0.05f;
        if (!dragWait)
            dragWait = WaitForSecondsRealtime::Make(delay);
        else
            dragWait->set_waitTime(delay);
        co_yield dragWait;
    }
    dragCoroutine = nullptr;
}

void InputField::DoStateTransition(SelectionState state, bool instant)
{
    if (keepHighlighted)
        state = SelectionState::Highlighted;
    else if (state == SelectionState::Pressed)
        keepHighlighted = true;
    Selectable::DoStateTransition(state, instant);
}

void InputField::ReadSelectionFromKeyboard()
{
    const RangeInt selection = keyboard->get_selection();
    bool changed = false;
    if (get_selectionAnchorPosition() != selection.start)
    {
        SetAnchorPosition(selection.start);
        changed = true;
    }
    if (get_selectionFocusPosition() != selection.start + selection.length)
    {
        SetFocusPosition(selection.start + selection.length);
        changed = true;
    }
    if (changed)
    {
        blinkStartTime = Time::get_unscaledTime();
        RefreshLabel();
    }
}

void InputField::LateUpdate()
{
    if (activationPending)
    {
        activationPending = false;
        if (!get_isFocused())
        {
            BeginEditing();
            return;
        }
    }
    if (EditsInPlace() || !get_isFocused())
        return;
    SyncCaretTransform();
    if (!keyboard || keyboard->get_status() != 0)
    {
        if (keyboard)
        {
            if (!readOnly)
                set_text(keyboard->get_text());
            if (keyboard->get_status() == 2)
                wasCanceled = true;
        }
        OnDeselect(nullptr);
        return;
    }
    vexrt::String* typed = keyboard->get_text();
    if (!vexrt::String::Equals(typed, textValue))
    {
        if (readOnly)
            keyboard->set_text(textValue);
        else
        {
            vexrt::String* built = Empty();
            for (char16_t c : Units(typed))
            {
                if (c == u'\r' || c == 3)
                    c = u'\n';
                if (onValidateInput)
                    c = onValidateInput->Invoke(built, Length(built), c);
                else if (characterValidation != CharacterValidation::None)
                    c = Validate(built, Length(built), c);
                if (c == u'\n' && lineType == InputLineType::MultiLineSubmit)
                {
                    keyboard->set_text(built);
                    textValue = built;
                    OnDeselect(nullptr);
                    return;
                }
                if (c != 0)
                    built = Str(Units(built) + c);
            }
            if (characterLimit > 0 && Length(built) > characterLimit)
                built = built->Substring(0, characterLimit);
            textValue = built;
            if (keyboard->get_canGetSelection())
                ReadSelectionFromKeyboard();
            else
                caretAnchor = caretFocus = Length(textValue);
            if (!vexrt::String::Equals(built, typed))
                keyboard->set_text(built);
            NotifyValueChanged();
            RefreshLabel();
        }
    }
    else if (hideMobileInput && keyboard->get_canSetSelection())
        keyboard->set_selection(RangeInt{get_selectionAnchorPosition(), get_selectionFocusPosition() - get_selectionAnchorPosition()});
    else if (keyboard->get_canGetSelection() && !hideMobileInput)
        ReadSelectionFromKeyboard();
    if (keyboard && keyboard->get_status() != 0)
    {
        if (keyboard->get_status() == 2)
            wasCanceled = true;
        OnDeselect(nullptr);
    }
}
} // namespace VexalEngine::UI
