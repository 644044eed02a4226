#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include <algorithm>
#include <chrono>
#include <thread>
#include "Host/ManagedRuntime/Runtime.h"
#include "Host/Net/Url.h"
#include "Modules/VexalWebRequest/Public/CertificateHandler/CertificateHandlerScript.h"
#include "Modules/VexalWebRequest/Public/DownloadHandler.h"
#include "Modules/VexalWebRequest/Public/TransportVFS.h"
#include "Modules/VexalWebRequest/Public/TransportiPhone.h"
#include "Modules/VexalWebRequest/Public/UploadHandler.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ManagedApiServices.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/Word.h"

namespace
{
template <class Handler>
int64_t ReplaceHandler(int32_t state, Handler*& held, Handler* handler)
{
    if (state != kWebStateCreated)
        return kWebErrorHandlerChange;
    if (held == handler)
        return kWebErrorOK;
    if (held)
        held->Release();
    held = handler;
    if (held)
        held->AddRef();
    return kWebErrorOK;
}

bool IsHeaderNameByte(unsigned char c)
{
    if (c < 0x21 || c > 0x7E)
        return false;
    for (const char* separator = "()<>@,;:\\\"/[]?={}"; *separator; ++separator)
        if (c == (unsigned char)*separator)
            return false;
    return true;
}

// Quoted strings, comments (when allowed) and obsolete line folding aside, printable ASCII.
// A folded line would reach the wire as a line break of its own, so CR and LF are refused.
bool IsValidHeaderValue(const char* value, bool commentsAllowed)
{
    bool quoted = false;
    int comments = 0;
    for (const unsigned char* p = (const unsigned char*)value; *p; ++p)
    {
        const unsigned char c = *p;
        if (c == '"')
            quoted = !quoted;
        else if (quoted && c == '\\')
        {
            if (p[1] == 0)
                return false;
            ++p;
            if (*p < 0x20 || *p > 0x7E)
                return false;
        }
        else if (!quoted && c == '\\')
            return false;
        else if (!quoted && c == '(')
        {
            if (!commentsAllowed)
                return false;
            ++comments;
        }
        else if (!quoted && c == ')')
        {
            if (comments == 0)
                return false;
            --comments;
        }
        else if (c < 0x20 || c > 0x7E)
            return false;
    }
    return !quoted && comments == 0;
}

bool IsForbiddenHeaderName(const char* name)
{
    static const char* const kForbidden[] = {"Accept-Charset", "Access-Control-Request-Headers", "Access-Control-Request-Method", "Connection", "Content-Length", "Date",
                                             "DNT", "Expect", "Host", "Keep-Alive", "Origin", "Referer", "TE", "Trailer", "Transfer-Encoding", "Upgrade", "Via", "X-Vexal-Version"};
    if (BeginsWithCaseInsensitive(name, "sec-") || BeginsWithCaseInsensitive(name, "proxy-"))
        return true;
    for (const char* forbidden : kForbidden)
        if (CompareCaseInsensitive(name, forbidden) == 0)
            return true;
    return false;
}

bool IsHttpUrl(const core::string& url) { return BeginsWithCaseInsensitive(url.c_str(), "http://") || BeginsWithCaseInsensitive(url.c_str(), "https://"); }
} // namespace

VexalWebRequestProto::VexalWebRequestProto() { m_State = kWebStateCreated; }

VexalWebRequestProto::~VexalWebRequestProto()
{
    if (m_UploadHandler)
        m_UploadHandler->Release();
    if (m_DownloadHandler)
        m_DownloadHandler->Release();
    if (m_CertificateHandler)
        m_CertificateHandler->Release();
    if (VexalWebRequestTransport* transport = m_Transport.load())
        VX_DELETE(transport, kMemWebRequest);
    for (StatusHelper* response : m_Responses)
        VX_DELETE(response, kMemWebRequest);
}

