#include <gtest/gtest.h>
#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

namespace
{
using namespace bindingtests;

class AudioModuleScriptingClassesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetBindingsTestMonoManager();
        // As a process starts: not asked for yet.
        FreeAudioModuleScriptingClasses();
        GetScriptingClassCacheBeforeCallbacks().Unregister(&BuildAudioModuleScriptingClasses);
        GetScriptingClassCacheCleanupCallbacks().Unregister(&FreeAudioModuleScriptingClasses);
        AudioSettings::s_Updates = 0;
        AudioSettings::s_Throw = false;
    }
};

TEST_F(AudioModuleScriptingClassesTest, FirstGetBuildsOnceAndLoadsRebuildIt)
{
    EXPECT_EQ(kAudioModuleScriptingClassCount, 11u);
    EXPECT_STREQ(GetAudioModuleScriptingClassRows()[3].methodName, "InvokePCMReaderCallback_Internal");
    EXPECT_TRUE(GetAudioModuleScriptingClassRows()[10].silent);
    AudioModuleScriptingClasses* first = nullptr;
    {
        CapturedBindingLog log;
        first = &GetAudioModuleScriptingClasses();
        EXPECT_EQ(&GetAudioModuleScriptingClasses(), first);
        // Found where the test module has them; the rest null, each logged lookup reported once.
        EXPECT_EQ(first->audioClipPlayable, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<AudioClipPlayable>()));
        EXPECT_NE(first->audioSettings_InvokeOnAudioManagerUpdate, nullptr);
        EXPECT_EQ(first->audioMixerPlayable, nullptr);
        EXPECT_EQ(first->webCamDevice, nullptr);
        EXPECT_EQ(log.messages.size(), 8u); // 10 logged lookups, two of them found
        EXPECT_EQ(log.Count("Unable to find type [VexalEngine.AudioModule.dll]VexalEngine.Audio.AudioPlayableOutput"), 1);
        EXPECT_EQ(log.Count("Unable to find method InvokeOnAudioSourcePlay in [VexalEngine.AudioModule.dll]VexalEngine.AudioSettings"), 1);
        EXPECT_EQ(log.Count("WebCamDevice"), 0);
    }
    ExpectLoadsRebuildClassTable(&GetAudioModuleScriptingClasses, &PeekAudioModuleScriptingClasses, &BuildAudioModuleScriptingClasses,
                                 &FreeAudioModuleScriptingClasses);
}

TEST_F(AudioModuleScriptingClassesTest, InvokersLogOrHandOverExceptions)
{
    GetAudioModuleScriptingClasses();
    {
        // No slot: the exception is logged and the caller goes on.
        CapturedBindingLog log;
        AudioSettings::s_Throw = true;
        EXPECT_EQ(AudioModuleInvokers::AudioSettings_InvokeOnAudioManagerUpdate(), nullptr);
        EXPECT_EQ(AudioSettings::s_Updates, 1);
        EXPECT_EQ(log.Count("update handler failed"), 1);
    }
    {
        // A slot: the exception lands there, unlogged.
        CapturedBindingLog log;
        ScriptingExceptionPtr exception = nullptr;
        AudioModuleInvokers::AudioSettings_InvokeOnAudioManagerUpdate(&exception);
        EXPECT_NE(exception, nullptr);
        EXPECT_TRUE(log.messages.empty());
        AudioSettings::s_Throw = false;
        AudioModuleInvokers::AudioSettings_InvokeOnAudioManagerUpdate(&exception);
        EXPECT_EQ(exception, nullptr);
        EXPECT_EQ(AudioSettings::s_Updates, 3);
    }
    {
        // A method the module does not have: nothing is invoked.
        ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(1);
        EXPECT_EQ(AudioModuleInvokers::AudioSettings_InvokeOnAudioSourcePlay(nullptr, &exception), nullptr);
        EXPECT_EQ(exception, nullptr);
    }
}
} // namespace
