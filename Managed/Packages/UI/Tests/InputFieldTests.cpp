// The input field under a real event system: the presets and the per-character checks, the
// limit, the editing keys and the clipboard, the two events, and the on-screen keyboard's round
// trip from tap to end of edit. The platform answer, the GUI event record and the clipboard
// are fakes; the keyboard is the shell double of the input tests.
#include "Managed/Engine/Canvas/RectTransformUtility.h"
#include "Managed/Engine/IMGUI/IMGUI.h"
#include "Managed/Packages/UI/Core/InputField.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include "Managed/Packages/UI/Tests/WidgetFakes.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Tests/Fixtures/LoggedExceptions.h"

namespace uitests
{
namespace
{
using ui::CharacterValidation;
using ui::InputContentType;
using ui::InputField;
using ui::InputLineType;
using ui::InputType;

std::string Utf8(vexrt::String* s) { return s ? managedtests::Utf8(s) : "<null>"; }
std::vector<std::string> s_Changed, s_Ended;

constexpr int32_t kCtrl = 2, kShift = 1;

class InputFieldTest : public WidgetSceneTest
{
protected:
    void SetUp() override
    {
        WidgetSceneTest::SetUp();
        FakeClipboard() = vexrt::NewStringUTF8("");
        s_Changed.clear();
        s_Ended.clear();
        field = AddTo<InputField>(MakeDrawable("Field", nullptr, {200, 30}));
        field->get_onValueChanged()->AddCallback(
            vexrt::Action<vexrt::String*>::Create(nullptr, [](vexrt::Object*, vexrt::String* t) { s_Changed.push_back(Utf8(t)); }));
        field->get_onEndEdit()->AddCallback(vexrt::Action<vexrt::String*>::Create(nullptr, [](vexrt::Object*, vexrt::String* t) { s_Ended.push_back(Utf8(t)); }));
    }
    void Type(const char16_t* chars)
    {
        for (const char16_t* c = chars; *c; ++c)
            field->Append(*c);
    }
    std::string TextOf() { return Utf8(field->get_text()); }
    void SetText(const char* text) { field->set_text(vexrt::NewStringUTF8(text)); }

