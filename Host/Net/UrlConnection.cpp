#include "Host/Net/UrlConnection.h"
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <list>
#include <functional>
#include <mutex>
#include <mbedtls/base64.h>
#include "Host/Net/Channel.h"
#include "Host/Net/HttpMessage.h"
#include "Host/Net/NetSettings.h"

namespace host::net
{
namespace
{
// Bytes taken off the socket before they go to the delegate: small at first, growing while
// batches come full, so a large body crosses to the delegate queue in few handoffs.
constexpr size_t kFirstReceiveBatchBytes = 64 * 1024;
constexpr size_t kMaxReceiveBatchBytes = 1024 * 1024;
constexpr size_t kSendPieceBytes = 64 * 1024;
// Data not yet delivered to the delegate; the socket is left unread beyond it.
constexpr size_t kMaxUndeliveredBytes = 8 * 1024 * 1024;
constexpr int kMaxRedirects = 16;
// How often a wait on a request's body stream looks at the clock and for a cancel.
constexpr double kStreamPollSeconds = 0.02;
// Connections left open by a complete exchange wait for the next request to the same server,
// a few per server, for a while.
constexpr size_t kMaxIdlePerServer = 4;
constexpr size_t kMaxIdle = 16;
constexpr double kMaxIdleSeconds = 30.0;

// The server a connection reaches: scheme, host and port.
std::string ServerKey(const NSURL& url) { return url.Scheme() + "://" + AsciiLower(url.Host()) + ":" + std::to_string(url.EffectivePort()); }

// Open connections kept between requests. One the server has closed, or that has bytes
// nobody asked for, reads as readable and is dropped instead of handed out.
class IdleChannels
{
public:
    static IdleChannels& Get()
    {
        // Never destroyed: loader threads may still hand channels back at exit.
        static IdleChannels* channels = new IdleChannels();
        return *channels;
    }

    std::unique_ptr<ByteChannel> Take(const std::string& key)
    {
        std::vector<std::unique_ptr<ByteChannel>> dropped;
        std::lock_guard<std::mutex> lock(m_Mutex);
        const double now = GetNetClock().Now();
        for (size_t i = m_Entries.size(); i-- > 0;)
        {
            if (m_Entries[i].key != key)
                continue;
            Entry entry = std::move(m_Entries[i]);
            m_Entries.erase(m_Entries.begin() + (long)i);
            if (now - entry.since <= kMaxIdleSeconds && StillIdle(entry.channel->Fd()))
                return std::move(entry.channel);
            dropped.push_back(std::move(entry.channel));
        }
        return nullptr;
    }

