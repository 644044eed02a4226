#pragma once
// The project's switches and endpoints of its cloud services (analytics, crash reports,
// performance reports, purchasing, ads), stored once with the global managers.
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class VexalConnectSettings;

class BaseConnectSettings
{
public:
    virtual ~BaseConnectSettings() = default;
    virtual void SetOwner(VexalConnectSettings* owner) { m_Owner = owner; }
    virtual void Reset() { m_Enabled = false; }
    virtual void OnOwnerDestroyed() {}
    virtual void SetEnabled(bool enabled)
    {
        if (m_Enabled != enabled)
            m_Enabled = enabled;
    }
    virtual void SetEnabledOnly(bool enabled)
    {
        if (m_Enabled != enabled)
            m_Enabled = enabled;
    }
    virtual void ForceSetEnabled(bool enabled) { m_Enabled = enabled; }

    bool GetEnabled() const { return m_Enabled; }
    VexalConnectSettings* GetOwner() const { return m_Owner; }

    VexalConnectSettings* m_Owner = nullptr;
    bool m_Enabled = false;
};

class CrashReportingSettings : public BaseConnectSettings
{
public:
    DECLARE_SERIALIZE(CrashReportingSettings)
    void Reset() override;

    core::string m_EventUrl{kMemString};
    uint32_t m_LogBufferSize = 10;
};

class VexalPurchasingSettings : public BaseConnectSettings
{
public:
    DECLARE_SERIALIZE(VexalPurchasingSettings)
    void Reset() override;
    // Purchasing cannot run without analytics: enabling it enables analytics.
    void SetEnabled(bool enabled) override;

    bool m_TestMode = false;
};

class VexalAnalyticsSettings : public BaseConnectSettings
{
public:
    DECLARE_SERIALIZE(VexalAnalyticsSettings)
    void Reset() override;
    // Disabling analytics disables purchasing.
    void SetEnabled(bool enabled) override;

    bool m_TestMode = false;
    bool m_InitializeOnStartup = true;
};

class VexalAdsSettings : public BaseConnectSettings
{
public:
    DECLARE_SERIALIZE(VexalAdsSettings)
    void Reset() override;

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_GameId{kMemString};
};

class PerformanceReportingSettings : public BaseConnectSettings
{
public:
    DECLARE_SERIALIZE(PerformanceReportingSettings)
};

class VexalConnectSettings : public GlobalGameManager
{
    VX_DECLARE_OBJECT(VexalConnectSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    VexalConnectSettings(MemLabelId label, CreationMode mode);
    ~VexalConnectSettings() override;

    void ResetToDefaults() override;

    CrashReportingSettings m_CrashReportingSettings;
    VexalPurchasingSettings m_PurchasingSettings;
    VexalAnalyticsSettings m_AnalyticsSettings;
    VexalAdsSettings m_AdsSettings;
    PerformanceReportingSettings m_PerformanceReportingSettings;
    // Every operation that visits all blocks goes in this order.
    dynamic_array<BaseConnectSettings*> m_Blocks{kMemDynamicArray};

    bool m_Enabled = false;
    bool m_TestMode = false;
    core::string m_EventOldUrl{kMemString};
    core::string m_EventUrl{kMemString};
    core::string m_ConfigUrl{kMemString};
    int32_t m_TestInitMode = 0;
};

// Null while the global managers are not loaded: every reader asks this first.
VexalConnectSettings* FindConnectSettings();
VexalConnectSettings& GetConnectSettings();
CrashReportingSettings& GetCrashReportingSettings();
VexalPurchasingSettings& GetPurchasingSettings();
VexalAnalyticsSettings& GetAnalyticsSettings();
VexalAdsSettings& GetAdsSettings();
PerformanceReportingSettings& GetPerformanceReportingSettings();

bool IsPerformanceReportingEnabled();
// The user id an earlier analytics installation left in its "values" file; empty when none.
core::string ReadLegacyCloudUserId();
