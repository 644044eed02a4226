#include <gtest/gtest.h>
#include <string>
#include "Host/ManagedRuntime/InternalCalls.h"
#include "Host/ManagedRuntime/Runtime.h"
#include "Host/ManagedRuntime/Utf8Text.h"
#include "Managed/Engine/WebRequest/WebRequestCallbacks.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

using namespace VexalEngine::Networking;
using VexalEngineInternal::WebRequestUtils;

namespace TypeAttr = vexrt::TypeAttr;

namespace webrequestcallbacks
{
int gReleases = 0;
void Release(ScriptingObjectPtr) { ++gReleases; }

std::string Redirect(const char* base, const char* redirect) { return vexrt::Utf8Text(WebRequestUtils::RedirectTo(vexrt::NewStringUTF8(base), vexrt::NewStringUTF8(redirect))); }

#define VX_MEMBERS_TrustingHandler(F, S, M, X)
class TrustingHandler : public CertificateHandler
{
    VX_CLASS(TrustingHandler, CertificateHandler, "Tests", "TrustingHandler", "Tests.dll", TypeAttr::Public)
    bool ValidateCertificate(CertificateBytes* data) override { return data && data->Length() == 2; }
};

class WebRequestCallbacksTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        vexrt::Initialize();
        vexrt::RegisterInternalCall("VexalEngine.Networking.CertificateHandler::Release", &Release);
    }
};
} // namespace webrequestcallbacks

using namespace webrequestcallbacks;

TEST_F(WebRequestCallbacksTest, ARedirectResolvesAgainstTheBaseUnlessItIsAbsolute)
{
    const struct
    {
        const char* base;
        const char* redirect;
        const char* target;
    } cases[] = {
        {"http://example.test/a/b", "/c", "http://example.test/c"},
        {"http://example.test/a/b", "c", "http://example.test/a/c"},
        {"http://example.test/a/b", "https://other.test/x?y=1", "https://other.test/x?y=1"},
        {"https://example.test:8443/a/b?q", "../d", "https://example.test:8443/d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Redirect(c.base, c.redirect), c.target) << c.base << " + " << c.redirect;
    EXPECT_EQ(ExceptionClassName(RaisedBy([] { Redirect("http://example.test/a", ""); })), "System.IndexOutOfRangeException");
    EXPECT_EQ(ExceptionClassName(RaisedBy([] { Redirect("not an address", "c"); })), "System.FormatException");
}

TEST_F(WebRequestCallbacksTest, AHandlerRejectsUnlessOverriddenAndIsReleasedOnce)
{
    auto* plain = vexrt::New<CertificateHandler>();
    EXPECT_FALSE(plain->ValidateCertificateNative(CertificateBytes::New(2)));
    auto* trusting = vexrt::New<TrustingHandler>();
    EXPECT_TRUE(trusting->ValidateCertificateNative(CertificateBytes::New(2)));
    EXPECT_FALSE(trusting->ValidateCertificateNative(CertificateBytes::New(3)));

    int native = 0;
    gReleases = 0;
    plain->m_Ptr = &native;
    plain->Dispose();
    plain->Dispose();
    EXPECT_EQ(gReleases, 1);
}
