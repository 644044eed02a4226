#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformAccessArray.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
// Registers systems for one test and frees them at its end.
struct ChangeSystems
{
    std::vector<int32_t> indices;
    int32_t Add(const char* name, uint32_t kinds)
    {
        int32_t i = GetTransformChangeDispatch().RegisterSystem(name, kinds);
        indices.push_back(i);
        return i;
    }
    ~ChangeSystems()
    {
        for (int32_t& i : indices)
            GetTransformChangeDispatch().UnregisterSystem(i);
    }
};

const float kS = std::sqrt(0.5f);

size_t Collect(int32_t system, std::vector<Transform*>* out = nullptr)
{
    dynamic_array<TransformAccess> changed;
    size_t n = GetTransformChangeDispatch().GetAndClearChangedTransforms(system, changed);
    if (out)
        for (const TransformAccess& a : changed)
            out->push_back(a.hierarchy->transforms[a.index]);
    return n;
}

TEST_F(TransformTest, ChangeSystemRegistrationIsCappedAndReusesFreedIndices)
{
    LogCapture log;
    TransformChangeDispatch& d = GetTransformChangeDispatch();
    ChangeSystems systems;
    int32_t last = -1;
    while ((last = systems.Add("s", kTransformChangePosition)) >= 0)
    {
    }
    EXPECT_EQ(log.Count("Only up to 64 systems are supported in TransformChangeDispatch"), 1);
    systems.indices.pop_back(); // the failed -1
    int32_t freed = systems.indices[3];
    d.UnregisterSystem(systems.indices[3]);
    EXPECT_EQ(systems.indices[3], -1);
    EXPECT_EQ(d.RegisterSystem("again", kTransformChangeRotation), freed);
    systems.indices[3] = freed;
    int32_t none = -1;
    d.UnregisterSystem(none);
}

TEST_F(TransformTest, UnregisteringAChangeSystemClearsEveryMaskItWasIn)
{
    TransformChangeDispatch& d = GetTransformChangeDispatch();
    int32_t typed = d.RegisterSystemForType("typed", UI::RectTransform::GetTypeStatic(), kTransformChangePosition | kTransformChangeUnused);
    int32_t plain = d.RegisterSystem("plain", kTransformChangeScale);
    ASSERT_GE(typed, 0);
    ASSERT_GE(plain, 0);
    const uint64_t bit = uint64_t(1) << typed;
    Transform& t = Make();
    TransformAccess at = t.GetTransformAccess();
    d.SetSystemInterested(*at.hierarchy, at.index, typed, true);
    t.SetLocalPosition(Vector3f(1, 0, 0));
    ASSERT_NE(d.GetPendingSystems() & bit, 0u);
    EXPECT_EQ(d.GetSystemName(typed), "typed");

    const int32_t index = typed;
    d.UnregisterSystem(typed);
    EXPECT_EQ(typed, -1);
    EXPECT_EQ(d.GetRegisteredSystems() & bit, 0u);
    EXPECT_EQ(d.GetPendingSystems() & bit, 0u);
    EXPECT_EQ(d.GetSystemsInterestedIn(0x1FF) & bit, 0u);
    EXPECT_EQ(d.GetTypeRegisteredSystems() & bit, 0u);
    EXPECT_EQ(d.GetSystemsForType(UI::RectTransform::GetTypeStatic()->runtimeTypeIndex) & bit, 0u);
    EXPECT_EQ(d.GetSystemName(index), "");
    // Bits already in blocks stay; the other system is untouched.
    EXPECT_NE(at.hierarchy->systemInterested[at.index] & bit, 0u);
    EXPECT_NE(d.GetSystemsInterestedIn(kTransformChangeScale) & (uint64_t(1) << plain), 0u);
    d.UnregisterSystem(plain);
}

