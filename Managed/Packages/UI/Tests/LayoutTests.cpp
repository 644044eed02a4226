#include <limits>
#include "Managed/Packages/UI/Layout/Fitters.h"
#include "Managed/Packages/UI/Layout/LayoutGroup.h"
#include "Managed/Packages/UI/Layout/LayoutRebuilder.h"
#include "Managed/Packages/UI/Layout/LayoutUtility.h"
#include "Managed/Engine/RectTransformScripting.h"
#include "Managed/Packages/UI/Tests/RebuildTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Transform/RectTransform.h"

namespace uitests
{
// Record each layout call as "object:call", for the order of the passes.
#define VX_MEMBERS_ControlRecorder(F, S, M, X) X(vexrt::Implements<ui::ILayoutController>)
class ControlRecorder : public MonoBehaviour
{
    VX_CLASS(ControlRecorder, MonoBehaviour, "UITests", "ControlRecorder", "UITests.dll", TypeAttr::Public)
    void SetLayoutHorizontal() { Deliver(this, "GroupH"); }
    void SetLayoutVertical() { Deliver(this, "GroupV"); }
};

#define VX_MEMBERS_SelfControlRecorder(F, S, M, X) X(vexrt::Implements<ui::ILayoutController>) X(vexrt::Implements<ui::ILayoutSelfController>)
class SelfControlRecorder : public MonoBehaviour
{
    VX_CLASS(SelfControlRecorder, MonoBehaviour, "UITests", "SelfControlRecorder", "UITests.dll", TypeAttr::Public)
    void SetLayoutHorizontal() { Deliver(this, "SelfH"); }
    void SetLayoutVertical() { Deliver(this, "SelfV"); }
};

#define VX_MEMBERS_ElementRecorder(F, S, M, X) X(vexrt::Implements<ui::ILayoutElement>)
class ElementRecorder : public MonoBehaviour
{
    VX_CLASS(ElementRecorder, MonoBehaviour, "UITests", "ElementRecorder", "UITests.dll", TypeAttr::Public)
    void CalculateLayoutInputHorizontal() { Deliver(this, "CalcH"); }
    void CalculateLayoutInputVertical() { Deliver(this, "CalcV"); }
    float get_minWidth() { return -1; }
    float get_preferredWidth() { return -1; }
    float get_flexibleWidth() { return -1; }
    float get_minHeight() { return -1; }
    float get_preferredHeight() { return -1; }
    float get_flexibleHeight() { return -1; }
    int32_t get_layoutPriority() { return 1; }
};

// Changes its group's spacing from inside the control pass, once.
#define VX_MEMBERS_SpacingChanger(F, S, M, X) \
    F(ui::HorizontalLayoutGroup*, group, FieldAttr::Public) \
    F(float, spacing, FieldAttr::Public) \
    X(vexrt::Implements<ui::ILayoutController>)
class SpacingChanger : public MonoBehaviour
{
    VX_CLASS(SpacingChanger, MonoBehaviour, "UITests", "SpacingChanger", "UITests.dll", TypeAttr::Public)
    void SetLayoutHorizontal()
    {
        if (group && spacing > 0)
        {
            group->set_spacing(spacing);
            spacing = 0;
        }
    }
    void SetLayoutVertical() {}
};

// An element whose preferred width, when first read, gives its sibling a layout element of a
// higher priority: the group must read the sibling's sizes from the new element at once.
#define VX_MEMBERS_ElementAdder(F, S, M, X) \
    F(RectTransform*, sibling, FieldAttr::Public) \
    X(vexrt::Implements<ui::ILayoutElement>)
class ElementAdder : public MonoBehaviour
{
    VX_CLASS(ElementAdder, MonoBehaviour, "UITests", "ElementAdder", "UITests.dll", TypeAttr::Public)
    void CalculateLayoutInputHorizontal() {}
    void CalculateLayoutInputVertical() {}
    float get_minWidth() { return 50; }
    float get_preferredWidth()
    {
        if (sibling)
        {
            auto* wider = VexalEngine::EventSystems::OwnGameObject(sibling)->AddComponent<ui::LayoutElement>();
            wider->set_layoutPriority(2);
            wider->set_minWidth(120);
            sibling = nullptr;
        }
        return 50;
    }
    float get_flexibleWidth() { return -1; }
    float get_minHeight() { return -1; }
    float get_preferredHeight() { return -1; }
    float get_flexibleHeight() { return -1; }
    int32_t get_layoutPriority() { return 1; }
};

// Puts a rect transform under another from inside the control pass, once.
#define VX_MEMBERS_Adopter(F, S, M, X) \
    F(RectTransform*, child, FieldAttr::Public) \
    F(RectTransform*, parent, FieldAttr::Public) \
    X(vexrt::Implements<ui::ILayoutController>)
class Adopter : public MonoBehaviour
{
    VX_CLASS(Adopter, MonoBehaviour, "UITests", "Adopter", "UITests.dll", TypeAttr::Public)
    void SetLayoutHorizontal()
    {
        if (child)
            child->SetParent(parent, false);
        child = nullptr;
    }
    void SetLayoutVertical() {}
};

// Lays another root out from inside its own control pass.
#define VX_MEMBERS_NestedRebuilder(F, S, M, X) \
    F(RectTransform*, other, FieldAttr::Public) \
    X(vexrt::Implements<ui::ILayoutController>)
class NestedRebuilder : public MonoBehaviour
{
    VX_CLASS(NestedRebuilder, MonoBehaviour, "UITests", "NestedRebuilder", "UITests.dll", TypeAttr::Public)
    void SetLayoutHorizontal()
    {
        if (other)
            ui::LayoutRebuilder::ForceRebuildLayoutImmediate(other);
    }
    void SetLayoutVertical() {}
};

// A self controller that, once, gives another element new widths from inside the control pass:
// after its group's calculation, before the group places its children.
#define VX_MEMBERS_WidthChanger(F, S, M, X) \
    F(ui::LayoutElement*, element, FieldAttr::Public) \
    F(float, width, FieldAttr::Public) \
    X(vexrt::Implements<ui::ILayoutController>) \
    X(vexrt::Implements<ui::ILayoutSelfController>)
class WidthChanger : public MonoBehaviour
{
    VX_CLASS(WidthChanger, MonoBehaviour, "UITests", "WidthChanger", "UITests.dll", TypeAttr::Public)
    void SetLayoutHorizontal()
    {
        if (element && width > 0)
        {
            element->set_minWidth(width);
            element->set_preferredWidth(width);
            width = 0;
        }
    }
    void SetLayoutVertical() {}
};

// A self controller that, once, gives a rect transform a new width from inside the control pass.
#define VX_MEMBERS_SizeDeltaChanger(F, S, M, X) \
    F(RectTransform*, other, FieldAttr::Public) \
    F(float, width, FieldAttr::Public) \
    X(vexrt::Implements<ui::ILayoutController>) \
    X(vexrt::Implements<ui::ILayoutSelfController>)
class SizeDeltaChanger : public MonoBehaviour
{
    VX_CLASS(SizeDeltaChanger, MonoBehaviour, "UITests", "SizeDeltaChanger", "UITests.dll", TypeAttr::Public)
    void SetLayoutHorizontal()
    {
        if (other && width > 0)
            other->set_sizeDelta({width, other->get_sizeDelta().y});
        width = 0;
    }
    void SetLayoutVertical() {}
};

// When its own rectangle's size changes (to the height whenHeight, where that is given), gives
// another rect transform a new size on an axis, once.
#define VX_MEMBERS_ResizeRelay(F, S, M, X) \
    F(RectTransform*, other, FieldAttr::Public) \
    F(int32_t, axis, FieldAttr::Public) \
    F(float, size, FieldAttr::Public) \
    F(float, whenHeight, FieldAttr::Public)
class ResizeRelay : public VexalEngine::EventSystems::UIBehaviour
{
    VX_CLASS(ResizeRelay, VexalEngine::EventSystems::UIBehaviour, "UITests", "ResizeRelay", "UITests.dll", TypeAttr::Public)
    void OnRectTransformDimensionsChange() override
    {
        if (whenHeight > 0 && ui::OwnRectTransform(this)->get_rect().height != whenHeight)
            return;
        if (other && size > 0)
        {
            Vector2 delta = other->get_sizeDelta();
            delta.set_Item(axis, size);
            other->set_sizeDelta(delta);
            size = 0;
        }
    }
};

namespace
{
using ui::LayoutElement;
using ui::LayoutUtility;
using VexalEngine::TextAnchor;

// Where a child sits in its parent: insets from the left and top edges, and its size.
struct Placement
{
    float left, top, width, height;
};
Placement PlacementOf(RectTransform* rect)
{
    const Vector2 pos = rect->get_anchoredPosition(), size = rect->get_rect().get_size(), pivot = rect->get_pivot();
    return {pos.x - size.x * pivot.x, -pos.y - size.y * (1 - pivot.y), size.x, size.y};
}
#define EXPECT_PLACED(rect, l, t, w, h) \
    do \
    { \
        const Placement p_ = PlacementOf(rect); \
        EXPECT_NEAR(p_.left, l, 1e-3f); \
        EXPECT_NEAR(p_.top, t, 1e-3f); \
        EXPECT_NEAR(p_.width, w, 1e-3f); \
        EXPECT_NEAR(p_.height, h, 1e-3f); \
    } while (0)

class LayoutTest : public UIFrameTest
{
protected:
    LayoutElement* Sized(RectTransform* rect, float minWidth, float preferredWidth)
    {
        auto* element = AddTo<LayoutElement>(rect);
        element->set_minWidth(minWidth);
        element->set_preferredWidth(preferredWidth);
        return element;
    }
    // A horizontal group of the given width and height 100 with two children of preferred width
    // 100 and spacing 10, upper-centre aligned.
    ui::HorizontalLayoutGroup* Row(float width, bool forceExpand, float minWidth = 100)
    {
        group = MakeRect("Row", nullptr, {width, 100});
        auto* row = AddTo<ui::HorizontalLayoutGroup>(group);
        row->set_spacing(10);
        row->set_childForceExpandWidth(forceExpand);
        row->set_childAlignment(TextAnchor::UpperCenter);
        first = MakeRect("First", group);
        second = MakeRect("Second", group);
        Sized(first, minWidth, 100);
        Sized(second, minWidth, 100);
        return row;
    }
    RectTransform* group = nullptr;
    RectTransform* first = nullptr;
    RectTransform* second = nullptr;
};

TEST_F(LayoutTest, AHorizontalGroupAlignsItsRowOrExpandsItsChildren)
{
    Row(300, false);
    NextFrame();
    // Start offset (300 - 210) x 0.5.
    EXPECT_PLACED(first, 45, 0, 100, 100);
    EXPECT_PLACED(second, 155, 0, 100, 100);

    ui::HorizontalLayoutGroup* row = group->GetComponent<ui::HorizontalLayoutGroup>();
    row->set_childForceExpandWidth(true); // each child flexible 1: 45 more each
    NextFrame();
    EXPECT_PLACED(first, 0, 0, 145, 100);
    EXPECT_PLACED(second, 155, 0, 145, 100);
    EXPECT_FLOAT_EQ(row->get_preferredWidth(), 210);
    EXPECT_FLOAT_EQ(row->get_flexibleWidth(), 2);

    // Padding insets the row on both axes; centred, with heights between 20 and 40 and 70 inside.
    row->set_childForceExpandWidth(false);
    row->set_childForceExpandHeight(false);
    row->set_childAlignment(TextAnchor::MiddleCenter);
    auto* padding = vexrt::New<VexalEngine::RectOffset>();
    padding->Ctor(5, 15, 10, 20);
    row->set_padding(padding);
    for (RectTransform* child : {first, second})
    {
        auto* element = child->GetComponent<LayoutElement>();
        element->set_minHeight(20);
        element->set_preferredHeight(40);
    }
    NextFrame();
    // Across: 10 + (100 - (40 + 30)) x 0.5. Along: 5 + (300 - (210 + 20)) x 0.5, then 100 + 10.
    EXPECT_PLACED(first, 40, 25, 100, 40);
    EXPECT_PLACED(second, 150, 25, 100, 40);
    EXPECT_FLOAT_EQ(row->get_preferredWidth(), 230);
    EXPECT_FLOAT_EQ(row->get_preferredHeight(), 70);
}

TEST_F(LayoutTest, AVerticalGroupStacksItsChildrenDownwards)
{
    group = MakeRect("Column", nullptr, {100, 300});
    auto* column = AddTo<ui::VerticalLayoutGroup>(group);
    column->set_spacing(10);
    column->set_childForceExpandHeight(false);
    column->set_childAlignment(TextAnchor::MiddleCenter);
    first = MakeRect("First", group);
    second = MakeRect("Second", group);
    AddTo<LayoutElement>(first)->set_preferredHeight(100);
    AddTo<LayoutElement>(second)->set_preferredHeight(100);
    NextFrame();
    // Start offset (300 - 210) x 0.5 from the top.
    EXPECT_PLACED(first, 0, 45, 100, 100);
    EXPECT_PLACED(second, 0, 155, 100, 100);
    EXPECT_FLOAT_EQ(column->get_preferredHeight(), 210);
}

TEST_F(LayoutTest, ShortRowsShrinkChildrenTowardsTheirMinimumAndNoFurther)
{
    Row(160, false, 50); // totals: min 110, preferred 210
    NextFrame();
    EXPECT_PLACED(first, 0, 0, 75, 100);
    EXPECT_PLACED(second, 85, 0, 75, 100);
    group->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 80); // below the minimum: overflow
    NextFrame();
    EXPECT_PLACED(first, 0, 0, 50, 100);
    EXPECT_PLACED(second, 60, 0, 50, 100);
}

TEST_F(LayoutTest, IgnoredAndInactiveChildrenTakeNoPart)
{
    ui::HorizontalLayoutGroup* row = Row(300, false);
    RectTransform* ignored = MakeRect("Ignored", group, {30, 30});
    AddTo<LayoutElement>(ignored)->set_ignoreLayout(true);
    OwnGameObject(second)->SetActive(false);
    const Vector2 ignoredAt = ignored->get_anchoredPosition();
    NextFrame();
    ASSERT_EQ(row->get_rectChildren()->get_Count(), 1);
    EXPECT_PLACED(first, 100, 0, 100, 100); // alone in the middle
    EXPECT_TRUE(ignored->get_anchoredPosition().Equals(ignoredAt));
    EXPECT_TRUE(ignored->get_sizeDelta().Equals({30, 30}));
}

TEST_F(LayoutTest, AFlexibleGridFillsRowsFromItsStartCorner)
{
    group = MakeRect("Grid", nullptr, {300, 300});
    auto* grid = AddTo<ui::GridLayoutGroup>(group);
    grid->set_startCorner(ui::GridCorner::LowerRight);
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 7; ++i)
        cells.push_back(MakeRect("Cell", group, {5, 5}));
    NextFrame();
    EXPECT_FLOAT_EQ(grid->get_preferredWidth(), 300); // ceil(sqrt(7)) columns
    EXPECT_FLOAT_EQ(grid->get_minHeight(), 300);      // three rows of three
    EXPECT_PLACED(cells[0], 200, 200, 100, 100);      // column 2 of row 2
    EXPECT_PLACED(cells[1], 100, 200, 100, 100);
    EXPECT_PLACED(cells[3], 200, 100, 100, 100);
    EXPECT_PLACED(cells[6], 200, 0, 100, 100);
}

