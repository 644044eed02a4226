#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <string>
#include "Host/Net/NetSettings.h"
#include "Host/Net/Tests/SharedTestTrust.h"
#include "Modules/TLS/TLSModule.h"

namespace
{
const TestCertificateAuthority& Authority() { return SharedTestTrust::Get().authority; }

struct ErrorState : TlsErrorState
{
    ErrorState() : TlsErrorState(TlsErrorStateCreate()) {}
};

struct ListDeleter
{
    void operator()(TlsCertList* list) const { TlsCertListFree(list); }
};
typedef std::unique_ptr<TlsCertList, ListDeleter> List;

List ListOfPem(const std::string& pem)
{
    ErrorState state;
    List list(TlsCertListCreate(&state));
    TlsCertListAppendPem(list.get(), pem.data(), pem.size(), &state);
    EXPECT_EQ(state.code, kTlsSuccess);
    return list;
}
TlsRef Ref(TlsCertList* list)
{
    ErrorState state;
    return TlsCertListGetRef(list, &state);
}
} // namespace

TEST(TlsErrorStates, TheFirstErrorStays)
{
    TlsErrorState state = TlsErrorStateCreate();
    EXPECT_EQ(state.magic, 0x06CBFAC7u);
    TlsErrorStateRaise(&state, kTlsInvalidFormat);
    TlsErrorStateRaise(&state, kTlsInternalError);
    EXPECT_EQ(state.code, kTlsInvalidFormat);
    TlsErrorStateRaise(nullptr, kTlsInvalidFormat);
    // An operation given a raised state does nothing.
    EXPECT_EQ(TlsCertListCreate(&state), nullptr);
}

TEST(TlsPem, TheFirstBlockDecodesWithItsLabel)
{
    const struct
    {
        const char* name;
        std::string text;
        std::vector<uint8_t> bytes;
        const char* label;
        uint32_t code;
    } cases[] = {
        // "AAECAw==" is the bytes 0, 1, 2, 3; "/w==" is 0xFF.
        {"one block", "-----BEGIN TEST-----\nAAECAw==\n-----END TEST-----\n", {0, 1, 2, 3}, "TEST", kTlsSuccess},
        {"text around", "before\n-----BEGIN A B-----\r\n/w==\r\n-----END A B-----\nafter", {0xFF}, "A B", kTlsSuccess},
        {"second ignored", "-----BEGIN X-----\n/w==\n-----END X-----\n-----BEGIN Y-----\nAAECAw==\n-----END Y-----\n", {0xFF}, "X", kTlsSuccess},
        {"too short", "-----BEGIN X-----\nAA\n-----END X-----\n", {}, "X", kTlsInvalidArgument},
        {"bad character", "-----BEGIN X-----\nAA*A\n-----END X-----\n", {}, "X", kTlsInvalidFormat},
        {"no begin", "-----END X-----\n", {}, "", kTlsInvalidFormat},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ErrorState state;
        uint8_t out[16];
        char label[33] = "";
        const size_t size = TlsDecodePem(out, sizeof out, c.text.data(), c.text.size(), label, &state);
        EXPECT_EQ(state.code, c.code);
        EXPECT_EQ(std::vector<uint8_t>(out, out + size), c.bytes);
        EXPECT_STREQ(label, c.label);
    }
    ErrorState small;
    uint8_t one[1];
    const std::string four = "-----BEGIN X-----\nAAECAw==\n-----END X-----\n";
    EXPECT_EQ(TlsDecodePem(one, sizeof one, four.data(), four.size(), nullptr, &small), 0u);
    EXPECT_EQ(small.code, kTlsBufferTooSmall);
}

