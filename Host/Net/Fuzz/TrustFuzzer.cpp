// Feeds arbitrary bytes to certificate reading: the first piece as a CA bundle file (PEM or
// DER, checked as the switch is), the others as a server's DER chain, leaf first, which is then
// judged against that bundle for a server name.
#include <cstdint>
#include <cstdlib>
#include "Host/Net/NetSettings.h"
#include "Host/Net/Trust.h"
#include "Tests/Fixtures/FuzzInput.h"

using namespace host::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> pieces = SplitFuzzInput(data, size, 5);
    const std::string bundle = WriteFuzzFile(reinterpret_cast<const uint8_t*>(pieces[0].data()), pieces[0].size(), ".pem");
    std::string why;
    if (!CheckCABundle(bundle, &why) && why.rfind(bundle + ": ", 0) != 0)
        std::abort();
    SetCABundlePath(bundle);

    std::vector<SecCertificateRef> chain;
    for (size_t i = 1; i < pieces.size(); ++i)
        if (SecCertificateRef certificate = SecCertificateCreateWithData(NSData(pieces[i].begin(), pieces[i].end())))
        {
            if (SecCertificateCopyData(certificate) != NSData(pieces[i].begin(), pieces[i].end()))
                std::abort();
            chain.push_back(certificate);
        }
    SecTrustRef trust;
    if (chain.empty() || SecTrustCreateWithCertificates(chain, SecPolicyCreateSSL(true, "localhost"), &trust) != errSecSuccess)
        return 0;
    SecTrustResultType result = kSecTrustResultInvalid;
    SecTrustEvaluate(trust, &result);
    if (result == kSecTrustResultProceed)
        std::abort();
    const long count = SecTrustGetCertificateCount(trust);
    for (long i = 0; i < count; ++i)
        if (!SecTrustGetCertificateAtIndex(trust, i))
            std::abort();
    return 0;
}
