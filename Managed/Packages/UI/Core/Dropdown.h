// The drop-down: one chosen option shown in a caption, and a pop-up list cloned from a template
// (one toggle per option, in a canvas that sorts above the rest, over a full-screen blocker that
// closes it) from which a pick sets the value.
#pragma once
#include "Managed/Packages/UI/Core/Image.h"
#include "Managed/Packages/UI/Core/Text.h"
#include "Managed/Packages/UI/Core/Toggle.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_DropdownOption(F, S, M, X) \
    F(vexrt::String*, text, FieldAttr::Private, SerializeField) \
    F(Sprite*, image, FieldAttr::Private, SerializeField) \
    M(".ctor", static_cast<void (DropdownOption::*)()>(&DropdownOption::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName)
class DropdownOption : public vexrt::Object
{
    VX_CLASS(DropdownOption, vexrt::Object, "VexalEngine.UI", "DropdownOption", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() {}
    void Ctor(vexrt::String* optionText) { text = optionText; }
    void Ctor(Sprite* optionImage) { image = optionImage; }
    void Ctor(vexrt::String* optionText, Sprite* optionImage)
    {
        text = optionText;
        image = optionImage;
    }
    static DropdownOption* Make(vexrt::String* optionText, Sprite* optionImage)
    {
        auto* option = vexrt::New<DropdownOption>();
        option->Ctor(optionText, optionImage);
        return option;
    }
    vexrt::String* get_text() { return text; }
    void set_text(vexrt::String* value) { text = value; }
    Sprite* get_image() { return image; }
    void set_image(Sprite* value) { image = value; }
};

using DropdownOptions = vexrt::List<DropdownOption*>;

#define VX_MEMBERS_DropdownOptionList(F, S, M, X) \
    F(DropdownOptions*, options, FieldAttr::Private, SerializeField) \
    M(".ctor", &DropdownOptionList::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class DropdownOptionList : public vexrt::Object
{
    VX_CLASS(DropdownOptionList, vexrt::Object, "VexalEngine.UI", "DropdownOptionList", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { options = vexrt::New<DropdownOptions>(); }
    DropdownOptions* get_options() { return options; }
    void set_options(DropdownOptions* value) { options = value; }
};

#define VX_MEMBERS_DropdownEvent(F, S, M, X) M(".ctor", &DropdownEvent::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class DropdownEvent : public Events::VexalEvent<int32_t>
{
    VX_CLASS(DropdownEvent, Events::VexalEvent<int32_t>, "VexalEngine.UI", "DropdownEvent", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { VexalEvent<int32_t>::Ctor(); }
};

#define VX_MEMBERS_DropdownItem(F, S, M, X) \
    F(Text*, text, FieldAttr::Private, SerializeField) \
    F(Image*, image, FieldAttr::Private, SerializeField) \
    F(RectTransform*, rectTransform, FieldAttr::Private, SerializeField) \
    F(Toggle*, toggle, FieldAttr::Private, SerializeField) \
    M("OnPointerEnter", &DropdownItem::OnPointerEnter, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnCancel", &DropdownItem::OnCancel, MethodAttr::Public | MethodAttr::Virtual) \
    X(EventHandlers<IPointerEnterHandler, ICancelHandler>)
// One row of a shown list, added at run time to the template's item toggle.
class DropdownItem : public MonoBehaviour
{
    VX_CLASS(DropdownItem, MonoBehaviour, "VexalEngine.UI", "DropdownItem", kUIImage, TypeAttr::Public)
    Text* get_text() { return text; }
    void set_text(Text* value) { text = value; }
    Image* get_image() { return image; }
    void set_image(Image* value) { image = value; }
    RectTransform* get_rectTransform() { return rectTransform; }
    void set_rectTransform(RectTransform* value) { rectTransform = value; }
    Toggle* get_toggle() { return toggle; }
    void set_toggle(Toggle* value) { toggle = value; }
    virtual void OnPointerEnter(PointerEventData* eventData);
    virtual void OnCancel(BaseEventData* eventData);
};

class Dropdown;
#define VX_MEMBERS_DropdownItemSelection(F, S, M, X) \
    F(DropdownItem*, item, FieldAttr::Public) \
    F(Dropdown*, owner, FieldAttr::Public)
// The listener of one item's toggle: picks that item whatever the toggle's new state.
class DropdownItemSelection : public vexrt::Object
{
    VX_CLASS(DropdownItemSelection, vexrt::Object, "VexalEngine.UI", "DropdownItemSelection", kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void OnToggle(bool);
};

using FloatTweenRunner = TweenRunner<FloatTween>;
using DropdownItems = vexrt::List<DropdownItem*>;

#define VX_MEMBERS_Dropdown(F, S, M, X) \
    S(DropdownOption*, noOptionData, FieldAttr::Private | FieldAttr::InitOnly) \
    F(RectTransform*, templateRect, FieldAttr::Private, SerializeField) \
    F(Text*, captionText, FieldAttr::Private, SerializeField) \
    F(Image*, captionImage, FieldAttr::Private, SerializeField) \
    F(Text*, itemText, FieldAttr::Private, SerializeField) \
    F(Image*, itemImage, FieldAttr::Private, SerializeField) \
    F(int32_t, value, FieldAttr::Private, SerializeField) \
    F(DropdownOptionList*, options, FieldAttr::Private, SerializeField) \
    F(DropdownEvent*, onValueChanged, FieldAttr::Private, SerializeField) \
    F(GameObject*, listObject, FieldAttr::Private) \
    F(GameObject*, blocker, FieldAttr::Private) \
    F(DropdownItems*, items, FieldAttr::Private) \
    F(FloatTweenRunner*, alphaTweenRunner, FieldAttr::Private) \
    F(bool, templateValid, FieldAttr::Private) \
    M(".ctor", &Dropdown::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_value", &Dropdown::get_value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_value", &Dropdown::set_value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("RefreshShownValue", &Dropdown::RefreshShownValue, MethodAttr::Public) \
    M("Show", &Dropdown::Show, MethodAttr::Public) \
    M("Hide", &Dropdown::Hide, MethodAttr::Public) \
    M("OnPointerClick", &Dropdown::OnPointerClick, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnSubmit", &Dropdown::OnSubmit, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnCancel", &Dropdown::OnCancel, MethodAttr::Public | MethodAttr::Virtual) \
    X(EventHandlers<IPointerClickHandler, ISubmitHandler, ICancelHandler>)
class Dropdown : public Selectable
{
    VX_CLASS(Dropdown, Selectable, "VexalEngine.UI", "Dropdown", kUIImage, TypeAttr::Public)
    void Ctor();

    // The list fades in and out over this much real time.
    static constexpr float kFadeSeconds = 0.15f;
    static constexpr int32_t kListSortingOrder = 30000;

    RectTransform* get_template() { return templateRect; }
    void set_template(RectTransform* value);
    Text* get_captionText() { return captionText; }
    void set_captionText(Text* value);
    Image* get_captionImage() { return captionImage; }
    void set_captionImage(Image* value);
    Text* get_itemText() { return itemText; }
    void set_itemText(Text* value);
    Image* get_itemImage() { return itemImage; }
    void set_itemImage(Image* value);
    DropdownOptions* get_options() { return options->get_options(); }
    void set_options(DropdownOptions* value);
    DropdownEvent* get_onValueChanged() { return onValueChanged; }
    void set_onValueChanged(DropdownEvent* value) { onValueChanged = value; }
    int32_t get_value() const { return value; }
    void set_value(int32_t index);
    GameObject* get_listObject() { return listObject; }
    GameObject* get_blocker() { return blocker; }

    void AddOptions(DropdownOptions* list);
    void AddOptions(vexrt::List<vexrt::String*>* list);
    void AddOptions(vexrt::List<Sprite*>* list);
    void ClearOptions();
    void RefreshShownValue();
    void Show();
    void Hide();
    virtual void OnPointerClick(PointerEventData*) { Show(); }
    virtual void OnSubmit(BaseEventData*) { Show(); }
    virtual void OnCancel(BaseEventData*) { Hide(); }
    // The listener of every item's toggle.
    void SelectItem(Toggle* toggle);

protected:
    void Awake() override;
    void Start() override { RefreshShownValue(); }
    virtual GameObject* CreateBlocker(Canvas* rootCanvas);
    virtual void DestroyBlocker(GameObject* blockerObject) { Object::Destroy(blockerObject); }
    virtual GameObject* CreateDropdownList(GameObject* templateObject);
    virtual void DestroyDropdownList(GameObject* list) { Object::Destroy(list); }
    virtual DropdownItem* CreateItem(DropdownItem* itemTemplate);
    virtual void DestroyItem(DropdownItem*) {}

private:
    void SetupTemplate();
    DropdownItem* AddItem(DropdownOption* option, bool selected, DropdownItem* itemTemplate, DropdownItems* itemList);
    void FadeListAlpha(float duration, float start, float end);
    void FadeListAlpha(float duration, float end);
    void SetListAlpha(float alpha);
    vexrt::Coroutine DestroyListAfterDelay(float delay);
    template <class T>
    static T* GetOrAddComponent(GameObject* go);
};
} // namespace VexalEngine::UI
