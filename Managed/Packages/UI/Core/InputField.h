// The editable text widget: its text and the presets that choose how characters are checked,
// the caret and selection over an anchor and a focus, the editing operations and keys, the
// clipboard, the label window shown around the caret with the caret and selection drawn
// behind it, and focus through the touch-screen keyboard or, where none exists, key events.
#pragma once
#include "Managed/Engine/TouchScreenKeyboard.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Packages/UI/Core/Selectable.h"
#include "Managed/Packages/UI/Core/Text.h"
#include "Managed/Packages/UI/Layout/LayoutInterfaces.h"

namespace VexalEngine
{
class Event;
} // namespace VexalEngine

namespace VexalEngine::UI
{
#define VX_VALUES_InputContentType(V) \
    V(Standard, 0) \
    V(Autocorrected, 1) \
    V(IntegerNumber, 2) \
    V(DecimalNumber, 3) \
    V(Alphanumeric, 4) \
    V(Name, 5) \
    V(EmailAddress, 6) \
    V(Password, 7) \
    V(Pin, 8) \
    V(Custom, 9)
VX_ENUM(InputContentType, int32_t, "VexalEngine.UI", "ContentType", kUIImage)
#define VX_VALUES_InputType(V) V(Standard, 0) V(AutoCorrect, 1) V(Password, 2)
VX_ENUM(InputType, int32_t, "VexalEngine.UI", "InputType", kUIImage)
#define VX_VALUES_InputLineType(V) V(SingleLine, 0) V(MultiLineSubmit, 1) V(MultiLineNewline, 2)
VX_ENUM(InputLineType, int32_t, "VexalEngine.UI", "LineType", kUIImage)
#define VX_VALUES_CharacterValidation(V) V(None, 0) V(Integer, 1) V(Decimal, 2) V(Alphanumeric, 3) V(Name, 4) V(EmailAddress, 5)
VX_ENUM(CharacterValidation, int32_t, "VexalEngine.UI", "CharacterValidation", kUIImage)
#define VX_VALUES_EditState(V) V(Continue, 0) V(Finish, 1)
VX_ENUM(EditState, int32_t, "VexalEngine.UI", "EditState", kUIImage)

// (text so far, insertion index, character) -> the character to insert, 0 to refuse it.
using ValidateInputHandler = vexrt::Func<char16_t(vexrt::String*, int32_t, char16_t)>;

#define VX_MEMBERS_EndEditEvent(F, S, M, X) M(".ctor", &EndEditEvent::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class EndEditEvent : public Events::VexalEvent<vexrt::String*>
{
    VX_CLASS(EndEditEvent, Events::VexalEvent<vexrt::String*>, "VexalEngine.UI", "EndEditEvent", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { VexalEvent<vexrt::String*>::Ctor(); }
};

#define VX_MEMBERS_ValueChangedEvent(F, S, M, X) M(".ctor", &ValueChangedEvent::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class ValueChangedEvent : public Events::VexalEvent<vexrt::String*>
{
    VX_CLASS(ValueChangedEvent, Events::VexalEvent<vexrt::String*>, "VexalEngine.UI", "ValueChangedEvent", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { VexalEvent<vexrt::String*>::Ctor(); }
};

// Names the fields were stored under before.
#define VX_MEMBERS_FormerlyTextAttribute(F, S, M, X) M(".ctor", &FormerlyTextAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyTextAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyTextAttribute, FormerlySerializedAsAttribute, "VexalEngine.UI", "FormerlyTextAttribute", kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("text")); }
};
#define VX_MEMBERS_FormerlyValidationAttribute(F, S, M, X) M(".ctor", &FormerlyValidationAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyValidationAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyValidationAttribute, FormerlySerializedAsAttribute, "VexalEngine.UI", "FormerlyValidationAttribute", kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("validation")); }
};
#define VX_MEMBERS_FormerlyOnSubmitAttribute(F, S, M, X) M(".ctor", &FormerlyOnSubmitAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyOnSubmitAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyOnSubmitAttribute, FormerlySerializedAsAttribute, "VexalEngine.UI", "FormerlyOnSubmitAttribute", kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("onSubmit")); }
};
#define VX_MEMBERS_FormerlyMOnSubmitAttribute(F, S, M, X) M(".ctor", &FormerlyMOnSubmitAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyMOnSubmitAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyMOnSubmitAttribute, FormerlySerializedAsAttribute, "VexalEngine.UI", "FormerlyMOnSubmitAttribute", kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("m_OnSubmit")); }
};
#define VX_MEMBERS_FormerlyEndEditAttribute(F, S, M, X) M(".ctor", &FormerlyEndEditAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyEndEditAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyEndEditAttribute, FormerlySerializedAsAttribute, "VexalEngine.UI", "FormerlyEndEditAttribute", kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("m_EndEdit")); }
};
#define VX_MEMBERS_FormerlyOnValueChangeAttribute(F, S, M, X) M(".ctor", &FormerlyOnValueChangeAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyOnValueChangeAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyOnValueChangeAttribute, FormerlySerializedAsAttribute, "VexalEngine.UI", "FormerlyOnValueChangeAttribute", kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("onValueChange")); }
};
#define VX_MEMBERS_FormerlyMOnValueChangeAttribute(F, S, M, X) M(".ctor", &FormerlyMOnValueChangeAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyMOnValueChangeAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyMOnValueChangeAttribute, FormerlySerializedAsAttribute, "VexalEngine.UI", "FormerlyMOnValueChangeAttribute", kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("m_OnValueChange")); }
};
#define VX_MEMBERS_FormerlyMValueAttribute(F, S, M, X) M(".ctor", &FormerlyMValueAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyMValueAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyMValueAttribute, FormerlySerializedAsAttribute, "VexalEngine.UI", "FormerlyMValueAttribute", kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("mValue")); }
};

