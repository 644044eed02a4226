#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
// Stands in for the engine's file system: plain POSIX calls on the local disk,
// with a record of the folders it created and the opens it was asked for.
class LocalFileSystemFake : public IFileSystemServices
{
public:
    std::string current;
    std::string lastError;
    std::vector<std::string> createdFolders;
    int openCalls = 0;
    bool failClose = false;

    core::string ToAbsolutePath(const core::string& path) override
    {
        if (!path.empty() && path[0] == '/')
            return path;
        return JoinPath(current, path);
    }
    bool IsAbsolutePath(const core::string& path) override { return !path.empty() && path[0] == '/'; }
    core::string GetCurrentDirectory() override { return core::string(current.c_str()); }
    core::string SetCurrentDirectory(const core::string& path) override
    {
        core::string old(current.c_str());
        current = path.c_str();
        return old;
    }
    core::string GetLastErrorText() override { return core::string(lastError.c_str()); }

    bool Exists(const core::string& path) override
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    bool IsDirectory(const core::string& path) override
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    uint64_t Size(const core::string& path) override
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
    }
    bool CreateDirectory(const core::string& path, int& errorCode) override
    {
        if (mkdir(path.c_str(), 0755) == 0)
        {
            createdFolders.push_back(path.c_str());
            return true;
        }
        errorCode = errno == EEXIST ? kErrorAlreadyExists : 1;
        lastError = std::strerror(errno);
        return false;
    }
    bool CreateEmptyFile(const core::string& path) override
    {
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }
    bool Delete(const core::string& path, bool recursive) override
    {
        if (!IsDirectory(path))
            return unlink(path.c_str()) == 0;
        if (recursive)
        {
            dynamic_array<core::string> children;
            Enumerate(path, children, 0, 0);
            for (const core::string& child : children)
                Delete(child, true);
        }
        return rmdir(path.c_str()) == 0;
    }
    bool SetFlags(const core::string&, uint32_t, uint32_t) override { return false; }
    bool IsLocked(const core::string&) override { return false; }
    void Enumerate(const core::string& path, dynamic_array<core::string>& result, uint32_t, int) override
    {
        DIR* dir = opendir(path.c_str());
        if (!dir)
            return;
        while (dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                result.push_back(JoinPath(path, e->d_name));
        closedir(dir);
    }
    void* Open(const core::string& path, int, uint32_t) override
    {
        ++openCalls;
        FILE* f = std::fopen(path.c_str(), "rb");
        return f;
    }
    bool Read(void* file, uint64_t size, void* buffer, uint64_t& bytesRead) override
    {
        bytesRead = std::fread(buffer, 1, size, static_cast<FILE*>(file));
        return true;
    }
    bool ReadAt(void* file, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override
    {
        if (std::fseek(static_cast<FILE*>(file), long(position), SEEK_SET) != 0)
            return false;
        return Read(file, size, buffer, bytesRead);
    }
    bool Close(void* file) override { return std::fclose(static_cast<FILE*>(file)) == 0 && !failClose; }
};

void WriteFile(const std::string& path, const std::string& content)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}
} // namespace

class FileUtilitiesTests : public LogCaptureTest
{
protected:
    LocalFileSystemFake fs;
    TemporaryFolder temp{"vx_fileutil"};
    std::string root = temp.String();
    ScopedSlotInstall<IFileSystemServices> installedFs{gFileSystemServices, &fs};

    void SetUp() override
    {
        LogCaptureTest::SetUp();
        fs.current = root;
    }
    void TearDown() override
    {
        fs.Delete(core::string(root.c_str()), true);
        LogCaptureTest::TearDown();
    }
    core::string P(const std::string& relative) const { return core::string((root + "/" + relative).c_str()); }
};

TEST_F(FileUtilitiesTests, WithoutAFileSystemNothingExists)
{
    ScopedSlotInstall<IFileSystemServices> none(gFileSystemServices, nullptr);
    EXPECT_FALSE(FileOrDirectoryExists(core::string(root.c_str())));
    EXPECT_FALSE(IsDirectoryCreated(core::string(root.c_str())));
    EXPECT_FALSE(CreateDirectory(P("x")));
    File f;
    EXPECT_FALSE(f.Open(P("x"), 0));
}

