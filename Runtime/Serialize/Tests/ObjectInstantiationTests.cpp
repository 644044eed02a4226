#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/ObjectInstantiation.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

// A component with one reference into its own subtree and one outside it.
class CloneProbe : public Vexal::Component
{
    VX_DECLARE_OBJECT(CloneProbe, Vexal::Component)
    DECLARE_SERIALIZE(CloneProbe)
public:
    CloneProbe(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    void InitAfterLoad(int32_t mode) override
    {
        lastInitMode = mode;
        // Where the game object stands when its components first hear of it.
        Transform* t = GetGameObjectPtr() != nullptr ? static_cast<Transform*>(GetGameObjectPtr()->QueryTransform()) : nullptr;
        parentAtInit = t != nullptr ? t->GetParent() : nullptr;
        if (t != nullptr)
            positionAtInit = t->GetTransformAccessUnsynced().hierarchy != nullptr ? t->GetPosition() : t->GetStoredLocalPosition();
        if (destroySelfOnInit)
            DeleteObjectInternal(this);
    }
    int32_t m_Value = 0;
    bool destroySelfOnInit = false;
    int32_t lastInitMode = -1;
    Vector3f positionAtInit;
    Transform* parentAtInit = nullptr;
    PPtr<Object> m_Inside;
    PPtr<Object> m_Outside;
};

template <class TransferFunction>
void CloneProbe::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Value);
    TRANSFER(destroySelfOnInit);
    transfer.Align();
    TRANSFER(m_Inside);
    TRANSFER(m_Outside);
}

// A class ID of its own: a second class under one ID would take its place in the registry.
VX_IMPLEMENT_OBJECT_OWN_RECORD(CloneProbe, "CloneProbe", 900240, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(CloneProbe)

// A concrete asset: NamedObject itself has no factory.
class CloneAsset : public NamedObject
{
    VX_DECLARE_OBJECT(CloneAsset, NamedObject)
public:
    CloneAsset(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(CloneAsset, "CloneAsset", 900241, kTypeFlagsNone);

namespace
{
class InstantiationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
        {
            InitializeObjectModel();
            AssignTypeIndices();
        }
        Transform::InstallGameObjectHierarchy();
    }
    void TearDown() override
    {
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyTree(*static_cast<Transform*>(o));
        for (int32_t id : others)
            if (Object* o = Object::IDToPointer(id))
                DeleteObjectInternal(o);
    }

    static void Collect(Transform& t, std::vector<GameObject*>& out)
    {
        out.push_back(t.GetGameObjectPtr());
        for (size_t i = 0; i < t.GetChildrenCount(); ++i)
            Collect(*t.GetChild(int(i)), out);
    }
    static void DestroyTree(Transform& root)
    {
        std::vector<GameObject*> all;
        Collect(root, all);
        for (auto it = all.rbegin(); it != all.rend(); ++it)
        {
            GameObject* go = *it;
            std::vector<int32_t> ids;
            for (int c = 0; c < go->GetComponentCount(); ++c)
                ids.push_back(go->GetComponentPtrAtIndex(c)->GetInstanceID());
            for (auto c = ids.rbegin(); c != ids.rend(); ++c)
                if (Object* o = Object::IDToPointer(*c))
                    DeleteObjectInternal(o);
            DeleteObjectInternal(go);
        }
    }

    template <class T = Transform>
    T& MakeNode(const char* name, Transform* parent)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->SetName(name);
        T* t = CreateObjectFromCode<T>();
        go->AddComponentInternal(t);
        if (parent != nullptr)
            t->SetParent(parent, 0);
        else
            roots.push_back(t->GetInstanceID());
        go->Activate();
        return *t;
    }
    CloneProbe& AddProbe(Transform& t)
    {
        CloneProbe* probe = CreateObjectFromCode<CloneProbe>();
        t.GetGameObject().AddComponentInternal(probe);
        return *probe;
    }
    void Track(Object* clone)
    {
        Transform* t = nullptr;
        if (clone != nullptr && clone->Is(Vexal::Component::GetTypeStatic()))
            t = static_cast<Transform*>(static_cast<Vexal::Component*>(clone)->GetGameObject().QueryTransform());
        else if (clone != nullptr && clone->Is(GameObject::GetTypeStatic()))
            t = static_cast<Transform*>(static_cast<GameObject*>(clone)->QueryTransform());
        if (t != nullptr)
        {
            while (t->GetParent() != nullptr)
                t = t->GetParent();
            if (std::find(roots.begin(), roots.end(), t->GetInstanceID()) == roots.end())
                roots.push_back(t->GetInstanceID());
        }
        else if (clone != nullptr)
            others.push_back(clone->GetInstanceID());
    }

    std::vector<int32_t> roots;
    std::vector<int32_t> others;
};
} // namespace