TEST_F(TransformTest, CollectionReportsInterestedChangesOnceAndDropsEmptyBlocks)
{
    ChangeSystems systems;
    int32_t sysA = systems.Add("A", kTransformChangePosition);
    int32_t sysB = systems.Add("B", kTransformChangeRotation);
    TransformChangeDispatch& d = GetTransformChangeDispatch();
    Transform& root = Make();
    Transform& child = Make(&root);
    Transform& lonely = Make();
    TransformHierarchy& h = *root.GetTransformAccess().hierarchy;
    d.SetSystemInterested(h, 0, sysA, true);
    d.SetSystemInterested(h, 1, sysA, true);
    d.SetSystemInterested(h, 1, sysB, true);
    d.SetSystemInterested(*lonely.GetTransformAccess().hierarchy, 0, sysB, true);

    EXPECT_EQ(Collect(sysA), 0u); // nothing pending: nothing reported

    root.SetLocalRotation(Quaternionf(0, 1, 0, 0)); // position of the child, rotation of both
    lonely.SetLocalPosition(Vector3f(1, 0, 0));     // lonely is not interested in A
    EXPECT_FALSE(d.IsSystemInterested(*lonely.GetTransformAccess().hierarchy, 0, sysA));
    EXPECT_EQ(h.changeDispatchIndex >= 0, true);
    std::vector<Transform*> got;
    EXPECT_EQ(Collect(sysA, &got), 1u);
    EXPECT_EQ(got, std::vector<Transform*>{&child});
    // B is still pending on the child: the block stays queued with a fresh index.
    EXPECT_GE(h.changeDispatchIndex, 0);
    EXPECT_EQ(d.GetQueuedHierarchy(size_t(h.changeDispatchIndex)), &h);
    EXPECT_EQ(Collect(sysA), 0u);
    got.clear();
    EXPECT_EQ(Collect(sysB, &got), 1u);
    EXPECT_EQ(got, std::vector<Transform*>{&child});
    EXPECT_EQ(h.changeDispatchIndex, -1);
    EXPECT_EQ(Collect(sysB), 0u);

    // Dropping interest also drops a pending bit.
    root.SetLocalPosition(Vector3f(9, 9, 9));
    EXPECT_TRUE(h.systemChanged[0] & (uint64_t(1) << sysA));
    d.SetSystemInterested(h, 0, sysA, false);
    EXPECT_FALSE(h.systemChanged[0] & (uint64_t(1) << sysA));
    EXPECT_TRUE(d.GetAndClearAnyChanged(uint64_t(1) << sysA)); // the child still had it
    EXPECT_FALSE(d.GetAndClearAnyChanged(uint64_t(1) << sysA));
}

TEST_F(TransformTest, CollectionCompactsManyQueuedBlocks)
{
    ChangeSystems systems;
    int32_t sysA = systems.Add("A", kTransformChangePosition);
    int32_t sysB = systems.Add("B", kTransformChangePosition);
    TransformChangeDispatch& d = GetTransformChangeDispatch();
    // More blocks than the on-stack fence scratch holds.
    constexpr int kBlocks = 130;
    constexpr int kSurvivors = (kBlocks + 2) / 3;
    std::vector<Transform*> roots;
    for (int i = 0; i < kBlocks; ++i)
    {
        Transform& t = Make();
        TransformHierarchy& h = *t.GetTransformAccess().hierarchy;
        d.SetSystemInterested(h, 0, sysA, true);
        if (i % 3 == 0)
            d.SetSystemInterested(h, 0, sysB, true);
        t.SetLocalPosition(Vector3f(float(i + 1), 0, 0));
        roots.push_back(&t);
    }
    std::vector<Transform*> got;
    EXPECT_EQ(Collect(sysA, &got), size_t(kBlocks));
    std::sort(got.begin(), got.end());
    std::vector<Transform*> sorted = roots;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(got, sorted);
    // Only the blocks with B pending stay, numbered by their places.
    size_t survivors = 0;
    for (size_t i = 0; i < d.GetQueueLength(); ++i)
    {
        EXPECT_EQ(d.GetQueuedHierarchy(i)->changeDispatchIndex, int32_t(i));
        if (d.GetQueuedHierarchy(i)->transforms[0] != nullptr &&
            std::find(roots.begin(), roots.end(), d.GetQueuedHierarchy(i)->transforms[0]) != roots.end())
            ++survivors;
    }
    EXPECT_EQ(survivors, size_t(kSurvivors));
    for (int i = 0; i < kBlocks; ++i)
        EXPECT_EQ(roots[i]->GetTransformAccess().hierarchy->changeDispatchIndex >= 0, i % 3 == 0) << i;
    EXPECT_EQ(Collect(sysB), size_t(kSurvivors));
}

