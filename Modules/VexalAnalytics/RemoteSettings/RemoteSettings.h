#pragma once
// Binds one member name of the configuration document to scripts: after each document the
// listener looks its member up and runs its update callback on the main thread; the "prefs"
// listener also relays the fetch notifications to the managed RemoteSettings class.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

class JSONRead;

namespace VexalEngine::Analytics
{
class ConfigRegistry;
struct ConfigTypedValue;

class RemoteConfigSettings
{
public:
    typedef void UpdateCallback(RemoteConfigSettings& listener);

    RemoteConfigSettings(const char* memberName, UpdateCallback* callback, uint32_t plain);
    ~RemoteConfigSettings();
    RemoteConfigSettings(const RemoteConfigSettings&) = delete;
    RemoteConfigSettings& operator=(const RemoteConfigSettings&) = delete;

    void Attach(ConfigRegistry* store);
    void Detach();
    // Called under the store's lock.
    void Refresh();

    bool IsAttached() const { return m_Store != nullptr; }
    const ConfigTypedValue* GetCurrentValue() const { return m_Current; }
    bool GetUpdatedFromServer() const { return m_UpdatedFromServer; }
    const core::string& GetMemberName() const { return m_MemberName; }

    // The "prefs" listener's update callback: RemoteSettings.RemoteSettingsUpdated.
    static void NotifyPrefsUpdated(RemoteConfigSettings& listener);

private:
    static void MemberListener(const void* user, const core::string& section, JSONRead& reader, bool statusFlag, bool present);
    static void BeforeFetchRelay(const void* user);
    static void CompletionRelay(const void* user, bool updatedFromServer, bool changed, uint32_t status);

    const ConfigTypedValue* m_Current = nullptr;
    core::string m_MemberName;
    UpdateCallback* m_Callback;
    uint32_t m_Plain;
    ConfigRegistry* m_Store = nullptr;
    bool m_UpdatedFromServer = false;
    bool m_SettingsChanged = false;
    int32_t m_ServerResponse = 0;
    int32_t m_UpdatedAtCompletion = 0;
};

// Installs the destruction that RemoteConfigSettings.Internal_Destroy reaches.
void InstallRemoteSettingsDestroyer();
void UninstallRemoteSettingsDestroyer();
} // namespace VexalEngine::Analytics
