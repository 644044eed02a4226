#pragma once
// The TLS function table the runtime's secure sockets call: error states, keys, certificate
// lists, verification, client and server contexts over caller I/O, random bytes. The engine
// fills it once and hands it over with InstallTlsInterface; the runtime only keeps it.
#include <cstddef>
#include <cstdint>

struct TlsKey;
struct TlsCertList;
struct TlsContext;

// Keys, certificates and lists by address; kTlsInvalidRef for none.
typedef uint64_t TlsRef;
constexpr TlsRef kTlsInvalidRef = 1;

constexpr uint32_t kTlsErrorStateMagic = 0x06CBFAC7;
struct TlsErrorState
{
    uint32_t magic;
    uint32_t code;
    uint64_t detail;
};

enum TlsErrorCode : uint32_t
{
    kTlsSuccess = 0,
    kTlsInvalidArgument = 1,
    kTlsInvalidFormat = 2,
    kTlsInvalidPassword = 3,
    kTlsInvalidState = 4,
    kTlsBufferTooSmall = 5,
    kTlsInternalError = 7,
    kTlsRandomGeneratorFailure = 9,
    kTlsStreamClosed = 10,
    kTlsWouldBlock = 0x100001,
    kTlsVerifyCallbackError = 0x100004,
};

// Verification results: bits, or one of the two whole values.
enum TlsVerifyResult : uint32_t
{
    kTlsVerifySuccess = 0,
    kTlsVerifyExpired = 0x1,
    kTlsVerifyRevoked = 0x2,
    kTlsVerifyNameMismatch = 0x4,
    kTlsVerifyNotTrusted = 0x8,
    kTlsVerifyOtherFailure = 0x08000000,
    kTlsVerifyNotDone = 0x80000000,
    kTlsVerifyFatal = 0xFFFFFFFF,
};

// 0 TLS 1.0, 1 TLS 1.1, 2 TLS 1.2, 3 anything else.
enum TlsProtocol : uint32_t
{
    kTlsProtocolTls10 = 0,
    kTlsProtocolTls11 = 1,
    kTlsProtocolTls12 = 2,
    kTlsProtocolOther = 3,
};
struct TlsProtocolRange
{
    uint32_t min;
    uint32_t max;
};
constexpr uint32_t kTlsInvalidCipherSuite = 0xFFFFFF;

typedef size_t TlsIoCallback(void* userData, uint8_t* buffer, size_t length, TlsErrorState* state);
struct TlsIoCallbacks
{
    TlsIoCallback* read;
    TlsIoCallback* write;
    void* userData;
};
typedef uint32_t TlsVerifyCertificateCallback(void* userData, TlsRef certificate, uint32_t result, TlsErrorState* state);
typedef uint32_t TlsVerifyCallback(void* userData, TlsRef chain, TlsErrorState* state);
typedef void TlsCertificateCallback(void* userData, TlsContext* context, const char* serverName, size_t nameLength, const TlsRef* acceptedNames, size_t acceptedCount,
                                    TlsRef* chain, TlsRef* key, TlsErrorState* state);
typedef void TlsTraceCallback(void* userData, TlsContext* context, const char* text, size_t length);

struct TlsInterface
{
    uint64_t invalidRef;
    TlsProtocolRange defaultProtocolRange;
    TlsErrorState (*TlsErrorStateCreate)();
    void (*TlsErrorStateRaise)(TlsErrorState* state, uint32_t code);
    TlsRef (*TlsKeyGetRef)(TlsKey* key, TlsErrorState* state);
    TlsKey* (*TlsKeyParseDer)(const uint8_t* data, size_t length, const char* passphrase, size_t passphraseLength, TlsErrorState* state);
    TlsKey* (*TlsKeyParsePem)(const char* text, size_t length, const char* passphrase, size_t passphraseLength, TlsErrorState* state);
    void (*TlsKeyFree)(TlsKey* key);
    size_t (*TlsCertExportDer)(TlsRef certificate, uint8_t* buffer, size_t size, TlsErrorState* state);
    TlsRef (*TlsCertListGetRef)(TlsCertList* list, TlsErrorState* state);
    TlsRef (*TlsCertListGetCert)(TlsRef list, size_t index, TlsErrorState* state);
    TlsCertList* (*TlsCertListCreate)(TlsErrorState* state);
    void (*TlsCertListAppend)(TlsCertList* list, TlsRef certificate, TlsErrorState* state);
    void (*TlsCertListAppendDer)(TlsCertList* list, const uint8_t* data, size_t length, TlsErrorState* state);
    size_t (*TlsCertListAppendPem)(TlsCertList* list, const char* text, size_t length, TlsErrorState* state);
    void (*TlsCertListFree)(TlsCertList* list);
    uint32_t (*TlsVerifyWithSystemTrust)(TlsRef chain, const char* name, size_t nameLength, TlsVerifyCertificateCallback* callback, void* userData, TlsErrorState* state);
    uint32_t (*TlsVerifyWithTrustList)(TlsRef chain, TlsRef trust, const char* name, size_t nameLength, TlsVerifyCertificateCallback* callback, void* userData,
                                       TlsErrorState* state);
    TlsContext* (*TlsCreateServerContext)(TlsProtocolRange range, const TlsIoCallbacks* io, TlsRef chain, TlsRef key, TlsErrorState* state);
    TlsContext* (*TlsCreateClientContext)(TlsProtocolRange range, const TlsIoCallbacks* io, const char* serverName, size_t nameLength, TlsErrorState* state);
    void (*TlsRequireClientCertificate)(TlsContext* context, TlsRef trust, TlsErrorState* state);
    void (*TlsSetCertificateCallback)(TlsContext* context, TlsCertificateCallback* callback, void* userData, TlsErrorState* state);
    void (*TlsSetTraceCallback)(TlsContext* context, TlsTraceCallback* callback, void* userData, TlsErrorState* state);
    void (*TlsSetVerifyCallback)(TlsContext* context, TlsVerifyCallback* callback, void* userData, TlsErrorState* state);
    void (*TlsSetCipherSuites)(TlsContext* context, const uint32_t* suites, size_t count, TlsErrorState* state);
    uint32_t (*TlsGetCipherSuite)(TlsContext* context, TlsErrorState* state);
    uint32_t (*TlsGetProtocol)(TlsContext* context, TlsErrorState* state);
    uint32_t (*TlsProcessHandshake)(TlsContext* context, TlsErrorState* state);
    size_t (*TlsRead)(TlsContext* context, uint8_t* buffer, size_t length, TlsErrorState* state);
    size_t (*TlsWrite)(TlsContext* context, const uint8_t* data, size_t length, TlsErrorState* state);
    void (*TlsNotifyClose)(TlsContext* context, TlsErrorState* state);
    void (*TlsFreeContext)(TlsContext* context);
    void (*TlsRandomBytes)(uint8_t* buffer, size_t length, TlsErrorState* state);
};
static_assert(sizeof(TlsInterface) == 16 + 31 * sizeof(void*), "two values, then 31 functions");

namespace vexrt
{
// Keeps the table for the process (null takes it back); nothing here opens sockets yet.
void InstallTlsInterface(const TlsInterface* table);
const TlsInterface* GetTlsInterface();
} // namespace vexrt
