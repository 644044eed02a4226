#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>
#include "Host/Audio/System.h"
#include "Modules/Audio/Bindings/AudioBindings.h"
#include "Modules/Audio/Public/DSPClock.h"
#include "Modules/Audio/Tests/AudioSceneTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"

namespace
{
using namespace audiotests;

// What a call raised into managed code: its class and message, or empty.
std::string Raised(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const vexrt::ManagedException& e)
    {
        vexrt::Class* klass = e.Get()->GetClass();
        return std::string(klass->namespaze) + "." + klass->name + ": " +
               ScriptingExceptionGetMessage(reinterpret_cast<ScriptingExceptionPtr>(e.Get())).c_str();
    }
    return "";
}

class AudioBindingsTest : public AudioSceneTest
{
protected:
    void SetUp() override
    {
        AudioSceneTest::SetUp();
        source = Make("source", "AudioSource").QueryComponent<AudioSource>();
        self = Wrap(source);
        destroyed = vexrt::New<fakeengine::EngineComponent>();
    }
    static ScriptingObjectPtr Wrap(Object* object)
    {
        return Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineComponent>(), object);
    }
    static ScriptingArrayPtr Floats(int count, float value)
    {
        auto* array = vexrt::ArrayOf<float>::New(count);
        for (float& f : *array)
            f = value;
        return reinterpret_cast<ScriptingArrayPtr>(array);
    }
    static float First(ScriptingArrayPtr array) { return *static_cast<float*>(ScriptingArrayElementPtr(array, 0, sizeof(float))); }

    AudioSource* source = nullptr;
    ScriptingObjectPtr self = nullptr;
    ScriptingObjectPtr destroyed = nullptr; // a wrapper whose native object is gone
};

TEST_F(AudioBindingsTest, TheRefusalTable)
{
    using namespace AudioSourceBindings;
    source->SetPitch(0.5f);
    ScopedLogCapture log;
    const std::string nullReference = "System.NullReferenceException: ";
    const std::string badChannel = "System.ArgumentException: AudioSource.GetSpectrumData failed; invalid channel";
    int outputChannels = 0;
    system->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr);
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::string raised;
        const char* logged; // a fragment of the one message logged, or null
    };
    const Case cases[] = {
        {"pitch +infinity", [&] { set_pitch(self, INFINITY); }, "", "Attempt to set pitch to infinite value from script ignored!"},
        {"pitch NaN", [&] { set_pitch(self, NAN); }, "", "Attempt to set pitch to NaN value from script ignored!"},
        {"pitch NaN on a destroyed source", [&] { set_pitch(destroyed, NAN); }, "", "Attempt to set pitch to NaN value from script ignored!"},
        {"pitch on a destroyed source", [&] { set_pitch(destroyed, 2); }, nullReference, nullptr},
        {"volume of a null source", [&] { get_volume(nullptr); }, nullReference, nullptr},
        {"output of 16384", [&] { GetOutputDataHelper(self, Floats(16384, 7), 0); }, "", nullptr},
        {"output of 16385", [&] { GetOutputDataHelper(self, Floats(16385, 7), 0); }, "",
         "AudioListener.GetOutputData failed; Length of sample buffer must be smaller than or equal to 16384."},
        {"output into no array", [&] { GetOutputDataHelper(self, nullptr, 0); }, "", nullptr},
        {"spectrum of 32", [&] { GetSpectrumDataHelper(self, Floats(32, 7), 0, 0); }, "", "Length of sample buffer must be a power of two between 64 and 8192."},
        {"spectrum of 100", [&] { GetSpectrumDataHelper(self, Floats(100, 7), 0, 0); }, "", "Length of sample buffer must be a power of two between 64 and 8192."},
        {"spectrum of 16384", [&] { GetSpectrumDataHelper(self, Floats(16384, 7), 0, 0); }, "", "Length of sample buffer must be a power of two between 64 and 8192."},
        {"spectrum of 64", [&] { GetSpectrumDataHelper(self, Floats(64, 7), 0, 0); }, "", nullptr},
        {"spectrum of 8192", [&] { GetSpectrumDataHelper(self, Floats(8192, 7), 1, 3); }, "", nullptr},
        {"spectrum of channel -1", [&] { GetSpectrumDataHelper(self, Floats(64, 7), -1, 0); }, badChannel, nullptr},
        {"spectrum of channel = count", [&] { GetSpectrumDataHelper(self, Floats(64, 7), outputChannels, 0); }, badChannel, nullptr},
        {"one-shot of no clip from no source", [&] { PlayOneShotHelper(nullptr, nullptr, 1); }, "", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t before = log.lines.size();
        EXPECT_EQ(Raised(c.call), c.raised);
        ASSERT_EQ(log.lines.size(), before + (c.logged ? 1 : 0));
        if (c.logged)
        {
            EXPECT_NE(log.lines.back().find(c.logged), std::string::npos) << log.lines.back();
        }
    }
    EXPECT_EQ(source->GetPitch(), 0.5f);
}

