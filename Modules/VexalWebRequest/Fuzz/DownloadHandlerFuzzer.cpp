// Feeds arbitrary bytes to a web request's buffer download handler as a response arrives: the
// first piece as header lines ("Name: value"), the rest as the body's pieces, with the length
// the headers announce passed on as the transport passes it. The body is kept whole and in order.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Modules/VexalWebRequest/Public/DownloadHandler.h"
#include "Modules/VexalWebRequest/Public/WebRequestTypes.h"
#include "Tests/Fixtures/FuzzStartup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectFuzzTargetOnce();
    const std::vector<std::string> pieces = SplitFuzzInput(data, size, 32);
    HeaderHelper headers;
    size_t from = 0;
    const std::string& head = pieces[0];
    while (from < head.size())
    {
        size_t end = head.find('\n', from);
        if (end == std::string::npos)
            end = head.size();
        const std::string line = head.substr(from, end - from);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && line.find('\0') == std::string::npos)
            headers.Set(line.substr(0, colon).c_str(), line.substr(colon + 1 + (colon + 1 < line.size() && line[colon + 1] == ' ')).c_str(), false);
        from = end + 1;
    }

    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create();
    handler->OnStart();
    handler->SetHeadersReceived();
    handler->OnReceivedHeaders(headers);
    const int64_t expected = handler->IsContentLengthKnown() ? int64_t(handler->GetContentLength()) : -1;
    if (expected > 0)
        handler->ReceiveContentLength(uint64_t(expected));
    std::string body;
    for (size_t i = 1; i < pieces.size(); ++i)
    {
        if (expected > 0)
            handler->ReceiveContentLength(uint64_t(expected));
        handler->ReceiveData(pieces[i].data(), pieces[i].size());
        body += pieces[i];
        const float progress = handler->GetProgress();
        if (!(progress >= 0 && progress <= 1))
            std::abort();
    }
    handler->FinishReceiving();
    handler->CompleteContent();
    if (handler->GetDataLength() != body.size() || (!body.empty() && std::memcmp(handler->GetData(), body.data(), body.size()) != 0))
        std::abort();
    handler->Release();
    return 0;
}