TEST_F(LayoutTest, FixedColumnsReportTheirRowsAndTheCountIsAtLeastOne)
{
    group = MakeRect("Grid", nullptr, {300, 300});
    auto* grid = AddTo<ui::GridLayoutGroup>(group);
    grid->set_constraint(ui::GridConstraint::FixedColumnCount);
    grid->set_constraintCount(3);
    grid->set_cellSize({100, 50});
    grid->set_spacing({5, 8});
    grid->get_padding()->set_top(3);
    grid->get_padding()->set_bottom(4);
    for (int i = 0; i < 6; ++i)
        MakeRect("Cell", group);
    NextFrame();
    EXPECT_FLOAT_EQ(LayoutUtility::GetMinHeight(group), 7 + 50 + 8 + 50); // two rows
    EXPECT_FLOAT_EQ(LayoutUtility::GetMinWidth(group), 100 * 3 + 5 * 2);
    grid->set_constraintCount(0);
    EXPECT_EQ(grid->get_constraintCount(), 1);
}

TEST_F(LayoutTest, GridCellCountsSaturateInsteadOfOverflowing)
{
    struct Case
    {
        const char* what;
        Vector2 gridSize, cellSize, spacing;
        float expectedLeft[3], expectedTop[3];
    };
    const float huge = 1e30f;
    const Case cases[] = {
        // Far more columns than an int holds: one row of three.
        {"huge width", {huge, 300}, {100, 100}, {0, 0}, {0, 100, 200}, {0, 0, 0}},
        // No room per cell: unlimited columns, then as many as there are children.
        {"cell plus spacing 0", {300, 300}, {10, 100}, {-10, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        group = MakeRect("Grid", nullptr, c.gridSize);
        auto* grid = AddTo<ui::GridLayoutGroup>(group);
        grid->set_cellSize(c.cellSize);
        grid->set_spacing(c.spacing);
        std::vector<RectTransform*> cells;
        for (int i = 0; i < 3; ++i)
            cells.push_back(MakeRect("Cell", group));
        NextFrame();
        for (int i = 0; i < 3; ++i)
        {
            const Placement p = PlacementOf(cells[i]);
            EXPECT_NEAR(p.top, c.expectedTop[i], 1e-3f) << c.what << " " << i;
            if (c.gridSize.x < huge) // a start offset of that size has no precision left
            {
                EXPECT_NEAR(p.left, c.expectedLeft[i], 1e-3f) << c.what << " " << i;
            }
        }
    }
}

TEST_F(LayoutTest, TheContentSizeFitterTakesTheMinimumOrThePreferredSize)
{
    RectTransform* rect = MakeRect("Fitted", nullptr, {10, 10});
    Sized(rect, 40, 120);
    auto* fitter = AddTo<ui::ContentSizeFitter>(rect);
    fitter->set_horizontalFit(ui::FitMode::MinSize);
    NextFrame();
    EXPECT_FLOAT_EQ(rect->get_rect().width, 40);
    EXPECT_FLOAT_EQ(rect->get_rect().height, 10); // unconstrained
    fitter->set_horizontalFit(ui::FitMode(7));    // anything else is the preferred size
    NextFrame();
    EXPECT_FLOAT_EQ(rect->get_rect().width, 120);
}

TEST_F(LayoutTest, TheAspectRatioFitterFitsOrEnvelopsItsParent)
{
    RectTransform* parent = MakeRect("Parent", nullptr, {400, 200});
    RectTransform* rect = MakeRect("Fitted", parent, {10, 10});
    auto* fitter = AddTo<ui::AspectRatioFitter>(rect);
    fitter->set_aspectRatio(2);
    fitter->set_aspectMode(ui::AspectMode::FitInParent);
    EXPECT_FLOAT_EQ(rect->get_rect().width, 400);
    EXPECT_FLOAT_EQ(rect->get_rect().height, 200);
    parent->set_sizeDelta({400, 400});
    fitter->set_aspectMode(ui::AspectMode::EnvelopeParent);
    EXPECT_FLOAT_EQ(rect->get_rect().width, 800);
    EXPECT_FLOAT_EQ(rect->get_rect().height, 400);

    RectTransform* alone = MakeRect("Alone", nullptr, {100, 10});
    auto* tall = AddTo<ui::AspectRatioFitter>(alone);
    tall->set_aspectRatio(0.5f);
    tall->set_aspectMode(ui::AspectMode::WidthControlsHeight);
    EXPECT_FLOAT_EQ(alone->get_rect().height, 200);
    alone->set_sizeDelta({50, 7}); // a change of size applies the ratio again at once
    EXPECT_FLOAT_EQ(alone->get_rect().height, 100);
    tall->set_aspectRatio(0.25f);
    EXPECT_FLOAT_EQ(alone->get_rect().height, 200);
    tall->set_aspectMode(ui::AspectMode::HeightControlsWidth); // 200 high at 0.25: 50 wide
    alone->set_sizeDelta({10, 200});
    EXPECT_FLOAT_EQ(alone->get_rect().width, 50);
    EXPECT_FLOAT_EQ(alone->get_rect().height, 200);
}

TEST_F(LayoutTest, TheHighestPriorityThatGivesAValueWins)
{
    RectTransform* rect = MakeRect("Rect");
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rect), 0);
    LayoutElement* plain = AddTo<LayoutElement>(rect); // all -1: gives nothing
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rect), 0);
    EXPECT_FLOAT_EQ(LayoutUtility::GetFlexibleWidth(rect), 0);
    plain->set_preferredWidth(80);
    LayoutElement* higher = AddTo<LayoutElement>(rect);
    higher->set_layoutPriority(2);
    vexrt::Object* source = nullptr;
    EXPECT_FLOAT_EQ(LayoutUtility::GetLayoutProperty(rect, &ui::ILayoutElement::get_preferredWidth, 0, source), 80);
    EXPECT_EQ(source, plain);
    higher->set_preferredWidth(30); // smaller, but of a higher priority
    EXPECT_FLOAT_EQ(LayoutUtility::GetLayoutProperty(rect, &ui::ILayoutElement::get_preferredWidth, 0, source), 30);
    EXPECT_EQ(source, higher);
    LayoutElement* tie = AddTo<LayoutElement>(rect); // the same priority and value: the first keeps it
    tie->set_layoutPriority(2);
    tie->set_preferredWidth(30);
    EXPECT_FLOAT_EQ(LayoutUtility::GetLayoutProperty(rect, &ui::ILayoutElement::get_preferredWidth, 0, source), 30);
    EXPECT_EQ(source, higher);
    tie->set_enabled(false);
    higher->set_enabled(false);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rect), 80);
    plain->set_minWidth(95); // the preferred size is never below the minimum
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rect), 95);
}