// Which kinds each operation marks on the changed slot and on its descendants.
TEST_F(TransformTest, OperationsMarkTheirChangeKinds)
{
    ChangeSystems systems;
    const uint32_t kinds[] = {kTransformChangePosition, kTransformChangeRotation, kTransformChangeScale, kTransformChangeParent,
                              kTransformChangeSiblingOrder, kTransformChangeLocal, kTransformChangeRendererKind};
    uint64_t bitOf[9] = {};
    uint64_t all = 0;
    for (uint32_t k : kinds)
    {
        int32_t i = systems.Add("kind", k);
        ASSERT_GE(i, 0);
        bitOf[__builtin_ctz(k)] = uint64_t(1) << i;
        all |= uint64_t(1) << i;
    }
    auto bits = [&](std::initializer_list<uint32_t> ks) {
        uint64_t b = 0;
        for (uint32_t k : ks)
            b |= bitOf[__builtin_ctz(k)];
        return b;
    };
    const uint64_t P = bits({kTransformChangePosition}), R = bits({kTransformChangeRotation}), S = bits({kTransformChangeScale});
    const uint64_t Parent = bits({kTransformChangeParent}), Sibling = bits({kTransformChangeSiblingOrder}), L = bits({kTransformChangeLocal});

    Transform& root = Make();
    Transform& a = Make(&root);
    Transform& g = Make(&a);
    Transform& b = Make(&root);
    auto interestAll = [&] {
        for (Transform* t : {&root, &a, &g, &b})
        {
            TransformAccess at = t->GetTransformAccess();
            for (int i = 0; i < 64; ++i)
                if (all & (uint64_t(1) << i))
                    GetTransformChangeDispatch().SetSystemInterested(*at.hierarchy, at.index, i, true);
        }
    };
    auto pending = [&] {
        dynamic_array<TransformAccess> pairs;
        dynamic_array<uint64_t> masks;
        GetTransformChangeDispatch().GetAndClearChangedTransformsAndMasks(all, pairs, masks);
        std::map<Transform*, uint64_t> out;
        for (size_t i = 0; i < pairs.size(); ++i)
            out[pairs[i].hierarchy->transforms[pairs[i].index]] |= masks[i];
        return out;
    };
    interestAll();
    pending();

    struct Case
    {
        const char* name;
        std::function<void()> run;
        uint64_t self, descendant;
    } cases[] = {
        {"local position", [&] { a.SetLocalPosition(Vector3f(1, 2, 3)); }, L | P, P},
        {"local rotation", [&] { a.SetLocalRotation(Quaternionf(0, kS, 0, kS)); }, L | R, P | R},
        {"local scale", [&] { a.SetLocalScale(Vector3f(2, 2, 2)); }, L | S, P | R | S},
        {"world pose", [&] { a.SetPositionAndRotation(Vector3f(4, 5, 6), Quaternionf(kS, 0, 0, kS)); }, L | P | R, P | R},
        {"world pose, position systems not told", [&] { a.SetPositionAndRotationExcludingSystems(Vector3f(7, 8, 9), Quaternionf(0, 0, kS, kS), P); }, L | R, R},
        {"sibling order", [&] { a.SetSiblingIndex(1); }, Sibling, Sibling},
        {"parent", [&] { a.SetParent(&b, 0); }, P | R | S | Parent, P | R | S | Parent},
    };
    for (const Case& c : cases)
    {
        interestAll(); // a parent change moves slots to other places
        c.run();
        std::map<Transform*, uint64_t> got = pending();
        EXPECT_EQ(got[&a], c.self) << c.name;
        EXPECT_EQ(got[&g], c.descendant) << c.name;
        EXPECT_EQ(got[&root], 0u) << c.name;
    }
}

// ---- hierarchy change dispatch ----

struct Recorded
{
    std::vector<std::vector<Transform*>> calls;
};
Recorded* s_Recorded[3] = {};
template <int K>
void Record(const TransformAccess* pairs, uint32_t count)
{
    std::vector<Transform*> call;
    for (uint32_t i = 0; i < count; ++i)
        call.push_back(pairs[i].hierarchy->transforms[pairs[i].index]);
    s_Recorded[K]->calls.push_back(call);
}

struct HierarchySystems
{
    std::vector<int32_t> indices;
    int32_t Add(uint32_t kinds, TransformHierarchyChangeDispatch::Callback* cb)
    {
        int32_t i = GetTransformHierarchyChangeDispatch().RegisterSystem("h", kinds, cb);
        indices.push_back(i);
        return i;
    }
    ~HierarchySystems()
    {
        for (int32_t& i : indices)
            GetTransformHierarchyChangeDispatch().UnregisterSystem(i);
    }
};

