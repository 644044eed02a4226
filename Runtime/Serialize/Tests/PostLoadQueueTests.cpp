#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/File/SerializedFile.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include <optional>

namespace
{
struct InitRecord
{
    int32_t instanceID;
    int32_t mode;
    uint32_t restrictions;
};
std::vector<InitRecord> s_Inits;
} // namespace

// A component that records its initialisation and may destroy another object meanwhile.
class PostLoadProbe : public Vexal::Component
{
    VX_DECLARE_OBJECT(PostLoadProbe, Vexal::Component)
public:
    PostLoadProbe(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    void InitAfterLoad(int32_t mode) override
    {
        s_Inits.push_back({GetInstanceID(), mode, GetExecutionRestrictions()});
        if (Object* victim = Object::IDToPointer(destroyOnInit))
            DeleteObjectInternal(victim);
    }
    virtual int32_t ScriptOrder() const { return 0; }
    int32_t destroyOnInit = 0;
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(PostLoadProbe, "PostLoadProbe", 900260, kTypeFlagsNone);

// Stands in for a script behaviour: a scripted type with an execution order of its own.
class PostLoadScriptProbe : public PostLoadProbe
{
    VX_DECLARE_OBJECT(PostLoadScriptProbe, PostLoadProbe)
public:
    PostLoadScriptProbe(MemLabelId label, CreationMode mode) : PostLoadProbe(label, mode) {}
    int32_t ScriptOrder() const override { return order; }
    int32_t order = 0;
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(PostLoadScriptProbe, "PostLoadScriptProbe", 900261, kTypeFlagsNone);

// Registered into bucket 1 by the test, beside the game objects.
class PostLoadEarlyProbe : public PostLoadProbe
{
    VX_DECLARE_OBJECT(PostLoadEarlyProbe, PostLoadProbe)
public:
    PostLoadEarlyProbe(MemLabelId label, CreationMode mode) : PostLoadProbe(label, mode) {}
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(PostLoadEarlyProbe, "PostLoadEarlyProbe", 900262, kTypeFlagsNone);

// A game object that reports, instead of recomputing, the activity it has cached.
class PostLoadGameObjectProbe : public GameObject
{
    VX_DECLARE_OBJECT(PostLoadGameObjectProbe, GameObject)
public:
    PostLoadGameObjectProbe(MemLabelId label, CreationMode mode) : GameObject(label, mode) {}
    void InitAfterLoad(int32_t) override { activeAtInit = IsActiveInHierarchy() ? 1 : 0; }
    int activeAtInit = -1;
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(PostLoadGameObjectProbe, "PostLoadGameObjectProbe", 900263, kTypeFlagsNone);

namespace
{
std::map<const RuntimeTypeInfo*, int32_t> s_QueueTable;

int32_t FakeQueueIndex(const RuntimeTypeInfo* type)
{
    auto it = s_QueueTable.find(type);
    return it != s_QueueTable.end() ? it->second : kPostLoadBucketCount;
}
void FakeSetTypeOrder(const RuntimeTypeInfo* type, int32_t queueIndex, int32_t) { s_QueueTable[type] = queueIndex; }
// As the real table does: the object is found again by its ID, and a virtual call tells
// its order.
int32_t FakeExecutionOrder(int32_t instanceID, const RuntimeTypeInfo*)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? static_cast<PostLoadProbe*>(object)->ScriptOrder() : 0;
}
bool IsScriptProbe(const RuntimeTypeInfo* type) { return type->IsDerivedFrom(PostLoadScriptProbe::GetTypeStatic()); }

class PostLoadQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
        {
            InitializeObjectModel();
            AssignTypeIndices();
        }
        s_QueueTable.clear();
        s_Inits.clear();
        static const ScriptedLoadHooks hooks = {&FakeQueueIndex, &FakeSetTypeOrder, &FakeExecutionOrder, &IsScriptProbe};
        m_Hooks.emplace(gScriptedLoadHooks, &hooks);
        RegisterPostLoadBuckets();
        s_QueueTable[PostLoadEarlyProbe::GetTypeStatic()] = 1;
    }
    void TearDown() override
    {
        for (int32_t id : created)
            if (Object* object = Object::IDToPointer(id))
                DeleteObjectInternal(object);
        m_Hooks.reset();
        RegisterPostLoadBuckets();
    }
    std::optional<ScopedSlotInstall<const ScriptedLoadHooks>> m_Hooks;
    template <class T>
    T* Make()
    {
        T* object = CreateObjectFromCode<T>();
        created.push_back(object->GetInstanceID());
        s_Inits.clear(); // creation initialises once already
        return object;
    }
    static std::vector<int32_t> InitOrder()
    {
        std::vector<int32_t> ids;
        for (const InitRecord& record : s_Inits)
            ids.push_back(record.instanceID);
        return ids;
    }
    std::vector<int32_t> created;
};

TEST_F(PostLoadQueueTest, BucketsComeFromTheTableThenTheClassFamily)
{
    // The start-up registration went into the installed table; classes absent from the
    // type registry of this build were left out.
    EXPECT_EQ(s_QueueTable.at(&TypeRecords::GameObject), 1);
    EXPECT_EQ(s_QueueTable.count(&TypeRecords::Material), 0u);
    const struct
    {
        const RuntimeTypeInfo* type;
        int bucket;
    } cases[] = {
        {&TypeRecords::GameObject, 1},
        {&TypeRecords::Transform, 2},
        {UI::RectTransform::GetTypeStatic(), 2},
        {PostLoadProbe::GetTypeStatic(), 16},
        {PostLoadScriptProbe::GetTypeStatic(), 20},
        {PostLoadEarlyProbe::GetTypeStatic(), 1},
        {&TypeRecords::NamedObject, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PostLoadQueue::GetBucket(c.type), c.bucket) << c.type->className;
}

TEST_F(PostLoadQueueTest, WithoutAnInstalledTableTheQueueKeepsTheRegisteredBuckets)
{
    ScopedSlotInstall<const ScriptedLoadHooks> none(gScriptedLoadHooks, nullptr);
    RegisterPostLoadBuckets();
    EXPECT_EQ(PostLoadQueue::GetBucket(&TypeRecords::GameObject), 1);
    EXPECT_EQ(PostLoadQueue::GetBucket(PostLoadEarlyProbe::GetTypeStatic()), 16);
}

TEST_F(PostLoadQueueTest, GameObjectsThenComponentsThenScripts)
{
    PostLoadScriptProbe* script = Make<PostLoadScriptProbe>();
    PostLoadProbe* camera = Make<PostLoadProbe>();
    PostLoadEarlyProbe* early = Make<PostLoadEarlyProbe>();
    const std::vector<int32_t> expected{early->GetInstanceID(), camera->GetInstanceID(), script->GetInstanceID()};

    PostLoadQueue sorted(kMemTempAlloc);
    sorted.Add(*script);
    sorted.Add(*camera);
    sorted.Add(*early);
    sorted.InitAfterLoadSorted();
    EXPECT_EQ(InitOrder(), expected);
    // Game objects initialise without messages; the restriction ends with their bucket.
    ASSERT_EQ(s_Inits.size(), 3u);
    EXPECT_EQ(s_Inits[0].restrictions, uint32_t(kDisableSendMessage));
    EXPECT_EQ(s_Inits[1].restrictions, 0u);
    EXPECT_EQ(s_Inits[0].mode, kInitAfterLoadForgetActivity);
    EXPECT_EQ(GetExecutionRestrictions(), 0u);

    s_Inits.clear();
    PostLoadQueue all(kMemTempAlloc);
    all.Add(*script);
    all.Add(*camera);
    all.Add(*early);
    all.InitAfterLoadAll(0);
    EXPECT_EQ(InitOrder(), expected);
    ASSERT_EQ(s_Inits.size(), 3u);
    EXPECT_EQ(s_Inits[0].restrictions, 0u);
    EXPECT_EQ(s_Inits[0].mode, 0);
}

TEST_F(PostLoadQueueTest, ScriptsRunByExecutionOrderThenInstanceID)
{
    PostLoadScriptProbe* first = Make<PostLoadScriptProbe>();
    PostLoadScriptProbe* second = Make<PostLoadScriptProbe>();
    PostLoadScriptProbe* early = Make<PostLoadScriptProbe>();
    first->order = 5;
    second->order = 5;
    early->order = -100;
    ASSERT_GT(std::abs(second->GetInstanceID()), std::abs(first->GetInstanceID()));
    const int32_t larger = std::max(first->GetInstanceID(), second->GetInstanceID());
    const int32_t smaller = std::min(first->GetInstanceID(), second->GetInstanceID());

    // After instantiating: the execution order, equal orders by the larger instance ID.
    PostLoadQueue all(kMemTempAlloc);
    all.Add(*first);
    all.Add(*second);
    all.Add(*early);
    all.InitAfterLoadAll(0);
    EXPECT_EQ(InitOrder(), (std::vector<int32_t>{early->GetInstanceID(), larger, smaller}));

    // After reading from files: instance IDs ascending, whatever the scripts' orders.
    s_Inits.clear();
    PostLoadQueue sorted(kMemTempAlloc);
    sorted.Add(*first);
    sorted.Add(*early);
    sorted.Add(*second);
    sorted.InitAfterLoadSorted();
    std::vector<int32_t> ascending{first->GetInstanceID(), second->GetInstanceID(), early->GetInstanceID()};
    std::sort(ascending.begin(), ascending.end());
    EXPECT_EQ(InitOrder(), ascending);
}

TEST_F(PostLoadQueueTest, ObjectDestroyedByAnEarlierInitialisationIsSkipped)
{
    for (bool afterInstantiate : {true, false})
    {
        SCOPED_TRACE(afterInstantiate ? "InitAfterLoadAll" : "InitAfterLoadSorted");
        s_Inits.clear();
        PostLoadProbe* camera = Make<PostLoadProbe>();
        PostLoadScriptProbe* doomed = Make<PostLoadScriptProbe>();
        PostLoadScriptProbe* kept = Make<PostLoadScriptProbe>();
        doomed->order = -5;
        kept->order = 7;
        camera->destroyOnInit = doomed->GetInstanceID();
        PostLoadQueue queue(kMemTempAlloc);
        queue.Add(*doomed);
        queue.Add(*kept);
        queue.Add(*camera);
        if (afterInstantiate)
            queue.InitAfterLoadAll(0);
        else
            queue.InitAfterLoadSorted();
        EXPECT_EQ(InitOrder(), (std::vector<int32_t>{camera->GetInstanceID(), kept->GetInstanceID()}));
    }
}
TEST_F(PostLoadQueueTest, ReadingFromFilesForgetsCachedActivityBeforeAnyInitialisation)
{
    // Cached as active, then made persistent: only a recomputation tells it is inactive now.
    PostLoadGameObjectProbe* probe = Make<PostLoadGameObjectProbe>();
    probe->SetActive(true);
    ASSERT_TRUE(probe->IsActiveInHierarchy());
    probe->SetIsPersistent(true);

    PostLoadQueue all(kMemTempAlloc);
    all.Add(*probe);
    all.InitAfterLoadAll(kInitAfterLoadForgetActivity);
    EXPECT_EQ(probe->activeAtInit, 1) << "instantiating resets no activity";

    PostLoadQueue sorted(kMemTempAlloc);
    sorted.Add(*probe);
    sorted.InitAfterLoadSorted();
    EXPECT_EQ(probe->activeAtInit, 0);
    probe->SetIsPersistent(false);
}

TEST_F(PostLoadQueueTest, AfterInstantiatingBucketsBeforeTheScriptsKeepTheirInsertionOrder)
{
    PostLoadProbe* first = Make<PostLoadProbe>();
    PostLoadProbe* second = Make<PostLoadProbe>();
    PostLoadQueue all(kMemTempAlloc);
    all.Add(*second);
    all.Add(*first);
    all.InitAfterLoadAll(0);
    EXPECT_EQ(InitOrder(), (std::vector<int32_t>{second->GetInstanceID(), first->GetInstanceID()}));
}

TEST_F(PostLoadQueueTest, TransformsWithoutAHierarchyGetOneAndOthersKeepTheirs)
{
    Object* produced = Object::Produce(nullptr, Transform::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default);
    ASSERT_NE(produced, nullptr);
    created.push_back(produced->GetInstanceID());
    Transform* bare = static_cast<Transform*>(produced);
    ASSERT_EQ(bare->GetHierarchyUnsynced(), nullptr);
    Transform* placed = Make<Transform>();
    TransformHierarchy* kept = placed->GetHierarchyUnsynced();
    ASSERT_NE(kept, nullptr);

    PostLoadQueue queue(kMemTempAlloc);
    queue.Add(*bare);
    queue.Add(*placed);
    queue.CreateTransformHierarchies();
    EXPECT_NE(bare->GetHierarchyUnsynced(), nullptr);
    EXPECT_EQ(placed->GetHierarchyUnsynced(), kept);
}

// Game objects, components and transforms as reading leaves them, linked by hand, for the
// checks registering makes on the links read from a file.
class LoadedLinksTest : public PostLoadQueueTest
{
protected:
    template <class T>
    T* Produced()
    {
        Object* object = Object::Produce(nullptr, T::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default);
        created.push_back(object->GetInstanceID());
        return static_cast<T*>(object);
    }
    // A game object with a transform under `parent` (none for a root).
    GameObject* Node(Transform* parent)
    {
        GameObject* gameObject = Produced<GameObject>();
        Transform* transform = Produced<Transform>();
        gameObject->AddComponentRaw(transform);
        if (parent)
        {
            transform->SetParentInternal(parent);
            parent->GetChildrenInternal().push_back(transform);
        }
        return gameObject;
    }
    static Transform* TransformOf(GameObject* gameObject) { return static_cast<Transform*>(gameObject->GetComponentPtrAtIndex(0)); }
    void Queue(const std::vector<Object*>& objects, PostLoadQueue& queue)
    {
        for (Object* object : objects)
            queue.Add(*object);
    }
    static bool Alive(int32_t id) { return Object::IDToPointer(id) != nullptr; }
};

// One broken link refuses the object, its game object with every component, and the game
// objects below it; the rest loads, and its links to the refused are cleared.
TEST_F(LoadedLinksTest, AnObjectWhoseLinksDoNotHoldGoesWithItsDependents)
{
    enum Break
    {
        kForeignComponent,  // a game object lists another's component
        kUnlistedComponent, // a component names a game object that does not list it
        kNullChild,         // a transform's child entry names nothing
        kForeignChild,      // a child entry names a transform with another parent
        kParentLoop,        // two transforms are each other's parent
        kDamagedComponent,  // a component entry names an object whose read failed
        kTwiceListed,       // a game object lists one of its components twice
    };
    for (Break broken : {kForeignComponent, kUnlistedComponent, kNullChild, kForeignChild, kParentLoop, kDamagedComponent, kTwiceListed})
    {
        SCOPED_TRACE(int(broken));
        GameObject* root = Node(nullptr);
        GameObject* victim = Node(TransformOf(root));
        GameObject* below = Node(TransformOf(victim));
        GameObject* other = Node(nullptr);
        PostLoadProbe* probe = Produced<PostLoadProbe>();
        victim->AddComponentRaw(probe);
        std::vector<Object*> objects = {root, TransformOf(root), victim, TransformOf(victim), probe, below, TransformOf(below), other, TransformOf(other)};
        PostLoadQueue queue(kMemTempAlloc);
        switch (broken)
        {
            case kForeignComponent:
                victim->AddComponentRaw(TransformOf(other));
                TransformOf(other)->SetGameObjectInternal(other);
                break;
            case kUnlistedComponent:
                probe->SetGameObjectInternal(root);
                break;
            case kNullChild:
                TransformOf(victim)->GetChildrenInternal().push_back(nullptr);
                break;
            case kForeignChild:
                TransformOf(victim)->GetChildrenInternal().push_back(TransformOf(other));
                break;
            case kParentLoop:
            {
                GameObject* loop = Node(nullptr);
                TransformOf(loop)->SetParentInternal(TransformOf(victim));
                TransformOf(victim)->GetChildrenInternal().push_back(TransformOf(loop));
                TransformOf(victim)->SetParentInternal(TransformOf(loop));
                TransformOf(loop)->GetChildrenInternal().push_back(TransformOf(victim));
                auto& rootChildren = TransformOf(root)->GetChildrenInternal();
                rootChildren.erase(std::find(rootChildren.begin(), rootChildren.end(), TransformOf(victim)));
                objects.push_back(loop);
                objects.push_back(TransformOf(loop));
                break;
            }
            case kDamagedComponent:
                objects.erase(std::find(objects.begin(), objects.end(), probe));
                queue.AddDamaged(*probe);
                created.erase(std::find(created.begin(), created.end(), probe->GetInstanceID()));
                break;
            case kTwiceListed:
                victim->AddComponentRaw(probe);
                break;
        }
        const int32_t kept[] = {root->GetInstanceID(), TransformOf(root)->GetInstanceID(), other->GetInstanceID()};
        const int32_t gone[] = {victim->GetInstanceID(), TransformOf(victim)->GetInstanceID(), probe->GetInstanceID(), below->GetInstanceID(),
                                TransformOf(below)->GetInstanceID()};
        Transform* rootTransform = TransformOf(root);
        Queue(objects, queue);
        ScopedLogCapture log;
        queue.RegisterAllObjects();
        for (int32_t id : kept)
            EXPECT_TRUE(Alive(id)) << id;
        for (int32_t id : gone)
            EXPECT_FALSE(Alive(id)) << id;
        EXPECT_GE(log.Count("is not loaded: "), 1);
        EXPECT_EQ(log.Count("is not loaded: "), log.Count("class '")); // each line names the class
        EXPECT_GE(queue.GetRefusedCount(), 4u);
        // The refused child's entry is gone from the kept parent, not left null or dangling.
        EXPECT_TRUE(rootTransform->GetChildrenInternal().empty());
    }
}

// Objects whose links hold are all registered; nothing is logged or refused.
TEST_F(LoadedLinksTest, LinksThatHoldLoadEverything)
{
    GameObject* root = Node(nullptr);
    GameObject* child = Node(TransformOf(root));
    PostLoadProbe* probe = Produced<PostLoadProbe>();
    child->AddComponentRaw(probe);
    PostLoadQueue queue(kMemTempAlloc);
    Queue({root, TransformOf(root), child, TransformOf(child), probe}, queue);
    ScopedLogCapture log;
    queue.RegisterAllObjects();
    EXPECT_EQ(queue.GetRefusedCount(), 0u);
    EXPECT_EQ(log.lines.size(), 0u);
    for (Object* object : std::vector<Object*>{root, TransformOf(root), child, TransformOf(child), probe})
        EXPECT_TRUE(Alive(object->GetInstanceID()));
    EXPECT_EQ(TransformOf(root)->GetChildrenInternal().size(), 1u);
}

// A damaged object is not freed under a no-destruction scope, where a caller may still be using
// it; the next queue that may free frees it.
TEST_F(PostLoadQueueTest, DamagedObjectsWaitOutANoDestructionScope)
{
    PostLoadProbe* damaged = CreateObjectFromCode<PostLoadProbe>();
    const int32_t id = damaged->GetInstanceID();
    {
        ExecutionRestrictionScope noImmediateDestruction(kDisableImmediateDestruction);
        PostLoadQueue queue(kMemTempAlloc);
        queue.AddDamaged(*damaged);
        queue.RegisterAllObjects();
        EXPECT_EQ(Object::IDToPointer(id), damaged);
    }
    EXPECT_EQ(Object::IDToPointer(id), damaged);
    {
        PostLoadQueue next(kMemTempAlloc);
    }
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}
} // namespace
