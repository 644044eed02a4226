#include "Host/Net/Channel.h"
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <mutex>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>

namespace host::net
{
ByteChannel::~ByteChannel()
{
    if (m_Fd >= 0)
        close(m_Fd);
}

long ByteChannel::Send(const uint8_t* data, size_t length)
{
    const ssize_t n = send(m_Fd, data, length, MSG_NOSIGNAL);
    if (n >= 0)
        return (long)n;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kWantWrite : kFailed;
}

long ByteChannel::Receive(uint8_t* buffer, size_t length)
{
    const ssize_t n = recv(m_Fd, buffer, length, 0);
    if (n >= 0)
        return (long)n;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kWantRead : kFailed;
}

int StartConnect(const sockaddr* address, unsigned length)
{
    const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, address, length) == 0 || errno == EINPROGRESS)
        return fd;
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

int FinishConnect(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

namespace
{
// One generator for every connection; the library's own locks guard it.
struct SharedRandom
{
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    bool seeded = false;
};

SharedRandom* GetSharedRandom()
{
    static std::once_flag once;
    static SharedRandom random;
    std::call_once(once, [] {
        mbedtls_entropy_init(&random.entropy);
        mbedtls_ctr_drbg_init(&random.drbg);
        random.seeded = mbedtls_ctr_drbg_seed(&random.drbg, mbedtls_entropy_func, &random.entropy, nullptr, 0) == 0;
    });
    return random.seeded ? &random : nullptr;
}

int SendTrampoline(void* context, const unsigned char* data, size_t length)
{
    const ssize_t n = send(*static_cast<int*>(context), data, length, MSG_NOSIGNAL);
    if (n >= 0)
        return (int)n;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? MBEDTLS_ERR_SSL_WANT_WRITE : MBEDTLS_ERR_NET_SEND_FAILED;
}

int ReceiveTrampoline(void* context, unsigned char* buffer, size_t length)
{
    const ssize_t n = recv(*static_cast<int*>(context), buffer, length, 0);
    if (n >= 0)
        return (int)n;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? MBEDTLS_ERR_SSL_WANT_READ : MBEDTLS_ERR_NET_RECV_FAILED;
}

long StepResult(int rc)
{
    if (rc == MBEDTLS_ERR_SSL_WANT_READ)
        return ByteChannel::kWantRead;
    if (rc == MBEDTLS_ERR_SSL_WANT_WRITE)
        return ByteChannel::kWantWrite;
    return ByteChannel::kFailed;
}
} // namespace

struct TlsChannel::Context
{
    int fd;
    mbedtls_ssl_config config;
    mbedtls_ssl_context ssl;
};

TlsChannel::TlsChannel(int fd, const std::string& serverName) : ByteChannel(fd), m_Context(std::make_unique<Context>())
{
    Context& c = *m_Context;
    c.fd = fd;
    mbedtls_ssl_config_init(&c.config);
    mbedtls_ssl_init(&c.ssl);
    SharedRandom* random = GetSharedRandom();
    if (!random || mbedtls_ssl_config_defaults(&c.config, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT) != 0)
        return;
    mbedtls_ssl_conf_rng(&c.config, mbedtls_ctr_drbg_random, &random->drbg);
    mbedtls_ssl_conf_min_version(&c.config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    mbedtls_ssl_conf_max_version(&c.config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    // The chain is judged after the handshake, by the trust evaluation the delegate sees.
    mbedtls_ssl_conf_authmode(&c.config, MBEDTLS_SSL_VERIFY_NONE);
    if (mbedtls_ssl_setup(&c.ssl, &c.config) != 0 || mbedtls_ssl_set_hostname(&c.ssl, serverName.c_str()) != 0)
        return;
    mbedtls_ssl_set_bio(&c.ssl, &c.fd, SendTrampoline, ReceiveTrampoline, nullptr);
    m_Usable = true;
}

TlsChannel::~TlsChannel()
{
    mbedtls_ssl_free(&m_Context->ssl);
    mbedtls_ssl_config_free(&m_Context->config);
}

long TlsChannel::Handshake()
{
    const int rc = mbedtls_ssl_handshake(&m_Context->ssl);
    return rc == 0 ? 0 : StepResult(rc);
}

std::vector<SecCertificateRef> TlsChannel::PeerCertificates() const
{
    std::vector<SecCertificateRef> chain;
    for (const mbedtls_x509_crt* c = mbedtls_ssl_get_peer_cert(&m_Context->ssl); c && c->raw.p; c = c->next)
        chain.push_back(std::make_shared<SecCertificate>(NSData(c->raw.p, c->raw.p + c->raw.len)));
    return chain;
}

long TlsChannel::Send(const uint8_t* data, size_t length)
{
    const int rc = mbedtls_ssl_write(&m_Context->ssl, data, length);
    return rc >= 0 ? rc : StepResult(rc);
}

long TlsChannel::Receive(uint8_t* buffer, size_t length)
{
    const int rc = mbedtls_ssl_read(&m_Context->ssl, buffer, length);
    if (rc >= 0)
        return rc;
    // A close without the notification is a close too: the body's framing decides whether
    // it came whole.
    if (rc == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY || rc == MBEDTLS_ERR_SSL_CONN_EOF)
        return 0;
    return StepResult(rc);
}
} // namespace host::net
