// The kit over real transforms and a real time manager on a virtual clock: each frame runs the
// runner's fixed, normal and late passes as the player loop does.
#include <gtest/gtest.h>
#include <cmath>
#include <optional>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/Runtime.h"
#include "Host/Tween/Tests/PublishedBounce.h"
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Managed/Engine/Tests/TransformTestSupport.h"
#include "Managed/Engine/Time.h"
#include "Managed/Packages/Tween/TweenKit.h"
#include "Managed/Packages/UI/Core/RawImage.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Shaders/ShaderLab/Material.h"

namespace tweentests
{
namespace FieldAttr = vexrt::FieldAttr;
namespace TypeAttr = vexrt::TypeAttr;

// A float a tween reads and writes through delegates, and what its callbacks saw.
#define VX_MEMBERS_FloatBox(F, S, M, X) \
    F(float, value, FieldAttr::Public) \
    F(int32_t, completions, FieldAttr::Public)
class FloatBox : public vexrt::Object
{
    VX_CLASS(FloatBox, vexrt::Object, "TweenTests", "FloatBox", "TweenKitTests.dll", TypeAttr::Public)
    float Get() { return value; }
    void Set(float v) { value = v; }
    void Completed() { ++completions; }
};
} // namespace tweentests

namespace
{
using namespace Tweening;
using tweentests::FloatBox;
using VexalEngine::Vector3;

double s_Now = 0;
double FakeClock() { return s_Now; }
std::vector<std::string> s_Log;
void Listen(const LogEntry& entry, LogType, bool) { s_Log.push_back(entry.message ? entry.message : ""); }

using tweentests::OutBounce;

class TweenKitTest : public managedtests::TransformSceneTest
{
protected:
    static void SetUpTestSuite()
    {
        managedtests::StartEngineForTransforms();
        managedtests::RegisterEngineNatives({"VexalEngine.AnimationCurve::", "VexalEngine.Material::", "VexalEngine.Shader::PropertyToID", "VexalEngine.SpriteRenderer::",
                                             "VexalEngine.Behaviour::", "VexalEngine.DebugLogHandler::Internal_LogException"});
    }
    std::optional<ScopedSlotInstall<TimeSinceStartupFunction>> clockSlot;
    TimeManager* time = nullptr;
    TweenRunner* runner = nullptr;
    int32_t fixedSteps = 0;

