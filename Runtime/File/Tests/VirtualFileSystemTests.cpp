#include <cstring>
#include "Runtime/File/HandlerChain.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
class VirtualFileSystemTest : public FileSystemTest
{
};

// Owns only paths containing a backslash, to see which spelling picks the handler.
class BackslashHandler : public FakeHandler
{
public:
    bool OwnsPath(const char* path) override { return std::strchr(path, '\\') != nullptr; }
};

TEST_F(VirtualFileSystemTest, EntryStoresForwardSlashesButChoosesHandlerByTheGivenPath)
{
    BackslashHandler handler;
    ASSERT_TRUE(GetFileSystem()->MountHandler(&handler));
    {
        FileSystemEntry entry("a\\b\\c");
        EXPECT_STREQ(entry.GetPath(), "a/b/c");
        EXPECT_EQ(entry.GetHandler(), &handler);
        FileSystemEntry plain("a/b/c");
        EXPECT_EQ(plain.GetHandler(), static_cast<FileSystemHandler*>(&GetFileSystem()->GetLocalFileSystem()));
    }
    EXPECT_TRUE(GetFileSystem()->UnmountHandler(&handler));
}

TEST_F(VirtualFileSystemTest, OverlongPathIsRefusedNotCut)
{
    // The first 1039 characters name an existing file; a cut path would reach it.
    std::string folders;
    for (int i = 0; i < 5; ++i)
    {
        folders += (i ? "/" : "") + std::string(200, char('a' + i));
        ASSERT_EQ(mkdir(Path(folders).c_str(), 0755), 0);
    }
    std::string longPath = Path(folders) + "/" + std::string(1100 - Path(folders).size() - 1, 'x');
    ASSERT_EQ(longPath.size(), 1100u);
    std::string cutName = longPath.substr(root.size() + 1, kMaxFileSystemPathLength - root.size() - 1);
    WriteFile(cutName, "victim");
    ASSERT_EQ(ReadFile(cutName), "victim");

    FileSystemEntry entry(longPath.c_str());
    EXPECT_STREQ(entry.GetPath(), "");
    EXPECT_EQ(entry.GetHandler(), nullptr);
    EXPECT_EQ(entry.GetError(), uint32_t(kFileSystemErrorFailed));
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.Delete(false));
    EXPECT_EQ(ErrorsContaining("Path is too long"), 1u);

    FileAccessor accessor;
    EXPECT_FALSE(accessor.OpenPath(longPath.c_str(), kFileOpenWrite));
    EXPECT_EQ(ReadFile(cutName), "victim");

    // A path of exactly 1039 characters still works.
    std::string exact = longPath.substr(0, kMaxFileSystemPathLength);
    FileSystemEntry fits(exact.c_str());
    EXPECT_TRUE(fits.Exists());
    EXPECT_TRUE(fits.Delete(false));

    // The current directory is refused the same way and keeps its value.
    SetFileSystemCurrentDirectory("/tmp");
    std::string tooLong(1040, 'd');
    EXPECT_EQ(SetFileSystemCurrentDirectory(tooLong.c_str()), "/tmp");
    EXPECT_EQ(GetFileSystemCurrentDirectory(), "/tmp");
    SetFileSystemCurrentDirectory("");
}

TEST_F(VirtualFileSystemTest, MountListKeepsOneCopyAndItsOrder)
{
    FakeHandler a("fake:/"), b("fake:/"), c("other:/");
    VirtualFileSystem& fs = *GetFileSystem();
    EXPECT_TRUE(fs.MountHandler(&a));
    EXPECT_FALSE(fs.MountHandler(&a));
    EXPECT_TRUE(fs.MountHandler(&b));
    EXPECT_TRUE(fs.MountHandler(&c));
    EXPECT_EQ(fs.GetMountedHandlerCount(), 3u);
    // The last mounted owner answers first.
    EXPECT_EQ(fs.FindHandler("fake:/x").Get(), &b);
    EXPECT_TRUE(fs.UnmountHandler(&b));
    EXPECT_FALSE(fs.UnmountHandler(&b));
    EXPECT_EQ(fs.FindHandler("fake:/x").Get(), &a);
    EXPECT_EQ(fs.FindHandler("other:/x").Get(), &c);
    EXPECT_EQ(fs.FindHandler("/nothing").Get(), static_cast<FileSystemHandler*>(&fs.GetLocalFileSystem()));
    EXPECT_TRUE(fs.UnmountHandler(&a));
    EXPECT_TRUE(fs.UnmountHandler(&c));
    EXPECT_EQ(a.GetReferenceCount(), 1);
}

