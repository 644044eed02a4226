// The managed audio classes over the engine's audio manager on the manual output: what the
// wrappers pass on, the entry points native code calls, and the module's class table.
#include <cmath>
#include <gtest/gtest.h>
#include "Modules/Audio/Tests/AudioSceneTestSupport.h" // before the log macros: the kit names a function as one of them
#include "Managed/Engine/Audio/Audio.h"
#include "Managed/Engine/Audio/AudioMixer.h"
#include "Managed/Engine/Audio/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

using namespace moduletests;
namespace VE = VexalEngine;

namespace
{
class AudioManagedTest : public audiotests::AudioSceneTest
{
protected:
    static void SetUpTestSuite() { StartEngineForManagedModules(); }
    void SetUp() override
    {
        AudioSceneTest::SetUp();
        native = Make("source", "AudioSource").QueryComponent<::AudioSource>();
        Blend(*native, 0); // heard in 2D: centred, at full level
        source = WrapperOf<VE::AudioSource>(native);
    }
    void TearDown() override
    {
        // The extension manager's list is the managed module's static: no case leaves one behind.
        if (VE::AudioExtensionManager::extensionsToUpdate != nullptr)
            VE::AudioExtensionManager::extensionsToUpdate->Clear();
        VE::AudioExtensionManager::nextStopIndex = 0;
        AudioSceneTest::TearDown();
    }
    VE::AudioClip* ManagedClip(float value) { return WrapperOf<VE::AudioClip>(&Clip(value, size_t(rate))); }
    static VE::FloatArray* Floats(int32_t count, float value)
    {
        auto* array = VE::FloatArray::New(count);
        for (float& f : *array)
            f = value;
        return array;
    }
    ::AudioSource* native = nullptr;
    VE::AudioSource* source = nullptr;
};

TEST_F(AudioManagedTest, AOneShotWithTheClipAlonePlaysAtFullScale)
{
    ASSERT_EQ(source->GetClass(), vexrt::ClassOf<VE::AudioSource>());
    struct Case
    {
        bool scaled;
        float scale;
    } cases[] = {{false, 1.0f}, {true, 0.5f}, {true, 1.0f}};
    for (const Case& c : cases)
    {
        VE::AudioClip* clip = ManagedClip(0.5f);
        if (c.scaled)
            source->PlayOneShot(clip, c.scale);
        else
            source->PlayOneShot(clip);
        manager->Update();
        const std::vector<float> mix = Render(1);
        EXPECT_NEAR(mix[0], Centred(0.5f * c.scale), 1e-6) << c.scale;
        native->Stop(true);
        manager->Update();
        Render(1);
    }
    source->PlayOneShot(nullptr); // plays nothing, raises nothing
    auto* orphan = vexrt::New<VE::AudioSource>();
    EXPECT_EQ(ClassName(Raised([&] { orphan->get_volume(); })), "System.NullReferenceException");
}

TEST_F(AudioManagedTest, ScheduledTimesOfZeroAndBelowPlayAtOnce)
{
    source->set_clip(ManagedClip(0.25f));
    EXPECT_EQ(source->get_clip()->get_frequency(), rate);
    EXPECT_EQ(source->get_clip()->get_samples(), rate);
    for (double time : {0.0, -1.0})
    {
        source->PlayScheduled(time);
        manager->Update();
        EXPECT_FALSE(native->HasScheduledStart()) << time;
        EXPECT_TRUE(source->get_isPlaying()) << time;
        source->Stop();
        manager->Update();
        EXPECT_FALSE(source->get_isPlaying());
    }
    ScopedLogCapture log;
    source->Play();
    EXPECT_EQ(log.Count("deprecated"), 0);
    source->PlayScheduled(VE::AudioSettings::get_dspTime() + 1.0);
    manager->Update();
    EXPECT_TRUE(native->HasScheduledStart());
    EXPECT_EQ(VE::AudioSettings::get_outputSampleRate(), rate);
}

TEST_F(AudioManagedTest, OutputAndSpectrumLengthsAreTheNativeSidesToRefuse)
{
    struct Case
    {
        int32_t length;
        bool spectrum;
        const char* logged;
    } cases[] = {
        {16384, false, nullptr},
        {16385, false, "AudioListener.GetOutputData failed; Length of sample buffer must be smaller than or equal to 16384."},
        {64, true, nullptr},
        {8192, true, nullptr},
        {100, true, "AudioSource.GetSpectrumData failed; Length of sample buffer must be a power of two between 64 and 8192."},
        {32, true, "AudioSource.GetSpectrumData failed; Length of sample buffer must be a power of two between 64 and 8192."},
    };
    for (const Case& c : cases)
    {
        VE::FloatArray* samples = Floats(c.length, 7.0f);
        ScopedLogCapture log;
        if (c.spectrum)
            source->GetSpectrumData(samples, 0, VE::FFTWindow::Hanning);
        else
            source->GetOutputData(samples, 0);
        if (c.logged)
        {
            EXPECT_EQ(log.Count(c.logged), 1) << c.length;
            EXPECT_EQ(samples->Elements()[0], 7.0f) << c.length; // left as it was
        }
        else
            EXPECT_EQ(log.lines.size(), 0u) << c.length << (log.lines.empty() ? "" : log.lines[0]);
    }
}

// A managed target that records what a stream callback was handed.
struct Recorder : vexrt::Object
{
    static inline int32_t calls = 0;
    static inline int32_t lastPosition = 0;
    static void Fill(vexrt::Object*, VE::FloatArray* data)
    {
        ++calls;
        for (float& f : *data)
            f = 0.75f;
    }
    static void Seek(vexrt::Object*, int32_t position) { lastPosition = position; }
    static inline std::vector<int> order;
    static void First(vexrt::Object*, bool changed) { order.push_back(changed ? 1 : -1); }
    static void Second(vexrt::Object*, bool changed) { order.push_back(changed ? 2 : -2); }
};

TEST_F(AudioManagedTest, StreamEntryPointsCallOnlyWhatIsSet)
{
    Recorder::calls = Recorder::lastPosition = 0;
    VE::AudioClip* clip = ManagedClip(0.0f);
    VE::FloatArray* data = Floats(8, 3.0f);
    clip->InvokePCMReaderCallback_Internal(data);
    clip->InvokePCMSetPositionCallback_Internal(12);
    EXPECT_EQ(data->Elements()[7], 3.0f);
    EXPECT_EQ(Recorder::calls, 0);

    clip->pcmReaderCallback = VE::PCMReaderCallback::Create(nullptr, &Recorder::Fill);
    clip->pcmSetPositionCallback = VE::PCMSetPositionCallback::Create(nullptr, &Recorder::Seek);
    clip->InvokePCMReaderCallback_Internal(data);
    clip->InvokePCMSetPositionCallback_Internal(12);
    EXPECT_EQ(Recorder::calls, 1);
    EXPECT_EQ(data->Elements()[7], 0.75f);
    EXPECT_EQ(Recorder::lastPosition, 12);
}

TEST_F(AudioManagedTest, ConfigurationListenersRunInOrderUntilRemoved)
{
    Recorder::order.clear();
    auto* first = VE::AudioConfigurationChangeHandler::Create(nullptr, &Recorder::First);
    auto* second = VE::AudioConfigurationChangeHandler::Create(nullptr, &Recorder::Second);
    VE::AudioSettings::InvokeOnAudioConfigurationChanged(true); // nobody listens
    VE::AudioSettings::add_OnAudioConfigurationChanged(first);
    VE::AudioSettings::add_OnAudioConfigurationChanged(second);
    VE::AudioSettings::InvokeOnAudioConfigurationChanged(true);
    VE::AudioSettings::remove_OnAudioConfigurationChanged(first);
    VE::AudioSettings::InvokeOnAudioConfigurationChanged(false);
    VE::AudioSettings::remove_OnAudioConfigurationChanged(second);
    VE::AudioSettings::InvokeOnAudioConfigurationChanged(true);
    EXPECT_EQ(Recorder::order, (std::vector<int>{1, 2, -2}));
}

TEST_F(AudioManagedTest, WithNoDefinitionsNothingIsAttached)
{
    source->set_clip(ManagedClip(0.1f));
    VE::AudioSettings::InvokeOnAudioSourcePlay(source);
    VE::AudioSettings::InvokeOnAudioManagerUpdate();
    EXPECT_EQ(source->spatializerExtension, nullptr);
    EXPECT_EQ(source->ambisonicExtension, nullptr);
    EXPECT_EQ(VE::AudioExtensionManager::extensionsToUpdate->get_Count(), 0);
    EXPECT_EQ(ClassName(Raised([] { VE::AudioExtensionManager::AddSpatializerExtension(static_cast<VE::AudioSource*>(nullptr)); })),
              "System.NullReferenceException");
}

TEST_F(AudioManagedTest, TheModuleTableFindsTheClipAndSettingsEntryPoints)
{
    BuildAudioModuleScriptingClasses();
    const AudioModuleScriptingClasses& table = GetAudioModuleScriptingClasses();
    EXPECT_NE(table.audioClip_InvokePCMReaderCallback_Internal, nullptr);
    EXPECT_NE(table.audioClip_InvokePCMSetPositionCallback_Internal, nullptr);
    EXPECT_NE(table.audioSettings_InvokeOnAudioConfigurationChanged, nullptr);
    EXPECT_NE(table.audioSettings_InvokeOnAudioManagerUpdate, nullptr);
    EXPECT_NE(table.audioSettings_InvokeOnAudioSourcePlay, nullptr);
    EXPECT_NE(table.audioClipPlayable, nullptr);
    EXPECT_NE(table.audioMixerPlayable, nullptr);
    EXPECT_NE(table.audioPlayableOutput, nullptr);
}

namespace FieldAttr = vexrt::FieldAttr;
namespace TypeAttr = vexrt::TypeAttr;

// Notes each stop; its source is whatever the test gives it.
#define VX_MEMBERS_StopRecorder(F, S, M, X) \
    F(int32_t, number, FieldAttr::Public) \
    M(".ctor", &StopRecorder::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::SpecialName | vexrt::MethodAttr::RTSpecialName)
class StopRecorder : public VE::AudioSourceExtension
{
    VX_CLASS(StopRecorder, VE::AudioSourceExtension, "AudioTests", "StopRecorder", "VexalEngine.AudioModule.dll", TypeAttr::Public)
    void Ctor() { AudioSourceExtension::Ctor(); }
    static inline std::vector<int32_t> stopped;
    void Stop() override { stopped.push_back(number); }
};

std::vector<StopRecorder*> RegisteredRecorders(int32_t count)
{
    VE::AudioExtensionManager::RegisterBuiltinDefinitions();
    VE::AudioExtensionManager::extensionsToUpdate->Clear();
    VE::AudioExtensionManager::nextStopIndex = 0;
    StopRecorder::stopped.clear();
    std::vector<StopRecorder*> made;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* e = vexrt::New<StopRecorder>();
        e->updateIndex = -1;
        e->number = i;
        VE::AudioExtensionManager::AddExtensionToManager(e);
        made.push_back(e);
    }
    return made;
}

