#include "Modules/TLS/TLSModule.h"
#include <mbedtls/base64.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/debug.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>
#include "Host/Net/Trust.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleRegistry.h"

struct TlsKey
{
    mbedtls_pk_context pk;
};

// The first node is the list itself, so a list's reference is its first certificate's.
struct TlsCertList
{
    mbedtls_x509_crt chain;
};

struct TlsContext
{
    mbedtls_ssl_context ssl;
    mbedtls_ssl_config conf;
    mbedtls_x509_crt ownCertificates;
    mbedtls_pk_context ownKey;
    mbedtls_x509_crt clientTrust;
    TlsIoCallbacks io;
    char* serverName = nullptr;
    size_t serverNameLength = 0;
    TlsCertificateCallback* certificateCallback = nullptr;
    void* certificateUserData = nullptr;
    void* unusedCallback = nullptr;
    void* unusedUserData = nullptr;
    uint32_t verifyResult = kTlsVerifyNotDone;
    TlsVerifyCallback* verifyCallback = nullptr;
    void* verifyUserData = nullptr;
    TlsTraceCallback* traceCallback = nullptr;
    void* traceUserData = nullptr;
    TlsErrorState readState;
    TlsErrorState writeState;
    bool handshakeDone = false;
    bool closed = false;
    mbedtls_x509_crt* verifyingChain = nullptr;
    int* cipherSuites = nullptr;
    bool server = false;
};

namespace
{
// A temporary of `size` bytes: on the stack below 2000 bytes, else from the heap.
class TemporaryBuffer
{
public:
    explicit TemporaryBuffer(size_t size) : m_Data(size < sizeof m_Small ? m_Small : (uint8_t*)VX_MALLOC(kMemTempAlloc, size)) {}
    ~TemporaryBuffer()
    {
        if (m_Data != m_Small)
            VX_FREE(kMemTempAlloc, m_Data);
    }
    TemporaryBuffer(const TemporaryBuffer&) = delete;
    TemporaryBuffer& operator=(const TemporaryBuffer&) = delete;
    uint8_t* Data() { return m_Data; }

private:
    uint8_t m_Small[2000];
    uint8_t* m_Data;
};

bool IsValid(const TlsErrorState* state) { return state != nullptr && state->magic == kTlsErrorStateMagic && state->code == kTlsSuccess; }

void Raise(TlsErrorState* state, uint32_t code, int64_t detail = 0)
{
    if (state == nullptr || state->code != kTlsSuccess)
        return;
    state->code = code;
    state->detail = (uint64_t)detail;
}

struct ModuleState
{
    TlsCertList emptyTrust;
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context generator;
};
std::mutex s_StateLock;
ModuleState* s_State = nullptr;

ModuleState& State()
{
    std::lock_guard<std::mutex> lock(s_StateLock);
    if (s_State == nullptr)
    {
        s_State = VX_NEW(ModuleState, kMemSecure);
        mbedtls_x509_crt_init(&s_State->emptyTrust.chain);
        mbedtls_entropy_init(&s_State->entropy);
        mbedtls_ctr_drbg_init(&s_State->generator);
        mbedtls_ctr_drbg_seed(&s_State->generator, mbedtls_entropy_func, &s_State->entropy, nullptr, 0);
    }
    return *s_State;
}

void FreeModuleState()
{
    std::lock_guard<std::mutex> lock(s_StateLock);
    if (s_State == nullptr)
        return;
    mbedtls_ctr_drbg_free(&s_State->generator);
    mbedtls_entropy_free(&s_State->entropy);
    mbedtls_x509_crt_free(&s_State->emptyTrust.chain);
    VX_DELETE(s_State, kMemSecure);
    s_State = nullptr;
}

mbedtls_x509_crt* Certificate(TlsRef reference) { return reinterpret_cast<mbedtls_x509_crt*>((uintptr_t)reference); }
TlsRef RefOf(const void* object) { return (TlsRef)(uintptr_t)object; }
bool HoldsCertificate(const mbedtls_x509_crt* node) { return node != nullptr && node->raw.p != nullptr; }

uint32_t ResultFromFlags(uint32_t flags)
{
    const uint32_t known = kTlsVerifyExpired | kTlsVerifyRevoked | kTlsVerifyNameMismatch | kTlsVerifyNotTrusted;
    return (flags & known) | ((flags & ~known) ? (uint32_t)kTlsVerifyOtherFailure : 0u);
}

// Copies every certificate of `from` into `to`; false on the first that does not parse.
bool CopyCertificates(mbedtls_x509_crt* to, const mbedtls_x509_crt* from)
{
    for (const mbedtls_x509_crt* node = from; HoldsCertificate(node); node = node->next)
        if (mbedtls_x509_crt_parse_der(to, node->raw.p, node->raw.len) != 0)
            return false;
    return true;
}

struct VerifyWithCallback
{
    TlsVerifyCertificateCallback* callback;
    void* userData;
    TlsErrorState* state;
    uint32_t last;
};

int VerifyEachCertificate(void* data, mbedtls_x509_crt* certificate, int depth, uint32_t* flags)
{
    VerifyWithCallback& verify = *static_cast<VerifyWithCallback*>(data);
    verify.last = verify.callback(verify.userData, RefOf(certificate), ResultFromFlags(*flags), verify.state);
    *flags = (verify.last != 0 || !IsValid(verify.state)) ? MBEDTLS_X509_BADCERT_OTHER : 0;
    return 0;
}

const mbedtls_x509_crt_profile kVerifyProfile = {
    MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA224) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA256) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA384) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA512),
    0xFFFFFFF,
    0xFFFFFFF,
    2048,
};

