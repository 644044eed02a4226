#include "Classes/UI/iPhoneKeyboard.h"
#include <algorithm>
#include <memory>
#include "Classes/ShellAssert.h"
#include "Host/App/RunLoop.h"
#include "Host/App/Views.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/iPhoneTouches.h"

using host::app::Rect;

namespace
{
std::unique_ptr<KeyboardDelegate> gInstance;
bool gRequestedHideInput = false;
bool gHideInputPending = false;
float gScreenDpi = -1; // unset: the device information's

struct Range
{
    char16_t low, high;
};
const Range kEmojiUnits[] = {
    {0x00A9, 0x00A9},
    {0x00AE, 0x00AE},
    {0x203C, 0x203C},
    {0x2049, 0x2049},
    {0x2122, 0x2122},
    {0x2139, 0x2139},
    {0x2194, 0x2199},
    {0x21A9, 0x21AA},
    {0x231A, 0x231B},
    {0x2328, 0x2328},
    {0x23CF, 0x23CF},
    {0x23E9, 0x23F3},
    {0x23F8, 0x23FA},
    {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},
    {0x25C0, 0x25C0},
    {0x25FB, 0x25FE},
    {0x2600, 0x2604},
    {0x260E, 0x260E},
    {0x2611, 0x2611},
    {0x2614, 0x2615},
    {0x2618, 0x2618},
    {0x261D, 0x261D},
    {0x2620, 0x2620},
    {0x2622, 0x2623},
    {0x2626, 0x2626},
    {0x262A, 0x262A},
    {0x262E, 0x262F},
    {0x2638, 0x263A},
    {0x2648, 0x2653},
    {0x2660, 0x2660},
    {0x2663, 0x2663},
    {0x2665, 0x2666},
    {0x2668, 0x2668},
    {0x267B, 0x267B},
    {0x267F, 0x267F},
    {0x2692, 0x2694},
    {0x2696, 0x2697},
    {0x2699, 0x2699},
    {0x269B, 0x269C},
    {0x26A0, 0x26A1},
    {0x26AA, 0x26AB},
    {0x26B0, 0x26B1},
    {0x26BD, 0x26BE},
    {0x26C4, 0x26C5},
    {0x26C8, 0x26C8},
    {0x26CE, 0x26CF},
    {0x26D1, 0x26D1},
    {0x26D3, 0x26D4},
    {0x26E9, 0x26EA},
    {0x26F0, 0x26F5},
    {0x26F7, 0x26FA},
    {0x26FD, 0x26FD},
    {0x2702, 0x2702},
    {0x2705, 0x2705},
    {0x2708, 0x270D},
    {0x270F, 0x270F},
    {0x2712, 0x2712},
    {0x2714, 0x2714},
    {0x2716, 0x2716},
    {0x271D, 0x271D},
    {0x2721, 0x2721},
    {0x2728, 0x2728},
    {0x2733, 0x2734},
    {0x2744, 0x2744},
    {0x2747, 0x2747},
    {0x274C, 0x274C},
    {0x274E, 0x274E},
    {0x2753, 0x2755},
    {0x2757, 0x2757},
    {0x2763, 0x2764},
    {0x2795, 0x2797},
    {0x27A1, 0x27A1},
    {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},
    {0x2934, 0x2935},
    {0x2B05, 0x2B07},
    {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},
    {0x3030, 0x3030},
    {0x303D, 0x303D},
    {0x3297, 0x3297},
    {0x3299, 0x3299},
};

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// Units that join the preceding character into one composed sequence.
bool IsCombining(char16_t u) { return (u >= 0x0300 && u <= 0x036F) || u == 0x20E3 || u == 0xFE0E || u == 0xFE0F || u == 0x200D; }

host::app::View* MainView() { return iphone::GetTouchMainView(); }
} // namespace