TEST_F(InstantiationTest, CloningAGameObjectCopiesTheSubtreeAndRedirectsInnerReferences)
{
    Transform& root = MakeNode("Hero", nullptr);
    Transform& child = MakeNode("Sword", &root);
    child.SetLocalPosition(Vector3f(1, 2, 3));
    NamedObject* asset = CreateObjectFromCode<NamedObject>();
    others.push_back(asset->GetInstanceID());
    CloneProbe& probe = AddProbe(child);
    probe.m_Value = 77;
    probe.m_Inside = &root.GetGameObject();
    probe.m_Outside = asset;
    root.GetGameObject().SetHideFlags(1);

    Object* clone = CloneObject(root.GetGameObject());
    Track(clone);
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(clone->Is(GameObject::GetTypeStatic()));
    GameObject& cloneGO = *static_cast<GameObject*>(clone);
    EXPECT_STREQ(cloneGO.GetName(), "Hero(Clone)");
    EXPECT_EQ(cloneGO.GetHideFlags(), 0u);
    EXPECT_NE(&cloneGO, &root.GetGameObject());
    Transform* cloneRoot = static_cast<Transform*>(cloneGO.QueryTransform());
    ASSERT_NE(cloneRoot, nullptr);
    EXPECT_EQ(cloneRoot->GetParent(), nullptr);
    ASSERT_EQ(cloneRoot->GetChildrenCount(), 1u);
    Transform* cloneChild = cloneRoot->GetChild(0);
    EXPECT_STREQ(cloneChild->GetGameObject().GetName(), "Sword");
    EXPECT_EQ(cloneChild->GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_TRUE(cloneGO.IsActiveInHierarchy());

    CloneProbe* cloneProbe = cloneChild->GetGameObject().QueryComponent<CloneProbe>();
    ASSERT_NE(cloneProbe, nullptr);
    EXPECT_NE(cloneProbe, &probe);
    EXPECT_EQ(cloneProbe->m_Value, 77);
    EXPECT_EQ(cloneProbe->lastInitMode, kInitAfterLoadInstantiate);
    EXPECT_EQ(cloneProbe->GetGameObjectPtr(), &cloneChild->GetGameObject());
    EXPECT_EQ(cloneProbe->m_Inside.GetInstanceID(), cloneGO.GetInstanceID()) << "inside the copied set: the clone";
    EXPECT_EQ(cloneProbe->m_Outside.GetInstanceID(), asset->GetInstanceID()) << "outside it: unchanged";
    EXPECT_EQ(probe.m_Inside.GetInstanceID(), root.GetGameObject().GetInstanceID());
}

TEST_F(InstantiationTest, CloningAComponentReturnsItsCopyInsideACopiedGameObject)
{
    Transform& root = MakeNode("Enemy", nullptr);
    CloneProbe& probe = AddProbe(root);
    Object* clone = CloneObject(probe);
    Track(clone);
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(clone->Is(CloneProbe::GetTypeStatic()));
    EXPECT_STREQ(static_cast<CloneProbe*>(clone)->GetGameObject().GetName(), "Enemy(Clone)");

    Object* transformClone = CloneObject(root);
    Track(transformClone);
    ASSERT_NE(transformClone, nullptr);
    EXPECT_TRUE(transformClone->Is(Transform::GetTypeStatic()));
}

TEST_F(InstantiationTest, AssetsAndScriptDestroyedClones)
{
    CloneAsset* asset = CreateObjectFromCode<CloneAsset>();
    asset->SetName("Material");
    others.push_back(asset->GetInstanceID());
    Object* clone = CloneObject(*asset);
    Track(clone);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->Is(CloneAsset::GetTypeStatic()));
    EXPECT_NE(clone, asset);
    EXPECT_STREQ(clone->GetName(), "Material(Clone)");
    EXPECT_STREQ(asset->GetName(), "Material");

    Transform& root = MakeNode("Doomed", nullptr);
    CloneProbe& probe = AddProbe(root);
    probe.destroySelfOnInit = true;
    Object* gone = CloneObject(probe);
    EXPECT_EQ(gone, nullptr);
    // Its game object still exists: find it by name among the root's siblings is not possible,
    // so the clone of the transform is taken from a second clone without the flag.
    probe.destroySelfOnInit = false;
    Object* kept = CloneObject(root);
    Track(kept);
    EXPECT_NE(kept, nullptr);
}

