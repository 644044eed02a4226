// The objects that move with the music over the fake engine and the tween kit stepped on a
// virtual clock: the rider loop, the launcher's path, the bar rows, bounce pads and hazard lines.
#include <gtest/gtest.h>
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Level/LevelTypes.h"
#include "Managed/Game/Tests/GameFakeEngine.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;
using VexalEngine::GameObject;
using VexalEngine::Rigidbody2D;
using VexalEngine::Transform;
using Tweening::TweenKit;

#define EXPECT_AT(actual, ex, ey) \
    do \
    { \
        const Vector3 v = (actual); \
        EXPECT_NEAR(v.x, ex, 0.02f); \
        EXPECT_NEAR(v.y, ey, 0.02f); \
    } while (0)

template <class T>
T* Placed(const char* name)
{
    return AddTo<T>(MakeGameObject(name));
}
FakePose& Pose(const void* gameObject) { return Fake().poses[TransformOfObject(gameObject)]; }
Vector3 AtComponent(Component* component)
{
    const float* p = Fake().poses[TransformOf(component)].position;
    return Vector3{p[0], p[1], p[2]};
}
Vector3 At(const void* gameObject)
{
    const float* p = Pose(gameObject).position;
    return Vector3{p[0], p[1], p[2]};
}
void Put(const void* gameObject, float x, float y)
{
    Pose(gameObject).position[0] = x;
    Pose(gameObject).position[1] = y;
}
Transform* MarkerAt(float x, float y)
{
    auto* marker = NewLive<VexalEngine::Transform>();
    Fake().poses[marker].position[0] = x;
    Fake().poses[marker].position[1] = y;
    return marker;
}
template <class E>
E* NewEvent()
{
    auto* event = vexrt::New<E>();
    event->Ctor();
    return event;
}

class GameMusicCourse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
        TweenKit::s_Runner = vexrt::New<Tweening::TweenRunner>();
    }
    void TearDown() override
    {
        GameAudio::Instance = nullptr;
        TweenKit::s_Runner = nullptr;
    }
    // Whole seconds of one update type, in frames of 0.02 s.
    static void Run(int32_t type, float seconds)
    {
        for (int i = 0, frames = int(seconds / 0.02f + 0.5f); i < frames; ++i)
        {
            ++Fake().frameCount;
            TweenKit::s_Runner->Step(type, Fake().frameCount, 0.02f, 0.02f);
        }
    }
};

// Eight slots over a loop of 8: a top row at x 0..3, then back one unit lower.
IntervalSpawner* NewLoop(int32_t riders)
{
    auto* loop = Placed<IntervalSpawner>("Loop");
    loop->slotCount = 8;
    loop->loopLength = 8.0f;
    loop->riderCount = riders;
    loop->slotPrefab = MakeGameObject("Slot");
    loop->riderTemplate = MakeGameObject("Rider");
    AddTo<PlatformCarrier>(loop->riderTemplate);
    return loop;
}

TEST_F(GameMusicCourse, TheLoopsSlotsRunRightOnTopAndBackOneUnitLowerAndItStepsEveryQuarterCycle)
{
    IntervalSpawner* loop = NewLoop(3);
    loop->Start();
    EXPECT_EQ(CallsStarting("Instantiate Slot"),
              (std::vector<std::string>{"Instantiate Slot at 0.000 0.000 under Loop", "Instantiate Slot at 1.000 0.000 under Loop",
                                        "Instantiate Slot at 2.000 0.000 under Loop", "Instantiate Slot at 3.000 0.000 under Loop",
                                        "Instantiate Slot at 3.000 -1.000 under Loop", "Instantiate Slot at 2.000 -1.000 under Loop",
                                        "Instantiate Slot at 1.000 -1.000 under Loop", "Instantiate Slot at 0.000 -1.000 under Loop"}));
    EXPECT_EQ(std::vector<int32_t>(loop->riderSlot->Elements(), loop->riderSlot->Elements() + 3), (std::vector<int32_t>{1, 5, 6}));
    EXPECT_NEAR(loop->stepInterval, 1.9355f, 1e-5f);
    EXPECT_EQ(CallsStarting("InvokeDelayed"), (std::vector<std::string>{"InvokeDelayed Step 1.9355 1.9355"}));
}

