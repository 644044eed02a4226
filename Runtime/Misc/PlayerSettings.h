#pragma once
// The global manager carrying the project-wide player configuration: identity, splash
// screen, orientations, display and graphics options, colour space, stack traces, input.
#include <cstdint>
#include "Runtime/BaseClasses/ClassNamedPPtr.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/GUID.h"

class PlayerSettings;

struct SplashScreenLogo
{
    SpritePPtr logo;
    float duration = 0.0f;
    DECLARE_SERIALIZE(SplashScreenLogo)
};

// The start-up splash screen: stored inline in the player settings it belongs to.
class SplashScreenSettings
{
public:
    explicit SplashScreenSettings(PlayerSettings& owner) : m_Owner(&owner) {}

    void Reset();
    // The fields go straight into the owner's node.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool GetShowVexalSplashScreen() const { return m_ShowVexalSplashScreen; }
    float GetBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    const Rectf& GetBackgroundLandscapeUvs() const { return m_SplashScreenBackgroundLandscapeUvs; }
    const Rectf& GetBackgroundPortraitUvs() const { return m_SplashScreenBackgroundPortraitUvs; }
    Object* GetBackgroundLandscape() const { return m_SplashScreenBackgroundLandscape.Resolve(); }
    Object* GetBackgroundPortrait() const { return m_SplashScreenBackgroundPortrait.Resolve(); }
    PlayerSettings& GetOwner() const { return *m_Owner; }

    bool m_ShowVexalSplashScreen = true;
    bool m_ShowVexalSplashLogo = true;
    int32_t m_SplashScreenLogoStyle = 1;
    int32_t m_SplashScreenAnimation = 1;
    int32_t m_SplashScreenDrawMode = 0;
    float m_SplashScreenBackgroundAnimationZoom = 1.0f;
    float m_SplashScreenLogoAnimationZoom = 1.0f;
    float m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    float m_SplashScreenBackgroundPortraitAspect = 1.0f;
    float m_SplashScreenOverlayOpacity = 1.0f;
    Rectf m_SplashScreenBackgroundLandscapeUvs{0.0f, 0.0f, 1.0f, 1.0f};
    Rectf m_SplashScreenBackgroundPortraitUvs{0.0f, 0.0f, 1.0f, 1.0f};
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos{kMemDynamicArray};
    Texture2DPPtr m_SplashScreenBackgroundLandscape;
    Texture2DPPtr m_SplashScreenBackgroundPortrait;
    ColorRGBAf m_SplashScreenBackgroundColor;
    Texture2DPPtr m_VirtualRealitySplashScreen;

private:
    PlayerSettings* m_Owner;
};

// Allowed aspect ratios, indexed by kind.
struct AspectRatios
{
    enum Kind
    {
        kOthers = 0,
        k4by3 = 1,
        k5by4 = 2,
        k16by10 = 3,
        k16by9 = 4,
        kCount = 5
    };
    bool ratios[kCount] = {true, true, true, true, true};
    DECLARE_SERIALIZE(AspectRatios)
};

