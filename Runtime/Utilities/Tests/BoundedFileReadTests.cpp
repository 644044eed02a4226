#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include "Runtime/Utilities/BoundedFileRead.h"
#include "Tests/Fixtures/TemporaryFolder.h"

TEST(BoundedFileRead, ReadsUpToTheCeilingAndRefusesWhatIsNotAFileOfThatSize)
{
    TemporaryFolder folder("vxbounded");
    const std::string file = folder.String() + "/f";
    std::ofstream(file, std::ios::binary) << "12345";
    std::filesystem::create_directory(folder.String() + "/d");
    const std::string fifo = folder.String() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = folder.String() + "/zero";
    std::filesystem::create_symlink("/dev/zero", device);
    const struct
    {
        std::string path;
        size_t limit;
        FileKinds kinds;
        BoundedReadResult result;
        std::string bytes;
        std::string message;
    } cases[] = {
        {file, 5, FileKinds::kAny, BoundedReadResult::kRead, "12345", ""},
        {file, 4, FileKinds::kAny, BoundedReadResult::kTooLarge, "", file + ": is larger than 4 bytes"},
        {folder.String() + "/d", 100, FileKinds::kAny, BoundedReadResult::kDirectory, "", folder.String() + "/d: is a directory, not a file"},
        {folder.String() + "/none", 100, FileKinds::kAny, BoundedReadResult::kMissing, "", folder.String() + "/none: cannot be read"},
        // A device tells no size: the ceiling is found by reading.
        {"/dev/zero", size_t(1) << 20, FileKinds::kAny, BoundedReadResult::kTooLarge, "", "/dev/zero: is larger than 1 MiB"},
        {"/dev/null", 10, FileKinds::kAny, BoundedReadResult::kRead, "", ""},
        // Only a regular file: a pipe with no writer is refused at once rather than waited on.
        {file, 5, FileKinds::kRegularOnly, BoundedReadResult::kRead, "12345", ""},
        {file, 4, FileKinds::kRegularOnly, BoundedReadResult::kTooLarge, "", file + ": is larger than 4 bytes"},
        {folder.String() + "/d", 100, FileKinds::kRegularOnly, BoundedReadResult::kDirectory, "", folder.String() + "/d: is a directory, not a file"},
        {fifo, 100, FileKinds::kRegularOnly, BoundedReadResult::kNotAFile, "", fifo + ": is not a regular file"},
        {"/dev/zero", size_t(1) << 20, FileKinds::kRegularOnly, BoundedReadResult::kNotAFile, "", "/dev/zero: is not a regular file"},
        {"/dev/null", 10, FileKinds::kRegularOnly, BoundedReadResult::kNotAFile, "", "/dev/null: is not a regular file"},
        {device, 10, FileKinds::kRegularOnly, BoundedReadResult::kNotAFile, "", device + ": is not a regular file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::string bytes = "left over";
        EXPECT_EQ(ReadHostFileBounded(c.path, c.limit, bytes, c.kinds), c.result);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(DescribeBoundedRead(c.result, c.path, c.limit), c.message);
    }
}

// A pipe with no writer ends at once; one whose writer has sent nothing yet is waited on.
TEST(BoundedFileRead, APipeWithNoWriterIsRefusedAndOneWithAWriterIsReadToItsEnd)
{
    TemporaryFolder folder("vxbounded");
    const std::string fifo = folder.String() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string bytes = "left over";
    auto lonely = std::async(std::launch::async, [&] { return ReadHostFileBounded(fifo, 100, bytes); });
    if (lonely.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        // Waiting for a writer: be one, so the reader ends and the test can report it.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "the read waited for a writer";
    }
    EXPECT_EQ(lonely.get(), BoundedReadResult::kNoWriter);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(DescribeBoundedRead(BoundedReadResult::kNoWriter, fifo, 100), fifo + ": is a pipe with no writer");

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string reader = "/proc/self/fd/" + std::to_string(ends[0]);
    auto waiting = std::async(std::launch::async, [&] { return ReadHostFileBounded(reader, 100, bytes); });
    ASSERT_EQ(::write(ends[1], "abc", 3), 3);
    ::close(ends[1]);
    EXPECT_EQ(waiting.get(), BoundedReadResult::kRead);
    EXPECT_EQ(bytes, "abc");
    ::close(ends[0]);
}
