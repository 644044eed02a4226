#include <gtest/gtest.h>
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
const Vector3f kStale(99, 99, 99);

class ParticleTransformInterestTest : public RendererTest
{
protected:
    struct Emitter
    {
        ParticleSystem* system;
        Transform* transform;
        ParticleSystemRuntimeState& Runtime() { return system->GetRuntimeState(); }
    };

    Emitter Make(const char* name, bool withRenderer = true)
    {
        GameObject& go = MakeGameObject(name);
        ParticleSystem& system = Add<ParticleSystem>(go);
        if (withRenderer)
            Add<ParticleSystemRenderer>(go).ResetToDefaults();
        return Emitter{&system, go.QueryComponent<Transform>()};
    }

    // What the frame found: the emitter position is left stale unless the state was re-read.
    static void MarkStale(Emitter& e)
    {
        ParticleSystemRuntimeState& r = e.Runtime();
        r.emitterPosition = kStale;
        r.localToWorld.MakeTranslation(kStale);
        r.resetPreviousPosition = false;
    }

    static void Frame()
    {
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }
};

void ExpectPosition(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
}
} // namespace

TEST_F(ParticleTransformInterestTest, APlayingSystemTakesItsTransformOnlyWhenItMoves)
{
    Emitter e = Make("moved");
    e.system->PlaySystem(false);
    ASSERT_TRUE(e.system->IsPlaying());
    EXPECT_TRUE(e.system->HasTransformInterest());
    Frame(); // takes the move of the play request
    MarkStale(e);
    Frame();
    ExpectPosition(e.Runtime().emitterPosition, kStale, "an unmoved transform is not read again");

    e.transform->SetPosition(Vector3f(1, 2, 3));
    Frame();
    ExpectPosition(e.Runtime().emitterPosition, Vector3f(1, 2, 3), "the renderer's transform pass took the move");
    ExpectPosition(e.Runtime().localToWorld.GetPosition(), Vector3f(1, 2, 3), "matrix");
    ExpectPosition(e.Runtime().worldToLocal.GetPosition(), Vector3f(-1, -2, -3), "inverse");
    EXPECT_TRUE(e.system->HasTransformInterest()) << "the pass keeps the interest, only clears the change";

    MarkStale(e);
    Frame();
    ExpectPosition(e.Runtime().emitterPosition, kStale, "the change was taken once");
}

TEST_F(ParticleTransformInterestTest, SystemsTheInterestDoesNotCoverAreReadEveryFrame)
{
    struct Case
    {
        const char* name;
        bool withRenderer;
        void (*setUp)(ParticleSystem&);
    };
    const Case cases[] = {
        {"no renderer", false, [](ParticleSystem&) {}},
        {"custom simulation space", true, [](ParticleSystem& s) { s.GetState().moveWithTransform = 2; }},
        {"mesh renderer shape", true,
         [](ParticleSystem& s) {
             s.GetModules().shape.enabled = true;
             s.GetModules().shape.type = 13;
         }},
        {"renderer refresh pending", true, [](ParticleSystem& s) { s.GetRuntimeState().rendererRefreshPending = true; }},
        {"interest dropped", true, [](ParticleSystem& s) { s.SetTransformInterests(false); }},
    };
    for (const Case& c : cases)
    {
        Emitter e = Make(c.name, c.withRenderer);
        e.system->PlaySystem(false);
        Frame();
        c.setUp(*e.system);
        MarkStale(e);
        Frame();
        ExpectPosition(e.Runtime().emitterPosition, Vector3f(0, 0, 0), c.name);
        EXPECT_FALSE(e.Runtime().rendererRefreshPending) << c.name;
    }
}

TEST_F(ParticleTransformInterestTest, AMoveDuringTheUpdateJobIsTakenTheNextFrame)
{
    Emitter e = Make("busy");
    e.system->PlaySystem(false);
    Frame();
    MarkStale(e);
    e.transform->SetPosition(Vector3f(4, 5, 6));
    // The pass runs while the system's update job is still out.
    e.system->SetJobScheduled(true);
    gParticleSystemRenderer.Get()->UpdateTransforms();
    e.system->SetJobScheduled(false);
    ExpectPosition(e.Runtime().emitterPosition, kStale, "a running job's state is left alone");
    EXPECT_TRUE(e.Runtime().transformRefreshPending);
    Frame();
    ExpectPosition(e.Runtime().emitterPosition, Vector3f(4, 5, 6), "taken by the next frame");
    EXPECT_FALSE(e.Runtime().transformRefreshPending);
}

