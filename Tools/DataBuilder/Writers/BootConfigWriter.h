#pragma once
// The text of a "boot.config" file: one "key=value" line per entry, in the given order.
#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string>> BootConfigEntries;

// Empty `problem` on success. A key that is empty or holds '=' or a line break, or a
// value with a line break, would read back as other entries and is refused.
std::string FormatBootConfig(const BootConfigEntries& entries, std::string& problem);