    InputField* field = nullptr;
};

TEST_F(InputFieldTest, ContentTypesApplyTheirPresetsAndAnyOwnSettingMakesTheTypeCustom)
{
    struct Case
    {
        InputContentType type;
        InputLineType line;
        InputType input;
        int32_t keyboard;
        CharacterValidation validation;
    } cases[] = {
        {InputContentType::IntegerNumber, InputLineType::SingleLine, InputType::Standard, 4, CharacterValidation::Integer},
        {InputContentType::DecimalNumber, InputLineType::SingleLine, InputType::Standard, 2, CharacterValidation::Decimal},
        {InputContentType::Alphanumeric, InputLineType::SingleLine, InputType::Standard, 1, CharacterValidation::Alphanumeric},
        {InputContentType::Name, InputLineType::SingleLine, InputType::Standard, 6, CharacterValidation::Name},
        {InputContentType::EmailAddress, InputLineType::SingleLine, InputType::Standard, 7, CharacterValidation::EmailAddress},
        {InputContentType::Password, InputLineType::SingleLine, InputType::Password, 0, CharacterValidation::None},
        {InputContentType::Pin, InputLineType::SingleLine, InputType::Password, 4, CharacterValidation::Integer},
        {InputContentType::Autocorrected, InputLineType::MultiLineNewline, InputType::AutoCorrect, 0, CharacterValidation::None},
    };
    for (const Case& c : cases)
    {
        field->set_contentType(InputContentType::Custom);
        field->set_lineType(InputLineType::MultiLineNewline);
        field->set_contentType(c.type);
        EXPECT_EQ(field->get_lineType(), c.line) << int32_t(c.type);
        EXPECT_EQ(field->get_inputType(), c.input) << int32_t(c.type);
        EXPECT_EQ(field->get_keyboardType(), c.keyboard) << int32_t(c.type);
        EXPECT_EQ(field->get_characterValidation(), c.validation) << int32_t(c.type);
    }
    field->set_contentType(InputContentType::Standard);
    field->set_keyboardType(7);
    EXPECT_EQ(field->get_contentType(), InputContentType::Custom);
    field->set_contentType(InputContentType::Standard); // the preset again
    EXPECT_EQ(field->get_keyboardType(), 0);
    field->set_lineType(InputLineType::SingleLine); // a line type keeps Standard
    EXPECT_EQ(field->get_contentType(), InputContentType::Standard);
}

// Each row types its characters one by one into the starting text, the caret at its end.
TEST_F(InputFieldTest, TypedCharactersAreCheckedPerValidation)
{
    struct Case
    {
        InputContentType type;
        const char* start;
        const char16_t* typed;
        const char* want;
    } cases[] = {
        {InputContentType::IntegerNumber, "", u"-12-3.4a", "-1234"},
        {InputContentType::DecimalNumber, "", u"-1.5.2-", "-1.52"},
        {InputContentType::Alphanumeric, "", u"aZ9_ -", "aZ9"},
        {InputContentType::Name, "", u"john o'neil", "John O'neil"},
        {InputContentType::Name, "", u"an  n'o'k", "An N'ok"},
        {InputContentType::Name, "", u"mARY", "Mary"},
        {InputContentType::Name, "", u"\u00e9lo\u00cfse \u00e7a", "\u00c9lo\u00efse \u00c7a"}, // letters of any script: é, Ï, ç
        {InputContentType::Name, "", u"\u0434\u0438\u043c\u0430", "\u0414\u0438\u043c\u0430"}, // дима: Дима
        {InputContentType::EmailAddress, "", u"a@b@c..d", "a@bc.d"},
        {InputContentType::EmailAddress, "", u"x+y@z.io", "x+y@z.io"},
        {InputContentType::EmailAddress, "", u".", "."},
    };
    for (const Case& c : cases)
    {
        field->set_contentType(c.type);
        SetText(c.start);
        field->MoveTextEnd(false);
        Type(c.typed);
        EXPECT_EQ(TextOf(), c.want) << int32_t(c.type) << " " << c.want;
        SetText("");
    }
}

TEST_F(InputFieldTest, TheDashOfANumberGoesFirstAndOnlyOnce)
{
    field->set_contentType(InputContentType::IntegerNumber);
    SetText("-5");
    field->set_caretPosition(0);
    Type(u"-7"); // before the existing dash: both refused
    EXPECT_EQ(TextOf(), "-5");
    field->set_selectionAnchorPosition(0);
    field->set_selectionFocusPosition(1); // the dash selected: a new one replaces it
    Type(u"-");
    EXPECT_EQ(TextOf(), "-5");
    field->set_selectionAnchorPosition(0);
    field->set_selectionFocusPosition(1);
    Type(u"3");
    EXPECT_EQ(TextOf(), "35");
}

TEST_F(InputFieldTest, ALimitCutsASetTextAndAValidationChecksEachKeptCharacter)
{
    field->set_characterLimit(5);
    SetText("abcdefghij");
    EXPECT_EQ(TextOf(), "abcde");
    field->set_contentType(InputContentType::IntegerNumber);
    SetText("1a2b3c4d5e"); // the first five checked one by one: 1, 2, 3 kept
    EXPECT_EQ(TextOf(), "123");
    field->set_contentType(InputContentType::Standard);
    SetText("abcd");
    field->MoveTextEnd(false);
    Type(u"xyz"); // typing stops at the limit
    EXPECT_EQ(TextOf(), "abcdx");
    field->set_characterLimit(-3);
    EXPECT_EQ(field->get_characterLimit(), 0);
    field->set_lineType(InputLineType::SingleLine);
    SetText("one\ntwo\r");
    EXPECT_EQ(TextOf(), "onetwo");
}

TEST_F(InputFieldTest, EditingKeysMoveDeleteAndSendOneChangePerEdit)
{
    SetText("hello world");
    s_Changed.clear();
    field->set_caretPosition(0);
    field->ProcessKey(8, 0, 0); // backspace at 0: nothing, no event
    EXPECT_TRUE(s_Changed.empty());
    field->ProcessKey(127, 0, 0); // delete forward
    EXPECT_EQ(TextOf(), "ello world");
    field->ProcessKey(279, 0, 0);     // end
    field->ProcessKey(276, kCtrl, 0); // word left: the start of "world"
    EXPECT_EQ(field->get_caretPosition(), 5);
    field->ProcessKey(276, kShift, 0); // extend left over the space
    field->ProcessKey(8, 0, 0);        // the selection goes
    EXPECT_EQ(TextOf(), "elloworld");
    field->ProcessKey(278, kShift, 0); // select to the start
    EXPECT_EQ(Utf8(field->SelectedText()), "ello");
    field->Append(u'H'); // typed over the selection
    EXPECT_EQ(TextOf(), "Hworld");
    EXPECT_EQ(s_Changed, (std::vector<std::string>{"ello world", "elloworld", "Hworld"}));

    SetText("hello world");
    s_Changed.clear();
    field->set_caretPosition(0);
    field->ProcessKey(275, kCtrl, 0); // word right: past the space
    EXPECT_EQ(field->get_caretPosition(), 6);
    field->ProcessKey(275, kCtrl, 0); // no separator after: the end
    EXPECT_EQ(field->get_caretPosition(), 11);
    field->ProcessKey(127, 0, 0); // delete forward at the end: nothing, no event
    EXPECT_TRUE(s_Changed.empty());
    field->ProcessKey(273, 0, 0); // up in a single line: the start
    EXPECT_EQ(field->get_caretPosition(), 0);
    field->ProcessKey(274, 0, 0); // down: the end
    EXPECT_EQ(field->get_caretPosition(), 11);
}

TEST_F(InputFieldTest, TheClipboardCopiesCutsAndPastesButAPasswordCopiesNothing)
{
    SetText("secret");
    field->ProcessKey(97, kCtrl, 0); // select all
    field->ProcessKey(99, kCtrl, 0);
    EXPECT_EQ(Utf8(FakeClipboard()), "secret");
    field->set_contentType(InputContentType::Password);
    field->ProcessKey(99, kCtrl, 0);
    EXPECT_EQ(Utf8(FakeClipboard()), "");
    field->set_contentType(InputContentType::Standard);
    field->ProcessKey(120, kCtrl, 0); // cut
    EXPECT_EQ(Utf8(FakeClipboard()), "secret");
    EXPECT_EQ(TextOf(), "");
    FakeClipboard() = vexrt::NewStringUTF8("a\x01"
                                           "b");
    field->ProcessKey(118, kCtrl, 0); // paste drops the control character
    EXPECT_EQ(TextOf(), "ab");
    field->ProcessKey(97, kCtrl | kShift, u'A'); // with shift it is no select-all
    EXPECT_EQ(Utf8(field->SelectedText()), "");
}

TEST_F(InputFieldTest, EscapeCancelsAndReturnEndsExceptInANewlineField)
{
    EXPECT_EQ(field->ProcessKey(13, 0, u'\r'), ui::EditState::Finish);
    EXPECT_FALSE(field->get_wasCanceled());
    EXPECT_EQ(field->ProcessKey(27, 0, 0), ui::EditState::Finish);
    EXPECT_TRUE(field->get_wasCanceled());
    field->set_lineType(InputLineType::MultiLineNewline);
    EXPECT_EQ(field->ProcessKey(13, 0, u'\r'), ui::EditState::Continue);
    EXPECT_EQ(TextOf(), "\n");
    field->set_lineType(InputLineType::SingleLine);
    EXPECT_EQ(field->ProcessKey(9, 0, u'\t'), ui::EditState::Continue);
    EXPECT_EQ(TextOf(), "\n"); // a single-line field ignores the tab
}

// On the keyboard platform a tap opens the shell's keyboard with the text, typing there
// comes back through the late update, and closing it ends the edit once.
class KeyboardFieldTest : public InputFieldTest
{
protected:
    void SetUp() override
    {
        InputFieldTest::SetUp();
        FakePlatform() = 8;
        text = MakeGraphic<ui::Text>("Label", static_cast<RectTransform*>(field->get_transform()), {200, 30});
        text->set_font(MakeFont());
        field->set_textComponent(text);
    }
    VexalEngine::Font* MakeFont()
    {
        auto* native = CreateObjectFromCode<TextRendering::Font>();
        fonts.push_back(native);
        auto* managed = vexrt::New<VexalEngine::Font>();
        Scripting::ConnectScriptingWrapperToObject(managed, native);
        return managed;
    }
    void TearDown() override
    {
        InputFieldTest::TearDown();
        for (TextRendering::Font* f : fonts)
            DestroyObjectHighLevel(f);
    }
    void Tap()
    {
        auto* data = PointerEventData::Create(system);
        data->button = InputButton::Left;
        field->OnPointerClick(data);
        field->LateUpdate();
    }
    ui::Text* text = nullptr;
    std::vector<TextRendering::Font*> fonts;
};

TEST_F(KeyboardFieldTest, ATapOpensTheKeyboardAndDoneEndsTheEditOnceWithTheTypedText)
{
    inputtests::Shell& shell = inputtests::GetShell();
    field->set_characterLimit(8);
    field->set_contentType(InputContentType::Pin);
    SetText("12");
    Tap();
    ASSERT_TRUE(field->get_isFocused());
    EXPECT_EQ(shell.lastText, "12");
    EXPECT_EQ((std::vector<int32_t>{shell.lastArguments.keyboardType, shell.lastArguments.secure, shell.lastArguments.characterLimit}),
              (std::vector<int32_t>{4, 1, 8}));
    EXPECT_EQ(field->get_caretPosition(), 2); // the caret at the end
    shell.text = "12a34";
    field->LateUpdate(); // taken through the validation
    EXPECT_EQ(TextOf(), "1234");
    EXPECT_EQ(shell.text, "1234");
    EXPECT_TRUE(s_Ended.empty());
    shell.status = 1; // done
    field->LateUpdate();
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_EQ(s_Ended, (std::vector<std::string>{"1234"}));
    field->LateUpdate();
    field->DeactivateInputField(); // already idle: no second end
    EXPECT_EQ(s_Ended.size(), 1u);
    shell.status = 0;
}

TEST_F(KeyboardFieldTest, KeyboardTextPastTheLimitIsCutAndGivenBack)
{
    inputtests::Shell& shell = inputtests::GetShell();
    field->set_characterLimit(3);
    Tap();
    shell.text = "hello";
    field->LateUpdate();
    EXPECT_EQ(TextOf(), "hel");
    EXPECT_EQ(shell.text, "hel");
}

TEST_F(KeyboardFieldTest, APressedFieldLooksHighlightedUntilItsEditEnds)
{
    field->set_targetGraphic(text);
    const auto tint = [&] { return NativeRenderer(text->get_canvasRenderer()).GetColor().r; };
    Tap();
    field->DoStateTransition(ui::SelectionState::Pressed, true);
    field->DoStateTransition(ui::SelectionState::Normal, true);
    EXPECT_FLOAT_EQ(tint(), 245.0f / 255.0f); // still the highlighted tint
    field->DeactivateInputField();
    field->DoStateTransition(ui::SelectionState::Normal, true);
    EXPECT_FLOAT_EQ(tint(), 1.0f);
}

TEST_F(KeyboardFieldTest, CancelRestoresTheTextFromBeforeTheEdit)
{
    inputtests::Shell& shell = inputtests::GetShell();
    SetText("old");
    Tap();
    shell.text = "new";
    field->LateUpdate();
    EXPECT_EQ(TextOf(), "new");
    shell.status = 2;
    field->LateUpdate();
    EXPECT_TRUE(field->get_wasCanceled());
    EXPECT_EQ(TextOf(), "old");
    EXPECT_EQ(s_Ended, (std::vector<std::string>{"old"}));
    shell.status = 0;
}

TEST_F(KeyboardFieldTest, ALineBreakInASubmitFieldEndsTheEditWithTheTextBeforeIt)
{
    inputtests::Shell& shell = inputtests::GetShell();
    field->set_lineType(InputLineType::MultiLineSubmit);
    Tap();
    shell.text = "line\rmore";
    field->LateUpdate();
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_EQ(shell.text, "line");
    EXPECT_EQ(s_Ended, (std::vector<std::string>{"line"}));
}

TEST_F(KeyboardFieldTest, AReadOnlyFieldWritesItsTextBackOverKeyboardEdits)
{
    inputtests::Shell& shell = inputtests::GetShell();
    SetText("fixed");
    field->set_readOnly(true);
    Tap();
    shell.text = "typed";
    field->LateUpdate();
    EXPECT_EQ(shell.text, "fixed");
    EXPECT_EQ(TextOf(), "fixed");
    field->Append(u'x'); // typing in place is for platforms without the keyboard
    EXPECT_EQ(TextOf(), "fixed");
}

TEST_F(KeyboardFieldTest, ThePlaceholderShowsOnlyWhileTheTextIsEmpty)
{
    auto* hint = MakeGraphic<ui::Text>("Hint", static_cast<RectTransform*>(field->get_transform()));
    field->set_placeholder(hint);
    field->ForceLabelRefresh();
    EXPECT_TRUE(hint->get_enabled());
    SetText("x");
    EXPECT_FALSE(hint->get_enabled());
}

// A focused single-line field in DejaVu Sans over a text rect narrower than its text, editing
// in place. Which characters fit is worked out here from the widths a generator of the same
// settings gives each character.
class FieldWindowTest : public InputFieldTest
{
protected:
    void SetUp() override
    {
        InputFieldTest::SetUp();
        device.SetUp();
        native = CreateObjectFromCode<TextRendering::Font>();
        LoadDejaVuSans(*native, *CreateObjectFromCode<Texture2D>(), 16);
        font = vexrt::New<VexalEngine::Font>();
        Scripting::ConnectScriptingWrapperToObject(font, native);
        text = MakeGraphic<ui::Text>("Label", static_cast<RectTransform*>(field->get_transform()), {60, 30});
        text->set_font(font);
        field->set_textComponent(text);
        SetText(kText);
        field->ActivateInputField();
        field->LateUpdate();
        ASSERT_TRUE(field->get_isFocused());
    }
    void TearDown() override
    {
        InputFieldTest::TearDown();
        DestroyObjectHighLevel(native);
        device.TearDown();
    }
    std::vector<float> Widths()
    {
        auto* gen = vexrt::New<VexalEngine::TextGenerator>();
        gen->Ctor();
        auto settings = text->GetGenerationSettings(Vector2{60, 30});
        settings.generateOutOfBounds = true;
        gen->Populate(vexrt::NewStringUTF8(kText), settings);
        std::vector<float> widths;
        for (int32_t i = 0; i < gen->get_characterCountVisible(); ++i)
            widths.push_back(gen->get_characters()->get_Item(i).charWidth);
        return widths;
    }
    static constexpr const char* kText = "abcdefghijklmnopqrst";
    DeviceScope device;
    TextRendering::Font* native = nullptr;
    VexalEngine::Font* font = nullptr;
    ui::Text* text = nullptr;
};

TEST_F(FieldWindowTest, TheWindowShowsTheTailAtTheCaretAndScrollsOneCharacterAsTheCaretMovesLeft)
{
    const std::vector<float> widths = Widths();
    ASSERT_EQ(widths.size(), 20u);
    field->MoveTextEnd(false);
    int32_t start = 20;
    for (float sum = 0; start > 0 && sum + widths[size_t(start - 1)] <= 60.0f; --start)
        sum += widths[size_t(start - 1)];
    ASSERT_GT(start, 0); // the text is wider than its rect
    EXPECT_EQ(field->get_visibleStart(), start);
    EXPECT_EQ(field->get_visibleEnd(), 20);
    EXPECT_EQ(Utf8(text->get_text()), std::string(kText).substr(size_t(start)));
    for (int32_t caret = 19; caret >= start; --caret)
    {
        field->ProcessKey(276, 0, 0);
        field->ForceLabelRefresh();
    }
    EXPECT_EQ(field->get_visibleStart(), start); // still inside the window
    field->ProcessKey(276, 0, 0);
    field->ForceLabelRefresh();
    EXPECT_EQ(field->get_visibleStart(), start - 1);
    EXPECT_EQ(field->get_caretPosition(), start - 1);
}

TEST_F(FieldWindowTest, TheCaretBlinksOnForTheFirstHalfOfEachPeriod)
{
    field->set_caretBlinkRate(1); // a period of 1 s
    field->ForceLabelRefresh();   // the phase starts again now
    std::vector<bool> seen;
    for (int i = 0; i < 6; ++i)
    {
        NextFrame(0.2);
        seen.push_back(field->get_caretVisible());
    }
    // 0.2, 0.4 on; 0.6, 0.8 off; 1.0 s a new period (1.0 itself sits on the edge, so 1.2).
    EXPECT_TRUE(seen[0] && seen[1]);
    EXPECT_FALSE(seen[2] || seen[3]);
    EXPECT_TRUE(seen[5]);
}

TEST_F(FieldWindowTest, DraggingLeftOfASingleLineFieldScrollsOneCharacterEveryTwentiethOfASecond)
{
    field->set_caretPosition(15);
    field->ForceLabelRefresh();
    auto* data = PointerEventData::Create(system);
    data->button = InputButton::Left;
    const auto screenAt = [&](float x) {
        return VexalEngine::RectTransformUtility::WorldToScreenPoint(nullptr, text->get_transform()->TransformPoint(Vector3{x, 0, 0}));
    };
    data->position = screenAt(-100); // well left of the 60-wide text rect
    field->OnBeginDrag(data);
    field->OnDrag(data);
    const int32_t first = field->get_selectionFocusPosition(); // the drag's own placement, then one step at once
    std::vector<int32_t> steps;
    for (int i = 0; i < 4; ++i)
    {
        NextFrame(0.06); // real time: each frame is past one 0.05 s wait
        steps.push_back(first - field->get_selectionFocusPosition());
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 3, 4}));
    field->OnEndDrag(data);
    NextFrame(0.06);
    EXPECT_EQ(first - field->get_selectionFocusPosition(), 4); // no scrolling once the drag ends
}

