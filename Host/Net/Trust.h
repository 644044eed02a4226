#pragma once
// Certificates, trust policies and trust evaluation: a server's chain is checked against
// the anchors of the CA bundle (GetCABundlePath), with the server's name for TLS.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Host/Net/UrlRequest.h"

namespace host::net
{
typedef int32_t OSStatus;
constexpr OSStatus errSecSuccess = 0;
constexpr OSStatus errSecParam = -50;

enum SecTrustResultType : uint32_t
{
    kSecTrustResultInvalid = 0,
    kSecTrustResultProceed = 1,
    kSecTrustResultDeny = 3,
    kSecTrustResultUnspecified = 4,
    kSecTrustResultRecoverableTrustFailure = 5,
    kSecTrustResultFatalTrustFailure = 6,
    kSecTrustResultOtherError = 7,
};

class SecCertificate
{
public:
    explicit SecCertificate(NSData der) : m_Der(std::move(der)) {}
    const NSData& Der() const { return m_Der; }

private:
    NSData m_Der;
};
typedef std::shared_ptr<const SecCertificate> SecCertificateRef;

// Null when the bytes are not one DER certificate.
SecCertificateRef SecCertificateCreateWithData(const NSData& der);
NSData SecCertificateCopyData(const SecCertificateRef& certificate);

struct SecPolicy
{
    // Empty for the basic X.509 policy: the chain alone is judged, not a server's name.
    std::string serverName;
};
typedef std::shared_ptr<const SecPolicy> SecPolicyRef;
SecPolicyRef SecPolicyCreateBasicX509();
SecPolicyRef SecPolicyCreateSSL(bool server, const std::string& hostname);

class SecTrust;
typedef std::shared_ptr<SecTrust> SecTrustRef;

// A bundle of the system holds a few hundred kilobytes; a file past this is not a bundle.
constexpr size_t kMaxCABundleBytes = size_t(16) << 20;
// Reads and parses a bundle now, for a switch checked where it is given: false with
// "<path>: <why>" when it cannot be read, is not a file, is past the ceiling or holds no
// certificate. Its anchors serve the next evaluations against that path.
bool CheckCABundle(const std::string& path, std::string* error);

// The leaf first, then the certificates that may lead to an anchor.
OSStatus SecTrustCreateWithCertificates(const std::vector<SecCertificateRef>& certificates, const SecPolicyRef& policy, SecTrustRef* trust);
// Proceed never comes from the bundle (it stands for an explicit user choice): a chain to one
// of its anchors is unspecified; expiry, another name or an unknown root are recoverable;
// anything else fatal.
OSStatus SecTrustEvaluate(const SecTrustRef& trust, SecTrustResultType* result);
// The chain as evaluated (leaf to anchor) once evaluated, else the certificates given.
long SecTrustGetCertificateCount(const SecTrustRef& trust);
SecCertificateRef SecTrustGetCertificateAtIndex(const SecTrustRef& trust, long index);
} // namespace host::net
