#include "Tests/Fixtures/LoopbackHttpServer.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <mbedtls/base64.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

struct LoopbackHttpServer::TlsState
{
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    mbedtls_x509_crt certificate;
    mbedtls_pk_context key;
    mbedtls_ssl_config config;

    std::mutex* mutex = nullptr;
    std::string* serverName = nullptr;

    static int RecordName(void* context, mbedtls_ssl_context* ssl, const unsigned char* name, size_t length)
    {
        TlsState* self = static_cast<TlsState*>(context);
        std::lock_guard<std::mutex> lock(*self->mutex);
        self->serverName->assign((const char*)name, length);
        return 0;
    }

    explicit TlsState(const Tls& tls)
    {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        mbedtls_x509_crt_init(&certificate);
        mbedtls_pk_init(&key);
        mbedtls_ssl_config_init(&config);
        const bool ok = mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0) == 0 &&
                        mbedtls_x509_crt_parse(&certificate, (const unsigned char*)tls.certificatePem.c_str(), tls.certificatePem.size() + 1) == 0 &&
                        mbedtls_pk_parse_key(&key, (const unsigned char*)tls.keyPem.c_str(), tls.keyPem.size() + 1, nullptr, 0) == 0 &&
                        mbedtls_ssl_config_defaults(&config, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT) == 0 &&
                        mbedtls_ssl_conf_own_cert(&config, &certificate, &key) == 0;
        if (!ok)
            throw std::runtime_error("loopback server: TLS set-up failed");
        mbedtls_ssl_conf_rng(&config, mbedtls_ctr_drbg_random, &drbg);
        mbedtls_ssl_conf_min_version(&config, MBEDTLS_SSL_MAJOR_VERSION_3, tls.minMinor);
        mbedtls_ssl_conf_max_version(&config, MBEDTLS_SSL_MAJOR_VERSION_3, tls.maxMinor);
        mbedtls_ssl_conf_sni(&config, &TlsState::RecordName, this);
    }
    ~TlsState()
    {
        mbedtls_ssl_config_free(&config);
        mbedtls_pk_free(&key);
        mbedtls_x509_crt_free(&certificate);
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
};

