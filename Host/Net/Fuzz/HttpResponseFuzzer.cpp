// Feeds arbitrary bytes to the response reader as a server's answer, cut into reads at each
// separator line: the head (interim answers skipped), the body's framing and its content
// decoding, and a Location resolved against the request's URL as a redirect is.
#include <cstdint>
#include <cstdlib>
#include "Host/Net/HttpMessage.h"
#include "Host/Net/Url.h"
#include "Tests/Fixtures/FuzzInput.h"

using namespace host::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> reads = SplitFuzzInput(data, size, 64);
    size_t next = 0;
    std::string rest;
    ResponseHeadParser parser;
    ResponseHead head;
    for (;;)
    {
        if (rest.empty())
        {
            if (next == reads.size())
                return 0;
            rest = reads[next++];
            if (rest.empty())
                continue;
        }
        size_t used = 0;
        const ParseResult result = parser.Feed(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), &used);
        if (used > rest.size())
            std::abort();
        rest.erase(0, used);
        if (result == ParseResult::kError)
            return 0;
        if (result == ParseResult::kDone)
        {
            if (parser.Head().headers.Count() > kMaxHeaderFields)
                std::abort();
            if (parser.Head().status < 200 && parser.Head().status != 101)
            {
                parser.Reset();
                continue;
            }
            head = parser.Head();
            break;
        }
    }

    static const NSURL kRequest = *NSURL::URLWithString("https://example.invalid:8443/a/b/c?q=1#f");
    if (const std::string* location = head.headers.Find("Location"))
        if (std::optional<NSURL> target = NSURL::URLWithStringRelativeToURL(*location, kRequest))
            (void)target->RequestTarget();

    BodyFraming framing;
    if (!framing.Begin(head, false))
        return 0;
    ContentDecoder decoder;
    decoder.Begin(head.headers.Find("Content-Encoding"));
    size_t decodedBytes = 0;
    for (;;)
    {
        if (!rest.empty() && !framing.IsDone())
        {
            NSData raw;
            if (framing.GetMode() == BodyFraming::Mode::kChunked)
            {
                size_t used = 0;
                if (framing.Feed(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), &raw, &used) == ParseResult::kError)
                    return 0;
                if (used > rest.size())
                    std::abort();
            }
            else
            {
                const size_t taken = framing.TakeUnframed(rest.size());
                if (taken > rest.size())
                    std::abort();
                raw.assign(rest.begin(), rest.begin() + long(taken));
            }
            rest.clear();
            NSData decoded;
            if (decoder.IsActive() && decoder.Feed(raw, &decoded) != 0)
                return 0;
            decodedBytes += decoder.IsActive() ? decoded.size() : raw.size();
        }
        if (framing.IsDone() || next == reads.size())
            break;
        rest = reads[next++];
    }
    (void)decoder.Finish();
    (void)decodedBytes;
    return 0;
}