// mbedTLS's callbacks into the context.
int VerifyTrampoline(void* data, mbedtls_x509_crt* certificate, int depth, uint32_t* flags)
{
    if (depth > 0)
    {
        *flags = 0;
        return 0;
    }
    TlsContext& context = *static_cast<TlsContext*>(data);
    TlsErrorState state = TlsErrorStateCreate();
    context.verifyingChain = certificate;
    const uint32_t answer = context.verifyCallback ? context.verifyCallback(context.verifyUserData, RefOf(certificate), &state)
                                                   : TlsVerifyWithSystemTrust(RefOf(certificate), context.serverName, context.serverName ? context.serverNameLength : ~size_t(0), nullptr, nullptr, &state);
    context.verifyingChain = nullptr;
    context.verifyResult = IsValid(&state) ? answer : (uint32_t)kTlsVerifyFatal;
    *flags = context.verifyResult != 0 ? MBEDTLS_X509_BADCERT_OTHER : 0;
    return 0;
}

int CallIo(TlsContext& context, TlsIoCallback* callback, TlsErrorState& state, uint8_t* buffer, size_t length, int wouldBlock)
{
    state = TlsErrorStateCreate();
    const size_t count = callback(context.io.userData, buffer, length, &state);
    if (state.magic == kTlsErrorStateMagic && state.code == kTlsWouldBlock)
        return wouldBlock;
    if (!IsValid(&state))
        return -1;
    return (int)std::min<size_t>(count, 0x7FFFFFFF);
}
int WriteTrampoline(void* data, const unsigned char* buffer, size_t length)
{
    TlsContext& context = *static_cast<TlsContext*>(data);
    return CallIo(context, context.io.write, context.writeState, const_cast<unsigned char*>(buffer), length, MBEDTLS_ERR_SSL_WANT_WRITE);
}
int ReadTrampoline(void* data, unsigned char* buffer, size_t length)
{
    TlsContext& context = *static_cast<TlsContext*>(data);
    return CallIo(context, context.io.read, context.readState, buffer, length, MBEDTLS_ERR_SSL_WANT_READ);
}

void TraceTrampoline(void* data, int level, const char* file, int line, const char* text)
{
    TlsContext& context = *static_cast<TlsContext*>(data);
    if (context.traceCallback)
        context.traceCallback(context.traceUserData, &context, text, std::strlen(text));
}

int ServerNameTrampoline(void* data, mbedtls_ssl_context* ssl, const unsigned char* name, size_t length)
{
    TlsContext& context = *static_cast<TlsContext*>(data);
    TlsRef chain = kTlsInvalidRef, key = kTlsInvalidRef;
    TlsErrorState state = TlsErrorStateCreate();
    context.certificateCallback(context.certificateUserData, &context, (const char*)name, length, nullptr, 0, &chain, &key, &state);
    if (chain == kTlsInvalidRef || key == kTlsInvalidRef)
        return -1;
    return mbedtls_ssl_set_hs_own_cert(ssl, Certificate(chain), &reinterpret_cast<TlsKey*>((uintptr_t)key)->pk);
}

uint32_t MbedVersionFor(uint32_t protocol) { return protocol + 1; }