bool ContainsEmoji(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        size_t end = i + 1;
        if (IsHighSurrogate(text[i]) && end < text.size() && IsLowSurrogate(text[end]))
            ++end;
        while (end < text.size() && IsCombining(text[end]))
            ++end;
        const char16_t u = text[i];
        const bool hasV = end - i > 1;
        const char16_t v = hasV ? text[i + 1] : 0;
        if (IsHighSurrogate(u))
        {
            if (hasV)
            {
                const uint32_t cp = 0x10000 + (((uint32_t)u - 0xD800) << 10) + ((uint32_t)v - 0xDC00);
                if (cp >= 0x1D000 && cp <= 0x1F9FF)
                    return true;
            }
        }
        else if (v == 0x20E3)
            return true;
        else if (std::any_of(std::begin(kEmojiUnits), std::end(kEmojiUnits), [u](const Range& r) { return u >= r.low && u <= r.high; }))
            return true;
        i = end;
    }
    return false;
}

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = (unsigned char)text[i];
        uint32_t cp = c;
        size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2
                                   : c >= 0xC0   ? 1
                                                 : 0;
        if (extra)
            cp = c & (0x3F >> extra);
        if (i + extra >= text.size() + (extra ? 0 : 1) && extra)
            break; // cut short: drop the partial character
        for (size_t k = 1; k <= extra; ++k)
            cp = (cp << 6) | ((unsigned char)text[i + k] & 0x3F);
        i += extra + 1;
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out += (char16_t)(0xD800 + (cp >> 10));
            out += (char16_t)(0xDC00 + (cp & 0x3FF));
        }
        else
            out += (char16_t)cp;
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t cp = text[i];
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (cp < 0x80)
            out += (char)cp;
        else if (cp < 0x800)
            out += (char)(0xC0 | (cp >> 6)), out += (char)(0x80 | (cp & 0x3F));
        else if (cp < 0x10000)
            out += (char)(0xE0 | (cp >> 12)), out += (char)(0x80 | ((cp >> 6) & 0x3F)), out += (char)(0x80 | (cp & 0x3F));
        else
            out += (char)(0xF0 | (cp >> 18)), out += (char)(0x80 | ((cp >> 12) & 0x3F)), out += (char)(0x80 | ((cp >> 6) & 0x3F)), out += (char)(0x80 | (cp & 0x3F));
    }
    return out;
}

void SetKeyboardScreenDpi(float dpi) { gScreenDpi = dpi; }

KeyboardDelegate::KeyboardDelegate()
{
    m_View.frame = {{0, 840}, {480, 30}};
    m_Field.frame = {{0, 0}, {120, 30}};
    m_Toolbar.frame = {{0, 840}, {320, 40}};
    m_Toolbar.hidden = false;
}

void KeyboardDelegate::Initialize()
{
    if (gInstance)
    {
        ShellAssertionFailure("Keyboard", 149, "[KeyboardDelegate Initialize] called after creating keyboard");
        return;
    }
    gInstance.reset(new KeyboardDelegate());
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (!gInstance)
        gInstance.reset(new KeyboardDelegate());
    return gInstance.get();
}

KeyboardDelegate* KeyboardDelegate::InstanceIfCreated() { return gInstance.get(); }

void KeyboardDelegate::StartReorientation()
{
    if (gInstance && gInstance->_active)
        gInstance->_rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (gInstance)
        gInstance->_rotating = false;
}

void KeyboardDelegate::Destroy()
{
    if (gInstance)
        gInstance->cancelDelayed();
    gInstance.reset();
    gRequestedHideInput = gHideInputPending = false;
}

void KeyboardDelegate::cancelDelayed()
{
    if (m_DelayedHide)
        host::app::GetMainRunLoop().InvalidateTimer(m_DelayedHide);
    m_DelayedHide = 0;
}

void KeyboardDelegate::setKeyboardParams(const KeyboardParam& param)
{
    if (!editView().hidden)
    {
        cancelDelayed();
        const KeyboardParam& old = cachedKeyboardParam;
        if (param.multiline != old.multiline || param.secure != old.secure || param.keyboardType != old.keyboardType ||
            param.autocorrectionType != old.autocorrectionType || param.appearance != old.appearance)
            hideUIDelayed();
    }
    m_CachedText = param.text ? param.text : "";
    m_CachedPlaceholder = param.placeholder ? param.placeholder : "";
    cachedKeyboardParam = param;
    cachedKeyboardParam.text = param.text ? m_CachedText.c_str() : nullptr;
    cachedKeyboardParam.placeholder = m_CachedPlaceholder.c_str();
    if (_active)
        hide();
    initialText = Utf8ToUtf16(m_CachedText);
    _characterLimit = param.characterLimit;
    _multiline = param.multiline;
    keyboardType = param.keyboardType;
    const int64_t capitalization = (keyboardType == 3 || keyboardType == 7 || keyboardType == 10) ? 0 : 2;
    KeyboardEditor& editor = _multiline ? m_View : m_Field;
    editor.text = initialText;
    editor.keyboardType = param.keyboardType;
    editor.autocorrectionType = param.autocorrectionType;
    editor.appearance = param.appearance;
    editor.capitalization = capitalization;
    editor.secure = param.secure;
    editor.selectionStart = editor.text.size();
    editor.selectionLength = 0;
    if (!_multiline)
        editor.placeholder = m_CachedPlaceholder;
    shouldHideInput(gRequestedHideInput);
    _status = 0;
    _active = true;
}