TEST_F(VirtualFileSystemTest, UnmountingDuringAReadKeepsTheHandlerAlive)
{
    FakeHandler::destroyed = 0;
    FakeHandler* handler = FakeHandler::Create();
    handler->files["fake:/data"] = "0123456789";
    ASSERT_TRUE(GetFileSystem()->MountHandler(handler));
    handler->Release(); // the mount list owns it now

    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.OpenPath("fake:/data", kFileOpenRead));
        char buffer[4];
        uint64_t got = 0;
        ASSERT_TRUE(accessor.Read(4, buffer, got));

        EXPECT_TRUE(GetFileSystem()->UnmountHandler(handler));
        EXPECT_EQ(FakeHandler::destroyed, 0);
        // New lookups no longer reach it, the open file still does.
        EXPECT_NE(GetFileSystem()->FindHandler("fake:/data").Get(), handler);
        ASSERT_TRUE(accessor.Read(4, buffer, got));
        EXPECT_EQ(std::string(buffer, 4), "4567");
        EXPECT_TRUE(accessor.Close());
        EXPECT_EQ(FakeHandler::destroyed, 0);
    }
    EXPECT_EQ(FakeHandler::destroyed, 1);
}

TEST_F(VirtualFileSystemTest, AbsolutePathsAskMountedHandlersThenTheLocalOne)
{
    VirtualFileSystem& fs = *GetFileSystem();
    FakeHandler fake;
    fs.MountHandler(&fake);
    EXPECT_TRUE(fs.IsAbsolutePath("fake:/x"));
    EXPECT_TRUE(fs.IsAbsolutePath("/x"));
    EXPECT_FALSE(fs.IsAbsolutePath("x"));
    EXPECT_EQ(fs.ToAbsolutePath("fake:/x"), "fake:/x");
    SetFileSystemCurrentDirectory(root.c_str());
    EXPECT_EQ(fs.ToAbsolutePath("a/b"), Path("a/b").c_str());
    SetFileSystemCurrentDirectory("");
    EXPECT_EQ(fs.ToAbsolutePath("a/b"), "a/b");
    fs.UnmountHandler(&fake);
}