void VexalWebRequestProto::SetUrl(const char* url)
{
    if (m_State == kWebStateCreated)
        m_Url = url;
}

void VexalWebRequestProto::SetMethod(int32_t method)
{
    if (m_State != kWebStateCreated)
        return;
    m_CustomMethod.clear();
    m_Method = method;
}

void VexalWebRequestProto::SetCustomMethod(const char* verb)
{
    if (m_State != kWebStateCreated)
        return;
    m_Method = kWebMethodCustom;
    m_CustomMethod = verb;
}

int64_t VexalWebRequestProto::SetRequestHeader(const char* name, const char* value, bool replace)
{
    if (name == nullptr || *name == 0)
        return kWebErrorHeaderName;
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p)
        if (!IsHeaderNameByte(*p))
            return kWebErrorHeaderName;
    const bool commentsAllowed = CompareCaseInsensitive(name, "Accept-Encoding") != 0 && CompareCaseInsensitive(name, "Accept-Language") != 0 && CompareCaseInsensitive(name, "From") != 0;
    if (value == nullptr || !IsValidHeaderValue(value, commentsAllowed))
        return kWebErrorHeaderValue;
    if (IsForbiddenHeaderName(name))
        return kWebErrorHeaderNotAllowed;
    m_RequestHeaders.Set(name, value, replace);
    return kWebErrorOK;
}

int64_t VexalWebRequestProto::SetRedirectLimit(int32_t limit)
{
    if (limit > kMaxRedirectLimit || (limit >= 0 && (uint32_t)limit < m_RedirectsFollowed))
        return kWebErrorRedirectLimit;
    m_RedirectLimit = limit < 0 ? -1 : limit;
    return kWebErrorOK;
}

int64_t VexalWebRequestProto::SetUploadHandler(UploadHandler* handler) { return ReplaceHandler(m_State.load(), m_UploadHandler, handler); }
int64_t VexalWebRequestProto::SetDownloadHandler(DownloadHandler* handler) { return ReplaceHandler(m_State.load(), m_DownloadHandler, handler); }
int64_t VexalWebRequestProto::SetCertificateHandler(CertificateHandler* handler) { return ReplaceHandler(m_State.load(), m_CertificateHandler, handler); }

void VexalWebRequestProto::StoreResult(int64_t code)
{
    int64_t seen = m_Result.load();
    while (!IsWebRequestError(seen) && !m_Result.compare_exchange_weak(seen, code))
    {
    }
}

bool VexalWebRequestProto::IsDone() const
{
    const int32_t state = m_State.load();
    return state == kWebStateDone || state == kWebStateError || state == kWebStateHttpError;
}

uint64_t VexalWebRequestProto::GetResponseCode()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Responses.empty() ? 0 : m_Responses.back()->GetStatus();
}

const HeaderHelper* VexalWebRequestProto::GetResponseHeaders()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Responses.empty() ? nullptr : &m_Responses.back()->Headers();
}

size_t VexalWebRequestProto::GetResponseCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Responses.size();
}

float VexalWebRequestProto::GetDownloadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler ? m_DownloadHandler->GetProgress() : 0.0f;
}

uint64_t VexalWebRequestProto::GetDownloadedBytes() { return m_DownloadHandler ? m_DownloadHandler->GetReceivedBytes() : 0; }

float VexalWebRequestProto::GetUploadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_UploadHandler ? m_UploadHandler->GetProgress() : 0.0f;
}

uint64_t VexalWebRequestProto::GetUploadedBytes() { return m_UploadHandler ? m_UploadHandler->GetPosition() : 0; }

void VexalWebRequestProto::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    Abort();
    VX_DELETE(this, kMemWebRequest);
}

JobFence VexalWebRequestProto::GetStepFence()
{
    std::lock_guard<std::mutex> lock(m_FenceLock);
    return m_StepFence;
}

