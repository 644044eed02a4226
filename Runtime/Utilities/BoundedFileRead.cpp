#include "Runtime/Utilities/BoundedFileRead.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

BoundedReadResult ReadHostFileBounded(const std::string& path, size_t limit, std::string& bytes, FileKinds kinds)
{
    bytes.clear();
    // Opening a pipe waits for a writer, unless it is opened without waiting.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (kinds == FileKinds::kRegularOnly ? O_NONBLOCK : 0));
    if (fd < 0)
        return errno == ENOENT ? BoundedReadResult::kMissing : errno == EISDIR ? BoundedReadResult::kDirectory
                                                                               : BoundedReadResult::kUnreadable;
    struct stat info;
    BoundedReadResult result = BoundedReadResult::kRead;
    if (::fstat(fd, &info) != 0)
        result = BoundedReadResult::kUnreadable;
    else if (S_ISDIR(info.st_mode))
        result = BoundedReadResult::kDirectory;
    else if (kinds == FileKinds::kRegularOnly && !S_ISREG(info.st_mode))
        result = BoundedReadResult::kNotAFile;
    else if (S_ISREG(info.st_mode) && uint64_t(info.st_size) > limit)
        result = BoundedReadResult::kTooLarge;
    else
    {
        // A pipe or device tells no size: read one byte past the ceiling to know it was passed.
        char buffer[65536];
        for (;;)
        {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                result = BoundedReadResult::kUnreadable;
                break;
            }
            if (n == 0)
                break;
            if (size_t(n) > limit - bytes.size())
            {
                result = BoundedReadResult::kTooLarge;
                break;
            }
            bytes.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    if (result != BoundedReadResult::kRead)
        bytes = std::string();
    return result;
}

std::string BoundedReadReason(BoundedReadResult result, size_t limit)
{
    switch (result)
    {
        case BoundedReadResult::kRead:
            return std::string();
        case BoundedReadResult::kMissing:
        case BoundedReadResult::kUnreadable:
            return "cannot be read";
        case BoundedReadResult::kDirectory:
            return "is a directory, not a file";
        case BoundedReadResult::kNotAFile:
            return "is not a regular file";
        case BoundedReadResult::kTooLarge:
            break;
    }
    if (limit % (size_t(1) << 20) == 0)
        return "is larger than " + std::to_string(limit >> 20) + " MiB";
    return "is larger than " + std::to_string(limit) + " bytes";
}

std::string DescribeBoundedRead(BoundedReadResult result, const std::string& path, size_t limit)
{
    return result == BoundedReadResult::kRead ? std::string() : path + ": " + BoundedReadReason(result, limit);
}
