#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/DSP.h"
#include "Host/Audio/System.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/ScriptBufferPool.h"
#include "Modules/Audio/Tests/AudioSceneTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace audiofiltertests
{
using namespace vexrt;

// The gate a filter read can be held at, so a test can act while the mixer is inside it.
struct ReadGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false, entered = false, proceed = false, finished = false;
};
inline ReadGate* gGate = nullptr;

#define VX_MEMBERS_Doubler(F, S, M, X) \
    S(int32_t, s_Reads, FieldAttr::Public) \
    M("OnAudioFilterRead", &Doubler::OnAudioFilterRead, MethodAttr::Public)
class Doubler : public fakeengine::MonoBehaviour
{
    VX_CLASS(Doubler, fakeengine::MonoBehaviour, "Game", "Doubler", "AudioFilterTests.dll", TypeAttr::Public)
    void OnAudioFilterRead(ArrayOf<float>* data, int32_t)
    {
        s_Reads++;
        for (float& sample : *data)
            sample *= 2;
        if (ReadGate* gate = gGate; gate && gate->hold)
        {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->entered = true;
            gate->changed.notify_all();
            gate->changed.wait(lock, [gate] { return gate->proceed; });
            gate->finished = true;
        }
    }
};

// Doubles the block, then fails.
#define VX_MEMBERS_Thrower(F, S, M, X) M("OnAudioFilterRead", &Thrower::OnAudioFilterRead, MethodAttr::Public)
class Thrower : public fakeengine::MonoBehaviour
{
    VX_CLASS(Thrower, fakeengine::MonoBehaviour, "Game", "Thrower", "AudioFilterTests.dll", TypeAttr::Public)
    void OnAudioFilterRead(ArrayOf<float>* data, int32_t)
    {
        for (float& sample : *data)
            sample *= 2;
        Raise<InvalidOperationException>("filter failed");
    }
};
} // namespace audiofiltertests

namespace
{
using namespace audiotests;
using audiofiltertests::Doubler;

class AudioFilterTest : public AudioSceneTest
{
protected:
    void SetUp() override
    {
        if (!IsScriptingRuntimeStarted())
            InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);
        scripts = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
        RegisterNewObject(scripts);
        for (const char* assembly : {"VexalEngine.dll", "VexalEngine.CoreModule.dll", "AudioFilterTests.dll"})
        {
            scripts->GetAssemblyNames().push_back(core::string(assembly));
            scripts->GetAssemblyTypes().push_back(2);
        }
        scripts->InitAfterLoad(0);
        AudioSceneTest::SetUp();
        Doubler::s_Reads = 0;
    }
    void TearDown() override
    {
        AudioSceneTest::TearDown();
        DeleteObjectInternal(scripts);
    }
    MonoBehaviour& AttachDoubler(GameObject& go, const char* script = "Doubler")
    {
        MonoBehaviour* b = CreateObjectFromCode<MonoBehaviour>();
        ScriptingClassPtr klass = FindScriptingClass("AudioFilterTests.dll", "Game", script);
        EXPECT_NE(klass, nullptr);
        b->GetManagedReference().SetScriptFromClass(*b, klass, nullptr);
        go.AddComponentInternal(b);
        return *b;
    }
    static AudioCustomFilter& FilterOf(MonoBehaviour& b) { return *static_cast<AudioCustomFilter*>(b.GetAudioFilter()); }
    // A 2D source playing a looping constant clip.
    AudioSource& PlayingSource(GameObject& go, float value)
    {
        AudioSource& source = *go.QueryComponent<AudioSource>();
        Blend(source, 0);
        source.SetClip(&Clip(value, size_t(rate)));
        source.Play();
        manager->Update();
        return source;
    }

    AudioModule module;
    ScopedSlotInstall<IAudio> installed{gIAudio, &module};
    MonoManager* scripts = nullptr;
};