#define VX_MEMBERS_ListenerOnly(F, S, M, X)
class ListenerOnly : public VE::AudioListenerExtension
{
    VX_CLASS(ListenerOnly, VE::AudioListenerExtension, "AudioTests", "ListenerOnly", "VexalEngine.AudioModule.dll", TypeAttr::Public)
};

// A live extension is kept; a type that is no source extension gives none, and the field says so.
TEST_F(AudioManagedTest, ASourceMakesItsExtensionOnceAndOnlyOfASourceExtensionClass)
{
    vexrt::Object* listenerType = vexrt::TypeObjectOf(vexrt::ClassOf<ListenerOnly>());
    EXPECT_EQ(source->AddSpatializerExtension(listenerType), nullptr);
    EXPECT_EQ(source->spatializerExtension, nullptr);
    vexrt::Object* type = vexrt::TypeObjectOf(vexrt::ClassOf<StopRecorder>());
    VE::AudioSourceExtension* first = source->AddSpatializerExtension(type);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(source->spatializerExtension, first);
    EXPECT_EQ(source->AddSpatializerExtension(type), first);
    EXPECT_EQ(source->AddSpatializerExtension(listenerType), first) << "the live one is kept whatever is asked";
}

TEST_F(AudioManagedTest, RemovingAnExtensionMovesTheLastIntoItsSlot)
{
    std::vector<StopRecorder*> three = RegisteredRecorders(3);
    VE::AudioExtensionManager::RemoveExtensionFromManager(three[1]);
    vexrt::List<VE::AudioSourceExtension*>* list = VE::AudioExtensionManager::extensionsToUpdate;
    ASSERT_EQ(list->get_Count(), 2);
    EXPECT_EQ(list->get_Item(0), three[0]);
    EXPECT_EQ(list->get_Item(1), three[2]);
    EXPECT_EQ(three[2]->updateIndex, 1);
    EXPECT_EQ(three[1]->updateIndex, -1);
    VE::AudioExtensionManager::RemoveExtensionFromManager(three[1]); // not listed: only its index is reset
    EXPECT_EQ(list->get_Count(), 2);
    EXPECT_EQ(ClassName(Raised([] { VE::AudioExtensionManager::RemoveExtensionFromManager(nullptr); })), "System.NullReferenceException");
}

