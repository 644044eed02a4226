#include "Managed/Packages/UI/Core/DefaultControls.h"
#include "Managed/Packages/UI/Core/Mask.h"
#include "Managed/Packages/UI/Core/RawImage.h"
#include "Managed/Packages/UI/Core/ScrollRect.h"
#include "Managed/Packages/UI/Core/Slider.h"

namespace VexalEngine::UI
{
namespace
{
using Resources = DefaultControlsResources;
const Vector2 kThick{160, 30}, kThin{160, 20}, kImageSize{100, 100};
const Color kSelectable{1, 1, 1, 1}, kPanel{1, 1, 1, 0.392f};

// Names shared by the roles that recur across controls.
constexpr const char* kBackground = "Background";
constexpr const char* kHandle = "Handle";
constexpr const char* kLabel = "Label";
constexpr const char* kTextName = "Text";
constexpr const char* kViewport = "Viewport";
constexpr const char* kContent = "Content";

vexrt::String* S(const char* s) { return vexrt::NewStringUTF8(s); }
RectTransform* RectOf(GameObject* go) { return static_cast<RectTransform*>(vexrt::Ref(go)->get_transform()); }

void SetLayerRecursively(GameObject* go, int32_t layer)
{
    vexrt::Ref(go)->set_layer(layer);
    auto* t = static_cast<Transform*>(go->get_transform());
    for (int32_t i = 0; i < t->get_childCount(); ++i)
        SetLayerRecursively(static_cast<GameObject*>(static_cast<Transform*>(t->GetChild(i))->get_gameObject()), layer);
}

void SetParentAndAlign(GameObject* child, GameObject* parent)
{
    if (!parent)
        return;
    static_cast<Transform*>(vexrt::Ref(child)->get_transform())->SetParent(static_cast<Transform*>(parent->get_transform()), false);
    SetLayerRecursively(child, parent->get_layer());
}

GameObject* CreateUIElementRoot(const char* name, Vector2 size)
{
    auto* go = vexrt::New<GameObject>();
    go->CtorNamed(S(name));
    go->AddComponent<RectTransform>()->set_sizeDelta(size);
    return go;
}

GameObject* CreateUIObject(const char* name, GameObject* parent)
{
    auto* go = vexrt::New<GameObject>();
    go->CtorNamed(S(name));
    go->AddComponent<RectTransform>();
    SetParentAndAlign(go, parent);
    return go;
}

// A graphic with the canvas renderer it draws through.
template <class G>
G* AddGraphic(GameObject* go)
{
    if (IsNull(vexrt::Ref<GameObject>(go)->GetComponent<CanvasRenderer>()))
        go->AddComponent<CanvasRenderer>();
    return go->AddComponent<G>();
}

void SetDefaultTextValues(Text* text)
{
    vexrt::Ref(text)->set_color(DefaultControls::TextColor());
    text->AssignDefaultFont();
}

// The three greys are read against the block the selectable already has; the block is kept,
// so every factory's selectables use the default colour block.
void SetDefaultColorTransitionValues(Selectable* selectable) { (void)vexrt::Ref(selectable)->get_colors(); }

Image* AddImage(GameObject* go, Sprite* sprite, bool sliced, Color color)
{
    Image* image = AddGraphic<Image>(go);
    image->set_sprite(sprite);
    if (sliced)
        image->set_type(ImageType::Sliced);
    image->set_color(color);
    return image;
}

void Stretch(RectTransform* rect)
{
    vexrt::Ref(rect)->set_anchorMin(Vector2{0, 0});
    rect->set_anchorMax(Vector2{1, 1});
    rect->set_sizeDelta(Vector2{0, 0});
}

void SetOffsets(RectTransform* rect, Vector2 min, Vector2 max)
{
    vexrt::Ref(rect)->set_offsetMin(min);
    rect->set_offsetMax(max);
}

void SetAnchors(RectTransform* rect, Vector2 min, Vector2 max)
{
    vexrt::Ref(rect)->set_anchorMin(min);
    rect->set_anchorMax(max);
}
} // namespace

GameObject* DefaultControls::CreatePanel(Resources resources)
{
    GameObject* root = CreateUIElementRoot("Panel", kThick);
    RectTransform* rect = RectOf(root);
    Stretch(rect);
    rect->set_anchoredPosition(Vector2{0, 0});
    AddImage(root, resources.background, true, kPanel);
    return root;
}

GameObject* DefaultControls::CreateButton(Resources resources)
{
    GameObject* root = CreateUIElementRoot("Button", kThick);
    GameObject* label = CreateUIObject(kTextName, root);
    Image* image = AddImage(root, resources.standard, true, kSelectable);
    Button* button = root->AddComponent<Button>();
    SetDefaultColorTransitionValues(button);
    (void)image;
    Text* text = AddGraphic<Text>(label);
    text->set_text(S("Button"));
    text->set_alignment(TextAnchor(4));
    SetDefaultTextValues(text);
    Stretch(RectOf(label));
    return root;
}

GameObject* DefaultControls::CreateText(Resources)
{
    GameObject* root = CreateUIElementRoot(kTextName, kThick);
    Text* text = AddGraphic<Text>(root);
    text->set_text(S("New Text"));
    SetDefaultTextValues(text);
    return root;
}

GameObject* DefaultControls::CreateImage(Resources)
{
    GameObject* root = CreateUIElementRoot("Image", kImageSize);
    AddGraphic<Image>(root);
    return root;
}

GameObject* DefaultControls::CreateRawImage(Resources)
{
    GameObject* root = CreateUIElementRoot("RawImage", kImageSize);
    AddGraphic<RawImage>(root);
    return root;
}

GameObject* DefaultControls::CreateSlider(Resources resources)
{
    GameObject* root = CreateUIElementRoot("Slider", kThin);
    GameObject* background = CreateUIObject(kBackground, root);
    GameObject* fillArea = CreateUIObject("Fill Area", root);
    GameObject* fill = CreateUIObject("Fill", fillArea);
    GameObject* handleArea = CreateUIObject("Handle Slide Area", root);
    GameObject* handle = CreateUIObject(kHandle, handleArea);

    AddImage(background, resources.background, true, kSelectable);
    RectTransform* backgroundRect = RectOf(background);
    SetAnchors(backgroundRect, Vector2{0, 0.25f}, Vector2{1, 0.75f});
    backgroundRect->set_sizeDelta(Vector2{0, 0});

    RectTransform* fillAreaRect = RectOf(fillArea);
    SetAnchors(fillAreaRect, Vector2{0, 0.25f}, Vector2{1, 0.75f});
    fillAreaRect->set_anchoredPosition(Vector2{-5, 0});
    fillAreaRect->set_sizeDelta(Vector2{-20, 0});

    AddImage(fill, resources.standard, true, kSelectable);
    RectOf(fill)->set_sizeDelta(Vector2{10, 0});

    RectTransform* handleAreaRect = RectOf(handleArea);
    handleAreaRect->set_sizeDelta(Vector2{-20, 0});
    SetAnchors(handleAreaRect, Vector2{0, 0}, Vector2{1, 1});

    Image* handleImage = AddImage(handle, resources.knob, false, kSelectable);
    RectOf(handle)->set_sizeDelta(Vector2{20, 0});

    Slider* slider = root->AddComponent<Slider>();
    slider->set_fillRect(RectOf(fill));
    slider->set_handleRect(RectOf(handle));
    slider->set_targetGraphic(handleImage);
    slider->set_direction(SliderDirection::LeftToRight);
    SetDefaultColorTransitionValues(slider);
    return root;
}

GameObject* DefaultControls::CreateScrollbar(Resources resources)
{
    GameObject* root = CreateUIElementRoot("Scrollbar", kThin);
    GameObject* area = CreateUIObject("Sliding Area", root);
    GameObject* handle = CreateUIObject(kHandle, area);
    AddImage(root, resources.background, true, kSelectable);
    Image* handleImage = AddImage(handle, resources.standard, true, kSelectable);
    RectTransform* areaRect = RectOf(area);
    areaRect->set_sizeDelta(Vector2{-20, -20});
    SetAnchors(areaRect, Vector2{0, 0}, Vector2{1, 1});
    RectOf(handle)->set_sizeDelta(Vector2{20, 20});
    Scrollbar* scrollbar = root->AddComponent<Scrollbar>();
    scrollbar->set_handleRect(RectOf(handle));
    scrollbar->set_targetGraphic(handleImage);
    SetDefaultColorTransitionValues(scrollbar);
    return root;
}

GameObject* DefaultControls::CreateToggle(Resources resources)
{
    GameObject* root = CreateUIElementRoot("Toggle", kThin);
    GameObject* background = CreateUIObject(kBackground, root);
    GameObject* checkmark = CreateUIObject("Checkmark", background);
    GameObject* label = CreateUIObject(kLabel, root);

    Toggle* toggle = root->AddComponent<Toggle>();
    toggle->set_isOn(true);

    Image* backgroundImage = AddImage(background, resources.standard, true, kSelectable);
    RectTransform* backgroundRect = RectOf(background);
    SetAnchors(backgroundRect, Vector2{0, 1}, Vector2{0, 1});
    backgroundRect->set_anchoredPosition(Vector2{10, -10});
    backgroundRect->set_sizeDelta(Vector2{20, 20});

    Image* checkImage = AddGraphic<Image>(checkmark);
    checkImage->set_sprite(resources.checkmark);
    RectTransform* checkRect = RectOf(checkmark);
    SetAnchors(checkRect, Vector2{0.5f, 0.5f}, Vector2{0.5f, 0.5f});
    checkRect->set_anchoredPosition(Vector2{0, 0});
    checkRect->set_sizeDelta(Vector2{20, 20});

    Text* labelText = AddGraphic<Text>(label);
    labelText->set_text(S("Toggle"));
    SetDefaultTextValues(labelText);
    RectTransform* labelRect = RectOf(label);
    SetAnchors(labelRect, Vector2{0, 0}, Vector2{1, 1});
    SetOffsets(labelRect, Vector2{23, 1}, Vector2{-5, -2});

    toggle->graphic = checkImage;
    toggle->set_targetGraphic(backgroundImage);
    SetDefaultColorTransitionValues(toggle);
    return root;
}

GameObject* DefaultControls::CreateInputField(Resources resources)
{
    GameObject* root = CreateUIElementRoot("InputField", kThick);
    GameObject* placeholder = CreateUIObject("Placeholder", root);
    GameObject* textObject = CreateUIObject(kTextName, root);

    AddImage(root, resources.inputField, true, kSelectable);
    InputField* field = root->AddComponent<InputField>();
    SetDefaultColorTransitionValues(field);

    Text* text = AddGraphic<Text>(textObject);
    text->set_text(S(""));
    text->set_supportRichText(false);
    SetDefaultTextValues(text);

    Text* hint = AddGraphic<Text>(placeholder);
    hint->set_text(S("Enter text..."));
    hint->set_fontStyle(FontStyle::Italic);
    Color hintColor = text->get_color();
    hintColor.a *= 0.5f;
    hint->set_color(hintColor);

    for (GameObject* go : {textObject, placeholder})
    {
        RectTransform* rect = RectOf(go);
        Stretch(rect);
        SetOffsets(rect, Vector2{10, 6}, Vector2{-10, -7});
    }
    field->set_textComponent(text);
    field->set_placeholder(hint);
    return root;
}

GameObject* DefaultControls::CreateDropdown(Resources resources)
{
    GameObject* root = CreateUIElementRoot("Dropdown", kThick);
    GameObject* label = CreateUIObject(kLabel, root);
    GameObject* arrow = CreateUIObject("Arrow", root);
    GameObject* templ = CreateUIObject("Template", root);
    GameObject* viewport = CreateUIObject(kViewport, templ);
    GameObject* content = CreateUIObject(kContent, viewport);
    GameObject* item = CreateUIObject("Item", content);
    GameObject* itemBackground = CreateUIObject("Item Background", item);
    GameObject* itemCheckmark = CreateUIObject("Item Checkmark", item);
    GameObject* itemLabel = CreateUIObject("Item Label", item);

    GameObject* scrollbarObject = CreateScrollbar(resources);
    scrollbarObject->set_name(S("Scrollbar"));
    SetParentAndAlign(scrollbarObject, templ);
    Scrollbar* scrollbar = scrollbarObject->GetComponent<Scrollbar>();
    scrollbar->SetDirection(SliderDirection::BottomToTop, true);
    RectTransform* scrollbarRect = RectOf(scrollbarObject);
    SetAnchors(scrollbarRect, Vector2{1, 0}, Vector2{1, 1});
    scrollbarRect->set_pivot(Vector2{1, 1});
    scrollbarRect->set_sizeDelta(Vector2{scrollbarRect->get_sizeDelta().x, 0});

    Text* itemLabelText = AddGraphic<Text>(itemLabel);
    SetDefaultTextValues(itemLabelText);
    itemLabelText->set_alignment(TextAnchor(3));
    Image* itemBackgroundImage = AddGraphic<Image>(itemBackground);
    itemBackgroundImage->set_color(Color32::ToColor(Color32{245, 245, 245, 255}));
    Image* itemCheckmarkImage = AddGraphic<Image>(itemCheckmark);
    itemCheckmarkImage->set_sprite(resources.checkmark);
    Toggle* itemToggle = item->AddComponent<Toggle>();
    itemToggle->set_targetGraphic(itemBackgroundImage);
    itemToggle->graphic = itemCheckmarkImage;
    itemToggle->set_isOn(true);

    AddImage(templ, resources.standard, true, kSelectable);
    ScrollRect* scroll = templ->AddComponent<ScrollRect>();
    scroll->set_content(RectOf(content));
    scroll->set_viewport(RectOf(viewport));
    scroll->set_horizontal(false);
    scroll->set_movementType(ScrollMovementType::Clamped);
    scroll->set_verticalScrollbar(scrollbar);
    scroll->set_verticalScrollbarVisibility(ScrollbarVisibility::AutoHideAndExpandViewport);
    scroll->set_verticalScrollbarSpacing(-3);

    viewport->AddComponent<Mask>()->set_showMaskGraphic(false);
    AddImage(viewport, resources.mask, true, kSelectable);

    Text* labelText = AddGraphic<Text>(label);
    SetDefaultTextValues(labelText);
    labelText->set_alignment(TextAnchor(3));

    Image* arrowImage = AddGraphic<Image>(arrow);
    arrowImage->set_sprite(resources.dropdown);

    Image* rootImage = AddImage(root, resources.standard, true, kSelectable);
    Dropdown* dropdown = root->AddComponent<Dropdown>();
    dropdown->set_targetGraphic(rootImage);
    SetDefaultColorTransitionValues(dropdown);
    dropdown->set_template(RectOf(templ));
    dropdown->set_captionText(labelText);
    dropdown->set_itemText(itemLabelText);
    itemLabelText->set_text(S("Option A"));
    auto* options = vexrt::New<vexrt::List<vexrt::String*>>();
    for (const char* option : {"Option A", "Option B", "Option C"})
        options->Add(S(option));
    dropdown->AddOptions(options);
    dropdown->RefreshShownValue();

    RectTransform* labelRect = RectOf(label);
    SetAnchors(labelRect, Vector2{0, 0}, Vector2{1, 1});
    SetOffsets(labelRect, Vector2{10, 6}, Vector2{-25, -7});
    RectTransform* arrowRect = RectOf(arrow);
    SetAnchors(arrowRect, Vector2{1, 0.5f}, Vector2{1, 0.5f});
    arrowRect->set_sizeDelta(Vector2{20, 20});
    arrowRect->set_anchoredPosition(Vector2{-15, 0});
    RectTransform* templRect = RectOf(templ);
    SetAnchors(templRect, Vector2{0, 0}, Vector2{1, 0});
    templRect->set_pivot(Vector2{0.5f, 1});
    templRect->set_anchoredPosition(Vector2{0, 2});
    templRect->set_sizeDelta(Vector2{0, 150});
    RectTransform* viewportRect = RectOf(viewport);
    SetAnchors(viewportRect, Vector2{0, 0}, Vector2{1, 1});
    viewportRect->set_sizeDelta(Vector2{-18, 0});
    viewportRect->set_pivot(Vector2{0, 1});
    RectTransform* contentRect = RectOf(content);
    SetAnchors(contentRect, Vector2{0, 1}, Vector2{1, 1});
    contentRect->set_pivot(Vector2{0.5f, 1});
    contentRect->set_anchoredPosition(Vector2{0, 0});
    contentRect->set_sizeDelta(Vector2{0, 28});
    RectTransform* itemRect = RectOf(item);
    SetAnchors(itemRect, Vector2{0, 0.5f}, Vector2{1, 0.5f});
    itemRect->set_sizeDelta(Vector2{0, 20});
    Stretch(RectOf(itemBackground));
    RectTransform* checkRect = RectOf(itemCheckmark);
    SetAnchors(checkRect, Vector2{0, 0.5f}, Vector2{0, 0.5f});
    checkRect->set_sizeDelta(Vector2{20, 20});
    checkRect->set_anchoredPosition(Vector2{10, 0});
    RectTransform* itemLabelRect = RectOf(itemLabel);
    SetAnchors(itemLabelRect, Vector2{0, 0}, Vector2{1, 1});
    SetOffsets(itemLabelRect, Vector2{20, 1}, Vector2{-10, -2});

    templ->SetActive(false);
    return root;
}

GameObject* DefaultControls::CreateScrollView(Resources resources)
{
    GameObject* root = CreateUIElementRoot("Scroll View", Vector2{200, 200});
    GameObject* viewport = CreateUIObject(kViewport, root);
    GameObject* content = CreateUIObject(kContent, viewport);

    GameObject* horizontal = CreateScrollbar(resources);
    horizontal->set_name(S("Scrollbar Horizontal"));
    SetParentAndAlign(horizontal, root);
    RectTransform* horizontalRect = RectOf(horizontal);
    SetAnchors(horizontalRect, Vector2{0, 0}, Vector2{1, 0});
    horizontalRect->set_pivot(Vector2{0, 0});
    horizontalRect->set_sizeDelta(Vector2{0, horizontalRect->get_sizeDelta().y});

    GameObject* vertical = CreateScrollbar(resources);
    vertical->set_name(S("Scrollbar Vertical"));
    SetParentAndAlign(vertical, root);
    vertical->GetComponent<Scrollbar>()->SetDirection(SliderDirection::BottomToTop, true);
    RectTransform* verticalRect = RectOf(vertical);
    SetAnchors(verticalRect, Vector2{1, 0}, Vector2{1, 1});
    verticalRect->set_pivot(Vector2{1, 1});
    verticalRect->set_sizeDelta(Vector2{verticalRect->get_sizeDelta().x, 0});

    RectTransform* viewportRect = RectOf(viewport);
    Stretch(viewportRect);
    viewportRect->set_pivot(Vector2{0, 1});
    RectTransform* contentRect = RectOf(content);
    SetAnchors(contentRect, Vector2{0, 1}, Vector2{1, 1});
    contentRect->set_sizeDelta(Vector2{0, 300});
    contentRect->set_pivot(Vector2{0, 1});

    ScrollRect* scroll = root->AddComponent<ScrollRect>();
    scroll->set_content(contentRect);
    scroll->set_viewport(viewportRect);
    scroll->set_horizontalScrollbar(horizontal->GetComponent<Scrollbar>());
    scroll->set_verticalScrollbar(vertical->GetComponent<Scrollbar>());
    scroll->set_horizontalScrollbarVisibility(ScrollbarVisibility::AutoHideAndExpandViewport);
    scroll->set_verticalScrollbarVisibility(ScrollbarVisibility::AutoHideAndExpandViewport);
    scroll->set_horizontalScrollbarSpacing(-3);
    scroll->set_verticalScrollbarSpacing(-3);

    AddImage(root, resources.background, true, kPanel);
    viewport->AddComponent<Mask>()->set_showMaskGraphic(false);
    AddImage(viewport, resources.mask, true, kSelectable);
    return root;
}
} // namespace VexalEngine::UI