TEST_F(AudioFilterTest, AScriptFilterDoublesEverySampleHeard)
{
    GameObject& go = Make("source", "AudioSource");
    MonoBehaviour& doubler = AttachDoubler(go);
    ASSERT_NE(doubler.GetAudioFilter(), nullptr);
    AudioSource& source = PlayingSource(go, 0.25f);
    ASSERT_NE(manager->PeekScriptBufferPool(), nullptr);
    int maxInputChannels = 0;
    system->getSoftwareFormat(nullptr, nullptr, nullptr, &maxInputChannels, nullptr, nullptr);
    EXPECT_EQ(manager->PeekScriptBufferPool()->GetFilterCapacity(), int(blockLength) * std::max(channels, maxInputChannels));
    const std::vector<float> out = Render(2);
    EXPECT_EQ(Doubler::s_Reads, 2);
    for (size_t i : {size_t(0), size_t(1), out.size() - 1})
        EXPECT_NEAR(out[i], Centred(0.5f), 1e-6) << i;

    // Disabled: the block passes as it came, and leaving the manager bypasses the DSP.
    doubler.SetEnabled(false);
    bool bypass = false;
    FilterOf(doubler).GetDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    EXPECT_NEAR(Render(1)[0], Centred(0.25f), 1e-6);
    EXPECT_EQ(Doubler::s_Reads, 2);
    // With BypassEffects the dry group skips the wet group's filters.
    doubler.SetEnabled(true);
    source.m_BypassEffects = true;
    source.ApplyParameters();
    EXPECT_NEAR(Render(1)[0], Centred(0.25f), 1e-6);
}

TEST_F(AudioFilterTest, ThePoolIsRemadeWhenScriptsLoadAndWhenTheConfigurationChanges)
{
    // Scripts loaded before this manager existed: no pool until the next load or first filter.
    ASSERT_EQ(manager->PeekScriptBufferPool(), nullptr);
    int maxInputChannels = 0;
    system->getSoftwareFormat(nullptr, nullptr, nullptr, &maxInputChannels, nullptr, nullptr);
    const int widest = std::max(channels, maxInputChannels);
    GetDidLoadScriptingClassesCallbacks().Invoke();
    ScriptBufferPool* pool = manager->PeekScriptBufferPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetFilterCapacity(), int(blockLength) * widest);
    ScriptingArrayPtr first = pool->SizeFilterArray(uint32_t(pool->GetFilterCapacity()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(first), uint32_t(blockLength) * uint32_t(widest));
    GetDidLoadScriptingClassesCallbacks().Invoke();
    EXPECT_EQ(manager->PeekScriptBufferPool(), pool);
    EXPECT_NE(pool->SizeFilterArray(1), first); // a new array every time

    // A restart with another buffer length sizes the array to it.
    manager->m_RequestedDSPBufferSize = int32_t(blockLength * 2);
    manager->InitAfterLoad(0);
    unsigned int length = 0;
    system->getDSPBufferSize(&length, nullptr);
    ASSERT_EQ(length, blockLength * 2);
    EXPECT_EQ(manager->PeekScriptBufferPool(), pool);
    EXPECT_EQ(pool->GetFilterCapacity(), int(length) * widest);
    EXPECT_EQ(pool->SizeFilterArray(uint32_t(length) * uint32_t(widest) + 1), nullptr);
}

TEST_F(AudioFilterTest, ABlockWhoseScriptRaisesIsHeardUnfiltered)
{
    GameObject& go = Make("source", "AudioSource");
    AttachDoubler(go, "Thrower");
    PlayingSource(go, 0.25f);
    ScopedLogCapture log;
    const std::vector<float> out = Render(2);
    EXPECT_NEAR(out[0], Centred(0.25f), 1e-6);
    EXPECT_NEAR(out.back(), Centred(0.25f), 1e-6); // not the unit's previous block either
    EXPECT_EQ(log.Count("filter failed"), 2);
}

TEST_F(AudioFilterTest, AReadLargerThanThePoolPassesThroughAndLogsOnce)
{
    GameObject& go = Make("source", "AudioSource");
    MonoBehaviour& doubler = AttachDoubler(go);
    PlayingSource(go, 0.25f);
    AudioCustomFilter& filter = FilterOf(doubler);
    audio::DSP* dsp = filter.GetDSP();
    // Drive the read callback directly with one frame more than the pool holds.
    const size_t frames = size_t(manager->PeekScriptBufferPool()->GetFilterCapacity() / channels) + 1;
    std::vector<float> in(frames * channels, 0.125f), out(frames * channels, 0.0f);
    audio::DSP_STATE state{dsp, nullptr, 0};
    ScopedLogCapture log;
    auto read = &AudioCustomFilter::ReadCallback;
    EXPECT_EQ(read(&state, in.data(), out.data(), unsigned(frames), channels, channels), audio::OK);
    EXPECT_EQ(read(&state, in.data(), out.data(), unsigned(frames), channels, channels), audio::OK);
    EXPECT_EQ(out, in);
    EXPECT_EQ(Doubler::s_Reads, 0);
    EXPECT_EQ(log.Count("A script filter was asked for more samples than its buffer holds"), 1);
}

