#include <string>
#include "Managed/Packages/UI/Core/ClipperRegistry.h"
#include "Managed/Packages/UI/Tests/RebuildTestSupport.h"
#include "Runtime/Misc/ObjectDestruction.h"

namespace uitests
{
using ui::CanvasUpdate;
using ui::CanvasUpdateRegistry;

inline const char* const kPhases[] = {"Prelayout", "Layout", "PostLayout", "PreRender", "LatePreRender"};

// Writes "object:phase" for every rebuild and "object:LayoutComplete" / "object:GraphicComplete";
// its fields make it act on the registry from inside a phase.
#define VX_MEMBERS_QueuedElement(F, S, M, X) \
    F(vexrt::Object*, queueForLayoutInLayout, FieldAttr::Public) \
    F(vexrt::Object*, queueForGraphicIn, FieldAttr::Public) \
    F(int32_t, queueForGraphicPhase, FieldAttr::Public) \
    F(int32_t, throwInPhase, FieldAttr::Public) \
    F(bool, unregisterInLayout, FieldAttr::Public) \
    F(GameObject*, destroyInPrelayout, FieldAttr::Public) \
    X(vexrt::Implements<ui::ICanvasElement>)
class QueuedElement : public MonoBehaviour
{
    VX_CLASS(QueuedElement, MonoBehaviour, "UITests", "QueuedElement", "UITests.dll", TypeAttr::Public)
    void Rebuild(CanvasUpdate executing)
    {
        Deliver(this, kPhases[int32_t(executing)]);
        if (executing == CanvasUpdate::Layout && queueForLayoutInLayout)
            CanvasUpdateRegistry::RegisterForLayoutRebuild(queueForLayoutInLayout);
        if (queueForGraphicIn && int32_t(executing) == queueForGraphicPhase)
            Deliver(this, CanvasUpdateRegistry::TryRegisterForGraphicRebuild(queueForGraphicIn) ? "queued" : "refused");
        if (executing == CanvasUpdate::Layout && unregisterInLayout)
            CanvasUpdateRegistry::UnregisterForRebuild(this);
        if (executing == CanvasUpdate::Prelayout && destroyInPrelayout)
            DestroyObjectHighLevel(::Object::IDToPointer(destroyInPrelayout->GetInstanceID()));
        if (int32_t(executing) == throwInPhase)
            vexrt::Raise<vexrt::InvalidOperationException>("rebuild failed");
    }
    Transform* get_transform() { return static_cast<Transform*>(Component::get_transform()); }
    void LayoutComplete() { Deliver(this, "LayoutComplete"); }
    void GraphicUpdateComplete() { Deliver(this, "GraphicComplete"); }
    bool IsDestroyed() { return IsNull(this); }
};

#define VX_MEMBERS_CountingClipper(F, S, M, X) F(int32_t, clipped, FieldAttr::Public) X(vexrt::Implements<ui::IClipper>)
class CountingClipper : public vexrt::Object
{
    VX_CLASS(CountingClipper, vexrt::Object, "UITests", "CountingClipper", "UITests.dll", TypeAttr::Public)
    void PerformClipping() { ++clipped; }
};

#define VX_MEMBERS_FakeRectMask(F, S, M, X) F(VexalEngine::Rect, rect, FieldAttr::Public)
class FakeRectMask : public vexrt::Object
{
    VX_CLASS(FakeRectMask, vexrt::Object, "UITests", "FakeRectMask", "UITests.dll", TypeAttr::Public)
    VexalEngine::Rect get_canvasRect() { return rect; }
};

namespace
{
class CanvasUpdateRegistryTest : public UIFrameTest
{
protected:
    QueuedElement* Element(const char* name, GameObject* parent = nullptr)
    {
        auto* element = Add<QueuedElement>(Make(name, parent));
        element->throwInPhase = -1;
        element->queueForGraphicPhase = -1;
        return element;
    }
    static void Update() { VexalEngine::Canvas::SendWillRenderCanvases(); }
};

TEST_F(CanvasUpdateRegistryTest, ParentsAreRebuiltBeforeChildrenInEveryLayoutPhaseAndEachElementOnce)
{
    QueuedElement* root = Element("Root");
    QueuedElement* child = Element("Child", OwnGameObject(root));
    QueuedElement* grandchild = Element("Grandchild", OwnGameObject(child));
    EXPECT_TRUE(CanvasUpdateRegistry::TryRegisterForLayoutRebuild(grandchild));
    EXPECT_TRUE(CanvasUpdateRegistry::TryRegisterForLayoutRebuild(child));
    EXPECT_FALSE(CanvasUpdateRegistry::TryRegisterForLayoutRebuild(grandchild));
    CanvasUpdateRegistry::RegisterForLayoutRebuild(root);
    Take();
    Update();
    EXPECT_EQ(Take(), "Root:Prelayout Child:Prelayout Grandchild:Prelayout Root:Layout Child:Layout Grandchild:Layout "
                      "Root:PostLayout Child:PostLayout Grandchild:PostLayout Root:LayoutComplete Child:LayoutComplete Grandchild:LayoutComplete");
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingLayout());
    Update(); // the queues are empty again
    EXPECT_EQ(Take(), "");
}

TEST_F(CanvasUpdateRegistryTest, AnElementQueuedDuringLayoutJoinsFromTheCurrentPhase)
{
    QueuedElement* first = Element("First");
    QueuedElement* late = Element("Late");
    first->queueForLayoutInLayout = late;
    CanvasUpdateRegistry::RegisterForLayoutRebuild(first);
    Take();
    Update();
    EXPECT_EQ(Take(), "First:Prelayout First:Layout Late:Layout First:PostLayout Late:PostLayout First:LayoutComplete Late:LayoutComplete");
}

TEST_F(CanvasUpdateRegistryTest, GraphicRegistrationIsRefusedOnlyDuringTheGraphicPhases)
{
    QueuedElement* layout = Element("Layout");
    QueuedElement* graphic = Element("Graphic");
    QueuedElement* refused = Element("Refused");
    layout->queueForGraphicIn = graphic;
    layout->queueForGraphicPhase = int32_t(CanvasUpdate::Prelayout);
    graphic->queueForGraphicIn = refused;
    graphic->queueForGraphicPhase = int32_t(CanvasUpdate::PreRender);
    CanvasUpdateRegistry::RegisterForLayoutRebuild(layout);
    Take();
    Update();
    EXPECT_EQ(Take(), "Layout:Prelayout Layout:queued Layout:Layout Layout:PostLayout Layout:LayoutComplete "
                      "Graphic:PreRender Graphic:refused Graphic:LatePreRender Graphic:GraphicComplete");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingGraphics());
}

