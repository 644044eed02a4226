#pragma once
// HTTP/1.1 on the wire: the response head (status line and header fields, within limits,
// obsolete folded lines unfolded), the body's framing (length, chunked or up to the close),
// gzip content decoding, and the request head and chunk framing a client sends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include "Host/Net/UrlRequest.h"

namespace host::net
{
constexpr size_t kMaxHeaderLineBytes = 8192;
constexpr size_t kMaxHeaderFields = 100;

enum class ParseResult
{
    kNeedMore,
    kDone,
    kError,
};

struct ResponseHead
{
    std::string version;
    int status = 0;
    std::string reason;
    HeaderFields headers;
};

class ResponseHeadParser
{
public:
    // Takes bytes up to the end of the head; `consumed` says how many were used.
    ParseResult Feed(const uint8_t* data, size_t length, size_t* consumed);
    const ResponseHead& Head() const { return m_Head; }
    void Reset();

private:
    bool TakeLine(std::string line);

    ResponseHead m_Head;
    std::string m_Line;
    std::string m_PendingName;
    std::string m_PendingValue;
    bool m_HavePending = false;
    bool m_StatusSeen = false;
    bool m_Error = false;
};

// How the body after a head is delimited (a HEAD request, 1xx, 204 and 304 have none).
class BodyFraming
{
public:
    enum class Mode
    {
        kNone,
        kLength,
        kChunked,
        kUntilClose,
    };

    // False for framing that cannot be trusted (a malformed or contradictory length).
    bool Begin(const ResponseHead& head, bool headRequest);
    Mode GetMode() const { return m_Mode; }
    // Appends the body bytes found in `data` to `body`; kDone at the body's end (bytes
    // after it are not consumed).
    ParseResult Feed(const uint8_t* data, size_t length, NSData* body, size_t* consumed);
    // For a length or up-to-the-close body: how many of `available` bytes belong to it.
    size_t TakeUnframed(size_t available);
    // The peer closed: fine only where the body runs to the close or has ended.
    bool FinishAtClose() const { return m_Mode == Mode::kUntilClose || m_Done; }
    bool IsDone() const { return m_Done; }

private:
    Mode m_Mode = Mode::kNone;
    uint64_t m_Remaining = 0;
    enum class ChunkState
    {
        kSize,
        kData,
        kDataEnd,
        kTrailer,
    } m_Chunk = ChunkState::kSize;
    std::string m_Line;
    bool m_Done = false;
};

// Undoes a "Content-Encoding" of gzip or deflate; identity passes through.
class ContentDecoder
{
public:
    ContentDecoder();
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // False for an encoding this layer does not decode (the body is then passed on as it is).
    bool Begin(const std::string* contentEncoding);
    bool IsActive() const { return m_Active; }
    // Decoded bytes appended to `out`; an error number (NSURLErrorCannotDecodeRawData) on
    // damaged data, else 0.
    long Feed(const NSData& in, NSData* out);
    // At the body's end: NSURLErrorCannotDecodeContentData when the stream stopped short.
    long Finish();

private:
    struct Stream;
    std::unique_ptr<Stream> m_Stream;
    bool m_Active = false;
    bool m_Ended = false;
};

// "METHOD target HTTP/1.1" with Host and the request's fields; the body framing header
// comes from the caller's fields.
std::string FormatRequestHead(const std::string& method, const NSURL& url, const HeaderFields& fields);
// The size line of one chunk of a chunked body (0 gives the last chunk).
std::string FormatChunkHeader(size_t length);
} // namespace host::net
