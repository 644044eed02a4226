#include "Host/Net/HttpMessage.h"
#include <zlib.h>
#include <cctype>
#include <cstring>

namespace host::net
{
namespace
{
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

bool IsTokenChar(char c)
{
    return (unsigned char)c > 0x20 && (unsigned char)c < 0x7f && !std::strchr("()<>@,;:\\\"/[]?={}", c);
}

enum class LineStep
{
    kMore,
    kLine,
    kTooLong,
};

// Gathers one byte into `pending`; at the line feed the line, without its CR, moves to `line`.
LineStep AddLineByte(std::string& pending, char c, std::string* line)
{
    if (c != '\n')
    {
        if (pending.size() >= kMaxHeaderLineBytes)
            return LineStep::kTooLong;
        pending.push_back(c);
        return LineStep::kMore;
    }
    line->clear();
    line->swap(pending);
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return LineStep::kLine;
}

bool ParseDecimal(const std::string& s, uint64_t* out)
{
    if (s.empty() || s.size() > 18)
        return false;
    uint64_t n = 0;
    for (char c : s)
    {
        if (!std::isdigit((unsigned char)c))
            return false;
        n = n * 10 + (uint64_t)(c - '0');
    }
    *out = n;
    return true;
}
} // namespace

void ResponseHeadParser::Reset() { *this = ResponseHeadParser(); }

ParseResult ResponseHeadParser::Feed(const uint8_t* data, size_t length, size_t* consumed)
{
    *consumed = 0;
    if (m_Error)
        return ParseResult::kError;
    for (size_t i = 0; i < length; ++i)
    {
        std::string line;
        const LineStep step = AddLineByte(m_Line, (char)data[i], &line);
        if (step == LineStep::kTooLong)
            return m_Error = true, ParseResult::kError;
        if (step == LineStep::kMore)
            continue;
        *consumed = i + 1;
        if (m_StatusSeen && line.empty())
        {
            if (m_HavePending)
                m_Head.headers.Add(m_PendingName, m_PendingValue);
            return ParseResult::kDone;
        }
        if (!TakeLine(std::move(line)))
            return m_Error = true, ParseResult::kError;
    }
    *consumed = length;
    return ParseResult::kNeedMore;
}

bool ResponseHeadParser::TakeLine(std::string line)
{
    if (!m_StatusSeen)
    {
        // "HTTP/1.1 200 OK"; the reason may be empty.
        if (line.compare(0, 5, "HTTP/") != 0 || line.size() < 12 || line[8] != ' ')
            return false;
        m_Head.version = line.substr(0, 8);
        if (!std::isdigit((unsigned char)line[5]) || line[6] != '.' || !std::isdigit((unsigned char)line[7]))
            return false;
        for (int k = 9; k < 12; ++k)
            if (!std::isdigit((unsigned char)line[k]))
                return false;
        if (line.size() > 12 && line[12] != ' ')
            return false;
        m_Head.status = std::stoi(line.substr(9, 3));
        if (m_Head.status < 100)
            return false;
        m_Head.reason = line.size() > 13 ? line.substr(13) : "";
        m_StatusSeen = true;
        return true;
    }
    if (line[0] == ' ' || line[0] == '\t')
    {
        // An obsolete folded line continues the field before it, joined by one space.
        if (!m_HavePending)
            return false;
        const std::string more = Trim(line);
        if (m_PendingValue.size() + more.size() + 1 > kMaxHeaderLineBytes)
            return false;
        if (!more.empty())
            m_PendingValue += (m_PendingValue.empty() ? "" : " ") + more;
        return true;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    const std::string name = line.substr(0, colon);
    for (char c : name)
        if (!IsTokenChar(c))
            return false;
    if (m_HavePending)
        m_Head.headers.Add(m_PendingName, m_PendingValue);
    if (m_Head.headers.Count() >= kMaxHeaderFields && !m_Head.headers.Find(name))
        return false;
    m_PendingName = name;
    m_PendingValue = Trim(line.substr(colon + 1));
    m_HavePending = true;
    return true;
}

bool BodyFraming::Begin(const ResponseHead& head, bool headRequest)
{
    *this = BodyFraming();
    if (headRequest || (head.status >= 100 && head.status < 200) || head.status == 204 || head.status == 304)
    {
        m_Mode = Mode::kNone;
        m_Done = true;
        return true;
    }
    if (const std::string* coding = head.headers.Find("Transfer-Encoding"))
    {
        const std::string lower = AsciiLower(*coding);
        const size_t comma = lower.rfind(',');
        if (Trim(comma == std::string::npos ? lower : lower.substr(comma + 1)) == "chunked")
        {
            m_Mode = Mode::kChunked;
            return true;
        }
        m_Mode = Mode::kUntilClose;
        return true;
    }
    if (const std::string* length = head.headers.Find("Content-Length"))
    {
        // Repeated fields are joined with ", ": they must all agree.
        uint64_t value = 0;
        bool first = true;
        size_t start = 0;
        while (start <= length->size())
        {
            const size_t comma = length->find(',', start);
            uint64_t part = 0;
            if (!ParseDecimal(Trim(length->substr(start, comma == std::string::npos ? std::string::npos : comma - start)), &part))
                return false;
            if (!first && part != value)
                return false;
            value = part;
            first = false;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        m_Mode = Mode::kLength;
        m_Remaining = value;
        m_Done = value == 0;
        return true;
    }
    m_Mode = Mode::kUntilClose;
    return true;
}

size_t BodyFraming::TakeUnframed(size_t available)
{
    if (m_Done || m_Mode == Mode::kNone || m_Mode == Mode::kChunked)
        return 0;
    if (m_Mode == Mode::kUntilClose)
        return available;
    const size_t n = (size_t)std::min<uint64_t>(m_Remaining, available);
    m_Remaining -= n;
    m_Done = m_Remaining == 0;
    return n;
}

ParseResult BodyFraming::Feed(const uint8_t* data, size_t length, NSData* body, size_t* consumed)
{
    size_t i = 0;
    *consumed = 0;
    if (m_Done)
        return ParseResult::kDone;
    if (m_Mode == Mode::kUntilClose)
    {
        body->insert(body->end(), data, data + length);
        *consumed = length;
        return ParseResult::kNeedMore;
    }
    if (m_Mode == Mode::kLength)
    {
        const size_t n = (size_t)std::min<uint64_t>(m_Remaining, length);
        body->insert(body->end(), data, data + n);
        m_Remaining -= n;
        *consumed = n;
        m_Done = m_Remaining == 0;
        return m_Done ? ParseResult::kDone : ParseResult::kNeedMore;
    }
    while (i < length)
    {
        if (m_Chunk == ChunkState::kData)
        {
            const size_t n = (size_t)std::min<uint64_t>(m_Remaining, length - i);
            body->insert(body->end(), data + i, data + i + n);
            i += n;
            m_Remaining -= n;
            if (m_Remaining == 0)
                m_Chunk = ChunkState::kDataEnd;
            continue;
        }
        std::string line;
        const LineStep step = AddLineByte(m_Line, (char)data[i++], &line);
        if (step == LineStep::kTooLong)
            return ParseResult::kError;
        if (step == LineStep::kMore)
            continue;
        if (m_Chunk == ChunkState::kDataEnd)
        {
            if (!line.empty())
                return ParseResult::kError;
            m_Chunk = ChunkState::kSize;
        }
        else if (m_Chunk == ChunkState::kSize)
        {
            const std::string digits = Trim(line.substr(0, line.find(';')));
            if (digits.empty() || digits.size() > 15)
                return ParseResult::kError;
            uint64_t size = 0;
            for (char d : digits)
            {
                if (!std::isxdigit((unsigned char)d))
                    return ParseResult::kError;
                size = size * 16 + (uint64_t)(std::isdigit((unsigned char)d) ? d - '0' : std::tolower((unsigned char)d) - 'a' + 10);
            }
            m_Remaining = size;
            m_Chunk = size == 0 ? ChunkState::kTrailer : ChunkState::kData;
        }
        else if (line.empty())
        {
            m_Done = true;
            *consumed = i;
            return ParseResult::kDone;
        }
    }
    *consumed = length;
    return ParseResult::kNeedMore;
}

struct ContentDecoder::Stream
{
    z_stream z{};
    bool initialised = false;
};

ContentDecoder::ContentDecoder() : m_Stream(std::make_unique<Stream>()) {}

ContentDecoder::~ContentDecoder()
{
    if (m_Stream->initialised)
        inflateEnd(&m_Stream->z);
}

bool ContentDecoder::Begin(const std::string* contentEncoding)
{
    if (!contentEncoding)
        return true;
    const std::string coding = AsciiLower(Trim(*contentEncoding));
    if (coding.empty() || coding == "identity")
        return true;
    if (coding != "gzip" && coding != "x-gzip" && coding != "deflate")
        return false;
    // 32 added to the window bits reads either a gzip or a zlib header.
    if (inflateInit2(&m_Stream->z, 15 + 32) != Z_OK)
        return false;
    m_Stream->initialised = true;
    m_Active = true;
    return true;
}

long ContentDecoder::Feed(const NSData& in, NSData* out)
{
    if (!m_Active)
    {
        out->insert(out->end(), in.begin(), in.end());
        return 0;
    }
    z_stream& z = m_Stream->z;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = (uInt)in.size();
    uint8_t buffer[65536];
    while (z.avail_in > 0 && !m_Ended)
    {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        const int rc = inflate(&z, Z_NO_FLUSH);
        out->insert(out->end(), buffer, buffer + (sizeof buffer - z.avail_out));
        if (rc == Z_STREAM_END)
            m_Ended = true;
        else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out != 0))
            return NSURLErrorCannotDecodeRawData;
    }
    // Anything after the compressed stream is not part of the content.
    return 0;
}

long ContentDecoder::Finish() { return m_Active && !m_Ended ? (long)NSURLErrorCannotDecodeContentData : 0L; }

std::string FormatRequestHead(const std::string& method, const NSURL& url, const HeaderFields& fields)
{
    std::string head = method + " " + url.RequestTarget() + " HTTP/1.1\r\n";
    if (!fields.Find("Host"))
    {
        const bool ipv6 = url.Host().find(':') != std::string::npos;
        head += "Host: " + (ipv6 ? "[" + url.Host() + "]" : url.Host());
        if (url.Port())
            head += ":" + std::to_string(*url.Port());
        head += "\r\n";
    }
    for (const auto& field : fields.Entries())
        head += field.first + ": " + field.second + "\r\n";
    head += "\r\n";
    return head;
}

std::string FormatChunkHeader(size_t length)
{
    char text[32];
    std::snprintf(text, sizeof text, "%zx\r\n", length);
    return text;
}
} // namespace host::net