TlsContext* CreateContext(TlsProtocolRange range, const TlsIoCallbacks* io, TlsErrorState* state, bool server)
{
    if (range.max < range.min)
    {
        Raise(state, kTlsInvalidArgument);
        return nullptr;
    }
    if (io == nullptr || io->read == nullptr || io->write == nullptr)
    {
        Raise(state, kTlsInvalidArgument);
        return nullptr;
    }
    TlsContext* context = VX_NEW(TlsContext, kMemSecure);
    context->io = *io;
    context->server = server;
    context->readState = TlsErrorStateCreate();
    context->writeState = TlsErrorStateCreate();
    mbedtls_ssl_init(&context->ssl);
    mbedtls_ssl_config_init(&context->conf);
    mbedtls_x509_crt_init(&context->ownCertificates);
    mbedtls_pk_init(&context->ownKey);
    mbedtls_x509_crt_init(&context->clientTrust);
    ModuleState& module = State();
    int error = mbedtls_ssl_config_defaults(&context->conf, server ? MBEDTLS_SSL_IS_SERVER : MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
    if (error != 0)
        Raise(state, kTlsInternalError, error);
    mbedtls_ssl_conf_rng(&context->conf, mbedtls_ctr_drbg_random, &module.generator);
    // A bound above TLS 1.2 is refused and left unusable.
    if (range.min > kTlsProtocolTls12)
        Raise(state, kTlsInvalidArgument, range.min);
    if (range.max > kTlsProtocolTls12)
        Raise(state, kTlsInvalidArgument, range.max);
    mbedtls_ssl_conf_min_version(&context->conf, MBEDTLS_SSL_MAJOR_VERSION_3, range.min > kTlsProtocolTls12 ? 255 : MbedVersionFor(range.min));
    mbedtls_ssl_conf_max_version(&context->conf, MBEDTLS_SSL_MAJOR_VERSION_3, range.max > kTlsProtocolTls12 ? 0 : MbedVersionFor(range.max));
    mbedtls_ssl_conf_ca_chain(&context->conf, &module.emptyTrust.chain, nullptr);
    mbedtls_ssl_conf_verify(&context->conf, VerifyTrampoline, context);
    mbedtls_ssl_set_bio(&context->ssl, context, WriteTrampoline, ReadTrampoline, nullptr);
    if (IsValid(state) && (error = mbedtls_ssl_setup(&context->ssl, &context->conf)) != 0)
        Raise(state, kTlsInternalError, error);
    return context;
}

bool IsReady(TlsContext* context, TlsErrorState* state)
{
    if (context == nullptr)
    {
        Raise(state, kTlsInvalidArgument);
        return false;
    }
    if (context->handshakeDone && !context->closed)
        return true;
    Raise(state, context->handshakeDone ? kTlsStreamClosed : kTlsInvalidState);
    return false;
}

// What a read or write failure of mbedTLS raises; 0 bytes in every failing case.
size_t ReportTransfer(TlsContext* context, int count, TlsErrorState* state)
{
    if (count >= 0)
        return (size_t)count;
    if (count == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY)
    {
        context->closed = true;
        Raise(state, kTlsStreamClosed);
    }
    else if (count == MBEDTLS_ERR_SSL_WANT_READ || count == MBEDTLS_ERR_SSL_WANT_WRITE)
        Raise(state, kTlsWouldBlock);
    else
        Raise(state, kTlsInternalError, count);
    return 0;
}

bool s_TableInstalled = false;
const ModuleSpec kTLSModuleSpec{};
} // namespace

const StringBootOption& GetTlsDefaultKeyPassphraseOption()
{
    // Configurable so no build carries its one pass phrase; the default is the historical one.
    static const StringBootOption option(GetBootConfig(), "tls-default-key-passphrase", "6b3f2c91-84a7-4e0d-b5c2-19f0d7ae3c58");
    return option;
}

TlsErrorState TlsErrorStateCreate() { return TlsErrorState{kTlsErrorStateMagic, kTlsSuccess, 0}; }

void TlsErrorStateRaise(TlsErrorState* state, uint32_t code)
{
    if (state != nullptr && state->code == kTlsSuccess)
    {
        state->code = code;
        state->detail = 0;
    }
}

TlsRef TlsKeyGetRef(TlsKey* key, TlsErrorState* state)
{
    if (!IsValid(state))
        return kTlsInvalidRef;
    if (key == nullptr)
    {
        Raise(state, kTlsInvalidArgument);
        return kTlsInvalidRef;
    }
    return RefOf(key);
}

TlsRef TlsCertListGetRef(TlsCertList* list, TlsErrorState* state)
{
    if (!IsValid(state))
        return kTlsInvalidRef;
    if (list == nullptr)
    {
        Raise(state, kTlsInvalidArgument);
        return kTlsInvalidRef;
    }
    return RefOf(list);
}

TlsKey* TlsKeyParseDer(const uint8_t* data, size_t length, const char* passphrase, size_t passphraseLength, TlsErrorState* state)
{
    if (!IsValid(state))
        return nullptr;
    if (data == nullptr || length == 0)
    {
        Raise(state, kTlsInvalidArgument);
        return nullptr;
    }
    if (passphrase == nullptr || passphraseLength == 0)
    {
        passphrase = GetTlsDefaultKeyPassphraseOption().Get();
        passphraseLength = passphrase ? std::strlen(passphrase) : 0;
    }
    TlsKey* key = VX_NEW(TlsKey, kMemSecure);
    mbedtls_pk_init(&key->pk);
    const int error = mbedtls_pk_parse_key(&key->pk, data, length, (const unsigned char*)passphrase, passphraseLength);
    if (error == 0)
        return key;
    TlsKeyFree(key);
    Raise(state, error == MBEDTLS_ERR_PK_PASSWORD_REQUIRED || error == MBEDTLS_ERR_PK_PASSWORD_MISMATCH ? kTlsInvalidPassword : kTlsInvalidFormat, error);
    return nullptr;
}

