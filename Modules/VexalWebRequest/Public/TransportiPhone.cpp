#include "Modules/VexalWebRequest/Public/TransportiPhone.h"
#include <vector>
#include "Modules/TLS/TLSModule.h"
#include "Modules/VexalWebRequest/Public/CertificateHandler/CertificateHandlerScript.h"
#include "Modules/VexalWebRequest/Public/DownloadHandler.h"
#include "Modules/VexalWebRequest/Public/UploadHandler.h"
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include "Runtime/Input/TimeManager.h"

int64_t WebRequestErrorFromPlatformError(long platformError)
{
    switch (platformError)
    {
        case -999: return kWebErrorAborted;
        case -1001:
        case -72007: return kWebErrorTimeout;
        case -1002:
        case 305: return kWebErrorUnsupportedUrl;
        case 306: return kWebErrorProxyConnect;
        case -1003: return kWebErrorHostNotFound;
        case -1004:
        case -1005: return kWebErrorCannotConnect;
        case -3003: return kWebErrorWriteData;
        case -1102: return kWebErrorReadData;
        case -1200: return kWebErrorSecureConnection;
        case -1007: return kWebErrorTooManyRedirects;
        case 300: return kWebErrorAuthScheme;
        case -1201:
        case -1202:
        case -1203:
        case -1204:
        case -1205:
        case -1206: return kWebErrorCertificateRejected;
        case -1015:
        case -1016: return kWebErrorContentDecoding;
        case 122: return kWebErrorProxyCredentials;
        case -1010: return kWebErrorRedirectLocation;
        case 303: return kWebErrorHeaderName;
        case -1009: return kWebErrorNoInternet;
        default: return kWebErrorPlatform;
    }
}

TransportiPhone::~TransportiPhone() { DestroyConnection(); }

void TransportiPhone::DestroyConnection()
{
    VexalWWWConnectionDelegate* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_ConnectionLock);
        std::swap(connection, m_Connection);
    }
    // Outside the lock: the end waits for a callback still running, which may abort.
    if (connection)
        if (IWebConnections* connections = gWebConnections.Get())
            connections->DestroyWebConnection(connection);
}

void TransportiPhone::Close() { DestroyConnection(); }

void TransportiPhone::Cancel()
{
    std::lock_guard<std::mutex> lock(m_ConnectionLock);
    if (m_Connection)
        if (IWebConnections* connections = gWebConnections.Get())
            connections->CancelWebConnection(m_Connection);
}

void TransportiPhone::Abort(int64_t code)
{
    if (m_Aborted.exchange(true))
        return;
    m_Result = code;
    Cancel();
    TakeHopAndComplete();
}

void TransportiPhone::TakeHopAndComplete()
{
    if (m_HopPending.exchange(false))
        m_Request->CompleteHop(m_Result.load());
}

bool TransportiPhone::TimedOut()
{
    if (m_Timeout <= 0 || GetTimeSinceStartup() - m_StartTime < m_Timeout)
        return false;
    Abort(kWebErrorTimeout);
    return true;
}

int64_t TransportiPhone::Begin(const TransferParams& params)
{
    m_Request = params.request;
    m_UploadHandler = params.uploadHandler;
    m_DownloadHandler = params.downloadHandler;
    m_Response = params.response;
    m_CertificateHandler = params.certificateHandler;
    if (m_Aborted)
        return kWebErrorAborted;
    const char* method = "unknown";
    switch (params.method)
    {
        case kWebMethodGet: method = "GET"; break;
        case kWebMethodPost: method = "POST"; break;
        case kWebMethodPut: method = "PUT"; break;
        case kWebMethodHead: method = "HEAD"; break;
        case kWebMethodCustom: method = params.customMethod.c_str(); break;
    }
    const bool noTimeout = params.timeoutMilliseconds == ~uint64_t(0);
    m_StartTime = GetTimeSinceStartup();
    m_Timeout = noTimeout ? 0.0 : params.timeoutMilliseconds / 1000.0;
    const uint64_t platformTimeout = noTimeout ? kWebConnectionNoTimeout : params.timeoutMilliseconds / 1000;
    m_NotifyCompletion = noTimeout && m_DownloadHandler != nullptr;
    m_HopPending = true;

    IWebConnections* connections = gWebConnections.Get();
    DestroyConnection();
    if (connections == nullptr)
    {
        m_HopPending = false;
        return kWebErrorPlatform;
    }
    host::net::HeaderFields headers;
    if (params.requestHeaders)
        for (const HeaderHelper::Entry& entry : params.requestHeaders->Entries())
            headers.Set(entry.name.c_str(), entry.value.c_str());
    VexalWWWConnectionDelegate* connection = connections->CreateWebConnection(this, method, headers, params.url.c_str());
    if (connection == nullptr)
    {
        m_HopPending = false;
        return params.url.empty() ? kWebErrorUnsupportedUrl : kWebErrorPlatform;
    }
    {
        std::lock_guard<std::mutex> lock(m_ConnectionLock);
        m_Connection = connection;
    }

    std::vector<uint8_t> body;
    uint64_t size = 0;
    if (m_UploadHandler)
    {
        size = m_UploadHandler->GetRemaining();
        if (!params.chunkedUpload && size != 0)
        {
            body.resize(size);
            uint64_t filled = 0;
            while (filled < size)
            {
                const uint64_t read = m_UploadHandler->Read(body.data() + filled, 1, size - filled);
                if (read == UploadHandler::kReadNoBody)
                {
                    m_HopPending = false;
                    return kWebErrorAborted;
                }
                if (read == 0)
                    break;
                filled += read;
            }
            size = filled;
        }
    }
    connections->StartWebConnection(connection, body.empty() ? nullptr : body.data(), size, nullptr, platformTimeout, m_CertificateHandler != nullptr);
    return kWebErrorOK;
}