    void Put(const std::string& key, std::unique_ptr<ByteChannel> channel)
    {
        std::unique_ptr<ByteChannel> dropped;
        std::lock_guard<std::mutex> lock(m_Mutex);
        size_t sameServer = 0;
        size_t oldestSame = m_Entries.size();
        for (size_t i = 0; i < m_Entries.size(); ++i)
            if (m_Entries[i].key == key && sameServer++ == 0)
                oldestSame = i;
        if (sameServer >= kMaxIdlePerServer || m_Entries.size() >= kMaxIdle)
        {
            const size_t drop = sameServer >= kMaxIdlePerServer ? oldestSame : 0;
            dropped = std::move(m_Entries[drop].channel);
            m_Entries.erase(m_Entries.begin() + (long)drop);
        }
        m_Entries.push_back({key, std::move(channel), GetNetClock().Now()});
    }

private:
    struct Entry
    {
        std::string key;
        std::unique_ptr<ByteChannel> channel;
        double since = 0;
    };
    static bool StillIdle(int fd)
    {
        pollfd p = {fd, POLLIN, 0};
        return poll(&p, 1, 0) == 0;
    }
    std::mutex m_Mutex;
    std::deque<Entry> m_Entries;
};

// Whether the answer leaves the connection usable for another request.
bool KeepsConnection(const NSURLRequest& request, const ResponseHead& response)
{
    auto saysClose = [](const std::string* value) { return value && AsciiLower(*value).find("close") != std::string::npos; };
    return response.version == "HTTP/1.1" && !saysClose(response.headers.Find("Connection")) && !saysClose(request.AllHTTPHeaderFields().Find("Connection"));
}

NSOperationQueue& FallbackDelegateQueue()
{
    static NSOperationQueue* queue = [] {
        auto* made = new NSOperationQueue();
        made->SetName("host.net.DelegateQueue");
        return made;
    }();
    return *queue;
}

const char* DescriptionOf(long code)
{
    switch (code)
    {
        case NSURLErrorTimedOut: return "The request timed out.";
        case NSURLErrorUnsupportedURL: return "unsupported URL";
        case NSURLErrorCannotFindHost: return "A server with the specified hostname could not be found.";
        case NSURLErrorCannotConnectToHost: return "Could not connect to the server.";
        case NSURLErrorNetworkConnectionLost: return "The network connection was lost.";
        case NSURLErrorHTTPTooManyRedirects: return "too many HTTP redirects";
        case NSURLErrorNotConnectedToInternet: return "The Internet connection appears to be offline.";
        case NSURLErrorUserCancelledAuthentication: return "The authentication was cancelled.";
        case NSURLErrorCannotDecodeRawData: return "cannot decode raw data";
        case NSURLErrorCannotDecodeContentData: return "cannot decode content data";
        case NSURLErrorSecureConnectionFailed: return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case NSURLErrorServerCertificateUntrusted: return "The certificate for this server is invalid.";
        case kCFErrorHTTPParseFailure: return "The response could not be parsed.";
        default: return "The operation could not be completed.";
    }
}

std::string Base64(const std::string& text)
{
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    size_t written = 0;
    mbedtls_base64_encode((unsigned char*)out.data(), out.size(), &written, (const unsigned char*)text.data(), text.size());
    out.resize(written);
    return out;
}

// The realm of a Basic challenge among "WWW-Authenticate" values, or nothing without one.
std::optional<std::string> BasicRealm(const std::string* challenges)
{
    if (!challenges)
        return std::nullopt;
    const std::string lower = AsciiLower(*challenges);
    size_t at = 0;
    while ((at = lower.find("basic", at)) != std::string::npos)
    {
        const bool startsWord = at == 0 || lower[at - 1] == ' ' || lower[at - 1] == ',';
        const bool endsWord = at + 5 == lower.size() || lower[at + 5] == ' ';
        if (startsWord && endsWord)
        {
            std::string realm;
            const size_t key = lower.find("realm=\"", at);
            if (key != std::string::npos)
            {
                const size_t end = challenges->find('"', key + 7);
                realm = challenges->substr(key + 7, end == std::string::npos ? std::string::npos : end - key - 7);
            }
            return realm;
        }
        at += 5;
    }
    return std::nullopt;
}
} // namespace

struct NSURLConnection::State
{
    NSURLConnection* owner = nullptr;
    NSURLConnectionDelegate* delegate = nullptr;
    NSOperationQueue* queue = nullptr;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> startAsked{false};
    int wakeFd = -1;

    std::mutex mutex;
    std::condition_variable changed;
    size_t undeliveredBytes = 0;
    int callsInProgress = 0;
    // From the start until the loader thread is done with the load.
    bool loading = false;
    std::thread::id callingThread;

    State() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~State()
    {
        if (wakeFd >= 0)
            close(wakeFd);
    }

    void Cancel()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            cancelled = true;
            changed.notify_all();
        }
        const uint64_t one = 1;
        if (wakeFd >= 0 && write(wakeFd, &one, sizeof one) < 0)
        {
            // Already signalled: the counter is full, the wait wakes anyway.
        }
    }
};

struct NSURLAuthenticationChallenge::Answer
{
    std::weak_ptr<NSURLConnection::State> state;
    Disposition disposition = Disposition::kNone;
    NSURLCredential credential;
};

namespace
{
typedef NSURLConnection::State State;
typedef std::function<void(NSURLConnection&, NSURLConnectionDelegate&)> DelegateCall;

// Queues a delegate call; it is dropped when the connection is cancelled before it runs.
void Deliver(const std::shared_ptr<State>& s, DelegateCall call, size_t bytes = 0)
{
    if (bytes > 0)
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->undeliveredBytes += bytes;
    }
    s->queue->AddOperationWithBlock([s, call = std::move(call), bytes] {
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            if (s->cancelled)
            {
                s->undeliveredBytes -= bytes;
                s->changed.notify_all();
                return;
            }
            ++s->callsInProgress;
            s->callingThread = std::this_thread::get_id();
        }
        call(*s->owner, *s->delegate);
        std::lock_guard<std::mutex> lock(s->mutex);
        --s->callsInProgress;
        s->undeliveredBytes -= bytes;
        s->changed.notify_all();
    });
}

// One load, hop by hop (redirects and answered challenges), on the connection's thread.
class Loader
{
public:
    explicit Loader(std::shared_ptr<State> state) : m_State(std::move(state)) {}
    void Run(NSURLRequest request);

private:
    enum class Wait
    {
        kReady,
        kTimedOut,
        kCancelled,
    };
    typedef NSURLAuthenticationChallenge::Disposition Disposition;