TEST_F(AudioFilterTest, ReleasingAFilterWaitsForTheReadUnderWay)
{
    GameObject& go = Make("source", "AudioSource");
    MonoBehaviour& doubler = AttachDoubler(go);
    PlayingSource(go, 0.25f);
    audio::DSP_STATE state{FilterOf(doubler).GetDSP(), nullptr, 0};
    audiofiltertests::ReadGate gate;
    gate.hold = true;
    audiofiltertests::gGate = &gate;
    // A read on another thread, held inside the script; the kit's own mixing stays out of it.
    std::vector<float> in(size_t(blockLength) * channels, 0.125f), out(in.size(), 0.0f);
    std::thread mixer([&] { AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), blockLength, channels, channels); });
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.changed.wait(lock, [&] { return gate.entered; });
        gate.proceed = true;
        gate.changed.notify_all();
    }
    FilterOf(doubler).Release(); // returns only once the read is done with the filter
    EXPECT_TRUE(gate.finished);
    mixer.join();
    audiofiltertests::gGate = nullptr;
    EXPECT_EQ(out[0], 0.25f); // the read under way wrote its block
    EXPECT_EQ(FilterOf(doubler).GetDSP(), nullptr);
    EXPECT_NEAR(Render(1)[0], Centred(0.25f), 1e-6); // the released filter is out of the chain
    EXPECT_EQ(Doubler::s_Reads, 1);
}

TEST_F(AudioFilterTest, AListenerTakesFiltersTheSourceOnItsObjectDoesNotPlay)
{
    // A listener's filters go to the head of the ignore-volume effects group.
    GameObject& ear = Make("ear", "AudioListener");
    MonoBehaviour& earFilter = AttachDoubler(ear);
    ear.QueryComponent<AudioListener>()->ApplyFilters();
    audio::DSP* input = nullptr;
    audio::DSP* head = nullptr;
    manager->GetChannelGroup_FX_IgnoreVolume()->getDSPHead(&head);
    head->getInput(0, &input, nullptr);
    EXPECT_EQ(input, FilterOf(earFilter).GetDSP());
    EXPECT_EQ(FilterOf(earFilter).m_Listener, ear.QueryComponent<AudioListener>());

    // A clipless source plays its object's script filter; the listener then leaves it there.
    const char* both[] = {"Transform", "AudioSource", "AudioListener", nullptr};
    GameObject& go = CreateGameObject("both", both);
    objects.push_back(&go);
    MonoBehaviour& played = AttachDoubler(go);
    AudioSource& source = *go.QueryComponent<AudioSource>();
    source.Play();
    ASSERT_EQ(source.GetPlayedFilter(), &FilterOf(played));
    ScopedLogCapture log;
    go.QueryComponent<AudioListener>()->ApplyFilters();
    go.QueryComponent<AudioListener>()->ApplyFilters();
    EXPECT_EQ(log.Count("GameObject has both an AudioSource and an AudioListener attached."), 2);
    EXPECT_EQ(FilterOf(played).m_Listener, nullptr);
    EXPECT_EQ(FilterOf(played).m_PlayedBy, &source);
}

TEST_F(AudioFilterTest, SourcesUseTheMostRecentlyAddedListener)
{
    AudioListener& near = *Make("near", "AudioListener", Vector3f(0, 0, 0)).QueryComponent<AudioListener>();
    AudioListener& far = *Make("far", "AudioListener", Vector3f(0, 0, 30)).QueryComponent<AudioListener>();
    AudioSource& source = *Make("source", "AudioSource", Vector3f(0, 0, 10)).QueryComponent<AudioSource>();
    near.Update();
    far.Update();
    source.ComputeUpdateRecord();
    EXPECT_FLOAT_EQ(source.GetUpdateRecord().distance, 20);
    far.SetEnabled(false);
    source.ComputeUpdateRecord();
    EXPECT_FLOAT_EQ(source.GetUpdateRecord().distance, 10);
    EXPECT_EQ(GetCurrentAudioListener(), &near);
}

