#include "Modules/VexalConnect/VexalConnectSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/IDeviceInfo.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(VexalConnectSettings, VexalConnectSettings, kTypeFlagsNone);

void CrashReportingSettings::Reset()
{
    m_Enabled = false;
    m_LogBufferSize = 10;
}

template <class TransferFunction>
void CrashReportingSettings::Transfer(TransferFunction& transfer)
{
    // Stored with the text before the flag, unlike the members.
    TRANSFER(m_EventUrl);
    TRANSFER(m_Enabled);
    transfer.Align();
    TRANSFER(m_LogBufferSize);
    transfer.Align();
}

void VexalPurchasingSettings::Reset()
{
    m_Enabled = false;
    m_TestMode = false;
}

void VexalPurchasingSettings::SetEnabled(bool enabled)
{
    BaseConnectSettings::SetEnabled(enabled);
    if (enabled && m_Owner && !m_Owner->m_AnalyticsSettings.GetEnabled())
        m_Owner->m_AnalyticsSettings.SetEnabled(true);
}

template <class TransferFunction>
void VexalPurchasingSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_TestMode);
    transfer.Align();
}

void VexalAnalyticsSettings::Reset()
{
    m_Enabled = false;
    m_TestMode = false;
    m_InitializeOnStartup = true;
}

void VexalAnalyticsSettings::SetEnabled(bool enabled)
{
    BaseConnectSettings::SetEnabled(enabled);
    if (!m_Enabled && m_Owner && m_Owner->m_PurchasingSettings.GetEnabled())
        m_Owner->m_PurchasingSettings.SetEnabled(false);
}

template <class TransferFunction>
void VexalAnalyticsSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_TestMode);
    TRANSFER(m_InitializeOnStartup);
    transfer.Align();
}

void VexalAdsSettings::Reset()
{
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
    m_GameId.clear();
}

template <class TransferFunction>
void VexalAdsSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_InitializeOnStartup);
    TRANSFER(m_TestMode);
    transfer.Align();
    TRANSFER(m_GameId);
}

template <class TransferFunction>
void PerformanceReportingSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    transfer.Align();
}

VexalConnectSettings::VexalConnectSettings(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode)
{
    for (BaseConnectSettings* block : {(BaseConnectSettings*)&m_CrashReportingSettings, (BaseConnectSettings*)&m_PurchasingSettings,
                                       (BaseConnectSettings*)&m_AnalyticsSettings, (BaseConnectSettings*)&m_AdsSettings,
                                       (BaseConnectSettings*)&m_PerformanceReportingSettings})
    {
        m_Blocks.push_back(block);
        block->SetOwner(this);
    }
}

VexalConnectSettings::~VexalConnectSettings()
{
    for (BaseConnectSettings* block : m_Blocks)
        block->OnOwnerDestroyed();
}

void VexalConnectSettings::ResetToDefaults()
{
    m_Enabled = false;
    m_TestMode = false;
    m_TestInitMode = 0;
    for (BaseConnectSettings* block : m_Blocks)
        block->Reset();
}

template <class TransferFunction>
void VexalConnectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_Enabled);
    TRANSFER(m_TestMode);
    transfer.Align();
    TRANSFER(m_EventOldUrl);
    TRANSFER(m_EventUrl);
    TRANSFER(m_ConfigUrl);
    TRANSFER(m_TestInitMode);
    transfer.Align();
    transfer.Transfer(m_CrashReportingSettings, "CrashReportingSettings");
    transfer.Transfer(m_PurchasingSettings, "VexalPurchasingSettings");
    transfer.Transfer(m_AnalyticsSettings, "VexalAnalyticsSettings");
    transfer.Transfer(m_AdsSettings, "VexalAdsSettings");
    transfer.Transfer(m_PerformanceReportingSettings, "PerformanceReportingSettings");
}
IMPLEMENT_OBJECT_SERIALIZE(VexalConnectSettings)

VexalConnectSettings* FindConnectSettings() { return static_cast<VexalConnectSettings*>(GetGlobalManagerPtr(kVexalConnectSettingsSlot)); }
VexalConnectSettings& GetConnectSettings() { return static_cast<VexalConnectSettings&>(GetGlobalManager(kVexalConnectSettingsSlot)); }
CrashReportingSettings& GetCrashReportingSettings() { return GetConnectSettings().m_CrashReportingSettings; }
VexalPurchasingSettings& GetPurchasingSettings() { return GetConnectSettings().m_PurchasingSettings; }
VexalAnalyticsSettings& GetAnalyticsSettings() { return GetConnectSettings().m_AnalyticsSettings; }
VexalAdsSettings& GetAdsSettings() { return GetConnectSettings().m_AdsSettings; }
PerformanceReportingSettings& GetPerformanceReportingSettings() { return GetConnectSettings().m_PerformanceReportingSettings; }

bool IsPerformanceReportingEnabled()
{
    VexalConnectSettings* settings = FindConnectSettings();
    if (!settings)
        return false;
    return settings->m_AnalyticsSettings.GetEnabled() || settings->m_PerformanceReportingSettings.GetEnabled();
}

core::string ReadLegacyCloudUserId()
{
    core::string result(kMemString);
    const core::string data = gDeviceInfo.Get() ? gDeviceInfo.Get()->GetPersistentDataPath() : core::string();
    PlayerSettings* player = GetPlayerSettingsPtr();
    const core::string project = player ? player->GetCloudProjectId() : core::string();
    core::string text;
    if (!ReadWholeFile(JoinPath(Format("%s/Vexal/%s/Analytics", data.c_str(), project.c_str()), "values").c_str(), text) &&
        !ReadWholeFile(JoinPath(Format("%s/Vexal/%s/Cloud/Analytics", data.c_str(), project.c_str()), "values").c_str(), text))
        return result;
    static const char kKey[] = "\"userid\":\"";
    const size_t key = text.find(kKey);
    if (key == core::string::npos)
        return result;
    const size_t start = key + sizeof(kKey) - 1;
    const size_t end = text.find("\"", start);
    if (end == core::string::npos)
        return result;
    result.assign(text.c_str() + start, end - start);
    return result;
}