    bool Cancelled() const { return m_State->cancelled.load(); }
    void Progress() { m_LastProgress = GetNetClock().Now(); }
    Wait WaitFor(int fd, short events);
    void Fail(long code);
    // False after a failure was reported, or on a cancel (nothing reported).
    bool Open(const NSURL& url);
    bool Check(Wait wait);
    bool SendAll(const void* data, size_t length);
    // The head, then the body; a whole body's first piece goes out with the head.
    bool SendRequest(std::string head, const NSURLRequest& request, bool chunked);
    // Bytes received in one batch (empty at the peer's close); false after a failure.
    bool ReceiveBatch(NSData* batch);
    bool ReadHead(ResponseHead* head, NSData* rest);
    // Reads and hands on the whole body; true when it ended where its framing says, with
    // *reusable telling whether the connection ends with it clean.
    bool DeliverBody(const NSURLRequest& request, const ResponseHead& head, NSData rest, bool* reusable);
    // After a kept connection was lost before any answer: true to send the request again on
    // a new one (the server may have closed it just as it was taken).
    bool RetryOnNewConnection(const NSURLRequest& request);
    std::optional<NSURLRequest> AskWillSend(const NSURLRequest& request, std::shared_ptr<NSHTTPURLResponse> redirect);
    Disposition AskChallenge(NSURLProtectionSpace space, long previousFailures, std::shared_ptr<NSHTTPURLResponse> response, NSURLCredential* credential);
    bool CheckServerTrust(const NSURL& url);

    std::shared_ptr<State> m_State;
    std::unique_ptr<ByteChannel> m_Channel;
    // The channel came from the idle connections and has not been answered on yet.
    bool m_Reused = false;
    bool m_LostReused = false;
    bool m_OpenNew = false;
    double m_Interval = kDefaultTimeoutWithoutProgress;
    double m_LastProgress = 0;
    size_t m_BatchBytes = kFirstReceiveBatchBytes;
};

Loader::Wait Loader::WaitFor(int fd, short events)
{
    for (;;)
    {
        if (Cancelled())
            return Wait::kCancelled;
        const NetClock& clock = GetNetClock();
        const double idle = clock.Now() - m_LastProgress;
        if (idle >= m_Interval)
            return Wait::kTimedOut;
        const double wait = std::min(m_Interval - idle, clock.PollSliceSeconds());
        pollfd fds[2] = {{fd, events, 0}, {m_State->wakeFd, POLLIN, 0}};
        const int rc = poll(fds, 2, (int)std::min(wait * 1000.0 + 1.0, 3600000.0));
        if (rc > 0 && fds[0].revents != 0)
            return Wait::kReady;
    }
}

void Loader::Fail(long code)
{
    if (Cancelled())
        return;
    if (m_Reused && code == NSURLErrorNetworkConnectionLost)
    {
        m_LostReused = true;
        return;
    }
    NSError error{NSURLErrorDomain, code, DescriptionOf(code)};
    Deliver(m_State, [error](NSURLConnection& c, NSURLConnectionDelegate& d) { d.DidFailWithError(c, error); });
}

bool Loader::Check(Wait wait)
{
    if (wait == Wait::kTimedOut)
        Fail(NSURLErrorTimedOut);
    return wait == Wait::kReady;
}

bool Loader::RetryOnNewConnection(const NSURLRequest& request)
{
    if (!m_LostReused || Cancelled())
        return false;
    m_Reused = m_LostReused = false;
    // A streamed body is spent: the loss is the answer.
    if (request.HTTPBodyStream())
    {
        Fail(NSURLErrorNetworkConnectionLost);
        return false;
    }
    m_OpenNew = true;
    return true;
}