TEST_F(AudioFilterTest, AListenerScaledToZeroStillReportsUnitAxes)
{
    GameObject& go = Make("ear", "AudioListener", Vector3f(1, 2, 3));
    go.QueryComponent<Transform>()->SetLocalScale(Vector3f(0, 0, 0));
    go.QueryComponent<AudioListener>()->Update();
    audio::VECTOR position{}, velocity{}, forward{}, up{};
    system->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
    EXPECT_FLOAT_EQ(position.z, 3);
    EXPECT_FLOAT_EQ(up.y, 1);
    EXPECT_FLOAT_EQ(forward.z, 1);
    // A mirrored axis points the other way.
    go.QueryComponent<Transform>()->SetLocalScale(Vector3f(1, -1, 1));
    go.QueryComponent<AudioListener>()->Update();
    system->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
    EXPECT_FLOAT_EQ(up.y, -1);
}
} // namespace

namespace
{
TEST_F(AudioFilterTest, AScriptFiltersBypassSurvivesAKitRestart)
{
    // Two filters on objects of their own, one set to run and one to stay bypassed.
    MonoBehaviour& running = AttachDoubler(Make("running", "Transform"));
    MonoBehaviour& bypassed = AttachDoubler(Make("bypassed", "Transform"));
    ASSERT_NE(FilterOf(running).GetOrCreateDSP(), nullptr);
    ASSERT_NE(FilterOf(bypassed).GetOrCreateDSP(), nullptr);
    FilterOf(running).GetDSP()->setBypass(false);
    FilterOf(bypassed).GetDSP()->setBypass(true);

    manager->ReloadFMOD();
    bool bypass = true;
    ASSERT_NE(FilterOf(running).GetDSP(), nullptr) << "every script filter gets its DSP back";
    FilterOf(running).GetDSP()->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    ASSERT_NE(FilterOf(bypassed).GetDSP(), nullptr);
    FilterOf(bypassed).GetDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
}
} // namespace

namespace
{
TEST_F(AudioFilterTest, AFixedRateListenerMovesTheKitsEarOnlyInTheFixedUpdate)
{
    GameObject& go = Make("ear", "AudioListener", Vector3f(4, 0, 0));
    go.QueryComponent<AudioListener>()->m_VelocityUpdateMode = kVelocityUpdateFixed;
    const float* matrix = manager->GetListenerSpatialData().listenerMatrix;
    audio::VECTOR position{}, velocity{}, forward{}, up{};
    manager->Update();
    system->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
    EXPECT_EQ(position.x, 0);
    EXPECT_EQ(matrix[12], 0); // still the identity
    manager->FixedUpdate();
    system->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
    EXPECT_FLOAT_EQ(position.x, 4);
    EXPECT_FLOAT_EQ(matrix[12], -4); // world to listener: the translation undone
}
} // namespace

namespace
{
TEST_F(AudioFilterTest, AnAddedListenerSetsTheKitsEarAtOnceWithoutAVelocityJump)
{
    GameObject& go = Make("ear", "AudioListener", Vector3f(4, 0, 0));
    AudioListener& listener = *go.QueryComponent<AudioListener>();
    listener.SetEnabled(false); // moved while out of the manager
    listener.SetEnabled(true);
    audio::VECTOR position{}, velocity{}, forward{}, up{};
    system->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
    EXPECT_FLOAT_EQ(position.x, 4);
    EXPECT_EQ(velocity.x, 0);
}

TEST_F(AudioFilterTest, ANewFilterUnitStartsBypassed)
{
    GameObject& go = Make("source", "AudioSource");
    AudioCustomFilter& filter = FilterOf(AttachDoubler(go));
    filter.Release();
    ASSERT_EQ(filter.GetDSP(), nullptr);
    audio::DSP* dsp = filter.GetOrCreateDSP();
    ASSERT_NE(dsp, nullptr);
    bool bypass = false;
    dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass); // until its behaviour joins its manager
}
} // namespace
