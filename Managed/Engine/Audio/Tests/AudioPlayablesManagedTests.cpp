// The managed audio playables and output over real graphs and the manual-output manager: what
// creation and seeking leave on the native playable, the kind checks of the typed records, the
// binding's output, and a clip heard through a source.
#include <cfloat>
#include <functional>
#include <gtest/gtest.h>
#include "Modules/Audio/Tests/AudioSceneTestSupport.h" // before the log macros: the kit names a function as one of them
#include "Managed/Engine/Audio/AudioPlayables.h"
#include "Managed/Engine/PlayableExtensions.h"
#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

using namespace moduletests;
namespace VE = VexalEngine;
namespace VA = VexalEngine::Audio;
namespace VP = VexalEngine::Playables;

namespace
{
class AudioPlayablesManagedTest : public audiotests::AudioSceneTest
{
protected:
    static void SetUpTestSuite() { StartEngineForManagedModules(); }
    void SetUp() override
    {
        // As at start-up, before the first audio update builds the module's class table: the
        // playables' kinds must still name their managed classes.
        FreeAudioModuleScriptingClasses();
        AudioSceneTest::SetUp();
        CreatePlayableManager();
        Render(2); // a clock of 0 means nothing to apply
        native = ::PlayableGraph::Create("managed audio");
        native->timeUpdateMode = kDirectorUpdateGameTime;
        const HPlayableGraph h = native->GetHandle();
        graph = VP::PlayableGraph{h.m_Handle, h.m_Version};
        nativeSource = Make("source", "AudioSource").QueryComponent<::AudioSource>();
        Blend(*nativeSource, 0);
        source = WrapperOf<VE::AudioSource>(nativeSource);
    }
    void TearDown() override
    {
        DestroyPlayableManager();
        AudioSceneTest::TearDown();
    }
    VE::AudioClip* ManagedClip(float value, size_t frames) { return WrapperOf<VE::AudioClip>(&Clip(value, frames)); }
    static ::Playable& Native(VP::PlayableHandle handle) { return *HandleTarget<::Playable>(*handle.Native()); }

