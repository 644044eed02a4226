// Files inside mounted archives through the archive file system, and memory files.
#include <gtest/gtest.h>
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"
#include "Runtime/File/Tests/FileTestSupport.h"

using namespace archivetest;

namespace
{
class ArchiveFileSystemTest : public FileSystemTest
{
protected:
    ArchiveFileSystem* fs = nullptr;
    std::string level0 = Pattern(100, 1), stored = Pattern(40, 2), packed = Pattern(3000, 3);

    void SetUp() override
    {
        FileSystemTest::SetUp();
        // Block 0 stored (level0, then the start of "both"), block 1 LZ4.
        std::vector<TestBlock> blocks = {{level0 + stored, 0, false, ""}, {packed, 2, false, ""}};
        std::vector<TestNode> nodes = {
            {0, 100, 4, "level0"},
            {100, 40, 0, "Resources"},
            {100, 10, 0, "Resources/a"},
            {110, 10, 0, "Resources/sub/b"},
            {100, 140, 0, "both"},
        };
        nodes[1].flags = kNodeDirectory;
        WriteFile("data.vexal3d", BuildArchive(blocks, nodes));
        fs = VX_NEW(ArchiveFileSystem, kMemFile, kMemFile, root.c_str());
        ASSERT_TRUE(fs->MountArchive(Path("data.vexal3d").c_str(), nullptr));
    }
    void TearDown() override
    {
        fs->Release();
        FileSystemTest::TearDown();
    }
    FileSystemEntry Entry(const std::string& path)
    {
        FileSystemEntry e;
        e.SetPathUnconverted(path.c_str());
        fs->InitEntry(e);
        return e;
    }
};
}

TEST_F(ArchiveFileSystemTest, OpensArchivedFilesByPath)
{
    FileAccessor file;
    ASSERT_TRUE(file.Open(Entry(Path("level0")), kFileOpenRead));
    std::string out(200, '\0');
    uint64_t got = 0;
    ASSERT_TRUE(file.Read(200, out.data(), got));
    EXPECT_EQ(out.substr(0, got), level0);
    EXPECT_TRUE(file.Seek(10, kSeekEnd));
    EXPECT_EQ(file.Position(), 90);
    EXPECT_FALSE(file.Seek(0, kSeekEnd)) << "the target equals the size";
    EXPECT_FALSE(file.ReadAt(120, 5, out.data(), got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(file.Write(1, "x", got));
    EXPECT_TRUE(file.Close());

    FileAccessor doubleSlash;
    EXPECT_FALSE(doubleSlash.Open(Entry(root + "//level0"), kFileOpenRead)) << "only one '/' is cut";
    FileAccessor writer;
    EXPECT_FALSE(writer.Open(Entry(Path("level0")), kFileOpenWrite));

    FileSystemEntry both = Entry(Path("both"));
    EXPECT_TRUE(both.Exists());
    EXPECT_EQ(both.Size(), 140u);
    FileAccessor spanning;
    ASSERT_TRUE(spanning.Open(both, kFileOpenRead));
    std::string all(140, '\0');
    ASSERT_TRUE(spanning.Read(140, all.data(), got));
    EXPECT_EQ(all, stored + packed.substr(0, 100));
    EXPECT_TRUE(Entry(Path("Resources")).IsDirectory());
    EXPECT_FALSE(Entry(Path("missing")).Exists());
}

TEST_F(ArchiveFileSystemTest, MountingRules)
{
    EXPECT_FALSE(fs->MountArchive(Path("data.vexal3d").c_str(), nullptr)) << "same path twice";
    // An archive that is not there is named as unopened; its header was never read.
    EXPECT_FALSE(fs->MountArchive(Path("absent.vexal3d").c_str(), nullptr));
    EXPECT_EQ(ErrorsContaining(("Unable to open archive file: " + Path("absent.vexal3d")).c_str()), 1u);
    EXPECT_EQ(ErrorsContaining("Unable to read header from archive file"), 0u);
    WriteFile("broken.vexal3d", "VexalFS");
    EXPECT_FALSE(fs->MountArchive(Path("broken.vexal3d").c_str(), nullptr));
    EXPECT_EQ(ErrorsContaining(("Unable to read header from archive file: " + Path("broken.vexal3d")).c_str()), 1u);
    EXPECT_EQ(ErrorsContaining("Unable to open archive file"), 1u) << "the broken archive opened";

    // A later archive with the same node path wins.
    const std::string newer = Pattern(100, 9);
    WriteFile("patch.vexal3d", BuildArchive({{newer, 2, false, ""}}, {{0, 100, 4, "level0"}}));
    ASSERT_TRUE(fs->MountArchive(Path("patch.vexal3d").c_str(), nullptr));
    FileAccessor file;
    ASSERT_TRUE(file.Open(Entry(Path("level0")), kFileOpenRead));
    std::string out(100, '\0');
    uint64_t got = 0;
    ASSERT_TRUE(file.Read(100, out.data(), got));
    EXPECT_EQ(out, newer);
}

TEST_F(ArchiveFileSystemTest, EnumerateListsBelowTheFolder)
{
    const struct
    {
        bool recursive;
        uint32_t flags;
        std::vector<std::string> expected;
    } cases[] = {
        {false, 0, {"Resources/a"}},
        {true, 0, {"Resources/a", "Resources/sub/b"}},
        {true, kEnumSkipFiles, {}},
    };
    for (const auto& c : cases)
    {
        FileSystemEntry folder = Entry("Resources");
        FileEntryInfoList list;
        uint64_t sum = 0;
        ASSERT_TRUE(fs->Enumerate(folder, list, c.recursive, sum, c.flags));
        std::vector<std::string> names;
        for (const FileEntryInfo& info : list)
            names.push_back(info.path);
        EXPECT_EQ(names, c.expected);
    }
    FileSystemEntry absolute = Entry(Path("Resources"));
    FileEntryInfoList list;
    uint64_t sum = 0;
    ASSERT_TRUE(fs->Enumerate(absolute, list, false, sum, 0));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::string(list[0].path), Path("Resources/a"));
}

TEST_F(ArchiveFileSystemTest, UnderlyingFileOnlyForStoredBytes)
{
    core::string path;
    uint64_t offset = 0, size = 0;
    FileSystemEntry level = Entry(Path("level0"));
    ASSERT_TRUE(fs->ResolveUnderlyingFile(level, path, offset, size));
    EXPECT_EQ(size, 100u);
    const std::string bytes = ReadFile("data.vexal3d");
    EXPECT_EQ(bytes.substr(size_t(offset), 100), level0);
    FileSystemEntry both = Entry(Path("both"));
    EXPECT_FALSE(fs->ResolveUnderlyingFile(both, path, offset, size)) << "spans a stored and an LZ4 block";
}

// The archive's own file is reached through the chain that holds the archive; keeping
// the chain would be a cycle, which the leak checker reports at exit.
TEST_F(ArchiveFileSystemTest, PlayerDataMountThroughTheVirtualFileSystem)
{
    ASSERT_TRUE(GetFileSystem()->MountPlayerDataArchive(root.c_str(), Path("data.vexal3d").c_str()));
    FileSystemEntry entry(Path("level0").c_str());
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(entry.Size(), 100u);
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileOpenRead));
    std::string out(100, '\0');
    uint64_t got = 0;
    ASSERT_TRUE(file.Read(100, out.data(), got));
    EXPECT_EQ(out, level0);
}