// A group reads a child's three sizes from one look-up: the same priority rules, per axis.
TEST_F(LayoutTest, AGroupReadsAChildsSizesByThePriorityRules)
{
    RectTransform* rect = MakeRect("Rect");
    auto expectSizes = [&](int32_t axis, float min, float preferred, float flexible) {
        const LayoutUtility::Sizes sizes = LayoutUtility::GetSizes(rect, axis);
        EXPECT_FLOAT_EQ(sizes.min, min);
        EXPECT_FLOAT_EQ(sizes.preferred, preferred);
        EXPECT_FLOAT_EQ(sizes.flexible, flexible);
        EXPECT_FLOAT_EQ(sizes.min, LayoutUtility::GetMinSize(rect, axis));
        EXPECT_FLOAT_EQ(sizes.preferred, LayoutUtility::GetPreferredSize(rect, axis));
        EXPECT_FLOAT_EQ(sizes.flexible, LayoutUtility::GetFlexibleSize(rect, axis));
    };
    expectSizes(0, 0, 0, 0);
    LayoutElement* plain = Sized(rect, 20, 80);
    plain->set_flexibleWidth(1);
    plain->set_minHeight(5);
    LayoutElement* higher = AddTo<LayoutElement>(rect);
    higher->set_layoutPriority(2);
    higher->set_preferredWidth(30); // the only value of priority 2: it alone decides the preferred width
    higher->set_preferredHeight(3); // below the minimum of priority 1: the preferred height is that minimum
    expectSizes(0, 20, 30, 1);
    expectSizes(1, 5, 5, 0);
    higher->set_enabled(false);
    expectSizes(0, 20, 80, 1);
    // More elements than fit the stack: among equal priorities the largest value wins.
    for (int i = 0; i < 8; ++i)
        Sized(rect, 10, 60 + float(i) * 5);
    expectSizes(0, 20, 95, 1);
}