TlsKey* TlsKeyParsePem(const char* text, size_t length, const char* passphrase, size_t passphraseLength, TlsErrorState* state)
{
    if (!IsValid(state))
        return nullptr;
    if (text == nullptr || length == 0)
    {
        Raise(state, kTlsInvalidArgument);
        return nullptr;
    }
    TemporaryBuffer der(length);
    const size_t size = TlsDecodePem(der.Data(), length, text, length, nullptr, state);
    if (!IsValid(state))
        return nullptr;
    return TlsKeyParseDer(der.Data(), size, passphrase, passphraseLength, state);
}

void TlsKeyFree(TlsKey* key)
{
    if (key == nullptr)
        return;
    mbedtls_pk_free(&key->pk);
    VX_DELETE(key, kMemSecure);
}

size_t TlsCertExportDer(TlsRef certificate, uint8_t* buffer, size_t size, TlsErrorState* state)
{
    if (!IsValid(state))
        return 0;
    if (certificate == kTlsInvalidRef || certificate == 0)
    {
        Raise(state, kTlsInvalidArgument);
        return 0;
    }
    const mbedtls_x509_crt* crt = Certificate(certificate);
    if (buffer == nullptr)
        return crt->raw.len;
    if (size < crt->raw.len)
    {
        Raise(state, kTlsBufferTooSmall);
        return 0;
    }
    std::memcpy(buffer, crt->raw.p, crt->raw.len);
    return crt->raw.len;
}

TlsRef TlsCertListGetCert(TlsRef list, size_t index, TlsErrorState* state)
{
    if (!IsValid(state))
        return kTlsInvalidRef;
    if (list == kTlsInvalidRef || list == 0)
    {
        Raise(state, kTlsInvalidArgument);
        return kTlsInvalidRef;
    }
    const mbedtls_x509_crt* node = Certificate(list);
    for (size_t i = 0; i < index && node != nullptr; ++i)
        node = node->next;
    return HoldsCertificate(node) ? RefOf(node) : kTlsInvalidRef;
}

TlsCertList* TlsCertListCreate(TlsErrorState* state)
{
    if (!IsValid(state))
        return nullptr;
    TlsCertList* list = (TlsCertList*)VX_MALLOC_ALIGNED(kMemSecure, sizeof(TlsCertList), 16);
    std::memset(list, 0, sizeof(TlsCertList));
    mbedtls_x509_crt_init(&list->chain);
    return list;
}

void TlsCertListAppend(TlsCertList* list, TlsRef certificate, TlsErrorState* state)
{
    if (!IsValid(state))
        return;
    if (list == nullptr || certificate == kTlsInvalidRef || certificate == 0)
        return Raise(state, kTlsInvalidArgument);
    const mbedtls_x509_crt* crt = Certificate(certificate);
    // A copy: the list may be the one the certificate lives in.
    std::vector<uint8_t> der(crt->raw.p, crt->raw.p + crt->raw.len);
    TlsCertListAppendDer(list, der.data(), der.size(), state);
}

void TlsCertListAppendDer(TlsCertList* list, const uint8_t* data, size_t length, TlsErrorState* state)
{
    if (!IsValid(state))
        return;
    if (list == nullptr || data == nullptr || length == 0)
        return Raise(state, kTlsInvalidArgument);
    const int error = mbedtls_x509_crt_parse_der(&list->chain, data, length);
    if (error != 0)
        Raise(state, kTlsInvalidFormat, error);
}

size_t TlsCertListAppendPem(TlsCertList* list, const char* text, size_t length, TlsErrorState* state)
{
    if (!IsValid(state))
        return 0;
    if (list == nullptr || text == nullptr || length == 0)
    {
        Raise(state, kTlsInvalidArgument);
        return 0;
    }
    static const char kBegin[] = "-----BEGIN ";
    size_t appended = 0;
    TemporaryBuffer der(length);
    for (const char* block = std::search(text, text + length, kBegin, kBegin + 11); block != text + length; block = std::search(block + 11, text + length, kBegin, kBegin + 11))
    {
        TlsErrorState blockState = TlsErrorStateCreate();
        const size_t size = TlsDecodePem(der.Data(), length, block, (size_t)(text + length - block), nullptr, &blockState);
        if (IsValid(&blockState))
            TlsCertListAppendDer(list, der.Data(), size, &blockState);
        if (IsValid(&blockState))
            ++appended;
        else
            *state = blockState;
    }
    if (appended > 0)
        return appended;
    for (size_t i = 0; i < length; ++i)
        if (!std::strchr("\t\n\v\f\r ", text[i]) || text[i] == 0)
        {
            Raise(state, kTlsInvalidFormat);
            break;
        }
    return 0;
}

void TlsCertListFree(TlsCertList* list)
{
    if (list == nullptr)
        return;
    mbedtls_x509_crt_free(&list->chain);
    VX_FREE(kMemSecure, list);
}

