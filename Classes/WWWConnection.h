#pragma once
// The shell's delegate of one URL connection for the engine's web requests: builds the
// platform request, runs the connection on the shared web operation queue and forwards what
// it reports to the engine transport (`udata`). Redirects are reported, never followed.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include "Host/Net/UrlConnection.h"
#include "Modules/VexalWebRequest/Public/WebConnection.h"

// The classes the shell looks up by name, so an application can substitute its own.
extern const char* gVexalWWWConnectionDelegateClassName;
extern const char* gVexalWWWRequestProviderClassName;

class VexalWWWConnectionDelegate : public host::net::NSURLConnectionDelegate
{
public:
    VexalWWWConnectionDelegate() = default;
    ~VexalWWWConnectionDelegate() override;

    // An instance of the class named by gVexalWWWConnectionDelegateClassName; null (after the
    // assertion) when no such subclass is registered.
    static VexalWWWConnectionDelegate* NewDelegateWithURL(const host::net::NSURL& url, WebConnectionClient* udata);
    static VexalWWWConnectionDelegate* NewDelegateWithCStringURL(const char* url, WebConnectionClient* udata);
    // From the provider named by gVexalWWWRequestProviderClassName; nothing (after the
    // assertion) when no such provider is registered.
    static std::optional<host::net::NSMutableURLRequest> NewRequestForHTTPMethod(const std::string& method, const host::net::NSURL& url, const host::net::HeaderFields& headers);

    void InitWithURL(const host::net::NSURL& url, WebConnectionClient* udata);
    host::net::NSURL ExtractUserPassFromUrl(const host::net::NSURL& url);
    void StartConnection();
    void CancelConnection();
    void Abort() { CancelConnection(); }
    void Cleanup();
    // Subclasses take a challenge over by answering it and returning true.
    virtual bool HandleAuthenticationChallenge(host::net::NSURLConnection& connection, host::net::NSURLAuthenticationChallenge& challenge) { return false; }

    // What StartWebConnection does with this delegate.
    void Start(const void* body, uint64_t length, uint64_t timeoutSeconds, bool wantCertificate);

    const std::optional<host::net::NSURL>& url() const { return m_Url; }
    const std::string& user() const { return m_User; }
    const std::string& password() const { return m_Password; }
    host::net::NSMutableURLRequest* request() { return m_Request ? &*m_Request : nullptr; }
    void setRequest(std::optional<host::net::NSMutableURLRequest> request) { m_Request = std::move(request); }
    host::net::NSURLConnection* connection() { return m_Connection.get(); }
    WebConnectionClient* udata() const { return m_Udata; }
    const std::shared_ptr<host::net::NSOutputStream>& outputStream() const { return m_OutputStream; }
    bool shouldAbort() const { return m_ShouldAbort; }
    void setShouldAbort(bool value) { m_ShouldAbort = value; }
    bool manuallyHandleRedirect() const { return m_ManuallyHandleRedirect; }
    void setManuallyHandleRedirect(bool value) { m_ManuallyHandleRedirect = value; }
    bool wantCertificateCallback() const { return m_WantCertificateCallback; }
    void setWantCertificateCallback(bool value) { m_WantCertificateCallback = value; }
    bool connectionStarted() const { return m_ConnectionStarted; }
    bool connectionCancelled() const { return m_ConnectionCancelled; }
    long status() const { return m_Status; }
    long long estimatedLength() const { return m_EstimatedLength; }
    int retryCount() const { return m_RetryCount; }
    const host::net::NSData& data() const { return m_Data; }

    std::optional<host::net::NSURLRequest> WillSendRequest(host::net::NSURLConnection& connection, const host::net::NSURLRequest& request, const host::net::NSURLResponse* redirectResponse) override;
    void WillSendRequestForAuthenticationChallenge(host::net::NSURLConnection& connection, host::net::NSURLAuthenticationChallenge& challenge) override;
    void DidSendBodyData(host::net::NSURLConnection& connection, long long bytesWritten, long long totalBytesWritten, long long totalBytesExpectedToWrite) override;
    void DidReceiveResponse(host::net::NSURLConnection& connection, const host::net::NSURLResponse& response) override { HandleResponse(response); }
    void DidReceiveData(host::net::NSURLConnection& connection, const host::net::NSData& data) override;
    void DidFinishLoading(host::net::NSURLConnection& connection) override { m_Udata->WebConnectionOnFinished(); }
    void DidFailWithError(host::net::NSURLConnection& connection, const host::net::NSError& error) override;

private:
    void HandleResponse(const host::net::NSURLResponse& response);
    enum class BodyPiece
    {
        kNone,
        kLast,
        kMore,
    };
    // Writes the next piece of a streamed body into the stream.
    BodyPiece WriteBodyPiece(host::net::NSOutputStream& stream);

    WebConnectionClient* m_Udata = nullptr;
    std::optional<host::net::NSMutableURLRequest> m_Request;
    std::unique_ptr<host::net::NSURLConnection> m_Connection;
    std::optional<host::net::NSURL> m_Url;
    std::string m_User;
    std::string m_Password;
    long m_Status = 0;
    long long m_EstimatedLength = 0;
    long long m_DataRecievd = 0;
    int m_RetryCount = 0;
    std::shared_ptr<host::net::NSOutputStream> m_OutputStream;
    // Start and cancel come from the engine's threads; the lock orders them.
    std::mutex m_StartLock;
    std::atomic<bool> m_ConnectionStarted{false};
    std::atomic<bool> m_ConnectionCancelled{false};
    bool m_ShouldAbort = false;
    std::atomic<bool> m_ManuallyHandleRedirect{false};
    bool m_WantCertificateCallback = false;
    host::net::NSData m_Data;
};

// Accepts every server trust without evaluating it. The player never selects it: only a
// process that called AllowSelfSignedCertDelegateClass (a test) can name it.
class VexalWWWConnectionSelfSignedCertDelegate : public VexalWWWConnectionDelegate
{
public:
    bool HandleAuthenticationChallenge(host::net::NSURLConnection& connection, host::net::NSURLAuthenticationChallenge& challenge) override;
};
void AllowSelfSignedCertDelegateClass(bool allow);

// A request provider: makes the platform request for a method, URL and header fields.
typedef host::net::NSMutableURLRequest VexalWWWRequestProvider(const std::string& method, const host::net::NSURL& url, const host::net::HeaderFields& headers);
namespace VexalWWWRequestDefaultProvider
{
host::net::NSMutableURLRequest AllocRequestForHTTPMethod(const std::string& method, const host::net::NSURL& url, const host::net::HeaderFields& headers);
}

// Substitutes found by name; a name registered again takes the new entry.
typedef VexalWWWConnectionDelegate* VexalWWWConnectionClass();
void RegisterWWWConnectionClass(const char* name, VexalWWWConnectionClass* make);
void RegisterWWWRequestProvider(const char* name, VexalWWWRequestProvider* provider);

// The entry points of the engine's platform transport.
VexalWWWConnectionDelegate* CreateWebConnection(WebConnectionClient* udata, const char* method, const host::net::HeaderFields& headers, const char* url);
void StartWebConnection(VexalWWWConnectionDelegate* connection, const void* body, uint64_t length, void* reserved, uint64_t timeoutSeconds, bool wantCertificate);
void CancelWebConnection(VexalWWWConnectionDelegate* connection);
void DestroyWebConnection(VexalWWWConnectionDelegate* connection);
// The queue every connection's delegate calls run on: made on the first start, kept for the process.
host::net::NSOperationQueue& WebOperationQueue();
// What the shell installs into gWebConnections.
IWebConnections& GetShellWebConnections();
