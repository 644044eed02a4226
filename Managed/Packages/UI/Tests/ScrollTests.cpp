// Scrollbars and scroll rects: the handle placed by value and size, the content moved by drags
// and the wheel within its movement rule, and the scrollbars following and driving it.
#include "Managed/Packages/UI/Core/ScrollRect.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"

namespace uitests
{
namespace
{
using ui::Scrollbar;
using ui::ScrollRect;

class ScrollTest : public GraphicSceneTest
{
protected:
    void SetUp() override
    {
        GraphicSceneTest::SetUp();
        MakeStandaloneScene({});
    }
    static void Stretch(RectTransform* rect)
    {
        rect->set_anchorMin({0, 0});
        rect->set_anchorMax({1, 1});
        rect->set_sizeDelta({0, 0});
    }
    // A 100 x 100 vertical scroll rect over content 100 wide and `height` tall, its top at the
    // viewport's top.
    void MakeScrollRect(float height, ui::ScrollMovementType movement)
    {
        RectTransform* rect = MakeRect("Scroll", root, {100, 100});
        scroll = AddTo<ScrollRect>(rect);
        viewport = MakeRect("Viewport", rect);
        Stretch(viewport);
        content = MakeRect("Content", viewport, {100, height});
        content->set_anchorMin({0.5f, 1});
        content->set_anchorMax({0.5f, 1});
        content->set_pivot({0.5f, 1});
        content->set_anchoredPosition({0, 0});
        scroll->set_content(content);
        scroll->set_viewport(viewport);
        scroll->set_horizontal(false);
        scroll->set_movementType(movement);
    }
    Scrollbar* MakeScrollbar(RectTransform* parent, Vector2 size)
    {
        RectTransform* rect = MakeDrawable("Bar", parent, size);
        auto* bar = AddTo<Scrollbar>(rect);
        RectTransform* area = MakeRect("Area", rect);
        Stretch(area);
        handle = MakeRect("Handle", area, {0, 0});
        bar->set_handleRect(handle);
        return bar;
    }
    PointerEventData* Wheel(float y)
    {
        auto* data = PointerEventData::Create(system);
        data->scrollDelta = {0, y};
        return data;
    }
    PointerEventData* PointerAt(Vector2 at)
    {
        auto* data = PointerEventData::Create(system);
        data->button = InputButton::Left;
        data->position = at;
        return data;
    }
    float ContentY() { return content->get_anchoredPosition().y; }

