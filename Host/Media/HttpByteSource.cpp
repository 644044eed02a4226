#include "Host/Media/HttpByteSource.h"
#include <cstring>

namespace host::media
{
HttpByteSource::~HttpByteSource()
{
    Cancel();
    // The connection waits for a delegate call in flight; the queue then runs out.
    m_Connection.reset();
}

bool HttpByteSource::Load(std::string& error)
{
    const std::optional<host::net::NSURL> url = host::net::NSURL::URLWithString(m_URL);
    if (!url)
    {
        error = "The URL is not valid.";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Cancelled)
        {
            error = "The load was cancelled.";
            return false;
        }
        host::net::NSURLConnectionDelegate* delegate = this;
        m_Connection = std::make_unique<host::net::NSURLConnection>(host::net::NSMutableURLRequest(*url), delegate, false);
        m_Connection->SetDelegateQueue(&m_Queue);
        m_Connection->Start();
    }
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Changed.wait(lock, [this] { return m_Finished || m_Failed || m_Cancelled; });
    if (m_Finished && !m_Failed && !m_Cancelled)
        return true;
    error = m_Cancelled ? "The load was cancelled." : m_Error;
    return false;
}

void HttpByteSource::Cancel()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Cancelled = true;
    if (m_Connection)
        m_Connection->Cancel();
    m_Changed.notify_all();
}

bool HttpByteSource::Read(uint64_t offset, size_t length, uint8_t* out)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Finished || offset > m_Bytes.size() || length > m_Bytes.size() - offset)
        return false;
    if (length)
        std::memcpy(out, m_Bytes.data() + offset, length);
    return true;
}

bool HttpByteSource::GetLength(uint64_t& length)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    length = m_Bytes.size();
    return m_Finished;
}

void HttpByteSource::DidReceiveResponse(host::net::NSURLConnection&, const host::net::NSURLResponse& response)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_StatusCode = response.StatusCode();
    // A redirect's body or an earlier attempt's is not the resource's.
    m_Bytes.clear();
}

void HttpByteSource::DidReceiveData(host::net::NSURLConnection&, const host::net::NSData& data)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Bytes.insert(m_Bytes.end(), data.begin(), data.end());
}

void HttpByteSource::DidFinishLoading(host::net::NSURLConnection&)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_StatusCode >= 400)
    {
        m_Failed = true;
        m_Error = "The server answered " + std::to_string(m_StatusCode) + ".";
    }
    m_Finished = true;
    m_Changed.notify_all();
}

void HttpByteSource::DidFailWithError(host::net::NSURLConnection&, const host::net::NSError& error)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Failed = true;
    m_Error = error.localizedDescription.empty() ? "The resource could not be loaded." : error.localizedDescription;
    m_Changed.notify_all();
}
} // namespace host::media
