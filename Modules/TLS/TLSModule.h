#pragma once
// The TLS module: keys, certificate lists, verification against a trust list or the
// platform's trust, TLS client and server contexts over caller I/O, and random bytes, all
// over mbedTLS. Its one function table goes to the managed runtime at start-up; errors are
// reported through error states, never logged.
#include "Host/ManagedRuntime/TlsInterface.h"
#include "Runtime/Utilities/BootConfig.h"

TlsErrorState TlsErrorStateCreate();
void TlsErrorStateRaise(TlsErrorState* state, uint32_t code);
TlsRef TlsKeyGetRef(TlsKey* key, TlsErrorState* state);
TlsKey* TlsKeyParseDer(const uint8_t* data, size_t length, const char* passphrase, size_t passphraseLength, TlsErrorState* state);
TlsKey* TlsKeyParsePem(const char* text, size_t length, const char* passphrase, size_t passphraseLength, TlsErrorState* state);
void TlsKeyFree(TlsKey* key);
size_t TlsCertExportDer(TlsRef certificate, uint8_t* buffer, size_t size, TlsErrorState* state);
TlsRef TlsCertListGetRef(TlsCertList* list, TlsErrorState* state);
TlsRef TlsCertListGetCert(TlsRef list, size_t index, TlsErrorState* state);
TlsCertList* TlsCertListCreate(TlsErrorState* state);
void TlsCertListAppend(TlsCertList* list, TlsRef certificate, TlsErrorState* state);
void TlsCertListAppendDer(TlsCertList* list, const uint8_t* data, size_t length, TlsErrorState* state);
size_t TlsCertListAppendPem(TlsCertList* list, const char* text, size_t length, TlsErrorState* state);
void TlsCertListFree(TlsCertList* list);
uint32_t TlsVerifyWithSystemTrust(TlsRef chain, const char* name, size_t nameLength, TlsVerifyCertificateCallback* callback, void* userData, TlsErrorState* state);
uint32_t TlsVerifyWithTrustList(TlsRef chain, TlsRef trust, const char* name, size_t nameLength, TlsVerifyCertificateCallback* callback, void* userData, TlsErrorState* state);
TlsContext* TlsCreateServerContext(TlsProtocolRange range, const TlsIoCallbacks* io, TlsRef chain, TlsRef key, TlsErrorState* state);
TlsContext* TlsCreateClientContext(TlsProtocolRange range, const TlsIoCallbacks* io, const char* serverName, size_t nameLength, TlsErrorState* state);
void TlsRequireClientCertificate(TlsContext* context, TlsRef trust, TlsErrorState* state);
void TlsSetCertificateCallback(TlsContext* context, TlsCertificateCallback* callback, void* userData, TlsErrorState* state);
void TlsSetTraceCallback(TlsContext* context, TlsTraceCallback* callback, void* userData, TlsErrorState* state);
void TlsSetVerifyCallback(TlsContext* context, TlsVerifyCallback* callback, void* userData, TlsErrorState* state);
void TlsSetCipherSuites(TlsContext* context, const uint32_t* suites, size_t count, TlsErrorState* state);
uint32_t TlsGetCipherSuite(TlsContext* context, TlsErrorState* state);
uint32_t TlsGetProtocol(TlsContext* context, TlsErrorState* state);
uint32_t TlsProcessHandshake(TlsContext* context, TlsErrorState* state);
size_t TlsRead(TlsContext* context, uint8_t* buffer, size_t length, TlsErrorState* state);
size_t TlsWrite(TlsContext* context, const uint8_t* data, size_t length, TlsErrorState* state);
void TlsNotifyClose(TlsContext* context, TlsErrorState* state);
void TlsFreeContext(TlsContext* context);
void TlsRandomBytes(uint8_t* buffer, size_t length, TlsErrorState* state);

// The first PEM block of the text, Base64-decoded into `output`; its label (at most 32
// characters) into `label` when given. 0 after raising on failure.
size_t TlsDecodePem(uint8_t* output, size_t outputSize, const char* text, size_t length, char* label, TlsErrorState* state);
// A new list holding the one DER certificate, or null after raising.
TlsCertList* TlsCertListFromDer(const uint8_t* data, size_t length, TlsErrorState* state);

// The table, filled on the first call.
const TlsInterface& GetTlsInterfaceTable();
// The pass phrase of encrypted keys parsed without one.
const StringBootOption& GetTlsDefaultKeyPassphraseOption();

void InitializeTLSModule();
void CleanupTLSModule();
extern "C" void VxRegisterModule_TLS(class ModuleRegistry& registry);