void VexalWebRequestProto::ScheduleSteps()
{
    JobFence fence = GetBackgroundJobQueue()->ScheduleJob(&RunSteps, this);
    std::lock_guard<std::mutex> lock(m_FenceLock);
    m_StepFence = fence;
}

int64_t VexalWebRequestProto::Send()
{
    if (m_State != kWebStateCreated)
        return kWebErrorAlreadySent;
    const int64_t recorded = m_Result.load();
    if (IsWebRequestError(recorded))
    {
        m_State = recorded == kWebErrorHttpStatus ? kWebStateHttpError : kWebStateError;
        return recorded;
    }
    m_Domain = vexrt::IsInitialized() ? GetScriptingDomain() : nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        m_Steps.push_back(&FinishStep);
        m_Steps.push_back(&TransferStep);
        m_Steps.push_back(&PrepareStep);
    }
    m_State = kWebStateInProgress;
    AddRef();
    ScheduleSteps();
    return kWebErrorOK;
}

void VexalWebRequestProto::RunSteps(void* data)
{
    VexalWebRequestProto& request = *static_cast<VexalWebRequestProto*>(data);
    {
        std::lock_guard<std::recursive_mutex> lock(request.m_Mutex);
        while (!request.m_Steps.empty())
        {
            Step* step = request.m_Steps.back();
            request.m_Steps.pop_back();
            // A pause marker: whoever resumes the request schedules the next run.
            if (step == nullptr)
                return;
            step(request);
        }
    }
    request.Release();
}

void VexalWebRequestProto::PrepareStep(VexalWebRequestProto& request)
{
    if (IsWebRequestError(request.m_Result))
        return;
    if (UploadHandler* upload = request.m_UploadHandler)
    {
        upload->Rewind();
        if (!request.m_RequestHeaders.Find("Content-Type"))
            request.m_RequestHeaders.Set("Content-Type", upload->GetContentType().empty() ? "application/octet-stream" : upload->GetContentType().c_str(), true);
    }
    request.m_RequestHeaders.Set("X-Vexal-Version", GetVexalVersion(), true);
    if (IsWebRequestError(request.m_Result))
        return;
    if (DownloadHandler* download = request.m_DownloadHandler)
    {
        const int64_t started = download->OnStart();
        if (started != kWebErrorOK)
        {
            request.StoreResult(started);
            return;
        }
    }
    VexalWebRequestTransport* transport = request.m_Transport.load(std::memory_order_acquire);
    if (transport == nullptr)
    {
        transport = request.CreateTransport();
        request.m_Transport.store(transport, std::memory_order_release);
        if (IsWebRequestError(request.m_Result))
            transport->Abort();
    }
    request.StoreResult(transport->GetResult());
}

void VexalWebRequestProto::TransferStep(VexalWebRequestProto& request)
{
    const StatusHelper* last = request.LastResponse();
    if (request.m_Result.load() != kWebErrorOK || (last && last->IsFinal()))
        return;
    VexalWebRequestTransport* transport = request.m_Transport.load(std::memory_order_acquire);
    const bool followsRedirect = last != nullptr;
    // 307 and 308 keep the method and the body; every other redirect drops the body.
    const bool keepsBody = !followsRedirect || last->GetStatus() == 307 || last->GetStatus() == 308;
    if (request.m_UploadHandler)
        request.m_UploadHandler->Rewind();
    StatusHelper* response = VX_NEW(StatusHelper, kMemWebRequest);
    request.m_Responses.push_back(response);

    TransferParams params;
    params.url = request.m_Url;
    params.timeoutMilliseconds = request.m_TimeoutMilliseconds;
    params.method = request.m_Method;
    params.customMethod = request.m_CustomMethod;
    params.chunkedUpload = request.m_ChunkedUpload;
    params.options[0] = request.m_Options[0];
    params.options[1] = request.m_Options[1];
    params.requestHeaders = &request.m_RequestHeaders;
    params.uploadHandler = keepsBody ? request.m_UploadHandler : nullptr;
    params.downloadHandler = request.m_DownloadHandler;
    params.response = response;
    params.certificateHandler = request.m_CertificateHandler;
    params.request = static_cast<VexalWebRequest*>(&request);
    const int64_t begun = transport->Begin(params);
    const bool synchronous = transport->IsSynchronous();
    request.StoreResult(begun);
    const int64_t effective = synchronous ? request.m_Result.load() : begun;
    if (IsWebRequestError(effective))
    {
        response->SetStatus(transport->GetStatusCode());
        return;
    }
    if (!synchronous)
    {
        request.m_Steps.push_back(nullptr);
        return;
    }
    request.StoreResult(request.ProcessResponse());
}