TEST(TlsKeys, PemKeysParseAndDamagedOnesAreRefused)
{
    const std::string pem = Authority().Localhost().keyPem;
    ErrorState ok;
    TlsKey* key = TlsKeyParsePem(pem.data(), pem.size(), nullptr, 0, &ok);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(TlsKeyGetRef(key, &ok), (TlsRef)(uintptr_t)key);
    TlsKeyFree(key);

    const struct
    {
        const char* name;
        std::string text;
        uint32_t code;
    } cases[] = {
        {"no block", "just text", kTlsInvalidFormat},
        {"empty block", "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n", kTlsInvalidFormat},
        {"bad base64", "-----BEGIN PRIVATE KEY-----\n@@@@####\n-----END PRIVATE KEY-----\n", kTlsInvalidFormat},
        {"not a key", "-----BEGIN PRIVATE KEY-----\nAAAAAAAA\n-----END PRIVATE KEY-----\n", kTlsInvalidFormat},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ErrorState state;
        EXPECT_EQ(TlsKeyParsePem(c.text.data(), c.text.size(), nullptr, 0, &state), nullptr);
        EXPECT_EQ(state.code, c.code);
    }
    ErrorState empty;
    EXPECT_EQ(TlsKeyParseDer(nullptr, 0, nullptr, 0, &empty), nullptr);
    EXPECT_EQ(empty.code, kTlsInvalidArgument);
    EXPECT_STREQ(GetTlsDefaultKeyPassphraseOption().GetKey(), "tls-default-key-passphrase");
    EXPECT_EQ(std::string(GetTlsDefaultKeyPassphraseOption().GetDefault()).size(), 36u);
}

// A P-256 key stored as encrypted PKCS#8 (PBES2: PBKDF2 with HMAC-SHA1 over 16 rounds, 3DES-CBC)
// under the setting's default pass phrase, as an older build's tools wrote them.
const uint8_t kKeyUnderTheDefaultPassPhrase[] = {
    0x30, 0x81, 0xd4, 0x30, 0x3f, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7,
    0x0d, 0x01, 0x05, 0x0d, 0x30, 0x32, 0x30, 0x1a, 0x06, 0x09, 0x2a, 0x86,
    0x48, 0x86, 0xf7, 0x0d, 0x01, 0x05, 0x0c, 0x30, 0x0d, 0x04, 0x08, 0x71,
    0x72, 0x79, 0xfe, 0xff, 0xfb, 0x16, 0xb6, 0x02, 0x01, 0x10, 0x30, 0x14,
    0x06, 0x08, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x03, 0x07, 0x04, 0x08,
    0x92, 0xef, 0x46, 0x1d, 0xf9, 0xa1, 0x29, 0x38, 0x04, 0x81, 0x90, 0x69,
    0xea, 0xf3, 0x35, 0x97, 0x60, 0xf4, 0xb7, 0xea, 0x7e, 0x2c, 0x27, 0x58,
    0x97, 0x44, 0x4a, 0x1b, 0xbe, 0xc6, 0x20, 0xa4, 0x00, 0x67, 0x00, 0xa5,
    0xbe, 0x1e, 0xb6, 0xb0, 0xeb, 0xa5, 0x91, 0xcf, 0x98, 0x11, 0x25, 0xc5,
    0x46, 0xf9, 0xd8, 0xa6, 0x89, 0x46, 0x9d, 0x03, 0xe9, 0x48, 0xba, 0xdb,
    0x34, 0xa2, 0x2a, 0xb2, 0x44, 0xa2, 0x4a, 0xe5, 0x8e, 0x68, 0x70, 0xdb,
    0xa9, 0xfc, 0x36, 0x65, 0xad, 0x8f, 0x62, 0x53, 0x24, 0xfc, 0x37, 0xcf,
    0x3f, 0x9f, 0x69, 0xf3, 0x77, 0xde, 0xef, 0x22, 0xb0, 0xe6, 0x64, 0xb8,
    0x73, 0x78, 0x82, 0x87, 0x85, 0x58, 0x4b, 0xf8, 0x00, 0x7c, 0x7e, 0x9f,
    0xac, 0xb7, 0x14, 0xef, 0x8a, 0x46, 0x74, 0xa8, 0x66, 0xb9, 0x05, 0xaf,
    0x7c, 0x4b, 0x71, 0x4e, 0x48, 0x8b, 0x5c, 0x68, 0x90, 0x7f, 0x24, 0x6b,
    0x31, 0xd1, 0x27, 0x57, 0xc1, 0x12, 0xb4, 0xb1, 0x79, 0xae, 0x49, 0x98,
    0x5d, 0xf1, 0xab, 0xd1, 0x1c, 0xe2, 0x9d, 0x12, 0x31, 0x3b, 0x5e};

