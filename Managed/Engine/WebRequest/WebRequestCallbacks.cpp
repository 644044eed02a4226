#include "Managed/Engine/WebRequest/WebRequestCallbacks.h"
#include <optional>
#include <string>
#include "Host/ManagedRuntime/Utf8Text.h"
#include "Host/Net/Url.h"

namespace VexalEngine::Networking
{
void CertificateHandler::Dispose()
{
    if (!m_Ptr)
        return;
    icalls::CertificateHandler_Release(this);
    m_Ptr = nullptr;
}

void CertificateHandler::Finalize()
{
    struct Base
    {
        CertificateHandler* self;
        ~Base() { self->vexrt::Object::Finalize(); }
    } base{this};
    Dispose();
}
} // namespace VexalEngine::Networking

namespace VexalEngineInternal
{
namespace
{
[[noreturn]] void RaiseBadAddress() { vexrt::Raise<vexrt::FormatException>("Invalid URI: The format of the URI could not be determined."); }
} // namespace

vexrt::String* WebRequestUtils::RedirectTo(vexrt::String* baseUri, vexrt::String* redirectUri)
{
    if (!redirectUri)
        vexrt::RaiseArgumentNull("uriString");
    if (redirectUri->Length() == 0)
        vexrt::Raise<vexrt::IndexOutOfRangeException>("Index was outside the bounds of the array.");
    const std::string redirect = vexrt::Utf8Text(redirectUri);
    // Only a redirect not starting at the root can be absolute.
    if (redirect[0] != '/')
        if (std::optional<host::net::NSURL> absolute = host::net::NSURL::URLWithString(redirect))
            return vexrt::NewStringUTF8(absolute->AbsoluteString().c_str());
    if (!baseUri)
        vexrt::RaiseArgumentNull("uriString");
    std::optional<host::net::NSURL> base = host::net::NSURL::URLWithString(vexrt::Utf8Text(baseUri));
    if (!base)
        RaiseBadAddress();
    std::optional<host::net::NSURL> combined = host::net::NSURL::URLWithStringRelativeToURL(redirect, *base);
    if (!combined)
        RaiseBadAddress();
    return vexrt::NewStringUTF8(combined->AbsoluteString().c_str());
}
} // namespace VexalEngineInternal