bool Loader::Open(const NSURL& url)
{
    m_Channel.reset();
    m_Reused = false;
    if (!m_OpenNew)
        m_Channel = IdleChannels::Get().Take(ServerKey(url));
    m_OpenNew = false;
    if (m_Channel)
    {
        m_Reused = true;
        Progress();
        // The trust is the delegate's to answer on every request, as on a new connection.
        return url.Scheme() != "https" || CheckServerTrust(url);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (GetNameResolver()(url.Host().c_str(), std::to_string(url.EffectivePort()).c_str(), &hints, &addresses) != 0 || !addresses)
    {
        Fail(NSURLErrorCannotFindHost);
        return false;
    }
    int lastError = ECONNREFUSED;
    int fd = -1;
    for (const addrinfo* a = addresses; a && fd < 0 && !Cancelled(); a = a->ai_next)
    {
        fd = StartConnect(a->ai_addr, (unsigned)a->ai_addrlen);
        if (fd < 0)
        {
            lastError = errno;
            continue;
        }
        const Wait wait = WaitFor(fd, POLLOUT);
        const int error = wait == Wait::kReady ? FinishConnect(fd) : 0;
        if (wait != Wait::kReady || error != 0)
        {
            close(fd);
            fd = -1;
            lastError = error;
            if (wait != Wait::kReady)
            {
                freeaddrinfo(addresses);
                return Check(wait);
            }
        }
    }
    freeaddrinfo(addresses);
    if (fd < 0)
    {
        Fail(lastError == ENETUNREACH || lastError == ENETDOWN ? NSURLErrorNotConnectedToInternet : NSURLErrorCannotConnectToHost);
        return false;
    }
    Progress();
    if (url.Scheme() != "https")
    {
        m_Channel = std::make_unique<ByteChannel>(fd);
        return true;
    }
    auto tls = std::make_unique<TlsChannel>(fd, url.Host());
    TlsChannel* channel = tls.get();
    m_Channel = std::move(tls);
    if (!channel->IsUsable())
    {
        Fail(NSURLErrorSecureConnectionFailed);
        return false;
    }
    for (;;)
    {
        const long step = channel->Handshake();
        if (step == 0)
            break;
        if (step == ByteChannel::kFailed)
        {
            Fail(NSURLErrorSecureConnectionFailed);
            return false;
        }
        if (!Check(WaitFor(fd, step == ByteChannel::kWantWrite ? POLLOUT : POLLIN)))
            return false;
        Progress();
    }
    return CheckServerTrust(url);
}

bool Loader::CheckServerTrust(const NSURL& url)
{
    const std::vector<SecCertificateRef> chain = static_cast<TlsChannel*>(m_Channel.get())->PeerCertificates();
    SecTrustRef trust;
    if (SecTrustCreateWithCertificates(chain, SecPolicyCreateSSL(true, url.Host()), &trust) != errSecSuccess)
    {
        Fail(NSURLErrorServerCertificateUntrusted);
        return false;
    }
    NSURLProtectionSpace space{url.Host(), url.EffectivePort(), url.Scheme(), "", NSURLAuthenticationMethodServerTrust, trust};
    NSURLCredential credential;
    const Disposition answer = AskChallenge(space, 0, nullptr, &credential);
    if (Cancelled())
        return false;
    // Only a credential for this trust overrides the evaluation.
    if (answer == Disposition::kUseCredential && credential.trust == trust)
        return true;
    if (answer != Disposition::kCancel)
    {
        SecTrustResultType result = kSecTrustResultInvalid;
        if (SecTrustEvaluate(trust, &result) == errSecSuccess && (result == kSecTrustResultProceed || result == kSecTrustResultUnspecified))
            return true;
    }
    Fail(NSURLErrorServerCertificateUntrusted);
    return false;
}

bool Loader::SendAll(const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (length > 0)
    {
        const long n = m_Channel->Send(bytes, length);
        if (n > 0)
        {
            bytes += n;
            length -= (size_t)n;
            Progress();
            continue;
        }
        if (n == ByteChannel::kFailed)
        {
            Fail(NSURLErrorNetworkConnectionLost);
            return false;
        }
        if (!Check(WaitFor(m_Channel->Fd(), n == ByteChannel::kWantRead ? POLLIN : POLLOUT)))
            return false;
    }
    return true;
}

bool Loader::SendRequest(std::string head, const NSURLRequest& request, bool chunked)
{
    auto reportSent = [this](long long piece, long long total, long long expected) {
        Deliver(m_State, [piece, total, expected](NSURLConnection& c, NSURLConnectionDelegate& d) { d.DidSendBodyData(c, piece, total, expected); });
    };
    if (const std::optional<NSData>& body = request.HTTPBody())
    {
        // One segment for a small request: the server wakes once for it, not for head and body.
        const size_t first = std::min(kSendPieceBytes, body->size());
        head.append(reinterpret_cast<const char*>(body->data()), first);
        if (!SendAll(head.data(), head.size()))
            return false;
        const long long size = (long long)body->size();
        if (first > 0)
            reportSent((long long)first, (long long)first, size);
        for (size_t offset = first; offset < body->size();)
        {
            const size_t piece = std::min(kSendPieceBytes, body->size() - offset);
            if (!SendAll(body->data() + offset, piece))
                return false;
            offset += piece;
            reportSent((long long)piece, (long long)offset, size);
        }
        return true;
    }
    if (!SendAll(head.data(), head.size()))
        return false;
    const std::shared_ptr<NSInputStream>& stream = request.HTTPBodyStream();
    if (!stream)
        return true;
    stream->Open();
    uint8_t piece[16 * 1024];
    long long total = 0;
    for (;;)
    {
        const long n = stream->Read(piece, sizeof piece, std::min(kStreamPollSeconds, GetNetClock().PollSliceSeconds()));
        if (Cancelled())
            return false;
        if (n < 0)
        {
            // The stream's writer is the one waited for, but a load that stands still
            // still ends at its time-out.
            if (GetNetClock().Now() - m_LastProgress >= m_Interval)
            {
                Fail(NSURLErrorTimedOut);
                return false;
            }
            continue;
        }
        if (n == 0)
            return !chunked || SendAll("0\r\n\r\n", 5);
        if (chunked)
        {
            const std::string header = FormatChunkHeader((size_t)n);
            if (!SendAll(header.data(), header.size()))
                return false;
        }
        if (!SendAll(piece, (size_t)n) || (chunked && !SendAll("\r\n", 2)))
            return false;
        total += n;
        reportSent(n, total, NSURLResponseUnknownLength);
    }
}

bool Loader::ReceiveBatch(NSData* batch)
{
    batch->resize(m_BatchBytes);
    size_t filled = 0;
    for (;;)
    {
        const long n = m_Channel->Receive(batch->data() + filled, batch->size() - filled);
        if (n > 0)
        {
            filled += (size_t)n;
            m_Reused = false;
            Progress();
            if (filled < batch->size())
                continue;
        }
        else if (n == 0 || filled > 0)
        {
            // The close, or the socket drained after some bytes: hand on what came.
        }
        else if (n == ByteChannel::kFailed)
        {
            Fail(NSURLErrorNetworkConnectionLost);
            return false;
        }
        else
        {
            if (!Check(WaitFor(m_Channel->Fd(), n == ByteChannel::kWantWrite ? POLLOUT : POLLIN)))
                return false;
            continue;
        }
        if (filled == m_BatchBytes)
            m_BatchBytes = std::min(2 * m_BatchBytes, kMaxReceiveBatchBytes);
        batch->resize(filled);
        return true;
    }
}

bool Loader::ReadHead(ResponseHead* head, NSData* rest)
{
    ResponseHeadParser parser;
    NSData batch;
    for (;;)
    {
        if (rest->empty())
        {
            if (!ReceiveBatch(&batch))
                return false;
            if (batch.empty())
            {
                Fail(NSURLErrorNetworkConnectionLost);
                return false;
            }
            rest->swap(batch);
        }
        size_t used = 0;
        const ParseResult result = parser.Feed(rest->data(), rest->size(), &used);
        rest->erase(rest->begin(), rest->begin() + (long)used);
        if (result == ParseResult::kError)
        {
            Fail(kCFErrorHTTPParseFailure);
            return false;
        }
        if (result == ParseResult::kDone)
        {
            // Interim answers (100 Continue and the like) come before the real one.
            if (parser.Head().status < 200 && parser.Head().status != 101)
            {
                parser.Reset();
                continue;
            }
            *head = parser.Head();
            return true;
        }
    }
}

bool Loader::DeliverBody(const NSURLRequest& request, const ResponseHead& head, NSData rest, bool* reusable)
{
    bool leftover = false;
    BodyFraming framing;
    if (!framing.Begin(head, AsciiEqualIgnoringCase(request.HTTPMethod(), "HEAD")))
    {
        Fail(kCFErrorHTTPParseFailure);
        return false;
    }
    ContentDecoder decoder;
    decoder.Begin(head.headers.Find("Content-Encoding"));
    for (;;)
    {
        if (!rest.empty() && !framing.IsDone())
        {
            NSData raw;
            if (framing.GetMode() == BodyFraming::Mode::kChunked)
            {
                size_t used = 0;
                if (framing.Feed(rest.data(), rest.size(), &raw, &used) == ParseResult::kError)
                {
                    Fail(kCFErrorHTTPParseFailure);
                    return false;
                }
                leftover = leftover || used < rest.size();
            }
            else
            {
                // Unframed bytes go on as they came, without a copy.
                const size_t taken = framing.TakeUnframed(rest.size());
                leftover = leftover || taken < rest.size();
                rest.resize(taken);
                raw.swap(rest);
            }
            rest.clear();
            NSData decoded;
            if (decoder.IsActive())
            {
                if (const long error = decoder.Feed(raw, &decoded))
                {
                    Fail(error);
                    return false;
                }
            }
            else
                decoded.swap(raw);
            if (!decoded.empty())
            {
                const size_t bytes = decoded.size();
                auto data = std::make_shared<NSData>(std::move(decoded));
                Deliver(
                    m_State, [data](NSURLConnection& c, NSURLConnectionDelegate& d) { d.DidReceiveData(c, *data); }, bytes);
                std::unique_lock<std::mutex> lock(m_State->mutex);
                m_State->changed.wait(lock, [&] { return m_State->undeliveredBytes <= kMaxUndeliveredBytes || m_State->cancelled; });
                // A slow delegate is not a silent server.
                m_LastProgress = GetNetClock().Now();
            }
        }
        if (framing.IsDone())
            break;
        if (Cancelled())
            return false;
        if (!ReceiveBatch(&rest))
            return false;
        if (rest.empty())
        {
            if (framing.FinishAtClose())
                break;
            Fail(NSURLErrorNetworkConnectionLost);
            return false;
        }
    }
    if (const long error = decoder.Finish())
    {
        Fail(error);
        return false;
    }
    *reusable = framing.GetMode() != BodyFraming::Mode::kUntilClose && !leftover && rest.empty();
    return !Cancelled();
}

std::optional<NSURLRequest> Loader::AskWillSend(const NSURLRequest& request, std::shared_ptr<NSHTTPURLResponse> redirect)
{
    struct Reply
    {
        bool done = false;
        std::optional<NSURLRequest> request;
    };
    auto reply = std::make_shared<Reply>();
    std::shared_ptr<State> s = m_State;
    Deliver(s, [s, reply, request, redirect](NSURLConnection& c, NSURLConnectionDelegate& d) {
        std::optional<NSURLRequest> answer = d.WillSendRequest(c, request, redirect.get());
        std::lock_guard<std::mutex> lock(s->mutex);
        reply->request = std::move(answer);
        reply->done = true;
        s->changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(s->mutex);
    s->changed.wait(lock, [&] { return reply->done || s->cancelled; });
    m_LastProgress = GetNetClock().Now();
    return s->cancelled ? std::nullopt : reply->request;
}

Loader::Disposition Loader::AskChallenge(NSURLProtectionSpace space, long previousFailures, std::shared_ptr<NSHTTPURLResponse> response, NSURLCredential* credential)
{
    auto answer = std::make_shared<NSURLAuthenticationChallenge::Answer>();
    answer->state = m_State;
    Deliver(m_State, [space, previousFailures, response, answer](NSURLConnection& c, NSURLConnectionDelegate& d) {
        NSURLAuthenticationChallenge challenge(space, previousFailures, response, answer);
        d.WillSendRequestForAuthenticationChallenge(c, challenge);
    });
    std::unique_lock<std::mutex> lock(m_State->mutex);
    m_State->changed.wait(lock, [&] { return answer->disposition != Disposition::kNone || m_State->cancelled; });
    m_LastProgress = GetNetClock().Now();
    *credential = answer->credential;
    return answer->disposition;
}

void Loader::Run(NSURLRequest request)
{
    std::optional<NSURLRequest> first = AskWillSend(request, nullptr);
    if (!first)
        return;
    request = std::move(*first);
    int redirects = 0;
    long basicFailures = 0;
    std::optional<std::string> authorization;
    while (!Cancelled())
    {
        const NSURL url = request.URL();
        if ((url.Scheme() != "http" && url.Scheme() != "https") || url.Host().empty())
            return Fail(NSURLErrorUnsupportedURL);
        m_Interval = request.TimeoutInterval() > 0 ? request.TimeoutInterval() : GetDefaultTimeoutWithoutProgress();
        Progress();
        if (!Open(url))
            return;

        HeaderFields fields = request.AllHTTPHeaderFields();
        if (!fields.Find("Accept-Encoding"))
            fields.Set("Accept-Encoding", "gzip, deflate");
        if (authorization)
            fields.Set("Authorization", *authorization);
        const bool streamed = request.HTTPBodyStream() != nullptr;
        bool chunked = false;
        if (request.HTTPBody() && !fields.Find("Content-Length"))
            fields.Set("Content-Length", std::to_string(request.HTTPBody()->size()));
        if (streamed && !fields.Find("Content-Length"))
        {
            chunked = true;
            fields.Set("Transfer-Encoding", "chunked");
        }
        std::string head = FormatRequestHead(request.HTTPMethod(), url, fields);
        ResponseHead response;
        NSData rest;
        if (!SendRequest(std::move(head), request, chunked) || !ReadHead(&response, &rest))
        {
            if (RetryOnNewConnection(request))
                continue;
            return;
        }
        auto made = std::make_shared<NSHTTPURLResponse>(url, response.status, response.version, response.headers);

        const std::string* location = response.headers.Find("Location");
        const int status = response.status;
        if (location && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308))
        {
            if (std::optional<NSURL> target = NSURL::URLWithStringRelativeToURL(*location, url))
            {
                NSURLRequest proposed = request;
                proposed.SetURL(*target);
                const bool post = AsciiEqualIgnoringCase(request.HTTPMethod(), "POST");
                if (status == 303 || ((status == 301 || status == 302) && post))
                {
                    // The method turns to GET, without the body or its fields.
                    proposed = NSURLRequest(proposed.URL(), proposed.CachePolicy(), proposed.TimeoutInterval());
                    for (const auto& field : request.AllHTTPHeaderFields().Entries())
                        if (!AsciiEqualIgnoringCase(field.first, "Content-Type") && !AsciiEqualIgnoringCase(field.first, "Content-Length") && !AsciiEqualIgnoringCase(field.first, "Transfer-Encoding"))
                            proposed.SetValueForHTTPHeaderField(field.second, field.first);
                }
                std::optional<NSURLRequest> next = AskWillSend(proposed, made);
                if (Cancelled())
                    return;
                if (next)
                {
                    if (++redirects > kMaxRedirects)
                        return Fail(NSURLErrorHTTPTooManyRedirects);
                    request = std::move(*next);
                    authorization.reset();
                    basicFailures = 0;
                    continue;
                }
                // Not followed: the redirect is the response, body and all.
            }
        }
        if (status == 401 && !streamed)
        {
            if (std::optional<std::string> realm = BasicRealm(response.headers.Find("WWW-Authenticate")))
            {
                NSURLProtectionSpace space{url.Host(), url.EffectivePort(), url.Scheme(), *realm, NSURLAuthenticationMethodHTTPBasic, nullptr};
                NSURLCredential credential;
                const Disposition answer = AskChallenge(space, basicFailures, made, &credential);
                if (Cancelled())
                    return;
                if (answer == Disposition::kCancel)
                    return Fail(NSURLErrorUserCancelledAuthentication);
                if (answer == Disposition::kUseCredential && !credential.trust)
                {
                    ++basicFailures;
                    authorization = "Basic " + Base64(credential.user + ":" + credential.password);
                    m_Channel.reset();
                    continue;
                }
            }
        }
        Deliver(m_State, [made](NSURLConnection& c, NSURLConnectionDelegate& d) { d.DidReceiveResponse(c, *made); });
        bool reusable = false;
        if (!DeliverBody(request, response, std::move(rest), &reusable))
            return;
        // Kept before the delegate hears of the end, so a request it sends next finds it.
        if (reusable && KeepsConnection(request, response))
            IdleChannels::Get().Put(ServerKey(url), std::move(m_Channel));
        Deliver(m_State, [](NSURLConnection& c, NSURLConnectionDelegate& d) { d.DidFinishLoading(c); });
        return;
    }
}
} // namespace

namespace
{
// Threads that run loads, kept a while between them: a thread started and joined for each
// load costs more than a small exchange on a kept connection.
class LoaderThreads
{
public:
    static LoaderThreads& Get()
    {
        // Never destroyed: idle threads may still wait on it at exit.
        static LoaderThreads* threads = new LoaderThreads();
        return *threads;
    }

    void Run(std::shared_ptr<State> state, NSURLRequest request)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Stopping)
        {
            Drop(*state);
            return;
        }
        m_Loads.push_back({std::move(state), std::move(request)});
        if (m_Idle >= m_Loads.size())
        {
            m_Changed.notify_one();
            return;
        }
        JoinEnded();
        m_Threads.emplace_back([this] { Serve(); });
    }

    // At the player's stop: every load is cancelled and every thread, idle or loading, joined,
    // so none runs on past the process's clean-up; a load started meanwhile is cancelled at once.
    void Stop()
    {
        std::list<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopping = true;
            for (Load& load : m_Loads)
                Drop(*load.state);
            m_Loads.clear();
            for (State* state : m_Running)
                state->Cancel();
            threads.swap(m_Threads);
            m_Ended.clear();
            m_Changed.notify_all();
        }
        for (std::thread& thread : threads)
            thread.join();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = false;
    }