TEST_F(InstantiationTest, ParentsAndPoses)
{
    Transform& parent = MakeNode("Parent", nullptr);
    parent.SetPosition(Vector3f(10, 0, 0));
    Transform& source = MakeNode("Bullet", nullptr);
    source.SetPosition(Vector3f(1, 1, 1));

    Object* underParent = CloneObjectWithParent(source.GetGameObject(), parent, true);
    ASSERT_NE(underParent, nullptr);
    Transform* t = static_cast<Transform*>(static_cast<GameObject*>(underParent)->QueryTransform());
    EXPECT_EQ(t->GetParent(), &parent);
    EXPECT_TRUE(CompareApproximately(t->GetPosition(), Vector3f(1, 1, 1), 1e-5f));

    Object* placed = InstantiateObject(source.GetGameObject(), Vector3f(5, 6, 7), Quaternionf::identity());
    Track(placed);
    Transform* pt = static_cast<Transform*>(static_cast<GameObject*>(placed)->QueryTransform());
    EXPECT_TRUE(CompareApproximately(pt->GetPosition(), Vector3f(5, 6, 7), 1e-5f));

    parent.SetIsPersistent(true);
    ScopedLogCapture log;
    Object* refused = InstantiateObjectWithParent(source.GetGameObject(), parent, Vector3f(0, 0, 0), Quaternionf::identity());
    Track(refused);
    parent.SetIsPersistent(false);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(static_cast<Transform*>(static_cast<GameObject*>(refused)->QueryTransform())->GetParent(), nullptr);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find("Cannot instantiate objects with a parent which is persistent."), std::string::npos);
}

TEST_F(InstantiationTest, AnInstantiatedCopyIsInitialisedAlreadyStandingWhereItWasAskedToBe)
{
    Transform& source = MakeNode("Spark", nullptr);
    source.SetPosition(Vector3f(1, 1, 1));
    source.SetLocalScale(Vector3f(2, 2, 2));
    AddProbe(source);
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f);

    Object* placed = InstantiateObject(source.GetGameObject(), Vector3f(5, 6, 7), turn);
    Track(placed);
    ASSERT_NE(placed, nullptr);
    GameObject& copy = *static_cast<GameObject*>(placed);
    Transform* t = static_cast<Transform*>(copy.QueryTransform());
    CloneProbe* probe = copy.QueryComponent<CloneProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(CompareApproximately(probe->positionAtInit, Vector3f(5, 6, 7), 1e-5f)) << "initialisation saw the source's place";
    EXPECT_TRUE(CompareApproximately(t->GetPosition(), Vector3f(5, 6, 7), 1e-5f));
    EXPECT_TRUE(CompareApproximately(t->GetRotation(), turn, 1e-5f));
    EXPECT_TRUE(CompareApproximately(t->GetLocalScale(), Vector3f(2, 2, 2), 1e-5f)) << "the source's scale stays";
}

TEST_F(InstantiationTest, KeepingTheWorldPoseUnderAScaledParentKeepsTheWorldScaleToo)
{
    Transform& parent = MakeNode("Parent", nullptr);
    parent.SetPosition(Vector3f(10, 0, 0));
    parent.SetLocalScale(Vector3f(2, 2, 2));
    Transform& holder = MakeNode("Holder", nullptr);
    holder.SetLocalScale(Vector3f(3, 3, 3));
    Transform& source = MakeNode("Shard", &holder);
    source.SetLocalPosition(Vector3f(1, 0, 0));

    // The source sits at (3, 0, 0) with world scale 3; under the parent's scale 2 the copy
    // needs local scale 1.5 and local position (-3.5, 0, 0) to keep that.
    Object* clone = CloneObjectWithParent(source.GetGameObject(), parent, true);
    ASSERT_NE(clone, nullptr);
    Transform* t = static_cast<Transform*>(static_cast<GameObject*>(clone)->QueryTransform());
    EXPECT_EQ(t->GetParent(), &parent);
    EXPECT_TRUE(CompareApproximately(t->GetPosition(), Vector3f(3, 0, 0), 1e-5f));
    EXPECT_TRUE(CompareApproximately(t->GetLocalScale(), Vector3f(1.5f, 1.5f, 1.5f), 1e-5f));
    EXPECT_TRUE(CompareApproximately(t->GetLocalPosition(), Vector3f(-3.5f, 0, 0), 1e-5f));
}