// The passes ask each child for its elements many times in one rebuild: an element added by user
// code in the middle of it counts from the next ask on.
TEST_F(LayoutTest, AnElementAddedDuringARebuildCountsFromTheNextAsk)
{
    RectTransform* row = MakeRect("Row", nullptr, {300, 100});
    auto* group = AddTo<ui::HorizontalLayoutGroup>(row);
    group->set_childForceExpandWidth(false);
    group->set_childAlignment(TextAnchor::UpperLeft);
    RectTransform* left = MakeRect("Left", row);
    RectTransform* right = MakeRect("Right", row);
    AddTo<ElementAdder>(left)->sibling = right;
    Sized(right, 50, 50);
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(row);
    // The left child's preferred width is read first, in the horizontal sizes; from then on the
    // right child's minimum (and so preferred) width is the priority-2 element's 120.
    EXPECT_PLACED(left, 0, 0, 50, 100); // heights are forced to expand by default
    EXPECT_PLACED(right, 50, 0, 120, 100);
    EXPECT_FLOAT_EQ(group->get_minWidth(), 170);
    EXPECT_FLOAT_EQ(group->get_preferredWidth(), 170);
}

// A rebuild knows each child's elements from the last one while nothing has changed: an element
// switched off in between no longer counts, and one switched on again counts again.
TEST_F(LayoutTest, AnElementSwitchedOffBetweenRebuildsNoLongerCounts)
{
    Row(300, false);
    LayoutElement* wider = Sized(second, 150, 150);
    wider->set_layoutPriority(2);
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(group);
    EXPECT_PLACED(second, 130, 0, 150, 100); // the row of 260 centred: 20 + 100 + 10
    wider->set_enabled(false);
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(group);
    EXPECT_PLACED(second, 155, 0, 100, 100);
    wider->set_enabled(true);
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(group);
    EXPECT_PLACED(second, 130, 0, 150, 100);
}