void Interest(Transform& t, int32_t system)
{
    TransformAccess a = t.GetTransformAccess();
    GetTransformHierarchyChangeDispatch().SetSystemInterested(*a.hierarchy, a.index, system, true);
}

TEST_F(TransformTest, HierarchyChangesReachInterestedSystemsOnly)
{
    Recorded parentKinds, moved, never;
    s_Recorded[0] = &parentKinds;
    s_Recorded[1] = &moved;
    s_Recorded[2] = &never;
    HierarchySystems systems;
    int32_t p = systems.Add(kHierarchyChangeParent | kHierarchyChangeDestroyed, &Record<0>);
    int32_t m = systems.Add(kHierarchyChangeStorageMoved, &Record<1>);
    systems.Add(kHierarchyChangeChildren, &Record<2>);

    Transform& a = Make();
    Transform& b = Make(&a);
    Transform& c = Make(&b);
    Transform& d = Make(&b);
    Transform& other = Make();
    Interest(b, p);
    Interest(d, p);
    Interest(c, m);

    // Same tree: parent change only, slots listed depth-first, only the interested ones.
    b.SetParent(nullptr, 0);
    b.SetParent(&a, 0); // back, into another block: kinds 4 and 1 together
    ASSERT_EQ(parentKinds.calls.size(), 2u);
    EXPECT_EQ(parentKinds.calls[0], (std::vector<Transform*>{&b, &d}));
    EXPECT_EQ(parentKinds.calls[1], (std::vector<Transform*>{&b, &d}));
    ASSERT_EQ(moved.calls.size(), 2u);
    EXPECT_EQ(moved.calls[1], std::vector<Transform*>{&c});
    EXPECT_TRUE(never.calls.empty()); // nobody is interested in kind 2

    // Removing a child reports kind 2 from the parent upward, not to the child.
    Recorded children;
    s_Recorded[2] = &children;
    int32_t k = systems.Add(kHierarchyChangeChildren, &Record<2>);
    Interest(a, k);
    Interest(b, k);
    Interest(d, k);
    d.SetParent(&other, 0);
    ASSERT_EQ(children.calls.size(), 1u); // other is not interested
    EXPECT_EQ(children.calls[0], (std::vector<Transform*>{&b, &a}));
}

TEST_F(TransformTest, DestructionIsReportedForTheDestroyedSlots)
{
    Recorded destroyed;
    s_Recorded[0] = &destroyed;
    HierarchySystems systems;
    int32_t k = systems.Add(kHierarchyChangeDestroyed, &Record<0>);
    Transform& root = Make();
    Transform& a = Make(&root);
    Transform& b = Make(&a);
    Transform& c = Make(&root);
    for (Transform* t : {&root, &a, &b, &c})
        Interest(*t, k);

    a.PrepareForDestroy(1); // the subtree only
    ASSERT_EQ(destroyed.calls.size(), 1u);
    EXPECT_EQ(destroyed.calls[0], (std::vector<Transform*>{&a, &b}));
    DeleteObjectInternal(&root); // a root takes its whole block
    ASSERT_EQ(destroyed.calls.size(), 2u);
    EXPECT_EQ(destroyed.calls[1], (std::vector<Transform*>{&root, &c}));
}

// Trees wider or deeper than the on-stack pair buffer reach the callback whole and in order.
TEST_F(TransformTest, LargeDispatchesUseTheHeapBuffer)
{
    Recorded moved, children;
    s_Recorded[0] = &moved;
    s_Recorded[1] = &children;
    HierarchySystems systems;
    int32_t m = systems.Add(kHierarchyChangeStorageMoved, &Record<0>);
    int32_t k = systems.Add(kHierarchyChangeChildren, &Record<1>);

    Transform& wide = Make();
    std::vector<Transform*> order{&wide};
    for (int i = 0; i < 130; ++i)
        order.push_back(&Make(&wide));
    for (Transform* t : order)
        Interest(*t, m);
    wide.SetHierarchyCapacity(wide.GetTransformAccess().hierarchy->capacity * 2);
    ASSERT_EQ(moved.calls.size(), 1u);
    EXPECT_EQ(moved.calls[0], order);

    std::vector<Transform*> chain{&Make()};
    for (int i = 0; i < 130; ++i)
        chain.push_back(&Make(chain.back()));
    for (Transform* t : chain)
        Interest(*t, k);
    Make(chain.back()); // reported from the new child's parent up to the root
    ASSERT_EQ(children.calls.size(), 1u);
    EXPECT_EQ(children.calls[0], std::vector<Transform*>(chain.rbegin(), chain.rend()));
}