TlsCertList* TlsCertListFromDer(const uint8_t* data, size_t length, TlsErrorState* state)
{
    if (!IsValid(state))
        return nullptr;
    if (data == nullptr || length == 0)
    {
        Raise(state, kTlsInvalidArgument);
        return nullptr;
    }
    TlsCertList* list = TlsCertListCreate(state);
    const int error = mbedtls_x509_crt_parse_der(&list->chain, data, length);
    if (error == 0)
        return list;
    TlsCertListFree(list);
    Raise(state, kTlsInvalidFormat, error);
    return nullptr;
}

size_t TlsDecodePem(uint8_t* output, size_t outputSize, const char* text, size_t length, char* label, TlsErrorState* state)
{
    static const char kBegin[] = "-----BEGIN ";
    static const char kEnd[] = "-----END ";
    const char* end = text + length;
    const char* begin = std::search(text, end, kBegin, kBegin + 11);
    if (begin == end)
    {
        Raise(state, kTlsInvalidFormat);
        return 0;
    }
    const char* endMarker = std::search(text, end, kEnd, kEnd + 9);
    const char* labelStart = begin + 11;
    const char* labelEnd = std::find(labelStart, endMarker, '-');
    if (label != nullptr)
    {
        const size_t count = std::min<size_t>(labelEnd - labelStart, 32);
        std::memcpy(label, labelStart, count);
        label[count] = 0;
    }
    const char* body = labelEnd;
    while (body < endMarker && (*body == '-' || std::strchr("\t\n\v\f\r ", *body) != nullptr) && *body != 0)
        ++body;
    if (body >= endMarker)
    {
        Raise(state, kTlsInvalidFormat);
        return 0;
    }
    size_t bodyLength = (size_t)(endMarker - body);
    bodyLength = std::find(body, body + bodyLength, '\0') - body;
    if (bodyLength < 4)
    {
        Raise(state, kTlsInvalidArgument);
        return 0;
    }
    size_t decoded = 0;
    const int error = mbedtls_base64_decode(output, outputSize, &decoded, (const unsigned char*)body, bodyLength);
    if (error == MBEDTLS_ERR_BASE64_INVALID_CHARACTER)
        Raise(state, kTlsInvalidFormat, error);
    else if (error == MBEDTLS_ERR_BASE64_BUFFER_TOO_SMALL)
        Raise(state, kTlsBufferTooSmall, error);
    else if (error != 0)
        Raise(state, kTlsInternalError, error);
    return error == 0 ? decoded : 0;
}

uint32_t TlsVerifyWithTrustList(TlsRef chain, TlsRef trust, const char* name, size_t nameLength, TlsVerifyCertificateCallback* callback, void* userData, TlsErrorState* state)
{
    if (!IsValid(state))
        return kTlsVerifyFatal;
    if (chain == kTlsInvalidRef || trust == kTlsInvalidRef || chain == 0 || trust == 0)
    {
        Raise(state, kTlsInvalidArgument);
        return kTlsVerifyFatal;
    }
    const bool named = nameLength != ~size_t(0) && name != nullptr;
    TemporaryBuffer copy(named ? nameLength + 1 : 1);
    if (named)
    {
        std::memcpy(copy.Data(), name, nameLength);
        copy.Data()[nameLength] = 0;
    }
    uint32_t flags = 0;
    VerifyWithCallback verify{callback, userData, state, 0};
    const int error = mbedtls_x509_crt_verify_with_profile(Certificate(chain), Certificate(trust), nullptr, &kVerifyProfile, named ? (const char*)copy.Data() : nullptr, &flags,
                                                           callback ? VerifyEachCertificate : nullptr, callback ? &verify : nullptr);
    if (error != 0 && error != MBEDTLS_ERR_X509_CERT_VERIFY_FAILED)
        Raise(state, kTlsInternalError, error);
    const uint32_t result = callback ? verify.last : ResultFromFlags(flags);
    if (result == kTlsVerifyFatal)
    {
        Raise(state, kTlsVerifyCallbackError);
        return kTlsVerifyFatal;
    }
    return IsValid(state) ? result : (uint32_t)kTlsVerifyFatal;
}

