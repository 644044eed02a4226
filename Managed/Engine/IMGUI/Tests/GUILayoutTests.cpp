// Automatic GUI layout: measuring and placing entry trees (margins, spacing, stretch, scroll
// groups, rounding) and the trees a GUI pass selects and lays out over the screen.
#include "Managed/Engine/Canvas/Tests/CanvasManagedTestSupport.h"
#include "Managed/Engine/IMGUI/GUI.h"
#include "Managed/Engine/IMGUI/GUILayout.h"
#include "Managed/Engine/Screen.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/ScreenManager.h"

namespace canvastests
{
namespace
{
// A 2048 x 1536-pixel screen.
class FixedScreen : public ScreenManager
{
public:
    int32_t GetWidth() override { return 2048; }
    int32_t GetHeight() override { return 1536; }
};

class GUILayoutTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartEngineForCanvasModules(); }
    void SetUp() override
    {
        InitializeGUIManager();
        VE::Event::Internal_MakeMasterEventCurrent(0);
        event = static_cast<InputEvent*>(VE::Event::get_current()->nativeHandle);
        event->rawType = InputEvent::kLayout;
        GetGUIStateByIndex(0)->m_PixelsPerPoint = 2;
    }
    void TearDown() override
    {
        GetGUIStateByIndex(0)->m_PixelsPerPoint = 1;
        GetGUIEventManager().Clear();
    }

    // A style with these margins and paddings (left, right, top, bottom), not stretching.
    static VE::GUIStyle* Style(RectOffset margin, RectOffset padding = {}, bool stretchWidth = false)
    {
        VE::GUIStyle* style = VE::GUIStyle::Make();
        auto* native = static_cast<::GUIStyle*>(style->nativeHandle);
        native->m_Margin = margin;
        native->m_Padding = padding;
        native->m_StretchWidth = stretchWidth;
        return style;
    }
    static VE::GUILayoutEntry* Leaf(float width, float height, VE::GUIStyle* style = nullptr)
    {
        return VE::GUILayoutEntry::Make(width, width, height, height, style);
    }
    static VE::GUILayoutGroup* Group(bool vertical, std::initializer_list<VE::GUILayoutEntry*> children, float spacing = 0)
    {
        VE::GUILayoutGroup* group = VE::GUILayoutGroup::Make();
        group->isVertical = vertical;
        group->spacing = spacing;
        for (VE::GUILayoutEntry* child : children)
            group->entries->Add(child);
        return group;
    }
    static VE::GUILayoutOptions* Options(std::initializer_list<VE::GUILayoutOption*> options)
    {
        VE::GUILayoutOptions* array = VE::GUILayoutOptions::New(int32_t(options.size()));
        int32_t i = 0;
        for (VE::GUILayoutOption* option : options)
            (*array)[i++] = option;
        return array;
    }
    static VE::GUILayoutOption* FloatOption(int32_t type, float value) { return VE::GUILayoutOption::Make(type, vexrt::Box(value)); }

    InputEvent* event = nullptr;
    FixedScreen screen;
    ScopedSlotInstall<ScreenManager> installedScreen{gScreenManagerInstance, &screen};
};

TEST_F(GUILayoutTest, AHorizontalRunSharesWhatIsLeftByStretchAndCollapsesNeighbouringMargins)
{
    // Two stretching leaves of 50 with spacing 4 measure 104; placed in 200 at x 10 each gets
    // (196 - 104) / 2 more, and the spacing counted twice leaves the last 4 points empty.
    VE::GUILayoutEntry* a = Leaf(50, 10);
    VE::GUILayoutEntry* b = Leaf(50, 10);
    a->stretchWidth = b->stretchWidth = 1;
    VE::GUILayoutGroup* run = Group(false, {a, b}, 4);
    run->CalcWidth();
    EXPECT_EQ(run->minWidth, 104);
    EXPECT_EQ(run->maxWidth, 104);
    run->SetHorizontal(10, 200);
    EXPECT_EQ(a->rect.x, 10);
    EXPECT_EQ(a->rect.width, 96);
    EXPECT_EQ(b->rect.x, 110);
    EXPECT_EQ(b->rect.width, 96);

    // A right margin of 4 next to a left margin of 6: the larger one, not their sum, plus spacing.
    VE::GUILayoutEntry* left = Leaf(30, 10, Style({0, 4, 0, 0}));
    VE::GUILayoutEntry* right = Leaf(30, 10, Style({6, 0, 0, 0}));
    VE::GUILayoutGroup* pair = Group(false, {left, right}, 2);
    pair->CalcWidth();
    EXPECT_EQ(pair->minWidth, 30 + 2 + 30 + 2 + 6 - 2);
    pair->SetHorizontal(0, pair->minWidth);
    EXPECT_EQ(right->rect.x - (left->rect.x + left->rect.width), 6 + 2);
}