TEST_F(FieldWindowTest, APasswordShowsOneAsteriskPerCharacter)
{
    field->set_contentType(InputContentType::Password);
    field->DeactivateInputField();
    SetText("abc");
    EXPECT_EQ(Utf8(text->get_text()), "***");
}

TEST_F(FieldWindowTest, AMultiLineFieldScrollsByWholeLines)
{
    field->DeactivateInputField();
    field->set_lineType(InputLineType::MultiLineNewline);
    SetText("a\nb\nc\nd\ne");
    field->ActivateInputField();
    field->LateUpdate();
    field->MoveTextEnd(false);
    // The lines that fit over the last one, its leading counted, from a generator of the same
    // settings.
    auto* gen = vexrt::New<VexalEngine::TextGenerator>();
    gen->Ctor();
    auto settings = text->GetGenerationSettings(Vector2{60, 30});
    settings.generateOutOfBounds = true;
    gen->Populate(field->get_text(), settings);
    ASSERT_EQ(gen->get_lineCount(), 5);
    auto line = [gen](int32_t i) { return gen->get_lines()->get_Item(i); };
    const float bottom = line(4).topY - float(line(4).height) + line(4).leading;
    int32_t first = 4;
    while (first > 0 && line(first - 1).topY - bottom <= 30.0f)
        --first;
    ASSERT_GT(first, 0); // five lines do not fit
    EXPECT_EQ(field->get_visibleStart(), line(first).startCharIdx);
    EXPECT_EQ(field->get_visibleEnd(), 9);
    // Up past the window's first line: the window starts at the caret's line.
    for (int32_t l = 4; l >= first; --l)
        field->ProcessKey(273, 0, 0);
    field->ForceLabelRefresh();
    EXPECT_EQ(field->get_visibleStart(), line(first - 1).startCharIdx);
}

