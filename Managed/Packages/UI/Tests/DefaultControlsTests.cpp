// The standard controls' factories: unparented roots whose hierarchies share the root's layer,
// the drop-down's inactive template with its first option shown, the toggle that starts on,
// and the input field's half-transparent placeholder.
#include "Managed/Packages/UI/Core/DefaultControls.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include "Managed/Packages/UI/Tests/WidgetFakes.h"

namespace uitests
{
namespace
{
using ui::DefaultControls;

// The built-in font is not loaded here: the texts get none.
class DefaultControlsTest : public WidgetSceneTest
{
protected:
    void TearDown() override
    {
        for (GameObject* go : roots)
            made.push_back(go->GetInstanceID());
        WidgetSceneTest::TearDown();
    }
    GameObject* Keep(GameObject* root)
    {
        roots.push_back(root);
        return root;
    }
    static void LayersOf(Transform* t, std::vector<int32_t>& out)
    {
        out.push_back(static_cast<GameObject*>(t->get_gameObject())->get_layer());
        for (int32_t i = 0; i < t->get_childCount(); ++i)
            LayersOf(static_cast<Transform*>(t->GetChild(i)), out);
    }
    ui::DefaultControlsResources resources{};
    std::vector<GameObject*> roots;
};

TEST_F(DefaultControlsTest, EveryFactoryReturnsAnUnparentedRootWhoseHierarchySharesItsLayer)
{
    using Factory = GameObject* (*)(ui::DefaultControlsResources);
    const std::pair<const char*, Factory> factories[] = {
        {"Panel", &DefaultControls::CreatePanel},
        {"Button", &DefaultControls::CreateButton},
        {"Text", &DefaultControls::CreateText},
        {"Image", &DefaultControls::CreateImage},
        {"RawImage", &DefaultControls::CreateRawImage},
        {"Slider", &DefaultControls::CreateSlider},
        {"Scrollbar", &DefaultControls::CreateScrollbar},
        {"Toggle", &DefaultControls::CreateToggle},
        {"InputField", &DefaultControls::CreateInputField},
        {"Dropdown", &DefaultControls::CreateDropdown},
        {"Scroll View", &DefaultControls::CreateScrollView},
    };
    for (auto [name, factory] : factories)
    {
        GameObject* root = Keep(factory(resources));
        auto* t = static_cast<Transform*>(root->get_transform());
        EXPECT_EQ(t->get_parent(), nullptr) << name;
        EXPECT_EQ(managedtests::Utf8(root->get_name()), name);
        std::vector<int32_t> layers;
        LayersOf(t, layers);
        EXPECT_EQ(std::count(layers.begin(), layers.end(), root->get_layer()), ptrdiff_t(layers.size())) << name;
    }
}

TEST_F(DefaultControlsTest, TheDropdownsTemplateIsInactiveAndItsCaptionShowsTheFirstOption)
{
    GameObject* root = Keep(DefaultControls::CreateDropdown(resources));
    auto* dropdown = root->GetComponent<ui::Dropdown>();
    ASSERT_NE(dropdown, nullptr);
    EXPECT_FALSE(OwnGameObject(dropdown->get_template())->get_activeSelf());
    EXPECT_EQ(dropdown->get_options()->get_Count(), 3);
    EXPECT_EQ(managedtests::Utf8(dropdown->get_captionText()->get_text()), managedtests::Utf8(dropdown->get_options()->get_Item(0)->get_text()));
}

TEST_F(DefaultControlsTest, TheToggleStartsOnWithItsCheckmarkAsGraphic)
{
    GameObject* root = Keep(DefaultControls::CreateToggle(resources));
    auto* toggle = root->GetComponent<ui::Toggle>();
    EXPECT_TRUE(toggle->get_isOn());
    auto* background = static_cast<Transform*>(static_cast<Transform*>(root->get_transform())->GetChild(0));
    EXPECT_EQ(static_cast<vexrt::Object*>(toggle->graphic), static_cast<GameObject*>(static_cast<Transform*>(background->GetChild(0))->get_gameObject())->GetComponent<ui::Image>());
}

// The first object of that name below t, depth first.
GameObject* Named(Transform* t, const char* name)
{
    auto* go = static_cast<GameObject*>(t->get_gameObject());
    if (managedtests::Utf8(go->get_name()) == name)
        return go;
    for (int32_t i = 0; i < t->get_childCount(); ++i)
        if (GameObject* found = Named(static_cast<Transform*>(t->GetChild(i)), name))
            return found;
    return nullptr;
}

TEST_F(DefaultControlsTest, TheControlsCarryTheirFixedColoursPlacesAndStyles)
{
    const auto part = [&](GameObject* root, const char* name) {
        GameObject* go = Named(static_cast<Transform*>(root->get_transform()), name);
        EXPECT_NE(go, nullptr) << name;
        return go;
    };
    const auto rect = [](GameObject* go) { return static_cast<RectTransform*>(go->get_transform()); };
    // The offsets from the anchors, from the stored position, size and pivot.
    const auto offsetMin = [](RectTransform* r) {
        const Vector2 p = r->get_anchoredPosition(), d = r->get_sizeDelta(), v = r->get_pivot();
        return Vector2{p.x - d.x * v.x, p.y - d.y * v.y};
    };
    const auto offsetMax = [&](RectTransform* r) {
        const Vector2 min = offsetMin(r), d = r->get_sizeDelta();
        return Vector2{min.x + d.x, min.y + d.y};
    };
    const auto expectVector = [](Vector2 v, float x, float y, const char* what) {
        EXPECT_FLOAT_EQ(v.x, x) << what;
        EXPECT_FLOAT_EQ(v.y, y) << what;
    };

    GameObject* panel = Keep(DefaultControls::CreatePanel(resources));
    EXPECT_FLOAT_EQ(panel->GetComponent<ui::Image>()->get_color().a, 0.392f);
    EXPECT_EQ(panel->GetComponent<ui::Image>()->get_type(), ui::ImageType::Sliced);

    GameObject* slider = Keep(DefaultControls::CreateSlider(resources));
    expectVector(rect(part(slider, "Fill Area"))->get_anchoredPosition(), -5, 0, "fill area position");
    expectVector(rect(part(slider, "Fill Area"))->get_sizeDelta(), -20, 0, "fill area size");
    expectVector(rect(part(slider, "Handle"))->get_sizeDelta(), 20, 0, "handle size");

    GameObject* toggle = Keep(DefaultControls::CreateToggle(resources));
    expectVector(offsetMin(rect(part(toggle, "Label"))), 23, 1, "label lower-left");
    expectVector(offsetMax(rect(part(toggle, "Label"))), -5, -2, "label upper-right");

    GameObject* field = Keep(DefaultControls::CreateInputField(resources));
    EXPECT_EQ(part(field, "Placeholder")->GetComponent<ui::Text>()->get_fontStyle(), VexalEngine::FontStyle::Italic);
    expectVector(offsetMin(rect(part(field, "Placeholder"))), 10, 6, "placeholder lower-left");
    expectVector(offsetMax(rect(part(field, "Placeholder"))), -10, -7, "placeholder upper-right");

    GameObject* dropdown = Keep(DefaultControls::CreateDropdown(resources));
    EXPECT_FLOAT_EQ(part(dropdown, "Item Background")->GetComponent<ui::Image>()->get_color().r, 245.0f / 255.0f);
}

TEST_F(DefaultControlsTest, TheInputFieldsPlaceholderHasTheTextColourAtHalfAlpha)
{
    GameObject* root = Keep(DefaultControls::CreateInputField(resources));
    auto* field = root->GetComponent<ui::InputField>();
    const Color hint = field->get_placeholder()->get_color();
    const Color text = field->get_textComponent()->get_color();
    EXPECT_EQ((std::vector<float>{hint.r, hint.g, hint.b, hint.a}), (std::vector<float>{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 0.5f}));
    EXPECT_EQ(text.a, 1.0f);
}
} // namespace
} // namespace uitests
