#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/File/Tests/FileTestSupport.h"

namespace
{
class MemoryFileSystemTest : public FileSystemTest
{
protected:
    MemoryFileSystem* fs = nullptr;

    void SetUp() override
    {
        FileSystemTest::SetUp();
        fs = VX_NEW(MemoryFileSystem, kMemFile, kMemFile, "mem:/");
        ASSERT_TRUE(GetFileSystem()->MountHandler(fs));
    }
    void TearDown() override
    {
        GetFileSystem()->UnmountHandler(fs);
        fs->Release();
        FileSystemTest::TearDown();
    }

    bool Put(const char* path, const std::string& content)
    {
        FileAccessor file;
        if (!file.OpenPath(path, kFileOpenWrite))
            return false;
        uint64_t written = 0;
        bool ok = file.Write(content.size(), content.data(), written) && written == content.size();
        return file.Close() && ok;
    }
    std::string Get(const char* path)
    {
        FileAccessor file;
        if (!file.OpenPath(path, kFileOpenRead))
            return "<closed>";
        std::string content(size_t(file.Size()), '\0');
        uint64_t got = 0;
        file.Read(content.size(), content.data(), got);
        file.Close();
        content.resize(size_t(got));
        return content;
    }
    std::vector<std::string> List(const char* path, bool recursive, uint32_t flags = 0)
    {
        FileEntryInfoList list(kMemFile);
        FileSystemEntry entry(path);
        uint64_t sum = 0;
        std::vector<std::string> names;
        if (!fs->Enumerate(entry, list, recursive, sum, flags))
            names.push_back("<failed>");
        for (const FileEntryInfo& info : list)
            names.push_back(std::string(info.path) + (info.isDirectory ? "/" : ""));
        return names;
    }
};

TEST_F(MemoryFileSystemTest, KeysDropPrefixSlashesAndCase)
{
    struct Case
    {
        const char* path;
        const char* key;
    } cases[] = {
        {"mem:/Dir/A.txt", "dir/a.txt"},
        {"mem:///dir/a.txt/", "dir/a.txt"},
        {"x/mem:/B", "b"},
        {"mem:", ""},
        {"/Plain", "plain"},
        {"mem:/ÄB", "Äb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(fs->KeyOf(c.path).c_str()), c.key) << c.path;
    EXPECT_TRUE(fs->OwnsPath("a/mem:/b"));
    EXPECT_FALSE(fs->OwnsPath("/tmp/b"));
    EXPECT_TRUE(fs->IsAbsolutePath("mem:/b"));
    EXPECT_FALSE(fs->IsAbsolutePath("/mem:/b"));
    EXPECT_EQ(std::string(fs->ToAbsolutePath("a/b").c_str()), "mem:/a/b");
}

TEST_F(MemoryFileSystemTest, WriteThenReadBackThroughTheVirtualFileSystem)
{
    ASSERT_TRUE(Put("mem:/Dir/A.txt", "hello"));
    EXPECT_EQ(Get("mem:/dir/a.txt"), "hello");
    FileSystemEntry entry("mem:/DIR/a.TXT");
    EXPECT_EQ(entry.GetHandler(), static_cast<FileSystemHandler*>(fs));
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(entry.Size(), 5u);

    // Append keeps the content, write truncates it.
    {
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath("mem:/dir/a.txt", kFileOpenAppend));
        uint64_t written = 0;
        ASSERT_TRUE(file.Write(3, "!!!", written));
        file.Close();
    }
    EXPECT_EQ(Get("mem:/dir/a.txt"), "hello!!!");
    ASSERT_TRUE(Put("mem:/dir/a.txt", "x"));
    EXPECT_EQ(Get("mem:/dir/a.txt"), "x");
    EXPECT_EQ(Get("mem:/missing"), "<closed>");
}

TEST_F(MemoryFileSystemTest, WholeFilesReadThroughOneOpen)
{
    ASSERT_TRUE(Put("mem:/whole", "line one\nline two"));
    ASSERT_TRUE(Put("mem:/empty", ""));
    core::string text = "stale";
    EXPECT_TRUE(ReadWholeFile("mem:/whole", text));
    EXPECT_EQ(std::string(text.c_str(), text.size()), "line one\nline two");
    EXPECT_TRUE(ReadWholeFile("mem:/empty", text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(ReadWholeFile("mem:/missing", text));
}

TEST_F(MemoryFileSystemTest, ReadersAndWritersExcludeEachOther)
{
    ASSERT_TRUE(Put("mem:/f", "abc"));
    FileAccessor writer, second, reader;
    ASSERT_TRUE(writer.OpenPath("mem:/f", kFileOpenReadWrite));
    FileSystemEntry entry("mem:/f");
    EXPECT_TRUE(entry.IsLocked());
    EXPECT_FALSE(second.OpenPath("mem:/f", kFileOpenWrite));
    EXPECT_FALSE(reader.OpenPath("mem:/f", kFileOpenRead));
    writer.Close();
    EXPECT_FALSE(entry.IsLocked());

    FileAccessor r1, r2;
    ASSERT_TRUE(r1.OpenPath("mem:/f", kFileOpenRead));
    ASSERT_TRUE(r2.OpenPath("mem:/f", kFileOpenRead));
    uint64_t written = 1;
    EXPECT_FALSE(r1.Write(1, "z", written));
    r1.Close();
    r2.Close();
    EXPECT_TRUE(writer.OpenPath("mem:/f", kFileOpenWrite));
    writer.Close();
}

TEST_F(MemoryFileSystemTest, CopySharesUntilTheTargetIsWritten)
{
    ASSERT_TRUE(Put("mem:/a", "one"));
    FileSystemEntry a("mem:/a"), b("mem:/b");
    ASSERT_TRUE(fs->Copy(a, b));
    EXPECT_EQ(Get("mem:/b"), "one");
    ASSERT_TRUE(Put("mem:/b", "two"));
    EXPECT_EQ(Get("mem:/a"), "one");
    EXPECT_EQ(Get("mem:/b"), "two");

    // The source's data is shared by the copy; its writer must still release it.
    ASSERT_TRUE(fs->Copy(b, a));
    ASSERT_TRUE(Put("mem:/b", "three"));
    EXPECT_FALSE(b.IsLocked());
    EXPECT_TRUE(Put("mem:/b", "four"));
    EXPECT_EQ(Get("mem:/a"), "four");

    FileSystemEntry folder("mem:/d");
    ASSERT_TRUE(folder.CreateDirectory());
    EXPECT_FALSE(fs->Copy(folder, b));
}

TEST_F(MemoryFileSystemTest, DirectoriesEnumerateAndDelete)
{
    FileSystemEntry dir("mem:/Dir"), other("mem:/dir");
    ASSERT_TRUE(dir.CreateDirectory());
    EXPECT_FALSE(other.CreateDirectory());
    EXPECT_EQ(other.GetError(), kFileSystemErrorAlreadyExists);
    ASSERT_TRUE(Put("mem:/dir/Sub/x.tmp", "1"));
    ASSERT_TRUE(Put("mem:/dir/A.txt", "2"));
    ASSERT_TRUE(Put("mem:/dir-sibling", "3"));
    ASSERT_TRUE(Put("mem:/dir/.hidden", "4"));

    EXPECT_EQ(List("mem:/dir", false), (std::vector<std::string>{"mem:/dir/.hidden", "mem:/dir/A.txt"}));
    EXPECT_EQ(List("dir", true), (std::vector<std::string>{"dir/.hidden", "dir/A.txt", "dir/Sub/x.tmp"}));
    EXPECT_EQ(List("dir", true, kEnumSkipIgnoredNames | kEnumSkipTempFiles), (std::vector<std::string>{"dir/A.txt"}));
    EXPECT_EQ(List("mem:/", false), (std::vector<std::string>{"mem:/Dir/", "mem:/dir-sibling"}));
    EXPECT_EQ(List("mem:/nothing", false), (std::vector<std::string>{"<failed>"}));

    EXPECT_FALSE(dir.Delete(false));
    EXPECT_EQ(Get("mem:/dir/a.txt"), "2");
    EXPECT_TRUE(dir.Delete(true));
    EXPECT_FALSE(FileSystemEntry("mem:/dir/sub/x.tmp").Exists());
    EXPECT_EQ(Get("mem:/dir-sibling"), "3");
    FileSystemEntry root("mem:/");
    EXPECT_FALSE(root.Delete(true));
}

TEST_F(MemoryFileSystemTest, MoveCarriesAFolderAndItsFiles)
{
    ASSERT_TRUE(FileSystemEntry("mem:/src").CreateDirectory());
    ASSERT_TRUE(Put("mem:/src/a", "A"));
    ASSERT_TRUE(Put("mem:/src/in/b", "B"));
    ASSERT_TRUE(Put("mem:/dst", "old"));
    FileSystemEntry src("mem:/src"), dst("mem:/dst"), inside("mem:/src/in/c");
    EXPECT_FALSE(fs->Move(src, inside));
    ASSERT_TRUE(fs->Move(src, dst));
    EXPECT_FALSE(src.Exists());
    EXPECT_TRUE(dst.IsDirectory());
    EXPECT_EQ(Get("mem:/dst/a"), "A");
    EXPECT_EQ(Get("mem:/dst/in/b"), "B");

    FileAccessor writer;
    ASSERT_TRUE(writer.OpenPath("mem:/dst/a", kFileOpenWrite));
    FileSystemEntry back("mem:/back");
    EXPECT_FALSE(fs->Move(dst, back));
    writer.Close();
}

TEST(MemoryFileSystemFactory, VirtualFileSystemCarriesOne)
{
    CreateFileSystem();
    FileSystemHandler* memory = GetFileSystem()->GetMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    EXPECT_STREQ(memory->GetName(), "Memory");
    EXPECT_TRUE(memory->IsAbsolutePath("mem:/x"));
    DestroyFileSystem();
}
}
