#pragma once
// How the data tool reads a source file: only a regular file (a pipe, device or folder is
// refused without waiting on it) of at most 64 MiB, the largest any source needs.
#include <cstddef>
#include <filesystem>
#include <string>
#include "Runtime/Utilities/BoundedFileRead.h"

constexpr size_t kMaxSourceFileBytes = size_t(64) << 20;

// `bytes` holds the file on kRead.
BoundedReadResult ReadSourceFileBytes(const std::filesystem::path& path, std::string& bytes);
// "<shown>: <why it cannot be read>".
std::string DescribeSourceRead(BoundedReadResult result, const std::string& shown);
// Both at once: false with `problem`.
bool ReadSourceFileBytes(const std::filesystem::path& path, const std::string& shown, std::string& bytes, std::string& problem);
