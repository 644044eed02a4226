#pragma once
// A test CA made fresh with mbedTLS's certificate writer: a root, a "localhost" leaf it
// signed, an expired "localhost" leaf, a leaf for another host, and an attacker's
// self-signed "localhost" certificate no bundle trusts. Keys are P-256.
#include <string>
#include <vector>

struct TestCertificate
{
    std::string certificatePem;
    std::string keyPem;
    std::vector<unsigned char> der;
};

class TestCertificateAuthority
{
public:
    TestCertificateAuthority();

    const TestCertificate& Root() const { return m_Root; }
    const TestCertificate& Localhost() const { return m_Localhost; }
    const TestCertificate& ExpiredLocalhost() const { return m_Expired; }
    const TestCertificate& OtherHost() const { return m_OtherHost; }
    const TestCertificate& AttackerRoot() const { return m_Attacker; }

    // The root alone as a PEM bundle at `path`.
    void WriteBundle(const std::string& path) const;

private:
    TestCertificate m_Root;
    TestCertificate m_Localhost;
    TestCertificate m_Expired;
    TestCertificate m_OtherHost;
    TestCertificate m_Attacker;
};
