#include "Runtime/Utilities/HostFileWrite.h"
#include <fcntl.h>
#include <cerrno>
#include <cstring>

int OpenHostFileForWriting(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string HostWriteOpenReason(int error) { return error == ENXIO ? "is a pipe with no reader" : std::strerror(error); }