TEST_F(AudioBindingsTest, FilledRequestsWriteTheirArraysInPlace)
{
    using namespace AudioSourceBindings;
    ScriptingArrayPtr output = Floats(256, 7);
    GetOutputDataHelper(self, output, 0);
    EXPECT_EQ(First(output), 0.0f); // no groups yet: zeros
    source->SetClip(&Clip(0.5f, size_t(rate)));
    Blend(*source, 0);
    source->Play();
    manager->Update();
    GetOutputDataHelper(self, output, 0); // the group keeps its latest output from the first request on
    Render(1);
    GetOutputDataHelper(self, output, 0);
    EXPECT_NEAR(First(output), Centred(0.5f), 1e-6); // the dry group's left channel, as mixed
}

TEST_F(AudioBindingsTest, PlayDelaysAndSchedules)
{
    using namespace AudioSourceBindings;
    source->SetClip(&Clip(0.5f, size_t(rate)));
    ScopedLogCapture log;
    Play(self, 0);
    manager->Update();
    EXPECT_FALSE(source->HasScheduledStart());
    EXPECT_TRUE(log.lines.empty());

    Render(1);
    Play(self, 44100); // one second, from the clock of the next update
    const uint64_t now = manager->GetDSPClock();
    manager->Update();
    EXPECT_EQ(log.Count("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"), 1);
    uint32_t hi = 0, lo = 0;
    source->GetMainChannel()->getDelay(audio::DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(MakeDSPClock(hi, lo), now + uint64_t(rate));

    Stop(self);
    PlayScheduled(self, -5); // as 0: at once
    manager->Update();
    EXPECT_FALSE(source->HasScheduledStart());
    EXPECT_TRUE(get_isPlaying(self));
    INTERNAL_CALL_Pause(self);
    EXPECT_FALSE(get_isPlaying(self));
}

TEST_F(AudioBindingsTest, ClipAndSettingsReadThrough)
{
    AudioClip& clip = Clip(0.5f, size_t(rate) / 2);
    AudioSourceBindings::set_clip(self, Wrap(&clip));
    EXPECT_EQ(source->GetClip(), &clip);
    ScriptingObjectPtr clipWrapper = AudioSourceBindings::get_clip(self);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(clipWrapper), &clip);
    EXPECT_FLOAT_EQ(AudioClipBindings::get_length(clipWrapper), 0.5f);
    EXPECT_EQ(AudioClipBindings::get_frequency(clipWrapper), rate);
    AudioSourceBindings::set_clip(self, destroyed);
    EXPECT_EQ(source->GetClip(), nullptr);
    AudioSourceBindings::set_volume(self, 4);
    EXPECT_EQ(AudioSourceBindings::get_volume(self), 1);
    EXPECT_EQ(AudioSettingsBindings::get_outputSampleRate(), rate);
    EXPECT_DOUBLE_EQ(AudioSettingsBindings::get_dspTime(), manager->GetDSPTime());
}

TEST(AudioSettingsBindingsTest, TheOutputRateWithoutAKitIsZeroAndSaysWhyOnlyWhenAudioIsOff)
{
    AudioManager* manager = NewAudioManager();
    SetGlobalManager(kAudioManagerSlot, manager);
    const std::string disabled =
        "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio project settings.";
    ScopedLogCapture log;
    EXPECT_EQ(AudioSettingsBindings::get_outputSampleRate(), 0); // not started yet
    EXPECT_EQ(log.Count(disabled), 0);
    manager->m_DisableAudio = true;
    EXPECT_EQ(AudioSettingsBindings::get_outputSampleRate(), 0);
    EXPECT_EQ(log.Count(disabled), 1);
    SetGlobalManager(kAudioManagerSlot, nullptr);
    DeleteObjectInternal(manager);
}