TEST(MemoryFiles, MultiBlockGrowthAndTruncation)
{
    MultiBlocksMemoryFileData* data = VX_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, 8192);
    EXPECT_EQ(data->Write(10000, 3, "abc"), 3u);
    EXPECT_EQ(data->Size(), 10003u);
    EXPECT_EQ(data->GetBlock(0), nullptr);
    EXPECT_NE(data->GetBlock(1), nullptr);
    char out[4] = {1, 1, 1, 1};
    EXPECT_EQ(data->Read(9998, 4, out), 4u);
    EXPECT_EQ(std::string(out, 4), std::string("\0\0ab", 4));
    data->SetLength(0);
    EXPECT_EQ(data->GetBlockCount(), 1u);
    EXPECT_EQ(data->Write(0, 2, "xy"), 2u);
    data->SetLength(10003);
    EXPECT_EQ(data->Read(10000, 3, out), 3u);
    EXPECT_EQ(std::string(out, 3), std::string(3, '\0')) << "cut bytes do not come back";
    data->Release();
}

TEST(MemoryFiles, ModesSeeksAndExternalBuffers)
{
    char buffer[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    SingleBlockMemoryFileData* data = VX_NEW(SingleBlockMemoryFileData, kMemFile, kMemFile, buffer, 10, false);
    {
        MemoryFile reader(kMemFile, data, kFileOpenRead);
        uint64_t n = 0;
        EXPECT_FALSE(reader.Write(1, "x", n));
        EXPECT_FALSE(reader.SetLength(3));
        EXPECT_TRUE(reader.Seek(3, kSeekEnd));
        EXPECT_EQ(reader.Position(), 7);
        EXPECT_FALSE(reader.Seek(11, kSeekBegin));
        char out[5];
        EXPECT_TRUE(reader.Read(5, out, n));
        EXPECT_EQ(std::string(out, n), "789");
        EXPECT_TRUE(reader.Read(5, out, n)) << "0 bytes at exactly the end is a success";
        EXPECT_EQ(n, 0u);
        MemoryFile writer(kMemFile, data, kFileOpenWrite);
        EXPECT_FALSE(writer.Read(1, out, n));
        EXPECT_TRUE(writer.WriteAt(8, 5, "abcde", n));
        EXPECT_EQ(n, 2u) << "cut at the caller's buffer";
        EXPECT_EQ(buffer[9], 'b');
        writer.SetLength(12); // now an owned copy
        EXPECT_TRUE(writer.WriteAt(0, 1, "Z", n));
        EXPECT_EQ(buffer[0], '0');
    }
    data->Release();

    FileAccessor accessor;
    char* owned = static_cast<char*>(VX_MALLOC(kMemFile, 4));
    std::memcpy(owned, "wxyz", 4);
    ASSERT_TRUE(accessor.Open(CreateMemoryFileEntry(kMemFile, kFileOpenRead, owned, 4, true), kFileOpenRead));
    char out[4];
    uint64_t n = 0;
    ASSERT_TRUE(accessor.ReadAt(1, 4, out, n));
    EXPECT_EQ(std::string(out, n), "xyz");
    EXPECT_TRUE(accessor.Close());
}
