// The canvas's own components on a real canvas: the graphic raycaster over numbered graphics,
// canvas groups read from stored data as raycast filters, the canvas scaler on the shell's
// 1334 x 750, 326 dpi screen, and the event trigger's entries.
#include "Managed/Packages/UI/Core/GraphicRaycaster.h"
#include "Managed/Packages/UI/Core/RectMask2D.h"
#include "Managed/Packages/UI/EventSystem/EventExecution.h"
#include "Managed/Packages/UI/EventSystem/EventTrigger.h"
#include "Managed/Packages/UI/Layout/CanvasScaler.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"

namespace uitests
{
// A raycast filter that lets every point through and makes the graphic named by `untargets` no
// raycast target.
#define VX_MEMBERS_UntargetingFilter(F, S, M, X) X(vexrt::Implements<VexalEngine::ICanvasRaycastFilter>)
class UntargetingFilter : public MonoBehaviour
{
    VX_CLASS(UntargetingFilter, MonoBehaviour, "UITests", "UntargetingFilter", "UITests.dll", TypeAttr::Public)
    static inline ui::Graphic* untargets = nullptr; // kept alive by its scene
    bool IsRaycastLocationValid(Vector2, Camera*)
    {
        if (untargets)
            untargets->set_raycastTarget(false);
        return true;
    }
};

namespace
{
using VexalEngine::CanvasGroup;
using VexalEngine::Quaternion;
using VexalEngine::UI::BlockingObjects;

class CanvasComponentTest : public GraphicSceneTest
{
protected:
    void SetUp() override
    {
        GraphicSceneTest::SetUp();
        data = PointerEventData::Create(system);
        results = RaycastResultList::Create();
        NativeCanvas().SetStoredRenderMode(0); // a screen overlay
    }
    static ::UI::CanvasGroup& NativeOf(CanvasGroup* group) { return *static_cast<::UI::CanvasGroup*>(group->m_CachedPtr); }
    ::UI::Canvas& NativeCanvas() { return *static_cast<::UI::Canvas*>(canvas->m_CachedPtr); }
    // The canvas numbers its renderers' depths when it batches.
    void Batch() { NativeCanvas().UpdateBatches(false); }
    // The pointer over a point of the canvas plane (an overlay canvas's units are screen pixels).
    void PointAt(RectTransform* rect)
    {
        const Vector3 p = rect->get_position();
        data->position = Vector2{p.x, p.y};
    }
    std::string Hits()
    {
        std::string names;
        for (int32_t i = 0; i < results->get_Count(); ++i)
        {
            GameObject* go = (*results)[i].m_GameObject;
            names += (i ? " " : "") + (go ? managedtests::Utf8(go->get_name()) : std::string("-"));
        }
        return names;
    }
    PointerEventData* data = nullptr;
    RaycastResultList* results = nullptr;
};

TEST_F(CanvasComponentTest, AnOverlayCanvasReportsItsGraphicsFrontMostFirstAtDistanceZero)
{
    auto* raycaster = AddTo<ui::GraphicRaycaster>(root);
    raycaster->set_blockingObjects(BlockingObjects::All); // overlay canvases are never blocked
    auto* back = MakeGraphic<CountingGraphic>("Back");
    MakeGraphic<CountingGraphic>("Front");
    MakeGraphic<CountingGraphic>("NoTarget")->set_raycastTarget(false);
    MakeGraphic<CountingGraphic>("Culled")->get_canvasRenderer()->set_cull(true);
    Batch();
    MakeGraphic<CountingGraphic>("NotDrawnYet"); // depth -1 until the next batch
    ASSERT_EQ(raycaster->get_eventCamera(), nullptr);
    PointAt(back->get_rectTransform());
    results->Add(RaycastResult{}); // one result already listed
    raycaster->Raycast(data, results);
    ASSERT_EQ(Hits(), "- Front Back");
    EXPECT_GT((*results)[1].depth, (*results)[2].depth);
    EXPECT_EQ((*results)[1].index, 1.0f);
    EXPECT_EQ((*results)[2].index, 2.0f);
    EXPECT_EQ((*results)[1].distance, 0.0f);
    EXPECT_EQ((*results)[2].module, raycaster);
    EXPECT_EQ((*results)[1].screenPosition.x, data->position.x);
    EXPECT_EQ(raycaster->get_sortOrderPriority(), canvas->get_sortingOrder());
    EXPECT_EQ(raycaster->get_renderOrderPriority(), canvas->get_renderOrder());

    // Outside the screen nothing is asked.
    results->Clear();
    data->position = Vector2{-5, 10};
    raycaster->Raycast(data, results);
    EXPECT_EQ(results->get_Count(), 0);
}

TEST_F(CanvasComponentTest, ManyOverlappingGraphicsComeFrontMostFirst)
{
    // More hits than the sort's short-run limit, created back to front: each draws over the
    // one before, so the last made is the front-most.
    auto* raycaster = AddTo<ui::GraphicRaycaster>(root);
    std::vector<CountingGraphic*> graphics;
    for (int i = 0; i < 40; ++i)
        graphics.push_back(MakeGraphic<CountingGraphic>(("G" + std::to_string(i)).c_str()));
    Batch();
    PointAt(graphics[0]->get_rectTransform());
    raycaster->Raycast(data, results);
    std::string expected;
    for (int i = 39; i >= 0; --i)
        expected += "G" + std::to_string(i) + (i ? " " : "");
    EXPECT_EQ(Hits(), expected);
    for (int32_t i = 1; i < results->get_Count(); ++i)
        EXPECT_GT((*results)[i - 1].depth, (*results)[i].depth);
}

// Code run for one graphic of a pass (here a filter its walk asks) may change the ones tested
// after it: each is tested as that code left it.
TEST_F(CanvasComponentTest, AGraphicIsTestedAsCodeRunForAnEarlierOneLeftIt)
{
    auto* raycaster = AddTo<ui::GraphicRaycaster>(root);
    auto* filtered = MakeGraphic<CountingGraphic>("Filtered");
    auto* later = MakeGraphic<CountingGraphic>("Later");
    AddTo<UntargetingFilter>(filtered->get_rectTransform());
    Batch();
    PointAt(later->get_rectTransform());
    raycaster->Raycast(data, results);
    ASSERT_EQ(Hits(), "Later Filtered");
    UntargetingFilter::untargets = later;
    later->set_raycastTarget(true);
    results->Clear();
    raycaster->Raycast(data, results);
    UntargetingFilter::untargets = nullptr;
    EXPECT_EQ(Hits(), "Filtered");
}

TEST_F(CanvasComponentTest, GraphicsListedOutOfDrawingOrderComeFrontMostFirst)
{
    // Enabled again, the middle one is listed last: the set holds Back, Front, Middle.
    auto* raycaster = AddTo<ui::GraphicRaycaster>(root);
    auto* back = MakeGraphic<CountingGraphic>("Back");
    auto* middle = MakeGraphic<CountingGraphic>("Middle");
    MakeGraphic<CountingGraphic>("Front");
    middle->set_enabled(false);
    middle->set_enabled(true);
    Batch();
    PointAt(back->get_rectTransform());
    raycaster->Raycast(data, results);
    EXPECT_EQ(Hits(), "Front Middle Back");
}

TEST_F(CanvasComponentTest, AGraphicTurnedAwayIsSkippedUnlessReversedGraphicsCount)
{
    auto* raycaster = AddTo<ui::GraphicRaycaster>(root);
    auto* turned = MakeGraphic<CountingGraphic>("Turned");
    turned->get_transform()->set_rotation(Quaternion{0, 1, 0, 0}); // half a turn about y
    Batch();
    PointAt(turned->get_rectTransform());
    raycaster->Raycast(data, results);
    EXPECT_EQ(results->get_Count(), 0);
    raycaster->set_ignoreReversedGraphics(false);
    raycaster->Raycast(data, results);
    EXPECT_EQ(Hits(), "Turned");
}

TEST_F(CanvasComponentTest, EachResultCarriesItsOwnGraphicsDepthPastASkippedOne)
{
    // The turned graphic is hit and sorted, then skipped: the ones after it keep their depths.
    auto* raycaster = AddTo<ui::GraphicRaycaster>(root);
    auto* back = MakeGraphic<CountingGraphic>("Back");
    auto* turned = MakeGraphic<CountingGraphic>("Turned");
    auto* front = MakeGraphic<CountingGraphic>("Front");
    turned->get_transform()->set_rotation(Quaternion{0, 1, 0, 0});
    Batch();
    PointAt(back->get_rectTransform());
    raycaster->Raycast(data, results);
    ASSERT_EQ(Hits(), "Front Back");
    EXPECT_EQ((*results)[0].depth, front->get_depth());
    EXPECT_EQ((*results)[1].depth, back->get_depth());
    EXPECT_NE(front->get_depth(), back->get_depth());
}

TEST_F(CanvasComponentTest, TheEventCameraAndPrioritiesFollowTheRenderMode)
{
    auto* raycaster = AddTo<ui::GraphicRaycaster>(root);
    NativeCanvas().SetStoredRenderMode(1); // camera space without a camera reports overlay
    EXPECT_EQ(raycaster->get_eventCamera(), nullptr);
    NativeCanvas().SetStoredRenderMode(2);
    EXPECT_EQ(raycaster->get_eventCamera(), Camera::get_main()); // none here: null as well
    EXPECT_EQ(raycaster->get_sortOrderPriority(), INT32_MIN);
    EXPECT_EQ(raycaster->get_renderOrderPriority(), INT32_MIN);
}

TEST_F(CanvasComponentTest, CanvasGroupsStoredAsNotBlockingHideTheGraphicsBelow)
{
    RectTransform* group = MakeRect("Group", root);
    RectTransform* inner = MakeRect("Inner", group);
    auto* g = MakeGraphic<CountingGraphic>("G", inner);
    // Stored flags: enabled, alpha 1, interactable, blocks raycasts, ignores parent groups.
    const auto storedGroup = [](bool blocks, bool ignoreParents) {
        return StoredBytes().UInt8(1).Pad().Float(1.0f).UInt8(1).UInt8(blocks).UInt8(ignoreParents).Pad().bytes;
    };
    ReadObject(NativeOf(AddTo<CanvasGroup>(group)), storedGroup(false, false), kTransferSkipObjectLinks);
    EXPECT_FALSE(g->Raycast({0, 0}, nullptr));
    // A nearer group that blocks and ignores its parents ends the walk over groups.
    CanvasGroup* near = AddTo<CanvasGroup>(inner);
    ReadObject(NativeOf(near), storedGroup(true, true), kTransferSkipObjectLinks);
    EXPECT_TRUE(near->get_ignoreParentGroups());
    EXPECT_TRUE(g->Raycast({0, 0}, nullptr));
    ReadObject(NativeOf(near), storedGroup(true, false), kTransferSkipObjectLinks);
    EXPECT_FALSE(g->Raycast({0, 0}, nullptr));
    // Ignoring the parent groups skips only groups: another filter beside the outer group is
    // still asked (a rect mask, which refuses points outside its rect).
    ReadObject(NativeOf(near), storedGroup(true, true), kTransferSkipObjectLinks);
    AddTo<ui::RectMask2D>(group);
    const Vector3 centre = group->get_position();
    EXPECT_TRUE(g->Raycast({centre.x, centre.y}, nullptr));
    EXPECT_FALSE(g->Raycast({centre.x + 1000, centre.y}, nullptr));
}

TEST_F(CanvasComponentTest, TheScalerWritesTheCanvasFromTheScreen)
{
    auto* scaler = AddTo<ui::CanvasScaler>(root);
    EXPECT_EQ(canvas->get_scaleFactor(), 1.0f);
    scaler->set_uiScaleMode(ui::ScaleMode::ScaleWithScreenSize);
    // Half the screen's 1334 x 750 in each direction: 2 whatever the match.
    scaler->set_referenceResolution(Vector2{667, 375});
    for (float match : {0.0f, 0.5f, 1.0f})
    {
        scaler->set_matchWidthOrHeight(match);
        scaler->Update();
        EXPECT_FLOAT_EQ(canvas->get_scaleFactor(), 2.0f) << match;
    }
    // Twice as wide and half as high as the reference.
    scaler->set_referenceResolution(Vector2{667, 1500});
    scaler->set_matchWidthOrHeight(0.5f); // log2 2 and log2 0.5 average to 0
    struct Case
    {
        ui::ScreenMatchMode mode;
        float scale;
    };
    for (const Case& c : {Case{ui::ScreenMatchMode::MatchWidthOrHeight, 1.0f}, Case{ui::ScreenMatchMode::Expand, 0.5f}, Case{ui::ScreenMatchMode::Shrink, 2.0f}})
    {
        scaler->set_screenMatchMode(c.mode);
        scaler->Update();
        EXPECT_FLOAT_EQ(canvas->get_scaleFactor(), c.scale) << int32_t(c.mode);
    }
    // Points on a 326 dpi screen.
    scaler->set_uiScaleMode(ui::ScaleMode::ConstantPhysicalSize);
    scaler->Update();
    EXPECT_FLOAT_EQ(canvas->get_scaleFactor(), 326.0f / 72.0f);
    EXPECT_FLOAT_EQ(canvas->get_referencePixelsPerUnit(), 75.0f);
    // A world canvas takes the dynamic pixels per unit whatever the mode.
    NativeCanvas().SetStoredRenderMode(2);
    scaler->set_dynamicPixelsPerUnit(3);
    scaler->Update();
    EXPECT_FLOAT_EQ(canvas->get_scaleFactor(), 3.0f);
    NativeCanvas().SetStoredRenderMode(0);
    // Disabling puts the canvas back to 1 and 100.
    scaler->set_enabled(false);
    EXPECT_EQ(canvas->get_scaleFactor(), 1.0f);
    EXPECT_EQ(canvas->get_referencePixelsPerUnit(), 100.0f);

    scaler->set_scaleFactor(0);
    EXPECT_EQ(scaler->get_scaleFactor(), 0.01f);
    scaler->set_defaultSpriteDPI(0);
    EXPECT_EQ(scaler->get_defaultSpriteDPI(), 1.0f);
    scaler->set_referenceResolution(Vector2{0, 600});
    EXPECT_EQ(scaler->get_referenceResolution().x, 0.00001f);
    scaler->set_referenceResolution(Vector2{-0.000001f, 600});
    EXPECT_EQ(scaler->get_referenceResolution().x, -0.00001f);
    EXPECT_EQ(scaler->get_referenceResolution().y, 600.0f);
}

TEST_F(CanvasComponentTest, PhysicalSizesScaleByTheUnitsPerInchAndANestedScalerWritesNothing)
{
    auto* scaler = AddTo<ui::CanvasScaler>(root);
    scaler->set_uiScaleMode(ui::ScaleMode::ConstantPhysicalSize);
    struct Case
    {
        int32_t unit;
        float perInch;
    };
    // On the 326 dpi screen; an unknown unit counts one per inch.
    for (const Case& c : {Case{0, 2.54f}, Case{1, 25.4f}, Case{2, 1.0f}, Case{3, 72.0f}, Case{4, 6.0f}, Case{9, 1.0f}})
    {
        scaler->set_physicalUnit(ui::PhysicalUnit(c.unit));
        scaler->Update();
        EXPECT_FLOAT_EQ(canvas->get_scaleFactor(), 326.0f / c.perInch) << c.unit;
        EXPECT_FLOAT_EQ(canvas->get_referencePixelsPerUnit(), 100.0f * c.perInch / 96.0f) << c.unit;
    }

    RectTransform* inner = MakeRect("Inner", root);
    Canvas* nested = AddTo<Canvas>(inner);
    ASSERT_FALSE(nested->get_isRootCanvas());
    const float before = nested->get_scaleFactor();
    auto* nestedScaler = AddTo<ui::CanvasScaler>(inner);
    nestedScaler->set_scaleFactor(3);
    nestedScaler->Update();
    EXPECT_EQ(nested->get_scaleFactor(), before);
}

std::vector<std::string> s_Invoked;

TEST_F(CanvasComponentTest, AnEventTriggerInvokesEveryEntryOfTheKindInOrder)
{
    GameObject* go = Make("Trigger");
    auto* trigger = Add<EventTrigger>(go);
    // With no entries it still takes the role of the click handler.
    EXPECT_EQ(EventExecution::GetEventHandler<IPointerClickHandler>(go), go);
    EXPECT_EQ(EventExecution::Execute(go, data, EventExecution::get_pointerClickHandler()), true);

    s_Invoked.clear();
    const auto entry = [&](const char* name) {
        auto* e = TriggerEntry::Create();
        e->callback->AddCallback(vexrt::Action<BaseEventData*>::Create(vexrt::NewStringUTF8(name), [](vexrt::Object* target, BaseEventData*) {
            s_Invoked.push_back(managedtests::Utf8(static_cast<vexrt::String*>(target)));
        }));
        trigger->get_triggers()->Add(e);
        return e;
    };
    EXPECT_EQ(entry("first")->eventID, EventTriggerType::PointerClick); // a new entry answers clicks
    entry("second");
    entry("skipped")->callback = nullptr;
    entry("submit")->eventID = EventTriggerType::Submit;
    EventExecution::Execute(go, data, EventExecution::get_pointerClickHandler());
    EXPECT_EQ(s_Invoked, (std::vector<std::string>{"first", "second"}));
    EventExecution::Execute(go, data, EventExecution::get_submitHandler());
    EXPECT_EQ(s_Invoked, (std::vector<std::string>{"first", "second", "submit"}));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // the obsolete name is the same list
    EXPECT_EQ(trigger->get_delegates(), trigger->get_triggers());
#pragma GCC diagnostic pop
}
// The scene destroys as the player does: an object destroyed at once leaves its parent's children.
TEST_F(CanvasComponentTest, AnObjectDestroyedAtOnceLeavesItsParentsChildren)
{
    GameObject* parent = Make("Parent");
    GameObject* child = Make("Child", parent);
    ASSERT_EQ(parent->get_transform()->get_childCount(), 1);
    VexalEngine::Object::DestroyImmediate(child);
    EXPECT_EQ(parent->get_transform()->get_childCount(), 0);
}

// Stored entries carry the id, so the table of ids may never change: 0 to 16 in the order of the
// event kinds, each handler answering its own.
TEST_F(CanvasComponentTest, EachEventKindAnswersItsOwnStoredId)
{
    GameObject* go = Make("Trigger");
    auto* trigger = Add<EventTrigger>(go);
    for (int32_t id = 0; id < 17; ++id)
    {
        auto* e = TriggerEntry::Create();
        e->eventID = EventTriggerType(id);
        e->callback->AddCallback(vexrt::Action<BaseEventData*>::Create(vexrt::NewStringUTF8(std::to_string(id).c_str()), [](vexrt::Object* target, BaseEventData*) {
            s_Invoked.push_back(managedtests::Utf8(static_cast<vexrt::String*>(target)));
        }));
        trigger->get_triggers()->Add(e);
    }
    int32_t expected = 0;
#define UI_TEST_FIRE(function, Interface, Method, Data) \
    s_Invoked.clear(); \
    EventExecution::Execute(go, Data::Create(nullptr), EventExecution::get_##function()); \
    EXPECT_EQ(s_Invoked, std::vector<std::string>{std::to_string(expected)}) << #function; \
    ++expected;
    VX_UI_EVENT_KINDS(UI_TEST_FIRE)
#undef UI_TEST_FIRE
    EXPECT_EQ(expected, 17);
}
} // namespace
} // namespace uitests