TEST_F(FileUtilitiesTests, ExistenceTestsAndReads)
{
    WriteFile(root + "/data.bin", "0123456789");
    EXPECT_TRUE(IsFileCreated(core::string("data.bin"))); // relative to the current directory
    EXPECT_FALSE(IsDirectoryCreated(core::string("data.bin")));
    EXPECT_TRUE(IsDirectoryCreated(core::string(root.c_str())));
    EXPECT_FALSE(IsFileCreated(core::string(root.c_str())));
    EXPECT_TRUE(FileOrDirectoryExists(P("data.bin")));
    EXPECT_FALSE(FileOrDirectoryExists(core::string()));
    EXPECT_FALSE(FileOrDirectoryExists(P("missing")));
    EXPECT_EQ(GetFileLength(P("data.bin")), 10u);
    EXPECT_TRUE(IsAbsoluteFilePath(P("data.bin")));
    EXPECT_FALSE(IsAbsoluteFilePath(core::string("data.bin")));

    char buffer[8] = {};
    EXPECT_EQ(ReadFromFile(P("data.bin"), buffer, 6, 8), 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(ReadFromFile(P("missing"), buffer, 0, 8), 0u);
}

TEST_F(FileUtilitiesTests, RecursiveCreationMakesParentsFirst)
{
    EXPECT_TRUE(CreateDirectoryRecursive(P("a/b/c")));
    ASSERT_EQ(fs.createdFolders.size(), 3u);
    EXPECT_EQ(fs.createdFolders[0], root + "/a");
    EXPECT_EQ(fs.createdFolders[1], root + "/a/b");
    EXPECT_EQ(fs.createdFolders[2], root + "/a/b/c");
    EXPECT_TRUE(IsDirectoryCreated(P("a/b/c")));

    // Existing folders count as success; an existing file does not.
    EXPECT_TRUE(CreateDirectory(P("a")));
    EXPECT_TRUE(CreateDirectoryAtPath(P("a/b"), false));
    WriteFile(root + "/file", "x");
    EXPECT_FALSE(CreateDirectory(P("file")));
    EXPECT_FALSE(CreateDirectoryAtPath(P("file"), true));
    EXPECT_TRUE(CreateDirectoryAtPath(P("d/e"), true));
    EXPECT_FALSE(CreateDirectoryAtPath(P("f/g"), false));
}

TEST_F(FileUtilitiesTests, FailedCreationIsReportedOnTheConsole)
{
    EXPECT_FALSE(CreateDirectory(P("file/sub"))); // parent missing: one level only
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].text, "CreateDirectory '" + root + "/file/sub' failed: No such file or directory (current dir: " + root + ")\n");
}

TEST_F(FileUtilitiesTests, FilesAndDeletion)
{
    EXPECT_TRUE(CreateFileAtPath(P("empty")));
    EXPECT_TRUE(IsFileCreated(P("empty")));
    EXPECT_EQ(GetFileLength(P("empty")), 0u);
    EXPECT_TRUE(CreateFileAtPath(P("empty")));                  // already a file
    EXPECT_FALSE(CreateFileAtPath(core::string(root.c_str()))); // a folder

    ASSERT_TRUE(CreateDirectoryRecursive(P("t/u")));
    WriteFile(root + "/t/u/x", "1");
    EXPECT_FALSE(DeleteFileOrDirectory(P("nothing"), false));
    EXPECT_FALSE(DeleteFileOrDirectory(P("t"), false)); // not empty
    EXPECT_TRUE(DeleteFileOrDirectory(P("t"), true));
    EXPECT_FALSE(FileOrDirectoryExists(P("t")));
    EXPECT_TRUE(DeleteFileOrDirectory(P("empty"), false));
}

