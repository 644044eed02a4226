#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include "Runtime/Utilities/BoundedFileRead.h"
#include "Tests/Fixtures/TemporaryFolder.h"

TEST(BoundedFileRead, ReadsUpToTheCeilingAndRefusesWhatIsNotAFileOfThatSize)
{
    TemporaryFolder folder("vxbounded");
    const std::string file = folder.String() + "/f";
    std::ofstream(file, std::ios::binary) << "12345";
    std::filesystem::create_directory(folder.String() + "/d");
    const struct
    {
        std::string path;
        size_t limit;
        BoundedReadResult result;
        std::string bytes;
        std::string message;
    } cases[] = {
        {file, 5, BoundedReadResult::kRead, "12345", ""},
        {file, 4, BoundedReadResult::kTooLarge, "", file + ": is larger than 4 bytes"},
        {folder.String() + "/d", 100, BoundedReadResult::kDirectory, "", folder.String() + "/d: is a directory, not a file"},
        {folder.String() + "/none", 100, BoundedReadResult::kMissing, "", folder.String() + "/none: cannot be read"},
        // A device tells no size: the ceiling is found by reading.
        {"/dev/zero", size_t(1) << 20, BoundedReadResult::kTooLarge, "", "/dev/zero: is larger than 1 MiB"},
        {"/dev/null", 10, BoundedReadResult::kRead, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::string bytes = "left over";
        EXPECT_EQ(ReadHostFileBounded(c.path, c.limit, bytes), c.result);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(DescribeBoundedRead(c.result, c.path, c.limit), c.message);
    }
}

// A file the program keeps is read only when it is one: a pipe with no writer is refused at once
// rather than waited on, and a device is refused before any of it is read.
TEST(BoundedFileRead, AKeptFileMustBeARegularFile)
{
    TemporaryFolder folder("vxbounded");
    const std::string file = folder.String() + "/f", pipe = folder.String() + "/pipe", device = folder.String() + "/zero";
    std::ofstream(file, std::ios::binary) << "12345";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", device);
    std::filesystem::create_directory(folder.String() + "/d");
    const struct
    {
        std::string path;
        BoundedReadResult result;
        std::string bytes;
        std::string message;
    } cases[] = {
        {file, BoundedReadResult::kRead, "12345", ""},
        {pipe, BoundedReadResult::kNotAFile, "", pipe + ": is a pipe, socket or device, not a file"},
        {device, BoundedReadResult::kNotAFile, "", device + ": is a pipe, socket or device, not a file"},
        {folder.String() + "/d", BoundedReadResult::kDirectory, "", folder.String() + "/d: is a directory, not a file"},
        {folder.String() + "/none", BoundedReadResult::kMissing, "", folder.String() + "/none: cannot be read"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::string bytes = "left over";
        EXPECT_EQ(ReadRegularFileBounded(c.path, 100, bytes), c.result);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(DescribeBoundedRead(c.result, c.path, 100), c.message);
    }
    std::string bytes;
    EXPECT_EQ(ReadRegularFileBounded(file, 4, bytes), BoundedReadResult::kTooLarge);
}
