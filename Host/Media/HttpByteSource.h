#pragma once
// The bytes of an http or https asset: the whole resource fetched over the URL connection
// before its content is read, then served from memory.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "Host/Media/MediaContent.h"
#include "Host/Net/OperationQueue.h"
#include "Host/Net/UrlConnection.h"

namespace host::media
{
class HttpByteSource final : public ByteSource, private host::net::NSURLConnectionDelegate
{
public:
    explicit HttpByteSource(std::string url) : m_URL(std::move(url)) {}
    ~HttpByteSource() override;
    // Blocks until the body has arrived whole (true), or the load failed or was cancelled.
    bool Load(std::string& error);
    void Cancel() override;
    bool Read(uint64_t offset, size_t length, uint8_t* out) override;
    bool GetLength(uint64_t& length) override;

private:
    void DidReceiveResponse(host::net::NSURLConnection&, const host::net::NSURLResponse& response) override;
    void DidReceiveData(host::net::NSURLConnection&, const host::net::NSData& data) override;
    void DidFinishLoading(host::net::NSURLConnection&) override;
    void DidFailWithError(host::net::NSURLConnection&, const host::net::NSError& error) override;

    std::string m_URL;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<uint8_t> m_Bytes;
    long m_StatusCode = 0;
    bool m_Finished = false, m_Failed = false, m_Cancelled = false;
    std::string m_Error;
    host::net::NSOperationQueue m_Queue;
    std::unique_ptr<host::net::NSURLConnection> m_Connection;
};
} // namespace host::media
