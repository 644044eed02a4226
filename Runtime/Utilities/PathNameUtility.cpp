#include "Runtime/Utilities/PathNameUtility.h"
#include <cstring>

namespace
{
inline core::string Make(std::string_view s) { return core::string(s.data(), s.size(), kMemString); }

// Offset of the last component: after the last "/", 0 without one.
inline size_t LastComponentStart(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}
} // namespace

core::string GetPathParent(std::string_view path)
{
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return Make({});
    size_t end = slash;
    while (end > 0 && path[end - 1] == '/')
        --end;
    if (end == 0)
        return Make("/");
    return Make(path.substr(0, end));
}

core::string JoinPath(std::string_view a, std::string_view b)
{
    if (b.empty())
        return Make(a);
    if (a.empty())
        return Make(b);
    bool aSlash = a.back() == '/', bSlash = b.front() == '/';
    if (aSlash && bSlash)
        b.remove_prefix(1);
    core::string result(kMemString);
    result.reserve(a.size() + b.size() + 1);
    result.append(a);
    if (!aSlash && !bSlash)
        result.push_back('/');
    result.append(b);
    return result;
}

core::string AddPathExtension(std::string_view path, std::string_view extension)
{
    core::string result = Make(path);
    if (!extension.empty())
    {
        result.push_back('.');
        result.append(extension);
    }
    return result;
}

core::string GetPathExtension(std::string_view path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < LastComponentStart(path))
        return Make({});
    return Make(path.substr(dot + 1));
}

core::string StripPathExtension(std::string_view path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < LastComponentStart(path))
        return Make(path);
    return Make(path.substr(0, dot));
}

core::string GetPathLastComponent(std::string_view path) { return Make(path.substr(LastComponentStart(path))); }

core::string StripFirstPathComponent(std::string_view path)
{
    size_t slash = path.find('/');
    return slash == std::string_view::npos ? Make({}) : Make(path.substr(slash + 1));
}

core::string StripLeadingSlash(std::string_view path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return Make(path.substr(1));
    return Make(path);
}

core::string ConvertToForwardSlashes(std::string_view path)
{
    core::string result = Make(path);
    char* p = result.begin();
    for (size_t i = 0; i < result.size(); ++i)
        if (p[i] == '\\')
            p[i] = '/';
    return result;
}

core::string RebasePath(std::string_view path, std::string_view oldBase, std::string_view newBase)
{
    core::string p = ConvertToForwardSlashes(path);
    core::string b = ConvertToForwardSlashes(newBase);
    // Only the old base's length matters; a shorter path leaves nothing to keep.
    std::string_view rest(p);
    rest.remove_prefix(oldBase.size() < rest.size() ? oldBase.size() : rest.size());
    return JoinPath(b, rest);
}

void ConvertBackslashesInPlace(char* text)
{
    for (; *text != 0; ++text)
        if (*text == '\\')
            *text = '/';
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored)
{
    const char* found;
    if (anchored)
    {
        if (std::strncmp(path, prefix, prefixLength) != 0)
            return path;
        found = path;
    }
    else
    {
        found = path;
        while (*found != 0 && std::strncmp(found, prefix, prefixLength) != 0)
            ++found;
        if (*found == 0 && prefixLength != 0)
            return path;
    }
    const char* p = found + prefixLength;
    while (*p == '/')
        ++p;
    return p;
}