// Down keeps the caret's column on the line below, extends a selection with shift, and from
// the last line goes to the end of the text.
TEST_F(FieldWindowTest, DownInAMultiLineFieldKeepsTheColumnOnTheLineBelow)
{
    field->DeactivateInputField();
    field->set_lineType(InputLineType::MultiLineNewline);
    SetText("aa\naa\naa");
    field->ActivateInputField();
    field->LateUpdate();
    field->set_caretPosition(1); // after the first 'a'
    field->ForceLabelRefresh();
    field->ProcessKey(274, 0, 0);
    EXPECT_EQ(field->get_caretPosition(), 4);
    field->ProcessKey(274, kShift, 0);
    EXPECT_EQ(field->get_selectionAnchorPosition(), 4);
    EXPECT_EQ(field->get_selectionFocusPosition(), 7);
    EXPECT_EQ(Utf8(field->SelectedText()), "a\na");
    field->ProcessKey(274, 0, 0);
    EXPECT_EQ(field->get_caretPosition(), 8);
    EXPECT_EQ(field->get_selectionAnchorPosition(), field->get_selectionFocusPosition());
}

// The caret is one quad of the caret's width at its character and as high as its line; a
// selection is one quad over the selected characters of the line.
TEST_F(FieldWindowTest, TheCaretAndTheSelectionAreDrawnOverTheirCharacters)
{
    field->set_caretBlinkRate(0); // never blinks off
    field->set_caretWidth(2);
    SetText("abcd");
    field->set_caretPosition(1);
    NextFrame();
    const vexrt::FieldInfo* meshField = vexrt::FindField(vexrt::ClassOf<InputField>(), "caretMesh");
    ASSERT_NE(meshField, nullptr);
    const auto quadXs = [&] {
        auto* mesh = *reinterpret_cast<VexalEngine::Mesh**>(reinterpret_cast<char*>(field) + meshField->offset);
        std::vector<float> xs;
        auto* vertices = mesh ? mesh->get_vertices() : nullptr;
        for (uint32_t i = 0; vertices && i < vertices->Length(); ++i)
            xs.push_back(vertices->Elements()[i].x);
        return xs;
    };
    VexalEngine::TextGenerator* gen = text->get_cachedTextGenerator();
    ASSERT_EQ(gen->get_lineCount(), 1);
    const float ppu = text->get_pixelsPerUnit(), offset = text->PixelAdjustPoint(Vector2{0, 0}).x;
    const auto cursorX = [&](int32_t i) { return gen->get_characters()->get_Item(i).cursorPos.x / ppu + offset; };
    const float b = cursorX(1);
    EXPECT_EQ(quadXs(), (std::vector<float>{b, b + 2, b + 2, b}));

    field->ProcessKey(275, kShift, 0);
    field->ProcessKey(275, kShift, 0); // "bc"
    ASSERT_EQ(Utf8(field->SelectedText()), "bc");
    field->ForceLabelRefresh();
    NextFrame();
    const VexalEngine::UICharInfo c = gen->get_characters()->get_Item(2);
    const float end = (c.cursorPos.x + c.charWidth) / ppu + offset;
    EXPECT_EQ(quadXs(), (std::vector<float>{b, end, end, b}));
}

