// The drop-down over a real canvas: the caption and the clamped value with its one event, the
// list cloned from the template with its items stacked top to bottom, the blocker under it, the
// pick that closes it, the flip at the canvas's bottom edge, and a template without a toggle.
#include "Managed/Packages/UI/Core/Dropdown.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include "Managed/Packages/UI/Tests/WidgetFakes.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"

namespace uitests
{
namespace
{
using ui::Dropdown;
using ui::Toggle;


// Gives cloned toggles and items the field values a clone gets from the managed serializer,
// which this executable does not link: the engine copies the objects, not their script data.
void RestoreClonedFields(GameObject* clone)
{
    auto* toggles = vexrt::New<vexrt::List<Toggle*>>();
    clone->GetComponentsInChildren(true, toggles);
    for (int32_t i = 0; i < toggles->get_Count(); ++i)
        if (!toggles->get_Item(i)->onValueChanged)
            toggles->get_Item(i)->Ctor();
    auto* items = vexrt::New<vexrt::List<ui::DropdownItem*>>();
    clone->GetComponentsInChildren(true, items);
    for (int32_t i = 0; i < items->get_Count(); ++i)
    {
        ui::DropdownItem* item = items->get_Item(i);
        GameObject* go = OwnGameObject(item);
        item->set_toggle(go->GetComponent<Toggle>());
        item->set_rectTransform(static_cast<RectTransform*>(go->get_transform()));
        item->set_text(go->GetComponentsInChildren<ui::Text>(true)->Elements()[0]);
    }
}

#define VX_MEMBERS_ClonedDropdown(F, S, M, X) M(".ctor", &ClonedDropdown::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class ClonedDropdown : public Dropdown
{
    VX_CLASS(ClonedDropdown, Dropdown, "UITests", "ClonedDropdown", "UITests.dll", TypeAttr::Public)
    void Ctor() { Dropdown::Ctor(); }
    GameObject* CreateDropdownList(GameObject* templateObject) override
    {
        GameObject* list = Dropdown::CreateDropdownList(templateObject);
        RestoreClonedFields(list);
        return list;
    }
    ui::DropdownItem* CreateItem(ui::DropdownItem* itemTemplate) override
    {
        ui::DropdownItem* item = Dropdown::CreateItem(itemTemplate);
        RestoreClonedFields(OwnGameObject(item));
        return item;
    }
};
std::vector<int32_t> s_Values;

class DropdownTest : public WidgetSceneTest
{
protected:
    void SetUp() override
    {
        WidgetSceneTest::SetUp();
        s_Values.clear();
        // A 400 x 400 canvas; the drop-down 160 x 30 at its centre, the template 150 high
        // hanging below it, its content at the top holding one 20-high item.
        RectTransform* rect = MakeDrawable("Dropdown", nullptr, {160, 30});
        caption = MakeGraphic<ui::Text>("Label", rect);
        templ = MakeRect("Template", rect, {0, 150});
        templ->set_anchorMin({0, 0});
        templ->set_anchorMax({1, 0});
        templ->set_pivot({0.5f, 1});
        RectTransform* content = MakeRect("Content", templ, {0, 28});
        content->set_anchorMin({0, 1});
        content->set_anchorMax({1, 1});
        content->set_pivot({0.5f, 1});
        RectTransform* item = MakeRect("Item", content, {0, 20});
        item->set_anchorMin({0, 0.5f});
        item->set_anchorMax({1, 0.5f});
        AddTo<Toggle>(item);
        itemLabel = MakeGraphic<ui::Text>("Item Label", item);
        dropdown = AddTo<ClonedDropdown>(rect);
        dropdown->set_template(templ);
        dropdown->set_captionText(caption);
        dropdown->set_itemText(itemLabel);
        dropdown->get_onValueChanged()->AddCallback(vexrt::Action<int32_t>::Create(nullptr, [](vexrt::Object*, int32_t v) { s_Values.push_back(v); }));
    }
    void AddThree()
    {
        auto* texts = vexrt::New<vexrt::List<vexrt::String*>>();
        for (const char* t : {"One", "Two", "Three"})
            texts->Add(vexrt::NewStringUTF8(t));
        dropdown->AddOptions(texts);
    }
    std::string CaptionText() { return managedtests::Utf8(caption->get_text()); }
    RectTransform* ContentOfList() { return static_cast<RectTransform*>(static_cast<Transform*>(dropdown->get_listObject()->get_transform())->GetChild(0)); }