private:
    static constexpr std::chrono::seconds kIdleTime{10};

    struct Load
    {
        std::shared_ptr<State> state;
        NSURLRequest request;
    };

    // A load that never ran: its connection hears nothing more, and may be let go.
    static void Drop(State& state)
    {
        state.Cancel();
        std::lock_guard<std::mutex> done(state.mutex);
        state.loading = false;
        state.changed.notify_all();
    }

    // Threads that left after their idle time, joined by the next thread's start (the lock is
    // theirs no more, so they are only ending).
    void JoinEnded()
    {
        for (std::thread::id id : m_Ended)
            for (auto it = m_Threads.begin(); it != m_Threads.end(); ++it)
                if (it->get_id() == id)
                {
                    it->join();
                    m_Threads.erase(it);
                    break;
                }
        m_Ended.clear();
    }

    void Serve()
    {
        pthread_setname_np(pthread_self(), "URLConnection");
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            ++m_Idle;
            const bool work = m_Changed.wait_for(lock, kIdleTime, [&] { return !m_Loads.empty() || m_Stopping; });
            --m_Idle;
            if (m_Stopping)
                return;
            if (!work)
            {
                m_Ended.push_back(std::this_thread::get_id());
                return;
            }
            // The connection's own reference keeps the state until it hears the load is done;
            // everything of the load is let go before that, so nothing of it is freed after
            // the connection's end.
            State* state = nullptr;
            {
                Load load = std::move(m_Loads.front());
                m_Loads.pop_front();
                state = load.state.get();
                m_Running.push_back(state);
                lock.unlock();
                Loader(std::move(load.state)).Run(std::move(load.request));
            }
            lock.lock();
            std::erase(m_Running, state);
            lock.unlock();
            {
                std::lock_guard<std::mutex> done(state->mutex);
                state->loading = false;
                state->changed.notify_all();
            }
            lock.lock();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<Load> m_Loads;
    size_t m_Idle = 0;
    bool m_Stopping = false;
    std::list<std::thread> m_Threads;
    std::vector<std::thread::id> m_Ended;
    std::vector<State*> m_Running; // the loads under way, for the stop to cancel
};
} // namespace

