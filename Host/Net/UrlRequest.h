#pragma once
// What one URL load carries: header fields, the request (method, headers, body bytes or
// a body stream, cache policy, time-out), the response, and the failure's error.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "Host/Net/Streams.h"
#include "Host/Net/Url.h"

namespace host::net
{
typedef std::vector<uint8_t> NSData;

// The URL-loading domain's error numbers this layer reports.
enum NSURLErrorCode : long
{
    NSURLErrorCancelled = -999,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorNotConnectedToInternet = -1009,
    NSURLErrorUserCancelledAuthentication = -1012,
    NSURLErrorCannotDecodeRawData = -1015,
    NSURLErrorCannotDecodeContentData = -1016,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateUntrusted = -1202,
    // The network domain's number for a response that does not parse.
    kCFErrorHTTPParseFailure = 303,
};

struct NSError
{
    std::string domain;
    long code = 0;
    std::string localizedDescription;
};

// Names keep their first spelling and order; a repeated name joins its values.
class HeaderFields
{
public:
    typedef std::vector<std::pair<std::string, std::string>> List;

    const std::string* Find(const std::string& name) const;
    // Replaces the value of a name present (any letter case), else appends.
    void Set(const std::string& name, const std::string& value);
    // Appends to a name present, after `separator`.
    void Add(const std::string& name, const std::string& value, const char* separator = ", ");
    void Remove(const std::string& name);
    const List& Entries() const { return m_Entries; }
    size_t Count() const { return m_Entries.size(); }

private:
    List m_Entries;
};

enum NSURLRequestCachePolicy : unsigned long
{
    NSURLRequestUseProtocolCachePolicy = 0,
    NSURLRequestReloadIgnoringLocalCacheData = 1,
    NSURLRequestReturnCacheDataElseLoad = 2,
    NSURLRequestReturnCacheDataDontLoad = 3,
};

class NSMutableURLRequest
{
public:
    explicit NSMutableURLRequest(NSURL url, NSURLRequestCachePolicy policy = NSURLRequestUseProtocolCachePolicy, double timeoutInterval = 0);

    const NSURL& URL() const { return m_URL; }
    void SetURL(NSURL url) { m_URL = std::move(url); }
    const std::string& HTTPMethod() const { return m_Method; }
    void SetHTTPMethod(std::string method) { m_Method = std::move(method); }
    const HeaderFields& AllHTTPHeaderFields() const { return m_Headers; }
    const std::string* ValueForHTTPHeaderField(const std::string& name) const { return m_Headers.Find(name); }
    void SetValueForHTTPHeaderField(const std::string& value, const std::string& name) { m_Headers.Set(name, value); }
    void RemoveHTTPHeaderField(const std::string& name) { m_Headers.Remove(name); }

    // Body bytes and a body stream exclude each other: setting one drops the other.
    const std::optional<NSData>& HTTPBody() const { return m_Body; }
    void SetHTTPBody(NSData body);
    const std::shared_ptr<NSInputStream>& HTTPBodyStream() const { return m_BodyStream; }
    void SetHTTPBodyStream(std::shared_ptr<NSInputStream> stream);

    NSURLRequestCachePolicy CachePolicy() const { return m_CachePolicy; }
    void SetCachePolicy(NSURLRequestCachePolicy policy) { m_CachePolicy = policy; }
    // Seconds without progress before the load fails; 0 or less takes the host's default.
    double TimeoutInterval() const { return m_TimeoutInterval; }
    void SetTimeoutInterval(double seconds) { m_TimeoutInterval = seconds; }

private:
    NSURL m_URL;
    std::string m_Method = "GET";
    HeaderFields m_Headers;
    std::optional<NSData> m_Body;
    std::shared_ptr<NSInputStream> m_BodyStream;
    NSURLRequestCachePolicy m_CachePolicy;
    double m_TimeoutInterval;
};
typedef NSMutableURLRequest NSURLRequest;

constexpr long long NSURLResponseUnknownLength = -1;

class NSHTTPURLResponse
{
public:
    NSHTTPURLResponse(NSURL url, long statusCode, std::string httpVersion, HeaderFields headerFields);

    const NSURL& URL() const { return m_URL; }
    long StatusCode() const { return m_StatusCode; }
    const std::string& HTTPVersion() const { return m_Version; }
    const HeaderFields& AllHeaderFields() const { return m_Headers; }
    // "Content-Length" when it is a number, else NSURLResponseUnknownLength.
    long long ExpectedContentLength() const;

private:
    NSURL m_URL;
    long m_StatusCode;
    std::string m_Version;
    HeaderFields m_Headers;
};
typedef NSHTTPURLResponse NSURLResponse;
} // namespace host::net
