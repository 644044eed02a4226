#pragma once
// What a web request and its transports share: the result codes, the header list, one
// response record per hop, the transfer parameters of a hop and the transport interface.
#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/Utilities/CoreString.h"

class VexalWebRequest;
class DownloadHandler;
class UploadHandler;
class CertificateHandler;

// A request's result: 0 and 1 are not errors, every other code is.
enum WebRequestResult : int64_t
{
    kWebErrorOK = 0,
    kWebErrorNoTransfer = 1,
    kWebErrorPlatform = 2,
    kWebErrorUnsupportedUrl = 5,
    kWebErrorProxyConnect = 6,
    kWebErrorHostNotFound = 7,
    kWebErrorCannotConnect = 8,
    kWebErrorHttpStatus = 10,
    kWebErrorWriteData = 11,
    kWebErrorReadData = 12,
    kWebErrorTimeout = 14,
    kWebErrorSecureConnection = 16,
    kWebErrorAborted = 17,
    kWebErrorTooManyRedirects = 18,
    kWebErrorAuthScheme = 20,
    kWebErrorCertificateRejected = 23,
    kWebErrorContentDecoding = 26,
    kWebErrorProxyCredentials = 27,
    kWebErrorRedirectLimit = 29,
    kWebErrorRedirectLocation = 30,
    kWebErrorHandlerChange = 31,
    kWebErrorHeaderName = 32,
    kWebErrorHeaderValue = 33,
    kWebErrorHeaderNotAllowed = 34,
    kWebErrorAlreadySent = 35,
    kWebErrorLocalMethod = 36,
    kWebErrorNoInternet = 38,
};
inline bool IsWebRequestError(int64_t result) { return result != kWebErrorOK && result != kWebErrorNoTransfer; }

// Names with their values; a name (any letter case) occurs once.
class HeaderHelper
{
public:
    struct Entry
    {
        core::string name;
        core::string value;
    };
    typedef std::vector<Entry> List;

    const core::string* Find(const char* name) const;
    // A present name takes the value (replace) or gets "," and the value appended.
    void Set(const char* name, const char* value, bool replace);
    const List& Entries() const { return m_Entries; }
    size_t Count() const { return m_Entries.size(); }

private:
    List m_Entries;
};

// The response of one hop.
class StatusHelper
{
public:
    virtual ~StatusHelper() = default;
    virtual uint64_t GetStatus() const { return m_Status; }
    virtual void SetStatus(uint64_t status) { m_Status = status; }
    virtual bool IsHttpError() const { return m_Status >= 400; }
    virtual bool IsFinal() const { return !IsRedirect() && m_Status != 100 && m_Status != 101; }
    virtual bool IsRedirect() const { return m_Status >= 300 && m_Status <= 308 && m_Status != 304 && m_Status != 306; }
    // A redirect that can be followed: a 300 only with a "Location".
    bool IsRedirectWithLocation() const { return IsRedirect() && (m_Status != 300 || m_Headers.Find("Location") != nullptr); }

    HeaderHelper& Headers() { return m_Headers; }
    const HeaderHelper& Headers() const { return m_Headers; }

private:
    uint64_t m_Status = 0;
    HeaderHelper m_Headers;
    core::string m_Text;
};

enum WebRequestMethod : int32_t
{
    kWebMethodGet = 0,
    kWebMethodPost = 1,
    kWebMethodPut = 2,
    kWebMethodHead = 3,
    kWebMethodCustom = 4,
};

// What one hop hands its transport.
struct TransferParams
{
    core::string url;
    uint64_t timeoutMilliseconds = 0;
    int32_t method = kWebMethodGet;
    core::string customMethod;
    bool chunkedUpload = false;
    uint8_t options[2] = {1, 0};
    const HeaderHelper* requestHeaders = nullptr;
    UploadHandler* uploadHandler = nullptr;
    DownloadHandler* downloadHandler = nullptr;
    StatusHelper* response = nullptr;
    CertificateHandler* certificateHandler = nullptr;
    VexalWebRequest* request = nullptr;
};

// Moves the bytes of one request, a hop at a time.
class VexalWebRequestTransport
{
public:
    virtual ~VexalWebRequestTransport() = default;
    virtual void Abort() = 0;
    virtual void Close() = 0;
    virtual void Cancel() = 0;
    virtual int64_t GetResult() = 0;
    virtual int64_t Begin(const TransferParams& params) = 0;
    virtual int64_t GetFinalResult() = 0;
    virtual uint64_t GetStatusCode() = 0;
    // True when Begin ends the hop before it returns.
    virtual bool IsSynchronous() = 0;
};