using UIVertexArray4 = vexrt::ArrayOf<UIVertex>;

#define VX_MEMBERS_InputField(F, S, M, X) \
    S(vexrt::ArrayOf<char16_t>*, separators, FieldAttr::Private | FieldAttr::InitOnly) \
    F(TouchScreenKeyboard*, keyboard, FieldAttr::Family) \
    F(Text*, textComponent, FieldAttr::Family, SerializeField, FormerlyTextAttribute) \
    F(Graphic*, placeholder, FieldAttr::Family, SerializeField) \
    F(InputContentType, contentType, FieldAttr::Private, SerializeField) \
    F(InputType, inputType, FieldAttr::Private, SerializeField) \
    F(char16_t, asteriskChar, FieldAttr::Private, SerializeField) \
    F(int32_t, keyboardType, FieldAttr::Private, SerializeField) \
    F(InputLineType, lineType, FieldAttr::Private, SerializeField) \
    F(bool, hideMobileInput, FieldAttr::Private, SerializeField) \
    F(CharacterValidation, characterValidation, FieldAttr::Private, SerializeField, FormerlyValidationAttribute) \
    F(int32_t, characterLimit, FieldAttr::Private, SerializeField) \
    F(EndEditEvent*, onEndEdit, FieldAttr::Private, SerializeField, FormerlyOnSubmitAttribute, FormerlyMOnSubmitAttribute, FormerlyEndEditAttribute) \
    F(ValueChangedEvent*, onValueChanged, FieldAttr::Private, SerializeField, FormerlyOnValueChangeAttribute, FormerlyMOnValueChangeAttribute) \
    F(ValidateInputHandler*, onValidateInput, FieldAttr::Private, SerializeField) \
    F(Color, caretColor, FieldAttr::Private, SerializeField) \
    F(bool, customCaretColor, FieldAttr::Private, SerializeField) \
    F(Color, selectionColor, FieldAttr::Private, SerializeField) \
    F(vexrt::String*, textValue, FieldAttr::Family, SerializeField, FormerlyMValueAttribute) \
    F(float, caretBlinkRate, FieldAttr::Private, SerializeField) \
    F(int32_t, caretWidth, FieldAttr::Private, SerializeField) \
    F(bool, readOnly, FieldAttr::Private, SerializeField) \
    F(int32_t, caretAnchor, FieldAttr::Family) \
    F(int32_t, caretFocus, FieldAttr::Family) \
    F(RectTransform*, caretRectTransform, FieldAttr::Private) \
    F(UIVertexArray4*, caretVertices, FieldAttr::Family) \
    F(TextGenerator*, inputTextGenerator, FieldAttr::Private) \
    F(CanvasRenderer*, caretRenderer, FieldAttr::Private) \
    F(bool, labelRefreshGuard, FieldAttr::Private) \
    F(Mesh*, caretMesh, FieldAttr::Family) \
    F(bool, allowInput, FieldAttr::Private) \
    F(bool, activationPending, FieldAttr::Private) \
    F(bool, dragging, FieldAttr::Private) \
    F(bool, dragOutside, FieldAttr::Private) \
    F(bool, caretVisible, FieldAttr::Family) \
    F(CoroutineHandle*, blinkCoroutine, FieldAttr::Private) \
    F(float, blinkStartTime, FieldAttr::Private) \
    F(int32_t, visibleStart, FieldAttr::Family) \
    F(int32_t, visibleEnd, FieldAttr::Family) \
    F(CoroutineHandle*, dragCoroutine, FieldAttr::Private) \
    F(vexrt::String*, originalText, FieldAttr::Private) \
    F(bool, wasCanceled, FieldAttr::Private) \
    F(bool, keepHighlighted, FieldAttr::Private) \
    F(WaitForSecondsRealtime*, dragWait, FieldAttr::Private) \
    F(vexrt::Object*, guiEvent, FieldAttr::Private | FieldAttr::InitOnly) \
    M(".ctor", &InputField::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_text", &InputField::get_text, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_text", &InputField::set_text, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_isFocused", &InputField::get_isFocused, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_textComponent", &InputField::get_textComponent, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_textComponent", &InputField::set_textComponent, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_onEndEdit", &InputField::get_onEndEdit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_onValueChanged", &InputField::get_onValueChanged, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_contentType", &InputField::get_contentType, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_contentType", &InputField::set_contentType, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_caretPosition", &InputField::get_caretPosition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_caretPosition", &InputField::set_caretPosition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("MoveTextStart", &InputField::MoveTextStart, MethodAttr::Public) \
    M("MoveTextEnd", &InputField::MoveTextEnd, MethodAttr::Public) \
    M("ForceLabelRefresh", &InputField::ForceLabelRefresh, MethodAttr::Public) \
    M("ActivateInputField", &InputField::ActivateInputField, MethodAttr::Public) \
    M("DeactivateInputField", &InputField::DeactivateInputField, MethodAttr::Public) \
    M("LateUpdate", &InputField::LateUpdate, kHandler) \
    M("OnUpdateSelected", &InputField::OnUpdateSelected, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBeginDrag", &InputField::OnBeginDrag, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnDrag", &InputField::OnDrag, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnEndDrag", &InputField::OnEndDrag, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPointerClick", &InputField::OnPointerClick, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnSubmit", &InputField::OnSubmit, MethodAttr::Public | MethodAttr::Virtual) \
    M("Rebuild", &InputField::Rebuild, MethodAttr::Public | MethodAttr::Virtual) \
    X(EventHandlers<IUpdateSelectedHandler, IBeginDragHandler, IDragHandler, IEndDragHandler, IPointerClickHandler, ISubmitHandler>) \
    X(vexrt::Implements<ICanvasElement>) \
    X(vexrt::Implements<ILayoutElement>)
