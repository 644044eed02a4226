#include "Runtime/Utilities/VersionNumber.h"
#include <climits>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

const char* const kEngineVersionText = "2018.4.10v1";
const char* const kOldestSupportedDataVersionText = "5.0.0a1";

namespace
{
struct VersionReader
{
    std::string_view text;
    size_t pos = 0;

    bool AtEnd() const { return pos >= text.size() || text[pos] == 0; }
    char Peek() const { return AtEnd() ? 0 : text[pos]; }

    static void Fail(const char* expected, char found)
    {
        core::string message = Format("Invalid version provided - %s or end of string expected, got %c", expected, found);
        ErrorString(message.c_str());
    }

    // A digit run into value; huge numbers clamp to the largest field value.
    bool Number(int32_t& value)
    {
        if (AtEnd())
        {
            value = 0;
            return true;
        }
        if (!IsDigitASCII(Peek()))
        {
            Fail("number digit(0 - 9)", Peek());
            return false;
        }
        int32_t v = 0;
        for (; !AtEnd() && IsDigitASCII(Peek()); ++pos)
        {
            int digit = Peek() - '0';
            v = v > (INT32_MAX - digit) / 10 ? INT32_MAX : v * 10 + digit;
        }
        value = v;
        return true;
    }

    bool SeparatedNumber(int32_t& value)
    {
        if (AtEnd())
            return true;
        if (Peek() != '.')
        {
            Fail("separator (.)", Peek());
            return false;
        }
        ++pos;
        return Number(value);
    }
};
} // namespace

bool VersionNumber::Parse(std::string_view input)
{
    *this = VersionNumber();
    VersionReader r{input};
    if (!r.Number(major) || !r.SeparatedNumber(minor) || !r.SeparatedNumber(patch))
        return false;

    if (r.AtEnd())
    {
        releaseType = kFinal;
        return true;
    }
    switch (ToLowerASCII(r.Peek()))
    {
        case 'a': releaseType = kAlpha; break;
        case 'b': releaseType = kBeta; break;
        // The engine writes its own final releases with "v".
        case 'f':
        case 'v': releaseType = kFinal; break;
        case 'p': releaseType = kPatch; break;
        case 'x': releaseType = kExperimental; return true;
        default:
            VersionReader::Fail("release type(a|b|f|p|x)", r.Peek());
            return false;
    }
    ++r.pos;
    if (r.AtEnd())
        return true;
    return r.Number(revision);
}

bool operator<(const VersionNumber& a, const VersionNumber& b)
{
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    if (a.patch != b.patch)
        return a.patch < b.patch;
    if (a.releaseType != b.releaseType)
        return a.releaseType < b.releaseType;
    return a.revision < b.revision;
}
