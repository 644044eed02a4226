#include "Runtime/Utilities/BoundedFileRead.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

BoundedReadResult ReadHostFileBounded(const std::string& path, size_t limit, std::string& bytes, FileKinds kinds)
{
    bytes.clear();
    // Opened without waiting: a pipe with no writer would wait for one for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
        // A pipe's first read tells whether it has a writer: end-of-file at once says none will
        // come, nothing yet says one is there, and the rest is read waiting for it.
        bool first = S_ISFIFO(info.st_mode);
        const auto wait = [fd] { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); };
        if (!first)
            wait();
        // A pipe or device tells no size: read one byte past the ceiling to know it was passed.
        char buffer[65536];
        for (;;)
        {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN && first)
            {
                first = false;
                wait();
                continue;
            }
            if (n < 0)
            {
                result = BoundedReadResult::kUnreadable;
                break;
            }
            if (n == 0)
            {
                if (first)
                    result = BoundedReadResult::kNoWriter;
                break;
            }
            if (first)
                first = false, wait();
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
        case BoundedReadResult::kNoWriter:
            return "is a pipe with no writer";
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
