#include "Managed/Packages/UI/Core/Dropdown.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Canvas/RectTransformUtility.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Packages/UI/Core/Button.h"
#include "Managed/Packages/UI/Core/GraphicRaycaster.h"
#include "Managed/Packages/UI/Core/ObjectPool.h"

namespace VexalEngine::UI
{
namespace
{
vexrt::String* Empty() { return vexrt::NewStringUTF8(""); }
GameObject* OwnObject(Component* c) { return static_cast<GameObject*>(vexrt::Ref(c)->get_gameObject()); }
Transform* TransformOf(Component* c) { return static_cast<Transform*>(vexrt::Ref(c)->get_transform()); }
RectTransform* RectOf(GameObject* go) { return CastManaged<RectTransform>(vexrt::Ref(go)->get_transform()); }

// The first active T of the object and its descendants, depth first, from a pooled list.
template <class T>
T* FirstInChildren(GameObject* go)
{
    auto* found = ListPool<T*>::Get();
    vexrt::Ref(go)->GetComponentsInChildren(false, found);
    T* first = found->get_Count() > 0 ? found->get_Item(0) : nullptr;
    ListPool<T*>::Release(found);
    return first;
}
} // namespace

void DropdownItem::OnPointerEnter(PointerEventData*) { EventSystem::get_current()->SetSelectedGameObject(OwnObject(this)); }

void DropdownItem::OnCancel(BaseEventData*)
{
    auto* found = ListPool<Dropdown*>::Get();
    OwnObject(this)->GetComponentsInParent(false, found);
    Dropdown* dropdown = found->get_Count() > 0 ? found->get_Item(0) : nullptr;
    ListPool<Dropdown*>::Release(found);
    if (!IsNull(dropdown))
        dropdown->Hide();
}

void DropdownItemSelection::OnToggle(bool) { owner->SelectItem(item->get_toggle()); }

void Dropdown::Ctor()
{
    if (!noOptionData)
    {
        noOptionData = vexrt::New<DropdownOption>();
        noOptionData->Ctor();
    }
    options = vexrt::New<DropdownOptionList>();
    options->Ctor();
    onValueChanged = vexrt::New<DropdownEvent>();
    onValueChanged->Ctor();
    items = vexrt::New<DropdownItems>();
    templateValid = false;
    Selectable::Ctor();
}

void Dropdown::set_template(RectTransform* v)
{
    templateRect = v;
    RefreshShownValue();
}
void Dropdown::set_captionText(Text* v)
{
    captionText = v;
    RefreshShownValue();
}
void Dropdown::set_captionImage(Image* v)
{
    captionImage = v;
    RefreshShownValue();
}
void Dropdown::set_itemText(Text* v)
{
    itemText = v;
    RefreshShownValue();
}
void Dropdown::set_itemImage(Image* v)
{
    itemImage = v;
    RefreshShownValue();
}
void Dropdown::set_options(DropdownOptions* v)
{
    options->set_options(v);
    RefreshShownValue();
}

void Dropdown::set_value(int32_t index)
{
    const int32_t count = get_options()->get_Count();
    if (Application::get_isPlaying() && (index == value || count == 0))
        return;
    value = count == 0 ? index : std::clamp(index, 0, count - 1);
    RefreshShownValue();
    UISystemProfilerApi::AddMarker(vexrt::NewStringUTF8("Dropdown.value"), this);
    onValueChanged->Invoke(value);
}

void Dropdown::AddOptions(DropdownOptions* list)
{
    for (int32_t i = 0; i < vexrt::Ref(list)->get_Count(); ++i)
        get_options()->Add(list->get_Item(i));
    RefreshShownValue();
}

void Dropdown::AddOptions(vexrt::List<vexrt::String*>* list)
{
    for (int32_t i = 0; i < list->get_Count(); ++i)
        get_options()->Add(DropdownOption::Make(list->get_Item(i), nullptr));
    RefreshShownValue();
}

void Dropdown::AddOptions(vexrt::List<Sprite*>* list)
{
    for (int32_t i = 0; i < list->get_Count(); ++i)
        get_options()->Add(DropdownOption::Make(nullptr, list->get_Item(i)));
    RefreshShownValue();
}

void Dropdown::ClearOptions()
{
    get_options()->Clear();
    RefreshShownValue();
}

void Dropdown::RefreshShownValue()
{
    auto option = noOptionData;
    const int32_t count = get_options()->get_Count();
    if (count > 0)
        option = get_options()->get_Item(std::clamp(value, 0, count - 1));
    if (!IsNull(captionText))
        captionText->set_text(option && option->get_text() ? option->get_text() : Empty());
    if (!IsNull(captionImage))
    {
        captionImage->set_sprite(option ? option->get_image() : nullptr);
        captionImage->set_enabled(!IsNull(captionImage->get_sprite()));
    }
}

void Dropdown::Awake()
{
    alphaTweenRunner = FloatTweenRunner::Create();
    alphaTweenRunner->Init(this);
    if (!IsNull(captionImage))
        captionImage->set_enabled(!IsNull(captionImage->get_sprite()));
    if (!IsNull(templateRect))
        OwnObject(templateRect)->SetActive(false);
}

template <class T>
T* Dropdown::GetOrAddComponent(GameObject* go)
{
    T* component = vexrt::Ref<GameObject>(go)->GetComponent<T>();
    if (IsNull(component))
        component = go->AddComponent<T>();
    return component;
}

void Dropdown::SetupTemplate()
{
    templateValid = false;
    if (IsNull(templateRect))
    {
        Debug::LogError(vexrt::NewStringUTF8("The dropdown template is not assigned. The template needs to be assigned and must have a child GameObject with a Toggle component serving as the item."), this);
        return;
    }
    GameObject* templateObject = OwnObject(templateRect);
    templateObject->SetActive(true);
    Toggle* itemToggle = FirstInChildren<Toggle>(OwnObject(templateRect));
    templateValid = true;
    const char* problem = nullptr;
    if (IsNull(itemToggle) || TransformOf(itemToggle) == static_cast<Transform*>(templateRect))
        problem = "The dropdown template is not valid. The template must have a child GameObject with a Toggle component serving as the item.";
    else if (!AsManaged<RectTransform>(TransformOf(itemToggle)->get_parent()))
        problem = "The dropdown template is not valid. The child GameObject with a Toggle component (the item) must have a RectTransform on its parent.";
    else if (!IsNull(itemText) && !TransformOf(itemText)->IsChildOf(TransformOf(itemToggle)))
        problem = "The dropdown template is not valid. The Item Text must be on the item GameObject or children of it.";
    else if (!IsNull(itemImage) && !TransformOf(itemImage)->IsChildOf(TransformOf(itemToggle)))
        problem = "The dropdown template is not valid. The Item Image must be on the item GameObject or children of it.";
    if (problem)
    {
        templateValid = false;
        Debug::LogError(vexrt::NewStringUTF8(problem), templateRect);
        templateObject->SetActive(false);
        return;
    }
    auto* item = OwnObject(itemToggle)->AddComponent<DropdownItem>();
    item->set_text(itemText);
    item->set_image(itemImage);
    item->set_toggle(itemToggle);
    item->set_rectTransform(CastManaged<RectTransform>(TransformOf(itemToggle)));
    auto* popupCanvas = GetOrAddComponent<Canvas>(templateObject);
    popupCanvas->set_overrideSorting(true);
    popupCanvas->set_sortingOrder(kListSortingOrder);
    GetOrAddComponent<GraphicRaycaster>(templateObject);
    GetOrAddComponent<CanvasGroup>(templateObject);
    templateObject->SetActive(false);
    templateValid = true;
}

void Dropdown::Show()
{
    if (!IsActive() || !IsInteractable() || !IsNull(listObject))
        return;
    if (!templateValid)
    {
        SetupTemplate();
        if (!templateValid)
            return;
    }
    auto* canvases = ListPool<Canvas*>::Get();
    OwnObject(this)->GetComponentsInParent(false, canvases);
    if (canvases->get_Count() == 0)
    {
        ListPool<Canvas*>::Release(canvases);
        return;
    }
    Canvas* rootCanvas = canvases->get_Item(0);
    ListPool<Canvas*>::Release(canvases);

    GameObject* templateObject = OwnObject(templateRect);
    templateObject->SetActive(true);
    listObject = CreateDropdownList(templateObject);
    listObject->set_name(vexrt::NewStringUTF8("Dropdown List"));
    listObject->SetActive(true);
    RectTransform* listRect = RectOf(listObject);
    listRect->SetParent(TransformOf(templateRect)->get_parent(), false);

    DropdownItem* itemTemplate = FirstInChildren<DropdownItem>(listObject);
    GameObject* content = OwnObject(static_cast<Transform*>(itemTemplate->get_rectTransform()->get_parent()));
    RectTransform* contentRect = RectOf(content);
    OwnObject(itemTemplate->get_rectTransform())->SetActive(true);

    const Rect contentArea = contentRect->get_rect();
    const Rect itemArea = itemTemplate->get_rectTransform()->get_rect();
    const Vector3 local = itemTemplate->get_rectTransform()->get_localPosition();
    const Vector2 position{local.x, local.y};
    const Vector2 offsetMin = itemArea.get_min() - contentArea.get_min() + position;
    const Vector2 offsetMax = itemArea.get_max() - contentArea.get_max() + position;
    const float itemHeight = itemArea.get_height();

    items->Clear();
    Toggle* prev = nullptr;
    for (int32_t i = 0; i < get_options()->get_Count(); ++i)
    {
        DropdownOption* option = get_options()->get_Item(i);
        if (!option)
            vexrt::RaiseNullReference();
        DropdownItem* item = AddItem(option, i == value, itemTemplate, items);
        if (IsNull(item))
            continue;
        item->get_toggle()->set_isOn(i == value);
        auto* selection = vexrt::New<DropdownItemSelection>();
        selection->item = item;
        selection->owner = this;
        item->get_toggle()->onValueChanged->AddCallback(ToggleEvent::Callback::Bind<&DropdownItemSelection::OnToggle>(selection));
        if (item->get_toggle()->get_isOn())
            item->get_toggle()->Select();
        if (!IsNull(prev))
        {
            Navigation prevNav = prev->get_navigation();
            Navigation toggleNav = item->get_toggle()->get_navigation();
            prevNav.set_mode(NavigationMode::Explicit);
            toggleNav.set_mode(NavigationMode::Explicit);
            prevNav.set_selectOnDown(item->get_toggle());
            prevNav.set_selectOnRight(item->get_toggle());
            toggleNav.set_selectOnLeft(prev);
            toggleNav.set_selectOnUp(prev);
            prev->set_navigation(prevNav);
            item->get_toggle()->set_navigation(toggleNav);
        }
        prev = item->get_toggle();
    }

    Vector2 sizeDelta = contentRect->get_sizeDelta();
    sizeDelta.y = offsetMin.y + itemHeight * float(items->get_Count()) - offsetMax.y;
    contentRect->set_sizeDelta(sizeDelta);
    const float extra = listRect->get_rect().get_height() - contentRect->get_rect().get_height();
    if (extra > 0)
    {
        Vector2 listSize = listRect->get_sizeDelta();
        listSize.y -= extra;
        listRect->set_sizeDelta(listSize);
    }

    auto* corners = Vector3Array::New(4);
    listRect->GetWorldCorners(corners);
    RectTransform* rootRect = CastManaged<RectTransform>(rootCanvas->get_transform());
    if (!rootRect)
        vexrt::RaiseNullReference();
    const Rect rootArea = rootRect->get_rect();
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        bool outside = false;
        for (int32_t i = 0; i < 4; ++i)
        {
            const Vector3 corner = rootRect->InverseTransformPoint(corners->Elements()[i]);
            const float c = axis == 0 ? corner.x : corner.y;
            const float lo = axis == 0 ? rootArea.get_xMin() : rootArea.get_yMin();
            const float hi = axis == 0 ? rootArea.get_xMax() : rootArea.get_yMax();
            if (c < lo || c > hi)
            {
                outside = true;
                break;
            }
        }
        if (outside)
            RectTransformUtility::FlipLayoutOnAxis(listRect, axis, false, false);
    }