TEST_F(FileUtilitiesTests, FolderContentsInThreeModes)
{
    ASSERT_TRUE(CreateDirectory(P("sub")));
    WriteFile(root + "/sub/b", "");
    WriteFile(root + "/sub/a", "");

    std::set<core::string> full;
    EXPECT_TRUE(GetFolderContentsAtPath(P("sub"), full));
    EXPECT_EQ(full, (std::set<core::string>{P("sub/a"), P("sub/b")}));

    std::set<core::string> relative;
    GetFolderContentsAtPath(core::string("sub"), 0, relative, kFolderContentsRelativeToCurrentDirectory, core::string());
    EXPECT_EQ(relative, (std::set<core::string>{core::string("sub/a"), core::string("sub/b")}));

    std::set<core::string> based;
    GetFolderContentsAtPath(P("sub"), 0, based, kFolderContentsRelativeToBase, P("sub"));
    EXPECT_EQ(based, (std::set<core::string>{core::string("a"), core::string("b")}));
}

TEST_F(FileUtilitiesTests, CurrentDirectory)
{
    core::string old = SetCurrentDirectory(P("elsewhere"));
    EXPECT_EQ(old, core::string(root.c_str()));
    EXPECT_EQ(GetCurrentDirectory(), P("elsewhere"));
}

TEST_F(FileUtilitiesTests, FileReadsTrackThePosition)
{
    WriteFile(root + "/f.txt", "abcdefghij");
    File f;
    EXPECT_FALSE(f.IsOpen());
    ASSERT_TRUE(f.Open(core::string("f.txt"), 0));
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.GetPath(), P("f.txt"));
    EXPECT_EQ(f.GetSize(), 10u);

    char buf[16] = {};
    EXPECT_EQ(f.Read(2, buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "cde");
    EXPECT_EQ(f.GetPosition(), 5u);
    EXPECT_EQ(f.Read(buf, 4), 4u); // continues where the accessor stands
    EXPECT_EQ(std::string(buf, 4), "fghi");
    EXPECT_EQ(f.GetPosition(), 9u);
    EXPECT_EQ(f.Read(8, buf, 10), 2u);
    EXPECT_EQ(f.GetPosition(), 10u);

    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(writes.empty());
}

namespace
{
double gVirtualTime = 0;
std::string gLatePath;
void AdvanceAndMaybeCreate(double seconds)
{
    gVirtualTime += seconds;
    if (gVirtualTime >= 0.5 - 1e-9)
        WriteFile(gLatePath, "late");
}
} // namespace

TEST_F(FileUtilitiesTests, OpenRetriesOnlyWhenAsked)
{
    gVirtualTime = 0;
    gLatePath = root + "/late";
    ScopedSlotInstall<void(double)> sleep(gFileOpenRetrySleep, AdvanceAndMaybeCreate);

    File f;
    EXPECT_FALSE(f.Open(P("late"), 0));
    EXPECT_EQ(fs.openCalls, 1);
    EXPECT_EQ(gVirtualTime, 0.0);

    fs.openCalls = 0;
    EXPECT_TRUE(f.Open(P("late"), 0, File::kRetryOpen)); // appears after 0.5 s
    EXPECT_EQ(fs.openCalls, 4);
    EXPECT_NEAR(gVirtualTime, 0.6, 1e-9);
    f.Close();

    fs.openCalls = 0;
    EXPECT_FALSE(f.Open(P("never"), 0, File::kRetryOpen));
    EXPECT_EQ(fs.openCalls, 5);
    EXPECT_FALSE(f.IsOpen());
}

TEST_F(FileUtilitiesTests, FailedCloseIsLogged)
{
    WriteFile(root + "/c", "x");
    File f;
    ASSERT_TRUE(f.Open(P("c"), 0));
    fs.failClose = true;
    EXPECT_FALSE(f.Close());
    EXPECT_FALSE(f.IsOpen());
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].type, LogType_Error);
    EXPECT_EQ(writes[0].text, "Closing file " + root + "/c\n\n");
}
