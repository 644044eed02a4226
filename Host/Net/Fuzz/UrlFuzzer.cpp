// Feeds arbitrary text to the URL reader: the first piece as an absolute URL, the second as a
// reference (a redirect's Location) resolved against it. What parses keeps its parts through
// its own text: the text of a URL read back gives the same URL.
#include <cstdint>
#include <cstdlib>
#include "Host/Net/Url.h"
#include "Tests/Fixtures/FuzzInput.h"

using namespace host::net;

namespace
{
void CheckRoundTrip(const NSURL& url)
{
    (void)url.EffectivePort();
    (void)url.RequestTarget();
    (void)url.User();
    (void)url.Password();
    const std::optional<NSURL> again = NSURL::URLWithString(url.AbsoluteString());
    if (!again || again->AbsoluteString() != url.AbsoluteString())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> pieces = SplitFuzzInput(data, size, 2);
    const std::optional<NSURL> base = NSURL::URLWithString(pieces[0]);
    if (!base)
        return 0;
    CheckRoundTrip(*base);
    if (pieces.size() > 1)
        if (const std::optional<NSURL> resolved = NSURL::URLWithStringRelativeToURL(pieces[1], *base))
            CheckRoundTrip(*resolved);
    return 0;
}