class InputField : public Selectable
{
    VX_CLASS(InputField, Selectable, "VexalEngine.UI", "InputField", kUIImage, TypeAttr::Public)
    void Ctor();

    // The longest text typing produces.
    static constexpr int32_t kMaxTypedLength = 16382;

    vexrt::String* get_text() { return textValue; }
    void set_text(vexrt::String* value);
    float get_caretBlinkRate() const { return caretBlinkRate; }
    void set_caretBlinkRate(float value);
    int32_t get_caretWidth() const { return caretWidth; }
    void set_caretWidth(int32_t value);
    Text* get_textComponent() { return textComponent; }
    void set_textComponent(Text* value);
    Graphic* get_placeholder() { return placeholder; }
    void set_placeholder(Graphic* value) { placeholder = value; }
    Color get_caretColor();
    void set_caretColor(Color value);
    bool get_customCaretColor() const { return customCaretColor; }
    void set_customCaretColor(bool value);
    Color get_selectionColor() const { return selectionColor; }
    void set_selectionColor(Color value);
    EndEditEvent* get_onEndEdit() { return onEndEdit; }
    void set_onEndEdit(EndEditEvent* value) { onEndEdit = value; }
    ValueChangedEvent* get_onValueChanged() { return onValueChanged; }
    void set_onValueChanged(ValueChangedEvent* value) { onValueChanged = value; }
    // The older name of onValueChanged.
    [[deprecated("onValueChange has been renamed to onValueChanged")]] ValueChangedEvent* get_onValueChange() { return onValueChanged; }
    [[deprecated("onValueChange has been renamed to onValueChanged")]] void set_onValueChange(ValueChangedEvent* value) { onValueChanged = value; }
    ValidateInputHandler* get_onValidateInput() { return onValidateInput; }
    void set_onValidateInput(ValidateInputHandler* value) { onValidateInput = value; }
    int32_t get_characterLimit() const { return characterLimit; }
    void set_characterLimit(int32_t value);
    InputContentType get_contentType() const { return contentType; }
    void set_contentType(InputContentType value);
    InputLineType get_lineType() const { return lineType; }
    void set_lineType(InputLineType value);
    InputType get_inputType() const { return inputType; }
    void set_inputType(InputType value);
    int32_t get_keyboardType() const { return keyboardType; }
    void set_keyboardType(int32_t value);
    CharacterValidation get_characterValidation() const { return characterValidation; }
    void set_characterValidation(CharacterValidation value);
    bool get_readOnly() const { return readOnly; }
    void set_readOnly(bool value) { readOnly = value; }
    char16_t get_asteriskChar() const { return asteriskChar; }
    void set_asteriskChar(char16_t value);
    bool get_multiLine() const { return lineType == InputLineType::MultiLineSubmit || lineType == InputLineType::MultiLineNewline; }
    bool get_isFocused() const { return allowInput; }
    bool get_wasCanceled() const { return wasCanceled; }
    TouchScreenKeyboard* get_touchScreenKeyboard() { return keyboard; }
    bool get_mobileInputHidden();
    void set_mobileInputHidden(bool value) { hideMobileInput = value; }
    bool get_activatesOnSelect() { return Application::get_platform() != 31; }
    int32_t get_caretPosition() { return caretFocus + CompositionLength(); }
    void set_caretPosition(int32_t value);
    int32_t get_selectionAnchorPosition() { return caretAnchor + CompositionLength(); }
    void set_selectionAnchorPosition(int32_t value);
    int32_t get_selectionFocusPosition() { return caretFocus + CompositionLength(); }
    void set_selectionFocusPosition(int32_t value);

