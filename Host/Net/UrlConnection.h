#pragma once
// A URL connection: one load of one request over HTTP/1.1 or HTTPS, run on a thread of
// its own, reporting to its delegate on a delegate queue in this order: the request about
// to go (and each redirect), challenges (server trust, HTTP Basic), body sent, the
// response, its data, then finished, or failed. Nothing is reported after a cancel.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include "Host/Net/OperationQueue.h"
#include "Host/Net/Trust.h"
#include "Host/Net/UrlRequest.h"

namespace host::net
{
class NSURLConnection;
class NSURLAuthenticationChallenge;

constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
constexpr const char* NSURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";
constexpr const char* NSURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";

enum NSURLCredentialPersistence
{
    NSURLCredentialPersistenceNone = 0,
    NSURLCredentialPersistenceForSession = 1,
    NSURLCredentialPersistencePermanent = 2,
};

struct NSURLCredential
{
    static NSURLCredential CredentialWithUser(std::string user, std::string password, NSURLCredentialPersistence persistence);
    static NSURLCredential CredentialForTrust(SecTrustRef trust);

    std::string user;
    std::string password;
    NSURLCredentialPersistence persistence = NSURLCredentialPersistenceNone;
    SecTrustRef trust;
};

struct NSURLProtectionSpace
{
    std::string host;
    int port = 0;
    std::string protocol;
    std::string realm;
    std::string authenticationMethod;
    // Set for server-trust challenges.
    SecTrustRef serverTrust;
};

// How a challenge was answered; the connection waits for one answer.
class NSURLAuthenticationChallengeSender
{
public:
    void UseCredentialForAuthenticationChallenge(const NSURLCredential& credential, NSURLAuthenticationChallenge& challenge);
    void ContinueWithoutCredentialForAuthenticationChallenge(NSURLAuthenticationChallenge& challenge);
    void CancelAuthenticationChallenge(NSURLAuthenticationChallenge& challenge);
    void PerformDefaultHandlingForAuthenticationChallenge(NSURLAuthenticationChallenge& challenge);
    void RejectProtectionSpaceAndContinueWithChallenge(NSURLAuthenticationChallenge& challenge);
};

class NSURLAuthenticationChallenge
{
public:
    enum class Disposition
    {
        kNone,
        kUseCredential,
        kContinueWithoutCredential,
        kCancel,
        kPerformDefaultHandling,
        kRejectProtectionSpace,
    };
    struct Answer;

    NSURLAuthenticationChallenge(NSURLProtectionSpace space, long previousFailureCount, std::shared_ptr<NSHTTPURLResponse> failureResponse, std::shared_ptr<Answer> answer);

    const NSURLProtectionSpace& ProtectionSpace() const { return m_Space; }
    long PreviousFailureCount() const { return m_PreviousFailureCount; }
    // The 401 response for an HTTP challenge; null for server trust.
    const NSHTTPURLResponse* FailureResponse() const { return m_FailureResponse.get(); }
    NSURLAuthenticationChallengeSender& Sender() { return m_Sender; }

private:
    friend class NSURLAuthenticationChallengeSender;
    NSURLProtectionSpace m_Space;
    long m_PreviousFailureCount;
    std::shared_ptr<NSHTTPURLResponse> m_FailureResponse;
    std::shared_ptr<Answer> m_Answer;
    NSURLAuthenticationChallengeSender m_Sender;
};

// Every call has a default: the request unchanged, the challenge to default handling.
class NSURLConnectionDelegate
{
public:
    virtual ~NSURLConnectionDelegate() = default;
    // Before the first request (no redirect response) and at each redirect: the request to
    // send, or nothing to take the redirect response as the response.
    virtual std::optional<NSURLRequest> WillSendRequest(NSURLConnection& connection, const NSURLRequest& request, const NSURLResponse* redirectResponse) { return request; }
    virtual void WillSendRequestForAuthenticationChallenge(NSURLConnection& connection, NSURLAuthenticationChallenge& challenge);
    virtual void DidSendBodyData(NSURLConnection& connection, long long bytesWritten, long long totalBytesWritten, long long totalBytesExpectedToWrite) {}
    virtual void DidReceiveResponse(NSURLConnection& connection, const NSURLResponse& response) {}
    virtual void DidReceiveData(NSURLConnection& connection, const NSData& data) {}
    virtual void DidFinishLoading(NSURLConnection& connection) {}
    virtual void DidFailWithError(NSURLConnection& connection, const NSError& error) {}
};

class NSURLConnection
{
public:
    // The delegate must outlive the connection; the connection's end waits for a delegate
    // call in progress on another thread.
    NSURLConnection(const NSURLRequest& request, NSURLConnectionDelegate* delegate, bool startImmediately);
    ~NSURLConnection();
    NSURLConnection(const NSURLConnection&) = delete;
    NSURLConnection& operator=(const NSURLConnection&) = delete;

    // Before Start; without one the calls go to a queue of the layer's own.
    void SetDelegateQueue(NSOperationQueue* queue);
    // Once; a cancelled connection never starts.
    void Start();
    // From any thread, any time, also from inside a delegate call.
    void Cancel();

    const NSURLRequest& OriginalRequest() const { return m_Original; }

    struct State;

private:
    NSURLRequest m_Original;
    std::shared_ptr<State> m_State;
};

// At the player's stop: cancels every load, queued or under way (their delegates hear nothing
// more), and joins every thread that runs them.
void StopLoaderThreads();
} // namespace host::net