// A group places its children by their sizes as they are when it places them, even where they
// changed after its calculation read them: by a setter or by a handler of a size change.
TEST_F(LayoutTest, SizesChangedAfterTheCalculationArePlacedAsChanged)
{
    {
        ui::HorizontalLayoutGroup* row = Row(300, false);
        row->set_childAlignment(TextAnchor::UpperLeft);
        auto* changer = AddTo<WidthChanger>(group);
        changer->element = AddTo<LayoutElement>(second);
        changer->element->set_layoutPriority(2);
        ui::LayoutRebuilder::ForceRebuildLayoutImmediate(group); // settled: no size changes, no messages
        changer->width = 40;
        ui::LayoutRebuilder::ForceRebuildLayoutImmediate(group);
        EXPECT_PLACED(first, 0, 0, 100, 100);
        EXPECT_PLACED(second, 110, 0, 40, 100);
        EXPECT_FLOAT_EQ(row->get_preferredWidth(), 210); // the totals are the calculation's
    }
    {
        // Widths not controlled: each child keeps its own, and the next starts after it. The
        // first child, stretched across the row, narrows to its own width when placed, and the
        // message of that change narrows the second before it is placed.
        RectTransform* row = MakeRect("Free", nullptr, {300, 100});
        auto* free = AddTo<ui::HorizontalLayoutGroup>(row);
        free->set_childControlWidth(false);
        free->set_childForceExpandWidth(false);
        RectTransform* a = MakeRect("A", row, {0, 100});
        a->set_anchorMin({0, 0.5f});
        a->set_anchorMax({1, 0.5f});
        RectTransform* b = MakeRect("B", row, {100, 100});
        RectTransform* c = MakeRect("C", row, {100, 100});
        auto* relay = AddTo<ResizeRelay>(a);
        relay->other = b;
        relay->size = 50;
        ui::LayoutRebuilder::ForceRebuildLayoutImmediate(row);
        EXPECT_FLOAT_EQ(b->get_sizeDelta().x, 50);
        EXPECT_PLACED(b, 0, 0, 50, 100);
        EXPECT_PLACED(c, 50, 0, 100, 100);

        // Set by a controller with no handler on the child to hear of it: no message at all.
        auto* changer = AddTo<SizeDeltaChanger>(row);
        changer->other = b;
        changer->width = 30;
        ui::LayoutRebuilder::ForceRebuildLayoutImmediate(row);
        EXPECT_PLACED(b, 0, 0, 30, 100);
        EXPECT_PLACED(c, 30, 0, 100, 100);
    }
    {
        // The handler of the first child's new height makes the group itself taller: the next
        // child is centred in the new height.
        RectTransform* row = MakeRect("Tall", nullptr, {300, 100});
        auto* tall = AddTo<ui::HorizontalLayoutGroup>(row);
        tall->set_childControlWidth(false);
        tall->set_childForceExpandWidth(false);
        tall->set_childForceExpandHeight(false);
        tall->set_childAlignment(TextAnchor::MiddleLeft);
        RectTransform* a = MakeRect("A", row, {50, 100});
        RectTransform* b = MakeRect("B", row, {50, 100});
        for (RectTransform* rect : {a, b})
        {
            auto* element = AddTo<LayoutElement>(rect);
            element->set_minHeight(20);
            element->set_preferredHeight(20);
        }
        auto* relay = AddTo<ResizeRelay>(a);
        relay->other = row;
        relay->axis = 1;
        relay->size = 200;
        relay->whenHeight = 20; // placed by the group
        ui::LayoutRebuilder::ForceRebuildLayoutImmediate(row);
        EXPECT_PLACED(a, 0, 40, 50, 20);  // (100 - 20) / 2
        EXPECT_PLACED(b, 50, 90, 50, 20); // (200 - 20) / 2
    }
}