    void SetUp() override
    {
        TransformSceneTest::SetUp();
        s_Now = 10.0;
        clockSlot.emplace(gTimeSinceStartup, &FakeClock);
        time = CreateObjectFromCode<TimeManager>();
        time->SetFixedDeltaTime(0.02f);
        SetGlobalManager(kTimeManagerSlot, time);
        time->Update(); // a reset frame, then the fixed first step
        time->Update();
        runner = vexrt::New<TweenRunner>(); // stands for the one the kit makes on first use
        TweenKit::s_Runner = runner;
        TweenKit::followTimeScaleByDefault = false;
        s_Log.clear();
        GetLogListeners().Register(&Listen);
    }
    void TearDown() override
    {
        GetLogListeners().Unregister(&Listen);
        TweenKit::s_Runner = nullptr;
        TweenKit::followTimeScaleByDefault = false;
        DeleteObjectInternal(time);
        SetGlobalManager(kTimeManagerSlot, nullptr);
        clockSlot.reset();
        TransformSceneTest::TearDown();
    }
    void Frame(double seconds = 1.0 / 60.0)
    {
        s_Now += seconds;
        time->Update();
        while (time->StepFixedTime())
        {
            ++fixedSteps;
            runner->FixedUpdate();
        }
        runner->Update();
        runner->LateUpdate();
    }
    VexalEngine::Transform* NewTransform(const char* name, Vector3 position = {})
    {
        auto* transform = MakeBound<VexalEngine::Transform, ::Transform>(name);
        transform->set_position(position);
        return transform;
    }
    static FloatBox* NewBox(float value)
    {
        auto* box = vexrt::New<FloatBox>();
        box->value = value;
        return box;
    }
    static Tween* FloatTween(FloatBox* box, float end, float duration)
    {
        return TweenKit::FloatTo(FloatGetter::Bind<&FloatBox::Get>(box), FloatSetter::Bind<&FloatBox::Set>(box), end, duration)
            ->OnComplete(TweenCallback::Bind<&FloatBox::Completed>(box));
    }
};

TEST_F(TweenKitTest, AOneSecondMoveFollowsItsEaseAtEveryFrameOfA60FpsClock)
{
    VexalEngine::Transform* cube = NewTransform("Cube", {0.0f, 2.0f, 0.0f});
    struct Seen
    {
        float x = -1.0f;
        int32_t calls = 0;
    };
    static Seen seen;
    seen = {};
    auto* callback = TweenCallback::Create(cube, [](vexrt::Object* t) {
        seen.x = static_cast<VexalEngine::Transform*>(t)->get_position().x; // the end is written first
        ++seen.calls;
    });
    TweenKit::MoveTo(cube, {8.0f, 2.0f, 0.0f}, 1.0f)->SetEase(30)->OnComplete(callback)->Play();
    EXPECT_EQ(cube->get_position().x, 0.0f); // nothing moves in the frame the tween is made
    double elapsed = 0;
    for (int frame = 1; frame <= 60; ++frame)
    {
        Frame();
        elapsed += double(VexalEngine::Time::get_deltaTime());
        const Vector3 p = cube->get_position();
        if (frame < 60)
        {
            EXPECT_NEAR(p.x, 8.0 * OutBounce(elapsed), 2e-5) << "frame " << frame;
        }
        EXPECT_EQ(p.y, 2.0f);
        if (frame == 30)
        {
            EXPECT_NEAR(p.x, 6.125f, 1e-4f);
        }
        EXPECT_EQ(seen.calls, frame == 60 ? 1 : 0) << frame;
    }
    EXPECT_EQ(cube->get_position().x, 8.0f);
    EXPECT_EQ(seen.x, 8.0f);
    EXPECT_EQ(runner->LiveCount(), 0);
    Frame();
    EXPECT_EQ(seen.calls, 1);
}

TEST_F(TweenKitTest, ZeroDurationEndsAtTheFirstStepAndTheLaterTweenWinsOnOneProperty)
{
    FloatBox* box = NewBox(1.0f);
    FloatTween(box, 5.0f, 0.0f);
    runner->Update(); // the frame it was made in: its first step is in the next one
    runner->LateUpdate();
    EXPECT_EQ(box->value, 1.0f);
    EXPECT_EQ(box->completions, 0);
    Frame();
    EXPECT_EQ(box->value, 5.0f);
    EXPECT_EQ(box->completions, 1);

    VexalEngine::Transform* mover = NewTransform("Mover");
    TweenKit::MoveTo(mover, {10.0f, 0.0f, 0.0f}, 1.0f)->SetEase(1);
    TweenKit::MoveTo(mover, {-10.0f, 0.0f, 0.0f}, 1.0f)->SetEase(1);
    // Both read their start at the same first step: the later one reads what the earlier wrote.
    double elapsed = 0, start = 0;
    for (int frame = 1; frame <= 30; ++frame)
    {
        Frame();
        elapsed += double(VexalEngine::Time::get_deltaTime());
        if (frame == 1)
            start = 10.0 * elapsed;
        EXPECT_NEAR(mover->get_position().x, start + (-10.0 - start) * elapsed, 1e-4) << frame;
    }
}

TEST_F(TweenKitTest, ASequencePlaysItsTweensInTurnEachFromWhereTheLastEnded)
{
    VexalEngine::Transform* mover = NewTransform("Mover");
    FloatBox* done = NewBox(0.0f);
    Sequence* sequence = TweenKit::NewSequence();
    sequence->Append(TweenKit::MoveTo(mover, {4.0f, 0.0f, 0.0f}, 0.5f)->SetEase(1));
    sequence->Append(TweenKit::MoveYTo(mover, 2.0f, 0.5f)->SetEase(1));
    sequence->OnComplete(TweenCallback::Bind<&FloatBox::Completed>(done))->Play();
    for (int frame = 1; frame <= 15; ++frame)
        Frame();
    EXPECT_NEAR(mover->get_position().x, 2.0f, 1e-3f);
    EXPECT_EQ(mover->get_position().y, 0.0f); // the second has not begun
    for (int frame = 16; frame <= 45; ++frame)
        Frame();
    EXPECT_EQ(mover->get_position().x, 4.0f);
    EXPECT_NEAR(mover->get_position().y, 1.0f, 1e-3f); // it started from where the first ended
    EXPECT_EQ(done->completions, 0);
    for (int frame = 46; frame <= 60; ++frame)
        Frame();
    EXPECT_EQ(mover->get_position().y, 2.0f);
    EXPECT_EQ(done->completions, 1);
    EXPECT_EQ(runner->LiveCount(), 0);

    // A frame that passes the first one's end gives the rest of its time to the next: 0.6 s
    // into two half seconds is 0.1 s of the second.
    Sequence* carried = TweenKit::NewSequence();
    carried->Append(TweenKit::MoveTo(mover, {0.0f, 2.0f, 0.0f}, 0.5f)->SetEase(1));
    carried->Append(TweenKit::MoveYTo(mover, 0.0f, 0.5f)->SetEase(1));
    for (int frame = 1; frame <= 3; ++frame)
        Frame(0.2);
    EXPECT_EQ(mover->get_position().x, 0.0f);
    EXPECT_NEAR(mover->get_position().y, 2.0f - 2.0f * 0.1f / 0.5f, 1e-4f);
}

TEST_F(TweenKitTest, KillsStopWithOrWithoutCompletingAndByTarget)
{
    FloatBox* plain = NewBox(0.0f);
    FloatBox* completed = NewBox(0.0f);
    Tween* stopped = FloatTween(plain, 10.0f, 1.0f)->SetEase(1);
    Tween* finished = FloatTween(completed, 10.0f, 1.0f)->SetEase(1);
    for (int frame = 1; frame <= 6; ++frame)
        Frame();
    stopped->Kill(false);
    finished->Kill(true);
    EXPECT_NEAR(plain->value, 1.0f, 1e-3f);
    EXPECT_EQ(plain->completions, 0);
    EXPECT_EQ(completed->value, 10.0f);
    EXPECT_EQ(completed->completions, 1);
    Frame();
    EXPECT_NEAR(plain->value, 1.0f, 1e-3f); // a killed tween writes nothing more
    EXPECT_FALSE(stopped->IsActive());

    VexalEngine::Transform* a = NewTransform("A");
    VexalEngine::Transform* b = NewTransform("B");
    TweenKit::MoveTo(a, {1.0f, 0.0f, 0.0f}, 1.0f);
    TweenKit::ScaleTo(a, 3.0f, 1.0f);
    TweenKit::MoveTo(b, {1.0f, 0.0f, 0.0f}, 1.0f);
    Frame();
    EXPECT_EQ(TweenKit::KillTweensOf(a, true), 2);
    EXPECT_EQ(a->get_position().x, 1.0f);
    EXPECT_EQ(a->get_localScale().y, 3.0f);
    EXPECT_EQ(TweenKit::KillTweensOf(a, false), 0);
    Frame();
    EXPECT_EQ(runner->LiveCount(), 1);
    EXPECT_GT(b->get_position().x, 0.0f);
    EXPECT_LT(b->get_position().x, 1.0f);
}

TEST_F(TweenKitTest, ATweenOfADestroyedObjectEndsQuietlyAtItsNextStep)
{
    VexalEngine::Transform* doomed = NewTransform("Doomed");
    FloatBox* calls = NewBox(0.0f);
    TweenKit::MoveTo(doomed, {5.0f, 0.0f, 0.0f}, 1.0f)->OnComplete(TweenCallback::Bind<&FloatBox::Completed>(calls));
    Tween* completedAtOnce = TweenKit::ScaleTo(doomed, 2.0f, 1.0f)->OnComplete(TweenCallback::Bind<&FloatBox::Completed>(calls));
    const int32_t doomedObject = gameObjects.back();
    Frame();
    DestroyObjectHighLevel(::Object::IDToPointer(doomedObject));
    s_Log.clear();
    completedAtOnce->Complete(true); // before its next step: nothing left to write to, no callback
    EXPECT_FALSE(completedAtOnce->IsActive());
    Frame();
    // A shortcut handed no object at all is as quiet.
    TweenKit::MoveTo(nullptr, {1.0f, 0.0f, 0.0f}, 1.0f)->OnComplete(TweenCallback::Bind<&FloatBox::Completed>(calls));
    Frame();
    EXPECT_EQ(runner->LiveCount(), 0);
    EXPECT_EQ(calls->completions, 0);
    EXPECT_TRUE(s_Log.empty()) << s_Log.front();
}

TEST_F(TweenKitTest, EachUpdateTypeAdvancesInItsOwnPassByScaledOrUnscaledTime)
{
    struct Case
    {
        int32_t type;
        bool independent;
    };
    const Case cases[] = {{kNormalUpdate, true}, {kNormalUpdate, false}, {kLateUpdate, true}, {kLateUpdate, false}, {kFixedUpdate, true}};
    std::vector<FloatBox*> boxes;
    VexalEngine::Time::set_timeScale(0.5f);
    for (const Case& c : cases)
    {
        boxes.push_back(NewBox(0.0f));
        FloatTween(boxes.back(), 100.0f, 100.0f)->SetEase(1)->SetUpdate(c.type, c.independent);
    }
    fixedSteps = 0;
    Frame(0.1);
    EXPECT_NEAR(boxes[0]->value, 0.1f, 1e-4f);
    EXPECT_NEAR(boxes[1]->value, 0.05f, 1e-4f);
    EXPECT_NEAR(boxes[2]->value, 0.1f, 1e-4f);
    EXPECT_NEAR(boxes[3]->value, 0.05f, 1e-4f);
    EXPECT_GT(fixedSteps, 0);
    EXPECT_NEAR(boxes[4]->value, 0.02f * float(fixedSteps), 1e-4f);
    // At time scale 0 only the tweens independent of it go on (the pause screen's case).
    VexalEngine::Time::set_timeScale(0.0f);
    const float scaledBefore = boxes[1]->value;
    Frame(0.1);
    EXPECT_NEAR(boxes[0]->value, 0.2f, 1e-4f);
    EXPECT_EQ(boxes[1]->value, scaledBefore);
    // The kit's setting makes new tweens follow the time scale.
    TweenKit::followTimeScaleByDefault = true;
    FloatBox* follower = NewBox(0.0f);
    FloatTween(follower, 1.0f, 1.0f)->SetEase(1);
    Frame(0.1);
    EXPECT_EQ(follower->value, 0.0f);
    VexalEngine::Time::set_timeScale(1.0f);
}

TEST_F(TweenKitTest, ACurveEasesInPlaceOfTheNumberAndIsReadAtTheEndToo)
{
    FloatBox* box = NewBox(1.0f);
    // Rises to 2 at t = 1: the tween ends at start + 2 x (end - start).
    FloatTween(box, 3.0f, 0.5f)->SetEase(VexalEngine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 2.0f));
    double elapsed = 0;
    for (int frame = 1; frame < 30; ++frame)
    {
        Frame();
        elapsed += double(VexalEngine::Time::get_deltaTime());
        EXPECT_NEAR(box->value, 1.0 + 2.0 * 2.0 * elapsed / 0.5, 1e-4) << frame;
    }
    Frame();
    EXPECT_NEAR(box->value, 5.0f, 1e-5f);
    EXPECT_EQ(box->completions, 1);
}

