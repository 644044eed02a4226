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
    kNotAFile, // a pipe, device or socket where only a regular file is taken
    kNoWriter, // a pipe that nothing writes into
    kTooLarge,
};

enum class FileKinds
{
    kAny,         // pipes and devices are read up to the ceiling too; a pipe with no writer is refused
    kRegularOnly, // anything else is refused before it is read
};

// `bytes` holds the file on kRead and is left empty otherwise.
BoundedReadResult ReadHostFileBounded(const std::string& path, size_t limit, std::string& bytes, FileKinds kinds = FileKinds::kAny);

// "<path>: <why>", e.g. "s.input: is larger than 64 MiB"; empty for kRead.
std::string DescribeBoundedRead(BoundedReadResult result, const std::string& path, size_t limit);
// The why alone, e.g. "is larger than 64 MiB".
std::string BoundedReadReason(BoundedReadResult result, size_t limit);
