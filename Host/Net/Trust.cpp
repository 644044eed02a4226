#include "Host/Net/Trust.h"
#include <mbedtls/x509_crt.h>
#include <map>
#include <mutex>
#include "Host/Net/NetSettings.h"
#include "Runtime/Utilities/BoundedFileRead.h"

namespace host::net
{
class SecTrust
{
public:
    std::vector<SecCertificateRef> given;
    std::vector<SecCertificateRef> evaluated;
    SecPolicyRef policy;
};

namespace
{
struct Anchors
{
    std::string path;
    mbedtls_x509_crt chain;
    Anchors() { mbedtls_x509_crt_init(&chain); }
    ~Anchors() { mbedtls_x509_crt_free(&chain); }
};

std::mutex gAnchorsMutex;
std::shared_ptr<Anchors> gAnchors;

// Null with the reason when the bundle gives no anchor: unreadable, not a file, past the
// ceiling or without one certificate that parses. A certificate that does not parse is left
// out; the others stay.
std::shared_ptr<Anchors> ParseAnchors(const std::string& path, std::string* error)
{
    std::string bytes;
    const BoundedReadResult read = ReadHostFileBounded(path, kMaxCABundleBytes, bytes, FileKinds::kRegularOnly);
    if (read != BoundedReadResult::kRead)
    {
        if (error)
            *error = DescribeBoundedRead(read, path, kMaxCABundleBytes);
        return nullptr;
    }
    auto anchors = std::make_shared<Anchors>();
    anchors->path = path;
    // PEM is told by its closing NUL, as the parser expects.
    bytes.push_back('\0');
    const int rc = mbedtls_x509_crt_parse(&anchors->chain, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (rc < 0 || anchors->chain.raw.p == nullptr)
    {
        if (error)
            *error = path + ": holds no certificate";
        return nullptr;
    }
    return anchors;
}

// Parsed once per bundle path; a bundle that cannot be read has no anchors.
std::shared_ptr<Anchors> CurrentAnchors()
{
    const std::string path = GetCABundlePath();
    std::lock_guard<std::mutex> lock(gAnchorsMutex);
    if (!gAnchors || gAnchors->path != path)
    {
        gAnchors = ParseAnchors(path, nullptr);
        if (!gAnchors)
        {
            gAnchors = std::make_shared<Anchors>();
            gAnchors->path = path;
        }
    }
    return gAnchors;
}

struct ChainCollector
{
    std::map<int, NSData, std::greater<int>> byDepth;
};

int CollectChain(void* context, mbedtls_x509_crt* certificate, int depth, uint32_t* flags)
{
    static_cast<ChainCollector*>(context)->byDepth[depth] = NSData(certificate->raw.p, certificate->raw.p + certificate->raw.len);
    return 0;
}
} // namespace

bool CheckCABundle(const std::string& path, std::string* error)
{
    std::shared_ptr<Anchors> anchors = ParseAnchors(path, error);
    if (!anchors)
        return false;
    std::lock_guard<std::mutex> lock(gAnchorsMutex);
    gAnchors = std::move(anchors);
    return true;
}

SecCertificateRef SecCertificateCreateWithData(const NSData& der)
{
    mbedtls_x509_crt parsed;
    mbedtls_x509_crt_init(&parsed);
    const int rc = der.empty() ? -1 : mbedtls_x509_crt_parse_der(&parsed, der.data(), der.size());
    mbedtls_x509_crt_free(&parsed);
    return rc == 0 ? std::make_shared<SecCertificate>(der) : nullptr;
}

NSData SecCertificateCopyData(const SecCertificateRef& certificate) { return certificate ? certificate->Der() : NSData(); }

SecPolicyRef SecPolicyCreateBasicX509() { return std::make_shared<SecPolicy>(); }

SecPolicyRef SecPolicyCreateSSL(bool server, const std::string& hostname)
{
    auto policy = std::make_shared<SecPolicy>();
    policy->serverName = hostname;
    return policy;
}

OSStatus SecTrustCreateWithCertificates(const std::vector<SecCertificateRef>& certificates, const SecPolicyRef& policy, SecTrustRef* trust)
{
    if (!trust || certificates.empty() || !policy)
        return errSecParam;
    for (const SecCertificateRef& certificate : certificates)
        if (!certificate)
            return errSecParam;
    auto made = std::make_shared<SecTrust>();
    made->given = certificates;
    made->policy = policy;
    *trust = made;
    return errSecSuccess;
}

OSStatus SecTrustEvaluate(const SecTrustRef& trust, SecTrustResultType* result)
{
    if (!trust || !result)
        return errSecParam;
    *result = kSecTrustResultInvalid;
    mbedtls_x509_crt chain;
    mbedtls_x509_crt_init(&chain);
    for (const SecCertificateRef& certificate : trust->given)
        if (mbedtls_x509_crt_parse_der(&chain, certificate->Der().data(), certificate->Der().size()) != 0)
        {
            mbedtls_x509_crt_free(&chain);
            *result = kSecTrustResultOtherError;
            return errSecParam;
        }
    std::shared_ptr<Anchors> anchors = CurrentAnchors();
    ChainCollector collector;
    uint32_t flags = 0;
    const char* name = trust->policy->serverName.empty() ? nullptr : trust->policy->serverName.c_str();
    mbedtls_x509_crt* anchorList = anchors->chain.raw.p ? &anchors->chain : nullptr;
    const int rc = mbedtls_x509_crt_verify_with_profile(&chain, anchorList, nullptr, &mbedtls_x509_crt_profile_default, name, &flags, &CollectChain, &collector);
    mbedtls_x509_crt_free(&chain);

    trust->evaluated.clear();
    for (const auto& entry : collector.byDepth)
        trust->evaluated.insert(trust->evaluated.begin(), std::make_shared<SecCertificate>(entry.second));
    if (rc == 0 && flags == 0)
        *result = kSecTrustResultUnspecified;
    else
    {
        constexpr uint32_t kRecoverable = MBEDTLS_X509_BADCERT_EXPIRED | MBEDTLS_X509_BADCERT_FUTURE | MBEDTLS_X509_BADCERT_CN_MISMATCH | MBEDTLS_X509_BADCERT_NOT_TRUSTED;
        *result = flags != 0 && (flags & ~kRecoverable) == 0 ? kSecTrustResultRecoverableTrustFailure : kSecTrustResultFatalTrustFailure;
    }
    return errSecSuccess;
}

long SecTrustGetCertificateCount(const SecTrustRef& trust)
{
    if (!trust)
        return 0;
    return (long)(trust->evaluated.empty() ? trust->given.size() : trust->evaluated.size());
}

SecCertificateRef SecTrustGetCertificateAtIndex(const SecTrustRef& trust, long index)
{
    if (!trust || index < 0 || index >= SecTrustGetCertificateCount(trust))
        return nullptr;
    return trust->evaluated.empty() ? trust->given[(size_t)index] : trust->evaluated[(size_t)index];
}
} // namespace host::net