    void MoveTextStart(bool shift);
    void MoveTextEnd(bool shift);
    void SelectAll();
    void ForceLabelRefresh() { RefreshLabel(); }
    // One queued GUI event (the GUI event record of the immediate-mode GUI).
    void ProcessEvent(Event* e) { ProcessKey(e); }
    void ActivateInputField();
    void DeactivateInputField();
    // True where the platform has no touch-screen keyboard: key events edit the field itself.
    static bool EditsInPlace() { return !TouchScreenKeyboard::get_isSupported(); }

    virtual void Append(vexrt::String* input);
    virtual void Append(char16_t input);
    // The built-in check of one typed character (0 refuses it).
    char16_t Validate(vexrt::String* text, int32_t pos, char16_t ch);
    EditState ProcessKey(Event* e);
    // The key table over one key-down's key code, modifier bits and character.
    EditState ProcessKey(int32_t keyCode, int32_t modifiers, char16_t character);
    vexrt::String* SelectedText();
    vexrt::String* CompositionString();

    void OnSelect(BaseEventData* eventData) override;
    void OnDeselect(BaseEventData* eventData) override;
    void OnPointerDown(PointerEventData* eventData) override;
    virtual void OnUpdateSelected(BaseEventData* eventData);
    virtual void OnBeginDrag(PointerEventData* eventData);
    virtual void OnDrag(PointerEventData* eventData);
    virtual void OnEndDrag(PointerEventData* eventData);
    virtual void OnPointerClick(PointerEventData* eventData);
    virtual void OnSubmit(BaseEventData* eventData);
    void DoStateTransition(SelectionState state, bool instant) override;
    void LateUpdate();