TEST_F(ParticleTransformInterestTest, TheInterestFollowsTheRenderersSceneActivityAndTheSystemsLife)
{
    Emitter e = Make("life");
    EXPECT_TRUE(e.system->IsPlaying() && e.system->HasTransformInterest()) << "played on awake";
    e.system->Deactivate(DeactivateNormal);
    EXPECT_FALSE(e.system->HasTransformInterest());
    e.system->PlaySystem(false);
    EXPECT_TRUE(e.system->HasTransformInterest());
    ParticleSystemRenderer& renderer = *e.system->GetGameObject().QueryComponent<ParticleSystemRenderer>();
    renderer.SetSceneActive(false);
    EXPECT_FALSE(e.system->HasTransformInterest());
    renderer.SetSceneActive(true);
    EXPECT_TRUE(e.system->HasTransformInterest());
    e.system->Deactivate(DeactivateNormal);
    EXPECT_FALSE(e.system->HasTransformInterest()) << "deactivated";

    // A stopped system is finished once its update ends.
    e.system->PlaySystem(false);
    e.system->StopSystem(false);
    e.system->FinishUpdate();
    EXPECT_FALSE(e.system->HasTransformInterest()) << "finished";

    const int32_t index = e.transform->GetTransformAccess().index;
    const uint64_t interested = e.transform->GetTransformAccess().hierarchy->systemInterested[index];
    EXPECT_EQ(interested & ParticleSystem::GetTRSInterestMask(), 0u);
    EXPECT_NE(ParticleSystem::GetTRSInterestMask(), 0u);
    EXPECT_EQ(GetTransformChangeDispatch().GetSystemName(__builtin_ctzll(ParticleSystem::GetTRSInterestMask())), "gParticleSystemTRSInterest");
}

TEST_F(ParticleTransformInterestTest, APlayingSystemHandsItsPlayOnAwakeToTheSystemsBelowItWhenItsChildrenChange)
{
    struct Case
    {
        const char* name;
        bool parentPlayOnAwake;
        bool parentPlaying;
        bool expectedBelow; // the children's own value is the opposite of the parent's
    };
    const Case cases[] = {
        {"playing, on", true, true, true},
        {"playing, off", false, true, false},
        {"deactivated: no interest, nothing handed down", true, false, false},
    };
    for (const Case& c : cases)
    {
        Emitter parent = Make("parent");
        parent.system->GetState().playOnAwake = c.parentPlayOnAwake;
        if (!c.parentPlaying)
            parent.system->Deactivate(DeactivateNormal);
        ASSERT_EQ(parent.system->HasTransformInterest(), c.parentPlaying) << c.name;

        // child (system) / plain object / great-grandchild (system), and a system beside them.
        Emitter child = Make("child");
        Transform& between = *MakeGameObject("between").QueryComponent<Transform>();
        Emitter below = Make("below");
        Emitter beside = Make("beside");
        for (Emitter* e : {&child, &below, &beside})
            e->system->GetState().playOnAwake = !c.parentPlayOnAwake;
        between.SetParent(child.transform);
        below.transform->SetParent(&between);

        child.transform->SetParent(parent.transform);
        EXPECT_EQ(child.system->GetState().playOnAwake, c.expectedBelow) << c.name;
        EXPECT_EQ(below.system->GetState().playOnAwake, c.expectedBelow) << c.name << ": found through an object without a system";
        EXPECT_EQ(beside.system->GetState().playOnAwake, !c.parentPlayOnAwake) << c.name << ": not below the parent";
        EXPECT_EQ(parent.system->GetState().playOnAwake, c.parentPlayOnAwake) << c.name;
    }
}

TEST_F(ParticleTransformInterestTest, TheHierarchyInterestFollowsTheSystemsLife)
{
    Emitter parent = Make("parent");
    Emitter child = Make("child");
    child.transform->SetParent(parent.transform);
    const auto attachAndRead = [&](const char* name) {
        child.system->GetState().playOnAwake = false;
        Transform& extra = *MakeGameObject(name).QueryComponent<Transform>();
        extra.SetParent(parent.transform);
        return child.system->GetState().playOnAwake;
    };
    EXPECT_TRUE(attachAndRead("played on awake"));
    parent.system->StopSystem(false);
    parent.system->FinishUpdate();
    EXPECT_FALSE(parent.system->HasTransformInterest());
    EXPECT_FALSE(attachAndRead("finished"));
    parent.system->PlaySystem(false);
    EXPECT_TRUE(attachAndRead("played again"));
    ParticleSystemRenderer& renderer = *parent.system->GetGameObject().QueryComponent<ParticleSystemRenderer>();
    renderer.SetSceneActive(false);
    EXPECT_FALSE(attachAndRead("renderer out of the scene"));
}
