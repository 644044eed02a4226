#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ComponentListEpoch.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include <optional>

namespace
{
typedef std::vector<std::string> Events;

class GameObjectTest : public testing::Test
{
protected:
    void SetUp() override { EventLog().clear(); }
    FakeHierarchy hierarchy;
    GameObjectBuilder build;
    LogCapture log;
};

bool InList(const GameObjectListNode& head, const GameObject& go)
{
    for (GameObjectListNode* n = head.begin(); n != head.end(); n = n->GetNext())
        if (n->GetOwner() == &go)
            return true;
    return false;
}

TEST_F(GameObjectTest, ActivatingParentInitialisesInactiveSubtreeAfterTheWalk)
{
    GameObject& parent = build.Make("parent", false);
    GameObject& child = build.Make("child", false, &parent);
    build.Add<RecordingComponent>(parent, "p");
    build.Add<RecordingComponent>(child, "c");
    EventLog().clear();

    child.SetActive(true);
    EXPECT_TRUE(child.IsActive());
    EXPECT_FALSE(child.IsActiveInHierarchy());
    EXPECT_TRUE(EventLog().empty());
    EXPECT_FALSE(child.IsInActiveList());

    parent.SetActive(true);
    EXPECT_EQ(EventLog(), (Events{"c:init8", "p:init8"}));
    EXPECT_TRUE(InList(GetActiveGameObjectLists().untagged, parent));
    EXPECT_TRUE(InList(GetActiveGameObjectLists().untagged, child));
}

TEST_F(GameObjectTest, DeactivationNotifiesDeepestComponentsFirstAndOnlyWhenActive)
{
    GameObject& root = build.Make("root", true);
    GameObject& mid = build.Make("mid", true, &root);
    GameObject& leaf = build.Make("leaf", true, &mid);
    build.Add<RecordingComponent>(root, "r");
    build.Add<RecordingComponent>(mid, "m");
    build.Add<RecordingComponent>(leaf, "l");
    EventLog().clear();

    root.Deactivate(DeactivateForGameObjectDestroy);
    EXPECT_EQ(EventLog(), (Events{"l:deactivate2", "m:deactivate2", "r:deactivate2"}));
    EXPECT_FALSE(leaf.IsInActiveList());
    EXPECT_TRUE(leaf.IsActive());

    EventLog().clear();
    root.SetActive(false);
    EXPECT_FALSE(root.IsActive());
    EXPECT_TRUE(EventLog().empty());
}

TEST_F(GameObjectTest, ReentrantOrDestroyingActivationIsRefused)
{
    GameObject& go = build.Make("go", true);
    RecordingComponent& c = build.Add<RecordingComponent>(go, "c");
    c.onDeactivate = [](RecordingComponent& self) { self.GetGameObject().Activate(); };
    EventLog().clear();
    go.SetActive(false);
    EXPECT_EQ(log.Count("GameObject is already being activated or deactivated."), 1);
    EXPECT_EQ(EventLog(), (Events{"c:deactivate0"})); // no component was initialised again
    c.onDeactivate = nullptr;

    go.WillDestroyGameObject();
    EXPECT_EQ(EventLog().back(), "c:willDestroy");
    go.SetActive(true);
    EXPECT_EQ(log.Count("GameObjects can not be made active when they are being destroyed."), 1);
    EXPECT_EQ(EventLog().back(), "c:willDestroy");
    go.UpdateSupportedMessages();
    EXPECT_EQ(go.GetSupportedMessages(), 0u);
}

TEST_F(GameObjectTest, AttachInitialisesByActivityAndTagPicksTheList)
{
    GameObject& inactive = build.Make("off", false);
    EventLog().clear();
    build.Add<RecordingComponent>(inactive, "a");
    GameObject& tagged = build.Make("on", false);
    tagged.SetTag(5);
    tagged.SetActive(true);
    build.Add<RecordingComponent>(tagged, "b");
    EXPECT_EQ(EventLog(), (Events{"a:init0", "b:init8"}));
    EXPECT_TRUE(InList(GetActiveGameObjectLists().tagged, tagged));
    EXPECT_FALSE(InList(GetActiveGameObjectLists().untagged, tagged));
}

TEST_F(GameObjectTest, ComponentListQueriesAndRemoval)
{
    GameObject& go = build.Make("go", true);
    RecordingComponent& c = build.Add<RecordingComponent>(go);
    FakeRectTransform* rect = CreateObjectFromCode<FakeRectTransform>();
    build.objects.push_back(rect->GetInstanceID());
    go.AddComponentInternal(rect);

    EXPECT_EQ(go.QueryComponentByType(FakeTransform::GetTypeStatic()), go.GetComponentPtrAtIndex(0));
    EXPECT_EQ(go.QueryComponentExactType(FakeRectTransform::GetTypeStatic()), rect);
    EXPECT_EQ(go.QueryComponentByType(Vexal::Component::GetTypeStatic()), go.GetComponentPtrAtIndex(0));
    EXPECT_EQ(go.GetComponentIndex(&c), 1);

    go.RemoveComponentAtIndex(1);
    EXPECT_EQ(c.GetGameObjectPtr(), nullptr);
    EXPECT_EQ(go.GetComponentIndex(&c), -1);
    EXPECT_EQ(go.GetComponentIndex(rect), 1);
    EXPECT_STREQ(c.GetName(), "RecordingComponent");
    go.AddComponentInternal(&c);
    EXPECT_STREQ(c.GetName(), "go");
    c.SetName("renamed");
    EXPECT_STREQ(go.GetName(), "renamed");
}

TEST_F(GameObjectTest, SupportedMessagesAreCombinedAndAnnounced)
{
    GameObject& go = build.Make("go", true);
    RecordingComponent& a = build.Add<RecordingComponent>(go);
    EXPECT_EQ(go.GetSupportedMessages(), 0u);
    RecordingComponent* b = CreateObjectFromCode<RecordingComponent>();
    build.objects.push_back(b->GetInstanceID());
    b->supported = 0x6;
    a.supported = 0x1;
    go.AddComponentInternal(b);
    EXPECT_EQ(go.GetSupportedMessages(), 0x7u);
    ASSERT_FALSE(a.changedMasks.empty());
    EXPECT_EQ(a.changedMasks.back(), 0x7u);
    size_t announcements = a.changedMasks.size();
    go.UpdateSupportedMessages();
    EXPECT_EQ(a.changedMasks.size(), announcements); // unchanged mask: no call

    // From the start of its destruction the game object supports nothing.
    go.WillDestroyGameObject();
    go.UpdateSupportedMessages();
    EXPECT_EQ(go.GetSupportedMessages(), 0u);
}

TEST_F(GameObjectTest, APersistentGameObjectIsNeverActiveInTheHierarchy)
{
    GameObject& asset = build.Make("asset", true);
    EXPECT_TRUE(asset.IsActiveInHierarchy());
    asset.SetIsPersistent(true);
    asset.ForgetCachedActivity();
    EXPECT_TRUE(asset.IsActive());
    EXPECT_FALSE(asset.IsActiveInHierarchy());
    GameObject& child = build.Make("child", true, &asset);
    EXPECT_FALSE(child.IsActiveInHierarchy());
    asset.SetIsPersistent(false);
}

int s_LayerMessages = 0;
int32_t s_DestroyOnMessage = 0;
void CountLayerMessage(void* receiver, int32_t, MessageData&)
{
    ++s_LayerMessages;
    if (s_DestroyOnMessage)
    {
        GameObject* go = static_cast<RecordingComponent*>(static_cast<Object*>(receiver))->GetGameObjectPtr();
        go->Deactivate(DeactivateForGameObjectDestroy);
        DeleteObjectInternal(go);
        s_DestroyOnMessage = 0;
    }
}

class GameObjectMessageTest : public GameObjectTest
{
protected:
    static void SetUpTestSuite()
    {
        GetMessageHandlerTable().RegisterHandler(RecordingComponent::GetTypeStatic(), kLayersChanged, &CountLayerMessage, nullptr);
        GetMessageHandlerTable().Build();
    }
    void SetUp() override
    {
        GameObjectTest::SetUp();
        s_LayerMessages = 0;
    }
};

TEST_F(GameObjectMessageTest, SetLayerChecksRangeAndNotifiesComponents)
{
    GameObject& go = build.Make("go", true);
    build.Add<RecordingComponent>(go);
    build.Add<RecordingComponent>(go);
    for (uint32_t bad : {32u, uint32_t(-1)})
    {
        go.SetLayer(bad);
        EXPECT_EQ(go.GetLayer(), 0u);
    }
    EXPECT_EQ(log.Count("A game object can only be in one layer. The layer needs to be in the range [0...31]"), 2);
    EXPECT_EQ(s_LayerMessages, 0);
    go.SetLayer(31);
    EXPECT_EQ(go.GetLayer(), 31u);
    EXPECT_EQ(s_LayerMessages, 2);
    EXPECT_TRUE(go.WillHandleMessage(kLayersChanged));
    EXPECT_FALSE(go.WillHandleMessage(kDidAddComponent));
}

// The answer kept per game object follows its components and every rebuild of the table.
TEST_F(GameObjectMessageTest, WillHandleMessageFollowsComponentsAndTableRebuilds)
{
    ASSERT_LT(kLayersChanged.messageIndex, 64);
    ASSERT_LT(kDidModifyMesh.messageIndex, 64);
    GameObject& go = build.Make("go", true);
    EXPECT_FALSE(go.WillHandleMessage(kLayersChanged));
    EXPECT_FALSE(go.MayHandleAnyMessage(uint64_t(1) << kLayersChanged.messageIndex));
    build.Add<RecordingComponent>(go);
    EXPECT_TRUE(go.WillHandleMessage(kLayersChanged));
    EXPECT_FALSE(go.WillHandleMessage(kDidModifyMesh));

    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(RecordingComponent::GetTypeStatic(), kDidModifyMesh, &CountLayerMessage, nullptr);
    table.Build();
    EXPECT_TRUE(go.WillHandleMessage(kDidModifyMesh)) << "a rebuilt table is asked again";
    table.RegisterHandler(RecordingComponent::GetTypeStatic(), kDidModifyMesh, nullptr, nullptr);
    table.Build();
    EXPECT_FALSE(go.WillHandleMessage(kDidModifyMesh));

    go.RemoveComponentAtIndex(go.GetComponentCount() - 1);
    EXPECT_FALSE(go.WillHandleMessage(kLayersChanged));
    build.Add<RecordingComponent>(go);
    EXPECT_TRUE(go.WillHandleMessage(kLayersChanged));
}

TEST_F(GameObjectMessageTest, RestrictedSendWarnsButDeliversAndDestroyStopsDelivery)
{
    GameObject& go = build.Make("go", true);
    build.Add<RecordingComponent>(go);
    build.Add<RecordingComponent>(go);
    {
        ExecutionRestrictionScope restrict(kDisableSendMessage);
        MessageData data;
        go.SendMessageAny(kLayersChanged, data);
    }
    EXPECT_EQ(log.Count("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate"), 1);
    EXPECT_EQ(s_LayerMessages, 2);

    s_LayerMessages = 0;
    s_DestroyOnMessage = 1;
    MessageData data;
    go.SendMessageAny(kLayersChanged, data);
    EXPECT_EQ(s_LayerMessages, 1);
}

TEST_F(GameObjectTest, ConsistencyRemovesDuplicatesAndRepairsBackReferences)
{
    GameObject& go = build.Make("go", true);
    RecordingComponent& c = build.Add<RecordingComponent>(go);
    go.AddComponentRaw(&c);
    RecordingComponent& stray = build.Add<RecordingComponent>(go);
    GameObject& other = build.Make("other", true);
    // `stray` claims another game object; `c` lost its pointer.
    other.AddComponentRaw(&stray);
    other.RemoveComponentAtIndex(other.GetComponentIndex(&stray));
    other.AddComponentRaw(&stray);

    const uint32_t epoch = GetComponentListEpoch();
    go.CheckConsistency();
    EXPECT_NE(GetComponentListEpoch(), epoch) << "remembered searches must see the entries taken out";
    EXPECT_EQ(go.GetComponentCount(), 2);
    EXPECT_EQ(go.GetComponentPtrAtIndex(1), &c);
    EXPECT_EQ(log.Count("has multiple entries of the same RecordingComponent component. Removing it!"), 1);
    EXPECT_EQ(log.Count("Component (RecordingComponent) added to multiple GameObjects! Removing it!"), 1);
    EXPECT_EQ(log.Count("multiple Transform"), 0);
}

TEST_F(GameObjectTest, ConsistencyDropsComponentsThatCannotBeLoaded)
{
    GameObject& go = build.Make("go", true);
    RecordingComponent& kept = build.Add<RecordingComponent>(go);
    // An ID that neither the map nor the persistent manager knows.
    Object* lost = Object::Produce(RecordingComponent::GetTypeStatic(), RecordingComponent::GetTypeStatic(), 4242, kMemBaseObject, CreationMode::DeferredRegistration);
    ASSERT_NE(lost, nullptr);
    go.AddComponentRaw(static_cast<RecordingComponent*>(lost));
    ASSERT_EQ(go.GetComponentCount(), 3);

    go.CheckConsistency();
    EXPECT_EQ(log.Count("Component could not be loaded when loading game object. Cleaning up!"), 1);
    ASSERT_EQ(go.GetComponentCount(), 2);
    EXPECT_EQ(go.GetComponentPtrAtIndex(1), &kept);
    DestructAndFreeObject(lost);
}

TEST_F(GameObjectTest, ConsistencyKeepsRectTransformWithParentAndChildren)
{
    GameObject& parent = build.Make("parent", true);
    GameObject& go = build.Make("go", true, &parent);
    GameObject& child = build.Make("child", true, &go);
    FakeTransform* plain = &build.TransformOf(go);
    FakeRectTransform* rect = CreateObjectFromCode<FakeRectTransform>();
    build.objects.push_back(rect->GetInstanceID());
    go.AddComponentInternal(rect);

    go.CheckConsistency();
    ASSERT_EQ(go.GetComponentCount(), 1);
    EXPECT_EQ(go.GetComponentPtrAtIndex(0), rect);
    EXPECT_EQ(Object::IDToPointer(build.objects[3]), nullptr); // the plain transform is gone
    EXPECT_EQ(rect->parent, &build.TransformOf(parent));
    ASSERT_EQ(rect->children.size(), 1u);
    EXPECT_EQ(rect->children[0]->GetGameObjectPtr(), &child);
    ASSERT_EQ(hierarchy.merges.size(), 1u);
    EXPECT_TRUE(hierarchy.merges[0].second);
    (void)plain;
    EXPECT_EQ(log.Count("GameObject has multiple Transform components! Merged into single one."), 1);
}

TEST_F(GameObjectTest, ConsistencyAddsMissingTransformFirstAndLeavesPersistentDuplicates)
{
    GameObject* bare = CreateObjectFromCode<GameObject>();
    build.objects.push_back(bare->GetInstanceID());
    RecordingComponent& c = build.Add<RecordingComponent>(*bare);
    bare->CheckConsistency();
    ASSERT_EQ(bare->GetComponentCount(), 2);
    EXPECT_TRUE(bare->GetComponentPtrAtIndex(0)->Is<FakeTransform>());
    EXPECT_EQ(bare->GetComponentPtrAtIndex(1), &c);
    build.objects.push_back(bare->GetComponentPtrAtIndex(0)->GetInstanceID());
    EXPECT_EQ(log.Count("Transform component could not be found on game object. Adding one!"), 1);
    EXPECT_EQ(log.Count("multiple Transform"), 0);

    GameObject& prefab = build.Make("prefab", false);
    FakeTransform& second = build.Add<FakeTransform>(prefab);
    (void)second;
    prefab.SetIsPersistent(true);
    prefab.CheckConsistency();
    EXPECT_EQ(prefab.GetComponentCount(), 2);
    EXPECT_EQ(log.Count("Prefab has multiple Transform components! Removing them automatically would not be safe."), 1);
    prefab.SetIsPersistent(false);
}

TEST_F(GameObjectTest, ComponentConsistencyReappendsLostComponent)
{
    GameObject& go = build.Make("go", true);
    RecordingComponent& c = build.Add<RecordingComponent>(go, "c");
    go.RemoveComponentAtIndex(1);
    c.CheckConsistency(); // detached: left alone
    EXPECT_EQ(log.Count("CheckConsistency: GameObject does not reference component"), 0);

    build.Add<RecordingComponent>(go, "other");
    c.SetGameObjectInternal(&go);
    EventLog().clear();
    c.CheckConsistency();
    EXPECT_EQ(log.Count("CheckConsistency: GameObject does not reference component RecordingComponent. Fixing."), 1);
    EXPECT_EQ(go.GetComponentIndex(&c), 2);
    EXPECT_EQ(EventLog(), (Events{"c:init8"}));
    c.CheckConsistency();
    EXPECT_EQ(log.Count("CheckConsistency: GameObject does not reference component"), 1);
}

TEST_F(GameObjectTest, ReplaceTransformHandsOverHierarchy)
{
    GameObject& parent = build.Make("parent", true);
    GameObject& go = build.Make("go", true, &parent);
    GameObject& child = build.Make("child", true, &go);
    FakeRectTransform* rect = CreateObjectFromCode<FakeRectTransform>();
    build.objects.push_back(rect->GetInstanceID());
    go.ReplaceTransform(rect);
    EXPECT_EQ(go.GetComponentPtrAtIndex(0), rect);
    EXPECT_EQ(rect->GetGameObjectPtr(), &go);
    EXPECT_EQ(rect->parent, &build.TransformOf(parent));
    ASSERT_EQ(rect->children.size(), 1u);
    EXPECT_EQ(rect->children[0], &build.TransformOf(child));
    EXPECT_EQ(hierarchy.replaced, (std::vector<Vexal::Component*>{rect}));
    EXPECT_EQ(go.GetSceneHandle(), 7);
}

TEST_F(GameObjectTest, PlainComponentRefusesSetEnabled)
{
    RecordingComponent* c = CreateObjectFromCode<RecordingComponent>();
    build.objects.push_back(c->GetInstanceID());
    c->SetEnabled(false);
    EXPECT_TRUE(c->GetEnabled());
    EXPECT_EQ(log.Count("Component of class 'RecordingComponent' does not support SetEnabled calls. Do not call SetEnabled on this class."), 1);
}

// Searches remember an object's components by address: every change of a component list, and
// every freed component or game object, must date them; freeing any other object need not.
TEST_F(GameObjectTest, TheComponentListEpochMovesWithEveryListChangeAndFree)
{
    GameObject* go = CreateObjectFromCode<GameObject>();
    RecordingComponent* first = CreateObjectFromCode<RecordingComponent>();
    RecordingComponent* second = CreateObjectFromCode<RecordingComponent>();
    RecordingComponent* third = CreateObjectFromCode<RecordingComponent>();
    TestThing* thing = CreateObjectFromCode<TestThing>();
    uint32_t seen = GetComponentListEpoch();
    auto moved = [&seen] {
        const uint32_t now = GetComponentListEpoch();
        const bool changed = now != seen;
        seen = now;
        return changed;
    };
    go->AddComponentInternal(first);
    EXPECT_TRUE(moved()) << "added";
    go->AddComponentAtFront(second);
    EXPECT_TRUE(moved()) << "added at the front";
    go->AddComponentRaw(third);
    EXPECT_TRUE(moved()) << "added raw";
    go->RemoveComponentAtIndex(2);
    EXPECT_TRUE(moved()) << "removed the last";
    go->RemoveComponentAtIndex(0);
    EXPECT_TRUE(moved()) << "removed";
    go->DetachComponentQuietly(first);
    EXPECT_TRUE(moved()) << "detached";
    DeleteObjectInternal(thing);
    EXPECT_FALSE(moved()) << "another object freed";
    DeleteObjectInternal(first);
    EXPECT_TRUE(moved()) << "a component freed";
    DeleteObjectInternal(go);
    EXPECT_TRUE(moved()) << "a game object freed";
    DeleteObjectInternal(second);
    DeleteObjectInternal(third);
}

// ---- behaviours ----

class BehaviourTest : public GameObjectTest
{
protected:
    RecordingBehaviour& AddBehaviour(GameObject& go, const char* tag, int32_t order = 0)
    {
        RecordingBehaviour* b = CreateObjectFromCode<RecordingBehaviour>();
        b->tag = tag;
        b->executionOrder = order;
        build.objects.push_back(b->GetInstanceID());
        go.AddComponentInternal(b);
        return *b;
    }
    Events RunUpdate()
    {
        EventLog().clear();
        GetBehaviourManager().Update();
        return EventLog();
    }
};

TEST_F(BehaviourTest, EnabledAndActiveDecideMembership)
{
    GameObject& off = build.Make("off", false);
    RecordingBehaviour& b = AddBehaviour(off, "b");
    EXPECT_EQ(b.adds, 0);
    b.SetEnabled(true); // already enabled
    EXPECT_EQ(b.adds, 0);
    off.SetActive(true);
    EXPECT_EQ(b.adds, 1);
    EXPECT_EQ(RunUpdate(), (Events{"b:update"}));

    b.SetEnabled(false);
    b.SetEnabled(false);
    EXPECT_EQ(b.removes, 1);
    EXPECT_TRUE(RunUpdate().empty());

    GameObject& go = build.Make("go", true);
    RecordingBehaviour& on = AddBehaviour(go, "on");
    RecordingBehaviour& disabled = AddBehaviour(go, "disabled");
    disabled.SetEnabled(false);
    go.SetActive(false);
    EXPECT_EQ(on.removes, 1);
    EXPECT_EQ(disabled.removes, 1); // from its own SetEnabled, not from the deactivation
    EXPECT_FALSE(on.IsAddedToManager());
}

TEST_F(BehaviourTest, ExecutionOrderThenInsertionOrder)
{
    GameObject& go = build.Make("go", true);
    AddBehaviour(go, "late", 10);
    AddBehaviour(go, "zeroA", 0);
    AddBehaviour(go, "early", -5);
    AddBehaviour(go, "zeroB", 0);
    EXPECT_EQ(RunUpdate(), (Events{"early:update", "zeroA:update", "zeroB:update", "late:update"}));
    EXPECT_EQ(RunUpdate(), (Events{"early:update", "zeroA:update", "zeroB:update", "late:update"}));
}

// One managed temporary-memory scope stays open over a whole pass, every execution order.
int s_OpenScopes = 0;
int s_ScopesEntered = 0;
TEST_F(BehaviourTest, APassRunsInsideOneManagedTempMemoryScope)
{
    static const ManagedTempMemoryScopeHooks hooks = {
        [] {
            ++s_OpenScopes;
            ++s_ScopesEntered;
            return static_cast<void*>(&s_OpenScopes);
        },
        [](void* scope) {
            EXPECT_EQ(scope, &s_OpenScopes);
            --s_OpenScopes;
        }};
    std::optional<ScopedSlotInstall<const ManagedTempMemoryScopeHooks>> installed(std::in_place, gManagedTempMemoryScopeHooks, &hooks);
    s_OpenScopes = s_ScopesEntered = 0;
    GameObject& go = build.Make("go", true);
    std::vector<int> openDuringUpdate;
    for (int32_t order : {-5, 0, 10})
        AddBehaviour(go, "b", order).onUpdate = [&](RecordingBehaviour&) { openDuringUpdate.push_back(s_OpenScopes); };
    RunUpdate();
    installed.reset();
    EXPECT_EQ(openDuringUpdate, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(s_ScopesEntered, 1);
    EXPECT_EQ(s_OpenScopes, 0);
    RunUpdate(); // without hooks the pass runs as before
    EXPECT_EQ(s_ScopesEntered, 1);
}

TEST_F(BehaviourTest, ChangesDuringARunTakeEffectSafely)
{
    GameObject& go = build.Make("go", true);
    RecordingBehaviour& self = AddBehaviour(go, "self");
    RecordingBehaviour& killer = AddBehaviour(go, "killer");
    RecordingBehaviour& victim = AddBehaviour(go, "victim");
    AddBehaviour(go, "after");
    RecordingBehaviour& newcomer = AddBehaviour(go, "newcomer");
    newcomer.SetEnabled(false);
    self.onUpdate = [](RecordingBehaviour& b) { b.SetEnabled(false); };
    killer.onUpdate = [&](RecordingBehaviour&) {
        victim.SetEnabled(false);
        newcomer.SetEnabled(true);
    };
    EXPECT_EQ(RunUpdate(), (Events{"self:update", "killer:update", "after:update"}));
    killer.onUpdate = nullptr;
    EXPECT_EQ(RunUpdate(), (Events{"killer:update", "after:update", "newcomer:update"}));
}

// Members leaving and rejoining inside a call, and one destroyed by the member before it.
TEST_F(BehaviourTest, ChangesDuringARunKeepTheListOrder)
{
    GameObject& go = build.Make("go", true);
    RecordingBehaviour& rejoiner = AddBehaviour(go, "rejoiner");
    RecordingBehaviour& bouncer = AddBehaviour(go, "bouncer");
    RecordingBehaviour& bounced = AddBehaviour(go, "bounced");
    RecordingBehaviour& destroyer = AddBehaviour(go, "destroyer");
    RecordingBehaviour& doomed = AddBehaviour(go, "doomed");
    AddBehaviour(go, "last");
    rejoiner.onUpdate = [](RecordingBehaviour& b) {
        b.SetEnabled(false);
        b.SetEnabled(true);
    };
    bouncer.onUpdate = [&](RecordingBehaviour&) {
        bounced.SetEnabled(false);
        bounced.SetEnabled(true);
    };
    destroyer.onUpdate = [&](RecordingBehaviour&) {
        doomed.SetEnabled(false);
        go.RemoveComponentAtIndex(go.GetComponentIndex(&doomed));
        DeleteObjectInternal(&doomed);
    };
    EXPECT_EQ(RunUpdate(), (Events{"rejoiner:update", "bouncer:update", "destroyer:update", "last:update"}));
    rejoiner.onUpdate = bouncer.onUpdate = destroyer.onUpdate = nullptr;
    // Those who rejoined wait in the added list and come after the members that stayed.
    EXPECT_EQ(RunUpdate(), (Events{"bouncer:update", "destroyer:update", "last:update", "rejoiner:update", "bounced:update"}));
    EXPECT_EQ(RunUpdate(), (Events{"bouncer:update", "destroyer:update", "last:update", "rejoiner:update", "bounced:update"}));
}

// Holes left by members that go are closed between passes; every member must still
// know its place afterwards, or the next one to leave would take another with it.
TEST_F(BehaviourTest, LeavingBetweenPassesKeepsTheOthersInOrder)
{
    GameObject& go = build.Make("go", true);
    std::vector<RecordingBehaviour*> b;
    for (int i = 0; i < 12; ++i)
        b.push_back(&AddBehaviour(go, ("b" + std::to_string(i)).c_str()));
    RunUpdate();
    for (int i : {1, 3, 5, 6, 11, 0})
        b[i]->SetEnabled(false);
    EXPECT_EQ(RunUpdate(), (Events{"b2:update", "b4:update", "b7:update", "b8:update", "b9:update", "b10:update"}));
    b[8]->SetEnabled(false);
    b[3]->SetEnabled(true);
    EXPECT_EQ(RunUpdate(), (Events{"b2:update", "b4:update", "b7:update", "b9:update", "b10:update", "b3:update"}));
}

TEST_F(BehaviourTest, LeavingDuringARun)
{
    struct Case
    {
        const char* name;
        std::vector<int> leavers; // disabled by the first member during its call
        Events firstRun, secondRun;
    };
    const Case cases[] = {
        {"the last", {3}, {"b0:update", "b1:update", "b2:update"}, {"b0:update", "b1:update", "b2:update"}},
        {"all the others", {1, 2, 3}, {"b0:update"}, {"b0:update"}},
        {"itself and the next", {0, 1}, {"b0:update", "b2:update", "b3:update"}, {"b2:update", "b3:update"}},
        {"the next, who comes back", {1, -1}, {"b0:update", "b2:update", "b3:update"}, {"b0:update", "b2:update", "b3:update", "b1:update"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& go = build.Make("go", true);
        std::vector<RecordingBehaviour*> b;
        for (int i = 0; i < 4; ++i)
            b.push_back(&AddBehaviour(go, ("b" + std::to_string(i)).c_str()));
        b[0]->onUpdate = [&](RecordingBehaviour&) {
            int last = 0;
            for (int i : c.leavers)
            {
                if (i < 0)
                    b[last]->SetEnabled(true); // -1: the previous leaver rejoins
                else
                    b[last = i]->SetEnabled(false);
            }
        };
        EXPECT_EQ(RunUpdate(), c.firstRun);
        b[0]->onUpdate = nullptr;
        EXPECT_EQ(RunUpdate(), c.secondRun);
        go.SetActive(false);
    }
}

// Integrating in the middle of a pass must neither run the newcomers early nor move the
// members under the walk; enough of them join to make the list grow.
TEST_F(BehaviourTest, IntegratingDuringARunLeavesNewcomersForTheNext)
{
    GameObject& go = build.Make("go", true);
    RecordingBehaviour& host = AddBehaviour(go, "host");
    std::vector<RecordingBehaviour*> newcomers;
    for (int i = 0; i < 40; ++i)
    {
        newcomers.push_back(&AddBehaviour(go, "new"));
        newcomers.back()->SetEnabled(false);
    }
    AddBehaviour(go, "last");
    host.onUpdate = [&](RecordingBehaviour&) {
        for (RecordingBehaviour* n : newcomers)
            n->SetEnabled(true);
        GetBehaviourManager().IntegrateLists();
    };
    EXPECT_EQ(RunUpdate(), (Events{"host:update", "last:update"}));
    host.onUpdate = nullptr;
    Events expected{"host:update", "last:update"};
    expected.insert(expected.end(), newcomers.size(), "new:update");
    EXPECT_EQ(RunUpdate(), expected);
}

TEST_F(BehaviourTest, AddingALinkedNodeMovesItToItsNewOrder)
{
    GameObject& go = build.Make("go", true);
    RecordingBehaviour& mover = AddBehaviour(go, "mover");
    AddBehaviour(go, "stayer");
    RunUpdate();
    GetBehaviourManager().AddBehaviour(mover.node, 10);
    EXPECT_EQ(RunUpdate(), (Events{"stayer:update", "mover:update"}));
    mover.SetEnabled(false);
    EXPECT_EQ(RunUpdate(), (Events{"stayer:update"}));
}

// A manager that goes first lets go of its members, so they can still be destroyed.
TEST_F(BehaviourTest, DestroyingAManagerReleasesItsMembers)
{
    GameObject& go = build.Make("go", true);
    RecordingBehaviour& b = AddBehaviour(go, "b");
    BehaviourListNode joined(&b), waiting(&b);
    {
        LateBehaviourManager lists;
        lists.AddBehaviour(joined, 0);
        lists.IntegrateLists();
        lists.AddBehaviour(waiting, 0);
    }
    EXPECT_FALSE(joined.IsInList());
    EXPECT_FALSE(waiting.IsInList());
}

TEST_F(BehaviourTest, FixedListRunsFixedUpdate)
{
    GameObject& go = build.Make("go", true);
    AddBehaviour(go, "b");
    EventLog().clear();
    GetFixedBehaviourManager().Update();
    EXPECT_EQ(EventLog(), (Events{"b:fixed"}));
}
}