TEST_F(TweenKitTest, RotateModesTurnTheShortWayOrThroughTheEulerValues)
{
    VexalEngine::Transform* shortWay = NewTransform("Short");
    VexalEngine::Transform* longWay = NewTransform("Long");
    VexalEngine::Transform* upWay = NewTransform("Up"); // 350 to 10: the short way is up through 360
    shortWay->set_eulerAngles({0.0f, 0.0f, 10.0f});
    longWay->set_eulerAngles({0.0f, 0.0f, 10.0f});
    upWay->set_eulerAngles({0.0f, 0.0f, 350.0f});
    TweenKit::RotateTo(shortWay, {0.0f, 0.0f, 350.0f}, 1.0f, 0)->SetEase(1);
    TweenKit::RotateTo(longWay, {0.0f, 0.0f, 350.0f}, 1.0f, 1)->SetEase(1);
    TweenKit::RotateTo(upWay, {0.0f, 0.0f, 10.0f}, 1.0f, 0)->SetEase(1);
    for (int frame = 1; frame <= 30; ++frame)
        Frame();
    for (VexalEngine::Transform* turned : {shortWay, upWay})
    {
        const float z = turned->get_eulerAngles().z;
        EXPECT_NEAR(std::fmin(z, 360.0f - z), 0.0f, 0.05f); // through 0, not 180
    }
    EXPECT_NEAR(longWay->get_eulerAngles().z, 180.0f, 0.05f);
    for (int frame = 31; frame <= 60; ++frame)
        Frame();
    EXPECT_NEAR(shortWay->get_eulerAngles().z, 350.0f, 1e-3f);
    EXPECT_NEAR(upWay->get_eulerAngles().z, 10.0f, 1e-3f);
    EXPECT_NEAR(longWay->get_eulerAngles().z, 350.0f, 1e-3f);
}