struct VRDeviceNone
{
    static const char* GetTypeString() { return "DeviceNone"; }
    template <class TransferFunction>
    void Transfer(TransferFunction&) {}
};
struct VRCardboardSettings
{
    int32_t depthFormat = 0;
    bool enableTransitionView = false;
    static const char* GetTypeString() { return "Google"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
struct VRDaydreamSettings
{
    int32_t depthFormat = 0;
    bool useSustainedPerformanceMode = false;
    bool enableVideoLayer = false;
    bool useProtectedVideoMemory = false;
    int32_t minimumSupportedHeadTracking = 0;
    int32_t maximumSupportedHeadTracking = 1;
    static const char* GetTypeString() { return "Google"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
struct VRHoloLensSettings
{
    int32_t depthFormat = 1;
    bool depthBufferSharingEnabled = true;
    DECLARE_SERIALIZE(HoloLens)
};
struct VROculusSettings
{
    bool sharedDepthBuffer = true;
    bool dashSupport = true;
    bool lowOverheadMode = false;
    bool protectedContext = false;
    bool v2Signing = false;
    DECLARE_SERIALIZE(Oculus)
};
struct VRSettings
{
    VRDeviceNone none;
    VRCardboardSettings cardboard;
    VRDaydreamSettings daydream;
    VRHoloLensSettings hololens;
    bool enable360StereoCapture = false;
    VROculusSettings oculus;
    DECLARE_SERIALIZE(VRSettings)
};

class PlayerSettings : public GlobalGameManager
{
    VX_DECLARE_OBJECT(PlayerSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // 0 to 2 are full-screen modes.
    enum FullScreenMode : int32_t
    {
        kWindowed = 3,
    };
    enum MetroInputSource : int32_t
    {
    };
    enum FramebufferDepthMemorylessMode : int32_t
    {
        kMemorylessNever = 0,
        kMemorylessAlways = 1,
        kMemorylessAutomatic = 2,
    };

    PlayerSettings(MemLabelId label, CreationMode mode);

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass() {}

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ResetOnAdd() override {}

    // Index 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left.
    bool GetAutoRotationAllowed(int32_t index) const;

    int32_t GetActiveColorSpace() const { return m_ActiveColorSpace; }
    int32_t GetDefaultScreenOrientation() const { return defaultScreenOrientation; }
    bool GetUseOSAutorotation() const { return useOSAutorotation; }
    int32_t GetAccelerometerFrequency() const { return accelerometerFrequency; }
    bool GetIosUseCustomAppBackgroundBehavior() const { return iosUseCustomAppBackgroundBehavior; }
    bool GetDisableDepthAndStencilBuffers() const { return disableDepthAndStencilBuffers; }
    bool GetMetalFramebufferOnly() const { return metalFramebufferOnly; }
    int32_t GetTargetPixelDensity() const { return targetPixelDensity; }
    int32_t GetResolutionScalingMode() const { return resolutionScalingMode; }
    bool GetHideHomeButton() const { return hideHomeButton; }
    int32_t GetDeferSystemGesturesMode() const { return deferSystemGesturesMode; }
    FullScreenMode GetFullscreenMode() const { return fullscreenMode; }
    bool GetMuteOtherAudioSources() const { return muteOtherAudioSources; }
    bool GetPrepareIOSForRecording() const { return prepareIOSForRecording; }
    bool GetForceIOSSpeakersWhenRecording() const { return forceIOSSpeakersWhenRecording; }
    int32_t GetStereoRenderingPath() const { return m_StereoRenderingPath; }
    const dynamic_array<int32_t>& GetColorGamuts() const { return m_ColorGamuts; }
    FramebufferDepthMemorylessMode GetFramebufferDepthMemorylessMode() const { return framebufferDepthMemorylessMode; }
    bool GetEnableFrameTimingStats() const { return enableFrameTimingStats; }
    bool GetEnableNativePlatformBackendsForNewInputSystem() const { return enableNativePlatformBackendsForNewInputSystem; }
    bool GetDisableOldInputManagerSupport() const { return disableOldInputManagerSupport; }
    const SplashScreenSettings& GetSplashScreenSettings() const { return m_SplashScreen; }
    const GUID& GetProductGUID() const { return productGUID; }
    const core::string& GetCloudProjectId() const { return cloudProjectId; }
    bool GetIsWsaHolographicRemotingEnabled() const { return isWsaHolographicRemotingEnabled; }
    const dynamic_array<int32_t>& GetStackTraceTypes() const { return m_StackTraceTypes; }

    // Hands the default cursor texture and hotspot to the cursor state.
    void ApplyDefaultCursor() const;

    GUID productGUID;
    bool AndroidProfiler;
    bool AndroidFilterTouchesWhenObscured;
    bool AndroidEnableSustainedPerformanceMode;
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    core::string companyName{kMemString};
    core::string productName{kMemString};
    Texture2DPPtr defaultCursor;
    Vector2f cursorHotspot;
    SplashScreenSettings m_SplashScreen{*this};
    Texture2DPPtr m_HolographicTrackingLossScreen;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t m_StereoRenderingPath;
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    bool mobileMTRenderingBaked;
    dynamic_array<int32_t> m_StackTraceTypes{kMemDynamicArray};
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t displayResolutionDialog;
    bool iosUseCustomAppBackgroundBehavior;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool preserveFramebufferAlpha;
    bool disableDepthAndStencilBuffers;
    bool androidStartInFullscreen;
    bool androidRenderOutsideSafeArea;
    int32_t androidBlitType;
    bool defaultIsNativeResolution;
    bool macRetinaSupport;
    bool runInBackground;
    bool captureSingleScreen;
    bool muteOtherAudioSources;
    bool prepareIOSForRecording;        // stored as "Prepare IOS For Recording"
    bool forceIOSSpeakersWhenRecording; // stored as "Force IOS Speakers When Recording"
    int32_t deferSystemGesturesMode;
    bool hideHomeButton;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool useMacAppStoreValidation;
    core::string macAppStoreCategory{kMemString};
    bool gpuSkinning;
    bool graphicsJobs;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t graphicsJobMode;
    FullScreenMode fullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool metalFramebufferOnly;
    int32_t xboxOneResolution;
    int32_t xboxOneSResolution;
    int32_t xboxOneXResolution;
    int32_t xboxOneMonoLoggingLevel;
    int32_t xboxOneLoggingLevel;
    bool xboxOneDisableEsram;
    uint32_t xboxOnePresentImmediateThreshold;
    int32_t switchQueueCommandMemory;
    int32_t switchQueueControlMemory;
    int32_t switchQueueComputeMemory;
    int32_t switchNVNShaderPoolsGranularity;
    int32_t switchNVNDefaultPoolsGranularity;
    int32_t switchNVNOtherPoolsGranularity;
    bool vulkanEnableSetSRGBWrite;
    AspectRatios m_SupportedAspectRatios;
    core::string bundleVersion{kMemString};
    dynamic_array<PPtr<Object>> preloadedAssets{kMemDynamicArray};
    MetroInputSource metroInputSource;
    bool wsaTransparentSwapchain;
    bool m_HolographicPauseOnTrackingLoss;
    bool xboxOneDisableKinectGpuReservation;
    bool xboxOneEnable7thCore;
    bool isWsaHolographicRemotingEnabled;
    VRSettings vrSettings;
    bool protectGraphicsMemory;
    bool enableFrameTimingStats;
    bool useHDRDisplay;
    dynamic_array<int32_t> m_ColorGamuts{kMemDynamicArray};
    int32_t targetPixelDensity;
    int32_t resolutionScalingMode;
    int32_t androidSupportedAspectRatio;
    float androidMaxAspectRatio;
    core::string cloudProjectId{kMemString};
    FramebufferDepthMemorylessMode framebufferDepthMemorylessMode;
    core::string projectName{kMemString};
    core::string organizationId{kMemString};
    bool cloudEnabled;
    bool enableNativePlatformBackendsForNewInputSystem;
    bool disableOldInputManagerSupport;
    bool legacyClampBlendShapeWeights;
};

PlayerSettings& GetPlayerSettings();
PlayerSettings* GetPlayerSettingsPtr();
