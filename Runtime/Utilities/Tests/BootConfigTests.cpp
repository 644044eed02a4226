#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Utilities/BootConfig.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
// Values of a key, in order.
std::vector<std::string> ValuesOf(const BootConfig& config, const char* key)
{
    std::vector<std::string> values;
    for (int i = 0; const char* v = config.GetValue(key, i); ++i)
        values.push_back(v);
    return values;
}

class BootConfigFile : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir((m_Dir + "/Data").c_str(), 0700), 0);
    }
    void Write(const std::string& bytes)
    {
        FILE* f = std::fopen((m_Dir + "/Data/boot.config").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    bool Read(BootConfig& config, const char* const* argv, int argc)
    {
        return config.InitFromFile(argv, argc, "%s/%s/%s", m_Dir.c_str(), "Data", "boot.config");
    }
    TemporaryFolder m_Temp{"vx_bootconfig"};
    std::string m_Dir = m_Temp.String();
};
} // namespace

TEST(BootConfig, ParsesLinesTrimmingBlanksAroundSignAndAtEnd)
{
    BootConfig config;
    config.ParseText("\n\n  key one \t=\t value with blank \t\r\nother=x\n\n", nullptr, 0);
    EXPECT_EQ(ValuesOf(config, "key one"), std::vector<std::string>{"value with blank"});
    EXPECT_EQ(ValuesOf(config, "other"), std::vector<std::string>{"x"});
    EXPECT_FALSE(config.HasKey("key one "));
    EXPECT_FALSE(config.HasKey("key"));
}

