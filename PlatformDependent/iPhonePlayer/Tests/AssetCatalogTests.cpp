#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
class AssetCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root + "/AssetCatalog/sub");
        std::ofstream(root + "/AssetCatalog/level0", std::ios::binary) << std::string(100, 'x') << "0123456789";
        std::ofstream(root + "/AssetCatalog/sub/a", std::ios::binary) << "abc";
        std::ofstream(root + "/AssetCatalog/empty", std::ios::binary);
        std::ofstream(root + "/secret", std::ios::binary) << "outside";
    }
    TemporaryFolder temp{"vxcatalog"};
    std::string root = temp.String();
};

TEST_F(AssetCatalogTest, NamesAndPaths)
{
    AssetCatalogFileSystemHandler handler("res:", root + "/AssetCatalog");
    EXPECT_EQ(handler.AssetName("res:/sub/a"), "sub/a");
    EXPECT_EQ(handler.AssetName("res://a"), "a");
    EXPECT_EQ(handler.AssetName("res:level0"), "level0");
    EXPECT_TRUE(handler.OwnsPath("res:level0"));
    EXPECT_FALSE(handler.OwnsPath("/data/level0"));
    EXPECT_STREQ(handler.ToAbsolutePath("level0").c_str(), "res:/level0");
    EXPECT_STREQ(handler.GetName(), "AssetCatalog");

    FileSystemEntry present("res:/sub/a");
    handler.InitEntry(present);
    EXPECT_TRUE(handler.Exists(present));
    EXPECT_EQ(handler.Size(present), 3u);
    // Missing, empty and climbing names are no assets.
    for (const char* path : {"res:missing", "res:empty", "res:../secret", "res:sub/../../secret", "res:sub"})
    {
        FileSystemEntry entry(path);
        handler.InitEntry(entry);
        EXPECT_FALSE(handler.Open(entry, kFileOpenRead, 0)) << path;
        EXPECT_FALSE(handler.Exists(entry)) << path;
        EXPECT_EQ(handler.Size(entry), 0u) << path;
    }
}

TEST_F(AssetCatalogTest, ReadsSeeksAndRefusesWrites)
{
    AssetCatalogFileSystemHandler handler("res:", root + "/AssetCatalog");
    FileSystemEntry entry("res:level0");
    handler.InitEntry(entry);
    EXPECT_FALSE(handler.Open(entry, kFileOpenWrite, 0));
    uint64_t n = 99;
    char buffer[128];
    EXPECT_FALSE(handler.ReadAt(entry, 0, 1, buffer, n)); // not open
    EXPECT_FALSE(handler.Seek(entry, 0, kSeekBegin));
    EXPECT_EQ(handler.Position(entry), 0);
    EXPECT_FALSE(handler.Close(entry));

    ASSERT_TRUE(handler.Open(entry, kFileOpenRead, 0));
    const uint64_t length = handler.Size(entry);
    EXPECT_EQ(length, 110u);
    EXPECT_TRUE(handler.ReadAt(entry, length - 10, 100, buffer, n));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(handler.Position(entry), int64_t(length));
    EXPECT_TRUE(handler.Read(entry, 5, buffer, n));
    EXPECT_EQ(n, 0u);

    EXPECT_TRUE(handler.Seek(entry, 0, kSeekEnd));
    EXPECT_EQ(handler.Position(entry), int64_t(length));
    EXPECT_TRUE(handler.Seek(entry, 4, kSeekBegin));
    EXPECT_FALSE(handler.Seek(entry, int64_t(length) + 1, kSeekBegin));
    EXPECT_FALSE(handler.Seek(entry, -5, kSeekCurrent));
    EXPECT_FALSE(handler.Seek(entry, int64_t(length) + 1, kSeekEnd));
    EXPECT_EQ(handler.Position(entry), 4);
    EXPECT_TRUE(handler.Seek(entry, 2, kSeekCurrent));
    EXPECT_EQ(handler.Position(entry), 6);
    EXPECT_TRUE(handler.Seek(entry, 50, FileSeekOrigin(7)));
    EXPECT_EQ(handler.Position(entry), 0);

    EXPECT_FALSE(handler.Write(entry, 1, "z", n));
    EXPECT_FALSE(handler.WriteAt(entry, 0, 1, "z", n));
    EXPECT_FALSE(handler.SetLength(entry, 1));
    EXPECT_TRUE(handler.Close(entry));
    EXPECT_FALSE(handler.Close(entry));
}
} // namespace
