#pragma once
// The analytics REST layer: a client that drives one engine web request at a time, with
// its own header list, the body copied once at preparation and the response body handed
// chunk by chunk to a downloader. No time-out or retry of its own: its owner polls,
// aborts or sends again.
#include <atomic>
#include <cstdint>
#include "Modules/VexalAnalytics/Dispatcher/RestDownloader.h"
#include "Modules/VexalWebRequest/Public/DownloadHandler.h"
#include "Modules/VexalWebRequest/Public/UploadHandler.h"
#include "Modules/VexalWebRequest/Public/WebRequestTypes.h"

class VexalWebRequest;

namespace VexalEngine::Analytics
{
// One entry per name, looked up in any letter case; setting a name replaces its value.
typedef HeaderHelper WebRequestRestHeaderMap;
// The body's private copy, read from its start.
typedef UploadHandlerRaw WebRequestUploadHandler;

template <class HeaderMap>
class RestClient
{
public:
    virtual HeaderMap& GetRequestHeaders() = 0;
    virtual const HeaderMap& GetResponseHeaders() = 0;
    virtual void SetUrl(const core::string& url) { m_Url = url; }
    // The bytes stay the caller's until Get, Post or Send has returned.
    virtual void SetUploadData(const void* data, uint64_t size)
    {
        m_UploadData = data;
        m_UploadSize = size;
    }
    virtual void SetDownloader(RestDownloader* downloader) { m_Downloader = downloader; }
    virtual void SetRequestHeader(const char* name, const char* value) { GetRequestHeaders().Set(name, value, true); }
    virtual const core::string* GetRequestHeader(const char* name) { return GetRequestHeaders().Find(name); }
    virtual const core::string* GetResponseHeader(const char* name) { return GetResponseHeaders().Find(name); }

    const core::string& GetUrl() const { return m_Url; }

protected:
    RestClient() = default;
    ~RestClient() = default;

    core::string m_Url{kMemWebRequest};
    const void* m_UploadData = nullptr;
    uint64_t m_UploadSize = 0;
    RestDownloader* m_Downloader = nullptr;
};

// Forwards the response body to a downloader; once detached it ignores every notification,
// so a late callback from the transport never reaches a downloader that is gone.
class WebRequestDownloadHandler final : public DownloadHandler
{
public:
    explicit WebRequestDownloadHandler(RestDownloader* target) : m_Target(target) {}

    uint64_t ReceiveData(const void* data, uint64_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override;
    void OnFailure() override;
    const uint8_t* GetData() override { return nullptr; }
    uint64_t GetDataCapacity() override { return m_ReceivedBytes; }
    uint64_t GetDataLength() override { return m_ReceivedBytes; }
    float GetProgress() override;

    void Detach() { m_Detached.store(true, std::memory_order_release); }
    // The downloader has heard the end of the transfer (its success or failure).
    bool HasEnded() const { return m_Ended.load(std::memory_order_acquire); }
    uint64_t GetExpectedLength() const { return m_ExpectedLength; }

private:
    bool IsDetached() const { return m_Detached.load(std::memory_order_acquire); }

    RestDownloader* m_Target;
    uint64_t m_ExpectedLength = 0;
    std::atomic<bool> m_Detached{false};
    std::atomic<bool> m_Ended{false};
};

class WebRequestRestClient : public RestClient<WebRequestRestHeaderMap>
{
public:
    WebRequestRestClient() = default;
    WebRequestRestClient(const WebRequestRestClient&) = delete;
    WebRequestRestClient& operator=(const WebRequestRestClient&) = delete;
    virtual ~WebRequestRestClient() { Cleanup(); }

    WebRequestRestHeaderMap& GetRequestHeaders() override { return m_RequestHeaders; }
    // Filled once from the final response when the request is done.
    const WebRequestRestHeaderMap& GetResponseHeaders() override;
    // "Content-Type" in exact case is also the type the upload handler is given.
    void SetRequestHeader(const char* name, const char* value) override;

    virtual void Cleanup();
    // True when the request did not start: no completion will come for it.
    virtual bool Send();
    virtual bool Get() { return Start(kWebMethodGet); }
    virtual bool Post() { return Start(kWebMethodPost); }
    // Also true while the request finishes after its downloader heard the end, so that a
    // downloader's listener can read the response.
    virtual bool IsDone();
    virtual void Abort();
    // 0 until a response arrived.
    virtual uint32_t GetResponseCode();

    VexalWebRequest* GetRequest() const { return m_Request; }

private:
    bool Start(int32_t method);
    bool PrepareRequest();

    VexalWebRequest* m_Request = nullptr;
    WebRequestUploadHandler* m_UploadHandler = nullptr;
    WebRequestDownloadHandler* m_DownloadHandler = nullptr;
    uint32_t m_ResponseCode = 0;
    WebRequestRestHeaderMap m_RequestHeaders;
    WebRequestRestHeaderMap m_ResponseHeaders;
    core::string m_ContentType{kMemWebRequest};
};

// A file download over its own REST client, remembering the response's entity tag.
template <class Client, class HeaderMap>
class WebFileDownloader : public RestFileDownloader
{
public:
    bool SetFilePath(const core::string& path) override
    {
        m_FileName = path;
        return RestFileDownloader::SetFilePath(path);
    }

    Client& GetClient() { return m_Client; }

    core::string m_EntityTag{kMemCloudService};
    bool m_Changed = false;
    core::string m_FileName{kMemCloudService};
    // Empty: the download is a GET; otherwise a POST of this body.
    core::string m_RequestBody{kMemCloudService};

private:
    Client m_Client;
};
typedef WebFileDownloader<WebRequestRestClient, WebRequestRestHeaderMap> WebRequestFileDownloader;
} // namespace VexalEngine::Analytics