    Dropdown* dropdown = nullptr;
    ui::Text* caption = nullptr;
    ui::Text* itemLabel = nullptr;
    RectTransform* templ = nullptr;
};

TEST_F(DropdownTest, TheValueIsClampedAndFiresOnlyWhenItChanges)
{
    dropdown->set_value(2); // no options: kept, nothing fired
    EXPECT_EQ(dropdown->get_value(), 0);
    EXPECT_EQ(CaptionText(), "");
    AddThree();
    EXPECT_EQ(CaptionText(), "One");
    dropdown->set_value(0);
    dropdown->set_value(9);
    EXPECT_EQ(dropdown->get_value(), 2);
    EXPECT_EQ(CaptionText(), "Three");
    dropdown->set_value(-4);
    EXPECT_EQ(s_Values, (std::vector<int32_t>{2, 0}));
    dropdown->ClearOptions();
    EXPECT_EQ(CaptionText(), "");
}

TEST_F(DropdownTest, ShowBuildsTheListAboveABlockerWithItemsTopToBottomAndLinkedInOrder)
{
    AddThree();
    dropdown->set_value(1);
    dropdown->Show();
    GameObject* list = dropdown->get_listObject();
    ASSERT_FALSE(ui::IsNull(list));
    EXPECT_FALSE(OwnGameObject(templ)->get_activeSelf());
    auto* listCanvas = list->GetComponent<Canvas>();
    EXPECT_EQ(listCanvas->get_sortingOrder(), 30000);
    auto* blockerCanvas = dropdown->get_blocker()->GetComponent<Canvas>();
    EXPECT_EQ(blockerCanvas->get_sortingOrder(), 29999);
    EXPECT_EQ(static_cast<Transform*>(dropdown->get_blocker()->get_transform())->get_parent(), static_cast<Transform*>(root));

    // offsetMin.y: the item's bottom (-10) less the content's (-28) plus its centre's height
    // in the content (-14): 4; offsetMax.y: 10 - 0 - 14 = -4. Three 20-high items: 4 + 60 + 4.
    RectTransform* content = ContentOfList();
    EXPECT_FLOAT_EQ(content->get_sizeDelta().y, 68.0f);
    ASSERT_EQ(content->get_childCount(), 4); // the inactive template item first
    std::vector<float> ys;
    std::vector<bool> on;
    for (int32_t k = 1; k < 4; ++k)
    {
        auto* item = static_cast<RectTransform*>(content->GetChild(k));
        ys.push_back(item->get_anchoredPosition().y);
        on.push_back(OwnGameObject(item)->GetComponent<Toggle>()->get_isOn());
    }
    // offsetMin.y + 20 (n - 1 - k) + 20 * 0.5
    EXPECT_EQ(ys, (std::vector<float>{54, 34, 14}));
    EXPECT_EQ(on, (std::vector<bool>{false, true, false}));
    auto* first = OwnGameObject(static_cast<Transform*>(content->GetChild(1)))->GetComponent<Toggle>();
    auto* second = OwnGameObject(static_cast<Transform*>(content->GetChild(2)))->GetComponent<Toggle>();
    EXPECT_EQ(first->get_navigation().get_selectOnDown(), second);
    EXPECT_EQ(second->get_navigation().get_selectOnUp(), first);
    EXPECT_EQ(second->get_navigation().get_mode(), ui::NavigationMode::Explicit);

    dropdown->Show(); // already open
    EXPECT_EQ(dropdown->get_listObject(), list);
}

TEST_F(DropdownTest, PickingTheSelectedItemClosesTheListAndFiresNothing)
{
    AddThree();
    dropdown->Show();
    GameObject* list = dropdown->get_listObject();
    auto* selected = OwnGameObject(static_cast<Transform*>(ContentOfList()->GetChild(1)))->GetComponent<Toggle>();
    dropdown->SelectItem(selected);
    EXPECT_TRUE(s_Values.empty());
    EXPECT_TRUE(ui::IsNull(dropdown->get_blocker()));
    EXPECT_EQ(dropdown->get_listObject(), list); // until the fade-out is over
    dropdown->Show();
    EXPECT_EQ(dropdown->get_listObject(), list);
}

TEST_F(DropdownTest, HideSelectsTheDropdownAndTheListGoesAfterAFadeOfRealTime)
{
    AddThree();
    dropdown->Show();
    NextFrame();
    GameObject* list = dropdown->get_listObject();
    Time().SetTimeScale(0); // the fade and the wait run on real time
    system->SetSelectedGameObject(nullptr);
    dropdown->Hide();
    EXPECT_EQ(system->get_currentSelectedGameObject(), OwnGameObject(dropdown));
    NextFrame(0.1);
    EXPECT_EQ(dropdown->get_listObject(), list);
    EXPECT_FALSE(ui::IsNull(list));
    NextFrame(0.1); // 0.2 s: past the 0.15 s fade
    EXPECT_EQ(dropdown->get_listObject(), nullptr);
    Time().SetTimeScale(1);
}

TEST_F(DropdownTest, PickingAnotherItemThroughItsToggleSetsTheValueOnce)
{
    AddThree();
    dropdown->Show();
    auto* third = OwnGameObject(static_cast<Transform*>(ContentOfList()->GetChild(3)))->GetComponent<Toggle>();
    third->set_isOn(true);
    EXPECT_EQ(s_Values, (std::vector<int32_t>{2}));
    EXPECT_EQ(CaptionText(), "Three");
    EXPECT_TRUE(ui::IsNull(dropdown->get_blocker()));
}

TEST_F(DropdownTest, AListInsideTheCanvasKeepsItsLayout)
{
    AddThree();
    dropdown->Show();
    EXPECT_EQ(static_cast<RectTransform*>(dropdown->get_listObject()->get_transform())->get_pivot().y, 1.0f);
}

TEST_F(DropdownTest, AListPastTheCanvasBottomIsFlippedOnY)
{
    AddThree();
    // Near the bottom of the 400-high canvas the 68-high list would hang below its edge.
    static_cast<RectTransform*>(dropdown->get_transform())->set_anchoredPosition({0, -180});
    dropdown->Show();
    auto* list = static_cast<RectTransform*>(dropdown->get_listObject()->get_transform());
    EXPECT_EQ(list->get_pivot().y, 0.0f);
    EXPECT_EQ(list->get_pivot().x, 0.5f); // x kept
}

TEST_F(DropdownTest, ATemplateWithoutAToggleLogsOnEveryAttemptAndNeverOpens)
{
    RectTransform* bare = MakeRect("Bare", static_cast<RectTransform*>(dropdown->get_transform()));
    dropdown->set_template(bare);
    dropdown->set_itemText(nullptr);
    AddThree();
    errors.clear();
    dropdown->Show();
    dropdown->Show();
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_TRUE(ui::IsNull(dropdown->get_listObject()));
    EXPECT_FALSE(OwnGameObject(bare)->get_activeSelf());
}
} // namespace
} // namespace uitests