    ::PlayableGraph* native = nullptr;
    VP::PlayableGraph graph{};
    ::AudioSource* nativeSource = nullptr;
    VE::AudioSource* source = nullptr;
};

TEST_F(AudioPlayablesManagedTest, CreationLastsAsLongAsTheClipAndSeekSetsTheWindow)
{
    VE::AudioClip* clip = ManagedClip(0.5f, size_t(rate) / 4);
    VA::AudioClipPlayable playable = VA::AudioClipPlayable::Create(graph, clip, true);
    ASSERT_TRUE(playable.GetHandle().IsValid());
    EXPECT_EQ(Native(playable.GetHandle()).duration, double(clip->get_length()));
    EXPECT_EQ(playable.GetClip(), clip);
    EXPECT_TRUE(playable.GetLooped());
    EXPECT_FALSE(playable.IsChannelPlaying());
    VA::AudioClipPlayable none = VA::AudioClipPlayable::Create(graph, nullptr, false);
    EXPECT_EQ(Native(none.GetHandle()).duration, DBL_MAX) << "as the native side made it";
    EXPECT_EQ(none.GetClip(), nullptr);

    struct Case
    {
        double duration;
        double expectedDuration, expectedPauseDelay;
    } cases[] = {{0, DBL_MAX, 0}, {-1, DBL_MAX, 0}, {3, 5, 3.5}};
    for (const Case& c : cases)
    {
        playable.GetHandle().Pause();
        playable.GetHandle().SetDuration(1.0);
        playable.Seek(2, 0.5, c.duration);
        EXPECT_EQ(Native(playable.GetHandle()).duration, c.expectedDuration) << c.duration;
        EXPECT_EQ(playable.GetPauseDelay(), c.expectedPauseDelay) << c.duration;
        EXPECT_EQ(playable.GetStartDelay(), 0.5) << c.duration;
        EXPECT_EQ(playable.GetHandle().GetTime(), 2.0) << c.duration;
        EXPECT_EQ(Native(playable.GetHandle()).playState, kPlayStatePlaying) << c.duration;
    }
}

TEST_F(AudioPlayablesManagedTest, RecordsRefuseAValidHandleOfAnotherKindAndKeepAnInvalidOne)
{
    VA::AudioMixerPlayable mixer = VA::AudioMixerPlayable::Create(graph, 3, true);
    ASSERT_TRUE(mixer.GetHandle().IsValid());
    EXPECT_EQ(mixer.GetHandle().GetInputCount(), 3);
    VA::AudioClipPlayable clip = VA::AudioClipPlayable::Create(graph, nullptr, false);
    VP::Playable general = VA::AudioClipPlayable::op_Implicit(clip);
    EXPECT_TRUE(VA::AudioClipPlayable::op_Explicit(general).Equals(clip));
    EXPECT_FALSE(VA::AudioClipPlayable::op_Explicit(general).Equals(VA::AudioClipPlayable::op_Explicit(VP::Playable::get_Null())));

    const VP::PlayableHandle stale{clip.GetHandle().m_Handle, clip.GetHandle().m_Version + 2};
    EXPECT_EQ(VA::AudioMixerPlayable::Make(stale).GetHandle().m_Version, stale.m_Version) << "an invalid handle is not checked";

    VP::ScriptPlayableOutput script = VP::ScriptPlayableOutput::Create(graph, vexrt::NewStringUTF8("script"));
    VA::AudioPlayableOutput audio = VA::AudioPlayableOutput::Create(graph, vexrt::NewStringUTF8("audio"), source);
    EXPECT_TRUE(VA::AudioPlayableOutput::op_Explicit(VA::AudioPlayableOutput::op_Implicit(audio)).Equals(audio));
    struct Case
    {
        const char* what;
        std::function<void()> call;
    } refused[] = {
        {"mixer as clip", [&] { VA::AudioClipPlayable::op_Explicit(VA::AudioMixerPlayable::op_Implicit(mixer)); }},
        {"clip as mixer", [&] { VA::AudioMixerPlayable::Make(clip.GetHandle()); }},
        {"plain as clip", [&] { VA::AudioClipPlayable::Make(graph.CreatePlayableHandle()); }},
        {"script output as audio", [&] { VA::AudioPlayableOutput::op_Explicit(VP::ScriptPlayableOutput::op_Implicit(script)); }},
    };
    for (const Case& c : refused)
        EXPECT_EQ(ClassName(Raised(c.call)), "System.InvalidCastException") << c.what;
}

TEST_F(AudioPlayablesManagedTest, TheBindingMakesAnUntargetedAudioOutputForItsStream)
{
    VE::AudioClip* key = ManagedClip(0.0f, 16);
    VP::PlayableBinding binding = VA::AudioPlayableBinding::Create(vexrt::NewStringUTF8("Music"), key);
    EXPECT_EQ(Ascii(binding.get_streamName()), "Music");
    EXPECT_EQ(binding.get_sourceObject(), key);
    EXPECT_EQ(binding.get_outputTargetType(), vexrt::TypeObjectOf(vexrt::ClassOf<VE::AudioSource>()));
    VP::CreateOutputMethod* kept = VA::AudioPlayableBinding::s_CreateAudioOutput;
    VA::AudioPlayableBinding::Create(nullptr, nullptr);
    EXPECT_EQ(VA::AudioPlayableBinding::s_CreateAudioOutput, kept) << "made once";

    VP::PlayableOutput output = binding.CreateOutput(graph);
    ASSERT_TRUE(output.GetHandle().IsValid());
    EXPECT_TRUE(output.IsPlayableOutputOfType<VA::AudioPlayableOutput>());
    VA::AudioPlayableOutput audio = VA::AudioPlayableOutput::op_Explicit(output);
    EXPECT_EQ(audio.GetTarget(), nullptr);
    EXPECT_TRUE(audio.GetEvaluateOnSeek());
    audio.SetEvaluateOnSeek(false);
    EXPECT_FALSE(audio.GetEvaluateOnSeek());
    audio.SetTarget(source);
    EXPECT_EQ(audio.GetTarget(), source);

    // A graph that is gone makes nothing: the call raises, as every graph call does.
    GetPlayableManager().DestroyGraph(native->GetHandle());
    GetPlayableManager().ProcessPendingOperations();
    EXPECT_EQ(ClassName(Raised([&] { VA::AudioPlayableOutput::Create(graph, nullptr, source); })), "System.ArgumentException");
    native = nullptr;
}

TEST_F(AudioPlayablesManagedTest, AClipPlayableBoundToASourceIsHeardThroughIt)
{
    VA::AudioClipPlayable clip = VA::AudioClipPlayable::Create(graph, ManagedClip(0.5f, size_t(rate)), true);
    VA::AudioPlayableOutput output = VA::AudioPlayableOutput::Create(graph, vexrt::NewStringUTF8("audio"), source);
    VP::PlayableOutputExtensions::SetSourcePlayable(output, clip);
    EXPECT_EQ(output.GetTarget(), source);
    ::PlayableGraph::Play(*native);
    GetPlayableManager().ProcessPendingOperations();
    ::PlayableGraph::EvaluateNow(*native, manager->GetDSPClock(), uint32_t(rate), 0);
    EXPECT_TRUE(clip.IsChannelPlaying());
    // Started 2048 samples ahead at the earliest: a block past that holds the clip, centred.
    const std::vector<float> out = Render(int(4096 / blockLength) + 1);
    ASSERT_GE(out.size(), size_t(channels));
    EXPECT_FLOAT_EQ(out[out.size() - 2], Centred(0.5f));
    EXPECT_FLOAT_EQ(out[out.size() - 1], Centred(0.5f));
}
} // namespace