TEST_F(GameMusicCourse, RidersStepASlotOnInTheFixedStepAndWrapRoundTheLoopEvenWhenThereAreMoreThanHalfTheSlots)
{
    IntervalSpawner* loop = NewLoop(5);
    loop->BuildSlots(); // the fakes hand back the prefab: give each slot an object of its own
    for (int32_t i = 0; i < 8; ++i)
    {
        loop->slots->Elements()[i] = MakeGameObject(("Slot" + std::to_string(i)).c_str());
        const Vector3 at = loop->SlotOffset(i);
        Put(loop->slots->Elements()[i], at.x, at.y);
    }
    loop->riderSlot = IntArray::New(5);
    loop->BuildRiders();
    // The fifth rider's start slot would be 8, past the loop: it starts on slot 0.
    EXPECT_EQ(std::vector<int32_t>(loop->riderSlot->Elements(), loop->riderSlot->Elements() + 5), (std::vector<int32_t>{1, 5, 6, 7, 0}));
    loop->carriers = PlatformCarrierArray::New(5);
    for (int32_t i = 0; i < 5; ++i)
    {
        VexalEngine::GameObject* rider = i == 0 ? loop->riderTemplate.Get() : MakeGameObject(("Rider" + std::to_string(i)).c_str());
        loop->riders->Elements()[i] = rider;
        loop->carriers->Elements()[i] = i == 0 ? static_cast<PlatformCarrier*>(Fake().components[rider]) : AddTo<PlatformCarrier>(rider);
    }
    loop->Step();
    Run(Tweening::kNormalUpdate, 0.4f);
    EXPECT_AT(At(loop->riders->Elements()[0]), 0.0f, 0.0f); // a fixed-step move
    Run(Tweening::kFixedUpdate, 0.2f);
    EXPECT_AT(At(loop->riders->Elements()[0]), 1.0f, 0.0f);
    EXPECT_AT(At(loop->riders->Elements()[1]), 2.0f, -1.0f);
    EXPECT_AT(At(loop->riders->Elements()[3]), 0.0f, -1.0f);
    EXPECT_AT(At(loop->riders->Elements()[4]), 0.0f, 0.0f);
    EXPECT_EQ(std::vector<int32_t>(loop->riderSlot->Elements(), loop->riderSlot->Elements() + 5), (std::vector<int32_t>{2, 6, 7, 0, 1}));
    EXPECT_TRUE(loop->started);
}

// A launcher on a path of markers, its five children standing apart.
struct LaunchRig
{
    MusicProgress* progress;
    Launcher* launcher;
    AudioSource* music;
};
LaunchRig NewRig(std::initializer_list<std::pair<float, float>> waypoints)
{
    LaunchRig rig{};
    rig.progress = Placed<MusicProgress>("Progress");
    rig.launcher = Placed<Launcher>("Launcher");
    rig.progress->launcher = rig.launcher;
    rig.launcher->progress = rig.progress;
    rig.launcher->parts = TransformArray::New(5);
    for (int32_t i = 0; i < 5; ++i)
        rig.launcher->parts->Elements()[i] = MarkerAt(float(i), 10.0f);
    rig.launcher->effect = NewLive<Behaviour>();
    rig.launcher->pathEffect = NewLive<Behaviour>();
    auto* path = Placed<LinePathDrawer>("Path");
    for (auto [x, y] : waypoints)
        path->points->Add(MarkerAt(x, y));
    rig.progress->path = path;
    rig.music = Bare<AudioSource>();
    auto* clip = Bare<AudioClip>();
    Fake().sources[rig.music].clip = clip;
    Fake().clipLengths[clip] = 30.0f;
    rig.progress->music = rig.music;
    rig.progress->onPathEndMusic = NewEvent<CrossFadeEvent>();
    rig.progress->onPathEndCheckpoint = NewEvent<CheckpointEvent>();
    rig.progress->onPathEnd = NewEvent<VexalEvent<>>();
    rig.progress->onEnter = NewEvent<VexalEvent<>>();
    rig.progress->checkpointPoint = MarkerAt(9.0f, 9.0f);
    return rig;
}

