#pragma once
// A host file the user names opened for writing without waiting: a pipe nothing reads from is
// refused at once, where a plain open would wait for a reader for ever.
#include <string>

// The descriptor (blocking from then on, as usual), or -1 with errno set (ENXIO: a pipe with no
// reader). `flags` are open's, O_WRONLY and O_CLOEXEC added.
int OpenHostFileForWriting(const std::string& path, int flags);
// Why such an open failed, e.g. "is a pipe with no reader" or "Permission denied".
std::string HostWriteOpenReason(int error);