TEST_F(VirtualFileSystemTest, EngineFileOperationsGoThroughTheFileSystem)
{
    WriteFile("f.txt", "hello");
    EXPECT_TRUE(IsFileCreated(core::string(Path("f.txt").c_str())));
    EXPECT_EQ(GetFileLength(core::string(Path("f.txt").c_str())), 5u);
    char buffer[5];
    EXPECT_EQ(ReadFromFile(core::string(Path("f.txt").c_str()), buffer, 1, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "ello");
    EXPECT_TRUE(CreateDirectoryRecursive(core::string(Path("x/y/z").c_str())));
    EXPECT_TRUE(IsDirectoryCreated(core::string(Path("x/y/z").c_str())));
    std::set<core::string> contents;
    GetFolderContentsAtPath(core::string(root.c_str()), contents);
    EXPECT_EQ(contents.size(), 2u);
    EXPECT_TRUE(DeleteFileOrDirectory(core::string(Path("x").c_str()), true));
    EXPECT_FALSE(FileOrDirectoryExists(core::string(Path("x").c_str())));
}

// ---- chain and player data ----

FakeHandler* gArchive = nullptr;
std::string gMountedArchive;
FileSystemHandler* CreateFakeArchive(MemLabelId, const char* dataFolder)
{
    gArchive = FakeHandler::Create(std::string(dataFolder) + "/");
    return gArchive;
}
bool gRefuseMount = false;
bool MountFakeArchive(FileSystemHandler*, const char* path)
{
    gMountedArchive = path;
    return !gRefuseMount;
}
const ArchiveFileSystemFactory kFakeArchiveFactory = {CreateFakeArchive, MountFakeArchive};

TEST_F(VirtualFileSystemTest, PlayerDataArchiveAnswersBeforeTheDisk)
{
    ScopedTestHook<const ArchiveFileSystemFactory> fake(gArchiveFileSystemFactoryHook, &kFakeArchiveFactory);
    const std::string data = Path("Data");
    mkdir(data.c_str(), 0755);
    WriteFile("Data/loose.txt", "on disk!");
    VirtualFileSystem& fs = *GetFileSystem();

    // No archive file: false, nothing printed.
    EXPECT_FALSE(fs.MountPlayerDataArchive(data.c_str(), (data + "/data.vexal3d").c_str()));
    EXPECT_TRUE(console.empty());
    EXPECT_EQ(FileSystemEntry((data + "/loose.txt").c_str()).GetHandler(), static_cast<FileSystemHandler*>(&fs.GetLocalFileSystem()));

    WriteFile("Data/data.vexal3d", "archive");
    ASSERT_TRUE(fs.MountPlayerDataArchive(data.c_str(), (data + "/data.vexal3d").c_str()));
    EXPECT_EQ(gMountedArchive, data + "/data.vexal3d");
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].text, "Loading player data from " + data + "/data.vexal3d\n");
    gArchive->files[data + "/packed.txt"] = "packed";
    gArchive->files[data + "/loose.txt"] = "in archive";

    FileSystemEntry packed((data + "/packed.txt").c_str());
    FileSystemEntry loose((data + "/loose.txt").c_str());
    EXPECT_STREQ(packed.GetHandler()->GetName(), "Chain");
    EXPECT_TRUE(packed.Exists());
    EXPECT_EQ(packed.Size(), 6u);
    EXPECT_EQ(loose.Size(), 10u); // the archive's copy wins
    FileSystemEntry diskOnly(Path("Data/data.vexal3d").c_str());
    EXPECT_TRUE(diskOnly.Exists());
    EXPECT_EQ(diskOnly.Size(), 7u);
    FileSystemEntry missing((data + "/none").c_str());
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(missing.Size(), 0u);

    // Opening through the chain re-binds to the handler that opened it.
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(packed, kFileOpenRead));
    EXPECT_STREQ(accessor.GetEntry().GetHandler()->GetName(), "Fake");

    // An archive the archive file system refuses is reported; what was mounted stays.
    WriteFile("Data/second.vexal3d", "archive");
    gRefuseMount = true;
    console.clear();
    EXPECT_FALSE(fs.MountPlayerDataArchive(data.c_str(), (data + "/second.vexal3d").c_str()));
    gRefuseMount = false;
    ASSERT_EQ(console.size(), 2u);
    EXPECT_EQ(console[1].text, "Failed to install Player data archive: " + data + "/second.vexal3d!\n");
    EXPECT_EQ(FileSystemEntry((data + "/packed.txt").c_str()).Size(), 6u);
}

TEST_F(VirtualFileSystemTest, ChainForwardingRules)
{
    FakeHandler first("p:/"), second("p:/");
    first.files["p:/a"] = "1";
    second.files["p:/b"] = "22";
    HandlerChain chain;
    chain.push_back(&first);
    chain.push_back(&second);
    EXPECT_EQ(first.GetReferenceCount(), 2);

    FileSystemEntry entry;
    entry.SetPathUnconverted("p:/a");
    chain.InitEntry(entry);
    EXPECT_TRUE(chain.Exists(entry));
    EXPECT_EQ(chain.Size(entry), 1u);
    // The chain's own deletion reports the result; the base default does not.
    EXPECT_TRUE(chain.DeleteRecursive(entry));
    EXPECT_FALSE(chain.DeleteRecursive(entry));
    EXPECT_TRUE(first.DeleteRecursive(entry));
    EXPECT_EQ(chain.ToAbsolutePath("p:/zz"), "p:/zz");
    EXPECT_EQ(chain.GetFileName("x"), nullptr);

    FileEntryInfoList list(kMemFile);
    uint64_t sum = 0;
    EXPECT_TRUE(chain.Enumerate(entry, list, false, sum, 0));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].path, "p:/b");
    entry.Bind(nullptr, nullptr);
}

// ---- accessors and adapters ----