    ScrollRect* scroll = nullptr;
    RectTransform* viewport = nullptr;
    RectTransform* content = nullptr;
    RectTransform* handle = nullptr;
};

TEST_F(ScrollTest, AScrollbarsHandleCoversItsSizeAtItsValueInEitherDirection)
{
    Scrollbar* bar = MakeScrollbar(root, {200, 20});
    bar->set_size(0.2f);
    bar->set_value(0.25f);
    // Moved 0.25 of the free 0.8.
    EXPECT_FLOAT_EQ(handle->get_anchorMin().x, 0.2f);
    EXPECT_FLOAT_EQ(handle->get_anchorMax().x, 0.4f);
    bar->set_direction(ui::SliderDirection::RightToLeft);
    EXPECT_FLOAT_EQ(handle->get_anchorMin().x, 0.6f);
    EXPECT_FLOAT_EQ(handle->get_anchorMax().x, 0.8f);
    bar->set_numberOfSteps(5); // quarters
    bar->set_value(0.3f);
    EXPECT_EQ(bar->get_value(), 0.25f);
    bar->set_value(-4.0f);
    EXPECT_EQ(bar->get_value(), 0.0f);
}

TEST_F(ScrollTest, ClampedContentStopsAtBothEndsUnderTheWheelAndDrags)
{
    MakeScrollRect(300, ui::ScrollMovementType::Clamped);
    scroll->OnScroll(Wheel(40)); // up: already at the top
    EXPECT_EQ(ContentY(), 0.0f);
    EXPECT_FLOAT_EQ(scroll->get_verticalNormalizedPosition(), 1.0f);
    scroll->OnScroll(Wheel(-50));
    EXPECT_EQ(ContentY(), 50.0f);
    scroll->OnScroll(Wheel(-500)); // past the bottom: 200 of 300 can scroll
    EXPECT_EQ(ContentY(), 200.0f);
    EXPECT_FLOAT_EQ(scroll->get_verticalNormalizedPosition(), 0.0f);
    scroll->OnBeginDrag(PointerAt({10, 10})); // from 200
    scroll->OnDrag(PointerAt({10, -90}));     // down 100
    EXPECT_EQ(ContentY(), 100.0f);
    scroll->OnDrag(PointerAt({10, -990})); // down 1000: the top again
    EXPECT_EQ(ContentY(), 0.0f);
    scroll->OnDrag(PointerAt({10, 60})); // up 50 from the start: past the bottom
    EXPECT_EQ(ContentY(), 200.0f);
    scroll->OnEndDrag(PointerAt({10, 60}));
}

TEST_F(ScrollTest, ElasticContentFollowsPastTheEndLessAndEasesBack)
{
    MakeScrollRect(300, ui::ScrollMovementType::Elastic);
    scroll->OnBeginDrag(PointerAt({10, 10}));
    scroll->OnDrag(PointerAt({10, -90})); // 100 past the top
    // (1 - 1 / (100 x 0.55 / 100 + 1)) x 100 of it shows.
    EXPECT_FLOAT_EQ(ContentY(), -(1.0f - 1.0f / 1.55f) * 100.0f);
    scroll->OnEndDrag(PointerAt({10, -90}));
    for (int i = 0; i < 30; ++i)
    {
        NextFrame(0.05);
        scroll->LateUpdate();
    }
    EXPECT_NEAR(ContentY(), 0.0f, 0.5f);
}

TEST_F(ScrollTest, TheScrollbarFollowsTheContentAndMovesIt)
{
    MakeScrollRect(300, ui::ScrollMovementType::Clamped);
    Scrollbar* bar = MakeScrollbar(static_cast<RectTransform*>(scroll->get_transform()), {20, 100});
    bar->set_direction(ui::SliderDirection::BottomToTop);
    scroll->set_verticalScrollbar(bar);
    scroll->OnScroll(Wheel(-100));
    scroll->LateUpdate();
    EXPECT_FLOAT_EQ(bar->get_value(), 0.5f);
    EXPECT_FLOAT_EQ(bar->get_size(), 100.0f / 300.0f);
    bar->set_value(0.0f); // the bottom
    EXPECT_FLOAT_EQ(ContentY(), 200.0f);
}

TEST_F(ScrollTest, AnAutoHidingScrollbarLeavesWhenTheContentFitsAndGivesTheViewportItsRoom)
{
    MakeScrollRect(80, ui::ScrollMovementType::Clamped);
    Scrollbar* bar = MakeScrollbar(static_cast<RectTransform*>(scroll->get_transform()), {20, 100});
    scroll->set_verticalScrollbar(bar);
    scroll->set_verticalScrollbarVisibility(ui::ScrollbarVisibility::AutoHideAndExpandViewport);
    scroll->set_verticalScrollbarSpacing(-3);
    scroll->LateUpdate();
    EXPECT_FALSE(OwnGameObject(bar)->get_activeSelf());
    EXPECT_EQ(viewport->get_sizeDelta().x, 0.0f);
    content->set_sizeDelta({100, 300});
    scroll->LateUpdate();
    EXPECT_TRUE(OwnGameObject(bar)->get_activeSelf());
    EXPECT_EQ(viewport->get_sizeDelta().x, -17.0f); // the bar's 20 less the overlap of 3
}
} // namespace
} // namespace uitests
