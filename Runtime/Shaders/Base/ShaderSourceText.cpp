#include "Runtime/Shaders/Base/ShaderSourceText.h"
#include <cstdlib>
#include <cstring>
#include <string_view>
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr std::string_view kEndif = "#endif";
constexpr std::string_view kIf = "#if";

bool EndsName(char c) { return c == ' ' || (c >= 9 && c <= 13); }
} // namespace

core::string ExtractIfdefBlocks(const char* name, const char* source, core::string* rest)
{
    const std::string_view text(source);
    const core::string opening = core::string("#ifdef ") + name;
    const std::string_view marker(opening.c_str(), opening.size());

    core::string result;
    size_t searchFrom = 0;
    size_t restFrom = 0; // where the text outside blocks continues
    bool foundBlock = false;
    for (;;)
    {
        size_t open = text.find(marker, searchFrom);
        if (open == std::string_view::npos)
            break;
        const size_t bodyStart = open + marker.size();
        // A longer name that merely starts with this one.
        if (bodyStart >= text.size() || !EndsName(text[bodyStart]))
        {
            searchFrom = bodyStart;
            continue;
        }

        size_t depth = 1;
        size_t cursor = bodyStart;
        size_t close = std::string_view::npos;
        while (depth > 0)
        {
            const size_t endif = text.find(kEndif, cursor);
            if (endif == std::string_view::npos)
                break;
            const size_t nestedIf = text.find(kIf, cursor);
            if (nestedIf < endif)
            {
                ++depth;
                cursor = nestedIf + kIf.size();
            }
            else
            {
                --depth;
                cursor = endif + kEndif.size();
                if (depth == 0)
                    close = endif;
            }
        }
        if (close == std::string_view::npos)
            break;

        result.append(text.data() + bodyStart, close - bodyStart);
        if (rest != nullptr)
            rest->append(text.data() + restFrom, open - restFrom);
        foundBlock = true;
        restFrom = close + kEndif.size() + 1;
        searchFrom = close + kEndif.size();
    }

    if (rest != nullptr)
    {
        if (!foundBlock)
            rest->append(text.data(), text.size());
        else if (restFrom < text.size())
            rest->append(text.data() + restFrom, text.size() - restFrom);
    }
    return result;
}

bool IsArrayParameterName(const char* name, size_t length, int arraySize, bool* endsWithFirstElement)
{
    const bool firstElement = length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithFirstElement != nullptr)
        *endsWithFirstElement = firstElement;
    return firstElement || arraySize > 1;
}

bool ParseStructParameterName(const char* name, core::string& structName, core::string& memberName, int& index, core::string& error)
{
    const std::string_view text(name);
    const size_t bracketDot = text.find("].");
    if (bracketDot == std::string_view::npos)
    {
        constexpr std::string_view kArrayDot = "Array.";
        const size_t arrayDot = text.find(kArrayDot);
        if (arrayDot == std::string_view::npos)
            return false;
        structName.assign(name, arrayDot + 5); // up to and including "Array"
        memberName.assign(name + arrayDot + kArrayDot.size());
        index = 0;
        return true;
    }
    if (text.find("].", bracketDot + 2) != std::string_view::npos)
    {
        error = Format("struct parameter '%s' has nested arrays", name);
        return true;
    }
    const size_t bracket = text.find('[');
    if (bracket != std::string_view::npos && bracket < bracketDot)
    {
        const core::string indexText(name + bracket + 1, bracketDot - bracket - 1);
        const int parsed = std::atoi(indexText.c_str());
        if (indexText == "0" || parsed != 0)
        {
            structName.assign(name, bracket);
            memberName.assign(name + bracketDot + 2);
            index = parsed;
            return true;
        }
    }
    error = Format("array index of struct parameter '%s' cannot be recognized", name);
    return true;
}
