#pragma once
// The shell's URL connection as the platform transport sees it: the callbacks a connection
// makes into the transport that created it, and the four entry points the shell installs.
#include <cstddef>
#include <cstdint>
#include "Host/Net/UrlRequest.h"
#include "Runtime/Utilities/Slot.h"

class VexalWWWConnectionDelegate;

// Implemented by the transport. Called on the web operation queue, one call at a time per
// connection: status, headers, end of headers, data, then finished, or failed and finished.
class WebConnectionClient
{
public:
    virtual void WebConnectionOnStatus(int32_t status) = 0;
    virtual void WebConnectionOnHeader(const char* name, const char* value) = 0;
    // 0 when the server announced no length, and for redirects.
    virtual void WebConnectionOnHeadersDone(int64_t expectedLength) = 0;
    virtual void WebConnectionOnData(const uint8_t* bytes, size_t length, int64_t expectedLength) = 0;
    virtual void WebConnectionOnError(long platformError) = 0;
    virtual void WebConnectionOnFinished() = 0;
    virtual void WebConnectionOnBodySent(int64_t totalWritten) = 0;
    // The server's leaf certificate; true accepts it.
    virtual bool WebConnectionValidateCertificate(const uint8_t* der, size_t length) = 0;
    // The next piece of a streamed body: at most *length bytes; *length 0 when none.
    virtual const uint8_t* WebConnectionGetBodyChunk(size_t* length) = 0;
    virtual void WebConnectionOnBodyChunkWritten(size_t count) = 0;

protected:
    ~WebConnectionClient() = default;
};

// No time-out for the connection.
constexpr uint64_t kWebConnectionNoTimeout = ~uint64_t(0);

class IWebConnections
{
public:
    // Null when the connection or request class the shell is set to is unusable.
    virtual VexalWWWConnectionDelegate* CreateWebConnection(WebConnectionClient* udata, const char* method, const host::net::HeaderFields& headers, const char* url) = 0;
    // Body bytes with a length send the body whole; no bytes with a length stream it through
    // the client's body chunks.
    virtual void StartWebConnection(VexalWWWConnectionDelegate* connection, const void* body, uint64_t length, void* reserved, uint64_t timeoutSeconds, bool wantCertificate) = 0;
    virtual void CancelWebConnection(VexalWWWConnectionDelegate* connection) = 0;
    virtual void DestroyWebConnection(VexalWWWConnectionDelegate* connection) = 0;

protected:
    ~IWebConnections() = default;
};

extern Slot<IWebConnections> gWebConnections;
