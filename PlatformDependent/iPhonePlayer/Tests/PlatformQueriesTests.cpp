#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "Host/App/PlatformFolders.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/ShellPaths.h"
#include "Runtime/BaseClasses/ApplicationInfoCache.h"
#include "Runtime/Utilities/XXHash.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
TEST(PlatformQueries, LanguageCodesFromTags)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"zh-Hant-TW", 41},
        {"zh-Hans-CN", 40},
        {"zh-HK", 41},
        {"zh-TW", 41},
        {"zh-SG", 6},
        {"pt-BR", 28},
        {"en", 10},
        {"iw-IL", 17},
        {"nb-NO", 26},
        {"hr", 31},
        {"xx", 42},
        {"", 42},
        {nullptr, 42},
    };
    for (const auto& [tag, code] : cases)
        EXPECT_EQ(SystemLanguageFromTag(tag), code) << (tag ? tag : "null");
    EXPECT_EQ(LanguageTagFromLocale("pt_BR.UTF-8"), "pt-BR");
    EXPECT_EQ(LanguageTagFromLocale("de_DE@euro"), "de-DE");
    EXPECT_EQ(LanguageTagFromLocale("C.UTF-8"), "");
    EXPECT_EQ(LanguageTagFromLocale("POSIX"), "");
}

// Digests worked out from the algorithm's definition (prime constants, four lanes,
// tail rounds, avalanche), matching the published values for "" and "abc".
TEST(PlatformQueries, XXHash32GivesThePublishedDigestsAlignedOrNot)
{
    struct Case
    {
        std::string text;
        uint32_t seed, digest;
    };
    std::string bytes40;
    for (int i = 0; i < 40; ++i)
        bytes40.push_back(char(i));
    const Case cases[] = {
        {"", 0, 0x02CC5D05u},
        {"a", 0, 0x550D7456u},
        {"abc", 0, 0x32D153FFu},
        {"abc", 1, 0xAA3DA8FFu},
        {"Nobody inspects the spammish repetition", 0, 0xE2293B2Fu},
        {bytes40, 0x9747B28Cu, 0x6D7D5769u},
    };
    alignas(16) char buffer[64];
    for (const Case& c : cases)
    {
        EXPECT_EQ(ComputeXXHash32(c.text.data(), c.text.size(), c.seed), c.digest) << c.text;
        std::memcpy(buffer + 1, c.text.data(), c.text.size());
        EXPECT_EQ(ComputeXXHash32(buffer + 1, c.text.size(), c.seed), c.digest) << "unaligned " << c.text;
    }
}

TEST(PlatformQueries, ProvisioningProfileGivesTheInstallMode)
{
    const std::string adHoc = "\x30\x82junk<?xml version=\"1.0\"?><!DOCTYPE plist><plist version=\"1.0\"><dict>"
                              "<key>Name</key><string>x</string>"
                              "<key>ProvisionedDevices</key><array><string>a</string><string>b</string></array>"
                              "<key>Entitlements</key><dict><key>keychain</key><array/><key>get-task-allow</key><false/></dict>"
                              "</dict></plist>\x01\x02signature";
    const auto plist = ExtractProvisioningPlist(adHoc);
    ASSERT_TRUE(plist.has_value());
    EXPECT_EQ(plist->rfind("<plist", 0), 0u);
    ProvisioningFacts facts;
    ASSERT_TRUE(ParseProvisioningPlist(*plist, facts));
    EXPECT_EQ(facts.provisionedDeviceCount, 2u);
    EXPECT_FALSE(facts.getTaskAllow);
    EXPECT_EQ(InstallModeFromProvisioning(&facts), 3);

    facts.getTaskAllow = true;
    EXPECT_EQ(InstallModeFromProvisioning(&facts), 2);
    facts.provisionsAllDevices = true;
    EXPECT_EQ(InstallModeFromProvisioning(&facts), 4);
    EXPECT_EQ(InstallModeFromProvisioning(nullptr), 1);
    ProvisioningFacts none;
    EXPECT_EQ(InstallModeFromProvisioning(&none), 1);

    EXPECT_FALSE(ExtractProvisioningPlist("<plist><dict></dict>").has_value());
    EXPECT_FALSE(ExtractProvisioningPlist("no list here").has_value());
    ProvisioningFacts broken;
    EXPECT_FALSE(ParseProvisioningPlist("<plist><dict><key>ProvisionedDevices</key><array><string>a</plist>", broken));
    EXPECT_FALSE(ParseProvisioningPlist("<plist><array></array></plist>", broken));
}

