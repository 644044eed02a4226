#pragma once
// A web request: one HTTP or HTTPS transfer, or one read of a local file, started from
// native code. Its work runs as steps on the background job queue, its bytes move through
// a transport chosen from the URL, redirects are followed, and the owner polls the state
// and the result code. The manager keeps the live requests and aborts them at shutdown.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>
#include "Modules/VexalWebRequest/Public/WebRequestTypes.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Scripting/ScriptingTypes.h"

enum WebRequestState : int32_t
{
    kWebStateConstructing = 0,
    kWebStateCreated = 1,
    kWebStateInProgress = 2,
    kWebStateDone = 3,
    kWebStateError = 4,
    kWebStateHttpError = 5,
};

class VexalWebRequestProto
{
public:
    // -1 asks for no limit of its own: the largest limit there is.
    static constexpr int32_t kDefaultRedirectLimit = 32;
    static constexpr int32_t kMaxRedirectLimit = 128;

    VexalWebRequestProto(const VexalWebRequestProto&) = delete;
    VexalWebRequestProto& operator=(const VexalWebRequestProto&) = delete;

    void SetUrl(const char* url);
    void SetMethod(int32_t method);
    void SetCustomMethod(const char* verb);
    int64_t SetRequestHeader(const char* name, const char* value, bool replace);
    int64_t SetRedirectLimit(int32_t limit);
    int64_t SetUploadHandler(UploadHandler* handler);
    int64_t SetDownloadHandler(DownloadHandler* handler);
    int64_t SetCertificateHandler(CertificateHandler* handler);
    void SetChunkedUpload(bool chunked) { m_ChunkedUpload = chunked; }

    virtual int64_t Send();
    virtual void Abort();
    virtual float GetDownloadProgress();
    virtual uint64_t GetDownloadedBytes();
    virtual float GetUploadProgress();
    virtual uint64_t GetUploadedBytes();

    bool IsDone() const;
    int32_t GetState() const { return m_State.load(); }
    int64_t GetResult() const { return m_Result.load(); }
    uint64_t GetResponseCode();
    // Valid until the next hop; read it once the request is done.
    const HeaderHelper* GetResponseHeaders();
    const core::string& GetUrl() const { return m_Url; }
    int32_t GetMethod() const { return m_Method; }
    int32_t GetRedirectLimit() const { return m_RedirectLimit; }
    const HeaderHelper& GetRequestHeaders() const { return m_RequestHeaders; }
    size_t GetResponseCount();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release();

    // The platform transport ends an asynchronous hop with its code (on its callback thread).
    void CompleteHop(int64_t code);
    // The fence of the steps' job that was scheduled last.
    JobFence GetStepFence();

    // Through Release only.
    virtual ~VexalWebRequestProto();

protected:
    VexalWebRequestProto();
    virtual VexalWebRequestTransport* CreateTransport() = 0;

private:
    typedef void Step(VexalWebRequestProto& request);
    static void RunSteps(void* request);
    static void PrepareStep(VexalWebRequestProto& request);
    static void TransferStep(VexalWebRequestProto& request);
    static void RedirectMethodStep(VexalWebRequestProto& request);
    static void FinishStep(VexalWebRequestProto& request);
    static void CompletionStep(VexalWebRequestProto& request);
    static void ResolveRedirectJob(void* request);
    static void CompleteContentOnMainThread(void* request);

    // Compare-and-swap from 0 or 1 only: the first error stays.
    void StoreResult(int64_t code);
    int64_t ProcessResponse();
    void ScheduleSteps();
    void Complete();
    StatusHelper* LastResponse() { return m_Responses.empty() ? nullptr : m_Responses.back(); }

    std::atomic<int32_t> m_RefCount{1};
    std::atomic<VexalWebRequestTransport*> m_Transport{nullptr};
    int32_t m_RedirectLimit = kDefaultRedirectLimit;
    uint32_t m_RedirectsFollowed = 0;
    HeaderHelper m_RequestHeaders;
    std::vector<StatusHelper*> m_Responses;
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    CertificateHandler* m_CertificateHandler = nullptr;
    core::string m_Url{kMemWebRequest};
    int32_t m_Method = kWebMethodGet;
    core::string m_CustomMethod{kMemWebRequest};
    std::atomic<int64_t> m_Result{kWebErrorOK};
    std::atomic<int32_t> m_State{kWebStateConstructing};
    std::vector<Step*> m_Steps;
    std::recursive_mutex m_Mutex;
    ScriptingDomainPtr m_Domain = nullptr;
    std::mutex m_FenceLock;
    JobFence m_StepFence;
    uint64_t m_TimeoutMilliseconds = 0;
    bool m_ChunkedUpload = false;
    uint8_t m_Options[2] = {1, 0};
};

class VexalWebRequest final : public VexalWebRequestProto
{
public:
    static VexalWebRequest* Create();
    VexalWebRequest();
    ~VexalWebRequest() override;

protected:
    VexalWebRequestTransport* CreateTransport() override;
};

// "file://" with an empty host, "localhost" or "127.0.0.1".
bool IsLocalFileUrl(const char* url);
// The URL a "Location" leads to from `url`: the managed resolver when its class is there,
// else reference resolution here.
core::string ResolveRedirectUrl(const core::string& url, const core::string& location);

class VexalWebRequestManager
{
public:
    // Polled each frame until its Poll answers true.
    class PolledItem
    {
    public:
        virtual ~PolledItem() = default;
        virtual bool Poll() = 0;
    };

    VexalWebRequestManager() = default;
    virtual ~VexalWebRequestManager() = default;
    virtual void OnRequestAdded(VexalWebRequestProto* request) {}
    virtual void OnRequestRemoved(VexalWebRequestProto* request) {}

    void AddRequest(VexalWebRequestProto* request);
    void RemoveRequest(VexalWebRequestProto* request);
    void Initialize();
    void Shutdown();
    void Update();
    void AddPolledItem(PolledItem* item);
    bool IsInitialized() const { return m_Initialized; }
    size_t GetLiveRequestCount();

private:
    std::mutex m_PolledLock;
    std::vector<PolledItem*> m_Polled;
    bool m_Initialized = false;
    std::mutex m_LiveLock;
    std::vector<VexalWebRequestProto*> m_Live;
};

VexalWebRequestManager& GetVexalWebRequestManager();

void InitializeVexalWebRequestModule();
void CleanupVexalWebRequestModule();
