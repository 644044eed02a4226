#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/ObjectInstantiation.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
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
        if (destroySelfOnInit)
            DeleteObjectInternal(this);
    }
    int32_t m_Value = 0;
    bool destroySelfOnInit = false;
    int32_t lastInitMode = -1;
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

VX_IMPLEMENT_OBJECT_OWN_RECORD(CloneProbe, "CloneProbe", 900201, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(CloneProbe)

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

    Transform& MakeNode(const char* name, Transform* parent)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->SetName(name);
        Transform* t = CreateObjectFromCode<Transform>();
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
    SerializeLogCapture log;
    Object* refused = InstantiateObjectWithParent(source.GetGameObject(), parent, Vector3f(0, 0, 0), Quaternionf::identity());
    Track(refused);
    parent.SetIsPersistent(false);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(static_cast<Transform*>(static_cast<GameObject*>(refused)->QueryTransform())->GetParent(), nullptr);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find("Cannot instantiate objects with a parent which is persistent."), std::string::npos);
}