TEST(BootConfig, RepeatedKeysCollectValuesInFileOrder)
{
    BootConfig config;
    config.ParseText("a=1\nA=2\nb=\n", nullptr, 0);
    EXPECT_EQ(ValuesOf(config, "a"), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(config.HasKey("b"));
    EXPECT_STREQ(config.GetValue("b", 0), "");
    EXPECT_EQ(config.GetValue("a", 2), nullptr);
    EXPECT_EQ(config.GetValue("missing", 0), nullptr);
}

TEST(BootConfig, LineWithoutSignDoesNotSwallowTheNextLine)
{
    BootConfig config;
    config.ParseText("lonely  \nnext=1\nlast", nullptr, 0);
    EXPECT_TRUE(config.HasKey("lonely"));
    EXPECT_EQ(config.GetValue("lonely", 0), nullptr);
    EXPECT_STREQ(config.GetValue("next", 0), "1");
    EXPECT_FALSE(config.HasKey("lonely  \nnext"));
    EXPECT_TRUE(config.HasKey("last"));
    EXPECT_EQ(config.GetValue("last", 0), nullptr);
}

TEST(BootConfig, ArgumentsMergeIntoKeysAndOverrideTheFile)
{
    BootConfig config;
    const char* const argv[] = {"/app/brellix", "-gfx-enable-gfx-jobs", "0", "-n", "-5", "-first", "-second", "v", "-", "w"};
    config.ParseText("gfx-enable-gfx-jobs=1\nfirst=kept?\n", argv, 10);
    EXPECT_EQ(ValuesOf(config, ""), std::vector<std::string>{"/app/brellix"});
    EXPECT_EQ(ValuesOf(config, "gfx-enable-gfx-jobs"), std::vector<std::string>{"0"});
    EXPECT_EQ(ValuesOf(config, "n"), std::vector<std::string>{"-5"});
    EXPECT_TRUE(config.HasKey("first"));
    EXPECT_EQ(config.GetValue("first", 0), nullptr);
    EXPECT_EQ(ValuesOf(config, "second"), (std::vector<std::string>{"v", "-", "w"}));

    const BoolBootOption jobs(config, "gfx-enable-gfx-jobs", true);
    const BoolBootOption first(config, "first", false);
    EXPECT_FALSE(jobs.Get());
    EXPECT_TRUE(first.Get());
}

TEST(BootConfig, BoolReadings)
{
    struct Case
    {
        const char* value;
        bool defaultValue;
        bool expected;
    };
    const Case cases[] = {
        {nullptr, false, true},
        {"", false, true},
        {"TRUE", false, true},
        {"Yes", false, true},
        {"1", false, true},
        {"on", false, true},
        {"false", true, false},
        {"NO", true, false},
        {"0", true, false},
        {"Off", true, false},
        {"maybe", true, true},
        {"maybe", false, false},
        {"true ", false, false},
        {"10", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BootConfig::GetBool(c.value, c.defaultValue), c.expected) << (c.value ? c.value : "(null)");
}

TEST(BootConfig, NumberReadings)
{
    struct Case
    {
        const char* value;
        int asInt;
        unsigned asUInt;
    };
    const Case cases[] = {
        {"3", 3, 3u},
        {" 42", 42, 42u},
        {"-7", -7, 99u},
        {"12abc", 12, 12u},
        {"abc", -1, 99u},
        {"", -1, 99u},
        {nullptr, -1, 99u},
        {"4294967295", -1, 4294967295u},
        {"99999999999999999999", -1, 99u},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(BootConfig::GetInt(c.value, -1), c.asInt) << (c.value ? c.value : "(null)");
        EXPECT_EQ(BootConfig::GetUInt(c.value, 99u), c.asUInt) << (c.value ? c.value : "(null)");
    }
}

TEST(BootConfig, OptionsReadTheirKeyOrDefault)
{
    BootConfig config;
    config.ParseText("MAX-NUM-LOOPS-NO-JOB-BEFORE-GOING-IDLE=3\nbad-int=abc\nflag=maybe\nsync=end-of-frame\nbare\n", nullptr, 0);
    EXPECT_EQ(IntBootOption(config, "max-num-loops-no-job-before-going-idle", 10).Get(), 3);
    EXPECT_EQ(IntBootOption(config, "bad-int", 10).Get(), 10);
    EXPECT_EQ(IntBootOption(config, "absent", 10).Get(), 10);
    EXPECT_TRUE(BoolBootOption(config, "flag", true).Get());
    EXPECT_FALSE(BoolBootOption(config, "flag", false).Get());
    EXPECT_STREQ(StringBootOption(config, "sync", nullptr).Get(), "end-of-frame");
    EXPECT_EQ(StringBootOption(config, "bare", "d").Get(), nullptr);
    EXPECT_STREQ(StringBootOption(config, "absent", "d").Get(), "d");
    EXPECT_EQ(UIntBootOption(config, "absent", 7u).Get(), 7u);
}

TEST(BootConfig, ProgramOptionsHaveTheirKeysAndDefaults)
{
    // Nothing in the test process configures these keys.
    EXPECT_STREQ(gBootMaxNumLoopsNoJobBeforeGoingIdle.GetKey(), "max-num-loops-no-job-before-going-idle");
    EXPECT_EQ(gBootMaxNumLoopsNoJobBeforeGoingIdle.Get(), 10);
    EXPECT_EQ(gBootPreloadManagerThreadStackSize.Get(), 0u);
    EXPECT_FALSE(gBootGfxEnableGfxJobs.Get());
    EXPECT_EQ(gBootGfxJobsSync.Get(), nullptr);
    EXPECT_STREQ(gBootHttpFileSystemPrefix.Get(), "");
    EXPECT_STREQ(gBootHttpFileSystemApiKey.GetKey(), "http-filesystem-apikey");
}

TEST(BootConfig, ForceGfxJobsIsReadAsText)
{
    EXPECT_EQ(gBootForceGfxJobs.Get(), nullptr);
    GetBootConfig().ParseText("force-gfx-jobs=native\n", nullptr, 0);
    const std::string value = gBootForceGfxJobs.Get() != nullptr ? gBootForceGfxJobs.Get() : "";
    GetBootConfig().Clear();
    EXPECT_EQ(value, "native");
}

TEST_F(BootConfigFile, ReadsTheFileAndMergesArguments)
{
    Write("gfx-enable-gfx-jobs = 1\r\nwait-for-native-debugger=on\n");
    BootConfig config;
    const char* const argv[] = {"app", "-gfx-enable-gfx-jobs", "0"};
    ASSERT_TRUE(Read(config, argv, 3));
    EXPECT_FALSE(BoolBootOption(config, "gfx-enable-gfx-jobs", true).Get());
    EXPECT_TRUE(BoolBootOption(config, "wait-for-native-debugger", false).Get());
}

TEST_F(BootConfigFile, MissingFileLeavesTheConfigurationUntouched)
{
    BootConfig config;
    config.ParseText("kept=1", nullptr, 0);
    EXPECT_FALSE(Read(config, nullptr, 0));
    EXPECT_STREQ(config.GetValue("kept", 0), "1");
}

TEST_F(BootConfigFile, LargeFileIsReadWhole)
{
    // Past the stack buffer: the last key must still arrive.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "key" + std::to_string(i) + "=value\n";
    text += "last=yes";
    ASSERT_GT(text.size(), 1999u);
    Write(text);
    BootConfig config;
    ASSERT_TRUE(Read(config, nullptr, 0));
    EXPECT_STREQ(config.GetValue("key299", 0), "value");
    EXPECT_STREQ(config.GetValue("last", 0), "yes");
}

TEST_F(BootConfigFile, EmptyFileGivesOnlyTheArguments)
{
    Write("");
    BootConfig config;
    const char* const argv[] = {"app", "-batchmode"};
    ASSERT_TRUE(Read(config, argv, 2));
    EXPECT_TRUE(config.HasKey("BatchMode"));
    EXPECT_EQ(ValuesOf(config, ""), std::vector<std::string>{"app"});
}
