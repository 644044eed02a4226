#include "Host/Net/UrlRequest.h"
#include <cctype>

namespace host::net
{
const std::string* HeaderFields::Find(const std::string& name) const
{
    for (const auto& entry : m_Entries)
        if (AsciiEqualIgnoringCase(entry.first, name))
            return &entry.second;
    return nullptr;
}

void HeaderFields::Set(const std::string& name, const std::string& value)
{
    for (auto& entry : m_Entries)
        if (AsciiEqualIgnoringCase(entry.first, name))
        {
            entry.second = value;
            return;
        }
    m_Entries.emplace_back(name, value);
}

void HeaderFields::Add(const std::string& name, const std::string& value, const char* separator)
{
    for (auto& entry : m_Entries)
        if (AsciiEqualIgnoringCase(entry.first, name))
        {
            entry.second += separator;
            entry.second += value;
            return;
        }
    m_Entries.emplace_back(name, value);
}

void HeaderFields::Remove(const std::string& name)
{
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
        if (AsciiEqualIgnoringCase(it->first, name))
        {
            m_Entries.erase(it);
            return;
        }
}

NSMutableURLRequest::NSMutableURLRequest(NSURL url, NSURLRequestCachePolicy policy, double timeoutInterval)
    : m_URL(std::move(url)), m_CachePolicy(policy), m_TimeoutInterval(timeoutInterval)
{
}

void NSMutableURLRequest::SetHTTPBody(NSData body)
{
    m_Body = std::move(body);
    m_BodyStream.reset();
}

void NSMutableURLRequest::SetHTTPBodyStream(std::shared_ptr<NSInputStream> stream)
{
    m_BodyStream = std::move(stream);
    m_Body.reset();
}

NSHTTPURLResponse::NSHTTPURLResponse(NSURL url, long statusCode, std::string httpVersion, HeaderFields headerFields)
    : m_URL(std::move(url)), m_StatusCode(statusCode), m_Version(std::move(httpVersion)), m_Headers(std::move(headerFields))
{
}

long long NSHTTPURLResponse::ExpectedContentLength() const
{
    const std::string* value = m_Headers.Find("Content-Length");
    if (!value || value->empty() || value->size() > 18)
        return NSURLResponseUnknownLength;
    long long n = 0;
    for (char c : *value)
    {
        if (!std::isdigit((unsigned char)c))
            return NSURLResponseUnknownLength;
        n = n * 10 + (c - '0');
    }
    return n;
}
} // namespace host::net
