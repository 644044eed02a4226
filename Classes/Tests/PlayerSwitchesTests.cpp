// Which arguments the player calls unknown switches, and the usage it prints.
#include <gtest/gtest.h>
#include <string>
#include "Classes/PlayerSwitches.h"

namespace
{
// The switches the host reads and those the engine's command line and boot options read, written
// out here rather than taken from the player's table, so a switch dropped from it is caught.
const char* const kSwitchesThePlayerReads[] = {
    "-bundle", "-frames", "-fps", "-screen", "-input", "-audio-out", "-capture", "-capture-frames", "-tls-ca-bundle",
    "-real-time", "-random-seed", "-mute", "-record",
    // the command line's own
    "-batchmode", "-nographics", "-automated", "-runTests", "-runEditorTests", "-stackTraceLogType", "-forceFullStacktrace",
    "-deepprofiling", "-headless", "-systemallocator", "-no-extensions", "-force-clamped", "-force-desktop-glcontext", "-service-report", "-debugallocator",
    // the boot options, which the arguments are merged into
    "-max-num-loops-no-job-before-going-idle", "-wait-for-native-debugger", "-wait-for-managed-debugger",
    "-preload-manager-thread-stack-size", "-gfx-enable-gfx-jobs", "-gfx-enable-native-gfx-jobs", "-gfx-disable-mt-rendering",
    "-force-gfx-jobs", "-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt", "-gfx-jobs-sync", "-http-filesystem-enable",
    "-http-filesystem-prefix", "-http-filesystem-apikey", "-http-filesystem-pubkey", "-tls-default-key-passphrase"};

TEST(PlayerSwitchesTest, EverySwitchThePlayerReadsIsKnownAndListed)
{
    const std::string usage = PlayerUsage();
    for (const char* name : kSwitchesThePlayerReads)
    {
        EXPECT_FALSE(IsUnknownSwitch(name)) << name;
        EXPECT_NE(usage.find(std::string("  ") + name), std::string::npos) << name << " is not in the usage";
    }
}

TEST(PlayerSwitchesTest, TyposAndForeignSwitchesAreUnknownButValuesAreNot)
{
    struct Case
    {
        const char* argument;
        bool unknown;
    } cases[] = {
        {"-frame", true},
        {"-bogus-switch", true},
        {"--bundle", true},
        {"-batchmodes", true},
        {"-", false},
        {"-5", false},
        {"-0.5", false},
        {"100", false},
        {"", false},
        {"-help", false},
        {"--help", false},
        {"-h", false},
        {"-H", true},
        // names compare ignoring ASCII case, as the engine's do
        {"-BATCHMODE", false},
        {"-Random-Seed", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUnknownSwitch(c.argument), c.unknown) << '"' << c.argument << '"';
}

TEST(PlayerSwitchesTest, TheUsageStartsWithTheSynopsisOfEveryHostSwitch)
{
    const std::string usage = PlayerUsage();
    ASSERT_EQ(usage.rfind("usage: " + PlayerSynopsis() + "\n", 0), 0u) << usage;
    for (const char* form : {"[-bundle DIR]", "[-frames N]", "[-screen WxH[@S]]", "[-capture-frames LIST]", "[-random-seed N]", "[-help]",
                             "[-batchmode]", "[-service-report]"})
        EXPECT_NE(PlayerSynopsis().find(form), std::string::npos) << form;
    EXPECT_EQ(PlayerSynopsis().find("-gfx-jobs-sync"), std::string::npos) << "the synopsis names only the common engine switches";
    EXPECT_TRUE(PlayerSynopsis().ends_with(" [engine switches...]"));
}
} // namespace
