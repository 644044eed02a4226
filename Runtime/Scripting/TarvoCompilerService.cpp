#include "Runtime/Scripting/TarvoCompilerService.h"
#include <atomic>
#include "Runtime/Jobs/JobAbortHandler.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/LazyStatic.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
// Before the internal calls are registered, so that the hook sees every one.
constexpr int32_t kTarvoServiceOrder = -1;

LazyStaticObject<TarvoCompilerService> s_Service(kMemManager, "Managers", "TarvoCompilerService", kTarvoServiceOrder, 16);
std::atomic<bool> s_HookInstalled{false};

// Internal-call hooks cannot be removed, so the one hook follows whichever service exists.
void ForwardInternalCall(const char* name, const void* function)
{
    if (TarvoCompilerService* service = s_Service.GetIfCreated())
        service->RegisterFunction(name, function);
}

ReadWriteSpinLock s_DomainStaticsLock;
TarvoFunctionMap* s_DomainStatics = nullptr;

void InitDomainStatics(void*)
{
    {
        ReadWriteSpinLock::AutoWriteLock lock(s_DomainStaticsLock);
        if (!s_DomainStatics)
            s_DomainStatics = VX_NEW(TarvoFunctionMap, kMemHashMap, kMemHashMap);
    }
    RegisterTarvoDomainUnloadCallback();
}

void CleanupDomainStatics(void*)
{
    UnregisterTarvoDomainUnloadCallback();
    ReadWriteSpinLock::AutoWriteLock lock(s_DomainStaticsLock);
    VX_DELETE(s_DomainStatics, kMemHashMap);
    s_DomainStatics = nullptr;
}
RuntimeInitCleanupNode s_DomainStaticsNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_DomainStaticsNode, InitDomainStatics, CleanupDomainStatics, kTarvoServiceOrder, nullptr);

TarvoCompilerService::TarvoCompilerService(MemLabelId) : m_Functions(kMemHashMap), m_Reserved(kMemHashMap)
{
    if (!s_HookInstalled.exchange(true))
        RegisterInternalCallHook(&ForwardInternalCall);
    RegisterFunction("tarvo_abort", reinterpret_cast<const void*>(&JobCompilerAbort));
}

TarvoCompilerService::~TarvoCompilerService() = default;

void TarvoCompilerService::RegisterFunction(const char* name, const void* function)
{
    core::string key(name, m_Functions.get_memory_label());
    auto found = m_Functions.find(key);
    if (found != m_Functions.end())
        found->second = function;
    else
        m_Functions.insert(key, function);
}

TarvoCompilerService* GetTarvoCompilerService() { return s_Service.Get(); }

void ClearTarvoDomainStatics()
{
    ReadWriteSpinLock::AutoWriteLock lock(s_DomainStaticsLock);
    if (s_DomainStatics)
        s_DomainStatics->clear();
}

void RegisterTarvoDomainUnloadCallback()
{
    CallbackArray* callbacks = GetBeforeDomainUnloadCallbacks();
    if (callbacks && !callbacks->IsRegistered(&ClearTarvoDomainStatics))
        callbacks->Register(&ClearTarvoDomainStatics);
}

void UnregisterTarvoDomainUnloadCallback()
{
    if (CallbackArray* callbacks = GetBeforeDomainUnloadCallbacks())
        callbacks->Unregister(&ClearTarvoDomainStatics);
}