TEST_F(TransformTest, TypeRegisteredHierarchySystemsFollowTheTypes)
{
    Recorded replaced, children;
    s_Recorded[0] = &replaced;
    s_Recorded[1] = &children;
    TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
    HierarchySystems systems;
    systems.indices.push_back(d.RegisterSystemForType("rect", UI::RectTransform::GetTypeStatic(), kHierarchyChangeTransformReplaced, &Record<0>));
    systems.indices.push_back(d.RegisterSystemForType("any", Transform::GetTypeStatic(), kHierarchyChangeChildren, &Record<1>));
    uint32_t rect = 1u << systems.indices[0];
    uint32_t any = 1u << systems.indices[1];
    EXPECT_EQ(d.GetSystemsForType(UI::RectTransform::GetTypeStatic()->runtimeTypeIndex) & (rect | any), rect | any); // derived types too
    EXPECT_EQ(d.GetSystemsForType(Transform::GetTypeStatic()->runtimeTypeIndex) & (rect | any), any);
    EXPECT_EQ(d.GetTypeRegisteredSystems() & (rect | any), rect | any);

    Transform& parent = MakeNamed("parent");
    Transform& plain = MakeNamed("plain", &parent);
    UI::RectTransform& r = Make<UI::RectTransform>();
    plain.GetGameObject().ReplaceTransform(&r);
    ASSERT_EQ(replaced.calls.size(), 1u); // the plain parent is not a rect transform
    EXPECT_EQ(replaced.calls[0], std::vector<Transform*>{&r});
    TransformAccess at = r.GetTransformAccess();
    EXPECT_EQ(at.hierarchy->hierarchySystemInterested[at.index] & (rect | any), rect | any);

    int32_t index = systems.indices[0];
    d.UnregisterSystem(systems.indices[0]);
    EXPECT_EQ(d.GetSystemsForType(UI::RectTransform::GetTypeStatic()->runtimeTypeIndex) & (1u << index), 0u);
    EXPECT_EQ(d.GetTypeRegisteredSystems() & (1u << index), 0u);
    EXPECT_EQ(d.GetSystemsForType(UI::RectTransform::GetTypeStatic()->runtimeTypeIndex) & any, any);
}

// A new transform that already had a block of its own gives it up when it takes the old one's
// place: no queued block may keep pointing at it once it moved.
TEST_F(TransformTest, AReplacingTransformGivesUpItsOwnBlock)
{
    Transform& parent = MakeNamed("parent");
    Transform& plain = MakeNamed("plain", &parent);
    UI::RectTransform& r = Make<UI::RectTransform>();
    ASSERT_NE(r.GetTransformAccess().hierarchy, nullptr);
    r.SetLocalPosition(Vector3f(1, 2, 3)); // a pending change: its block is queued
    plain.GetGameObject().ReplaceTransform(&r);
    EXPECT_EQ(r.GetTransformAccess().hierarchy, parent.GetTransformAccess().hierarchy);
    TransformChangeDispatch& d = GetTransformChangeDispatch();
    for (size_t q = 0; q < d.GetQueueLength(); ++q)
    {
        TransformHierarchy* h = d.GetQueuedHierarchy(q);
        int32_t i = 0;
        for (uint32_t n = h->deepChildCount[0]; n > 0; --n, i = h->nextIndices[i])
            EXPECT_EQ(h->transforms[i]->GetHierarchyUnsynced(), h) << "queued block " << q << " slot " << i;
    }
}

