// vxsave as a process: what it cannot take as a save ends with a message and exit 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "Tests/Fixtures/TemporaryFolder.h"

#ifdef VX_VXSAVE_PATH
namespace
{
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SaveToolProcess, WhatIsNoSaveEndsWithAMessageAndOne)
{
    TemporaryFolder folder("vxsave-process");
    const std::string dir = folder.String() + "/dir", empty = folder.String() + "/empty.sav", pipe = folder.String() + "/pipe.sav",
                      big = folder.String() + "/big.sav";
    fs::create_directory(dir);
    std::ofstream(empty).close();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::ofstream(big) << "x";
    fs::resize_file(big, (size_t(64) << 20) + 1);
    const struct
    {
        const char* command;
        std::string file;
        std::string error;
    } cases[] = {
        {"dump", dir, "vxsave: " + dir + ": is a directory, not a file\n"},
        {"dump", pipe, "vxsave: " + pipe + ": is not a regular file\n"},
        {"json", "/dev/zero", "vxsave: /dev/zero: is not a regular file\n"},
        {"binary", big, "vxsave: " + big + ": is larger than 64 MiB\n"},
        {"dump", empty, "The data is empty: it holds no entry.\n"},
        {"json", empty, "The data is empty: it holds no entry.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.command) + " " + c.file);
        const std::string out = folder.String() + "/out", err = folder.String() + "/err";
        const std::string command = std::string(VX_VXSAVE_PATH) + " " + c.command + " " + c.file + " > " + out + " 2> " + err;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(ReadFile(out), "");
        EXPECT_EQ(ReadFile(err), c.error);
    }
}
} // namespace
#endif
