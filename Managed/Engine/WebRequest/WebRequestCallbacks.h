// The web-request module's managed ends of native calls: a script's certificate handler and the
// resolution of a redirect's target against the address being redirected.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(CertificateHandler_Release, "VexalEngine.Networking.CertificateHandler::Release()", void (*)(ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine::Networking
{
inline constexpr const char* kWebRequestModuleImage = "VexalEngine.VexalWebRequestModule.dll";

using CertificateBytes = vexrt::ArrayOf<uint8_t>;

#define VX_MEMBERS_CertificateHandler(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Assembly) \
    M("ValidateCertificate", &CertificateHandler::ValidateCertificate, MethodAttr::Public | MethodAttr::Virtual) \
    M("ValidateCertificateNative", &CertificateHandler::ValidateCertificateNative, MethodAttr::Private) \
    M("Dispose", &CertificateHandler::Dispose, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    X(vexrt::Implements<vexrt::IDisposable>)
class CertificateHandler : public vexrt::Object
{
    VX_CLASS(CertificateHandler, vexrt::Object, "VexalEngine.Networking", "CertificateHandler", kWebRequestModuleImage, TypeAttr::Public)
    // Rejects unless a subclass says otherwise.
    virtual bool ValidateCertificate(CertificateBytes* certificateData) { return (void)certificateData, false; }
    bool ValidateCertificateNative(CertificateBytes* certificateData) { return ValidateCertificate(certificateData); }
    // Releases the native handler once; later calls find the handle zero.
    void Dispose();
    void Finalize() override;
};
} // namespace VexalEngine::Networking

namespace VexalEngineInternal
{
namespace TypeAttr = vexrt::TypeAttr;
namespace MethodAttr = vexrt::MethodAttr;
#define VX_MEMBERS_WebRequestUtils(F, S, M, X) M("RedirectTo", &WebRequestUtils::RedirectTo, MethodAttr::Private)
class WebRequestUtils : public vexrt::Object
{
    VX_CLASS(WebRequestUtils, vexrt::Object, "VexalEngineInternal", "WebRequestUtils", VexalEngine::Networking::kWebRequestModuleImage,
             TypeAttr::NotPublic | TypeAttr::Abstract | TypeAttr::Sealed)
    // An absolute redirect as it is; a relative one ("/c" from the root, "c" beside the base's
    // last segment) resolved against the base. An empty redirect raises IndexOutOfRangeException,
    // an address that does not parse FormatException.
    static vexrt::String* RedirectTo(vexrt::String* baseUri, vexrt::String* redirectUri);
};
} // namespace VexalEngineInternal