namespace
{
// What the copy and its parent hear while a copy is made under the parent.
std::vector<std::string> s_Heard;
void HeardBeforeParentChange(void* receiver, int32_t, MessageData&)
{
    s_Heard.push_back(std::string(static_cast<Object*>(receiver)->GetName()) + " before parent change");
}
void HeardParentChange(void* receiver, int32_t, MessageData&)
{
    s_Heard.push_back(std::string(static_cast<Object*>(receiver)->GetName()) + " parent change");
}
void HeardChildrenChange(void* receiver, int32_t, MessageData&)
{
    s_Heard.push_back(std::string(static_cast<Object*>(receiver)->GetName()) + " children change");
}

// A scene that takes roots: the copies must never pass through it on their way to the parent.
struct RecordingSceneHooks final : ITransformSceneHooks
{
    RuntimeScene* GetLoadingOrActiveScene() override { return scene; }
    RuntimeScene* GetActiveScene() override { return scene; }
    int32_t GetSceneHandle(RuntimeScene*) override { return 1; }
    void AddRootToScene(RuntimeScene&, Transform& root) override { s_Heard.push_back(std::string(root.GetName()) + " made a scene root"); }
    void RemoveRootFromScene(Transform& root) override { s_Heard.push_back(std::string(root.GetName()) + " no longer a scene root"); }
    void NotifyGameObjectSceneChange(GameObject&, RuntimeScene*, RuntimeScene*) override {}
    RuntimeScene* scene = reinterpret_cast<RuntimeScene*>(&storage);
    int storage = 0;
};

class InstantiationUnderAParentTest : public InstantiationTest
{
protected:
    void SetUp() override
    {
        InstantiationTest::SetUp();
        if (kTransformChildrenChanged.messageIndex < 0)
            GetMessageHandlerTable().Initialize(Object::GetTypeStatic());
        Listen(&HeardBeforeParentChange, &HeardParentChange, &HeardChildrenChange);
    }
    void TearDown() override
    {
        Listen(nullptr, nullptr, nullptr);
        InstantiationTest::TearDown();
    }
    static void Listen(MessageHandlerFunction* before, MessageHandlerFunction* after, MessageHandlerFunction* children)
    {
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.RegisterHandler(CloneProbe::GetTypeStatic(), kBeforeTransformParentChanged, before, nullptr);
        table.RegisterHandler(CloneProbe::GetTypeStatic(), kTransformParentChanged, after, nullptr);
        table.RegisterHandler(CloneProbe::GetTypeStatic(), kTransformChildrenChanged, children, nullptr);
        table.Build();
    }
};
} // namespace

TEST_F(InstantiationUnderAParentTest, ACopyIsSetUpUnderItsParentAndOnlyTheParentHearsOfIt)
{
    Transform& parent = MakeNode("Pool", nullptr);
    parent.SetPosition(Vector3f(10, 0, 0));
    AddProbe(parent);
    Transform& source = MakeNode("Coin", nullptr);
    source.SetPosition(Vector3f(1, 2, 0));
    AddProbe(source);
    Transform& inner = MakeNode("Shine", &source);
    inner.SetLocalPosition(Vector3f(0, 1, 0));
    AddProbe(inner);

    struct Case
    {
        const char* name;
        bool pose; // Instantiate with a position and rotation, else Clone keeping local values
        Vector3f expectedAtInit;
    };
    const Case cases[] = {
        {"clone", false, Vector3f(11, 2, 0)},
        {"instantiate", true, Vector3f(4, 5, 6)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingSceneHooks hooks;
        s_Heard.clear();
        Object* made = nullptr;
        {
            ScopedSlotInstall<ITransformSceneHooks> install(gTransformSceneHooks, &hooks);
            made = c.pose ? InstantiateObjectWithParent(source.GetGameObject(), parent, Vector3f(4, 5, 6), Quaternionf::identity())
                          : CloneObjectWithParent(source.GetGameObject(), parent, false);
        }
        ASSERT_NE(made, nullptr);
        GameObject& copy = *static_cast<GameObject*>(made);
        Transform* t = static_cast<Transform*>(copy.QueryTransform());
        EXPECT_EQ(t->GetParent(), &parent);
        CloneProbe* probe = copy.QueryComponent<CloneProbe>();
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->parentAtInit, &parent) << "set up already under the parent";
        EXPECT_TRUE(CompareApproximately(probe->positionAtInit, c.expectedAtInit, 1e-5f));
        EXPECT_TRUE(CompareApproximately(t->GetPosition(), c.expectedAtInit, 1e-5f));
        ASSERT_EQ(t->GetChildrenCount(), 1u);
        EXPECT_TRUE(CompareApproximately(t->GetChild(0)->GetPosition(), c.expectedAtInit + Vector3f(0, 1, 0), 1e-5f));
        EXPECT_TRUE(copy.IsActiveInHierarchy());
        EXPECT_EQ(s_Heard, std::vector<std::string>{"Pool children change"});
    }
    // Both copies sit in the parent's block after its own slot.
    EXPECT_EQ(parent.GetChildrenCount(), 2u);
    EXPECT_EQ(parent.GetTransformAccess().hierarchy->deepChildCount[parent.GetTransformAccess().index], 5u);
}

