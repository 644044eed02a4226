#pragma once
// A whole host file read with a ceiling, for files the user names or the device keeps: a
// directory, a device that never ends or a file past the ceiling is refused, not read.
#include <cstddef>
#include <string>

enum class BoundedReadResult
{
    kRead,
    kMissing,
    kUnreadable,
    kDirectory,
    kTooLarge,
    kNotAFile,
};

// `bytes` holds the file on kRead and is left empty otherwise.
BoundedReadResult ReadHostFileBounded(const std::string& path, size_t limit, std::string& bytes);
// The same for a file the program keeps itself: anything but a regular file (a pipe, socket or
// device) is kNotAFile, and opening it never waits for a writer.
BoundedReadResult ReadRegularFileBounded(const std::string& path, size_t limit, std::string& bytes);

// "<path>: <why>", e.g. "s.input: is larger than 64 MiB"; empty for kRead.
std::string DescribeBoundedRead(BoundedReadResult result, const std::string& path, size_t limit);
// The why alone, e.g. "is larger than 64 MiB".
std::string BoundedReadReason(BoundedReadResult result, size_t limit);