TEST(TlsKeys, AKeyEncryptedUnderTheDefaultPassPhraseOpensWithoutOne)
{
    const std::string defaultPhrase = GetTlsDefaultKeyPassphraseOption().GetDefault();
    const struct
    {
        const char* name;
        const char* phrase;
        uint32_t code;
    } cases[] = {
        {"no pass phrase", nullptr, kTlsSuccess},
        {"the default given", defaultPhrase.c_str(), kTlsSuccess},
        {"another pass phrase", "6b3f2c91-84a7-4e0d-b5c2-19f0d7ae3c59", kTlsInvalidPassword},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ErrorState state;
        TlsKey* key = TlsKeyParseDer(kKeyUnderTheDefaultPassPhrase, sizeof kKeyUnderTheDefaultPassPhrase, c.phrase, c.phrase ? std::strlen(c.phrase) : 0, &state);
        EXPECT_EQ(state.code, c.code);
        EXPECT_EQ(key != nullptr, c.code == kTlsSuccess);
        TlsKeyFree(key);
    }
}

TEST(TlsCertificateLists, PemBlocksAreCountedAndADamagedOneIsReported)
{
    const std::string root = Authority().Root().certificatePem, leaf = Authority().Localhost().certificatePem, other = Authority().OtherHost().certificatePem;
    {
        ErrorState state;
        List list(TlsCertListCreate(&state));
        const std::string three = root + leaf + other;
        EXPECT_EQ(TlsCertListAppendPem(list.get(), three.data(), three.size(), &state), 3u);
        EXPECT_EQ(state.code, kTlsSuccess);
        const TlsRef second = TlsCertListGetCert(Ref(list.get()), 1, &state);
        ASSERT_NE(second, kTlsInvalidRef);
        EXPECT_EQ(TlsCertListGetCert(Ref(list.get()), 3, &state), kTlsInvalidRef);
        EXPECT_EQ(state.code, kTlsSuccess) << "past the end raises nothing";
        // The DER of the second is the leaf's, and a buffer a byte short is refused.
        const std::vector<unsigned char>& der = Authority().Localhost().der;
        EXPECT_EQ(TlsCertExportDer(second, nullptr, 0, &state), der.size());
        std::vector<uint8_t> out(der.size());
        EXPECT_EQ(TlsCertExportDer(second, out.data(), out.size(), &state), der.size());
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end()), der);
        EXPECT_EQ(TlsCertExportDer(second, out.data(), out.size() - 1, &state), 0u);
        EXPECT_EQ(state.code, kTlsBufferTooSmall);
    }
    {
        // The second block's base64 is cut short: two append, the error is the second's.
        std::string damaged = leaf;
        damaged.replace(damaged.find('\n') + 5, 3, "!!!");
        const std::string three = root + damaged + other;
        ErrorState state;
        List list(TlsCertListCreate(&state));
        EXPECT_EQ(TlsCertListAppendPem(list.get(), three.data(), three.size(), &state), 2u);
        EXPECT_EQ(state.code, kTlsInvalidFormat);
    }
    const struct
    {
        const char* name;
        std::string text;
        uint32_t code;
    } empties[] = {{"white space", " \t\r\n\v\f ", kTlsSuccess}, {"other text", "  no certificates here\n", kTlsInvalidFormat}};
    for (const auto& c : empties)
    {
        SCOPED_TRACE(c.name);
        ErrorState state;
        List list(TlsCertListCreate(&state));
        EXPECT_EQ(TlsCertListAppendPem(list.get(), c.text.data(), c.text.size(), &state), 0u);
        EXPECT_EQ(state.code, c.code);
    }
    ErrorState state;
    const std::vector<unsigned char>& der = Authority().Root().der;
    List fromDer(TlsCertListFromDer(der.data(), der.size(), &state));
    ASSERT_TRUE(fromDer);
    const uint8_t garbage[] = {0x30, 0x03, 0x01, 0x01, 0xFF};
    EXPECT_EQ(TlsCertListFromDer(garbage, sizeof garbage, &state), nullptr);
    EXPECT_EQ(state.code, kTlsInvalidFormat);
}