TEST_F(TweenKitTest, AShakeRepeatsExactlyFromTheSameSeedAndEndsAtItsStart)
{
    auto path = [&](uint32_t made) {
        VexalEngine::Transform* camera = NewTransform("Camera", {1.0f, 2.0f, -10.0f});
        TweenKit::s_TweensMade = made;
        Tween* shake = TweenKit::ShakePosition(camera, 0.25f, {10.0f, 10.0f, 10.0f}, 20.0f, 90.0f, false, true)->SetUpdate(kLateUpdate);
        EXPECT_NE(shake, nullptr);
        std::vector<float> seen;
        for (int frame = 1; frame <= 15; ++frame)
        {
            Frame();
            const Vector3 p = camera->get_position();
            seen.insert(seen.end(), {p.x, p.y, p.z});
        }
        const Vector3 end = camera->get_position();
        EXPECT_EQ(end.x, 1.0f);
        EXPECT_EQ(end.y, 2.0f);
        EXPECT_EQ(end.z, -10.0f);
        return seen;
    };
    const std::vector<float> first = path(41);
    EXPECT_EQ(path(41), first);
    EXPECT_NE(path(42), first);
    float furthest = 0.0f;
    for (size_t i = 0; i < first.size(); i += 3)
        furthest = std::fmax(furthest, std::fabs(first[i] - 1.0f));
    EXPECT_GT(furthest, 1.0f); // it did shake

    managedtests::Journal().clear();
    EXPECT_EQ(TweenKit::ShakePosition(NewTransform("Still"), 0.0f, {10.0f, 10.0f, 10.0f}, 0.0f, 90.0f, false, true), nullptr);
    const std::string said = managedtests::TakeJournal();
    EXPECT_NE(said.find("TweenKit: a shake needs a duration above 0"), std::string::npos) << said;
    EXPECT_EQ(runner->LiveCount(), 0);
}

