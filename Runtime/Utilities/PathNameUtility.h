#pragma once
// Operations on engine paths: core strings with "/" as the only separator.
#include <cstddef>
#include <string_view>
#include "Runtime/Utilities/CoreString.h"

inline bool IsPathSeparator(char c) { return c == '/'; }

// The path up to the "/" before its last component (a trailing "/" ignored);
// "/" when only separators precede it; empty without a "/".
core::string GetPathParent(std::string_view path);
// a and b with exactly one "/" between them; either alone when the other is empty.
core::string JoinPath(std::string_view a, std::string_view b);
core::string AddPathExtension(std::string_view path, std::string_view extension);
// The text after the last "." of the last component.
core::string GetPathExtension(std::string_view path);
core::string StripPathExtension(std::string_view path);
core::string GetPathLastComponent(std::string_view path);
core::string StripFirstPathComponent(std::string_view path);
// Drops a single leading "/" (not "//", not a path that is just "/").
core::string StripLeadingSlash(std::string_view path);
// Replaces the first oldBase.size() characters by newBase (backslashes become "/" first).
core::string RebasePath(std::string_view path, std::string_view oldBase, std::string_view newBase);

void ConvertBackslashesInPlace(char* text);
core::string ConvertToForwardSlashes(std::string_view path);
// Anchored: the position after a leading prefix, the path itself when it does not
// start with it. Not anchored: after the first occurrence. Following "/" are skipped.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored);
// Platform paths are engine paths here.
inline const char* ConvertPlatformPath(const char* path) { return path; }