    const int32_t n = items->get_Count();
    for (int32_t k = 0; k < n; ++k)
    {
        RectTransform* itemRect = vexrt::Ref(items->get_Item(k))->get_rectTransform();
        Vector2 anchorMin = itemRect->get_anchorMin(), anchorMax = itemRect->get_anchorMax();
        anchorMin.y = anchorMax.y = 0;
        itemRect->set_anchorMin(anchorMin);
        itemRect->set_anchorMax(anchorMax);
        Vector2 anchored = itemRect->get_anchoredPosition();
        anchored.y = offsetMin.y + itemHeight * float(n - 1 - k) + itemHeight * itemRect->get_pivot().y;
        itemRect->set_anchoredPosition(anchored);
        Vector2 size = itemRect->get_sizeDelta();
        size.y = itemHeight;
        itemRect->set_sizeDelta(size);
    }

    FadeListAlpha(kFadeSeconds, 0.0f, 1.0f);
    templateObject->SetActive(false);
    OwnObject(itemTemplate)->SetActive(false);
    blocker = CreateBlocker(rootCanvas);
}

GameObject* Dropdown::CreateBlocker(Canvas* rootCanvas)
{
    auto* go = vexrt::New<GameObject>();
    go->CtorNamed(vexrt::NewStringUTF8("Blocker"));
    auto* rect = go->AddComponent<RectTransform>();
    rect->SetParent(TransformOf(rootCanvas), false);
    rect->set_anchorMin(Vector2{0, 0});
    rect->set_anchorMax(Vector2{1, 1});
    rect->set_sizeDelta(Vector2{0, 0});
    auto* blockerCanvas = go->AddComponent<Canvas>();
    blockerCanvas->set_overrideSorting(true);
    Canvas* listCanvas = listObject->GetComponent<Canvas>();
    blockerCanvas->set_sortingLayerID(listCanvas->get_sortingLayerID());
    blockerCanvas->set_sortingOrder(listCanvas->get_sortingOrder() - 1);
    go->AddComponent<GraphicRaycaster>();
    go->AddComponent<CanvasRenderer>(); // the image draws and is hit through it
    go->AddComponent<Image>()->set_color(Color{0, 0, 0, 0});
    go->AddComponent<Button>()->get_onClick()->AddCallback(DirtyCallback::Bind<&Dropdown::Hide>(this));
    return go;
}