// A rebuild started from inside another keeps answers of its own, and the outer one goes on
// with its own afterwards.
TEST_F(LayoutTest, ARebuildInsideARebuildLaysOutBothRoots)
{
    RectTransform* outer = MakeRect("Outer", nullptr, {300, 100});
    auto* outerGroup = AddTo<ui::HorizontalLayoutGroup>(outer);
    outerGroup->set_childForceExpandWidth(false);
    outerGroup->set_childAlignment(TextAnchor::UpperLeft);
    Sized(MakeRect("A", outer), 60, 60);
    RectTransform* b = MakeRect("B", outer);
    Sized(b, 40, 40);
    RectTransform* inner = MakeRect("Inner", nullptr, {200, 50});
    auto* innerGroup = AddTo<ui::HorizontalLayoutGroup>(inner);
    innerGroup->set_spacing(10);
    innerGroup->set_childForceExpandWidth(false);
    innerGroup->set_childForceExpandHeight(false);
    RectTransform* c = MakeRect("C", inner);
    Sized(c, 30, 30);
    RectTransform* d = MakeRect("D", inner);
    Sized(d, 50, 50);
    AddTo<NestedRebuilder>(outer)->other = inner;
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(outer);
    // Inner, upper left: C at 0 and D at 30 + 10; no height given and none forced: 0 high.
    EXPECT_PLACED(c, 0, 0, 30, 0);
    EXPECT_PLACED(d, 40, 0, 50, 0);
    // Outer, laid out around the inner rebuild: B after A's 60.
    EXPECT_PLACED(b, 60, 0, 40, 100);
}