TEST_F(GameMusicCourse, EachSegmentTakesItsShareOfTheMusicLeftWhenThePathStartedAndThePathsEndArmsTheLauncher)
{
    // 4 + 6 units; 20 s of the piece left as the first move starts.
    LaunchRig rig = NewRig({{0.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 6.0f}});
    EXPECT_FLOAT_EQ(rig.progress->path->TotalLength(), 10.0f);
    Fake().sources[rig.music].time = 10.0f;
    rig.progress->Advance();
    EXPECT_TRUE(rig.progress->moving);
    Run(Tweening::kFixedUpdate, 4.0f);
    EXPECT_AT(AtComponent(rig.launcher), 2.0f, 0.0f); // linear: half way at half the 8 s
    Fake().sources[rig.music].time = 25.0f;           // read once, at the start: later reads do not change the plan
    Run(Tweening::kFixedUpdate, 4.04f);
    EXPECT_AT(AtComponent(rig.launcher), 4.0f, 0.0f);
    EXPECT_EQ(rig.progress->waypointIndex, 1);
    Run(Tweening::kFixedUpdate, 6.0f);
    EXPECT_AT(AtComponent(rig.launcher), 4.0f, 3.0f);
    EXPECT_FALSE(rig.launcher->aimArmed);
    Run(Tweening::kFixedUpdate, 6.1f);
    EXPECT_EQ(rig.progress->waypointIndex, 2);
    EXPECT_TRUE(rig.launcher->aimArmed);
    EXPECT_FALSE(rig.progress->moving);
    EXPECT_FALSE(Fake().enabled[rig.launcher->pathEffect]);
    EXPECT_EQ(CallsStarting("Layer Launcher"), (std::vector<std::string>{"Layer Launcher 0"}));
}

TEST_F(GameMusicCourse, TheLauncherIsPrimedNearThePiecesEndAndReAimedWhenThePieceStartsAgain)
{
    LaunchRig rig = NewRig({{0.0f, 0.0f}, {1.0f, 0.0f}});
    rig.progress->primeThreshold = 6.0f;
    Transform* tip = rig.launcher->parts->Elements()[4];
    rig.progress->lastRemaining = 12.0f;
    Fake().sources[rig.music].time = 20.0f; // 10 s left
    rig.progress->Update();
    EXPECT_EQ(Fake().poses[tip].position[0], 4.0f) << "neither primed nor aimed";
    Fake().sources[rig.music].time = 25.0f; // 5 s left
    rig.progress->Update();
    EXPECT_EQ(Fake().poses[tip].position[0], 0.0f) << "primed: the tip at child 0";
    EXPECT_TRUE(Fake().enabled[rig.launcher->effect]);
    Fake().sources[rig.music].time = 1.0f; // the piece started again
    rig.progress->Update();
    EXPECT_EQ(Fake().poses[tip].position[0], 3.0f) << "aimed: the tip at child 3";
    EXPECT_FLOAT_EQ(rig.progress->lastRemaining, 29.0f);
}

// The row's bars replaced by ones the fakes follow: a line whose material glows, a collider on.
struct RowBars
{
    std::vector<Collider2D*> colliders;
    std::vector<VexalEngine::Material*> materials;
};
RowBars FitBars(PulseBarRow* row)
{
    RowBars made;
    for (int32_t i = 0; i < row->barCount; ++i)
    {
        VexalEngine::GameObject* bar = MakeGameObject(("Bar" + std::to_string(i)).c_str());
        row->bars->Elements()[i] = bar;
        Put(bar, At(GameObjectOf(row)).x + 10.0f * i / row->barCount, At(GameObjectOf(row)).y); // where the row spawned it
        auto* line = AddTo<LineRenderer>(bar);
        made.materials.push_back(Bare<VexalEngine::Material>());
        Fake().materials[line] = made.materials.back();
        Fake().colours[{made.materials.back(), kGlowColourProperty}] = {0.5f, 0.5f, 1.0f, 1.0f};
        made.colliders.push_back(Bare<Collider2D>());
        Fake().attached[bar].push_back(made.colliders.back());
        Fake().enabled[made.colliders.back()] = true;
    }
    return made;
}