GameObject* Dropdown::CreateDropdownList(GameObject* templateObject) { return CastManaged<GameObject>(Object::Instantiate(templateObject)); }

DropdownItem* Dropdown::CreateItem(DropdownItem* itemTemplate) { return CastManaged<DropdownItem>(Object::Instantiate(itemTemplate)); }

DropdownItem* Dropdown::AddItem(DropdownOption* option, bool, DropdownItem* itemTemplate, DropdownItems* itemList)
{
    DropdownItem* item = CreateItem(itemTemplate);
    item->get_rectTransform()->SetParent(vexrt::Ref(itemTemplate)->get_rectTransform()->get_parent(), false);
    GameObject* go = OwnObject(item);
    go->SetActive(true);
    std::string name = "Item " + std::to_string(vexrt::Ref(itemList)->get_Count());
    vexrt::String* label = vexrt::NewStringUTF8(name.c_str());
    if (vexrt::Ref(option)->get_text())
        label = vexrt::String::Concat(label, vexrt::NewStringUTF8(": "), option->get_text());
    go->set_name(label);
    if (!IsNull(item->get_toggle()))
        item->get_toggle()->set_isOn(false);
    if (!IsNull(item->get_text()))
        item->get_text()->set_text(option->get_text());
    if (!IsNull(item->get_image()))
    {
        item->get_image()->set_sprite(option->get_image());
        item->get_image()->set_enabled(!IsNull(item->get_image()->get_sprite()));
    }
    itemList->Add(item);
    return item;
}

