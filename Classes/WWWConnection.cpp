#include "Classes/WWWConnection.h"
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include "Classes/ShellAssert.h"
#include "Host/Net/Streams.h"
#include "Host/Net/Trust.h"

using namespace host::net;

const char* gVexalWWWConnectionDelegateClassName = "VexalWWWConnectionDelegate";
const char* gVexalWWWRequestProviderClassName = "VexalWWWRequestDefaultProvider";

namespace
{
constexpr size_t kUploadChunkSize = 1024;
constexpr const char* kSelfSignedClassName = "VexalWWWConnectionSelfSignedCertDelegate";

struct ClassTables
{
    std::mutex lock;
    std::map<std::string, VexalWWWConnectionClass*> connections{
        {"VexalWWWConnectionDelegate", [] { return new VexalWWWConnectionDelegate(); }},
    };
    std::map<std::string, VexalWWWRequestProvider*> providers{
        {"VexalWWWRequestDefaultProvider", &VexalWWWRequestDefaultProvider::AllocRequestForHTTPMethod},
    };
    bool selfSignedAllowed = false;
};
ClassTables& Tables()
{
    static ClassTables tables;
    return tables;
}

VexalWWWConnectionClass* FindConnectionClass(const char* name)
{
    ClassTables& tables = Tables();
    std::lock_guard<std::mutex> guard(tables.lock);
    if (name == nullptr)
        return nullptr;
    if (std::string(name) == kSelfSignedClassName)
        return tables.selfSignedAllowed ? +[]() -> VexalWWWConnectionDelegate* { return new VexalWWWConnectionSelfSignedCertDelegate(); } : nullptr;
    auto found = tables.connections.find(name);
    return found == tables.connections.end() ? nullptr : found->second;
}

VexalWWWRequestProvider* FindProvider(const char* name)
{
    ClassTables& tables = Tables();
    std::lock_guard<std::mutex> guard(tables.lock);
    auto found = name ? tables.providers.find(name) : tables.providers.end();
    return found == tables.providers.end() ? nullptr : found->second;
}

} // namespace

NSOperationQueue& WebOperationQueue()
{
    static NSOperationQueue* queue = [] {
        NSOperationQueue* made = new NSOperationQueue();
        made->SetName("com.vexal3d.WebOperationQueue");
        return made;
    }();
    return *queue;
}

void AllowSelfSignedCertDelegateClass(bool allow)
{
    ClassTables& tables = Tables();
    std::lock_guard<std::mutex> guard(tables.lock);
    tables.selfSignedAllowed = allow;
}

void RegisterWWWConnectionClass(const char* name, VexalWWWConnectionClass* make)
{
    ClassTables& tables = Tables();
    std::lock_guard<std::mutex> guard(tables.lock);
    tables.connections[name] = make;
}

void RegisterWWWRequestProvider(const char* name, VexalWWWRequestProvider* provider)
{
    ClassTables& tables = Tables();
    std::lock_guard<std::mutex> guard(tables.lock);
    tables.providers[name] = provider;
}

NSMutableURLRequest VexalWWWRequestDefaultProvider::AllocRequestForHTTPMethod(const std::string& method, const NSURL& url, const HeaderFields& headers)
{
    NSMutableURLRequest request(url, NSURLRequestReloadIgnoringLocalCacheData);
    request.SetHTTPMethod(method);
    for (const auto& field : headers.Entries())
        request.SetValueForHTTPHeaderField(field.second, field.first);
    return request;
}

VexalWWWConnectionDelegate::~VexalWWWConnectionDelegate()
{
    // The connection's end waits for a delegate call still running on the web queue.
    m_Connection.reset();
}

VexalWWWConnectionDelegate* VexalWWWConnectionDelegate::NewDelegateWithURL(const NSURL& url, WebConnectionClient* udata)
{
    VexalWWWConnectionClass* make = FindConnectionClass(gVexalWWWConnectionDelegateClassName);
    if (make == nullptr)
    {
        ShellAssertionFailure("WWWConnection", 96, "You MUST subclass VexalWWWConnectionDelegate");
        return nullptr;
    }
    VexalWWWConnectionDelegate* delegate = make();
    delegate->InitWithURL(url, udata);
    return delegate;
}