class RecordingFile : public IFile
{
public:
    std::string data;
    uint64_t lastWriteAt = ~0ull;
    bool open = true;
    bool closed = false;
    bool* destroyedFlag = nullptr;
    ~RecordingFile() override
    {
        if (destroyedFlag) *destroyedFlag = true;
    }
    bool IsOpen() override { return open; }
    bool Close() override
    {
        closed = true;
        return true;
    }
    bool ReadAt(uint64_t p, uint64_t s, void* b, uint64_t& r) override
    {
        r = p < data.size() ? std::min<uint64_t>(s, data.size() - p) : 0;
        std::memcpy(b, data.data() + p, r);
        return r > 0;
    }
    bool Read(uint64_t s, void* b, uint64_t& r) override { return ReadAt(0, s, b, r); }
    bool WriteAt(uint64_t p, uint64_t s, const void* d, uint64_t& w) override
    {
        lastWriteAt = p;
        if (data.size() < p + s)
            data.resize(p + s);
        std::memcpy(data.data() + p, d, s);
        w = s;
        return true;
    }
    bool Write(uint64_t s, const void* d, uint64_t& w) override { return WriteAt(data.size(), s, d, w); }
    bool Seek(int64_t, FileSeekOrigin) override { return true; }
    int64_t Position() override { return 0; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return data.size(); }
};

TEST_F(VirtualFileSystemTest, FileAdapterForwardsAndDestroysOwnedFileOnClose)
{
    bool fileDestroyed = false;
    RecordingFile* file = VX_NEW(RecordingFile, kMemFile);
    file->destroyedFlag = &fileDestroyed;
    FileSystemEntry entry = CreateFileEntryForIFile(kMemFile, file, true);
    EXPECT_STREQ(entry.GetPath(), "");
    EXPECT_EQ(entry.GetHandler(), nullptr);
    ASSERT_NE(entry.GetAccessorHandler(), nullptr);
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(entry, kFileOpenReadWrite));
        uint64_t written = 0;
        ASSERT_TRUE(accessor.WriteAt(3, 2, "xy", written));
        EXPECT_EQ(file->lastWriteAt, 3u);
        EXPECT_EQ(accessor.Size(), 5u);
        EXPECT_TRUE(accessor.Close());
        EXPECT_TRUE(fileDestroyed);
        EXPECT_EQ(accessor.GetEntry().GetAccessorHandler(), nullptr);
        EXPECT_FALSE(accessor.Close()); // no accessor handler any more
    }
}

TEST_F(VirtualFileSystemTest, AdapterOverAClosedFileDoesNotOpen)
{
    RecordingFile file;
    file.open = false;
    FileSystemEntry entry = CreateFileEntryForIFile(kMemFile, &file, false);
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(entry, kFileOpenRead));
    EXPECT_TRUE(accessor.Close()); // frees the adapter; the file is not ours
    EXPECT_FALSE(file.closed);
}

TEST_F(VirtualFileSystemTest, NeverOpenedAccessorClosesTrueAndUnboundEntryAnswersFalse)
{
    FileAccessor accessor;
    EXPECT_TRUE(accessor.Close());
    uint64_t got = 1;
    char c;
    EXPECT_FALSE(accessor.Read(1, &c, got));
    EXPECT_EQ(got, 0u);
    FileSystemEntry empty;
    EXPECT_FALSE(empty.Exists());
    EXPECT_FALSE(empty.CreateDirectory());
    EXPECT_EQ(empty.Size(), 0u);
}

TEST(EnumerationFlags, SkipRulesInOrder)
{
    struct Case
    {
        const char* name;
        bool directory;
        uint32_t flags;
        bool skipped;
        bool skippedNoHidden;
    };
    const Case cases[] = {
        {".hidden", false, kEnumSkipHiddenFiles, true, false},
        {".hidden", true, kEnumSkipHiddenFiles, false, false},
        {".git", true, kEnumSkipHiddenDirectories, true, false},
        {"a.txt", false, kEnumSkipFiles, true, true},
        {".a", false, kEnumSkipFiles, false, true},
        {"dir", true, kEnumSkipDirectories, true, true},
        {"CVS", true, kEnumSkipIgnoredNames, true, true},
        {"backup~", false, kEnumSkipIgnoredNames, true, true},
        {".x", false, kEnumSkipIgnoredNames, true, true},
        {"A.TMP", false, kEnumSkipTempFiles, true, true},
        {"d.tmp", true, kEnumSkipTempFiles, false, false},
        {"a.txt", false, 0, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsSkippedByEnumerationFlags(c.name, c.directory, c.flags), c.skipped) << c.name << " " << c.flags;
        EXPECT_EQ(IsSkippedByEnumerationFlagsNoHidden(c.name, c.directory, c.flags), c.skippedNoHidden) << c.name << " " << c.flags;
    }
}
} // namespace