void KeyboardDelegate::show() { showUI(); }
void KeyboardDelegate::hide() { hideUI(); }

void KeyboardDelegate::showUI()
{
    cancelDelayed();
    if (inputView().firstResponder)
        return;
    editViewMutable().hidden = true;
    editViewMutable().inMainView = true;
    inputView().firstResponder = true;
}

void KeyboardDelegate::hideUI()
{
    cancelDelayed();
    m_DelayedHide = host::app::GetMainRunLoop().AddTimer(0.05, false, [this] {
        m_DelayedHide = 0;
        hideUIDelayed();
    });
}

void KeyboardDelegate::hideUIDelayed()
{
    inputView().firstResponder = false;
    editViewMutable().inMainView = false;
    editViewMutable().hidden = true;
}

void KeyboardDelegate::keyboardWillShow(Rect endFrame)
{
    host::app::View* main = MainView();
    const double mainHeight = main ? main->GetFrame().size.height : 0;
    positionInput(endFrame, endFrame.origin.x, mainHeight - endFrame.size.height);
}

void KeyboardDelegate::keyboardDidChangeFrame(Rect endFrame)
{
    _active = true;
    host::app::View* main = MainView();
    const double boundsHeight = main ? main->GetBounds().size.height : 0;
    if (endFrame.origin.y >= boundsHeight)
        systemHideKeyboard();
    else
        keyboardWillShow(endFrame);
}

void KeyboardDelegate::keyboardDidShow() { _active = true; }
void KeyboardDelegate::keyboardWillHide() { systemHideKeyboard(); }

void KeyboardDelegate::positionInput(Rect keyboard, double x, double y)
{
    host::app::View* main = MainView();
    const float left = main ? (float)main->GetSafeAreaInsets().left : 0.f;
    const float right = main ? (float)main->GetSafeAreaInsets().right : 0.f;
    const double width = keyboard.size.width;
    if (_multiline)
    {
        const double h = (gScreenDpi >= 0 ? gScreenDpi : (float)GetDPI()) > 300 ? 75 : 100;
        m_View.frame = {{left, y - h}, {width - left - right, h}};
    }
    else
    {
        m_Toolbar.frame = {{0, y - 40}, {width, 40}};
        m_Field.frame.size.width = width - left - right - 174;
    }
    _area = {{x, y}, {width, keyboard.size.height}};
    updateInputHidden();
}

void KeyboardDelegate::systemHideKeyboard()
{
    if (_rotating)
        return;
    _active = editView().firstResponder;
    editViewMutable().hidden = true;
    _area = Rect();
}

void KeyboardDelegate::updateInputHidden()
{
    if (gHideInputPending)
    {
        shouldHideInput(gRequestedHideInput);
        gHideInputPending = false;
    }
    m_Field.returnKeyType = _inputHidden ? 9 : 0;
    editViewMutable().hidden = _inputHidden;
    inputView().hidden = _inputHidden;
}

void KeyboardDelegate::shouldHideInput(bool hide)
{
    const int64_t t = keyboardType;
    _inputHidden = hide && (t == 0 || t == 1 || t == 2 || t == 3 || t == 7 || t == 9 || t == 10);
}

void KeyboardDelegate::textInputDone()
{
    if (_status == 0)
        _status = 1;
    hide();
}

void KeyboardDelegate::textInputCancel()
{
    _status = 2;
    hide();
}

void KeyboardDelegate::textInputLostFocus()
{
    if (_status == 0)
        _status = 3;
    hide();
}

bool KeyboardDelegate::currentTextShouldChange(KeyboardEditor& editor, size_t location, size_t length, const std::u16string& replacement)
{
    const int64_t limit = _characterLimit;
    if (limit <= 0)
        return true;
    const int64_t oldLength = (int64_t)editor.text.size();
    const int64_t newLength = oldLength + (int64_t)replacement.size() - (int64_t)length;
    if (newLength > limit && newLength >= oldLength)
    {
        const int64_t keep = oldLength - (int64_t)length >= limit ? 0 : (int64_t)length + limit - oldLength;
        const std::u16string cut = replacement.substr(0, (size_t)std::max<int64_t>(0, keep));
        editor.text = editor.text.substr(0, location) + cut + editor.text.substr(location + length);
        editor.selectionStart = location + cut.size();
        editor.selectionLength = 0;
        return false;
    }
    return true;
}

