#include "Host/Net/Url.h"
#include <cctype>
#include <vector>

namespace host::net
{
namespace
{
bool IsSchemeText(const std::string& s)
{
    if (s.empty() || !std::isalpha((unsigned char)s[0]))
        return false;
    for (char c : s)
        if (!std::isalnum((unsigned char)c) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = (char)std::tolower((unsigned char)c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecode(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '%' && i + 2 < s.size())
        {
            const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0)
            {
                out.push_back((char)(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// RFC 3986 5.2.4.
std::string RemoveDotSegments(const std::string& path)
{
    std::vector<std::string> kept;
    size_t i = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    if (absolute)
        i = 1;
    bool trailingSlash = false;
    while (i <= path.size())
    {
        const size_t slash = path.find('/', i);
        const std::string segment = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        const bool last = slash == std::string::npos;
        if (segment == "..")
        {
            if (!kept.empty())
                kept.pop_back();
            trailingSlash = true;
        }
        else if (segment == ".")
            trailingSlash = true;
        else
        {
            kept.push_back(segment);
            trailingSlash = false;
        }
        if (last)
            break;
        i = slash + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < kept.size(); ++k)
    {
        if (k > 0)
            out += '/';
        out += kept[k];
    }
    if (trailingSlash && (out.empty() || out.back() != '/'))
        out += '/';
    return out;
}
} // namespace

std::string AsciiLower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = (char)std::tolower((unsigned char)c);
    return out;
}

bool AsciiEqualIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

std::optional<NSURL> NSURL::URLWithString(const std::string& text)
{
    for (char c : text)
        if ((unsigned char)c <= 0x20 || c == 0x7f)
            return std::nullopt;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || !IsSchemeText(text.substr(0, colon)))
        return std::nullopt;
    NSURL url;
    url.m_Scheme = AsciiLower(text.substr(0, colon));
    std::string rest = text.substr(colon + 1);

    const size_t hash = rest.find('#');
    if (hash != std::string::npos)
    {
        url.m_HasFragment = true;
        url.m_Fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    const size_t question = rest.find('?');
    if (question != std::string::npos)
    {
        url.m_HasQuery = true;
        url.m_Query = rest.substr(question + 1);
        rest.resize(question);
    }
    if (rest.compare(0, 2, "//") == 0)
    {
        const size_t pathStart = rest.find('/', 2);
        std::string authority = rest.substr(2, pathStart == std::string::npos ? std::string::npos : pathStart - 2);
        url.m_Path = pathStart == std::string::npos ? "" : rest.substr(pathStart);
        const size_t at = authority.rfind('@');
        if (at != std::string::npos)
        {
            const std::string userInfo = authority.substr(0, at);
            authority = authority.substr(at + 1);
            const size_t split = userInfo.find(':');
            url.m_HasUser = true;
            url.m_User = userInfo.substr(0, split);
            if (split != std::string::npos)
            {
                url.m_HasPassword = true;
                url.m_Password = userInfo.substr(split + 1);
            }
        }
        size_t portColon = std::string::npos;
        if (!authority.empty() && authority[0] == '[')
        {
            const size_t close = authority.find(']');
            if (close == std::string::npos)
                return std::nullopt;
            url.m_Host = authority.substr(1, close - 1);
            // Brackets hold an IPv6 address: hex digits, colons and a dotted tail only.
            if (url.m_Host.find(':') == std::string::npos || url.m_Host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
                return std::nullopt;
            if (close + 1 < authority.size())
            {
                if (authority[close + 1] != ':')
                    return std::nullopt;
                portColon = close + 1;
            }
        }
        else
        {
            portColon = authority.find(':');
            url.m_Host = authority.substr(0, portColon);
        }
        if (portColon != std::string::npos)
        {
            const std::string digits = authority.substr(portColon + 1);
            if (!digits.empty())
            {
                if (digits.size() > 5)
                    return std::nullopt;
                int port = 0;
                for (char c : digits)
                {
                    if (!std::isdigit((unsigned char)c))
                        return std::nullopt;
                    port = port * 10 + (c - '0');
                }
                if (port > 65535)
                    return std::nullopt;
                url.m_Port = port;
            }
        }
    }
    else
        url.m_Path = rest;
    if ((url.m_Scheme == "http" || url.m_Scheme == "https") && url.m_Host.empty())
        return std::nullopt;
    return url;
}

std::optional<NSURL> NSURL::URLWithStringRelativeToURL(const std::string& reference, const NSURL& base)
{
    const size_t colon = reference.find(':');
    const size_t firstDelimiter = reference.find_first_of("/?#");
    if (colon != std::string::npos && (firstDelimiter == std::string::npos || colon < firstDelimiter) && IsSchemeText(reference.substr(0, colon)))
        return URLWithString(reference);
    if (reference.compare(0, 2, "//") == 0)
        return URLWithString(base.m_Scheme + ":" + reference);

    // A base without an authority ("mailto:", "data:") gives none to the result either.
    const bool hasAuthority = !base.m_Host.empty() || base.m_HasUser || base.m_Port;
    std::string prefix = base.m_Scheme + (hasAuthority ? "://" : ":");
    if (base.m_HasUser)
        prefix += base.m_User + (base.m_HasPassword ? ":" + base.m_Password : "") + "@";
    prefix += base.m_Host.find(':') != std::string::npos ? "[" + base.m_Host + "]" : base.m_Host;
    if (base.m_Port)
        prefix += ":" + std::to_string(*base.m_Port);

    std::string ref = reference;
    std::string fragment;
    const size_t hash = ref.find('#');
    if (hash != std::string::npos)
    {
        fragment = ref.substr(hash);
        ref.resize(hash);
    }
    std::string query;
    const size_t question = ref.find('?');
    if (question != std::string::npos)
    {
        query = ref.substr(question);
        ref.resize(question);
    }
    std::string path;
    if (ref.empty())
    {
        path = base.m_Path;
        if (query.empty() && base.m_HasQuery)
            query = "?" + base.m_Query;
    }
    else if (ref[0] == '/')
        path = RemoveDotSegments(ref);
    else
    {
        const size_t lastSlash = base.m_Path.rfind('/');
        const std::string directory = lastSlash == std::string::npos ? "/" : base.m_Path.substr(0, lastSlash + 1);
        path = RemoveDotSegments(directory + ref);
    }
    // Without an authority a path cannot begin with "//": its text would name a host.
    if (!hasAuthority && path.compare(0, 2, "//") == 0)
        return std::nullopt;
    return URLWithString(prefix + path + query + fragment);
}

std::string NSURL::User() const { return PercentDecode(m_User); }
std::string NSURL::Password() const { return PercentDecode(m_Password); }

int NSURL::EffectivePort() const
{
    if (m_Port)
        return *m_Port;
    return m_Scheme == "https" ? 443 : m_Scheme == "http" ? 80
                                                          : 0;
}

std::string NSURL::RequestTarget() const
{
    std::string target = m_Path.empty() ? "/" : m_Path;
    if (m_HasQuery)
        target += "?" + m_Query;
    return target;
}

std::string NSURL::AbsoluteString() const
{
    std::string out = m_Scheme + ":";
    // An empty authority is written when the path begins with "//", which would else read as one.
    if (!m_Host.empty() || m_HasUser || m_Port || m_Path.compare(0, 2, "//") == 0)
    {
        out += "//";
        if (m_HasUser)
            out += m_User + (m_HasPassword ? ":" + m_Password : "") + "@";
        out += m_Host.find(':') != std::string::npos ? "[" + m_Host + "]" : m_Host;
        if (m_Port)
            out += ":" + std::to_string(*m_Port);
    }
    out += m_Path;
    if (m_HasQuery)
        out += "?" + m_Query;
    if (m_HasFragment)
        out += "#" + m_Fragment;
    return out;
}
} // namespace host::net
