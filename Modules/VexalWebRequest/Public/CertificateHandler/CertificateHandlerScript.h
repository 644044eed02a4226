#pragma once
// Certificate handlers judge a server's certificate for a web request; counted like the
// other handlers. Managed code drops its reference through an internal call.
#include <atomic>
#include <cstdint>
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"

class CertificateHandler
{
public:
    CertificateHandler() = default;
    CertificateHandler(const CertificateHandler&) = delete;
    CertificateHandler& operator=(const CertificateHandler&) = delete;
    virtual ~CertificateHandler() = default;
    // The server's chain as a TLS certificate-list reference; true accepts it.
    virtual bool ValidateCertificate(uint64_t certificateList) = 0;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(); }

private:
    std::atomic<int32_t> m_RefCount{1};
};

namespace CertificateHandlerBindings
{
void Release(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Networking.CertificateHandler::Release", Release);
} // namespace CertificateHandlerBindings