void TransportiPhone::WebConnectionOnStatus(int32_t status)
{
    if (m_Aborted)
        return;
    m_Response->SetStatus((uint64_t)status);
    if (status >= 400)
        m_Result = kWebErrorHttpStatus;
}

void TransportiPhone::WebConnectionOnHeader(const char* name, const char* value)
{
    if (m_Aborted || TimedOut())
        return;
    m_Response->Headers().Set(name, value, false);
}

void TransportiPhone::WebConnectionOnHeadersDone(int64_t expectedLength)
{
    if (m_Aborted || TimedOut())
        return;
    if (m_DownloadHandler)
    {
        m_DownloadHandler->SetHeadersReceived();
        m_DownloadHandler->OnReceivedHeaders(m_Response->Headers());
    }
    // The shell cancels a redirect itself after reporting it: its body is never read.
    if (m_Response->IsRedirectWithLocation())
        return TakeHopAndComplete();
    if (expectedLength > 0 && m_DownloadHandler)
        m_DownloadHandler->ReceiveContentLength((uint64_t)expectedLength);
}

void TransportiPhone::WebConnectionOnData(const uint8_t* bytes, size_t length, int64_t expectedLength)
{
    if (m_Aborted || TimedOut() || m_Response->IsRedirectWithLocation() || !m_DownloadHandler)
        return;
    if (expectedLength > 0)
        m_DownloadHandler->ReceiveContentLength((uint64_t)expectedLength);
    m_DownloadHandler->ReceiveData(bytes, length);
}

void TransportiPhone::WebConnectionOnError(long platformError) { m_Result = WebRequestErrorFromPlatformError(platformError); }

void TransportiPhone::WebConnectionOnFinished()
{
    if (m_NotifyCompletion)
    {
        m_NotifyCompletion = false;
        m_DownloadHandler->CompleteContent();
    }
    m_DownloadHandler = nullptr;
    TakeHopAndComplete();
}

void TransportiPhone::WebConnectionOnBodySent(int64_t totalWritten)
{
    if (TimedOut())
        return;
    if (m_UploadHandler)
        m_UploadHandler->OnBytesSent((uint64_t)totalWritten);
}

const uint8_t* TransportiPhone::WebConnectionGetBodyChunk(size_t* length)
{
    if (m_Aborted || TimedOut() || !m_UploadHandler)
    {
        *length = 0;
        return nullptr;
    }
    uint64_t available = *length;
    const uint8_t* piece = m_UploadHandler->PeekData(available);
    *length = (size_t)available;
    return piece;
}

void TransportiPhone::WebConnectionOnBodyChunkWritten(size_t count)
{
    if (m_UploadHandler)
        m_UploadHandler->Advance(count);
}

bool TransportiPhone::WebConnectionValidateCertificate(const uint8_t* der, size_t length)
{
    if (!m_CertificateHandler)
        return false;
    TlsErrorState state = TlsErrorStateCreate();
    TlsCertList* list = TlsCertListFromDer(der, length, &state);
    if (list == nullptr)
        return false;
    const bool accepted = m_CertificateHandler->ValidateCertificate((uint64_t)(uintptr_t)list);
    TlsCertListFree(list);
    return accepted;
}
