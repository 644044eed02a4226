#pragma once
// The local-file transport: reads a "file://" URL through the engine's file system and
// ends its hop before Begin returns.
#include <atomic>
#include "Modules/VexalWebRequest/Public/WebRequestTypes.h"

class TransportVFS final : public VexalWebRequestTransport
{
public:
    static constexpr size_t kReadPieceSize = 32768;

    void Abort() override { m_Aborted = true; }
    void Close() override {}
    void Cancel() override {}
    int64_t GetResult() override { return m_Aborted ? kWebErrorAborted : kWebErrorOK; }
    int64_t Begin(const TransferParams& params) override;
    int64_t GetFinalResult() override { return kWebErrorOK; }
    uint64_t GetStatusCode() override { return m_Status; }
    bool IsSynchronous() override { return true; }

private:
    std::atomic<bool> m_Aborted{false};
    uint64_t m_Status = 0;
};

// The path a file URL names: the text after "file://" less a leading "localhost" or
// "127.0.0.1"; any other text as it stands.
core::string LocalPathFromUrl(const core::string& url);
