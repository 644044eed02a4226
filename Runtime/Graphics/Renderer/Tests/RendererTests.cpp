#include <functional>
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
// Counts the renderer's object events: 0 became visible, 1 became invisible.
struct VisibilityEvents
{
    int visible = 0, invisible = 0;
    static void Record(void* self, Object*, int32_t code)
    {
        auto& e = *static_cast<VisibilityEvents*>(self);
        (code == 0 ? e.visible : e.invisible) += code <= 1 ? 1 : 0;
    }
};
} // namespace

TEST_F(RendererTest, SceneRegistrationFollowsEnabledActiveAndCulling)
{
    struct Case
    {
        const char* name;
        std::function<void(RendererTest&, MeshRenderer&)> steps;
        bool inScene;
        size_t pendingAdds;
        int invisibleEvents;
    };
    const Case cases[] = {
        {"enabled and active", [](RendererTest&, MeshRenderer&) {}, true, 0, 0},
        {"disabled", [](RendererTest&, MeshRenderer& r) { r.SetEnabled(false); }, false, 0, 0},
        {"disabled then enabled", [](RendererTest&, MeshRenderer& r) { r.SetEnabled(false); r.SetEnabled(true); }, true, 0, 0},
        {"scene inactive", [](RendererTest&, MeshRenderer& r) { r.SetSceneActive(false); }, false, 0, 0},
        {"game object deactivated", [](RendererTest&, MeshRenderer& r) { r.GetGameObject().Deactivate(DeactivateNormal); }, false, 0, 0},
        {"enabled while culling, applied after",
         [](RendererTest& t, MeshRenderer& r) {
             r.SetEnabled(false);
             t.Scene().SetPreventAddRemove(true);
             r.SetEnabled(true);
             EXPECT_EQ(r.GetSceneHandle(), -1);
             EXPECT_EQ(t.Scene().GetPendingAddCount(), 1u);
             t.Scene().SetPreventAddRemove(false);
             t.Scene().ApplyPendingAddRemove();
         },
         true, 0, 0},
        {"deactivated while culling withdraws the pending addition",
         [](RendererTest& t, MeshRenderer& r) {
             r.SetEnabled(false);
             t.Scene().SetPreventAddRemove(true);
             r.SetEnabled(true);
             r.GetGameObject().Deactivate(DeactivateNormal);
             t.Scene().SetPreventAddRemove(false);
             t.Scene().ApplyPendingAddRemove();
         },
         false, 0, 0},
        {"disabled while visible",
         [](RendererTest&, MeshRenderer& r) {
             r.BecameVisible();
             r.SetEnabled(false);
             r.SetEnabled(false);
         },
         false, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t before = Scene().GetRendererCount();
        MeshRenderer& r = MakeMeshRenderer("r");
        VisibilityEvents events;
        r.AddEvent(&VisibilityEvents::Record, &events);
        c.steps(*this, r);
        EXPECT_EQ(r.IsInScene(), c.inScene);
        EXPECT_EQ(Scene().GetRendererCount(), before + (c.inScene ? 1 : 0));
        if (c.inScene)
        {
            EXPECT_EQ(Scene().GetNodes()[r.GetSceneHandle()].renderer, static_cast<BaseRenderer*>(&r));
        }
        EXPECT_EQ(Scene().GetPendingAddCount(), c.pendingAdds);
        EXPECT_EQ(events.invisible, c.invisibleEvents);
        r.RemoveEvent(&VisibilityEvents::Record, &events);
        TearDown();
        SetUp();
    }
}

TEST_F(RendererTest, DestroyingAVisibleRendererSendsOneBecameInvisible)
{
    MeshRenderer& r = MakeMeshRenderer("visible");
    MeshRenderer& other = MakeMeshRenderer("other");
    VisibilityEvents events;
    r.AddEvent(&VisibilityEvents::Record, &events);
    r.BecameVisible();
    EXPECT_EQ(events.visible, 1);
    EXPECT_TRUE(r.IsVisible());
    DestroyObjectHighLevel(&r);
    EXPECT_EQ(events.invisible, 1);
    // The last node moved into the hole and took its handle.
    ASSERT_EQ(Scene().GetRendererCount(), 1);
    EXPECT_EQ(other.GetSceneHandle(), 0);
    EXPECT_EQ(Scene().GetNodes()[0].renderer, static_cast<BaseRenderer*>(&other));
}

TEST_F(RendererTest, SortingKeyOrdersByLayerValueThenOrder)
{
    struct Case
    {
        int16_t layer, order;
        uint32_t key;
    };
    const Case cases[] = {{0, 0, 0x80008000u}, {-1, -32768, 0x7FFF0000u}, {0, 32767, 0x8000FFFFu}, {1, -1, 0x80017FFFu}};
    MeshRenderer& r = MakeMeshRenderer("sorted");
    for (const Case& c : cases)
    {
        r.SetSortingLayer(c.layer);
        r.SetSortingOrder(c.order);
        EXPECT_EQ(r.GetSortingKey(), c.key) << c.layer << "/" << c.order;
        EXPECT_EQ(r.GetRendererData().sortingKey, c.key);
    }
}

TEST_F(RendererTest, ShrinkingTheMaterialsReleasesTheirSheetsAndClampsTheBatch)
{
    MeshRenderer& r = MakeMeshRenderer("materials");
    EXPECT_EQ(r.GetMaterialCount(), 0); // added from code without ResetOnAdd
    r.ResetOnAdd();
    EXPECT_EQ(r.GetMaterialCount(), 1);
    r.SetMaterialCount(3);
    ShaderPropertySheet* sheets[3];
    for (int i = 0; i < 3; ++i)
    {
        sheets[i] = r.GetOrCreatePerMaterialProperties(i);
        sheets[i]->AddRef(); // the test's own reference shows what the renderer drops
    }
    r.SetStaticBatchInfo(0, 3);
    r.SetMaterialCount(1);
    EXPECT_EQ(r.GetPerMaterialProperties().size(), 1u);
    EXPECT_EQ(r.GetPerMaterialProperties()[0], sheets[0]);
    EXPECT_EQ(sheets[0]->GetRefCount(), 2);
    EXPECT_EQ(sheets[1]->GetRefCount(), 1);
    EXPECT_EQ(sheets[2]->GetRefCount(), 1);
    EXPECT_EQ(r.GetStaticBatchSubMeshCount(), 1);
    for (ShaderPropertySheet* s : sheets)
        s->Release();
}

TEST_F(RendererTest, CustomPropertiesAreCopiedWhileANodeHoldsThem)
{
    MeshRenderer& r = MakeMeshRenderer("properties");
    ShaderPropertySheet& first = r.GetOrCreateCustomProperties();
    EXPECT_EQ(&r.GetOrCreateCustomProperties(), &first); // held by the renderer alone
    first.AddRef();                                      // a render node's reference
    ShaderPropertySheet& second = r.GetOrCreateCustomProperties();
    EXPECT_NE(&second, &first);
    EXPECT_EQ(first.GetRefCount(), 1);
    EXPECT_EQ(r.GetCustomProperties(), &second);
    first.Release();
}

TEST_F(RendererTest, AStaticallyBatchedRendererWithoutItsRootRendersWithTheIdentity)
{
    MeshRenderer& r = MakeMeshRenderer("batched");
    TransformOf(r).SetLocalPosition(Vector3f(5, 6, 7));
    EXPECT_EQ(&r.GetTransformForRendering(), &TransformOf(r));
    r.SetStaticBatchInfo(0, 1);
    r.SetStaticBatchRoot(0);
    ASSERT_NE(Renderer::GetInternalIdentityTransform(), nullptr);
    EXPECT_EQ(&r.GetTransformForRendering(), Renderer::GetInternalIdentityTransform());
    const Matrix4x4f m = r.GetRenderingMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], Matrix4x4f::identity[i]) << i;
    GameObject& root = MakeGameObject("root");
    TransformOf(*root.QueryComponent<Transform>()).SetLocalPosition(Vector3f(1, 0, 0));
    r.SetStaticBatchRoot(root.QueryComponent<Transform>()->GetInstanceID());
    EXPECT_EQ(r.GetRenderingMatrix().Get(0, 3), 1.0f);
}

