#include <sys/file.h>
#include <fcntl.h>
#include <cstring>
#include <fstream>
#include <string>
#include "Host/App/PlatformFolders.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Runtime/File/Tests/FileTestSupport.h"

namespace
{
class LocalFileSystemTest : public FileSystemTest
{
protected:
    LocalFileSystemiPhone& Local() { return GetFileSystem()->GetLocalFileSystem(); }
    FileSystemEntry Entry(const std::string& name) { return FileSystemEntry(Path(name).c_str()); }
};

TEST_F(LocalFileSystemTest, OpenModes)
{
    FileSystemEntry missing = Entry("missing");
    FileAccessor reader;
    EXPECT_FALSE(reader.Open(missing, kFileOpenRead));
    EXPECT_EQ(reader.GetEntry().GetError(), uint32_t(kFileSystemErrorNotFound));
    // A failed open still leaves the handle cell, which Close frees.
    EXPECT_NE(reader.GetEntry().GetHandle(), nullptr);
    EXPECT_TRUE(reader.Close());
    EXPECT_EQ(reader.GetEntry().GetHandle(), nullptr);

    FileAccessor both;
    ASSERT_TRUE(both.Open(missing, kFileOpenReadWrite));
    EXPECT_TRUE(FileSystemEntry(Path("missing").c_str()).Exists());
    EXPECT_EQ(both.Size(), 0u);
    uint64_t written = 0;
    ASSERT_TRUE(both.Write(5, "hello", written));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(both.Close());

    FileAccessor appender;
    ASSERT_TRUE(appender.Open(Entry("missing"), kFileOpenAppend));
    EXPECT_EQ(appender.Position(), 5);
    ASSERT_TRUE(appender.Write(3, "!!!", written));
    appender.Close();
    EXPECT_EQ(ReadFile("missing"), "hello!!!");

    FileAccessor truncating;
    ASSERT_TRUE(truncating.Open(Entry("missing"), kFileOpenWrite));
    truncating.Close();
    EXPECT_EQ(ReadFile("missing"), "");
}

// A positioned read leaves the file position after the bytes it read, as a seek and a read
// would, for every later call that depends on the position.
TEST_F(LocalFileSystemTest, PositionedReadMovesTheFilePosition)
{
    WriteFile("data", "0123456789");
    FileAccessor file;
    ASSERT_TRUE(file.Open(Entry("data"), kFileOpenReadWrite));
    char buffer[16] = {};
    uint64_t got = 0;
    ASSERT_TRUE(file.ReadAt(2, 3, buffer, got));
    EXPECT_EQ(std::string(buffer, got), "234");
    EXPECT_EQ(file.Size(), 10u); // asking the size leaves the position alone
    ASSERT_TRUE(file.Read(2, buffer, got));
    EXPECT_EQ(std::string(buffer, got), "56");
    EXPECT_EQ(file.Size(), 10u);
    EXPECT_EQ(file.Position(), 7);
    ASSERT_TRUE(file.ReadAt(1, 1, buffer, got));
    EXPECT_EQ(file.Position(), 2);
    ASSERT_TRUE(file.ReadAt(0, 4, buffer, got));
    EXPECT_TRUE(file.Seek(1, kSeekCurrent));
    EXPECT_EQ(file.Position(), 5);
    ASSERT_TRUE(file.ReadAt(7, 1, buffer, got));
    EXPECT_EQ(file.Size(), 10u);
    uint64_t written = 0;
    ASSERT_TRUE(file.Write(1, "x", written));
    // A read past the end fails and leaves the position where it was asked to read.
    EXPECT_FALSE(file.ReadAt(40, 1, buffer, got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(file.Position(), 40);
    EXPECT_TRUE(file.Seek(3, kSeekBegin));
    ASSERT_TRUE(file.Read(1, buffer, got));
    EXPECT_EQ(buffer[0], '3');
    EXPECT_FALSE(file.ReadAt(uint64_t(INT64_MAX) + 1, 1, buffer, got));
    file.Close();
    EXPECT_EQ(ReadFile("data"), "01234567x9");
}

// The read system calls this thread has made so far.
long ThreadReadCalls()
{
    std::ifstream io("/proc/thread-self/io");
    for (std::string name; io >> name;)
    {
        long value = 0;
        io >> value;
        if (name == "syscr:")
            return value;
    }
    return -1;
}

// Asking more than a file holds reads it once: the short read is its end.
TEST_F(LocalFileSystemTest, AReadPastTheEndOfAFileIsOneReadCall)
{
    if (ThreadReadCalls() < 0)
        GTEST_SKIP() << "no per-thread I/O counters";
    WriteFile("short", "0123456789");
    FileAccessor file;
    ASSERT_TRUE(file.Open(Entry("short"), kFileOpenRead));
    char buffer[64] = {};
    uint64_t got = 0;
    // What reading the counters costs, measured the same way.
    const long before = ThreadReadCalls(), counting = ThreadReadCalls() - before;
    const long start = ThreadReadCalls();
    ASSERT_TRUE(file.Read(sizeof(buffer), buffer, got));
    EXPECT_EQ(ThreadReadCalls() - start - counting, 1);
    EXPECT_EQ(std::string(buffer, got), "0123456789");
    const long atStart = ThreadReadCalls();
    ASSERT_TRUE(file.ReadAt(4, sizeof(buffer), buffer, got));
    EXPECT_EQ(ThreadReadCalls() - atStart - counting, 1);
    EXPECT_EQ(std::string(buffer, got), "456789");
    file.Close();
}

TEST_F(LocalFileSystemTest, ReadSeekAndPosition)
{
    WriteFile("data", "0123456789");
    FileAccessor file;
    ASSERT_TRUE(file.Open(Entry("data"), kFileOpenReadWrite));
    char buffer[16] = {};
    uint64_t got = 7;
    EXPECT_FALSE(file.Read(0, buffer, got)); // nothing read is a failure
    EXPECT_EQ(got, 0u);
    ASSERT_TRUE(file.ReadAt(6, 16, buffer, got));
    EXPECT_EQ(std::string(buffer, got), "6789");
    EXPECT_FALSE(file.Read(1, buffer, got)); // at the end
    EXPECT_EQ(got, 0u);

    EXPECT_TRUE(file.Seek(10, kSeekEnd)); // past the end, not before it
    EXPECT_EQ(file.Position(), 20);
    EXPECT_TRUE(file.Seek(-3, kSeekEnd));
    EXPECT_EQ(file.Position(), 7);
    EXPECT_TRUE(file.Seek(2, kSeekCurrent));
    EXPECT_EQ(file.Position(), 9);
    EXPECT_TRUE(file.Seek(4, FileSeekOrigin(0)));
    EXPECT_EQ(file.Position(), 4);
    EXPECT_TRUE(file.Seek(5, FileSeekOrigin(7)));
    EXPECT_EQ(file.Position(), 5);
    EXPECT_FALSE(file.Seek(-1, kSeekBegin));

    uint64_t written = 0;
    ASSERT_TRUE(file.WriteAt(2, 2, "ab", written));
    EXPECT_TRUE(file.SetLength(6));
    file.Close();
    EXPECT_EQ(ReadFile("data"), "01ab45");

    // Never opened: reads fail, position 0, close succeeds.
    FileSystemEntry closed = Entry("data");
    EXPECT_FALSE(Local().Read(closed, 1, buffer, got));
    EXPECT_EQ(Local().Position(closed), 0);
    EXPECT_TRUE(Local().Close(closed));
}

TEST_F(LocalFileSystemTest, PathForms)
{
    const char* savedHome = std::getenv("HOME");
    std::string home = savedHome ? savedHome : "";
    setenv("HOME", "/var/mobile", 1);
    LocalFileSystemPosix fresh; // the home folder is cached per handler
    EXPECT_EQ(fresh.ToAbsolutePath("~/Documents"), "/var/mobile/Documents");
    EXPECT_EQ(fresh.ToAbsolutePath("~x"), "/var/mobilex");
    EXPECT_EQ(fresh.ToAbsolutePath("/abs/x"), "/abs/x");
    EXPECT_EQ(fresh.ToAbsolutePath("rel/x"), "rel/x"); // no current directory yet
    SetFileSystemCurrentDirectory("/work/dir");
    EXPECT_EQ(fresh.ToAbsolutePath("rel/x"), "/work/dir/rel/x");
    SetFileSystemCurrentDirectory("");
    setenv("HOME", home.c_str(), 1);

    struct NameCase
    {
        const char* path;
        const char* name;
    };
    for (NameCase c : {NameCase{"a/b/c.txt", "c.txt"}, NameCase{"a\\b", "b"}, NameCase{"plain", "plain"}, NameCase{"x/y\\z", "y\\z"}})
        EXPECT_STREQ(fresh.GetFileName(c.path), c.name) << c.path;

    struct ParentCase
    {
        const char* path;
        bool found;
        const char* parent;
    };
    const ParentCase parents[] = {{"/a/b/", true, "/a"}, {"/a", true, ""}, {"a", false, "unchanged"}, {"/", false, "unchanged"}, {"a\\b\\c", true, "a/b"}};
    for (const ParentCase& c : parents)
    {
        core::string parent("unchanged");
        EXPECT_EQ(fresh.GetParent(c.path, parent), c.found) << c.path;
        EXPECT_EQ(parent, c.parent) << c.path;
    }
}

TEST_F(LocalFileSystemTest, DeleteCopyAndMove)
{
    ASSERT_EQ(mkdir(Path("tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("tree/sub").c_str(), 0755), 0);
    WriteFile("tree/sub/f", "x");
    ASSERT_EQ(mkdir(Path("target").c_str(), 0755), 0);
    WriteFile("target/keep", "k");
    ASSERT_EQ(symlink(Path("target").c_str(), Path("tree/link").c_str()), 0);

    FileSystemEntry tree = Entry("tree");
    EXPECT_FALSE(tree.Delete(false)); // not empty
    EXPECT_TRUE(tree.Delete(true));
    EXPECT_FALSE(tree.Exists());
    EXPECT_EQ(ReadFile("target/keep"), "k"); // the link went, not its target

    WriteFile("empty", "");
    chmod(Path("empty").c_str(), 0640);
    FileSystemEntry from = Entry("empty"), to = Entry("empty-copy");
    ASSERT_TRUE(Local().Copy(from, to));
    struct stat info;
    ASSERT_EQ(stat(Path("empty-copy").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(info.st_size, 0);

    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    WriteFile("big", big);
    FileSystemEntry bigFrom = Entry("big"), bigTo = Entry("big-copy");
    ASSERT_TRUE(Local().Copy(bigFrom, bigTo));
    EXPECT_EQ(ReadFile("big-copy"), big);

    FileSystemEntry moveTo = Entry("moved");
    ASSERT_TRUE(Local().Move(bigTo, moveTo));
    EXPECT_EQ(ReadFile("moved"), big);
    FileSystemEntry gone = Entry("nothing");
    EXPECT_FALSE(Local().Move(gone, moveTo));
    EXPECT_EQ(gone.GetError(), uint32_t(kFileSystemErrorNotFound));
}

TEST_F(LocalFileSystemTest, QueriesAndAttributes)
{
    WriteFile("f", "abc");
    FileSystemEntry f = Entry("f");
    EXPECT_FALSE(Local().CheckAccess(f, 1));
    EXPECT_TRUE(Local().CheckAccess(f, 0));
    EXPECT_FALSE(f.CreateFile()); // exists
    EXPECT_TRUE(Entry("g").CreateFile());
    EXPECT_GT(Local().GetModificationTime(f), 621355968000000000ll);
    EXPECT_FALSE(Local().IsReadOnly(f));
    EXPECT_TRUE(Local().SetReadOnly(f, true));
    EXPECT_TRUE(Local().IsReadOnly(f));
    EXPECT_TRUE(Local().SetReadOnly(f, false));
    EXPECT_FALSE(Local().IsReadOnly(f));

    core::string underlying;
    uint64_t offset = 9, size = 0;
    EXPECT_TRUE(f.ResolveUnderlyingFile(underlying, offset, size));
    EXPECT_EQ(underlying, Path("f").c_str());
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(size, 3u);

    FileSystemEntry dir = Entry("d");
    EXPECT_TRUE(dir.CreateDirectory());
    EXPECT_FALSE(dir.CreateDirectory());
    EXPECT_EQ(dir.GetError(), uint32_t(kFileSystemErrorAlreadyExists));
    EXPECT_TRUE(dir.IsDirectoryCreated());

    FileSystemEntry canonical;
    FileSystemEntry dotted(Path("d/../f").c_str());
    EXPECT_TRUE(Local().Canonicalize(dotted, canonical));
    char real[4096];
    ASSERT_NE(realpath(Path("f").c_str(), real), nullptr);
    EXPECT_STREQ(canonical.GetPath(), real);

    // The backup mark: set and removed; a missing file answers false.
    EXPECT_TRUE(f.SetAttributes(0x1, 0x1));
    EXPECT_TRUE(f.SetAttributes(0x8, 0));
    EXPECT_FALSE(host::app::IsExcludedFromBackup(Path("f").c_str()));
    EXPECT_FALSE(Entry("nope").SetAttributes(0x8, 0x8));
    EXPECT_TRUE(Entry("nope").SetAttributes(0x2, 0x2)); // other bits change nothing
}

TEST_F(LocalFileSystemTest, LocksAreExclusiveAcrossOpenFiles)
{
    WriteFile("lock", "l");
    FileSystemEntry entry = Entry("lock");
    EXPECT_FALSE(entry.IsLocked());
    FileAccessor holder;
    ASSERT_TRUE(entry.Lock(kFileLockExclusive, &holder));
    EXPECT_EQ(entry.GetHandle(), nullptr); // the accessor owns the open file now
    EXPECT_NE(holder.GetEntry().GetHandle(), nullptr);
    EXPECT_TRUE(Entry("lock").IsLocked());
    uint64_t got = 0;
    char c = 0;
    EXPECT_TRUE(holder.ReadAt(0, 1, &c, got));
    EXPECT_EQ(c, 'l');
    // The folder is locked when an item is.
    EXPECT_TRUE(FileSystemEntry(root.c_str()).IsLocked());

    FileSystemEntry other = Entry("lock");
    EXPECT_FALSE(other.Lock(kFileLockExclusive, nullptr));
    EXPECT_EQ(other.GetHandle(), nullptr);

    EXPECT_TRUE(holder.Close());
    EXPECT_FALSE(Entry("lock").IsLocked());
    FileSystemEntry again = Entry("lock");
    ASSERT_TRUE(again.Lock(kFileLockShared, nullptr));
    EXPECT_TRUE(again.Lock(kFileLockUnlock, nullptr));
    EXPECT_EQ(again.GetHandle(), nullptr);
    EXPECT_FALSE(again.Lock(kFileLockUnlock, nullptr));
}

TEST_F(LocalFileSystemTest, EnumerateOrderFlagsAndSizes)
{
    ASSERT_EQ(mkdir(Path("top").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("top/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("top/.hid").c_str(), 0755), 0);
    WriteFile("top/a.txt", "12345");
    WriteFile("top/.dot", "1");
    WriteFile("top/sub/b.tmp", "123");
    WriteFile("top/sub/c", "12");

    auto list = [&](bool recursive, uint32_t flags) {
        FileEntryInfoList items(kMemFile);
        EXPECT_TRUE(GetFileSystem()->Enumerate(Path("top").c_str(), items, recursive, flags));
        std::vector<std::string> names;
        for (const FileEntryInfo& item : items)
            names.push_back(std::string(item.path + root.size() + 5) + (item.isDirectory ? "/" : "") + (item.isHidden ? "*" : ""));
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(list(false, 0), (std::vector<std::string>{".dot*", ".hid/*", "a.txt", "sub/"}));
    EXPECT_EQ(list(false, kEnumSkipHiddenFiles | kEnumSkipFiles), (std::vector<std::string>{".hid/*", "sub/"}));
    EXPECT_EQ(list(true, kEnumSkipIgnoredNames | kEnumSkipTempFiles), (std::vector<std::string>{"a.txt", "sub/", "sub/c"}));

    // A subfolder's items come right after it.
    FileEntryInfoList items(kMemFile);
    GetFileSystem()->Enumerate(Path("top").c_str(), items, true, 0);
    for (size_t i = 0; i < items.size(); ++i)
        if (std::strstr(items[i].path, "/sub/"))
        {
            EXPECT_TRUE(std::strstr(items[i - 1].path, "/sub") != nullptr);
        }

    FileSystemEntry top = Entry("top");
    FileEntryInfoList none(kMemFile);
    uint64_t sum = 0;
    EXPECT_TRUE(Local().Enumerate(top, none, true, sum, kEnumSumSizes | kEnumSkipHiddenFiles));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(sum, 10u);
    FileSystemEntry absent = Entry("absent");
    EXPECT_FALSE(Local().Enumerate(absent, none, false, sum, 0));
}

TEST_F(LocalFileSystemTest, PlatformFolders)
{
    host::app::SetPlatformFolderOverride(host::app::PlatformFolder::kDocuments, Path("docs/inner"));
    host::app::SetPlatformFolderOverride(host::app::PlatformFolder::kCaches, "");
    host::app::SetPlatformFolderOverride(host::app::PlatformFolder::kBundle, Path("App.app"));
    host::app::SetPlatformFolderOverride(host::app::PlatformFolder::kLibrary, Path("Library"));
    EXPECT_EQ(GetPersistentDataPath(), Path("docs/inner").c_str());
    EXPECT_TRUE(Entry("docs/inner").IsDirectoryCreated());
    EXPECT_EQ(GetTemporaryCachePath(), "");
    EXPECT_EQ(Local().GetDataFolder(), Path("App.app/Data").c_str());
    EXPECT_EQ(Local().GetManagedFolder(), Path("App.app/Data/Managed").c_str());
    EXPECT_EQ(Local().GetLibraryFolder(), Path("Library").c_str());

    // The POSIX handler has no application folder and a config folder under HOME.
    const char* savedHome = std::getenv("HOME");
    std::string home = savedHome ? savedHome : "";
    ASSERT_EQ(mkdir(Path(".config").c_str(), 0755), 0);
    setenv("HOME", root.c_str(), 1);
    LocalFileSystemPosix posix;
    EXPECT_EQ(posix.GetApplicationFolder(), "");
    console.clear();
    EXPECT_EQ(posix.GetUserConfigFolder(), Path(".config/vexal3d").c_str());
    EXPECT_TRUE(Entry(".config/vexal3d").IsDirectoryCreated());
    struct stat info = {};
    ASSERT_EQ(stat(Path(".config/vexal3d").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Announced when created, not when found.
    EXPECT_EQ(posix.GetUserConfigFolder(), Path(".config/vexal3d").c_str());
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].text, "Creating user config folder: " + Path(".config/vexal3d") + "\n");
    EXPECT_EQ(posix.GetCachesFolder(), Path(".config/vexal3d/Caches").c_str());
    EXPECT_TRUE(Entry(".config/vexal3d/Caches").IsDirectoryCreated());
    setenv("HOME", home.c_str(), 1);
    host::app::ClearPlatformFolderOverrides();

    uint64_t bytes = 0;
    EXPECT_TRUE(Local().GetAvailableDiskSpace(root.c_str(), bytes));
    EXPECT_GT(bytes, 0u);
    EXPECT_FALSE(Local().GetAvailableDiskSpace(Path("absent").c_str(), bytes));
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.back().text, "statvfs failed with errno=2; path was " + Path("absent") + "\n");
}

TEST(FileSystemErrors, ErrnoMapping)
{
    struct Case
    {
        int error;
        uint32_t expected;
    };
    for (Case c : {Case{0, 0}, Case{EPERM, 9}, Case{EACCES, 9}, Case{ENOENT, 1}, Case{EEXIST, 7}, Case{EXDEV, 10}, Case{EIO, 14}, Case{ENOSPC, 14}})
        EXPECT_EQ(FileSystemErrorFromErrno(c.error), c.expected) << c.error;
}
} // namespace