uint32_t TlsVerifyWithSystemTrust(TlsRef chain, const char* name, size_t nameLength, TlsVerifyCertificateCallback* callback, void* userData, TlsErrorState* state)
{
    using namespace host::net;
    if (!IsValid(state))
        return kTlsVerifyFatal;
    if (chain == kTlsInvalidRef || chain == 0)
    {
        Raise(state, kTlsInvalidArgument);
        return kTlsVerifyFatal;
    }
    std::vector<SecCertificateRef> certificates;
    for (const mbedtls_x509_crt* node = Certificate(chain); HoldsCertificate(node); node = node->next)
    {
        SecCertificateRef certificate = SecCertificateCreateWithData(NSData(node->raw.p, node->raw.p + node->raw.len));
        if (!certificate)
        {
            Raise(state, kTlsInvalidFormat);
            return kTlsVerifyFatal;
        }
        certificates.push_back(certificate);
    }
    SecTrustRef trust;
    SecTrustResultType evaluation = kSecTrustResultInvalid;
    if (SecTrustCreateWithCertificates(certificates, SecPolicyCreateBasicX509(), &trust) != errSecSuccess || !trust || SecTrustEvaluate(trust, &evaluation) != errSecSuccess)
    {
        Raise(state, kTlsInternalError);
        return kTlsVerifyFatal;
    }
    // Only a chain the platform trusts goes on: a recoverable failure (an unknown or
    // self-signed root among them) must not lend the presented chain its own anchor.
    if (evaluation != kSecTrustResultProceed && evaluation != kSecTrustResultUnspecified)
        return kTlsVerifyNotTrusted;
    TlsErrorState listState = TlsErrorStateCreate();
    TlsCertList* anchors = TlsCertListCreate(&listState);
    const long count = SecTrustGetCertificateCount(trust);
    if (count > 1)
    {
        auto inChain = [&](const NSData& der) {
            for (const mbedtls_x509_crt* node = Certificate(chain); HoldsCertificate(node); node = node->next)
                if (node->raw.len == der.size() && std::memcmp(node->raw.p, der.data(), der.size()) == 0)
                    return true;
            return false;
        };
        for (long i = count - 1; i > 0; --i)
        {
            const NSData der = SecCertificateCopyData(SecTrustGetCertificateAtIndex(trust, i));
            if (i < count - 1 && inChain(der))
                break;
            TlsCertListAppendDer(anchors, der.data(), der.size(), &listState);
        }
    }
    const uint32_t result = TlsVerifyWithTrustList(chain, RefOf(anchors), name, nameLength, callback, userData, state);
    TlsCertListFree(anchors);
    return result;
}

TlsContext* TlsCreateServerContext(TlsProtocolRange range, const TlsIoCallbacks* io, TlsRef chain, TlsRef key, TlsErrorState* state)
{
    if (!IsValid(state))
        return nullptr;
    if (chain == kTlsInvalidRef || key == kTlsInvalidRef || chain == 0 || key == 0)
    {
        Raise(state, kTlsInvalidArgument);
        return nullptr;
    }
    TlsContext* context = CreateContext(range, io, state, true);
    if (context == nullptr)
        return nullptr;
    if (IsValid(state) && !CopyCertificates(&context->ownCertificates, Certificate(chain)))
        Raise(state, kTlsInternalError);
    if (IsValid(state))
    {
        uint8_t der[5679];
        TlsKey* source = reinterpret_cast<TlsKey*>((uintptr_t)key);
        const int written = mbedtls_pk_write_key_der(&source->pk, der, sizeof der);
        if (written < 0)
            Raise(state, written == MBEDTLS_ERR_ASN1_BUF_TOO_SMALL ? kTlsBufferTooSmall : kTlsInternalError, written);
        else if (int error = mbedtls_pk_parse_key(&context->ownKey, der + sizeof der - written, (size_t)written, nullptr, 0))
            Raise(state, kTlsInternalError, error);
        else if ((error = mbedtls_ssl_conf_own_cert(&context->conf, &context->ownCertificates, &context->ownKey)) != 0)
            Raise(state, kTlsInternalError, error);
    }
    if (!IsValid(state))
    {
        TlsFreeContext(context);
        return nullptr;
    }
    return context;
}

TlsContext* TlsCreateClientContext(TlsProtocolRange range, const TlsIoCallbacks* io, const char* serverName, size_t nameLength, TlsErrorState* state)
{
    if (!IsValid(state))
        return nullptr;
    if (serverName == nullptr)
    {
        Raise(state, kTlsInvalidArgument);
        return nullptr;
    }
    TlsContext* context = CreateContext(range, io, state, false);
    if (context == nullptr)
        return nullptr;
    context->serverName = (char*)VX_MALLOC(kMemSecure, nameLength + 1);
    std::memcpy(context->serverName, serverName, nameLength);
    context->serverName[nameLength] = 0;
    context->serverNameLength = nameLength;
    if (IsValid(state))
    {
        if (const int error = mbedtls_ssl_set_hostname(&context->ssl, context->serverName))
            Raise(state, kTlsInternalError, error);
    }
    if (!IsValid(state))
    {
        TlsFreeContext(context);
        return nullptr;
    }
    mbedtls_ssl_conf_renegotiation(&context->conf, MBEDTLS_SSL_RENEGOTIATION_ENABLED);
    return context;
}