// A renderer's node carries the culling mask of its game object's scene, and takes the new
// scene's when the object moves; outside every scene it carries all bits, so every camera sees it.
TEST_F(RendererTest, ARenderersNodeCarriesTheCullingMaskOfItsScene)
{
    MeshRenderer& outside = MakeMeshRenderer("outside");
    ASSERT_TRUE(outside.IsInScene());
    EXPECT_EQ(Scene().GetNodes()[outside.GetSceneHandle()].sceneMask, ~uint64_t(0));
    CreateRuntimeSceneManager();
    RuntimeScene* stage = GetRuntimeSceneManager()->CreateEmptyScene();
    stage->cullingMask = 0x10;
    MeshRenderer& r = MakeMeshRenderer("staged");
    ASSERT_TRUE(r.IsInScene());
    EXPECT_EQ(Scene().GetNodes()[r.GetSceneHandle()].sceneMask, 0x10u);
    GetRuntimeSceneManager()->GetDontDestroyOnLoadScene().cullingMask = 0x20;
    ASSERT_TRUE(GetRuntimeSceneManager()->DontDestroyOnLoad(&r.GetGameObject()));
    EXPECT_EQ(Scene().GetNodes()[r.GetSceneHandle()].sceneMask, 0x20u);
    TearDown();
    DestroyRuntimeSceneManager();
    SetUp();
}
