#include "Managed/Engine/Analytics/AnalyticsCallbacks.h"
#include "Host/ManagedRuntime/CoreLib/Cloneable.h"

namespace VexalEngine::Analytics
{
void AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState state, int64_t sessionId, int64_t elapsed, bool changed)
{
    if (SessionStateChanged* listeners = sessionStateChanged)
        listeners->Invoke(state, sessionId, elapsed, changed);
}
} // namespace VexalEngine::Analytics

namespace VexalEngine
{
void RemoteSettings::RemoteSettingsUpdated(bool)
{
    if (UpdatedEventHandler* listeners = Updated)
        listeners->Invoke();
}

void RemoteSettings::RemoteSettingsBeforeFetchFromServer()
{
    if (vexrt::Action<>* listeners = BeforeFetchFromServer)
        listeners->Invoke();
}

void RemoteSettings::RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse)
{
    if (RemoteSettingsCompleted* listeners = Completed)
        listeners->Invoke(wasUpdatedFromServer, settingsChanged, serverResponse);
}

void RemoteConfigSettings::Release()
{
    if (!m_Ptr)
        return;
    icalls::RemoteConfigSettings_Internal_Destroy(m_Ptr);
    m_Ptr = nullptr;
}

void RemoteConfigSettings::Dispose()
{
    Release();
    vexrt::GC::SuppressFinalize(this);
}

void RemoteConfigSettings::Finalize()
{
    struct Base
    {
        RemoteConfigSettings* self;
        ~Base() { self->vexrt::Object::Finalize(); }
    } base{this};
    Release();
}

void RemoteConfigSettings::RemoteConfigSettingsUpdated(bool wasLastUpdatedFromServer)
{
    if (vexrt::Action<bool>* listeners = Updated)
        listeners->Invoke(wasLastUpdatedFromServer);
}
} // namespace VexalEngine