TEST_F(CanvasUpdateRegistryTest, AFailingRebuildIsLoggedAndTheOthersGoOn)
{
    QueuedElement* failing = Element("Failing");
    QueuedElement* next = Element("Next");
    failing->throwInPhase = int32_t(CanvasUpdate::Prelayout);
    CanvasUpdateRegistry::RegisterForLayoutRebuild(failing);
    CanvasUpdateRegistry::RegisterForLayoutRebuild(next);
    Take();
    Update();
    const std::string seen = Take();
    for (const char* expected : {"Failing:Prelayout", "Next:Prelayout", "Failing:Layout", "Failing:PostLayout", "Failing:LayoutComplete", "Next:LayoutComplete"})
        EXPECT_NE(seen.find(expected), std::string::npos) << expected;
    EXPECT_EQ(errors.size(), 1u); // the one exception
}

TEST_F(CanvasUpdateRegistryTest, ADestroyedElementIsCompletedOnceAndNeverRebuilt)
{
    QueuedElement* gone = Element("Gone");
    QueuedElement* kept = Element("Kept");
    CanvasUpdateRegistry::RegisterForLayoutRebuild(gone);
    CanvasUpdateRegistry::RegisterForGraphicRebuild(gone);
    CanvasUpdateRegistry::RegisterForGraphicRebuild(kept);
    Take();
    DestroyObjectHighLevel(::Object::IDToPointer(OwnGameObject(gone)->GetInstanceID()));
    Update();
    // A destroyed component has no game object left to name.
    EXPECT_EQ(Take(), "?:LayoutComplete ?:GraphicComplete Kept:PreRender Kept:LatePreRender Kept:GraphicComplete");
}

