#include "Tools/DataBuilder/Writers/BootConfigWriter.h"

namespace
{
bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}

std::string FormatBootConfig(const BootConfigEntries& entries, std::string& problem)
{
    problem.clear();
    std::string text;
    for (const auto& [key, value] : entries)
    {
        if (key.empty() || key.find('=') != std::string::npos || HasLineBreak(key) || IsBlank(key.front()) || IsBlank(key.back()))
        {
            problem = "key '" + key + "' cannot be stored in boot.config";
            return std::string();
        }
        // The reader trims blanks around the sign and at the line's end.
        if (HasLineBreak(value) || (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))))
        {
            problem = "value of '" + key + "' cannot be stored in boot.config";
            return std::string();
        }
        text += key;
        text += '=';
        text += value;
        text += '\n';
    }
    return text;
}
