#include "Host/ManagedRuntime/CoreLib/Version.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"

namespace vexrt
{

namespace
{
Version* Make(int32_t major, int32_t minor, int32_t build, int32_t revision)
{
    if (major < 0)
        Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Version's parameters must be greater than or equal to zero.", "major"));
    if (minor < 0)
        Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Version's parameters must be greater than or equal to zero.", "minor"));
    auto* v = New<Version>();
    v->_Major = major;
    v->_Minor = minor;
    v->_Build = build;
    v->_Revision = revision;
    return v;
}

void CheckPart(int32_t value, const char* name)
{
    if (value < 0)
        Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Version's parameters must be greater than or equal to zero.", name));
}

enum class VersionError
{
    None,
    Null,
    Parts,
    Format,
    Overflow,
    Negative
};

VersionError ParseVersion(const String* input, int32_t parts[4], int32_t& count)
{
    if (!input)
        return VersionError::Null;
    const char16_t* p = input->Chars();
    int32_t n = input->Length();
    count = 0;
    int32_t start = 0;
    for (int32_t i = 0; i <= n; ++i)
    {
        if (i < n && p[i] != u'.')
            continue;
        if (count == 4)
            return VersionError::Parts;
        int64_t value = 0;
        ParseResult r = ParseInt64(p + start, i - start, INT32_MIN, INT32_MAX, value);
        if (r == ParseResult::Format)
            return VersionError::Format;
        if (r == ParseResult::Overflow)
            return VersionError::Overflow;
        if (value < 0)
            return VersionError::Negative;
        parts[count++] = int32_t(value);
        start = i + 1;
    }
    return count < 2 ? VersionError::Parts : VersionError::None;
}
} // namespace

Version* Version::Create(int32_t major, int32_t minor) { return Make(major, minor, -1, -1); }

Version* Version::Create(int32_t major, int32_t minor, int32_t build)
{
    CheckPart(build, "build");
    return Make(major, minor, build, -1);
}

Version* Version::Create(int32_t major, int32_t minor, int32_t build, int32_t revision)
{
    CheckPart(build, "build");
    CheckPart(revision, "revision");
    return Make(major, minor, build, revision);
}

Version* Version::Parse(const String* input)
{
    int32_t parts[4] = {0, 0, -1, -1};
    int32_t count = 0;
    switch (ParseVersion(input, parts, count))
    {
        case VersionError::Null: RaiseArgumentNull("input");
        case VersionError::Parts: Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Version string portion was too short or too long.", "input"));
        case VersionError::Format: Raise<FormatException>("Input string was not in a correct format.");
        case VersionError::Overflow: Raise<OverflowException>("Value was either too large or too small for an Int32.");
        case VersionError::Negative: Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Version's parameters must be greater than or equal to zero.", "version"));
        case VersionError::None: break;
    }
    return Make(parts[0], parts[1], count > 2 ? parts[2] : -1, count > 3 ? parts[3] : -1);
}

bool Version::TryParse(const String* input, Version*& result)
{
    int32_t parts[4] = {0, 0, -1, -1};
    int32_t count = 0;
    result = nullptr;
    if (ParseVersion(input, parts, count) != VersionError::None)
        return false;
    result = Make(parts[0], parts[1], count > 2 ? parts[2] : -1, count > 3 ? parts[3] : -1);
    return true;
}

int32_t Version::CompareTo(const Version* other) const
{
    if (!other)
        return 1;
    const int32_t a[4] = {_Major, _Minor, _Build, _Revision};
    const int32_t b[4] = {other->_Major, other->_Minor, other->_Build, other->_Revision};
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    return 0;
}

String* Version::ToString()
{
    return ToString(_Build == -1 ? 2 : _Revision == -1 ? 3
                                                       : 4);
}

String* Version::ToString(int32_t fieldCount) const
{
    int32_t defined = _Build == -1 ? 2 : _Revision == -1 ? 3
                                                         : 4;
    if (fieldCount < 0 || fieldCount > defined)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Argument must be between 0 and the number of defined fields.", "fieldCount"));
    const int32_t parts[4] = {_Major, _Minor, _Build, _Revision};
    TextSink out;
    for (int32_t i = 0; i < fieldCount; ++i)
    {
        if (i)
            out.Append(u'.');
        FormatInt64(parts[i], 32, FormatSpec{}, out);
    }
    return out.ToString();
}

bool Version::Equals(const Version* a, const Version* b)
{
    if (a == b)
        return true;
    return a && b && a->CompareTo(b) == 0;
}

bool Version::Equals(Object* other)
{
    return other && other->GetClass() == ClassOf<Version>() && Equals(this, static_cast<Version*>(other));
}

int32_t Version::GetHashCode()
{
    return int32_t((uint32_t(_Major & 0xF) << 28) | (uint32_t(_Minor & 0xFF) << 20) | (uint32_t(_Build & 0xFF) << 12) | uint32_t(_Revision & 0xFFF));
}

} // namespace vexrt
