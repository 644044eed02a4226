// A script that dereferences a null field, a destroyed engine object or a null array or list
// element raises NullReferenceException through its method's invoker, as the engine calls it, with the
// raise's stack; the object is whole and the next call runs. An index a level file sets outside
// its array raises IndexOutOfRangeException rather than reading past it.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/StackTrace.h"
#include "Managed/Game/Level/LevelTypes.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Game/Tests/GameFakeEngine.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;

// Calls a parameterless message the way the engine's dispatch does; the exception it raised.
vexrt::Exception* Send(vexrt::Object* target, const char* message)
{
    const vexrt::MethodInfo* method = vexrt::FindMethod(target->GetClass(), message, 0);
    EXPECT_NE(method, nullptr) << message;
    vexrt::Exception* raised = nullptr;
    vexrt::InvokeMethod(method, target, nullptr, &raised);
    return raised;
}

void ExpectNullReference(vexrt::Exception* raised)
{
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->GetClass()->name, "NullReferenceException");
    EXPECT_NE(vexrt::StackTextOf(raised), nullptr) << "raised without its stack";
}

class ScriptNullReference : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
    }
    void TearDown() override { PlayerController::Instance = nullptr; }
};

TEST_F(ScriptNullReference, ANullFieldRaisesAndTheNextFrameRunsOnceItIsSet)
{
    auto* collider = Bare<VexalEngine::Collider2D>();
    Fake().bounds[collider] = {4.0f, 0.0f, 0.5f, 0.5f};
    auto* player = NewLive<PlayerController>();
    player->bodyCollider = collider;
    auto* follow = NewLive<CameraFollow>();
    follow->focusAreaSize = Vector2{1.0f, 1.0f};
    follow->Awake();

    // No player registered: the follow's reference stays null.
    ExpectNullReference(Send(follow, "LateUpdate"));

    follow->player = player;
    EXPECT_EQ(Send(follow, "LateUpdate"), nullptr);
    EXPECT_GT(Fake().poses[follow].position[0], 0.0f); // moved toward the player at x 4
}

TEST_F(ScriptNullReference, ADestroyedObjectRaisesWhereTheScriptUsesIt)
{
    auto* collider = Bare<VexalEngine::Collider2D>();
    Fake().bounds[collider] = {0.0f, 0.0f, 0.5f, 0.5f};
    auto* player = NewLive<PlayerController>();
    player->bodyCollider = collider;
    auto* follow = NewLive<CameraFollow>();
    follow->player = player;
    follow->Awake();
    ASSERT_EQ(Send(follow, "LateUpdate"), nullptr);

    collider->m_CachedPtr = nullptr; // its native side went away
    ExpectNullReference(Send(follow, "LateUpdate"));
}

TEST_F(ScriptNullReference, ANullArrayElementRaisesAndTheFilledArrayThenRuns)
{
    auto* ring = NewLive<SpectrumRing>();
    ring->heightScale = 2.0f;
    ring->bars = GameObjectArray::New(SpectrumRing::kBarCount);
    auto* analyser = NewLive<SpectrumBands>();
    analyser->samples = FloatArray::New(1);
    analyser->samples->Elements()[0] = 0.5f;
    ring->analyser = analyser;

    ExpectNullReference(Send(ring, "Update"));

    VexalEngine::GameObject* bar = MakeGameObject("Bar");
    ring->bars->Elements()[0] = bar;
    EXPECT_EQ(Send(ring, "Update"), nullptr);
    EXPECT_FLOAT_EQ(Fake().poses[TransformOfObject(bar)].localScale[1], 0.5f * 2.0f + 2.0f);
}

TEST_F(ScriptNullReference, ANullListElementRaisesAndTheMendedListThenRuns)
{
    auto* group = NewLive<LauncherGroup>();
    group->launchers = ProjectileLauncherList::Create();
    group->launchers->Add(nullptr); // a launcher the level lost
    ExpectNullReference(Send(group, "FireAll"));

    auto* launcher = AddTo<ProjectileLauncher>(MakeGameObject("Launcher"));
    launcher->autoReload = false;
    auto* shot = AddTo<Projectile>(MakeGameObject("Shot"));
    shot->body = Bare<VexalEngine::Rigidbody2D>();
    shot->speed = 3.0f;
    launcher->loaded = shot;
    group->launchers->set_Item(0, launcher);
    EXPECT_EQ(Send(group, "FireAll"), nullptr);
    EXPECT_EQ(launcher->loaded.Get(), nullptr);
    EXPECT_FLOAT_EQ(Fake().bodies[shot->body.Get()].velocity[1], 3.0f); // launched along its up
}