TEST_F(GUILayoutTest, AnEmptyGroupMeasuresAsItsPaddingAndOptionsKeepTheirRangeOrdered)
{
    VE::GUILayoutGroup* empty = Group(true, {});
    empty->set_style(Style({}, {3, 5, 3, 5}));
    empty->CalcWidth();
    empty->CalcHeight();
    EXPECT_EQ(empty->minWidth, 8);
    EXPECT_EQ(empty->maxWidth, 8);
    EXPECT_EQ(empty->minHeight, 8);
    EXPECT_EQ(empty->maxHeight, 8);

    struct Case
    {
        const char* what;
        std::vector<std::pair<int32_t, float>> options;
        float minWidth, maxWidth;
        int32_t stretchWidth;
    } cases[] = {
        {"maximum 10 then minimum 20", {{VE::kLayoutMaxWidth, 10}, {VE::kLayoutMinWidth, 20}}, 20, 20, 0},
        {"minimum 20 then maximum 10", {{VE::kLayoutMinWidth, 20}, {VE::kLayoutMaxWidth, 10}}, 10, 10, 0},
        {"fixed 40", {{VE::kLayoutFixedWidth, 40}}, 40, 40, 0},
        {"a code it does not read", {{9, 99}}, 5, 5, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VE::GUILayoutEntry* entry = Leaf(5, 5);
        entry->stretchWidth = 1;
        VE::GUILayoutOptions* options = VE::GUILayoutOptions::New(int32_t(c.options.size()));
        for (size_t i = 0; i < c.options.size(); ++i)
            (*options)[int64_t(i)] = FloatOption(c.options[i].first, c.options[i].second);
        entry->ApplyOptions(options);
        EXPECT_EQ(entry->minWidth, c.minWidth);
        EXPECT_EQ(entry->maxWidth, c.maxWidth);
        EXPECT_EQ(entry->stretchWidth, c.stretchWidth);
    }

    // A group reads spacing from its options and notes which axis was fixed.
    VE::GUILayoutGroup* group = Group(true, {});
    group->ApplyOptions(Options({VE::GUILayoutOption::Make(VE::kLayoutSpacing, vexrt::Box(int32_t(7))), FloatOption(VE::kLayoutFixedHeight, 30)}));
    EXPECT_EQ(group->spacing, 7);
    EXPECT_TRUE(group->heightOptionSeen);
    EXPECT_FALSE(group->widthOptionSeen);
}

TEST_F(GUILayoutTest, AVerticalRunPlacesItsChildrenAcrossInsideThePaddingAndRoundsHalvesToEven)
{
    VE::GUILayoutEntry* top = Leaf(20, 10);
    VE::GUILayoutEntry* bottom = Leaf(20, 10, Style({0, 0, 4, 0}));
    top->stretchWidth = 1;
    VE::GUILayoutGroup* column = Group(true, {top, bottom});
    column->set_style(Style({}, {3, 5, 2, 2}));
    column->CalcWidth();
    column->CalcHeight();
    EXPECT_EQ(column->minWidth, 20 + 3 + 5);
    EXPECT_EQ(column->minHeight, 10 + 4 + 10 + 2 + 2);
    column->SetHorizontal(0, 100);
    column->SetVertical(0, column->minHeight);
    EXPECT_EQ(top->rect.x, 3);
    EXPECT_EQ(top->rect.width, 100 - 3 - 5); // stretches across
    EXPECT_EQ(bottom->rect.width, 20);       // clamped to its own range
    EXPECT_EQ(top->rect.y, 2);
    EXPECT_EQ(bottom->rect.y, 2 + 10 + 4);

    for (auto [x, placed] : {std::pair{2.5f, 2.0f}, {3.5f, 4.0f}, {-2.5f, -2.0f}})
    {
        VE::GUILayoutEntry* child = Leaf(10, 10);
        VE::GUILayoutGroup* run = Group(false, {child});
        run->CalcWidth();
        run->SetHorizontal(x, 10);
        EXPECT_EQ(child->rect.x, placed) << x;
    }
}

TEST_F(GUILayoutTest, AScrollGroupAsksForLittleAndGivesItsContentAllItNeeds)
{
    VE::GUIScrollGroup* scroll = VE::GUIScrollGroup::Make();
    VE::GUILayoutEntry* content = Leaf(500, 20);
    scroll->entries->Add(content);
    scroll->horizontalScrollbar = Style({0, 0, 1, 0});
    static_cast<::GUIStyle*>(scroll->horizontalScrollbar->nativeHandle)->m_FixedHeight = 15;
    scroll->CalcWidth();
    EXPECT_EQ(scroll->minWidth, 32);
    EXPECT_EQ(scroll->contentMinWidth, 500);
    scroll->SetHorizontal(0, 100);
    EXPECT_TRUE(scroll->needsHorizontalScrollbar);
    EXPECT_EQ(content->rect.width, 500);
    EXPECT_EQ(scroll->rect.width, 100);
    EXPECT_EQ(scroll->clientWidth, 500);
    scroll->CalcHeight();
    EXPECT_EQ(scroll->contentMinHeight, 20);
    EXPECT_EQ(scroll->maxHeight, 20 + 15 + 1); // with the bar below it
    EXPECT_EQ(scroll->minHeight, 32);          // which the 32-point rule then caps

    // Content that fits needs no bar and is placed in the width given.
    VE::GUIScrollGroup* roomy = VE::GUIScrollGroup::Make();
    roomy->entries->Add(Leaf(20, 20));
    roomy->CalcWidth();
    EXPECT_EQ(roomy->minWidth, 20);
    roomy->SetHorizontal(0, 100);
    EXPECT_FALSE(roomy->needsHorizontalScrollbar);
    EXPECT_EQ(roomy->clientWidth, 100);
}

// A column with no style passes its children's narrowest outer margins up as its own and takes
// no padding; once a height option was seen, the margins pad it instead. A fixed style width wins.
TEST_F(GUILayoutTest, AnUnstyledColumnHandsItsChildrensMarginsUpUnlessAHeightOptionWasSeen)
{
    for (bool heightOption : {false, true})
    {
        SCOPED_TRACE(heightOption ? "height option" : "no option");
        VE::GUILayoutGroup* column = Group(true, {Leaf(10, 10, Style({4, 2, 0, 0})), Leaf(10, 10, Style({6, 8, 0, 0}))});
        if (heightOption)
            column->ApplyOptions(Options({FloatOption(VE::kLayoutFixedHeight, 30)}));
        column->CalcWidth();
        // Across the column: max(10 + 4 + 2, 10 + 6 + 8) less the narrowest margins 4 and 2.
        EXPECT_EQ(column->minWidth, heightOption ? 18 + 4 + 2 : 18);
        EXPECT_EQ(column->get_marginLeft(), heightOption ? 0 : 4);
        EXPECT_EQ(column->get_marginRight(), heightOption ? 0 : 2);
    }

    VE::GUILayoutGroup* fixed = Group(false, {Leaf(10, 10)});
    VE::GUIStyle* style = Style({});
    static_cast<::GUIStyle*>(style->nativeHandle)->m_FixedWidth = 70;
    fixed->set_style(style);
    fixed->stretchWidth = 1;
    fixed->CalcWidth();
    EXPECT_EQ(fixed->minWidth, 70);
    EXPECT_EQ(fixed->maxWidth, 70);
    EXPECT_EQ(fixed->stretchWidth, 0);

    // A scroll view given a minimum asks for that minimum, even above its content's need.
    VE::GUIScrollGroup* scroll = VE::GUIScrollGroup::Make();
    scroll->entries->Add(Leaf(20, 20));
    scroll->minWidth = 50;
    scroll->CalcWidth();
    EXPECT_EQ(scroll->minWidth, 50);
    EXPECT_EQ(scroll->contentMinWidth, 20);
}

TEST_F(GUILayoutTest, ABrokenTreeRaises)
{
    VE::GUILayoutGroup* group = Group(false, {Leaf(10, 10)});
    group->entries->Add(nullptr);
    EXPECT_EQ(ClassName(Raised([&] { group->CalcWidth(); })), "System.NullReferenceException");
    VE::GUILayoutGroup* windows = Group(true, {Leaf(10, 10)});
    EXPECT_EQ(ClassName(Raised([&] { VE::GUILayoutUtility::LayoutFreeGroup(windows); })), "System.InvalidCastException");
}

TEST_F(GUILayoutTest, TheDebugTextIndentsEachChildUnderItsGroup)
{
    VE::GUILayoutGroup* inner = Group(false, {Leaf(10, 10)});
    VE::GUILayoutGroup* outer = Group(true, {inner});
    const std::string text = Ascii(outer->ToString());
    const size_t innerLine = text.find("\n    ");
    ASSERT_NE(innerLine, std::string::npos) << text;
    EXPECT_NE(text.find("GUILayoutGroup", innerLine), std::string::npos) << text;
    EXPECT_NE(text.find("\n        ", innerLine + 1), std::string::npos) << text; // the leaf, four further in
    EXPECT_NE(text.find("GUILayoutEntry"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\n}") << text;
    EXPECT_EQ(VE::GUILayoutEntry::indent, 0);
}

TEST_F(GUILayoutTest, APassBuildsItsTreeOnLayoutAndTheOtherEventsReuseIt)
{
    VE::GUILayoutUtility::Begin(7);
    VE::GUILayoutGroup* built = VE::GUILayoutUtility::current->topLevel;
    event->rawType = InputEvent::kRepaint;
    VE::GUILayoutUtility::Begin(7);
    EXPECT_EQ(VE::GUILayoutUtility::current->topLevel, built);
    event->rawType = InputEvent::kLayout;
    VE::GUILayoutUtility::Begin(7);
    EXPECT_NE(VE::GUILayoutUtility::current->topLevel, built); // rebuilt from scratch
    EXPECT_EQ(VE::GUILayoutUtility::current->layoutGroups->get_Count(), 1);

    // A window with the same number has a tree of its own, with the window's style and options.
    VE::GUIStyle* windowStyle = Style({}, {4, 4, 4, 4});
    VE::GUILayoutUtility::BeginWindow(7, windowStyle, Options({VE::GUILayout::Width(120), VE::GUILayout::Height(80)}));
    VE::GUILayoutGroup* window = VE::GUILayoutUtility::current->topLevel;
    EXPECT_NE(window, VE::GUILayoutUtility::SelectIDList(7, false)->topLevel);
    EXPECT_EQ(window->windowID, 7);
    EXPECT_EQ(window->get_style(), windowStyle);
    EXPECT_EQ(window->minWidth, 120);
    EXPECT_EQ(window->maxHeight, 80);
}

TEST_F(GUILayoutTest, TheTopLevelIsLimitedByTheScreenInPointsOrByItsOwnMaximum)
{
    // The screen in points: 2048 x 1536 pixels at 2 pixels a point.
    const float screenWidth = 1024, screenHeight = 768;
    struct Case
    {
        float childWidth;
        float width;
    } cases[] = {
        {0, 0},                         // an empty top level has nothing to ask for
        {100, 100},                     // narrower than the screen: its own maximum
        {screenWidth * 4, screenWidth}, // wider: the screen
    };
    for (const Case& c : cases)
    {
        VE::GUILayoutUtility::Begin(21);
        VE::GUILayoutGroup* top = VE::GUILayoutUtility::current->topLevel;
        if (c.childWidth != 0)
            top->entries->Add(Leaf(c.childWidth, screenHeight * 3));
        VE::GUILayoutUtility::Layout();
        EXPECT_EQ(top->rect.width, c.width) << c.childWidth;
        EXPECT_EQ(top->rect.height, c.childWidth != 0 ? screenHeight : 0.0f);
    }

    // A group whose options allow 300 is placed 300 wide although its content needs 500.
    VE::GUILayoutGroup* bounded = Group(false, {Leaf(500, 10)});
    bounded->ApplyOptions(Options({FloatOption(VE::kLayoutMaxWidth, 300)}));
    VE::GUILayoutUtility::LayoutSingleGroup(bounded);
    EXPECT_EQ(bounded->rect.width, 300);
}

TEST_F(GUILayoutTest, EndingAPassLaysOutTheScriptsTreeAndSelectsItAgain)
{
    VE::GUIUtility::originalID = 31;
    VE::GUILayoutUtility::Begin(31);
    VE::GUILayoutGroup* top = VE::GUILayoutUtility::current->topLevel;
    top->entries->Add(Leaf(40, 30));
    VE::GUIUtility::EndGUI(1);
    EXPECT_EQ(top->rect.width, 40);
    EXPECT_EQ(top->rect.height, 30);
    // A window callback inside the pass leaves the window's tree selected until the pass ends.
    VE::GUILayoutUtility::BeginWindow(5, VE::GUIStyle::get_none(), nullptr);
    EXPECT_NE(VE::GUILayoutUtility::current->topLevel, top);
    VE::GUIUtility::EndGUI(0);
    EXPECT_EQ(VE::GUILayoutUtility::current->topLevel, top);

    // Full screen ignores the top level's maximum; without a tree it only logs.
    VE::GUILayoutUtility::LayoutFullScreen();
    EXPECT_EQ(top->rect.width, 1024);
    EXPECT_EQ(top->rect.height, 768);
    VE::GUILayoutUtility::current->topLevel = nullptr;
    ScopedLogCapture log;
    VE::GUILayoutUtility::LayoutFullScreen();
    EXPECT_EQ(log.Count("no layout tree"), 1);
}
} // namespace
} // namespace canvastests