TEST_F(InstantiationTest, KeepingTheWorldPoseOfARectTransformKeepsItsRectToo)
{
    auto makeRect = [&](const char* name, Transform* parent, const Vector2f& sizeDelta, const Vector2f& anchorMin, const Vector2f& anchorMax) -> UI::RectTransform& {
        UI::RectTransform& t = MakeNode<UI::RectTransform>(name, parent);
        t.SetAnchorMin(anchorMin);
        t.SetAnchorMax(anchorMax);
        t.SetSizeDelta(sizeDelta);
        return t;
    };
    const Vector2f middle(0.5f, 0.5f), low(0, 0), high(1, 1);
    UI::RectTransform& panel = makeRect("Panel", nullptr, Vector2f(100, 100), middle, middle);
    UI::RectTransform& source = makeRect("Button", &panel, Vector2f(0, 0), low, high); // fills the panel: 100 x 100
    UI::RectTransform& wide = makeRect("Wide", nullptr, Vector2f(200, 50), middle, middle);
    wide.SetPosition(Vector3f(30, 0, 0));

    Object* made = CloneObjectWithParent(source.GetGameObject(), wide, true);
    ASSERT_NE(made, nullptr);
    Transform* t = static_cast<Transform*>(static_cast<GameObject*>(made)->QueryTransform());
    ASSERT_TRUE(t->Is<UI::RectTransform>());
    UI::RectTransform& copy = *static_cast<UI::RectTransform*>(t);
    EXPECT_EQ(copy.GetParent(), &wide);
    const Rectf& rect = copy.GetRect();
    EXPECT_NEAR(rect.width, 100.0f, 1e-4f) << "the source's size, not the new parent's";
    EXPECT_NEAR(rect.height, 100.0f, 1e-4f);
    EXPECT_TRUE(CompareApproximately(copy.GetPosition(), source.GetPosition(), 1e-4f));
    // Stretched over a 200 x 50 parent, a 100 x 100 rect is 100 narrower and 50 taller.
    EXPECT_TRUE(CompareApproximately(Vector3f(copy.GetSizeDelta().x, copy.GetSizeDelta().y, 0), Vector3f(-100, 50, 0), 1e-4f));
}

namespace
{
std::vector<std::pair<int32_t, int32_t>> s_Bound;
// A bridge that only records the clones it is asked to bind.
struct RecordingBridge final : IScriptingObjectBridge
{
    void BindCloneToSource(Object& source, Object& clone) override { s_Bound.push_back({source.GetInstanceID(), clone.GetInstanceID()}); }
};
RecordingBridge s_RecordingBridge;
} // namespace

TEST_F(InstantiationTest, ManagedBindingSeesEveryProducedComponentWithItsSource)
{
    Transform& root = MakeNode("Scripted", nullptr);
    CloneProbe& probe = AddProbe(root);
    s_Bound.clear();
    Object* clone = nullptr;
    {
        ScopedSlotInstall<IScriptingObjectBridge> binding(gScriptingObjectBridge, &s_RecordingBridge);
        clone = CloneObject(probe);
    }
    Track(clone);
    ASSERT_NE(clone, nullptr);
    // The transform and the probe; game objects have no managed host to bind.
    ASSERT_EQ(s_Bound.size(), 2u);
    EXPECT_EQ(s_Bound[1], std::make_pair(probe.GetInstanceID(), clone->GetInstanceID()));
    EXPECT_EQ(s_Bound[0].first, root.GetInstanceID());
}
