#pragma once
// A URL split into the parts the URL loading layer reads: scheme, user, password, host,
// port, path, query and fragment; relative references resolve against a base.
#include <optional>
#include <string>

namespace host::net
{
class NSURL
{
public:
    // Nothing for text that is not an absolute URL with a scheme and, for http and https,
    // a host.
    static std::optional<NSURL> URLWithString(const std::string& text);
    // A reference ("/a", "b?q", "//host/x", "https://...") resolved against `base`.
    static std::optional<NSURL> URLWithStringRelativeToURL(const std::string& reference, const NSURL& base);

    const std::string& Scheme() const { return m_Scheme; }
    // Percent-decoded; empty when absent (HasUser tells an empty user from none).
    std::string User() const;
    std::string Password() const;
    bool HasUser() const { return m_HasUser; }
    bool HasPassword() const { return m_HasPassword; }
    const std::string& Host() const { return m_Host; }
    // Nothing when the URL names no port.
    std::optional<int> Port() const { return m_Port; }
    const std::string& Path() const { return m_Path; }
    bool HasQuery() const { return m_HasQuery; }
    const std::string& Query() const { return m_Query; }
    bool HasFragment() const { return m_HasFragment; }
    const std::string& Fragment() const { return m_Fragment; }

    // The port a connection goes to: the URL's, else the scheme's default (0 when none).
    int EffectivePort() const;
    // "path?query" as a request line carries it ("/" for an empty path).
    std::string RequestTarget() const;
    std::string AbsoluteString() const;

    bool operator==(const NSURL& other) const { return AbsoluteString() == other.AbsoluteString(); }

private:
    std::string m_Scheme;
    std::string m_User;
    std::string m_Password;
    bool m_HasUser = false;
    bool m_HasPassword = false;
    std::string m_Host;
    std::optional<int> m_Port;
    std::string m_Path;
    std::string m_Query;
    bool m_HasQuery = false;
    std::string m_Fragment;
    bool m_HasFragment = false;
};

// Lower-case ASCII copy; schemes and header names compare this way.
std::string AsciiLower(const std::string& text);
bool AsciiEqualIgnoringCase(const std::string& a, const std::string& b);
} // namespace host::net