void VexalWebRequestProto::CompleteHop(int64_t code)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        StoreResult(code);
        if (IsWebRequestError(m_Result))
        {
            if (StatusHelper* last = LastResponse())
                last->SetStatus(m_Transport.load()->GetStatusCode());
        }
        else
            StoreResult(ProcessResponse());
    }
    ScheduleSteps();
}

int64_t VexalWebRequestProto::ProcessResponse()
{
    VexalWebRequestTransport* transport = m_Transport.load(std::memory_order_acquire);
    StatusHelper* last = LastResponse();
    last->SetStatus(transport->GetStatusCode());
    if (!last->IsRedirectWithLocation())
        return transport->GetFinalResult();
    ++m_RedirectsFollowed;
    // -1 asks for no limit of its own; a server still cannot redirect for ever.
    const uint32_t limit = m_RedirectLimit < 0 ? (uint32_t)kMaxRedirectLimit : (uint32_t)m_RedirectLimit;
    if (limit < m_RedirectsFollowed)
        return kWebErrorTooManyRedirects;
    if (!last->Headers().Find("Location"))
        return kWebErrorRedirectLocation;
    m_Steps.push_back(&TransferStep);
    m_Steps.push_back(&RedirectMethodStep);
    m_Steps.push_back(nullptr);
    if (m_Domain)
        GetBackgroundJobQueue()->ScheduleJob(&ResolveRedirectJob, this);
    else
        GetBackgroundJobQueue()->ScheduleMainThreadJob(&ResolveRedirectJob, this);
    return kWebErrorOK;
}

void VexalWebRequestProto::ResolveRedirectJob(void* data)
{
    VexalWebRequestProto& request = *static_cast<VexalWebRequestProto*>(data);
    const bool attach = request.m_Domain && !ScriptingThreadIsAttached();
    if (attach)
        ScriptingThreadAttach(request.m_Domain);
    {
        std::lock_guard<std::recursive_mutex> lock(request.m_Mutex);
        const core::string location(*request.LastResponse()->Headers().Find("Location"));
        request.m_Url = ResolveRedirectUrl(request.m_Url, location);
    }
    if (attach)
        ScriptingThreadDetach();
    request.ScheduleSteps();
}

void VexalWebRequestProto::RedirectMethodStep(VexalWebRequestProto& request)
{
    const uint64_t status = request.LastResponse()->GetStatus();
    if (status == 302 || status == 303)
    {
        request.m_Method = kWebMethodGet;
        request.m_CustomMethod.clear();
        if (!request.m_DownloadHandler)
            WarningString(Format("Redirect to %s expects a GET, but DownloadHandler is not set", request.m_Url.c_str()).c_str());
    }
    // A redirect may lead anywhere, but this request's transport was chosen for its first URL.
    if (!IsHttpUrl(request.m_Url))
    {
        request.StoreResult(kWebErrorRedirectLocation);
        return;
    }
    request.StoreResult(request.m_Transport.load()->GetFinalResult());
}