VexalWWWConnectionDelegate* VexalWWWConnectionDelegate::NewDelegateWithCStringURL(const char* url, WebConnectionClient* udata)
{
    std::optional<NSURL> parsed = NSURL::URLWithString(url ? url : "");
    if (!parsed)
        return nullptr;
    return NewDelegateWithURL(*parsed, udata);
}

std::optional<NSMutableURLRequest> VexalWWWConnectionDelegate::NewRequestForHTTPMethod(const std::string& method, const NSURL& url, const HeaderFields& headers)
{
    VexalWWWRequestProvider* provider = FindProvider(gVexalWWWRequestProviderClassName);
    if (provider == nullptr)
    {
        ShellAssertionFailure("WWWConnection", 109, "You MUST implement VexalWWWRequestProvider protocol");
        return std::nullopt;
    }
    return provider(method, url, headers);
}

void VexalWWWConnectionDelegate::InitWithURL(const NSURL& url, WebConnectionClient* udata)
{
    m_RetryCount = 0;
    m_Url = url.HasUser() ? ExtractUserPassFromUrl(url) : url;
    m_Udata = udata;
    if (AsciiEqualIgnoringCase(url.Scheme(), "http"))
        ShellPrint("You are using download over http. Currently Vexal adds NSAllowsArbitraryLoads to Info.plist to simplify transition, but it will be removed soon. Please consider updating to https.\n");
}

NSURL VexalWWWConnectionDelegate::ExtractUserPassFromUrl(const NSURL& url)
{
    m_User = url.User();
    m_Password = url.Password();
    // The query stays: it is part of what the server is asked for.
    std::string text = url.Scheme() + "://" + url.Host();
    if (url.Port())
        text += ":" + std::to_string(*url.Port());
    text += url.Path();
    if (url.HasQuery())
        text += "?" + url.Query();
    if (url.HasFragment())
        text += "#" + url.Fragment();
    std::optional<NSURL> stripped = NSURL::URLWithString(text);
    return stripped ? *stripped : url;
}

void VexalWWWConnectionDelegate::StartConnection()
{
    std::lock_guard<std::mutex> guard(m_StartLock);
    if (!m_ConnectionCancelled && m_Connection)
        m_Connection->Start();
    m_ConnectionStarted = true;
}

void VexalWWWConnectionDelegate::CancelConnection()
{
    std::lock_guard<std::mutex> guard(m_StartLock);
    if (m_ConnectionStarted && m_Connection)
        m_Connection->Cancel();
    m_ConnectionCancelled = true;
}

void VexalWWWConnectionDelegate::Cleanup()
{
    CancelConnection();
    m_Connection.reset();
    m_Request.reset();
}

VexalWWWConnectionDelegate::BodyPiece VexalWWWConnectionDelegate::WriteBodyPiece(NSOutputStream& stream)
{
    size_t offered = kUploadChunkSize;
    const uint8_t* piece = m_Udata->WebConnectionGetBodyChunk(&offered);
    if (piece == nullptr || offered == 0)
        return BodyPiece::kNone;
    offered = std::min(offered, kUploadChunkSize);
    const long written = stream.Write(piece, offered);
    const size_t consumed = written > 0 ? (size_t)written : 0;
    m_Udata->WebConnectionOnBodyChunkWritten(consumed);
    // A full piece, or one the buffer did not take whole, may have more behind it.
    return offered == kUploadChunkSize || consumed < offered ? BodyPiece::kMore : BodyPiece::kLast;
}