TEST_F(GameMusicCourse, ABarRowDropsOneBarAPulseAndTheLastOneAgainThenRestoresBackwards)
{
    auto* row = Placed<PulseBarRow>("Row");
    Put(GameObjectOf(row), 0.0f, 4.0f); // a row above the ground
    row->barCount = 3;
    row->barPrefab = MakeGameObject("Bar");
    row->OnStart();
    EXPECT_EQ(CallsStarting("Instantiate Bar"), (std::vector<std::string>{"Instantiate Bar at 0.000 4.000 under Row", "Instantiate Bar at 3.333 4.000 under Row",
                                                                          "Instantiate Bar at 6.667 4.000 under Row"}));
    const RowBars made = FitBars(row);
    const std::vector<Collider2D*>& colliders = made.colliders;
    const std::vector<VexalEngine::Material*>& materials = made.materials;
    const int32_t expectedNext[] = {1, 2, 2, 2};
    for (int32_t pulse = 0; pulse < 4; ++pulse)
    {
        row->OnPulseStart();
        EXPECT_EQ(row->nextBar, expectedNext[pulse]) << "pulse " << pulse;
        Run(Tweening::kNormalUpdate, 2.1f);
    }
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(Fake().enabled[colliders[i]]) << i;
    EXPECT_NEAR(At(row->bars->Elements()[0]).y, 3.0f, 1e-4f);
    EXPECT_NEAR(At(row->bars->Elements()[2]).y, 2.0f, 1e-4f) << "dropped twice, from where it had sunk";
    EXPECT_NEAR((Fake().colours[{materials[0], kGlowColourProperty}][3]), 0.0f, 1e-4f);

    row->RestoreLastBar();
    EXPECT_EQ(row->nextBar, 1);
    Run(Tweening::kNormalUpdate, 1.01f);
    EXPECT_NEAR(At(row->bars->Elements()[2]).y, 4.0f, 1e-4f) << "back up to the row";
    EXPECT_FALSE(Fake().enabled[colliders[2]]) << "its collider waits for the fade in";
    Run(Tweening::kNormalUpdate, 1.02f);
    EXPECT_NEAR((Fake().colours[{materials[2], kGlowColourProperty}][3]), 1.0f, 1e-4f);
    EXPECT_TRUE(Fake().enabled[colliders[2]]);
    EXPECT_FALSE(Fake().enabled[colliders[1]]);
}

// A reset stands every bar up again and fades out and rewinds the watched analyser's source and
// the extra ones. A mixer of analysers has no source of its own: its row fades only the extra
// ones (it threw there, leaving them playing).
TEST_F(GameMusicCourse, AResetStandsTheBarsAndFadesTheMusicOutAlsoUnderAMixer)
{
    for (bool mixed : {false, true})
    {
        SCOPED_TRACE(mixed ? "watching a mixer" : "watching an analyser");
        Fake().Clear();
        auto* row = Placed<PulseBarRow>("Row");
        row->barCount = 2;
        row->barPrefab = MakeGameObject("Bar");
        row->OnStart();
        const RowBars made = FitBars(row);
        const std::vector<Collider2D*>& colliders = made.colliders;
        const std::vector<VexalEngine::Material*>& materials = made.materials;
        AudioSource* own = nullptr;
        if (mixed)
            row->spectrum = NewLive<SpectrumMixer>();
        else
        {
            row->spectrum = NewLive<SpectrumBands>();
            own = row->spectrum->source = Bare<AudioSource>();
        }
        AudioSource* extra = Bare<AudioSource>();
        row->extraSources = AudioSourceList::Create();
        row->extraSources->Add(extra);
        for (AudioSource* source : {own, extra})
            if (source)
                Fake().sources[source] = FakeSource{1.0f, 12.0f, nullptr, true, {}};
        row->OnPulseStart();
        row->OnPulseStart();
        Run(Tweening::kNormalUpdate, 0.5f);

        row->ResetRow();
        EXPECT_EQ(row->nextBar, 0);
        for (int32_t i = 0; i < 2; ++i)
        {
            EXPECT_NEAR(Pose(row->bars->Elements()[i]).localPosition[1], 0.0f, 1e-4f) << i;
            EXPECT_TRUE(Fake().enabled[colliders[i]]) << i;
            EXPECT_NEAR((Fake().colours[{materials[i], kGlowColourProperty}][3]), 1.0f, 1e-4f) << i;
        }
        Run(Tweening::kNormalUpdate, 1.1f);
        for (AudioSource* source : {own, extra})
        {
            if (!source)
                continue;
            EXPECT_NEAR(Fake().sources[source].volume, 0.0f, 1e-4f);
            EXPECT_FALSE(Fake().sources[source].playing);
            EXPECT_EQ(Fake().sources[source].time, 0.0f);
        }
    }
}

