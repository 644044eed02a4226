#include "Tests/Fixtures/TestCertificateAuthority.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/oid.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

namespace
{
struct Random
{
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    Random()
    {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        if (mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0) != 0)
            throw std::runtime_error("test CA: no random generator");
    }
    ~Random()
    {
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
};

struct Key
{
    mbedtls_pk_context pk;
    explicit Key(Random& random)
    {
        mbedtls_pk_init(&pk);
        if (mbedtls_pk_setup(&pk, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) != 0 ||
            mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(pk), mbedtls_ctr_drbg_random, &random.drbg) != 0)
            throw std::runtime_error("test CA: key generation failed");
    }
    ~Key() { mbedtls_pk_free(&pk); }
    std::string Pem()
    {
        unsigned char buffer[2048];
        if (mbedtls_pk_write_key_pem(&pk, buffer, sizeof buffer) != 0)
            throw std::runtime_error("test CA: key export failed");
        return (const char*)buffer;
    }
};

struct Request
{
    const char* subject;
    const char* issuer;
    const char* notBefore;
    const char* notAfter;
    bool authority;
    // The one DNS name of the subject-alternative-name extension, or none.
    const char* dnsName;
    int serial;
};

TestCertificate Write(Random& random, const Request& r, Key& subjectKey, Key& issuerKey)
{
    mbedtls_x509write_cert writer;
    mbedtls_x509write_crt_init(&writer);
    mbedtls_mpi serial;
    mbedtls_mpi_init(&serial);
    mbedtls_mpi_lset(&serial, r.serial);
    bool ok = mbedtls_x509write_crt_set_serial(&writer, &serial) == 0;
    mbedtls_x509write_crt_set_version(&writer, MBEDTLS_X509_CRT_VERSION_3);
    mbedtls_x509write_crt_set_md_alg(&writer, MBEDTLS_MD_SHA256);
    mbedtls_x509write_crt_set_subject_key(&writer, &subjectKey.pk);
    mbedtls_x509write_crt_set_issuer_key(&writer, &issuerKey.pk);
    ok = ok && mbedtls_x509write_crt_set_subject_name(&writer, r.subject) == 0;
    ok = ok && mbedtls_x509write_crt_set_issuer_name(&writer, r.issuer) == 0;
    ok = ok && mbedtls_x509write_crt_set_validity(&writer, r.notBefore, r.notAfter) == 0;
    ok = ok && mbedtls_x509write_crt_set_basic_constraints(&writer, r.authority ? 1 : 0, -1) == 0;
    ok = ok && mbedtls_x509write_crt_set_subject_key_identifier(&writer) == 0;
    ok = ok && mbedtls_x509write_crt_set_authority_key_identifier(&writer) == 0;
    if (r.dnsName)
    {
        // SEQUENCE { [2] IA5String name }.
        const size_t n = std::strlen(r.dnsName);
        std::vector<unsigned char> san = {0x30, (unsigned char)(n + 2), 0x82, (unsigned char)n};
        san.insert(san.end(), r.dnsName, r.dnsName + n);
        ok = ok && mbedtls_x509write_crt_set_extension(&writer, MBEDTLS_OID_SUBJECT_ALT_NAME, MBEDTLS_OID_SIZE(MBEDTLS_OID_SUBJECT_ALT_NAME), 0, san.data(), san.size()) == 0;
    }
    unsigned char pem[4096];
    ok = ok && mbedtls_x509write_crt_pem(&writer, pem, sizeof pem, mbedtls_ctr_drbg_random, &random.drbg) == 0;
    mbedtls_mpi_free(&serial);
    mbedtls_x509write_crt_free(&writer);
    if (!ok)
        throw std::runtime_error(std::string("test CA: cannot write ") + r.subject);

    TestCertificate made;
    made.certificatePem = (const char*)pem;
    made.keyPem = subjectKey.Pem();
    mbedtls_x509_crt parsed;
    mbedtls_x509_crt_init(&parsed);
    if (mbedtls_x509_crt_parse(&parsed, (const unsigned char*)made.certificatePem.c_str(), made.certificatePem.size() + 1) != 0)
        throw std::runtime_error("test CA: written certificate does not parse");
    made.der.assign(parsed.raw.p, parsed.raw.p + parsed.raw.len);
    mbedtls_x509_crt_free(&parsed);
    return made;
}
} // namespace

TestCertificateAuthority::TestCertificateAuthority()
{
    Random random;
    Key rootKey(random), leafKey(random), attackerKey(random);
    const char* root = "CN=Brellix Test Root,O=Brellix Tests";
    m_Root = Write(random, {root, root, "20200101000000", "20491231235959", true, nullptr, 1}, rootKey, rootKey);
    m_Localhost = Write(random, {"CN=localhost", root, "20200101000000", "20491231235959", false, "localhost", 2}, leafKey, rootKey);
    m_Expired = Write(random, {"CN=localhost", root, "20000101000000", "20010101000000", false, "localhost", 3}, leafKey, rootKey);
    m_OtherHost = Write(random, {"CN=other.example", root, "20200101000000", "20491231235959", false, "other.example", 4}, leafKey, rootKey);
    m_Attacker = Write(random, {"CN=localhost", "CN=localhost", "20200101000000", "20491231235959", true, "localhost", 5}, attackerKey, attackerKey);
}

void TestCertificateAuthority::WriteBundle(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << m_Root.certificatePem;
}