TEST_F(CanvasUpdateRegistryTest, AnElementDestroyedDuringThePassesIsSkippedButStillCompleted)
{
    QueuedElement* destroyer = Element("Destroyer");
    QueuedElement* victim = Element("Victim", OwnGameObject(Element("Holder"))); // deeper: sorted after
    destroyer->destroyInPrelayout = OwnGameObject(victim);
    CanvasUpdateRegistry::RegisterForLayoutRebuild(victim);
    CanvasUpdateRegistry::RegisterForLayoutRebuild(destroyer);
    Take();
    Update();
    EXPECT_EQ(Take(), "Destroyer:Prelayout Destroyer:Layout Destroyer:PostLayout Destroyer:LayoutComplete ?:LayoutComplete");
}

TEST_F(CanvasUpdateRegistryTest, UnregisteringIsRefusedPerQueueWhileThatQueueRuns)
{
    QueuedElement* never = Element("Never");
    CanvasUpdateRegistry::UnregisterForRebuild(never); // both completions, whether queued or not
    EXPECT_EQ(Take(), "Never:LayoutComplete Never:GraphicComplete");

    QueuedElement* leaving = Element("Leaving");
    leaving->unregisterInLayout = true;
    CanvasUpdateRegistry::RegisterForLayoutRebuild(leaving);
    CanvasUpdateRegistry::RegisterForGraphicRebuild(leaving);
    Update();
    // Kept in the layout queue (logged), taken out of the graphic queue.
    EXPECT_EQ(Take(), "Leaving:Prelayout Leaving:Layout Leaving:GraphicComplete Leaving:PostLayout Leaving:LayoutComplete");
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(CanvasUpdateRegistryTest, ClippingRunsEveryFrameBetweenTheLayoutAndGraphicPasses)
{
    auto* clipper = vexrt::New<CountingClipper>();
    ui::ClipperRegistry::Register(clipper);
    ui::ClipperRegistry::Register(clipper);
    ui::ClipperRegistry::Register(nullptr);
    Update(); // nothing queued: the clipping pass still runs
    EXPECT_EQ(clipper->clipped, 1);
    ui::ClipperRegistry::Unregister(clipper); // once is enough after a double registration
    Update();
    EXPECT_EQ(clipper->clipped, 1);
}

TEST(ClippingTest, RectanglesIntersectOrGiveNothing)
{
    using VexalEngine::Rect;
    struct Case
    {
        Rect a, b, expected;
    };
    const Case cases[] = {
        {{0, 0, 100, 100}, {50, 25, 100, 100}, {50, 25, 50, 75}}, // overlap
        {{0, 0, 100, 100}, {100, 0, 50, 50}, {100, 0, 0, 50}},    // touching: zero width
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}},           // disjoint
        {{10, 10, 20, 20}, {0, 0, 100, 100}, {10, 10, 20, 20}},   // inside
    };
    for (const Case& c : cases)
    {
        const Rect r = ui::Clipping::RectIntersect(c.a, c.b);
        EXPECT_TRUE(r.Equals(c.expected)) << r.x << "," << r.y << "," << r.width << "," << r.height;
    }
}

TEST(ClippingTest, NestedMasksClipToTheirCommonRectangle)
{
    using VexalEngine::Rect;
    auto* masks = vexrt::List<FakeRectMask*>::Create();
    bool valid = true;
    EXPECT_TRUE(ui::Clipping::FindCullAndClipWorldRect(masks, valid).Equals(Rect{}));
    EXPECT_FALSE(valid);

    auto mask = [&](Rect r) {
        auto* m = vexrt::New<FakeRectMask>();
        m->rect = r;
        masks->Add(m);
    };
    mask({0, 0, 200, 100});
    EXPECT_TRUE(ui::Clipping::FindCullAndClipWorldRect(masks, valid).Equals(Rect{0, 0, 200, 100}));
    EXPECT_TRUE(valid);
    mask({50, -20, 400, 60});
    EXPECT_TRUE(ui::Clipping::FindCullAndClipWorldRect(masks, valid).Equals(Rect{50, 0, 150, 40}));
    EXPECT_TRUE(valid);
    mask({200, 0, 10, 10}); // touches the common rectangle along an edge only
    EXPECT_TRUE(ui::Clipping::FindCullAndClipWorldRect(masks, valid).Equals(Rect{}));
    EXPECT_FALSE(valid);
}
} // namespace
} // namespace uitests