NSURLCredential NSURLCredential::CredentialWithUser(std::string user, std::string password, NSURLCredentialPersistence persistence)
{
    NSURLCredential credential;
    credential.user = std::move(user);
    credential.password = std::move(password);
    credential.persistence = persistence;
    return credential;
}

NSURLCredential NSURLCredential::CredentialForTrust(SecTrustRef trust)
{
    NSURLCredential credential;
    credential.trust = std::move(trust);
    return credential;
}

NSURLAuthenticationChallenge::NSURLAuthenticationChallenge(NSURLProtectionSpace space, long previousFailureCount, std::shared_ptr<NSHTTPURLResponse> failureResponse, std::shared_ptr<Answer> answer)
    : m_Space(std::move(space)), m_PreviousFailureCount(previousFailureCount), m_FailureResponse(std::move(failureResponse)), m_Answer(std::move(answer))
{
}

namespace
{
// The first answer counts.
void AnswerChallenge(const std::shared_ptr<NSURLAuthenticationChallenge::Answer>& answer, NSURLAuthenticationChallenge::Disposition disposition, const NSURLCredential* credential)
{
    std::shared_ptr<State> state = answer ? answer->state.lock() : nullptr;
    if (!state)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    if (answer->disposition != NSURLAuthenticationChallenge::Disposition::kNone)
        return;
    answer->disposition = disposition;
    if (credential)
        answer->credential = *credential;
    state->changed.notify_all();
}
} // namespace