void VexalWebRequestProto::FinishStep(VexalWebRequestProto& request)
{
    if (VexalWebRequestTransport* transport = request.m_Transport.load(std::memory_order_acquire))
    {
        if (!IsWebRequestError(request.m_Result))
            transport->Cancel();
        transport->Close();
    }
    if (DownloadHandler* download = request.m_DownloadHandler)
    {
        while (download->IsBusy())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (IsWebRequestError(request.m_Result))
            download->OnFailure();
        else
        {
            download->FinishReceiving();
            if (download->NeedsMainThreadCompletion())
            {
                request.m_Steps.push_back(&CompletionStep);
                request.m_Steps.push_back(nullptr);
                GetBackgroundJobQueue()->ScheduleMainThreadJob(&CompleteContentOnMainThread, &request);
                return;
            }
            download->CompleteContent();
        }
    }
    request.Complete();
}

void VexalWebRequestProto::CompleteContentOnMainThread(void* data)
{
    VexalWebRequestProto& request = *static_cast<VexalWebRequestProto*>(data);
    request.m_DownloadHandler->CompleteContent();
    request.ScheduleSteps();
}

void VexalWebRequestProto::CompletionStep(VexalWebRequestProto& request) { request.Complete(); }

void VexalWebRequestProto::Complete()
{
    if (m_DownloadHandler)
        StoreResult(m_DownloadHandler->GetErrorCode());
    const int64_t result = m_Result.load();
    m_State = !IsWebRequestError(result) ? kWebStateDone : result == kWebErrorHttpStatus ? kWebStateHttpError
                                                                                         : kWebStateError;
}

void VexalWebRequestProto::Abort()
{
    const int32_t state = m_State.load();
    const int64_t seen = m_Result.load();
    if (!IsWebRequestError(seen))
        StoreResult(kWebErrorAborted);
    if (state == kWebStateInProgress)
    {
        if (VexalWebRequestTransport* transport = m_Transport.load(std::memory_order_acquire))
            transport->Abort();
    }
    if ((state == kWebStateCreated || state == kWebStateInProgress) && seen != kWebErrorAborted && m_DownloadHandler)
        m_DownloadHandler->OnFailure();
}

VexalWebRequest* VexalWebRequest::Create() { return VX_NEW(VexalWebRequest, kMemWebRequest); }

VexalWebRequest::VexalWebRequest() { GetVexalWebRequestManager().AddRequest(this); }

VexalWebRequest::~VexalWebRequest() { GetVexalWebRequestManager().RemoveRequest(this); }

VexalWebRequestTransport* VexalWebRequest::CreateTransport()
{
    if (IsLocalFileUrl(GetUrl().c_str()))
        return VX_NEW(TransportVFS, kMemWebRequest);
    return VX_NEW(TransportiPhone, kMemWebRequest);
}

bool IsLocalFileUrl(const char* url)
{
    if (url == nullptr || !BeginsWithCaseInsensitive(url, "file://"))
        return false;
    const char* rest = url + 7;
    if (rest[0] == '/' && rest[1] != '/')
        return true;
    return CompareCaseInsensitiveN(rest, "localhost", 9) == 0 || CompareCaseInsensitiveN(rest, "127.0.0.1", 9) == 0;
}

core::string ResolveRedirectUrl(const core::string& url, const core::string& location)
{
    ScriptingAssemblyPtr assembly = vexrt::IsInitialized() ? ScriptingDomainAssemblyOpen("VexalEngine.VexalWebRequestModule.dll") : nullptr;
    ScriptingClassPtr utils = assembly ? ScriptingClassFromName(ScriptingAssemblyGetImage(assembly), "VexalEngineInternal", "WebRequestUtils") : nullptr;
    if (utils)
    {
        ScriptingInvocation invocation(utils, "RedirectTo");
        invocation.logException = false;
        invocation.arguments.AddString(url.c_str());
        invocation.arguments.AddString(location.c_str());
        ScriptingExceptionPtr exception = nullptr;
        ScriptingStringPtr resolved = invocation.InvokeString(&exception);
        if (exception)
        {
            Scripting::LogException(exception, 0, "VexalWebRequest redirect failed: ", true);
            return core::string(kMemWebRequest);
        }
        return core::string(ScriptingStringToCoreString(resolved), kMemWebRequest);
    }
    // Without the managed resolver: reference resolution against the URL being redirected.
    std::optional<host::net::NSURL> base = host::net::NSURL::URLWithString(url.c_str());
    std::optional<host::net::NSURL> target = base ? host::net::NSURL::URLWithStringRelativeToURL(location.c_str(), *base) : host::net::NSURL::URLWithString(location.c_str());
    return target ? core::string(target->AbsoluteString().c_str(), kMemWebRequest) : core::string(kMemWebRequest);
}