namespace
{
bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

int SendRaw(void* context, const unsigned char* data, size_t length)
{
    const ssize_t n = send(*static_cast<int*>(context), data, length, MSG_NOSIGNAL);
    return n >= 0 ? (int)n : MBEDTLS_ERR_SSL_INTERNAL_ERROR;
}

int ReceiveRaw(void* context, unsigned char* buffer, size_t length)
{
    const ssize_t n = recv(*static_cast<int*>(context), buffer, length, 0);
    return n >= 0 ? (int)n : MBEDTLS_ERR_SSL_INTERNAL_ERROR;
}

// One accepted connection, plain or TLS, blocking.
class Link
{
public:
    Link(int fd, LoopbackHttpServer::TlsState* tls) : m_Fd(fd)
    {
        if (!tls)
            return;
        m_Ssl = std::make_unique<mbedtls_ssl_context>();
        mbedtls_ssl_init(m_Ssl.get());
        if (mbedtls_ssl_setup(m_Ssl.get(), &tls->config) != 0)
        {
            m_Broken = true;
            return;
        }
        mbedtls_ssl_set_bio(m_Ssl.get(), &m_Fd, SendRaw, ReceiveRaw, nullptr);
        int rc;
        while ((rc = mbedtls_ssl_handshake(m_Ssl.get())) != 0)
            if (rc != MBEDTLS_ERR_SSL_WANT_READ && rc != MBEDTLS_ERR_SSL_WANT_WRITE)
            {
                m_Broken = true;
                return;
            }
    }
    ~Link()
    {
        if (m_Ssl)
        {
            if (!m_Broken)
                mbedtls_ssl_close_notify(m_Ssl.get());
            mbedtls_ssl_free(m_Ssl.get());
        }
    }
    bool Broken() const { return m_Broken; }
    long Receive(char* buffer, size_t length)
    {
        if (m_Broken)
            return -1;
        if (!m_Ssl)
            return (long)recv(m_Fd, buffer, length, 0);
        const int rc = mbedtls_ssl_read(m_Ssl.get(), (unsigned char*)buffer, length);
        return rc == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY ? 0 : rc;
    }
    bool Send(const char* data, size_t length)
    {
        while (length > 0 && !m_Broken)
        {
            const long n = m_Ssl ? mbedtls_ssl_write(m_Ssl.get(), (const unsigned char*)data, length) : (long)send(m_Fd, data, length, MSG_NOSIGNAL);
            if (n <= 0)
                m_Broken = true;
            else
            {
                data += n;
                length -= (size_t)n;
            }
        }
        return !m_Broken;
    }
    bool Send(const std::string& text) { return Send(text.data(), text.size()); }

private:
    int m_Fd;
    std::unique_ptr<mbedtls_ssl_context> m_Ssl;
    bool m_Broken = false;
};

// Buffered reading of the request: lines and exact counts.
class Reader
{
public:
    explicit Reader(Link& link) : m_Link(link) {}
    bool Line(std::string* line)
    {
        for (;;)
        {
            const size_t end = m_Buffer.find("\r\n");
            if (end != std::string::npos)
            {
                *line = m_Buffer.substr(0, end);
                m_Buffer.erase(0, end + 2);
                return true;
            }
            if (m_Buffer.size() > 65536 || !Fill())
                return false;
        }
    }
    bool Bytes(size_t count, std::string* out)
    {
        while (m_Buffer.size() < count)
            if (!Fill())
                return false;
        out->append(m_Buffer, 0, count);
        m_Buffer.erase(0, count);
        return true;
    }

private:
    bool Fill()
    {
        char chunk[65536];
        const long n = m_Link.Receive(chunk, sizeof chunk);
        if (n <= 0)
            return false;
        m_Buffer.append(chunk, (size_t)n);
        return true;
    }
    Link& m_Link;
    std::string m_Buffer;
};

bool ReadRequest(Reader& reader, RecordedRequest* request)
{
    std::string line;
    if (!reader.Line(&line))
        return false;
    const size_t a = line.find(' '), b = line.rfind(' ');
    if (a == std::string::npos || b == a)
        return false;
    request->method = line.substr(0, a);
    request->target = line.substr(a + 1, b - a - 1);
    while (reader.Line(&line) && !line.empty())
    {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            return false;
        size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ')
            ++v;
        request->headers.emplace_back(line.substr(0, colon), line.substr(v));
    }
    if (EqualIgnoringCase(request->Header("Transfer-Encoding"), "chunked"))
    {
        request->chunkedBody = true;
        for (;;)
        {
            if (!reader.Line(&line))
                return false;
            const size_t size = std::stoul(line, nullptr, 16);
            if (size == 0)
                return reader.Line(&line);
            if (!reader.Bytes(size, &request->body) || !reader.Line(&line))
                return false;
        }
    }
    const std::string length = request->Header("Content-Length");
    return length.empty() || reader.Bytes(std::stoul(length), &request->body);
}

const std::string& PatternBlock()
{
    // A whole number of the pattern's periods, so any offset into it continues the pattern.
    static const std::string block = [] {
        std::string b(251 * 7 * 600, '\0');
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = (char)LoopbackPatternByte(i);
        return b;
    }();
    return block;
}
} // namespace

std::string RecordedRequest::Header(const std::string& name) const
{
    for (const auto& field : headers)
        if (EqualIgnoringCase(field.first, name))
            return field.second;
    return "";
}

LoopbackHttpServer::LoopbackHttpServer(const Tls* tls)
{
    if (tls)
    {
        m_Tls = new TlsState(*tls);
        m_Tls->mutex = &m_Mutex;
        m_Tls->serverName = &m_ServerName;
        m_UseTls = true;
    }
    m_ListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_ListenFd < 0 || bind(m_ListenFd, (sockaddr*)&address, sizeof address) != 0 || listen(m_ListenFd, 128) != 0 ||
        getsockname(m_ListenFd, (sockaddr*)&address, &size) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    m_Port = ntohs(address.sin_port);
    PatternBlock();
    m_Acceptor = std::thread([this] { Accept(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        for (int fd : m_OpenFds)
            shutdown(fd, SHUT_RDWR);
        m_Changed.notify_all();
    }
    shutdown(m_ListenFd, SHUT_RDWR);
    m_Acceptor.join();
    for (Worker& worker : m_Workers)
        worker.thread.join();
    close(m_ListenFd);
    delete m_Tls;
}

std::string LoopbackHttpServer::Url(const std::string& path) const
{
    return (m_UseTls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(m_Port) + path;
}

void LoopbackHttpServer::SetRoute(const std::string& path, LoopbackRoute route)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Routes[path] = std::move(route);
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

bool LoopbackHttpServer::WaitForRequests(size_t count, double seconds) const
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_Requests.size() >= count; });
}