TEST_F(AudioManagedTest, EachUpdateChecksAnEighthOfTheExtensionsPlusOneAndWraps)
{
    std::vector<StopRecorder*> nine = RegisteredRecorders(9);
    for (int32_t i = 0; i < 8; ++i)
        nine[i]->audioSource = source;
    source->set_clip(ManagedClip(0.1f));
    source->Play(0);
    ASSERT_TRUE(source->get_isPlaying());
    VE::AudioSettings::InvokeOnAudioManagerUpdate();
    EXPECT_TRUE(StopRecorder::stopped.empty()) << "the first two play on";
    EXPECT_EQ(VE::AudioExtensionManager::nextStopIndex, 2);

    // From the last slot: its silent extension goes, the scan wraps to the first and moves past it.
    VE::AudioExtensionManager::nextStopIndex = 8;
    VE::AudioSettings::InvokeOnAudioManagerUpdate();
    EXPECT_EQ(StopRecorder::stopped, std::vector<int32_t>{8});
    EXPECT_EQ(VE::AudioExtensionManager::extensionsToUpdate->get_Count(), 8);
    EXPECT_EQ(VE::AudioExtensionManager::nextStopIndex, 1);

    source->Stop();
    VE::AudioSettings::InvokeOnAudioManagerUpdate();
    EXPECT_EQ(StopRecorder::stopped, (std::vector<int32_t>{8, 1, 7})) << "slot 1 stops and the last moves into it";
}