// Systems registered for a component type follow that component on and off the game
// object; interest set by hand stays, and a pending bit of a dropped system goes too.
TEST_F(TransformTest, ComponentTypeInterestFollowsAddedAndRemovedComponents)
{
    TransformChangeDispatch& cd = GetTransformChangeDispatch();
    TransformHierarchyChangeDispatch& hd = GetTransformHierarchyChangeDispatch();
    ChangeSystems change;
    int32_t typed = cd.RegisterSystemForType("typed", RecordingComponent::GetTypeStatic(), kTransformChangePosition);
    change.indices.push_back(typed);
    int32_t manual = change.Add("manual", kTransformChangePosition);
    HierarchySystems hierarchy;
    int32_t htyped = hd.RegisterSystemForType("typed", RecordingComponent::GetTypeStatic(), kHierarchyChangeChildren, &Record<0>);
    hierarchy.indices.push_back(htyped);
    const uint64_t typedBit = uint64_t(1) << typed, manualBit = uint64_t(1) << manual;

    Transform& t = MakeNamed("go");
    TransformAccess at = t.GetTransformAccess();
    TransformHierarchy& h = *at.hierarchy;
    cd.SetSystemInterested(h, at.index, manual, true);
    EXPECT_EQ(h.systemInterested[at.index] & typedBit, 0u);

    RecordingComponent* c = CreateObjectFromCode<RecordingComponent>();
    transforms.push_back(c->GetInstanceID());
    GameObject& go = t.GetGameObject();
    go.AddComponentInternal(c);
    MessageData added = MessageData::ObjectData(c);
    go.SendMessageAny(kDidAddComponent, added);
    EXPECT_EQ(h.systemInterested[at.index] & (typedBit | manualBit), typedBit | manualBit);
    EXPECT_NE(h.combinedSystemInterested & typedBit, 0u);
    EXPECT_TRUE(hd.IsSystemInterested(h, at.index, htyped));

    t.SetLocalPosition(Vector3f(1, 0, 0));
    ASSERT_NE(h.systemChanged[at.index] & typedBit, 0u);
    go.RemoveComponentAtIndex(go.GetComponentIndex(c));
    EXPECT_EQ(h.systemInterested[at.index] & (typedBit | manualBit), manualBit);
    EXPECT_EQ(h.systemChanged[at.index] & typedBit, 0u);
    EXPECT_NE(h.systemChanged[at.index] & manualBit, 0u);
    EXPECT_FALSE(hd.IsSystemInterested(h, at.index, htyped));
}

TEST_F(TransformTest, HierarchySystemRegistrationIsCapped)
{
    LogCapture log;
    TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
    HierarchySystems systems;
    while (systems.Add(kHierarchyChangeChildren, &Record<0>) >= 0)
    {
    }
    systems.indices.pop_back();
    EXPECT_EQ(log.Count("TransformHierarchyChangeDispatch only supports up to 31 systems"), 1);
    int32_t freed = systems.indices[3];
    d.UnregisterSystem(systems.indices[3]);
    systems.indices[3] = d.RegisterSystem("again", kHierarchyChangeChildren, &Record<0>);
    EXPECT_EQ(systems.indices[3], freed);
}

// A failed registration's -1 (or any index past the last system) is refused, so it can
// neither mark a slot nor unregister someone else's system.
TEST_F(TransformTest, SystemIndicesOutsideTheRangeAreIgnored)
{
    Transform& t = Make();
    TransformAccess a = t.GetTransformAccess();
    TransformHierarchy& h = *a.hierarchy;

    TransformHierarchyChangeDispatch& hd = GetTransformHierarchyChangeDispatch();
    HierarchySystems hierarchy;
    hierarchy.Add(kHierarchyChangeChildren, &Record<0>);
    uint32_t hierarchyRegistered = hd.GetRegisteredSystems();
    TransformChangeDispatch& cd = GetTransformChangeDispatch();
    ChangeSystems change;
    change.Add("s", kTransformChangePosition);
    uint64_t changeRegistered = cd.GetRegisteredSystems();

    for (int32_t bad : {-1, -2, kMaxHierarchyChangeSystems, 40})
    {
        hd.SetSystemInterested(h, a.index, bad, true);
        EXPECT_EQ(h.hierarchySystemInterested[a.index], 0u) << bad;
        EXPECT_FALSE(hd.IsSystemInterested(h, a.index, bad)) << bad;
        int32_t index = bad;
        hd.UnregisterSystem(index);
        EXPECT_EQ(hd.GetRegisteredSystems(), hierarchyRegistered) << bad;
    }
    for (int32_t bad : {-1, -2, kMaxTransformChangeSystems, 100})
    {
        uint64_t interested = h.systemInterested[a.index];
        cd.SetSystemInterested(h, a.index, bad, true);
        EXPECT_EQ(h.systemInterested[a.index], interested) << bad;
        EXPECT_FALSE(cd.IsSystemInterested(h, a.index, bad)) << bad;
        int32_t index = bad;
        cd.UnregisterSystem(index);
        EXPECT_EQ(cd.GetRegisteredSystems(), changeRegistered) << bad;
        dynamic_array<TransformAccess> out;
        EXPECT_EQ(cd.GetAndClearChangedTransforms(bad, out), 0u) << bad;
    }
}