void VexalWWWConnectionDelegate::Start(const void* body, uint64_t length, uint64_t timeoutSeconds, bool wantCertificate)
{
    if (!m_Request)
        return;
    if (length != 0)
    {
        if (body != nullptr)
        {
            const uint8_t* bytes = (const uint8_t*)body;
            m_Request->SetHTTPBody(NSData(bytes, bytes + length));
            char digits[24];
            std::snprintf(digits, sizeof digits, "%" PRIu64, length);
            m_Request->SetValueForHTTPHeaderField(digits, "Content-Length");
        }
        else
        {
            std::shared_ptr<NSInputStream> input;
            std::shared_ptr<NSOutputStream> output;
            CreateBoundStreamPair(kUploadChunkSize, &input, &output);
            output->Open();
            const BodyPiece first = WriteBodyPiece(*output);
            if (first != BodyPiece::kNone)
            {
                m_Request->SetHTTPBodyStream(input);
                m_Request->SetValueForHTTPHeaderField("chunked", "Transfer-Encoding");
            }
            if (first == BodyPiece::kMore)
                m_OutputStream = output;
            else
                output->Close();
        }
    }
    // No time-out of its own leaves the URL layer's default, so a stalled server still ends.
    m_Request->SetTimeoutInterval(timeoutSeconds == kWebConnectionNoTimeout ? 0.0 : (double)timeoutSeconds);
    NSOperationQueue& queue = WebOperationQueue();
    if (wantCertificate)
        m_WantCertificateCallback = true;
    m_Connection = std::make_unique<NSURLConnection>(*m_Request, this, false);
    m_ManuallyHandleRedirect = true;
    m_Connection->SetDelegateQueue(&queue);
    StartConnection();
}

std::optional<NSURLRequest> VexalWWWConnectionDelegate::WillSendRequest(NSURLConnection& connection, const NSURLRequest& request, const NSURLResponse* redirectResponse)
{
    if (redirectResponse == nullptr || !m_ManuallyHandleRedirect)
        return request;
    HeaderFields fields = redirectResponse->AllHeaderFields();
    fields.Set("Location", request.URL().AbsoluteString());
    HandleResponse(NSHTTPURLResponse(redirectResponse->URL(), redirectResponse->StatusCode(), redirectResponse->HTTPVersion(), fields));
    CancelConnection();
    return std::nullopt;
}

void VexalWWWConnectionDelegate::HandleResponse(const NSURLResponse& response)
{
    m_Status = response.StatusCode();
    m_Udata->WebConnectionOnStatus((int32_t)m_Status);
    for (const auto& field : response.AllHeaderFields().Entries())
        m_Udata->WebConnectionOnHeader(field.first.c_str(), field.second.c_str());
    const long long expected = response.ExpectedContentLength();
    m_EstimatedLength = expected >= 1 && (m_Status < 300 || m_Status > 399) ? expected : 0;
    m_DataRecievd = 0;
    m_Udata->WebConnectionOnHeadersDone(m_EstimatedLength);
}

void VexalWWWConnectionDelegate::DidReceiveData(NSURLConnection& connection, const NSData& data) { m_Udata->WebConnectionOnData(data.data(), data.size(), m_EstimatedLength); }

void VexalWWWConnectionDelegate::DidSendBodyData(NSURLConnection& connection, long long bytesWritten, long long totalBytesWritten, long long totalBytesExpectedToWrite)
{
    m_Udata->WebConnectionOnBodySent(totalBytesWritten);
    if (!m_OutputStream)
        return;
    if (WriteBodyPiece(*m_OutputStream) != BodyPiece::kMore)
    {
        m_OutputStream->Close();
        m_OutputStream.reset();
    }
}

void VexalWWWConnectionDelegate::DidFailWithError(NSURLConnection& connection, const NSError& error)
{
    m_Udata->WebConnectionOnError(error.code);
    m_Udata->WebConnectionOnFinished();
}

