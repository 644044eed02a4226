#pragma once
// Whole-file writes of the analytics storage: the bytes go to a temporary beside the file
// and replace it by a rename, so a reader never meets shorter content over stale bytes or
// a file torn by a crash mid-write.
#include <cstddef>
#include "Runtime/Utilities/CoreString.h"

namespace VexalEngine::Analytics
{
core::string TemporaryPathFor(const core::string& path);
// Replaces `to` with `from`; false (and `from` removed) when the rename fails.
bool ReplaceFileWith(const core::string& from, const core::string& to);
// True when every byte was written and the file replaced.
bool WriteFileReplacing(const core::string& path, const void* data, size_t size);
} // namespace VexalEngine::Analytics
