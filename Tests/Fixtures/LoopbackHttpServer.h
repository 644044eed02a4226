#pragma once
// An HTTP/1.1 server on 127.0.0.1 (plain, or TLS over mbedTLS) for the URL loading tests
// and benchmarks: scripted routes (status, fields, whole or chunked bodies, redirects,
// stalls, drops, slow drips, Basic challenges), one request per connection unless kept
// alive, and every request recorded. It stops, ending stalled exchanges, when destroyed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct LoopbackRoute
{
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // In place of `body`: this many bytes of LoopbackPatternByte, made as they are sent.
    uint64_t patternBytes = 0;
    bool chunked = false;
    size_t chunkBytes = 4096;
    // Each write of the body this small (0: as large as convenient).
    size_t dripBytes = 0;
    // The request is read and then nothing is answered, until the server stops.
    bool stall = false;
    // The request is read and the connection closed without an answer.
    bool drop = false;
    // The connection is closed after this many body bytes (the head announced them all).
    int64_t dropAfterBodyBytes = -1;
    // "user:password": anything else gets 401 with a Basic challenge of `realm`.
    std::string basicCredentials;
    std::string realm = "loopback";
    // Sent as it stands in place of a response made from the fields above.
    std::string raw;
};

struct RecordedRequest
{
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool chunkedBody = false;

    // The first field of that name (any letter case), or empty.
    std::string Header(const std::string& name) const;
};

// The byte at `offset` of a pattern body.
inline uint8_t LoopbackPatternByte(uint64_t offset) { return (uint8_t)((offset % 251) ^ (offset / 251 % 7)); }

class LoopbackHttpServer
{
public:
    struct Tls
    {
        std::string certificatePem;
        std::string keyPem;
        // Minor versions of TLS 1.x on offer (3 is TLS 1.2).
        int minMinor = 3;
        int maxMinor = 3;
    };

    explicit LoopbackHttpServer(const Tls* tls = nullptr);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_Port; }
    // "http://127.0.0.1:PORT/path", or "https://localhost:PORT/path" (the name the test
    // certificates carry).
    std::string Url(const std::string& path) const;
    // Routes match the target without its query; unknown targets get 404.
    void SetRoute(const std::string& path, LoopbackRoute route);

    std::vector<RecordedRequest> Requests() const;
    size_t ConnectionCount() const { return m_Connections.load(); }
    // Answers without "Connection: close" and reads the next request on the same connection,
    // as servers do; a stall, a drop or a raw answer still ends it.
    void SetKeepAlive(bool keepAlive) { m_KeepAlive = keepAlive; }
    // Until `count` requests were recorded, within `seconds` of real time.
    bool WaitForRequests(size_t count, double seconds) const;
    // The server name the last TLS client sent.
    std::string LastServerName() const;

    struct TlsState;

private:
    void Accept();
    void Serve(int fd);

    int m_ListenFd = -1;
    int m_Port = 0;
    bool m_UseTls = false;
    TlsState* m_Tls = nullptr;
    std::atomic<bool> m_Stopping{false};
    std::atomic<bool> m_KeepAlive{false};
    std::atomic<size_t> m_Connections{0};
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::map<std::string, LoopbackRoute> m_Routes;
    std::vector<RecordedRequest> m_Requests;
    std::set<int> m_OpenFds;
    std::string m_ServerName;
    std::thread m_Acceptor;
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> m_Workers;
};