// ---- transform access arrays ----

// The tracker's two systems for one test.
struct TrackerSystems
{
    TrackerSystems() { TransformAccessArrayTracker::Initialize(); }
    ~TrackerSystems() { TransformAccessArrayTracker::Cleanup(); }
};

bool Tracked(Transform& t)
{
    TransformAccess a = t.GetTransformAccessUnsynced();
    TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
    bool change = d.IsSystemInterested(*a.hierarchy, a.index, TransformAccessArrayTracker::s_ChangeHandle);
    bool destroy = d.IsSystemInterested(*a.hierarchy, a.index, TransformAccessArrayTracker::s_DestroyHandle);
    EXPECT_EQ(change, destroy);
    return change && destroy;
}

TEST_F(TransformTest, AccessArraysFollowMovedStorageAndForgetDestroyedTransforms)
{
    TrackerSystems tracker;
    ASSERT_GE(TransformAccessArrayTracker::s_ChangeHandle, 0);
    ASSERT_GE(TransformAccessArrayTracker::s_DestroyHandle, 0);
    Transform& root = Make();
    Transform& a = Make(&root);
    Transform& b = Make(&a);
    Transform& other = Make();

    TransformAccessArray first, second;
    uint32_t ea = first.Add(a);
    uint32_t eb = first.Add(b);
    uint32_t sa = second.Add(a);
    EXPECT_EQ(first.GetLocation(ea), a.GetTransformAccess());
    EXPECT_TRUE(Tracked(a) && Tracked(b));
    EXPECT_FALSE(Tracked(root));
    EXPECT_EQ(TransformAccessArrayTracker::CountEntries(a.GetInstanceID()), 2u);
    first.ClearDirty();
    second.ClearDirty();

    // Into another tree: the subtree's slots now live in other's block.
    a.SetParent(&other, 0);
    EXPECT_EQ(a.GetTransformAccessUnsynced().hierarchy, other.GetTransformAccessUnsynced().hierarchy);
    EXPECT_EQ(first.GetLocation(ea), a.GetTransformAccess());
    EXPECT_EQ(first.GetLocation(eb), b.GetTransformAccess());
    EXPECT_EQ(second.GetLocation(sa), a.GetTransformAccess());
    EXPECT_TRUE(first.IsDirty() && second.IsDirty());
    EXPECT_TRUE(Tracked(a) && Tracked(b));

    // A grown block moves every slot.
    first.ClearDirty();
    other.SetHierarchyCapacity(other.GetTransformAccess().hierarchy->capacity * 4);
    EXPECT_EQ(first.GetLocation(eb), b.GetTransformAccess());
    EXPECT_TRUE(first.IsDirty());

    // Destroying b clears its location in every array that follows it and drops its entries.
    first.ClearDirty();
    second.ClearDirty();
    b.PrepareForDestroy(1);
    EXPECT_EQ(first.GetLocation(eb), (TransformAccess{nullptr, 0}));
    EXPECT_TRUE(first.IsDirty());
    EXPECT_FALSE(second.IsDirty()); // it does not follow b
    EXPECT_EQ(TransformAccessArrayTracker::CountEntries(b.GetInstanceID()), 0u);
    EXPECT_EQ(first.GetLocation(ea), a.GetTransformAccess()); // a is untouched
}

TEST_F(TransformTest, AnAccessArrayGoneLeavesTheOthersTracking)
{
    TrackerSystems tracker;
    Transform& shared = Make();
    Transform& single = Make();
    TransformAccessArray kept;
    kept.Add(shared);
    {
        TransformAccessArray gone;
        gone.Add(shared);
        gone.Add(single);
        EXPECT_EQ(TransformAccessArrayTracker::CountEntries(shared.GetInstanceID()), 2u);
    }
    EXPECT_EQ(TransformAccessArrayTracker::CountEntries(shared.GetInstanceID()), 1u);
    EXPECT_TRUE(Tracked(shared));
    EXPECT_EQ(TransformAccessArrayTracker::CountEntries(single.GetInstanceID()), 0u);
    EXPECT_FALSE(Tracked(single));
}
}
