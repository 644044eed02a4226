// The managed director over the engine's director component: transport through its internal
// calls, and the three events the native side raises by name.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Managed/Engine/Director/PlayableDirector.h"
#include "Modules/Director/DirectorModule.h"
#include "Modules/Director/PlayableDirector.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

namespace directormanagedtests
{
namespace P = VexalEngine::Playables;
namespace FieldAttr = VexalEngine::FieldAttr;
namespace TypeAttr = VexalEngine::TypeAttr;

inline std::vector<std::string> gHeard;

// The asset the director plays: one plain playable.
#define VX_MEMBERS_OnePlayableAsset(F, S, M, X)
class OnePlayableAsset : public P::PlayableAsset
{
    VX_CLASS(OnePlayableAsset, P::PlayableAsset, "DirectorManagedTests", "OnePlayableAsset", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    P::Playable CreatePlayable(P::PlayableGraph graph, VexalEngine::GameObject*) override { return P::Playable::Create(graph, 0); }
    double get_duration() override { return 4.0; }
};

// A scriptable object that is no playable asset.
#define VX_MEMBERS_NotAnAsset(F, S, M, X)
class NotAnAsset : public VexalEngine::ScriptableObject
{
    VX_CLASS(NotAnAsset, VexalEngine::ScriptableObject, "DirectorManagedTests", "NotAnAsset", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

// A handler that notes the event's name and whether it was given its director.
template <const char* Name>
P::DirectorEvent* Hearing()
{
    return P::DirectorEvent::Create(nullptr, [](vexrt::Object*, P::PlayableDirector* director) { gHeard.push_back(std::string(Name) + (director ? "" : " without a director")); });
}
inline constexpr char kPlayed[] = "played";
inline constexpr char kPaused[] = "paused";
inline constexpr char kStopped[] = "stopped";

class PlayableDirectorManagedTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { moduletests::StartEngineForManagedModules(); }
    void SetUp() override
    {
        InitializeDirectorModule();
        gHeard.clear();
        asset = CreateObjectFromCode<MonoBehaviour>();
        asset->GetManagedReference().SetScriptFromClass(*asset, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<OnePlayableAsset>()), nullptr);
        const char* names[] = {"Transform", "PlayableDirector", nullptr};
        go = &CreateGameObject("director", names);
        native = go->QueryComponent<::PlayableDirector>();
        native->SetPlayableAsset(asset);
        director = moduletests::WrapperOf<P::PlayableDirector>(native);
        director->add_played(Hearing<kPlayed>());
        director->add_paused(Hearing<kPaused>());
        director->add_stopped(Hearing<kStopped>());
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(go);
        DeleteObjectInternal(asset);
        CleanupDirectorModule();
    }
    std::string Heard()
    {
        std::string all;
        for (const std::string& h : gHeard)
            all += (all.empty() ? "" : ", ") + h;
        gHeard.clear();
        return all;
    }

    MonoBehaviour* asset = nullptr;
    GameObject* go = nullptr;
    ::PlayableDirector* native = nullptr;
    P::PlayableDirector* director = nullptr;
};
} // namespace directormanagedtests

using namespace directormanagedtests;

TEST_F(PlayableDirectorManagedTest, TransportRaisesEachEventOnlyOnAChangeOfState)
{
    ASSERT_NE(director, nullptr);
    director->Pause();
    EXPECT_EQ(Heard(), "") << "a stopped director has no graph to pause";
    director->Play();
    director->Play();
    EXPECT_EQ(Heard(), "played");
    EXPECT_TRUE(director->get_playableGraph().IsValid());
    EXPECT_TRUE(director->get_playableGraph().IsPlaying());
    director->Pause();
    director->Pause();
    EXPECT_EQ(Heard(), "paused");
    director->Stop();
    EXPECT_EQ(Heard(), "stopped") << "a paused director with a graph stops";
}

TEST_F(PlayableDirectorManagedTest, TimeAssetAndBindingsComeFromTheComponent)
{
    EXPECT_EQ(vexrt::ClassOf<OnePlayableAsset>(), director->get_playableAsset()->GetClass());
    director->Play();
    director->set_time(1.5);
    EXPECT_DOUBLE_EQ(director->get_time(), 1.5);
    EXPECT_DOUBLE_EQ(director->get_playableGraph().GetRootPlayable(0).GetHandle().GetTime(), 1.5);
    EXPECT_EQ(director->GetGenericBinding(nullptr), nullptr);
    bool found = true;
    EXPECT_EQ(director->GetReferenceValue(VexalEngine::PropertyName{42}, found), nullptr);
    EXPECT_FALSE(found);
}

TEST_F(PlayableDirectorManagedTest, AnAssetOfAnotherClassReadsAsNone)
{
    MonoBehaviour* other = CreateObjectFromCode<MonoBehaviour>();
    other->GetManagedReference().SetScriptFromClass(*other, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<NotAnAsset>()), nullptr);
    native->SetPlayableAsset(other);
    EXPECT_EQ(director->get_playableAsset(), nullptr);
    native->SetPlayableAsset(asset);
    EXPECT_NE(director->get_playableAsset(), nullptr);
    DeleteObjectInternal(other);
}

TEST_F(PlayableDirectorManagedTest, RaisingWithoutHandlersDoesNothingAndEachTouchesItsOwnEvent)
{
    auto* bare = vexrt::New<P::PlayableDirector>();
    bare->SendOnPlayableDirectorPlay();
    bare->SendOnPlayableDirectorPause();
    bare->SendOnPlayableDirectorStop();
    EXPECT_EQ(Heard(), "");
    director->SendOnPlayableDirectorStop();
    director->SendOnPlayableDirectorPause();
    director->SendOnPlayableDirectorPlay();
    EXPECT_EQ(Heard(), "stopped, paused, played");
}