TEST_F(LayoutTest, ANestedChainOfGroupsQueuesOneRebuildForItsOutermostRoot)
{
    RectTransform* outer = MakeRect("Outer", nullptr, {300, 100});
    RectTransform* middle = MakeRect("Middle", outer);
    RectTransform* inner = MakeRect("Inner", middle);
    RectTransform* leaf = MakeRect("Leaf", inner);
    for (RectTransform* r : {outer, middle, inner})
        AddTo<ui::HorizontalLayoutGroup>(r);
    NextFrame();
    ui::LayoutRebuilderPool* pool = ui::LayoutRebuilder::Pool();
    ASSERT_EQ(pool->get_countActive(), 0);
    ui::LayoutRebuilder::MarkLayoutForRebuild(leaf);
    ui::LayoutRebuilder::MarkLayoutForRebuild(inner);
    ui::LayoutRebuilder::MarkLayoutForRebuild(middle);
    EXPECT_EQ(pool->get_countActive(), 1); // the others went straight back
    NextFrame();
    EXPECT_EQ(pool->get_countActive(), 0);
    // The outermost group laid everything out: the leaf fills the inner group's width.
    EXPECT_FLOAT_EQ(leaf->get_rect().width, 300);

    // Nothing to control and no group above: nothing is queued.
    RectTransform* loose = MakeRect("Loose");
    ui::LayoutRebuilder::MarkLayoutForRebuild(loose);
    EXPECT_EQ(pool->get_countActive(), 0);
}
TEST_F(LayoutTest, ThePassesGoSelfControllersFirstAndStopWhereNothingTakesPart)
{
    // Control: parents first, and a fitter before the group on the same rect transform.
    RectTransform* root = MakeRect("Root");
    AddTo<ControlRecorder>(root);
    AddTo<SelfControlRecorder>(root);
    AddTo<ControlRecorder>(MakeRect("Child", root));
    Take();
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(root);
    EXPECT_EQ(Take(), "Root:SelfH Root:GroupH Child:GroupH Root:SelfV Root:GroupV Child:GroupV");

    // Nothing controls the bare rect transform: its child is never placed.
    RectTransform* bare = MakeRect("Bare");
    AddTo<ControlRecorder>(MakeRect("Placed", bare));
    AddTo<ElementRecorder>(MakeRect("Sized", bare));
    Take();
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(bare);
    EXPECT_EQ(Take(), ""); // nor sized: no element and no group stops the calculation too

    // A disabled group still has its children sized, though nothing places them.
    RectTransform* idle = MakeRect("Idle");
    AddTo<ui::HorizontalLayoutGroup>(idle)->set_enabled(false);
    AddTo<ElementRecorder>(MakeRect("Inside", idle));
    Take();
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(idle);
    EXPECT_EQ(Take(), "Inside:CalcH Inside:CalcV");

    // A layout element alone computes nothing, but the children below it are still sized.
    RectTransform* top = MakeRect("Top");
    AddTo<ElementRecorder>(top);
    RectTransform* plain = MakeRect("Plain", top);
    AddTo<LayoutElement>(plain);
    AddTo<ElementRecorder>(MakeRect("Below", plain));
    Take();
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(top);
    EXPECT_EQ(Take(), "Below:CalcH Top:CalcH Below:CalcV Top:CalcV");
}