// A script may destroy the caret's object: the field then neither touches it nor keeps it.
TEST_F(FieldWindowTest, ADestroyedCaretIsLeftAloneWhenTheFieldIsDisabledAndMadeAgainOnTheNextRebuild)
{
    LoggedExceptions logged;
    NextFrame();
    VexalEngine::CanvasRenderer* caret = field->get_caretRenderer();
    ASSERT_TRUE(VexalEngine::Object::op_Implicit(caret));
    DestroyObjectHighLevel(::Object::IDToPointer(OwnGameObject(caret)->GetInstanceID()));
    ASSERT_FALSE(VexalEngine::Object::op_Implicit(caret));
    field->set_enabled(false);
    EXPECT_TRUE(logged.Empty()) << logged.First();

    field->set_enabled(true);
    field->ActivateInputField();
    field->LateUpdate();
    NextFrame();
    EXPECT_TRUE(logged.Empty()) << logged.First();
    EXPECT_TRUE(VexalEngine::Object::op_Implicit(field->get_caretRenderer()));
}

// The managed serializer reads a field's data under each name of its former-name attributes.
TEST(InputFieldFormerNames, EachRenamedFieldCarriesItsOldNames)
{
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"textComponent", {"text"}},
        {"characterValidation", {"validation"}},
        {"onEndEdit", {"onSubmit", "m_OnSubmit", "m_EndEdit"}},
        {"onValueChanged", {"onValueChange", "m_OnValueChange"}},
        {"textValue", {"mValue"}},
    };
    for (const auto& [field, want] : cases)
    {
        const vexrt::FieldInfo* info = vexrt::FindField(vexrt::ClassOf<InputField>(), field);
        ASSERT_NE(info, nullptr) << field;
        std::vector<std::string> names;
        for (uint32_t i = 0; i < info->attributeCount; ++i)
        {
            if (!vexrt::IsSubclassOf(info->attributes[i].klass, vexrt::ClassOf<VexalEngine::FormerlySerializedAsAttribute>()))
                continue;
            vexrt::Exception* failure = nullptr;
            auto* attribute = static_cast<VexalEngine::FormerlySerializedAsAttribute*>(vexrt::NewObjectWithConstructor(info->attributes[i].klass, &failure));
            ASSERT_EQ(failure, nullptr) << field;
            names.push_back(Utf8(attribute->get_oldName()));
        }
        EXPECT_EQ(names, want) << field;
    }
}
} // namespace
} // namespace uitests