TEST(AudioSettingsBindingsTest, ASpectrumWithoutAKitWritesNothingAndSaysWhyOnlyWhenAudioIsOff)
{
    AudioManager* manager = NewAudioManager();
    SetGlobalManager(kAudioManagerSlot, manager);
    const std::string disabled = "Audio system is disabled, so AudioSource.GetSpectrumData cannot be called. Please check the audio project settings.";
    auto* samples = vexrt::ArrayOf<float>::New(64);
    for (float& f : *samples)
        f = 7;
    ScopedLogCapture log;
    AudioSourceBindings::GetSpectrumDataHelper(nullptr, reinterpret_cast<ScriptingArrayPtr>(samples), 0, 0);
    EXPECT_EQ(log.Count(disabled), 0);
    manager->m_DisableAudio = true;
    AudioSourceBindings::GetSpectrumDataHelper(nullptr, reinterpret_cast<ScriptingArrayPtr>(samples), 0, 0);
    EXPECT_EQ(log.Count(disabled), 1);
    for (float f : *samples)
        ASSERT_EQ(f, 7.0f);
    SetGlobalManager(kAudioManagerSlot, nullptr);
    DeleteObjectInternal(manager);
}

TEST_F(AudioBindingsTest, TheExtensionManagerAnswersTheMostRecentListener)
{
    EXPECT_EQ(AudioExtensionManagerBindings::GetAudioListener(), nullptr);
    ScriptingObjectPtr first = Wrap(Make("first", "AudioListener").QueryComponent<AudioListener>());
    ScriptingObjectPtr second = Wrap(Make("second", "AudioListener").QueryComponent<AudioListener>());
    EXPECT_EQ(AudioExtensionManagerBindings::GetAudioListener(), second);
    static_cast<AudioListener*>(GetCachedPtrFromScriptingWrapper(second))->SetEnabled(false);
    EXPECT_EQ(AudioExtensionManagerBindings::GetAudioListener(), first);
}

TEST_F(AudioBindingsTest, ExtensionPropertiesOfListenersAndSources)
{
    AudioListener& listener = *Make("ear", "AudioListener").QueryComponent<AudioListener>();
    ScriptingObjectPtr ear = Wrap(&listener);
    for (AudioExtensionProperties* list : {&source->GetExtensionProperties(), &listener.GetExtensionProperties()})
        for (AudioExtensionProperty p : {AudioExtensionProperty{7, 1, 0.5f}, {8, 2, 0.25f}, {7, 3, 0.125f}, {9, 4, 1}})
            list->entries.push_back(p);
    int32_t id = -1;
    AudioSourceBindings::INTERNAL_CALL_ReadExtensionName(self, 1, &id);
    EXPECT_EQ(id, 8);
    AudioListenerBindings::INTERNAL_CALL_ReadExtensionPropertyName(ear, 3, &id);
    EXPECT_EQ(id, 4);
    AudioListenerBindings::INTERNAL_CALL_ReadExtensionName(ear, 4, &id);
    EXPECT_EQ(id, 0); // outside the list
    EXPECT_EQ(AudioSourceBindings::ReadExtensionPropertyValue(self, -1), 0.0f);
    // Clearing extension 7 moves the last entry into each gap: (9, 4), (8, 2).
    const int32_t seven = 7;
    AudioSourceBindings::INTERNAL_CALL_ClearExtensionProperties(self, &seven);
    ASSERT_EQ(AudioSourceBindings::GetNumExtensionProperties(self), 2);
    AudioSourceBindings::INTERNAL_CALL_ReadExtensionName(self, 0, &id);
    EXPECT_EQ(id, 9);
    EXPECT_EQ(AudioSourceBindings::ReadExtensionPropertyValue(self, 1), 0.25f);
    EXPECT_EQ(AudioListenerBindings::GetNumExtensionProperties(ear), 4);
    EXPECT_EQ(Raised([&] { AudioListenerBindings::GetNumExtensionProperties(destroyed); }), "System.NullReferenceException: ");
}

TEST(WebCamImageTest, AFrameIsCopiedIntoTheAskedFormatOrRefused)
{
    // Two RGBA pixels; as RGB24 each drops its alpha.
    const uint8_t frame[] = {10, 20, 30, 40, 50, 60, 70, 80};
    WebCamImageSource camera{true, 2, 1, kTexFormatRGBA32, frame};
    uint8_t out[6] = {};
    ScopedLogCapture log;
    ASSERT_TRUE(ExtractWebCamImage(camera, kTexFormatRGB24, out, sizeof out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{10, 20, 30, 50, 60, 70}));
    EXPECT_FALSE(ExtractWebCamImage(camera, kTexFormatRGB24, out, 5));
    EXPECT_EQ(log.Count("Buffer is too small to get image data"), 1);
    camera.playing = false;
    EXPECT_FALSE(ExtractWebCamImage(camera, kTexFormatRGB24, out, sizeof out));
    EXPECT_EQ(log.Count("Cannot get pixels when webcam is not running"), 1);
}
} // namespace
