// The audio playables' internal calls: handle checks with the texts scripts see, creation, the
// delays and output settings they reach, and their place in the one internal-call list.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Modules/Audio/Bindings/AudioMixerBindings.h"
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

namespace
{
using namespace AudioClipPlayableBindings;
using namespace AudioMixerPlayableBindings;
using namespace AudioPlayableOutputBindings;

class AudioPlayableBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetBindingsTestMonoManager();
        CreatePlayableManager();
        graph = PlayableGraph::Create("bindings");
        live = graph->GetHandle();
    }
    void TearDown() override { DestroyPlayableManager(); }

    PlayableGraph* graph = nullptr;
    HPlayableGraph live{};
};

TEST_F(AudioPlayableBindingsTest, CreationMakesEachKindInTheGraph)
{
    HPlayable clip{};
    ASSERT_TRUE(InternalCreateAudioClipPlayable(&live, nullptr, 1, &clip));
    AudioClipPlayable* clipPlayable = dynamic_cast<AudioClipPlayable*>(HandleTarget<Playable>(clip));
    ASSERT_NE(clipPlayable, nullptr) << "a null clip is allowed";
    EXPECT_EQ(clipPlayable->outputType, kOutputAudio);
    EXPECT_TRUE(GetLoopedInternal(&clip));
    EXPECT_FALSE(GetIsChannelPlayingInternal(&clip));
    EXPECT_EQ(GetClipInternal(&clip), nullptr);

    HPlayable mixer{};
    ASSERT_TRUE(CreateAudioMixerPlayableInternal(&live, 3, 1, &mixer));
    AudioMixerPlayable* mixerPlayable = dynamic_cast<AudioMixerPlayable*>(HandleTarget<Playable>(mixer));
    ASSERT_NE(mixerPlayable, nullptr);
    EXPECT_EQ(mixerPlayable->GetInputCount(), 3);
    EXPECT_TRUE(mixerPlayable->m_NormalizeInputVolumes);

    HPlayableOutput named{}, unnamed{};
    ASSERT_TRUE(InternalCreateAudioOutput(&live, ScriptingStringNewFromCString("music"), &named));
    ASSERT_TRUE(InternalCreateAudioOutput(&live, nullptr, &unnamed));
    // CRC-32 of "music" and of no bytes.
    EXPECT_EQ(uint32_t(HandleTarget<PlayableOutput>(named)->id), 0xCD52224Au);
    EXPECT_EQ(HandleTarget<PlayableOutput>(unnamed)->id, 0);
    EXPECT_EQ(graph->GetOutputCount(), 2u);
    EXPECT_EQ(HandleTarget<PlayableOutput>(named)->GetOutputType(), kOutputAudio);
}

TEST_F(AudioPlayableBindingsTest, DelaysAndOutputSettingsReachTheNatives)
{
    HPlayable clip{};
    ASSERT_TRUE(InternalCreateAudioClipPlayable(&live, nullptr, 0, &clip));
    SetStartDelayInternal(&clip, 0.25);
    SetPauseDelayInternal(&clip, 1.5);
    EXPECT_EQ(GetStartDelayInternal(&clip), 0.25);
    EXPECT_EQ(GetPauseDelayInternal(&clip), 1.5);
    EXPECT_FALSE(GetLoopedInternal(&clip));

    HPlayableOutput output{};
    ASSERT_TRUE(InternalCreateAudioOutput(&live, nullptr, &output));
    AudioPlayableOutput* native = static_cast<AudioPlayableOutput*>(HandleTarget<PlayableOutput>(output));
    EXPECT_TRUE(InternalGetEvaluateOnSeek(&output));
    InternalSetEvaluateOnSeek(&output, 0);
    EXPECT_FALSE(native->GetEvaluateOnSeek());
    EXPECT_FALSE(native->NeedsRefresh());
    InternalSetTarget(&output, nullptr);
    EXPECT_TRUE(native->NeedsRefresh()) << "a new target lays the groups out again";
    EXPECT_EQ(InternalGetTarget(&output), nullptr);

    // An unregistered provider is left alone, and nothing is raised.
    EXPECT_EQ(RaisedBy([] { AudioSampleProviderBindings::InternalSetScriptingPtr(0xFFFFFFF0u, nullptr); }), nullptr);
}