void NSURLAuthenticationChallengeSender::UseCredentialForAuthenticationChallenge(const NSURLCredential& credential, NSURLAuthenticationChallenge& challenge)
{
    AnswerChallenge(challenge.m_Answer, NSURLAuthenticationChallenge::Disposition::kUseCredential, &credential);
}

void NSURLAuthenticationChallengeSender::ContinueWithoutCredentialForAuthenticationChallenge(NSURLAuthenticationChallenge& challenge)
{
    AnswerChallenge(challenge.m_Answer, NSURLAuthenticationChallenge::Disposition::kContinueWithoutCredential, nullptr);
}

void NSURLAuthenticationChallengeSender::CancelAuthenticationChallenge(NSURLAuthenticationChallenge& challenge)
{
    AnswerChallenge(challenge.m_Answer, NSURLAuthenticationChallenge::Disposition::kCancel, nullptr);
}

void NSURLAuthenticationChallengeSender::PerformDefaultHandlingForAuthenticationChallenge(NSURLAuthenticationChallenge& challenge)
{
    AnswerChallenge(challenge.m_Answer, NSURLAuthenticationChallenge::Disposition::kPerformDefaultHandling, nullptr);
}

void NSURLAuthenticationChallengeSender::RejectProtectionSpaceAndContinueWithChallenge(NSURLAuthenticationChallenge& challenge)
{
    AnswerChallenge(challenge.m_Answer, NSURLAuthenticationChallenge::Disposition::kRejectProtectionSpace, nullptr);
}

