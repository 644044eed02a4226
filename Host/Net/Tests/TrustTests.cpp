#include <gtest/gtest.h>
#include <fstream>
#include "Host/Net/NetSettings.h"
#include "Host/Net/Trust.h"
#include "Host/Net/Tests/SharedTestTrust.h"

using namespace host::net;

namespace
{
class TrustTest : public ::testing::Test
{
protected:
    void SetUp() override { SetCABundlePath(SharedTestTrust::Get().bundlePath); }
    void TearDown() override { SetCABundlePath(""); }

    static SecTrustResultType Evaluate(const TestCertificate& leaf, SecPolicyRef policy, SecTrustRef* out = nullptr)
    {
        SecTrustRef trust;
        EXPECT_EQ(SecTrustCreateWithCertificates({SecCertificateCreateWithData(leaf.der)}, policy, &trust), errSecSuccess);
        SecTrustResultType result = kSecTrustResultInvalid;
        EXPECT_EQ(SecTrustEvaluate(trust, &result), errSecSuccess);
        if (out)
            *out = trust;
        return result;
    }

    const TestCertificateAuthority* m_Authority = &SharedTestTrust::Get().authority;
};
} // namespace

TEST_F(TrustTest, ALeafOfTheBundlesRootIsTrustedAndItsChainReachesTheRoot)
{
    SecTrustRef trust;
    EXPECT_EQ(Evaluate(m_Authority->Localhost(), SecPolicyCreateSSL(true, "localhost"), &trust), kSecTrustResultUnspecified);
    ASSERT_EQ(SecTrustGetCertificateCount(trust), 2);
    EXPECT_EQ(SecCertificateCopyData(SecTrustGetCertificateAtIndex(trust, 0)), m_Authority->Localhost().der);
    EXPECT_EQ(SecCertificateCopyData(SecTrustGetCertificateAtIndex(trust, 1)), m_Authority->Root().der);
    EXPECT_EQ(SecTrustGetCertificateAtIndex(trust, 2), nullptr);
}

TEST_F(TrustTest, ExpiryAnotherNameAndAnUnknownRootAreRecoverableFailures)
{
    EXPECT_EQ(Evaluate(m_Authority->ExpiredLocalhost(), SecPolicyCreateSSL(true, "localhost")), kSecTrustResultRecoverableTrustFailure);
    EXPECT_EQ(Evaluate(m_Authority->OtherHost(), SecPolicyCreateSSL(true, "localhost")), kSecTrustResultRecoverableTrustFailure);
    EXPECT_EQ(Evaluate(m_Authority->AttackerRoot(), SecPolicyCreateSSL(true, "localhost")), kSecTrustResultRecoverableTrustFailure);
    // The basic policy judges the chain, not the name.
    EXPECT_EQ(Evaluate(m_Authority->OtherHost(), SecPolicyCreateBasicX509()), kSecTrustResultUnspecified);
}

TEST_F(TrustTest, ABundleThatCannotBeReadTrustsNothing)
{
    SetCABundlePath(SharedTestTrust::Get().folder.String() + "/missing.pem");
    EXPECT_EQ(Evaluate(m_Authority->Localhost(), SecPolicyCreateSSL(true, "localhost")), kSecTrustResultRecoverableTrustFailure);
}

// The switch is judged where it is given: the reason names the file.
TEST(CABundleCheck, ABundleIsReadAndParsedWhenItIsNamed)
{
    const SharedTestTrust& trust = SharedTestTrust::Get();
    const std::string folder = trust.folder.String();
    const std::string binary = folder + "/binary.pem";
    std::ofstream(binary, std::ios::binary) << std::string("\x7f"
                                                           "ELF\x02\x01\x01\x00\x00\x00",
                                                           10);
    const std::string empty = folder + "/empty.pem";
    std::ofstream(empty, std::ios::binary) << "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n";
    const struct
    {
        std::string path;
        std::string why;
    } refused[] = {
        // Not read at all, rather than to the ceiling.
        {"/dev/zero", "/dev/zero: is not a regular file"},
        {binary, binary + ": holds no certificate"},
        {empty, empty + ": holds no certificate"},
        {folder, folder + ": is a directory, not a file"},
        {folder + "/missing.pem", folder + "/missing.pem: cannot be read"},
    };
    for (const auto& c : refused)
    {
        std::string why;
        EXPECT_FALSE(CheckCABundle(c.path, &why)) << c.path;
        EXPECT_EQ(why, c.why);
    }
    std::string why;
    EXPECT_TRUE(CheckCABundle(trust.bundlePath, &why)) << why;
}

TEST_F(TrustTest, RefusesWhatIsNoCertificate)
{
    EXPECT_EQ(SecCertificateCreateWithData({0x30, 0x03, 0x02, 0x01, 0x01}), nullptr);
    EXPECT_EQ(SecCertificateCreateWithData({}), nullptr);
    SecTrustRef trust;
    EXPECT_EQ(SecTrustCreateWithCertificates({}, SecPolicyCreateBasicX509(), &trust), errSecParam);
    EXPECT_EQ(SecTrustCreateWithCertificates({nullptr}, SecPolicyCreateBasicX509(), &trust), errSecParam);
}

TEST(NetSettingsTest, TheCABundleComesFromTheSwitchThenTheEnvironmentThenTheSystem)
{
    const char* saved = getenv("VX_TLS_CA_BUNDLE");
    const std::string kept = saved ? saved : "";
    unsetenv("VX_TLS_CA_BUNDLE");
    SetCABundlePath("");
    EXPECT_EQ(GetCABundlePath(), "/etc/ssl/certs/ca-certificates.crt");
    setenv("VX_TLS_CA_BUNDLE", "/tmp/from-env.pem", 1);
    EXPECT_EQ(GetCABundlePath(), "/tmp/from-env.pem");
    SetCABundlePath("/tmp/from-switch.pem");
    EXPECT_EQ(GetCABundlePath(), "/tmp/from-switch.pem");
    SetCABundlePath("");
    if (saved)
        setenv("VX_TLS_CA_BUNDLE", kept.c_str(), 1);
    else
        unsetenv("VX_TLS_CA_BUNDLE");
}