TEST_F(GameMusicCourse, ABouncePadThrowsOnlyWhileArmedAndCooledAndFromBelowAlongItsDown)
{
    auto* audio = NewLive<GameAudio>();
    audio->effectPrefabs = GameObjectList::Create();
    GameAudio::Instance = audio;
    auto* pad = Placed<BouncePad>("Pad");
    pad->launchForce = 12.0f;
    pad->bounceCooldown = 0.5f;
    pad->hitParticles = Bare<ParticleSystem>();
    Fake().names[pad->hitParticles] = "Sparks";
    auto* sprite = NewLive<SpriteRenderer>();
    Fake().components[pad] = sprite;
    Fake().spriteColours[sprite] = {1.0f, 0.0f, 0.0f, 0.0f};
    pad->OnStart();
    VexalEngine::GameObject* crate = MakeGameObject("Crate");
    auto* body = AddTo<Rigidbody2D>(crate);
    auto* collider = Bare<Collider2D>();
    Fake().gameObjects[collider] = crate;
    Fake().components[collider] = body;
    Put(crate, 0.0f, -1.0f); // below the pad

    Fake().deltaTime = 0.2f;
    pad->OnUpdate(); // the start's 0.1 s has run out
    pad->OnTriggerEnter2D(collider);
    EXPECT_TRUE(Fake().bodies[body].impulses.empty()) << "disarmed";
    pad->OnPulseStart();
    EXPECT_TRUE(pad->pulsed);
    pad->OnTriggerEnter2D(collider);
    pad->OnTriggerEnter2D(collider);
    EXPECT_EQ(Fake().bodies[body].impulses, (std::vector<std::string>{"-0 -12"})) << "down, and once within the cooldown";
    EXPECT_EQ(CallsStarting("Emit"), (std::vector<std::string>{"Emit Sparks 10"}));
    Fake().deltaTime = 0.6f;
    pad->OnUpdate();
    Put(crate, 0.0f, 1.0f);
    pad->OnTriggerEnter2D(collider);
    EXPECT_EQ(Fake().bodies[body].impulses, (std::vector<std::string>{"-0 -12", "0 12"}));
    pad->OnPulseStart();
    EXPECT_FALSE(pad->pulsed);
}

TEST_F(GameMusicCourse, AHazardLineSwitchesOnEachPulseStartAndNotOnItsEnd)
{
    auto* hazard = Placed<PulseHazardLine>("Hazard");
    auto* collider = Bare<Collider2D>();
    auto* line = NewLive<LineRenderer>();
    Fake().components[hazard] = line;
    Fake().attached[hazard].push_back(collider);
    Fake().materials[line] = Bare<VexalEngine::Material>();
    hazard->spectrum = NewLive<SpectrumBands>();
    hazard->threshold = 0.5f;
    hazard->glowColour = Color{1.0f, 0.5f, 0.0f, 1.0f};
    hazard->intensity = 1.0f;
    hazard->colourLerpSpeed = 50.0f; // deltaTime 0.02: the whole way each frame
    hazard->particleSystems = ParticleSystemList::Create();
    hazard->particleSystems->Add(Bare<ParticleSystem>());
    Fake().names[hazard->particleSystems->get_Item(0)] = "Glints";
    hazard->OnStart();
    const float levels[] = {0.0f, 0.9f, 0.9f, 0.1f, 0.9f, 0.1f, 0.9f};
    const bool on[] = {false, true, true, true, false, false, true};
    for (size_t i = 0; i < std::size(levels); ++i)
    {
        hazard->spectrum->audioBand->Elements()[0] = levels[i];
        hazard->OnUpdate();
        EXPECT_EQ(hazard->pulsed, on[i]) << "frame " << i;
        EXPECT_EQ(Fake().enabled[collider], on[i]) << "frame " << i;
    }
    EXPECT_EQ((Fake().colours[{Fake().materials[line], kGlowColourProperty}]), (std::vector<float>{1.0f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(CallsStarting("Emission"), (std::vector<std::string>{"Emission Glints 1", "Emission Glints 0", "Emission Glints 1"}));
}
} // namespace
} // namespace gametests
