// The analytics module's managed ends of native notifications: session state changes, remote
// settings fetched and updated, and one configuration record's updates.
#pragma once
#include "Managed/Engine/AtomicEvent.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(RemoteConfigSettings_Internal_Destroy, "VexalEngine.RemoteConfigSettings::Internal_Destroy(System.IntPtr)", void (*)(void*));
} // namespace VexalEngine::icalls

namespace VexalEngine::Analytics
{
inline constexpr const char* kAnalyticsModuleImage = "VexalEngine.VexalAnalyticsModule.dll";

#define VX_VALUES_AnalyticsSessionState(V) \
    V(kSessionStopped, 0) \
    V(kSessionStarted, 1) \
    V(kSessionPaused, 2) \
    V(kSessionResumed, 3)
VX_ENUM(AnalyticsSessionState, int32_t, "VexalEngine.Analytics", "AnalyticsSessionState", kAnalyticsModuleImage)

// State, session id, the session's elapsed time, whether a new session began.
using SessionStateChanged = vexrt::Action<AnalyticsSessionState, int64_t, int64_t, bool>;

#define VX_MEMBERS_AnalyticsSessionInfo(F, S, M, X) \
    S(SessionStateChanged*, sessionStateChanged, FieldAttr::Private) \
    M("add_sessionStateChanged", &AnalyticsSessionInfo::add_sessionStateChanged, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_sessionStateChanged", &AnalyticsSessionInfo::remove_sessionStateChanged, MethodAttr::Public | MethodAttr::SpecialName) \
    M("CallSessionStateChanged", &AnalyticsSessionInfo::CallSessionStateChanged, MethodAttr::Private)
class AnalyticsSessionInfo : public vexrt::Object
{
    VX_CLASS(AnalyticsSessionInfo, vexrt::Object, "VexalEngine.Analytics", "AnalyticsSessionInfo", kAnalyticsModuleImage,
             TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static void add_sessionStateChanged(SessionStateChanged* listener) { ChangeListenersAtomically(sessionStateChanged, listener, true); }
    static void remove_sessionStateChanged(SessionStateChanged* listener) { ChangeListenersAtomically(sessionStateChanged, listener, false); }
    static void CallSessionStateChanged(AnalyticsSessionState state, int64_t sessionId, int64_t elapsed, bool changed);
};
} // namespace VexalEngine::Analytics

namespace VexalEngine
{
using UpdatedEventHandler = vexrt::Action<>;
using RemoteSettingsCompleted = vexrt::Action<bool, bool, int32_t>;

#define VX_MEMBERS_RemoteSettings(F, S, M, X) \
    S(UpdatedEventHandler*, Updated, FieldAttr::Private) \
    S(vexrt::Action<>*, BeforeFetchFromServer, FieldAttr::Private) \
    S(RemoteSettingsCompleted*, Completed, FieldAttr::Private) \
    M("add_Updated", &RemoteSettings::add_Updated, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_Updated", &RemoteSettings::remove_Updated, MethodAttr::Public | MethodAttr::SpecialName) \
    M("add_BeforeFetchFromServer", &RemoteSettings::add_BeforeFetchFromServer, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_BeforeFetchFromServer", &RemoteSettings::remove_BeforeFetchFromServer, MethodAttr::Public | MethodAttr::SpecialName) \
    M("add_Completed", &RemoteSettings::add_Completed, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_Completed", &RemoteSettings::remove_Completed, MethodAttr::Public | MethodAttr::SpecialName) \
    M("RemoteSettingsUpdated", &RemoteSettings::RemoteSettingsUpdated, MethodAttr::Private) \
    M("RemoteSettingsBeforeFetchFromServer", &RemoteSettings::RemoteSettingsBeforeFetchFromServer, MethodAttr::Private) \
    M("RemoteSettingsUpdateCompleted", &RemoteSettings::RemoteSettingsUpdateCompleted, MethodAttr::Private)
class RemoteSettings : public vexrt::Object
{
    VX_CLASS(RemoteSettings, vexrt::Object, "VexalEngine", "RemoteSettings", Analytics::kAnalyticsModuleImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static void add_Updated(UpdatedEventHandler* listener) { ChangeListenersAtomically(Updated, listener, true); }
    static void remove_Updated(UpdatedEventHandler* listener) { ChangeListenersAtomically(Updated, listener, false); }
    static void add_BeforeFetchFromServer(vexrt::Action<>* listener) { ChangeListenersAtomically(BeforeFetchFromServer, listener, true); }
    static void remove_BeforeFetchFromServer(vexrt::Action<>* listener) { ChangeListenersAtomically(BeforeFetchFromServer, listener, false); }
    static void add_Completed(RemoteSettingsCompleted* listener) { ChangeListenersAtomically(Completed, listener, true); }
    static void remove_Completed(RemoteSettingsCompleted* listener) { ChangeListenersAtomically(Completed, listener, false); }
    // The flag native code passes is not handed on.
    static void RemoteSettingsUpdated(bool wasLastUpdatedFromServer);
    static void RemoteSettingsBeforeFetchFromServer();
    static void RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse);
};

// A configuration record the native remote-settings store owns while this object lives.
#define VX_MEMBERS_RemoteConfigSettings(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Assembly) \
    F(vexrt::Action<bool>*, Updated, FieldAttr::Private) \
    M("add_Updated", &RemoteConfigSettings::add_Updated, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_Updated", &RemoteConfigSettings::remove_Updated, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Dispose", &RemoteConfigSettings::Dispose, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("RemoteConfigSettingsUpdated", &RemoteConfigSettings::RemoteConfigSettingsUpdated, MethodAttr::Private) \
    X(vexrt::Implements<vexrt::IDisposable>)
class RemoteConfigSettings : public vexrt::Object
{
    VX_CLASS(RemoteConfigSettings, vexrt::Object, "VexalEngine", "RemoteConfigSettings", Analytics::kAnalyticsModuleImage, TypeAttr::Public)
    void add_Updated(vexrt::Action<bool>* listener) { ChangeListenersAtomically(Updated, listener, true); }
    void remove_Updated(vexrt::Action<bool>* listener) { ChangeListenersAtomically(Updated, listener, false); }
    // Releases the native record once; later calls find the handle zero.
    void Dispose();
    void Finalize() override;
    void RemoteConfigSettingsUpdated(bool wasLastUpdatedFromServer);

private:
    void Release();
};
} // namespace VexalEngine