void TlsRequireClientCertificate(TlsContext* context, TlsRef trust, TlsErrorState* state)
{
    if (!IsValid(state))
        return;
    if (context == nullptr || trust == kTlsInvalidRef || trust == 0 || !context->server)
        return Raise(state, kTlsInvalidArgument);
    if (!CopyCertificates(&context->clientTrust, Certificate(trust)))
        return Raise(state, kTlsInternalError);
    mbedtls_ssl_conf_ca_chain(&context->conf, &context->clientTrust, nullptr);
    mbedtls_ssl_conf_authmode(&context->conf, MBEDTLS_SSL_VERIFY_OPTIONAL);
}

void TlsSetCertificateCallback(TlsContext* context, TlsCertificateCallback* callback, void* userData, TlsErrorState* state)
{
    if (!IsValid(state))
        return;
    if (context == nullptr)
        return Raise(state, kTlsInvalidArgument);
    context->certificateCallback = callback;
    context->certificateUserData = userData;
    if (context->server)
        mbedtls_ssl_conf_sni(&context->conf, callback ? ServerNameTrampoline : nullptr, context);
}

void TlsSetTraceCallback(TlsContext* context, TlsTraceCallback* callback, void* userData, TlsErrorState* state)
{
    if (!IsValid(state))
        return;
    if (context == nullptr)
        return Raise(state, kTlsInvalidArgument);
    context->traceCallback = callback;
    context->traceUserData = userData;
    mbedtls_debug_set_threshold(4);
    mbedtls_ssl_conf_dbg(&context->conf, TraceTrampoline, context);
}

void TlsSetVerifyCallback(TlsContext* context, TlsVerifyCallback* callback, void* userData, TlsErrorState* state)
{
    if (!IsValid(state))
        return;
    if (context == nullptr)
        return Raise(state, kTlsInvalidArgument);
    context->verifyCallback = callback;
    context->verifyUserData = userData;
}

void TlsSetCipherSuites(TlsContext* context, const uint32_t* suites, size_t count, TlsErrorState* state)
{
    if (!IsValid(state))
        return;
    if (context == nullptr || suites == nullptr || count == 0 || std::find(suites, suites + count, kTlsInvalidCipherSuite) != suites + count)
        return Raise(state, kTlsInvalidArgument);
    int* list = (int*)VX_MALLOC(kMemSecure, (count + 1) * sizeof(int));
    for (size_t i = 0; i < count; ++i)
        list[i] = (int)suites[i];
    list[count] = 0;
    mbedtls_ssl_conf_ciphersuites(&context->conf, list);
    if (context->cipherSuites)
        VX_FREE(kMemSecure, context->cipherSuites);
    context->cipherSuites = list;
}

uint32_t TlsGetCipherSuite(TlsContext* context, TlsErrorState* state)
{
    if (!IsValid(state) || !IsReady(context, state))
        return kTlsInvalidCipherSuite;
    const char* name = mbedtls_ssl_get_ciphersuite(&context->ssl);
    return name ? (uint32_t)mbedtls_ssl_get_ciphersuite_id(name) : (uint32_t)kTlsInvalidCipherSuite;
}

uint32_t TlsGetProtocol(TlsContext* context, TlsErrorState* state)
{
    if (!IsValid(state) || !IsReady(context, state))
        return kTlsProtocolOther;
    const int minor = context->ssl.minor_ver;
    return minor >= 1 && minor <= 3 ? (uint32_t)(minor - 1) : (uint32_t)kTlsProtocolOther;
}

uint32_t TlsProcessHandshake(TlsContext* context, TlsErrorState* state)
{
    if (!IsValid(state))
        return kTlsVerifyFatal;
    if (context == nullptr)
    {
        Raise(state, kTlsInvalidArgument);
        return kTlsVerifyFatal;
    }
    if (context->handshakeDone)
        return context->verifyResult;
    while (IsValid(state))
    {
        if (context->ssl.state == MBEDTLS_SSL_HANDSHAKE_OVER)
        {
            context->handshakeDone = true;
            return context->verifyResult;
        }
        const int error = mbedtls_ssl_handshake_step(&context->ssl);
        if (error != 0)
        {
            Raise(state, error == MBEDTLS_ERR_SSL_WANT_READ || error == MBEDTLS_ERR_SSL_WANT_WRITE ? kTlsWouldBlock : kTlsInternalError, error);
            break;
        }
        if (!context->server && context->certificateCallback && context->ssl.state == MBEDTLS_SSL_CLIENT_CERTIFICATE && context->ssl.client_auth)
        {
            TlsRef chain = kTlsInvalidRef, key = kTlsInvalidRef;
            context->certificateCallback(context->certificateUserData, context, context->serverName, context->serverNameLength, nullptr, 0, &chain, &key, state);
            if ((chain == kTlsInvalidRef) != (key == kTlsInvalidRef))
                Raise(state, kTlsInternalError);
            else if (chain != kTlsInvalidRef)
            {
                if (const int own = mbedtls_ssl_conf_own_cert(&context->conf, Certificate(chain), &reinterpret_cast<TlsKey*>((uintptr_t)key)->pk))
                    Raise(state, kTlsInternalError, own);
            }
        }
    }
    return context->verifyResult;
}