// The passes know each object's children from the last rebuild while nothing has changed: a
// child taken in by a controller is placed in the same pass, and a child switched off between
// rebuilds no longer takes part, as when they are asked afresh.
TEST_F(LayoutTest, KnownChildrenGiveWayToNewChildrenAndSwitchedOffOnes)
{
    // The pass goes on after the child whose controller took the new one in, not from the start.
    RectTransform* root = MakeRect("Root");
    AddTo<ControlRecorder>(root);
    MakeRect("Idle", root);
    RectTransform* a = MakeRect("A", root);
    AddTo<ControlRecorder>(a);
    auto* adopter = AddTo<Adopter>(a);
    MakeRect("Idle", root);
    AddTo<ControlRecorder>(MakeRect("B", root));
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(root);
    RectTransform* late = MakeRect("Late");
    AddTo<ControlRecorder>(late);
    adopter->child = late;
    adopter->parent = root;
    Take();
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(root);
    EXPECT_EQ(Take(), "Root:GroupH A:GroupH B:GroupH Late:GroupH Root:GroupV A:GroupV B:GroupV Late:GroupV");

    // A child with no behaviour of its own: only its game object's activity says it is gone.
    Row(300, false);
    RectTransform* bare = MakeRect("Bare", group, {20, 20});
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(group);
    EXPECT_PLACED(second, 150, 0, 100, 100); // 300 - (100 + 10 + 100 + 10 + 0) centred: 40 + 110
    OwnGameObject(bare)->SetActive(false);
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(group);
    EXPECT_PLACED(second, 155, 0, 100, 100);
}

TEST_F(LayoutTest, AChangeMadeDuringTheLayoutPassesIsAppliedTheNextFrame)
{
    ui::HorizontalLayoutGroup* row = Row(300, false);
    row->set_childAlignment(TextAnchor::UpperLeft);
    NextFrame();
    EXPECT_PLACED(second, 110, 0, 100, 100);
    // Marked at once, the change would be refused: the root is queued while its pass runs.
    auto* changer = AddTo<SpacingChanger>(group);
    changer->group = row;
    changer->spacing = 50;
    ui::LayoutRebuilder::MarkLayoutForRebuild(group);
    NextFrame();
    EXPECT_FLOAT_EQ(row->get_spacing(), 50);
    NextFrame();
    EXPECT_PLACED(second, 150, 0, 100, 100);
}

TEST_F(LayoutTest, TheEngineAsksForDrivenValuesAgainThroughTheRebuilder)
{
    ScopedSlotInstall<IRectTransformScripting> installed(gRectTransformScripting, &VexalEngine::GetRectTransformScripting());
    RectTransform* outer = MakeRect("Outer", nullptr, {300, 100});
    RectTransform* leaf = MakeRect("Leaf", outer);
    AddTo<ui::HorizontalLayoutGroup>(outer);
    NextFrame();
    ui::LayoutRebuilderPool* pool = ui::LayoutRebuilder::Pool();
    ASSERT_EQ(pool->get_countActive(), 0);
    // The engine's rect transform raises the managed event, and the rebuilder queues the root.
    static_cast<UI::RectTransform*>(leaf->m_CachedPtr)->SendReapplyDrivenProperties();
    EXPECT_EQ(pool->get_countActive(), 1);
    NextFrame();
    EXPECT_EQ(pool->get_countActive(), 0);
}
TEST_F(LayoutTest, ANewRectTransformTakesItsSpriteRenderersSize)
{
    ScopedSlotInstall<IRectTransformScripting> installed(gRectTransformScripting, &VexalEngine::GetRectTransformScripting());
    GameObject* plain = Make("Plain");
    EXPECT_TRUE(plain->AddComponent<RectTransform>()->get_sizeDelta().Equals({100, 100})); // no renderer: the default

    // A sprite renderer without a sprite: one unit square.
    GameObject* sprite = Make("Sprite");
    static_cast<::GameObject*>(::Object::IDToPointer(sprite->GetInstanceID()))->AddComponentInternal(CreateObjectFromCode<SpriteRenderer>());
    EXPECT_TRUE(sprite->AddComponent<RectTransform>()->get_sizeDelta().Equals({1, 1}));
}
} // namespace
} // namespace uitests
