#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include "Host/App/PlatformFolders.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
using host::app::PlatformFolder;

class PlatformFoldersTest : public testing::Test
{
protected:
    std::string savedHome, savedData, savedCache;
    bool hadData = false, hadCache = false;

    void SetUp() override
    {
        savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        hadData = std::getenv("XDG_DATA_HOME") != nullptr;
        hadCache = std::getenv("XDG_CACHE_HOME") != nullptr;
        if (hadData)
            savedData = std::getenv("XDG_DATA_HOME");
        if (hadCache)
            savedCache = std::getenv("XDG_CACHE_HOME");
    }
    void TearDown() override
    {
        setenv("HOME", savedHome.c_str(), 1);
        hadData ? (void)setenv("XDG_DATA_HOME", savedData.c_str(), 1) : (void)unsetenv("XDG_DATA_HOME");
        hadCache ? (void)setenv("XDG_CACHE_HOME", savedCache.c_str(), 1) : (void)unsetenv("XDG_CACHE_HOME");
        host::app::ClearPlatformFolderOverrides();
    }
};

TEST_F(PlatformFoldersTest, DefaultsFollowTheUserFolders)
{
    setenv("HOME", "/home/player", 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(host::app::GetPlatformFolder(PlatformFolder::kDocuments), "/home/player/.local/share/brellix/Documents");
    EXPECT_EQ(host::app::GetPlatformFolder(PlatformFolder::kLibrary), "/home/player/.local/share/brellix/Library");
    EXPECT_EQ(host::app::GetPlatformFolder(PlatformFolder::kCaches), "/home/player/.cache/brellix");
    setenv("XDG_DATA_HOME", "/data", 1);
    setenv("XDG_CACHE_HOME", "relative", 1); // not absolute: ignored
    EXPECT_EQ(host::app::GetPlatformFolder(PlatformFolder::kDocuments), "/data/brellix/Documents");
    EXPECT_EQ(host::app::GetPlatformFolder(PlatformFolder::kCaches), "/home/player/.cache/brellix");

    char exe[4096];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(length, 0);
    std::string exePath(exe, size_t(length));
    EXPECT_EQ(host::app::GetPlatformFolder(PlatformFolder::kBundle), exePath.substr(0, exePath.rfind('/')));
}

TEST_F(PlatformFoldersTest, OverridesReplaceAndClear)
{
    host::app::SetPlatformFolderOverride(PlatformFolder::kCaches, "/tmp/c");
    host::app::SetPlatformFolderOverride(PlatformFolder::kDocuments, "");
    EXPECT_EQ(host::app::GetPlatformFolder(PlatformFolder::kCaches), "/tmp/c");
    EXPECT_EQ(host::app::GetPlatformFolder(PlatformFolder::kDocuments), "");
    host::app::ClearPlatformFolderOverrides();
    EXPECT_NE(host::app::GetPlatformFolder(PlatformFolder::kCaches), "/tmp/c");
    EXPECT_EQ(host::app::GetPlatformFolder(PlatformFolder(7)), "");
}

TEST_F(PlatformFoldersTest, BackupMarkIsAnExtendedAttribute)
{
    TemporaryFolder temp("vx_host");
    const std::string file = temp.String() + "/marked";
    const char* pattern = file.c_str();
    FILE* f = std::fopen(pattern, "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(host::app::SetExcludedFromBackup(pattern, true));
    char probe[2];
    // Where the file system keeps user attributes the mark must be readable.
    if (setxattr(pattern, "user.probe", "1", 1, 0) == 0)
    {
        EXPECT_TRUE(host::app::IsExcludedFromBackup(pattern));
        EXPECT_EQ(getxattr(pattern, host::app::kExcludeFromBackupAttribute, probe, sizeof(probe)), 1);
    }
    EXPECT_TRUE(host::app::SetExcludedFromBackup(pattern, false));
    EXPECT_FALSE(host::app::IsExcludedFromBackup(pattern));
    unlink(pattern);
    EXPECT_FALSE(host::app::SetExcludedFromBackup(pattern, true));
}
} // namespace