bool KeyboardDelegate::shouldChangeCharacters(size_t location, size_t length, const std::u16string& replacement)
{
    KeyboardEditor& editor = inputView();
    if (location > editor.text.size() || length > editor.text.size() - location)
        return false;
    if (!currentTextShouldChange(editor, location, length, replacement))
        return false;
    return !ContainsEmoji(replacement);
}

void KeyboardDelegate::typeText(const std::u16string& replacement)
{
    KeyboardEditor& editor = inputView();
    const size_t location = std::min(editor.selectionStart, editor.text.size());
    const size_t length = std::min(editor.selectionLength, editor.text.size() - location);
    if (!shouldChangeCharacters(location, length, replacement))
        return;
    editor.text.replace(location, length, replacement);
    editor.selectionStart = location + replacement.size();
    editor.selectionLength = 0;
}

std::string KeyboardDelegate::getText() const
{
    return Utf16ToUtf8(_status == 2 ? initialText : inputView().text);
}

void KeyboardDelegate::setText(const std::string& text)
{
    inputView().text = Utf8ToUtf16(text);
}

Rect KeyboardDelegate::queryArea() const
{
    const KeyboardEditor& edit = editView();
    if (edit.hidden)
        return _area;
    const Rect& a = _area;
    const Rect& b = edit.frame;
    const double x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
    const double x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

void KeyboardDelegate::querySelection(int32_t& location, int32_t& length) const
{
    location = (int32_t)inputView().selectionStart;
    length = (int32_t)inputView().selectionLength;
}

void KeyboardDelegate::assignSelection(int32_t location, int32_t length)
{
    KeyboardEditor& editor = inputView();
    const size_t size = editor.text.size();
    editor.selectionStart = std::min((size_t)std::max(0, location), size);
    editor.selectionLength = std::min((size_t)std::max(0, length), size - editor.selectionStart);
}

void KeyboardCreate(int32_t keyboardType, int32_t autocorrection, bool multiline, bool secure, bool alert, const char* text, const char* placeholder, int32_t characterLimit)
{
    static const int64_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10};
    KeyboardParam param;
    param.keyboardType = keyboardType >= 0 && keyboardType <= 10 ? kTypes[keyboardType] : 0;
    param.autocorrectionType = autocorrection == 0 ? 1 : 0;
    param.appearance = alert ? 1 : 0;
    param.multiline = multiline;
    param.secure = secure;
    param.text = text;
    param.placeholder = placeholder ? placeholder : "";
    param.characterLimit = characterLimit;
    KeyboardDelegate::Instance()->setKeyboardParams(param);
}

void KeyboardShow()
{
    if (KeyboardDelegate* k = KeyboardDelegate::InstanceIfCreated())
        k->show();
}

void KeyboardLoseFocus()
{
    if (KeyboardDelegate* k = KeyboardDelegate::InstanceIfCreated())
        k->textInputLostFocus();
}

void KeyboardSetText(const char* text) { KeyboardDelegate::Instance()->setText(text ? text : ""); }
std::string KeyboardGetText() { return KeyboardDelegate::Instance()->getText(); }

bool KeyboardIsActive()
{
    KeyboardDelegate* k = KeyboardDelegate::InstanceIfCreated();
    return k && k->active();
}

int32_t KeyboardGetStatus()
{
    KeyboardDelegate* k = KeyboardDelegate::InstanceIfCreated();
    return k ? k->status() : 2;
}

void KeyboardSetInputHidden(bool hidden)
{
    gRequestedHideInput = hidden;
    gHideInputPending = true;
    if (KeyboardIsActive())
        KeyboardDelegate::Instance()->updateInputHidden();
}

void KeyboardSetCharacterLimit(int32_t limit) { KeyboardDelegate::Instance()->setCharacterLimit(limit); }

void KeyboardGetSelection(int32_t* location, int32_t* length)
{
    int32_t l = 0, n = 0;
    if (KeyboardDelegate* k = KeyboardDelegate::InstanceIfCreated())
        k->querySelection(l, n);
    if (location)
        *location = l;
    if (length)
        *length = n;
}

void KeyboardSetSelection(int32_t location, int32_t length)
{
    if (KeyboardDelegate* k = KeyboardDelegate::InstanceIfCreated())
        k->assignSelection(location, length);
}