TEST_F(AudioManagedTest, ADestroyedExtensionStopsLeavesTheUpdateListAndItsSource)
{
    std::vector<StopRecorder*> others = RegisteredRecorders(2);
    vexrt::Object* type = vexrt::TypeObjectOf(vexrt::ClassOf<StopRecorder>());
    VE::AudioSourceExtension* spatializer = source->AddSpatializerExtension(type);
    VE::AudioSourceExtension* ambisonic = source->AddAmbisonicExtension(type);
    ASSERT_NE(spatializer, nullptr);
    ASSERT_NE(ambisonic, nullptr);
    static_cast<StopRecorder*>(spatializer)->number = 10;
    spatializer->audioSource = source;
    ambisonic->audioSource = source;
    VE::AudioExtensionManager::AddExtensionToManager(spatializer);
    ASSERT_EQ(spatializer->updateIndex, 2);

    // As the engine destroys an object: the high-level destruction sends its OnDestroy.
    auto destroy = [](VE::AudioSourceExtension* e) { DestroyObjectHighLevel(static_cast<Object*>(e->m_CachedPtr)); };
    destroy(spatializer);
    EXPECT_EQ(StopRecorder::stopped, std::vector<int32_t>{10});
    EXPECT_EQ(spatializer->updateIndex, -1);
    EXPECT_EQ(VE::AudioExtensionManager::extensionsToUpdate->get_Count(), 2);
    EXPECT_EQ(source->spatializerExtension, nullptr);
    EXPECT_EQ(source->ambisonicExtension, ambisonic) << "only its own field is cleared";
    EXPECT_EQ(others[1]->updateIndex, 1);

    // Unlisted, and its source already gone: it only stops.
    DestroyObjectHighLevel(native->GetGameObjectPtr());
    objects.clear();
    destroy(ambisonic);
    EXPECT_EQ(StopRecorder::stopped, (std::vector<int32_t>{10, 0}));
}

TEST_F(AudioManagedTest, ADisposedSampleProviderIsUnlinkedOnceAndHearsNoMore)
{
    BuildAudioModuleScriptingClasses(); // the native side finds the provider's invokers in it
    uint32_t id = ::AudioSampleProvider::Create(1, 48000);
    ::AudioSampleProvider* native = ::AudioSampleProvider::Find(id);
    ASSERT_NE(native, nullptr);
    auto* provider = vexrt::New<VE::Experimental::Audio::AudioSampleProvider>();
    provider->id = id;
    VE::Experimental::Audio::AudioSampleProvider::InternalSetScriptingPtr(id, provider);
    static std::vector<uint32_t> dropped;
    dropped.clear();
    provider->add_sampleFramesOverflow(VE::Experimental::Audio::SampleFramesHandler::Create(
        nullptr, [](vexrt::Object*, VE::Experimental::Audio::AudioSampleProvider*, uint32_t frames) { dropped.push_back(frames); }));
    std::vector<float> second(48000, 0.25f);
    auto overfill = [&] {
        for (int i = 0; i < 64 && native->QueueSampleFrames(second.data(), second.size()) == second.size(); ++i)
        {
        }
    };
    overfill();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_GT(dropped[0], 0u);

    provider->Dispose();
    EXPECT_EQ(provider->get_id(), 0u);
    provider->Dispose();
    native->SkipSampleFrames(native->GetAvailableSampleFrameCount());
    overfill();
    EXPECT_EQ(dropped.size(), 1u) << "unlinked: the native side has no managed object to tell";
    ::AudioSampleProvider::Destroy(id);
    native->Release(); // the reference Find handed out
}

TEST_F(AudioManagedTest, MixerParametersOfNoExposedNameAnswerFalse)
{
    auto* native = CreateObjectFromCode<::AudioMixer>();
    auto* mixer = vexrt::New<VE::Audio::AudioMixer>();
    Scripting::ConnectScriptingWrapperToObject(mixer, native);
    float value = 7.0f;
    EXPECT_FALSE(mixer->SetFloat(vexrt::NewStringUTF8("Volume"), -80.0f));
    EXPECT_FALSE(mixer->GetFloat(vexrt::NewStringUTF8("Volume"), value));
    EXPECT_EQ(value, 7.0f);
    DeleteObjectInternal(native);
}
} // namespace