TEST(TlsVerification, ChainsAreJudgedAgainstATrustListOrTheCaBundle)
{
    List trust = ListOfPem(Authority().Root().certificatePem);
    const struct
    {
        const char* name;
        const TestCertificate& leaf;
        const char* host;
        uint32_t againstList;
        uint32_t againstBundle;
    } cases[] = {
        {"leaf", Authority().Localhost(), "localhost", kTlsVerifySuccess, kTlsVerifySuccess},
        {"other name", Authority().Localhost(), "elsewhere.test", kTlsVerifyNameMismatch, kTlsVerifyNameMismatch},
        {"expired", Authority().ExpiredLocalhost(), "localhost", kTlsVerifyExpired, kTlsVerifyNotTrusted},
        // A self-signed chain must not vouch for itself.
        {"attacker", Authority().AttackerRoot(), "localhost", kTlsVerifyNotTrusted, kTlsVerifyNotTrusted},
    };
    host::net::SetCABundlePath(SharedTestTrust::Get().bundlePath);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        List chain = ListOfPem(c.leaf.certificatePem);
        ErrorState state;
        EXPECT_EQ(TlsVerifyWithTrustList(Ref(chain.get()), Ref(trust.get()), c.host, std::strlen(c.host), nullptr, nullptr, &state), c.againstList);
        EXPECT_EQ(TlsVerifyWithSystemTrust(Ref(chain.get()), c.host, std::strlen(c.host), nullptr, nullptr, &state), c.againstBundle);
        EXPECT_EQ(state.code, kTlsSuccess);
    }
    host::net::SetCABundlePath("");

    // A callback sees each certificate and decides.
    List chain = ListOfPem(Authority().Localhost().certificatePem);
    int calls = 0;
    auto refuseAll = [](void* data, TlsRef, uint32_t, TlsErrorState*) -> uint32_t {
        ++*static_cast<int*>(data);
        return kTlsVerifyOtherFailure;
    };
    ErrorState state;
    EXPECT_EQ(TlsVerifyWithTrustList(Ref(chain.get()), Ref(trust.get()), nullptr, ~size_t(0), refuseAll, &calls, &state), (uint32_t)kTlsVerifyOtherFailure);
    EXPECT_GE(calls, 1);
    EXPECT_EQ(TlsVerifyWithTrustList(kTlsInvalidRef, Ref(trust.get()), nullptr, 0, nullptr, nullptr, &state), (uint32_t)kTlsVerifyFatal);
    EXPECT_EQ(state.code, kTlsInvalidArgument);
}

namespace
{
// One direction of a connection in memory; an empty pipe answers "would block".
struct Pipe
{
    std::deque<uint8_t> bytes;
};
struct Endpoint
{
    Pipe* in;
    Pipe* out;
};
size_t ReadPipe(void* data, uint8_t* buffer, size_t length, TlsErrorState* state)
{
    Pipe& pipe = *static_cast<Endpoint*>(data)->in;
    if (pipe.bytes.empty())
    {
        TlsErrorStateRaise(state, kTlsWouldBlock);
        return 0;
    }
    const size_t count = std::min(length, pipe.bytes.size());
    std::copy(pipe.bytes.begin(), pipe.bytes.begin() + count, buffer);
    pipe.bytes.erase(pipe.bytes.begin(), pipe.bytes.begin() + count);
    return count;
}
size_t WritePipe(void* data, uint8_t* buffer, size_t length, TlsErrorState* state)
{
    Pipe& pipe = *static_cast<Endpoint*>(data)->out;
    pipe.bytes.insert(pipe.bytes.end(), buffer, buffer + length);
    return length;
}

struct ContextDeleter
{
    void operator()(TlsContext* context) const { TlsFreeContext(context); }
};
typedef std::unique_ptr<TlsContext, ContextDeleter> Context;

class TlsContextTest : public ::testing::Test
{
protected:
    void SetUp() override { host::net::SetCABundlePath(SharedTestTrust::Get().bundlePath); }
    void TearDown() override
    {
        host::net::SetCABundlePath("");
        TlsKeyFree(m_Key);
    }