void Dropdown::FadeListAlpha(float duration, float start, float end)
{
    if (end == start || (start != start && end != end))
        return;
    FloatTween tween{};
    tween.set_duration(duration);
    tween.set_startValue(start);
    tween.set_targetValue(end);
    tween.AddOnChangedCallback(FloatTweenCallback::Callback::Bind<&Dropdown::SetListAlpha>(this));
    tween.set_ignoreTimeScale(true);
    alphaTweenRunner->StartTween(tween);
}

void Dropdown::FadeListAlpha(float duration, float end)
{
    if (IsNull(listObject))
        return;
    FadeListAlpha(duration, listObject->GetComponent<CanvasGroup>()->get_alpha(), end);
}

void Dropdown::SetListAlpha(float alpha)
{
    if (IsNull(listObject))
        return;
    listObject->GetComponent<CanvasGroup>()->set_alpha(alpha);
}

void Dropdown::Hide()
{
    if (!IsNull(listObject))
    {
        FadeListAlpha(kFadeSeconds, 0.0f);
        if (IsActive())
            StartCoroutine(DestroyListAfterDelay(kFadeSeconds));
    }
    if (!IsNull(blocker))
        DestroyBlocker(blocker);
    blocker = nullptr;
    Select();
}

vexrt::Coroutine Dropdown::DestroyListAfterDelay(float delay)
{
    co_yield WaitForSecondsRealtime::Make(delay);
    for (int32_t i = 0; i < items->get_Count(); ++i)
        if (!IsNull(items->get_Item(i)))
            DestroyItem(items->get_Item(i));
    items->Clear();
    if (!IsNull(listObject))
        DestroyDropdownList(listObject);
    listObject = nullptr;
}

void Dropdown::SelectItem(Toggle* toggle)
{
    if (!vexrt::Ref(toggle)->get_isOn())
        toggle->set_isOn(true);
    Transform* own = TransformOf(toggle);
    Transform* parent = own->get_parent();
    int32_t selectedIndex = -1;
    for (int32_t i = 0; i < parent->get_childCount(); ++i)
        if (parent->GetChild(i) == own)
        {
            selectedIndex = i - 1; // the first child is the inactive item template
            break;
        }
    if (selectedIndex < 0)
        return;
    set_value(selectedIndex);
    Hide();
}
} // namespace VexalEngine::UI