void NSURLConnectionDelegate::WillSendRequestForAuthenticationChallenge(NSURLConnection& connection, NSURLAuthenticationChallenge& challenge)
{
    challenge.Sender().PerformDefaultHandlingForAuthenticationChallenge(challenge);
}

NSURLConnection::NSURLConnection(const NSURLRequest& request, NSURLConnectionDelegate* delegate, bool startImmediately)
    : m_Original(request), m_State(std::make_shared<State>())
{
    m_State->owner = this;
    m_State->delegate = delegate;
    if (startImmediately)
        Start();
}

NSURLConnection::~NSURLConnection()
{
    Cancel();
    {
        // A delegate call running on another thread may still use this connection.
        std::unique_lock<std::mutex> lock(m_State->mutex);
        m_State->changed.wait(lock, [&] { return m_State->callsInProgress == 0 || m_State->callingThread == std::this_thread::get_id(); });
        m_State->changed.wait(lock, [&] { return !m_State->loading; });
    }
}

void NSURLConnection::SetDelegateQueue(NSOperationQueue* queue)
{
    if (!m_State->startAsked)
        m_State->queue = queue;
}

void NSURLConnection::Start()
{
    if (m_State->startAsked.exchange(true) || m_State->cancelled || !m_State->delegate)
        return;
    if (!m_State->queue)
        m_State->queue = &FallbackDelegateQueue();
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        m_State->loading = true;
    }
    LoaderThreads::Get().Run(m_State, m_Original);
}

void NSURLConnection::Cancel() { m_State->Cancel(); }

void StopLoaderThreads() { LoaderThreads::Get().Stop(); }
} // namespace host::net
