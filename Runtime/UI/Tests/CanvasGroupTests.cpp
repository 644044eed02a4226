#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

using UI::CanvasGroup;
using UI::CanvasRenderer;

namespace
{
class CanvasGroupTest : public testing::Test
{
protected:
    std::vector<Object*> owned;

    void SetUp() override { Transform::InstallGameObjectHierarchy(); }
    void TearDown() override
    {
        // As the engine destroys them: deactivated first, so components leave their managers.
        for (Object* o : owned)
            if (o->Is<GameObject>())
                static_cast<GameObject*>(o)->Deactivate(DeactivateForGameObjectDestroy);
        for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        {
            (*it)->CleanupBeforeDestroy();
            DeleteObjectInternal(*it);
        }
    }
    Transform& Make(Transform* parent = nullptr)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        owned.insert(owned.begin(), go);
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        owned.push_back(t);
        go->Activate();
        if (parent != nullptr)
            t->SetParent(parent);
        return *t;
    }
    CanvasGroup& AddGroup(Transform& t, float alpha)
    {
        CanvasGroup* g = CreateObjectFromCode<CanvasGroup>();
        t.GetGameObject().AddComponentInternal(g);
        owned.push_back(g);
        g->SetAlpha(alpha);
        return *g;
    }
};
} // namespace

TEST_F(CanvasGroupTest, AlphasMultiplyUpTheHierarchy)
{
    Transform& root = Make();
    Transform& middle = Make(&root);
    Transform& element = Make(&middle);
    AddGroup(root, 0.5f);
    CanvasGroup& inner = AddGroup(middle, 0.5f);
    EXPECT_FLOAT_EQ(CanvasGroup::GetGroupAlpha(&element, nullptr, 1.0f), 0.25f);
    EXPECT_FLOAT_EQ(CanvasGroup::GetGroupAlpha(&element, nullptr, 0.5f), 0.125f);
    // Stopping at the middle leaves the root's group out, then the factor applies.
    EXPECT_FLOAT_EQ(CanvasGroup::GetGroupAlpha(&element, &middle, 0.8f), 0.4f);
    EXPECT_FLOAT_EQ(CanvasGroup::GetGroupAlpha(nullptr, nullptr, 0.7f), 0.7f);
    inner.SetEnabled(false);
    EXPECT_FLOAT_EQ(CanvasGroup::GetGroupAlpha(&element, nullptr, 1.0f), 0.5f);
}

// A changed alpha is told to the renderers of the group's own object and of every object below
// it, and to no other; an inactive group tells nobody.
TEST_F(CanvasGroupTest, AChangedAlphaIsBroadcastToTheGroupAndItsDescendants)
{
    Transform& root = Make();
    Transform& grouped = Make(&root);
    Transform& child = Make(&grouped);
    Transform& grandchild = Make(&child);
    Transform& sibling = Make(&root);
    CanvasGroup& group = AddGroup(grouped, 1.0f);
    std::vector<CanvasRenderer*> renderers;
    for (Transform* t : {&root, &grouped, &child, &grandchild, &sibling})
    {
        CanvasRenderer* r = CreateObjectFromCode<CanvasRenderer>();
        t->GetGameObject().AddComponentInternal(r);
        owned.push_back(r);
        renderers.push_back(r);
    }
    auto told = [&] {
        std::vector<bool> marked;
        for (CanvasRenderer* r : renderers)
            marked.push_back((r->GetDirtyMask() & 0x880) == 0x880);
        return marked;
    };
    const std::vector<bool> before = told();
    ASSERT_EQ(before, (std::vector<bool>{false, false, false, false, false}));
    group.SetAlpha(0.5f);
    EXPECT_EQ(told(), (std::vector<bool>{false, true, true, true, false}));

    // Off in the hierarchy: nothing is told.
    Transform& other = Make();
    CanvasGroup& quiet = AddGroup(other, 1.0f);
    CanvasRenderer* below = CreateObjectFromCode<CanvasRenderer>();
    Make(&other).GetGameObject().AddComponentInternal(below);
    owned.push_back(below);
    other.GetGameObject().Deactivate(DeactivateNormal);
    quiet.SetAlpha(0.5f);
    EXPECT_NE(below->GetDirtyMask() & 0x880, 0x880);
}

TEST_F(CanvasGroupTest, IgnoringParentGroupsEndsTheProductWithoutTheFactor)
{
    Transform& root = Make();
    Transform& element = Make(&root);
    AddGroup(root, 0.5f);
    CanvasGroup& inner = AddGroup(element, 0.5f);
    const std::vector<uint8_t> stored = StoredBytes().UInt8(1).Pad().Float(0.5f).UInt8(1).UInt8(1).UInt8(1).Pad().bytes;
    ReadObject(inner, stored, kTransferSkipObjectLinks);
    EXPECT_TRUE(inner.GetIgnoreParentGroups());
    EXPECT_FLOAT_EQ(CanvasGroup::GetGroupAlpha(&element, nullptr, 0.3f), 0.5f);
}

TEST_F(CanvasGroupTest, AlphaIsClampedBySetterAndConsistencyCheck)
{
    CanvasGroup& group = AddGroup(Make(), 2.0f);
    EXPECT_EQ(group.GetAlpha(), 1.0f);
    group.SetAlpha(-1.0f);
    EXPECT_EQ(group.GetAlpha(), 0.0f);
    ReadObject(group, StoredBytes().UInt8(1).Pad().Float(1.5f).UInt8(1).UInt8(0).UInt8(0).Pad().bytes, kTransferSkipObjectLinks);
    group.CheckConsistency();
    EXPECT_EQ(group.GetAlpha(), 1.0f);
    EXPECT_FALSE(group.GetBlocksRaycasts());
}

TEST_F(CanvasGroupTest, StoredFormFollowsTheBehaviourFields)
{
    CanvasGroup& group = AddGroup(Make(), 0.25f);
    const std::vector<uint8_t> bytes = WriteObject(group, kTransferSkipObjectLinks);
    // m_Enabled and its padding, then the alpha, the three flags and padding to 4.
    EXPECT_EQ(bytes, StoredBytes().UInt8(1).Pad().Float(0.25f).UInt8(1).UInt8(1).UInt8(0).Pad().bytes);
}
