#include "Modules/VexalAnalytics/Dispatcher/RestClient.h"
#include <cstring>
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"

namespace VexalEngine::Analytics
{
uint64_t WebRequestDownloadHandler::ReceiveData(const void* data, uint64_t length)
{
    if (IsDetached())
        return 0;
    m_ReceivedBytes += length;
    if (m_Target)
        m_Target->OnReceiveData(data, length);
    // The body is taken whether or not the downloader kept it: a shortfall is its owner's
    // to find, not a reason to break the transfer.
    return length;
}

void WebRequestDownloadHandler::ReceiveContentLength(uint64_t length)
{
    if (IsDetached())
        return;
    m_ExpectedLength = length;
    if (m_Target)
        m_Target->OnContentLength(length);
}

void WebRequestDownloadHandler::CompleteContent()
{
    if (IsDetached())
        return;
    m_Complete = 1;
    // The transport and the request's last step may both report the end: the downloader hears it once.
    if (m_Ended.exchange(true, std::memory_order_acq_rel))
        return;
    if (m_Target)
        m_Target->OnSucceeded();
}

void WebRequestDownloadHandler::OnFailure()
{
    if (IsDetached())
        return;
    if (m_Ended.exchange(true, std::memory_order_acq_rel))
        return;
    if (m_Target)
        m_Target->OnFailed();
}

float WebRequestDownloadHandler::GetProgress()
{
    if (m_Complete)
        return 1.0f;
    if (m_ExpectedLength != 0)
        return (float)m_ReceivedBytes / (float)m_ExpectedLength;
    return 0.5f;
}

const WebRequestRestHeaderMap& WebRequestRestClient::GetResponseHeaders()
{
    if (m_ResponseHeaders.Count() == 0 && m_Request && IsDone())
        if (const HeaderHelper* last = m_Request->GetResponseHeaders())
            for (const HeaderHelper::Entry& entry : last->Entries())
                if (m_ResponseHeaders.Find(entry.name.c_str()) == nullptr)
                    m_ResponseHeaders.Set(entry.name.c_str(), entry.value.c_str(), true);
    return m_ResponseHeaders;
}

void WebRequestRestClient::SetRequestHeader(const char* name, const char* value)
{
    m_RequestHeaders.Set(name, value, true);
    if (std::strcmp(name, "Content-Type") == 0)
        m_ContentType = value;
}

void WebRequestRestClient::Cleanup()
{
    if (m_Request)
    {
        m_Request->Release();
        m_Request = nullptr;
    }
    if (m_UploadHandler)
    {
        m_UploadHandler->Release();
        m_UploadHandler = nullptr;
    }
    if (m_DownloadHandler)
    {
        m_DownloadHandler->Detach();
        m_DownloadHandler->Release();
        m_DownloadHandler = nullptr;
    }
}

bool WebRequestRestClient::PrepareRequest()
{
    Cleanup();
    m_ResponseCode = 0;
    m_ResponseHeaders = WebRequestRestHeaderMap();
    m_Request = VexalWebRequest::Create();
    if (m_Request == nullptr)
        return false;
    if (m_Request->GetState() == kWebStateCreated)
        m_Request->SetUrl(m_Url.c_str());
    if (m_UploadData != nullptr && m_UploadSize != 0)
    {
        m_UploadHandler = WebRequestUploadHandler::Create(m_UploadData, m_UploadSize);
        m_UploadHandler->SetContentType(m_ContentType.c_str());
    }
    if (m_Downloader)
        m_DownloadHandler = VX_NEW(WebRequestDownloadHandler, kMemWebRequest, m_Downloader);
    // Refused outside the created state; the request then simply goes without them.
    if (m_UploadHandler)
        m_Request->SetUploadHandler(m_UploadHandler);
    if (m_DownloadHandler)
        m_Request->SetDownloadHandler(m_DownloadHandler);
    return true;
}

bool WebRequestRestClient::Start(int32_t method)
{
    if (!PrepareRequest())
        return true;
    if (m_Request->GetState() == kWebStateCreated)
        m_Request->SetMethod(method);
    return Send();
}

bool WebRequestRestClient::Send()
{
    if (m_Request == nullptr)
        return true;
    for (const HeaderHelper::Entry& entry : m_RequestHeaders.Entries())
    {
        if (m_Request->GetState() != kWebStateCreated)
            break;
        // Names the request refuses ("sec-", "proxy-", the protected ones) are left out.
        m_Request->SetRequestHeader(entry.name.c_str(), entry.value.c_str(), true);
    }
    return IsWebRequestError(m_Request->Send());
}

bool WebRequestRestClient::IsDone()
{
    return m_Request && (m_Request->IsDone() || (m_DownloadHandler && m_DownloadHandler->HasEnded()));
}

void WebRequestRestClient::Abort()
{
    if (m_Request == nullptr)
        return;
    if (m_Request->GetState() == kWebStateInProgress)
        m_Request->Abort();
    Cleanup();
}

uint32_t WebRequestRestClient::GetResponseCode()
{
    if (m_ResponseCode != 0 || m_Request == nullptr)
        return m_ResponseCode;
    m_ResponseCode = (uint32_t)m_Request->GetResponseCode();
    return m_ResponseCode;
}
} // namespace VexalEngine::Analytics
