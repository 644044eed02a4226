#include "Modules/VexalAnalytics/RemoteSettings/RemoteSettings.h"
#include <mutex>
#include <set>
#include "Modules/VexalAnalytics/ConfigRegistry.h"
#include "Runtime/Export/ApplicationBindings.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace VexalEngine::Analytics
{
namespace
{
// Listeners alive, so that a main-thread job for one destroyed meanwhile does nothing.
std::mutex s_AliveLock;
std::set<const RemoteConfigSettings*> s_Alive;

bool IsAlive(const RemoteConfigSettings* listener)
{
    std::lock_guard<std::mutex> lock(s_AliveLock);
    return s_Alive.count(listener) != 0;
}

void CallRemoteSettings(const char* method, int count, void** arguments)
{
    ScriptingClassPtr klass = FindScriptingClass("VexalEngine.VexalAnalyticsModule.dll", "VexalEngine", "RemoteSettings");
    ScriptingMethodPtr m = klass ? GetScriptingMethodByName(klass, method, count) : nullptr;
    if (!m)
        return;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingMethodInvoke(m, nullptr, arguments, &exception);
}

struct Completion
{
    bool updated;
    bool changed;
    int32_t response;
};

void ScheduleMain(JobFunc* function, void* user)
{
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        queue->ScheduleMainThreadJob(function, user);
}

void DestroyRecord(void* record) { delete static_cast<RemoteConfigSettings*>(record); }
} // namespace

RemoteConfigSettings::RemoteConfigSettings(const char* memberName, UpdateCallback* callback, uint32_t plain)
    : m_MemberName(memberName), m_Callback(callback), m_Plain(plain)
{
    std::lock_guard<std::mutex> lock(s_AliveLock);
    s_Alive.insert(this);
}

RemoteConfigSettings::~RemoteConfigSettings()
{
    Detach();
    std::lock_guard<std::mutex> lock(s_AliveLock);
    s_Alive.erase(this);
}

void RemoteConfigSettings::Attach(ConfigRegistry* store)
{
    if (!store || m_Store)
        return;
    store->AddRef();
    m_Store = store;
    store->RegisterSectionListener(m_MemberName, &MemberListener, this);
    if (m_Plain == 0)
    {
        store->BeforeRequestCallbacks().Register(&BeforeFetchRelay, this);
        store->AfterDocumentCallbacks().Register(&CompletionRelay, this);
    }
    std::lock_guard<std::mutex> lock(store->Lock());
    Refresh();
}

void RemoteConfigSettings::Detach()
{
    if (!m_Store)
        return;
    m_Store->UnregisterSectionListener(m_MemberName, &MemberListener, this);
    if (m_Plain == 0)
    {
        m_Store->BeforeRequestCallbacks().Unregister(&BeforeFetchRelay, this);
        m_Store->AfterDocumentCallbacks().Unregister(&CompletionRelay, this);
    }
    m_Current = nullptr;
    m_Store->Release();
    m_Store = nullptr;
}

void RemoteConfigSettings::Refresh()
{
    if (!m_Store)
        return;
    m_Current = m_Store->Find(m_MemberName);
    m_UpdatedFromServer = m_Store->GetLastStatusFlag();
    if (!m_Current)
        return;
    ScheduleMain(
        [](void* user) {
            RemoteConfigSettings* listener = static_cast<RemoteConfigSettings*>(user);
            if (IsAlive(listener) && listener->m_Callback)
                listener->m_Callback(*listener);
        },
        this);
}

void RemoteConfigSettings::MemberListener(const void* user, const core::string&, JSONRead&, bool, bool)
{
    const_cast<RemoteConfigSettings*>(static_cast<const RemoteConfigSettings*>(user))->Refresh();
}

void RemoteConfigSettings::BeforeFetchRelay(const void*)
{
    ScheduleMain([](void*) { CallRemoteSettings("RemoteSettingsBeforeFetchFromServer", 0, nullptr); }, nullptr);
}

void RemoteConfigSettings::CompletionRelay(const void* user, bool updatedFromServer, bool changed, uint32_t status)
{
    RemoteConfigSettings* self = const_cast<RemoteConfigSettings*>(static_cast<const RemoteConfigSettings*>(user));
    self->m_UpdatedAtCompletion = updatedFromServer ? 1 : 0;
    self->m_SettingsChanged = changed;
    self->m_ServerResponse = int32_t(status);
    ScheduleMain(
        [](void* data) {
            Completion* c = static_cast<Completion*>(data);
            uint8_t updated = c->updated ? 1 : 0; // a managed bool is one byte
            uint8_t changedFlag = c->changed ? 1 : 0;
            int32_t response = c->response;
            void* arguments[] = {&updated, &changedFlag, &response};
            CallRemoteSettings("RemoteSettingsUpdateCompleted", 3, arguments);
            delete c;
        },
        new Completion{updatedFromServer, changed, int32_t(status)});
}

void RemoteConfigSettings::NotifyPrefsUpdated(RemoteConfigSettings& listener)
{
    uint8_t updated = listener.GetUpdatedFromServer() ? 1 : 0;
    void* arguments[] = {&updated};
    CallRemoteSettings("RemoteSettingsUpdated", 1, arguments);
}

void InstallRemoteSettingsDestroyer() { gDestroyRemoteSettings.Install(&DestroyRecord); }
void UninstallRemoteSettingsDestroyer() { gDestroyRemoteSettings.Uninstall(&DestroyRecord); }
} // namespace VexalEngine::Analytics