// A message's argument comes as the caller has it: a script dereferencing a null one raises, as
// with its own fields, and the same message then runs with a collider.
TEST_F(ScriptNullReference, ANullArgumentOfAMessageRaises)
{
    const std::vector<std::function<vexrt::Object*()>> receivers = {
        [] { return AddTo<Projectile>(MakeGameObject("Shot")); },
        [] { return AddTo<Portal>(MakeGameObject("Portal")); },
    };
    for (const auto& make : receivers)
    {
        vexrt::Object* receiver = make();
        SCOPED_TRACE(receiver->GetClass()->name);
        const vexrt::MethodInfo* method = vexrt::FindMethod(receiver->GetClass(), "OnTriggerEnter2D", 1);
        ASSERT_NE(method, nullptr);
        void* args[] = {nullptr};
        vexrt::Exception* raised = nullptr;
        vexrt::InvokeMethod(method, receiver, args, &raised);
        ExpectNullReference(raised);

        args[0] = AddTo<VexalEngine::Collider2D>(MakeGameObject("Other"));
        vexrt::InvokeMethod(method, receiver, args, &raised);
        EXPECT_EQ(raised, nullptr);
    }
}

TEST_F(ScriptNullReference, ANegativeBarIndexFromALevelFileRaisesOutOfRange)
{
    auto* row = NewLive<PulseBarRow>();
    row->bars = GameObjectArray::New(2);
    row->bars->Elements()[0] = MakeGameObject("Bar0");
    row->bars->Elements()[1] = MakeGameObject("Bar1");
    row->barTweens = TweenArray::New(2);
    row->nextBar = -1;
    const vexrt::MethodInfo* pulse = vexrt::FindMethod(row->GetClass(), "OnPulseStart", 0);
    ASSERT_NE(pulse, nullptr);
    vexrt::Exception* raised = nullptr;
    vexrt::InvokeMethod(pulse, row, nullptr, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->GetClass()->name, "IndexOutOfRangeException");
    EXPECT_EQ(row->nextBar, -1);
}

// A level file stores every public array a script keeps: one shorter than the script walks
// raises at the call, before anything past it (or anything else) is written.
TEST_F(ScriptNullReference, AnArrayALevelFileStoresShortRaisesOutOfRangeBeforeAnyWrite)
{
    struct Case
    {
        const char* what;
        std::function<vexrt::Object*()> make;
        const char* message;
        std::function<void(vexrt::Object*)> unchanged;
    };
    const auto analyser = [](float volume) {
        auto* bands = NewLive<SpectrumBands>();
        auto* source = NewLive<AudioSource>();
        Fake().sources[source].volume = volume;
        Fake().components[bands] = source;
        return bands;
    };
    // An analyser whose source is found, with one of its arrays stored short.
    const auto stored = [&](vexrt::Ref<FloatArray> SpectrumBands::*array, int32_t length) {
        SpectrumBands* bands = analyser(1.0f);
        bands->source = static_cast<AudioSource*>(Fake().components[bands]);
        bands->*array = FloatArray::New(length);
        return bands;
    };
    const std::vector<Case> cases = {
        {"pause's three saved displays stored as one",
         [] {
             auto* manager = NewLive<PauseManager>();
             manager->allSources = AudioSourceArray::New(0);
             manager->wasPlaying = BoolArray::New(0);
             manager->savedDisplays = BoolArray::New(1);
             return manager;
         },
         "TogglePause", [](vexrt::Object* o) { EXPECT_FALSE(static_cast<PauseManager*>(o)->isPaused); }},
        {"analyser's raw bands stored as two", [&] { return stored(&SpectrumBands::freqBand, 2); }, "Update",
         [](vexrt::Object* o) { EXPECT_EQ(static_cast<SpectrumBands*>(o)->freqBand->Elements()[1], 0.0f); }},
        {"analyser's spectrum stored as 256 samples", [&] { return stored(&SpectrumBands::samples, 256); }, "Update",
         [](vexrt::Object* o) { EXPECT_EQ(static_cast<SpectrumBands*>(o)->freqBand->Elements()[0], 0.0f); }},
        {"analyser's highest values stored as one, with a profile",
         [&] {
             SpectrumBands* bands = analyser(1.0f);
             bands->freqBandHighest = FloatArray::New(1);
             bands->profile->Elements()[0] = 3.0f;
             return bands;
         },
         "Start", [](vexrt::Object* o) { EXPECT_EQ(static_cast<SpectrumBands*>(o)->freqBandHighest->Elements()[0], 0.0f); }},
        {"store's level files four of nine",
         [] {
             auto* store = NewLive<SaveStore>();
             store->levelFiles = LevelDataFileArray::New(4);
             for (int32_t i = 0; i < 4; ++i)
             {
                 store->levelFiles->Elements()[i] = NewLive<LevelDataFile>();
                 store->levelFiles->Elements()[i]->data = vexrt::New<LevelData>();
                 store->levelFiles->Elements()[i]->data->isCompleted = true;
             }
             return store;
         },
         "AreSecondGroupDone", [](vexrt::Object*) {}},
    };
    EnsureStatics<GameConstants>();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vexrt::Object* target = c.make();
        vexrt::Exception* raised = Send(target, c.message);
        ASSERT_NE(raised, nullptr);
        EXPECT_STREQ(raised->GetClass()->name, "IndexOutOfRangeException");
        c.unchanged(target);
    }
}

} // namespace
} // namespace gametests