TEST_F(TweenKitTest, ColoursOfAMaterialPropertyAndOfASpriteRendererMoveToTheirEnds)
{
    auto* material = vexrt::New<VexalEngine::Material>();
    ::Material* nativeMaterial = static_cast<::Material*>(ProduceObjectOfClass<::Material>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(nativeMaterial);
    Scripting::ConnectScriptingWrapperToObject(material, nativeMaterial);
    vexrt::String* glow = vexrt::NewStringUTF8("_Glow");
    material->SetColor(glow, {0.0f, 0.0f, 0.0f, 1.0f});
    auto* renderer = vexrt::New<VexalEngine::SpriteRenderer>();
    ::SpriteRenderer* nativeRenderer = static_cast<::SpriteRenderer*>(ProduceObjectOfClass<::SpriteRenderer>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(nativeRenderer);
    Scripting::ConnectScriptingWrapperToObject(renderer, nativeRenderer);
    renderer->set_color({1.0f, 1.0f, 1.0f, 1.0f});
    TweenKit::ColorTo(material, glow, {1.0f, 0.5f, 0.25f, 0.0f}, 0.5f)->SetEase(1);
    TweenKit::ColorTo(renderer, {0.0f, 0.0f, 0.0f, 0.0f}, 0.5f)->SetEase(1);
    double elapsed = 0;
    for (int frame = 1; frame < 30; ++frame)
    {
        Frame();
        elapsed += double(VexalEngine::Time::get_deltaTime());
    }
    const double t = elapsed / 0.5;
    const VexalEngine::Color midway = material->GetColor(glow), faded = renderer->get_color();
    EXPECT_NEAR(midway.r, t, 1e-4);
    EXPECT_NEAR(midway.g, 0.5 * t, 1e-4);
    EXPECT_NEAR(midway.a, 1.0 - t, 1e-4);
    EXPECT_NEAR(faded.g, 1.0 - t, 1e-4);
    Frame();
    EXPECT_EQ(material->GetColor(glow).b, 0.25f);
    EXPECT_EQ(renderer->get_color().a, 0.0f);
    EXPECT_EQ(runner->LiveCount(), 0);
    DestroyObjectHighLevel(nativeMaterial);
    DestroyObjectHighLevel(nativeRenderer);
}

// The graphic sits on an inactive object, so its colour changes mark nothing for a canvas.
TEST_F(TweenKitTest, AUIGraphicsColourMovesToItsEnd)
{
    auto* panel = vexrt::New<VexalEngine::GameObject>();
    panel->CtorNamed(vexrt::NewStringUTF8("Panel"));
    panel->SetActive(false);
    auto* image = panel->AddComponent<VexalEngine::UI::RawImage>();
    ASSERT_NE(image, nullptr);
    image->set_color({1.0f, 1.0f, 1.0f, 1.0f});
    TweenKit::ColorTo(image, {0.0f, 0.5f, 1.0f, 0.0f}, 0.5f)->SetEase(1);
    double elapsed = 0;
    for (int frame = 1; frame < 30; ++frame)
    {
        Frame();
        elapsed += double(VexalEngine::Time::get_deltaTime());
    }
    const double t = elapsed / 0.5;
    const VexalEngine::Color midway = image->get_color();
    EXPECT_NEAR(midway.r, 1.0 - t, 1e-4);
    EXPECT_NEAR(midway.g, 1.0 - 0.5 * t, 1e-4);
    EXPECT_EQ(midway.b, 1.0f);
    EXPECT_NEAR(midway.a, 1.0 - t, 1e-4);
    Frame();
    EXPECT_EQ(image->get_color().g, 0.5f);
    EXPECT_EQ(image->get_color().a, 0.0f);
    EXPECT_EQ(runner->LiveCount(), 0);
    DestroyObjectHighLevel(static_cast<::Object*>(panel->GetCachedPtr()));
}

TEST_F(TweenKitTest, AYoyoGoesOutAndBackAndCallsBackOnceAtTheEnd)
{
    FloatBox* box = NewBox(2.0f);
    FloatTween(box, 4.0f, 0.25f)->SetEase(1)->SetLoops(2, 1);
    for (int frame = 1; frame <= 15; ++frame)
        Frame();
    EXPECT_NEAR(box->value, 4.0f, 0.15f); // at the turn
    EXPECT_EQ(box->completions, 0);
    for (int frame = 16; frame <= 31; ++frame)
        Frame();
    EXPECT_EQ(box->value, 2.0f);
    EXPECT_EQ(box->completions, 1);
}

TEST_F(TweenKitTest, ACompletionCallbackThatRaisesEndsOnlyItsOwnTween)
{
    FloatBox* failing = NewBox(0.0f);
    Tween* broken = TweenKit::FloatTo(FloatGetter::Bind<&FloatBox::Get>(failing), FloatSetter::Bind<&FloatBox::Set>(failing), 1.0f, 0.25f)
                        ->OnComplete(TweenCallback::Create(failing, [](vexrt::Object*) { vexrt::RaiseNullReference(); }));
    FloatBox* after = NewBox(0.0f);
    FloatTween(after, 1.0f, 0.25f); // registered after the failing one: steps later in the same pass
    FloatBox* longer = NewBox(0.0f);
    FloatTween(longer, 1.0f, 0.5f);
    for (int frame = 1; frame <= 16; ++frame)
        Frame();
    EXPECT_FALSE(broken->IsActive());
    EXPECT_EQ(failing->value, 1.0f);
    EXPECT_EQ(after->completions, 1);
    ASSERT_EQ(s_Log.size(), 1u);
    EXPECT_NE(s_Log[0].find("NullReferenceException"), std::string::npos) << s_Log[0];
    for (int frame = 17; frame <= 32; ++frame)
        Frame();
    EXPECT_EQ(longer->value, 1.0f);
    EXPECT_EQ(longer->completions, 1);
}

// The tweens and their delegates are reachable only through the runner's managed list: a
// collection each frame must lose none of them.
TEST_F(TweenKitTest, AThousandLiveTweensSurviveCollectionsEveryFrame)
{
    static std::vector<float> ends;
    ends.clear();
    for (int i = 0; i < 1000; ++i)
    {
        FloatBox* box = NewBox(float(i));
        TweenKit::FloatTo(FloatGetter::Bind<&FloatBox::Get>(box), FloatSetter::Bind<&FloatBox::Set>(box), float(i) + 1000.0f, 0.25f)
            ->SetEase(i % host::tween::kEaseCount)
            ->OnComplete(TweenCallback::Create(box, [](vexrt::Object* b) { ends.push_back(static_cast<FloatBox*>(b)->value); }));
    }
    for (int frame = 1; frame <= 16; ++frame)
    {
        vexrt::Collect();
        Frame();
    }
    vexrt::Collect();
    ASSERT_EQ(ends.size(), 1000u);
    for (size_t i = 0; i < ends.size(); ++i)
        ASSERT_EQ(ends[i], float(i) + 1000.0f) << i;
    EXPECT_EQ(runner->LiveCount(), 0);
    EXPECT_EQ(runner->Tweens()->get_Count(), 0);
}
} // namespace