TEST_F(AudioPlayableBindingsTest, HandlesAreCheckedWithTheTextsScriptsSee)
{
    HPlayable clip{};
    ASSERT_TRUE(InternalCreateAudioClipPlayable(&live, nullptr, 0, &clip));
    HPlayableOutput output{};
    ASSERT_TRUE(InternalCreateAudioOutput(&live, nullptr, &output));
    HPlayableGraph nullGraph{nullptr, 0}, staleGraph{live.m_Handle, live.m_Version + 2};
    HPlayable nullPlayable{nullptr, 0}, stalePlayable{clip.m_Handle, clip.m_Version + 2};
    HPlayableOutput nullOutput{nullptr, 0}, staleOutput{output.m_Handle, output.m_Version + 2};
    HPlayable made{};
    HPlayableOutput madeOutput{};

    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* exception;
        const char* text; // the message, or the parameter name of ArgumentNullException
    };
    const char* kStaleGraph = "The PlayableGraph is invalid. It has either been Disposed or was never created.";
    const char* kStalePlayable = "The Playable is invalid. It has either been Disposed or was never created.";
    const char* kStaleOutput = "The PlayableOutput is invalid. It has either been Disposed or was never created.";
    const std::vector<Case> cases = {
        {"clip on null graph", [&] { InternalCreateAudioClipPlayable(&nullGraph, nullptr, 0, &made); }, "System.NullReferenceException", "The PlayableGraph is null."},
        {"clip on stale graph", [&] { InternalCreateAudioClipPlayable(&staleGraph, nullptr, 0, &made); }, "System.ArgumentException", kStaleGraph},
        {"mixer on stale graph", [&] { CreateAudioMixerPlayableInternal(&staleGraph, 1, 0, &made); }, "System.ArgumentException", kStaleGraph},
        {"output on null graph", [&] { InternalCreateAudioOutput(&nullGraph, nullptr, &madeOutput); }, "System.NullReferenceException", "The PlayableGraph is null."},
        {"looped of null", [&] { GetLoopedInternal(&nullPlayable); }, "System.ArgumentNullException", "The Playable is null."},
        {"start delay of stale", [&] { SetStartDelayInternal(&stalePlayable, 1.0); }, "System.ArgumentException", kStalePlayable},
        {"clip of stale", [&] { GetClipInternal(&stalePlayable); }, "System.ArgumentException", kStalePlayable},
        {"target of null output", [&] { InternalGetTarget(&nullOutput); }, "System.NullReferenceException", "The PlayableOutput is null."},
        {"seek of stale output", [&] { InternalSetEvaluateOnSeek(&staleOutput, 1); }, "System.ArgumentException", kStaleOutput},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vexrt::Exception* raised = RaisedBy(c.call);
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(ExceptionClassName(raised), c.exception);
        const bool argumentNull = std::string(c.exception) == "System.ArgumentNullException";
        EXPECT_EQ(argumentNull ? ExceptionParamName(raised) : ExceptionMessage(raised), c.text);
    }
    EXPECT_EQ(graph->playableCount, 1) << "a refused creation makes nothing";
    EXPECT_EQ(graph->GetOutputCount(), 1u);
}

TEST(AudioPlayableInternalCalls, RegisterInTheOrderOfTheirClassesAroundTheMixersCalls)
{
    const char* expected[] = {
        "VexalEngine.Audio.AudioClipPlayable::GetIsChannelPlayingInternal",
        "VexalEngine.Audio.AudioClipPlayable::GetLoopedInternal",
        "VexalEngine.Audio.AudioClipPlayable::InternalCreateAudioClipPlayable",
        "VexalEngine.Audio.AudioClipPlayable::GetPauseDelayInternal",
        "VexalEngine.Audio.AudioClipPlayable::GetStartDelayInternal",
        "VexalEngine.Audio.AudioClipPlayable::SetPauseDelayInternal",
        "VexalEngine.Audio.AudioClipPlayable::SetStartDelayInternal",
        "VexalEngine.Audio.AudioClipPlayable::GetClipInternal",
        "VexalEngine.Audio.AudioMixer::GetFloat",
        "VexalEngine.Audio.AudioMixer::SetFloat",
        "VexalEngine.Audio.AudioMixerPlayable::CreateAudioMixerPlayableInternal",
        "VexalEngine.Audio.AudioPlayableGraphExtensions::InternalCreateAudioOutput",
        "VexalEngine.Audio.AudioPlayableOutput::InternalGetEvaluateOnSeek",
        "VexalEngine.Audio.AudioPlayableOutput::InternalSetEvaluateOnSeek",
        "VexalEngine.Audio.AudioPlayableOutput::InternalSetTarget",
        "VexalEngine.Audio.AudioPlayableOutput::InternalGetTarget",
    };
    std::vector<std::string> listed;
    const InternalCallEntry* entries = GetInternalCallEntries();
    size_t provider = 0;
    for (size_t i = 0; i < GetInternalCallCount(); ++i)
    {
        const std::string name = entries[i].name;
        if (name.rfind("VexalEngine.Audio.AudioClipPlayable::", 0) == 0 || name.rfind("VexalEngine.Audio.AudioMixer", 0) == 0 ||
            name.rfind("VexalEngine.Audio.AudioPlayable", 0) == 0)
            listed.push_back(name);
        if (name == "VexalEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr")
            provider = i;
    }
    ASSERT_EQ(listed.size(), std::size(expected));
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i], expected[i]) << i;
    EXPECT_NE(provider, 0u);
}
} // namespace