size_t TlsRead(TlsContext* context, uint8_t* buffer, size_t length, TlsErrorState* state)
{
    if (!IsValid(state))
        return 0;
    if (buffer == nullptr)
    {
        Raise(state, kTlsInvalidArgument);
        return 0;
    }
    if (length == 0 || !IsReady(context, state))
        return 0;
    context->readState = TlsErrorStateCreate();
    const int count = mbedtls_ssl_read(&context->ssl, buffer, length);
    *state = context->readState;
    return ReportTransfer(context, count, state);
}

size_t TlsWrite(TlsContext* context, const uint8_t* data, size_t length, TlsErrorState* state)
{
    if (!IsValid(state))
        return 0;
    if (data == nullptr)
    {
        Raise(state, kTlsInvalidArgument);
        return 0;
    }
    if (length == 0 || !IsReady(context, state))
        return 0;
    context->writeState = TlsErrorStateCreate();
    const int count = mbedtls_ssl_write(&context->ssl, data, length);
    *state = context->writeState;
    return ReportTransfer(context, count, state);
}

void TlsNotifyClose(TlsContext* context, TlsErrorState* state)
{
    if (!IsValid(state) || !IsReady(context, state))
        return;
    const int error = mbedtls_ssl_close_notify(&context->ssl);
    if (error == 0)
        context->closed = true;
    else
        Raise(state, error == MBEDTLS_ERR_SSL_WANT_READ || error == MBEDTLS_ERR_SSL_WANT_WRITE ? kTlsWouldBlock : kTlsInternalError, error);
}

void TlsFreeContext(TlsContext* context)
{
    if (context == nullptr)
        return;
    mbedtls_pk_free(&context->ownKey);
    mbedtls_x509_crt_free(&context->ownCertificates);
    mbedtls_x509_crt_free(&context->clientTrust);
    mbedtls_ssl_free(&context->ssl);
    mbedtls_ssl_config_free(&context->conf);
    if (context->serverName)
        VX_FREE(kMemSecure, context->serverName);
    if (context->cipherSuites)
        VX_FREE(kMemSecure, context->cipherSuites);
    VX_DELETE(context, kMemSecure);
}

void TlsRandomBytes(uint8_t* buffer, size_t length, TlsErrorState* state)
{
    if (buffer == nullptr)
        return Raise(state, kTlsInvalidArgument);
    if (!IsValid(state))
        return;
    ModuleState& module = State();
    for (size_t done = 0; done < length;)
    {
        const size_t request = std::min<size_t>(length - done, MBEDTLS_CTR_DRBG_MAX_REQUEST);
        const int error = mbedtls_ctr_drbg_random(&module.generator, buffer + done, request);
        if (error != 0)
            return Raise(state, error == MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED || error == MBEDTLS_ERR_CTR_DRBG_REQUEST_TOO_BIG ? kTlsRandomGeneratorFailure : kTlsInternalError, error);
        done += request;
    }
}

const TlsInterface& GetTlsInterfaceTable()
{
    // TLS 1.2 at least by default: the older versions are broken.
    static const TlsInterface table = {
        kTlsInvalidRef,
        {kTlsProtocolTls12, kTlsProtocolTls12},
        &TlsErrorStateCreate,
        &TlsErrorStateRaise,
        &TlsKeyGetRef,
        &TlsKeyParseDer,
        &TlsKeyParsePem,
        &TlsKeyFree,
        &TlsCertExportDer,
        &TlsCertListGetRef,
        &TlsCertListGetCert,
        &TlsCertListCreate,
        &TlsCertListAppend,
        &TlsCertListAppendDer,
        &TlsCertListAppendPem,
        &TlsCertListFree,
        &TlsVerifyWithSystemTrust,
        &TlsVerifyWithTrustList,
        &TlsCreateServerContext,
        &TlsCreateClientContext,
        &TlsRequireClientCertificate,
        &TlsSetCertificateCallback,
        &TlsSetTraceCallback,
        &TlsSetVerifyCallback,
        &TlsSetCipherSuites,
        &TlsGetCipherSuite,
        &TlsGetProtocol,
        &TlsProcessHandshake,
        &TlsRead,
        &TlsWrite,
        &TlsNotifyClose,
        &TlsFreeContext,
        &TlsRandomBytes,
    };
    return table;
}

void InitializeTLSModule()
{
    if (s_TableInstalled)
        return;
    s_TableInstalled = true;
    vexrt::InstallTlsInterface(&GetTlsInterfaceTable());
}

void CleanupTLSModule()
{
    s_TableInstalled = false;
    FreeModuleState();
}

VX_REGISTER_MODULE(TLS)
{
    RegisterModule(
        registry, &kTLSModuleSpec, [] {}, &InitializeTLSModule, &CleanupTLSModule);
}