    // A server with the certificate and a client for "localhost" over the two pipes.
    void Connect(const TestCertificate& certificate)
    {
        ErrorState state;
        m_Chain = ListOfPem(certificate.certificatePem);
        m_Key = TlsKeyParsePem(certificate.keyPem.data(), certificate.keyPem.size(), nullptr, 0, &state);
        const TlsIoCallbacks serverIo{&ReadPipe, &WritePipe, &m_ServerEnd}, clientIo{&ReadPipe, &WritePipe, &m_ClientEnd};
        const TlsProtocolRange range = GetTlsInterfaceTable().defaultProtocolRange;
        m_Server.reset(TlsCreateServerContext(range, &serverIo, Ref(m_Chain.get()), TlsKeyGetRef(m_Key, &state), &state));
        m_Client.reset(TlsCreateClientContext(range, &clientIo, "localhost", 9, &state));
        ASSERT_EQ(state.code, kTlsSuccess);
        ASSERT_TRUE(m_Server && m_Client);
    }
    // Steps both sides in turn until neither moves; each step's would-block is expected.
    void Handshake(uint32_t& clientResult, uint32_t& clientError)
    {
        clientError = kTlsSuccess;
        for (int round = 0; round < 20; ++round)
        {
            ErrorState client, server;
            clientResult = TlsProcessHandshake(m_Client.get(), &client);
            TlsProcessHandshake(m_Server.get(), &server);
            if (client.code != kTlsSuccess && client.code != kTlsWouldBlock)
            {
                clientError = client.code;
                return;
            }
            if (client.code == kTlsSuccess && server.code == kTlsSuccess)
                return;
        }
    }

    Pipe m_ToServer, m_ToClient;
    Endpoint m_ServerEnd{&m_ToServer, &m_ToClient}, m_ClientEnd{&m_ToClient, &m_ToServer};
    List m_Chain;
    TlsKey* m_Key = nullptr;
    Context m_Server, m_Client;
};
} // namespace

TEST_F(TlsContextTest, AClientAndAServerAgreeTalkAndClose)
{
    Connect(Authority().Localhost());
    ErrorState early;
    EXPECT_EQ(TlsProcessHandshake(m_Client.get(), &early), (uint32_t)kTlsVerifyNotDone);
    EXPECT_EQ(early.code, kTlsWouldBlock) << "nothing from the server yet";
    uint8_t buffer[64];
    ErrorState notReady;
    EXPECT_EQ(TlsRead(m_Client.get(), buffer, sizeof buffer, &notReady), 0u);
    EXPECT_EQ(notReady.code, kTlsInvalidState);

    uint32_t result = 0, error = 0;
    Handshake(result, error);
    ASSERT_EQ(error, kTlsSuccess);
    EXPECT_EQ(result, kTlsVerifySuccess);
    ErrorState state;
    const uint32_t suite = TlsGetCipherSuite(m_Client.get(), &state);
    EXPECT_NE(suite, kTlsInvalidCipherSuite);
    EXPECT_EQ(TlsGetCipherSuite(m_Server.get(), &state), suite);
    EXPECT_EQ(TlsGetProtocol(m_Client.get(), &state), kTlsProtocolTls12);

    EXPECT_EQ(TlsWrite(m_Client.get(), (const uint8_t*)"ping", 4, &state), 4u);
    EXPECT_EQ(TlsRead(m_Server.get(), buffer, sizeof buffer, &state), 4u);
    EXPECT_EQ(std::string((char*)buffer, 4), "ping");
    ErrorState nothing;
    EXPECT_EQ(TlsRead(m_Server.get(), buffer, sizeof buffer, &nothing), 0u);
    EXPECT_EQ(nothing.code, kTlsWouldBlock);

    TlsNotifyClose(m_Client.get(), &state);
    ASSERT_EQ(state.code, kTlsSuccess);
    for (int read = 0; read < 2; ++read)
    {
        ErrorState closed;
        EXPECT_EQ(TlsRead(m_Server.get(), buffer, sizeof buffer, &closed), 0u);
        EXPECT_EQ(closed.code, kTlsStreamClosed);
    }
}