std::string LoopbackHttpServer::LastServerName() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ServerName;
}

void LoopbackHttpServer::Accept()
{
    for (;;)
    {
        const int fd = accept4(m_ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (fd < 0 || m_Stopping)
        {
            if (fd >= 0)
                close(fd);
            if (m_Stopping || (errno != EINTR && errno != ECONNABORTED))
                return;
            continue;
        }
        ++m_Connections;
        m_OpenFds.insert(fd);
        // Finished exchanges are joined as new ones come, so long runs keep few threads.
        for (auto it = m_Workers.begin(); it != m_Workers.end();)
            if (it->done->load())
            {
                it->thread.join();
                it = m_Workers.erase(it);
            }
            else
                ++it;
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_Workers.push_back({std::thread([this, fd, done] {
                                 Serve(fd);
                                 done->store(true);
                             }),
                             done});
    }
}

void LoopbackHttpServer::Serve(int fd)
{
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
        Link link(fd, m_Tls);
        Reader reader(link);
        for (bool again = true; again;)
        {
            again = false;
            RecordedRequest request;
            if (link.Broken() || !ReadRequest(reader, &request))
                break;
            LoopbackRoute route;
            bool known = false;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Requests.push_back(request);
                const std::string path = request.target.substr(0, request.target.find('?'));
                auto found = m_Routes.find(path);
                known = found != m_Routes.end();
                if (known)
                    route = found->second;
                m_Changed.notify_all();
            }
            if (!known)
            {
                route.status = 404;
                route.reason = "Not Found";
                route.body = "no route";
            }
            if (route.stall)
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Changed.wait(lock, [&] { return m_Stopping.load(); });
            }
            else if (!route.raw.empty())
                link.Send(route.raw);
            else if (!route.drop)
            {
                if (!route.basicCredentials.empty())
                {
                    unsigned char encoded[512];
                    size_t written = 0;
                    mbedtls_base64_encode(encoded, sizeof encoded, &written, (const unsigned char*)route.basicCredentials.data(), route.basicCredentials.size());
                    if (request.Header("Authorization") != "Basic " + std::string((const char*)encoded, written))
                    {
                        const LoopbackRoute challenge = route;
                        route = LoopbackRoute();
                        route.status = 401;
                        route.reason = "Unauthorized";
                        route.headers = {{"WWW-Authenticate", "Basic realm=\"" + challenge.realm + "\""}};
                        route.body = "who are you";
                    }
                }
                const uint64_t size = route.patternBytes > 0 ? route.patternBytes : route.body.size();
                std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + route.reason + "\r\n";
                for (const auto& field : route.headers)
                    head += field.first + ": " + field.second + "\r\n";
                head += route.chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(size) + "\r\n";
                const bool keepAlive = m_KeepAlive && route.dropAfterBodyBytes < 0;
                head += keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
                bool ok = link.Send(head);
                const bool headRequest = request.method == "HEAD";
                const uint64_t limit = route.dropAfterBodyBytes >= 0 ? std::min<uint64_t>(size, (uint64_t)route.dropAfterBodyBytes) : size;
                const size_t piece = route.chunked ? route.chunkBytes : route.dripBytes > 0 ? route.dripBytes
                                                                                            : 256 * 1024;
                for (uint64_t sent = 0; ok && !headRequest && sent < limit;)
                {
                    const size_t n = (size_t)std::min<uint64_t>({piece, limit - sent, route.dripBytes > 0 ? route.dripBytes : piece});
                    // The block holds whole periods and more than a piece past any start in one.
                    const char* data = route.patternBytes > 0 ? PatternBlock().data() + sent % (251 * 7) : route.body.data() + sent;
                    if (route.chunked)
                    {
                        char line[32];
                        std::snprintf(line, sizeof line, "%zx\r\n", n);
                        ok = link.Send(line);
                    }
                    ok = ok && link.Send(data, n);
                    if (ok && route.chunked)
                        ok = link.Send("\r\n");
                    sent += n;
                }
                if (ok && route.chunked && !headRequest && route.dropAfterBodyBytes < 0)
                    ok = link.Send("0\r\n\r\n");
                again = ok && keepAlive;
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_OpenFds.erase(fd);
    close(fd);
}