TEST(DeviceInfo, GenerationAndDPIFromTheModel)
{
    struct Case
    {
        const char* model;
        int32_t generation, dpi;
    };
    const Case cases[] = {
        {"iPhone10,6", 39, 458},
        {"iPad6,11", 34, 264},
        {"iPhone12,1", 10001, 326},
        {"Watch1,1", 0, 0},
        {"iPad4,4", 20, 326},
        {"iPad2,5", 15, 163},
        {"iPhone2,1", 3, 163},
        {"iPhone5,2", 13, 326},
        {"iPhone5,3", 17, 326},
        {"iPhone7,1", 22, 401},
        {"iPad4,7", 23, 326},
        {"iPad8,5", 44, 264},
        {"iPod9,1", 10003, 326},
        {"x86_64", 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DeviceGenerationFromModel(c.model), c.generation) << c.model;
        EXPECT_EQ(DPIForDeviceGeneration(c.generation), c.dpi) << c.model;
    }
    EXPECT_EQ(ParseOSVersionNumber("13.2"), 130200);
    EXPECT_EQ(ParseOSVersionNumber("6.1.0-13-amd64"), 60100);
    EXPECT_EQ(ParseOSVersionNumber(""), 0);
}

TEST(DeviceInfo, HostFactsAreReadAndKept)
{
    EXPECT_GT(GetProcessorCount(), 0);
    EXPECT_GT(GetPhysicalMemoryMB(), 0u);
    const uint64_t graphics = GetGraphicsMemoryEstimateMB();
    EXPECT_GE(graphics * 4, GetPhysicalMemoryMB());
    EXPECT_EQ(graphics & (graphics - 1), 0u);
    ASSERT_NE(GetSystemName(), nullptr);
    EXPECT_EQ(GetSystemName(), GetSystemName());
    EXPECT_STREQ(GetOperatingSystemDescription().c_str(), (std::string(GetSystemName()) + " " + GetSystemVersion()).c_str());
    EXPECT_FALSE(GetExecutablePath().empty());
    for (const std::string& path : GetLoadedLibraryPaths())
        EXPECT_NE(path, GetExecutablePath().c_str());
    EXPECT_EQ(GetAdvertisingIdentifier(), nullptr);
    EXPECT_FALSE(IsIPhoneDevice());
}

TEST(ShellPaths, FoldersAreCachedAndFontOrderFollowsTheLanguage)
{
    EXPECT_EQ(GetCachesFolderPath(), GetCachesFolderPath());
    const std::pair<const char*, const char*> cases[] = {
        {"zh-Hant-TW", "Heiti TC"},
        {"zh", "Heiti TC"},
        {"ko-KR", "Apple SD Gothic Neo"},
        {"ja-JP", "Hiragino Kaku Gothic ProN"},
        {"en", "Hiragino Kaku Gothic ProN"},
        {nullptr, "Hiragino Kaku Gothic ProN"},
    };
    for (const auto& [language, first] : cases)
    {
        const char* names[4];
        DefaultFontNamesForLanguage(language, names);
        EXPECT_STREQ(names[0], first) << (language ? language : "none");
    }
    EXPECT_EQ(GetDefaultFontNames(), GetDefaultFontNames());
}

TEST(ShellPaths, BackupMarkIsSetAndRemoved)
{
    // /var/tmp: the temporary folder is often a memory file system without user attributes.
    TemporaryFolder folder("vx-backup", "/var/tmp");
    const std::string file = (folder.Path() / "marked").string();
    std::ofstream(file).put('x');
    const char* path = file.c_str();
    if (!SetExcludeFromBackup(path, true))
        GTEST_SKIP() << "no extended attributes here";
    char value = 0;
    EXPECT_EQ(getxattr(path, host::app::kExcludeFromBackupAttribute, &value, 1), 1);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(SetExcludeFromBackup(path, false));
    EXPECT_FALSE(SetExcludeFromBackup(path, false)); // nothing left to remove
    // Mask without bits 0 and 3: nothing to do, success.
    EXPECT_TRUE(SetFileBackupAttributes(path, 2, 0));
    EXPECT_TRUE(SetFileBackupAttributes(path, 1, 1));
    EXPECT_TRUE(SetFileBackupAttributes(path, 8, 0));
    EXPECT_FALSE(SetFileBackupAttributes(path, 8, 0));
    unlink(path);
    EXPECT_FALSE(SetExcludeFromBackup(path, true));
}
} // namespace