TEST_F(TlsContextTest, AServerTheBundleDoesNotTrustIsRefused)
{
    Connect(Authority().AttackerRoot());
    uint32_t result = 0, error = 0;
    Handshake(result, error);
    EXPECT_EQ(error, kTlsInternalError);
    EXPECT_EQ(result, kTlsVerifyNotTrusted);
}

TEST_F(TlsContextTest, RangesAndCipherSuitesAreChecked)
{
    ErrorState state;
    const TlsIoCallbacks io{&ReadPipe, &WritePipe, &m_ClientEnd};
    EXPECT_EQ(TlsCreateClientContext(TlsProtocolRange{2, 1}, &io, "localhost", 9, &state), nullptr);
    EXPECT_EQ(state.code, kTlsInvalidArgument);
    ErrorState noWriter;
    const TlsIoCallbacks half{&ReadPipe, nullptr, &m_ClientEnd};
    EXPECT_EQ(TlsCreateClientContext(TlsProtocolRange{2, 2}, &half, "localhost", 9, &noWriter), nullptr);
    EXPECT_EQ(noWriter.code, kTlsInvalidArgument);

    Connect(Authority().Localhost());
    const uint32_t suites[] = {0xC02B, 0xFFFFFF};
    ErrorState refused;
    TlsSetCipherSuites(m_Client.get(), suites, 2, &refused);
    EXPECT_EQ(refused.code, kTlsInvalidArgument);
    ErrorState one;
    TlsSetCipherSuites(m_Client.get(), suites, 1, &one);
    EXPECT_EQ(one.code, kTlsSuccess);
    uint32_t result = 0, error = 0;
    Handshake(result, error);
    ASSERT_EQ(error, kTlsSuccess);
    ErrorState state2;
    EXPECT_EQ(TlsGetCipherSuite(m_Client.get(), &state2), 0xC02Bu);
}

TEST(TlsTable, TheTableHoldsTheDefaultsAndReachesTheManagedRuntime)
{
    const TlsInterface& table = GetTlsInterfaceTable();
    EXPECT_EQ(table.invalidRef, 1u);
    // TLS 1.2 at least: the older versions are not offered by default.
    EXPECT_EQ(table.defaultProtocolRange.min, kTlsProtocolTls12);
    EXPECT_EQ(table.defaultProtocolRange.max, kTlsProtocolTls12);
    EXPECT_EQ(table.TlsErrorStateCreate, &TlsErrorStateCreate);
    EXPECT_EQ(table.TlsVerifyWithSystemTrust, &TlsVerifyWithSystemTrust);
    EXPECT_EQ(table.TlsRandomBytes, &TlsRandomBytes);
    InitializeTLSModule();
    EXPECT_EQ(vexrt::GetTlsInterface(), &table);
    CleanupTLSModule();
    vexrt::InstallTlsInterface(nullptr);
}

TEST(TlsRandom, BytesComeInGeneratorRequestsAndANullBufferIsRefused)
{
    std::vector<uint8_t> first(2500, 0), second(2500, 0);
    ErrorState state;
    TlsRandomBytes(first.data(), first.size(), &state);
    TlsRandomBytes(second.data(), second.size(), &state);
    EXPECT_EQ(state.code, kTlsSuccess);
    EXPECT_NE(first, second);
    EXPECT_NE(std::count(first.begin() + 2048, first.end(), 0), 452) << "the last, short request is filled too";
    TlsRandomBytes(nullptr, 4, &state);
    EXPECT_EQ(state.code, kTlsInvalidArgument);
}
