#pragma once
// The byte stream under one HTTP exchange: a non-blocking TCP socket, or TLS 1.2 over one
// (mbedTLS, the server's name sent). Steps never block; the caller waits on Fd().
#include <cstddef>
#include <sys/socket.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Host/Net/Trust.h"

namespace host::net
{
class ByteChannel
{
public:
    // Results of one step besides a byte count (a receive of 0 is the peer's close).
    static constexpr long kWantRead = -2;
    static constexpr long kWantWrite = -3;
    static constexpr long kFailed = -1;

    explicit ByteChannel(int fd) : m_Fd(fd) {}
    virtual ~ByteChannel();
    ByteChannel(const ByteChannel&) = delete;
    ByteChannel& operator=(const ByteChannel&) = delete;

    int Fd() const { return m_Fd; }
    virtual long Send(const uint8_t* data, size_t length);
    virtual long Receive(uint8_t* buffer, size_t length);

private:
    int m_Fd;
};

// Opens a non-blocking socket to `address` and starts the connect: the fd (connected or in
// progress), or -1 with errno set.
int StartConnect(const sockaddr* address, unsigned length);
// The result of a connect in progress once the socket is writable (0 or an errno).
int FinishConnect(int fd);

class TlsChannel final : public ByteChannel
{
public:
    TlsChannel(int fd, const std::string& serverName);
    ~TlsChannel() override;

    // False when the TLS set-up itself failed.
    bool IsUsable() const { return m_Usable; }
    // 0 when done, kWantRead or kWantWrite to be called again, kFailed.
    long Handshake();
    // The server's chain, leaf first (after the handshake).
    std::vector<SecCertificateRef> PeerCertificates() const;

    long Send(const uint8_t* data, size_t length) override;
    long Receive(uint8_t* buffer, size_t length) override;

private:
    struct Context;
    std::unique_ptr<Context> m_Context;
    bool m_Usable = false;
};
} // namespace host::net