    // Canvas element: the caret and selection mesh in the late pre-render phase.
    virtual void Rebuild(CanvasUpdate update);
    void LayoutComplete() {}
    void GraphicUpdateComplete() {}
    Transform* get_transform() { return static_cast<Transform*>(Component::get_transform()); }
    bool IsDestroyed() { return UIBehaviour::IsDestroyed(); }

    // Layout element: the preferred sizes of the whole text.
    void CalculateLayoutInputHorizontal() {}
    void CalculateLayoutInputVertical() {}
    float get_minWidth() { return 0; }
    float get_preferredWidth();
    float get_flexibleWidth() { return -1; }
    float get_minHeight() { return 0; }
    float get_preferredHeight();
    float get_flexibleHeight() { return -1; }
    int32_t get_layoutPriority() { return 1; }

    void RefreshLabel();
    void MarkCaretGeometryDirty();
    void RefreshCaretMaterial();
    int32_t get_visibleStart() const { return visibleStart; }
    int32_t get_visibleEnd() const { return visibleEnd; }
    bool get_caretVisible() const { return caretVisible; }
    CanvasRenderer* get_caretRenderer() { return caretRenderer; }
    int32_t CharacterIndexAt(Vector2 point);
    int32_t LineAt(Vector2 point, TextGenerator* gen);
    Vector2 ScreenToLocal(Vector2 screen);
    bool IsSelectionInView();
    // Fills the caret or selection mesh as the late pre-render phase does.
    void FillCaretMesh(Mesh* mesh);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    int32_t CompositionLength();
    void ClampPosition(int32_t& pos);
    bool HasSelection() { return get_selectionAnchorPosition() != get_selectionFocusPosition(); }
    void SetAnchorPosition(int32_t value)
    {
        caretAnchor = value;
        ClampPosition(caretAnchor);
    }
    void SetFocusPosition(int32_t value)
    {
        caretFocus = value;
        ClampPosition(caretFocus);
    }
    void ApplyContentType();
    void ApplyHorizontalOverflow();
    void SwitchToCustom();
    // Through the field's own validator when set, else the built-in one when a validation is set.
    char16_t Check(vexrt::String* textSoFar, int32_t pos, char16_t ch);
    void Insert(char16_t c);
    void Delete();
    void Backspace();
    void DeleteForward();
    // Both ends to the smaller or the larger of the two positions.
    void CollapseSelection(bool toLarger);
    // The focus to the position; without shift the anchor too.
    void MoveCaretTo(int32_t position, bool shift);
    void MoveLeft(bool shift, bool ctrl);
    void MoveRight(bool shift, bool ctrl);
    void MoveUp(bool shift, bool goToFirstChar);
    void MoveDown(bool shift, bool goToLastChar);
    int32_t PreviousWordStart();
    int32_t NextWordStart();
    void OnFocus() { SelectAll(); }
    bool CanDisplayChar(char16_t c);
    void NotifyValueChanged();
    void NotifyEndEdit();

    int32_t LineOfCharacter(TextGenerator* gen, int32_t pos);
    int32_t LineStartIndex(TextGenerator* gen, int32_t line);
    int32_t LineEndIndex(TextGenerator* gen, int32_t line);
    int32_t PositionOnLineAbove(int32_t pos, bool goToFirstChar);
    int32_t PositionOnLineBelow(int32_t pos, bool goToLastChar);
    void ScrollToCaret(int32_t caretPos);

    void ShowCaret();
    void StartCaretBlink();
    vexrt::Coroutine BlinkCaret();
    void UpdateCaretGeometry();
    void SyncCaretTransform();
    void BuildCaretQuad(VertexHelper* vbo, Vector2 roundingOffset);
    void BuildSelectionQuads(VertexHelper* vbo, Vector2 roundingOffset);

    void BeginEditing();
    bool CanDrag(PointerEventData* eventData);
    vexrt::Coroutine ScrollWhileDraggingOutside(PointerEventData* eventData);
    void ReadSelectionFromKeyboard();
    BaseInput* CurrentInput();
};
} // namespace VexalEngine::UI