void VexalWWWConnectionDelegate::WillSendRequestForAuthenticationChallenge(NSURLConnection& connection, NSURLAuthenticationChallenge& challenge)
{
    // The subclasses' hook comes first, so a subclass can take server trust over as well.
    if (HandleAuthenticationChallenge(connection, challenge))
        return;
    const NSURLProtectionSpace& space = challenge.ProtectionSpace();
    NSURLAuthenticationChallengeSender& sender = challenge.Sender();
    if (space.authenticationMethod == NSURLAuthenticationMethodServerTrust)
    {
        if (!m_WantCertificateCallback || !space.serverTrust)
            return sender.PerformDefaultHandlingForAuthenticationChallenge(challenge);
        SecTrustResultType result = kSecTrustResultInvalid;
        if (SecTrustEvaluate(space.serverTrust, &result) != errSecSuccess ||
            (result != kSecTrustResultProceed && result != kSecTrustResultUnspecified && result != kSecTrustResultRecoverableTrustFailure))
            return sender.PerformDefaultHandlingForAuthenticationChallenge(challenge);
        SecCertificateRef leaf = SecTrustGetCertificateCount(space.serverTrust) > 0 ? SecTrustGetCertificateAtIndex(space.serverTrust, 0) : nullptr;
        if (!leaf)
            return sender.CancelAuthenticationChallenge(challenge);
        const NSData der = SecCertificateCopyData(leaf);
        if (m_Udata->WebConnectionValidateCertificate(der.data(), der.size()))
            return sender.UseCredentialForAuthenticationChallenge(NSURLCredential::CredentialForTrust(space.serverTrust), challenge);
        return sender.CancelAuthenticationChallenge(challenge);
    }
    if (++m_RetryCount == 1 && !m_User.empty() && !m_Password.empty())
        return sender.UseCredentialForAuthenticationChallenge(NSURLCredential::CredentialWithUser(m_User, m_Password, NSURLCredentialPersistenceNone), challenge);
    sender.CancelAuthenticationChallenge(challenge);
}

bool VexalWWWConnectionSelfSignedCertDelegate::HandleAuthenticationChallenge(NSURLConnection& connection, NSURLAuthenticationChallenge& challenge)
{
    const NSURLProtectionSpace& space = challenge.ProtectionSpace();
    if (space.authenticationMethod != NSURLAuthenticationMethodServerTrust)
        return VexalWWWConnectionDelegate::HandleAuthenticationChallenge(connection, challenge);
    challenge.Sender().UseCredentialForAuthenticationChallenge(NSURLCredential::CredentialForTrust(space.serverTrust), challenge);
    return true;
}

VexalWWWConnectionDelegate* CreateWebConnection(WebConnectionClient* udata, const char* method, const HeaderFields& headers, const char* url)
{
    VexalWWWConnectionDelegate* delegate = VexalWWWConnectionDelegate::NewDelegateWithCStringURL(url, udata);
    if (delegate == nullptr)
        return nullptr;
    std::optional<NSMutableURLRequest> request = VexalWWWConnectionDelegate::NewRequestForHTTPMethod(method, *delegate->url(), headers);
    if (!request)
    {
        delete delegate;
        return nullptr;
    }
    delegate->setRequest(std::move(request));
    return delegate;
}

void StartWebConnection(VexalWWWConnectionDelegate* connection, const void* body, uint64_t length, void* reserved, uint64_t timeoutSeconds, bool wantCertificate)
{
    if (connection)
        connection->Start(body, length, timeoutSeconds, wantCertificate);
}

void CancelWebConnection(VexalWWWConnectionDelegate* connection)
{
    if (connection)
        connection->CancelConnection();
}

void DestroyWebConnection(VexalWWWConnectionDelegate* connection)
{
    if (!connection)
        return;
    connection->Cleanup();
    delete connection;
}

IWebConnections& GetShellWebConnections()
{
    static struct ShellWebConnections final : IWebConnections
    {
        VexalWWWConnectionDelegate* CreateWebConnection(WebConnectionClient* udata, const char* method, const HeaderFields& headers, const char* url) override
        {
            return ::CreateWebConnection(udata, method, headers, url);
        }
        void StartWebConnection(VexalWWWConnectionDelegate* connection, const void* body, uint64_t length, void* reserved, uint64_t timeoutSeconds, bool wantCertificate) override
        {
            ::StartWebConnection(connection, body, length, reserved, timeoutSeconds, wantCertificate);
        }
        void CancelWebConnection(VexalWWWConnectionDelegate* connection) override { ::CancelWebConnection(connection); }
        void DestroyWebConnection(VexalWWWConnectionDelegate* connection) override { ::DestroyWebConnection(connection); }
    } connections;
    return connections;
}
