#pragma once
// The platform transport: drives the shell's URL connection, whose callbacks arrive on the
// web operation queue, and ends each hop later through the request's CompleteHop.
#include <atomic>
#include <mutex>
#include "Modules/VexalWebRequest/Public/WebConnection.h"
#include "Modules/VexalWebRequest/Public/WebRequestTypes.h"

class TransportiPhone final : public VexalWebRequestTransport, public WebConnectionClient
{
public:
    ~TransportiPhone() override;

    void Abort() override { Abort(kWebErrorAborted); }
    void Close() override;
    void Cancel() override;
    int64_t GetResult() override { return m_Result.load(); }
    int64_t Begin(const TransferParams& params) override;
    int64_t GetFinalResult() override { return GetStatusCode() < 400 ? m_Result.load() : kWebErrorHttpStatus; }
    uint64_t GetStatusCode() override { return m_Response ? m_Response->GetStatus() : 0; }
    bool IsSynchronous() override { return false; }

    void Abort(int64_t code);

    void WebConnectionOnStatus(int32_t status) override;
    void WebConnectionOnHeader(const char* name, const char* value) override;
    void WebConnectionOnHeadersDone(int64_t expectedLength) override;
    void WebConnectionOnData(const uint8_t* bytes, size_t length, int64_t expectedLength) override;
    void WebConnectionOnError(long platformError) override;
    void WebConnectionOnFinished() override;
    void WebConnectionOnBodySent(int64_t totalWritten) override;
    bool WebConnectionValidateCertificate(const uint8_t* der, size_t length) override;
    const uint8_t* WebConnectionGetBodyChunk(size_t* length) override;
    void WebConnectionOnBodyChunkWritten(size_t count) override;

private:
    // True, after aborting with 14, when the request's own time-out has run out.
    bool TimedOut();
    void TakeHopAndComplete();
    void DestroyConnection();

    VexalWebRequest* m_Request = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    DownloadHandler* m_DownloadHandler = nullptr;
    StatusHelper* m_Response = nullptr;
    CertificateHandler* m_CertificateHandler = nullptr;
    // Abort may cancel from any thread while the steps replace or close the connection.
    std::mutex m_ConnectionLock;
    VexalWWWConnectionDelegate* m_Connection = nullptr;
    std::atomic<bool> m_Aborted{false};
    bool m_NotifyCompletion = false;
    std::atomic<bool> m_HopPending{false};
    std::atomic<int64_t> m_Result{kWebErrorOK};
    double m_StartTime = 0;
    double m_Timeout = 0;
};

// The engine's code for an error number of the platform's URL loading.
int64_t WebRequestErrorFromPlatformError(long platformError);