void VexalWebRequestManager::AddRequest(VexalWebRequestProto* request)
{
    if (!m_Initialized)
    {
        ErrorString("Cannot create web request without initializing the system");
        return;
    }
    OnRequestAdded(request);
    std::lock_guard<std::mutex> lock(m_LiveLock);
    m_Live.push_back(request);
}

void VexalWebRequestManager::RemoveRequest(VexalWebRequestProto* request)
{
    OnRequestRemoved(request);
    std::lock_guard<std::mutex> lock(m_LiveLock);
    auto found = std::find(m_Live.begin(), m_Live.end(), request);
    if (found == m_Live.end())
        return;
    *found = m_Live.back();
    m_Live.pop_back();
}

void VexalWebRequestManager::Initialize()
{
    if (m_Initialized)
        return;
    OnRequestAdded(nullptr);
    m_Initialized = true;
}

void VexalWebRequestManager::Shutdown()
{
    if (!m_Initialized)
        return;
    {
        std::lock_guard<std::mutex> lock(m_LiveLock);
        for (VexalWebRequestProto* request : m_Live)
            if (request->GetState() == kWebStateInProgress)
                request->Abort();
    }
    OnRequestRemoved(nullptr);
    m_Initialized = false;
}

void VexalWebRequestManager::Update()
{
    std::lock_guard<std::mutex> lock(m_PolledLock);
    for (size_t i = 0; i < m_Polled.size();)
    {
        if (!m_Polled[i]->Poll())
        {
            ++i;
            continue;
        }
        m_Polled[i] = m_Polled.back();
        m_Polled.pop_back();
    }
}

void VexalWebRequestManager::AddPolledItem(PolledItem* item)
{
    std::lock_guard<std::mutex> lock(m_PolledLock);
    m_Polled.push_back(item);
}

size_t VexalWebRequestManager::GetLiveRequestCount()
{
    std::lock_guard<std::mutex> lock(m_LiveLock);
    return m_Live.size();
}

VexalWebRequestManager& GetVexalWebRequestManager()
{
    static VexalWebRequestManager manager;
    return manager;
}

namespace
{
bool s_ModuleInitialized = false;
const ModuleSpec kVexalWebRequestModuleSpec{};

void UpdateWebRequests() { GetVexalWebRequestManager().Update(); }
} // namespace

void InitializeVexalWebRequestModule()
{
    if (s_ModuleInitialized)
        return;
    s_ModuleInitialized = true;
    GetVexalWebRequestManager().Initialize();
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::EarlyUpdate_VexalWebRequestUpdate) = &UpdateWebRequests;
}

void CleanupVexalWebRequestModule()
{
    if (!s_ModuleInitialized)
        return;
    s_ModuleInitialized = false;
    GetVexalWebRequestManager().Shutdown();
    PlayerLoopUpdateFunction*& slot = GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::EarlyUpdate_VexalWebRequestUpdate);
    if (slot == &UpdateWebRequests)
        slot = nullptr;
}

VX_REGISTER_MODULE(VexalWebRequest)
{
    RegisterModule(
        registry, &kVexalWebRequestModuleSpec, [] {}, &InitializeVexalWebRequestModule, &CleanupVexalWebRequestModule);
}
