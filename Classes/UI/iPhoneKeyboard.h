#pragma once
// The on-screen keyboard behind the engine's text input: one delegate owning a
// single-line field and a multi-line view, with character limit, emoji refusal and status.
#include <cstdint>
#include <string>
#include "Host/App/Geometry.h"

struct KeyboardParam
{
    const char* text = nullptr;
    const char* placeholder = "";
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t appearance = 0;
    bool multiline = false;
    bool secure = false;
    int32_t characterLimit = 0;
};

// What the platform's text field or text view holds, as far as the delegate uses it.
struct KeyboardEditor
{
    std::u16string text;
    std::string placeholder;
    size_t selectionStart = 0, selectionLength = 0;
    int64_t keyboardType = 0, autocorrectionType = 0, appearance = 0, capitalization = 0;
    bool secure = false;
    int64_t returnKeyType = 0;
    bool hidden = true;
    bool firstResponder = false;
    bool inMainView = false;
    host::app::Rect frame;
};

class KeyboardDelegate
{
public:
    static void Initialize();
    static KeyboardDelegate* Instance();
    static KeyboardDelegate* InstanceIfCreated();
    static void StartReorientation();
    static void FinishReorientation();
    // Drops the instance (tests).
    static void Destroy();

    void setKeyboardParams(const KeyboardParam& param);
    void show();
    void hide();
    void textInputDone();
    void textInputCancel();
    void textInputLostFocus();

    // The platform keyboard's notifications; frames in main-view points.
    void keyboardWillShow(host::app::Rect endFrame);
    void keyboardDidShow();
    void keyboardWillHide();
    void keyboardDidChangeFrame(host::app::Rect endFrame);

    // The editor's change callback: false refuses the platform's own change.
    bool shouldChangeCharacters(size_t location, size_t length, const std::u16string& replacement);
    // Typing or pasting at the selection, as the platform does it.
    void typeText(const std::u16string& replacement);

    std::string getText() const;
    void setText(const std::string& text);
    host::app::Rect queryArea() const;
    void querySelection(int32_t& location, int32_t& length) const;
    void assignSelection(int32_t location, int32_t length);
    void setCharacterLimit(int32_t limit) { _characterLimit = limit; }
    void shouldHideInput(bool hide);
    void updateInputHidden();

    bool active() const { return _active; }
    int32_t status() const { return _status; }
    bool rotating() const { return _rotating; }
    const KeyboardEditor& textField() const { return m_Field; }
    const KeyboardEditor& textView() const { return m_View; }
    const KeyboardEditor& editView() const { return _multiline ? m_View : m_Toolbar; }

private:
    KeyboardDelegate();
    KeyboardEditor& inputView() { return _multiline ? m_View : m_Field; }
    const KeyboardEditor& inputView() const { return _multiline ? m_View : m_Field; }
    KeyboardEditor& editViewMutable() { return _multiline ? m_View : m_Toolbar; }
    void showUI();
    void hideUI();
    void hideUIDelayed();
    void cancelDelayed();
    void positionInput(host::app::Rect keyboard, double x, double y);
    void systemHideKeyboard();
    bool currentTextShouldChange(KeyboardEditor& editor, size_t location, size_t length, const std::u16string& replacement);

    KeyboardEditor m_Field, m_View, m_Toolbar;
    KeyboardParam cachedKeyboardParam;
    std::string m_CachedText, m_CachedPlaceholder;
    host::app::Rect _area;
    std::u16string initialText;
    int64_t keyboardType = 0;
    bool _multiline = false, _inputHidden = false, _active = false;
    // Canceled until the first request: a delegate made at launch must not read as being
    // edited, or the view would offer no hardware key commands.
    int32_t _status = 2;
    int32_t _characterLimit = 0;
    bool _rotating = false;
    uint64_t m_DelayedHide = 0;
};

// True when the replacement holds an emoji.
bool ContainsEmoji(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

// The C interface of the engine's keyboard bridge.
void KeyboardCreate(int32_t keyboardType, int32_t autocorrection, bool multiline, bool secure, bool alert, const char* text, const char* placeholder, int32_t characterLimit);
void KeyboardShow();
void KeyboardLoseFocus();
void KeyboardSetText(const char* text);
std::string KeyboardGetText();
bool KeyboardIsActive();
int32_t KeyboardGetStatus();
void KeyboardSetInputHidden(bool hidden);
void KeyboardSetCharacterLimit(int32_t limit);
void KeyboardGetSelection(int32_t* location, int32_t* length);
void KeyboardSetSelection(int32_t location, int32_t length);

// Screen density in dots per inch for the editor's height; the device's unless set.
void SetKeyboardScreenDpi(float dpi);
