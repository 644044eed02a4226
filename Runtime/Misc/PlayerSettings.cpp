#include "Runtime/Misc/PlayerSettings.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CursorState.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Transform/RectfTransfer.h"

VX_IMPLEMENT_OBJECT(PlayerSettings, PlayerSettings, kTypeSealed, info.initCallback = &PlayerSettings::InitializeClass;
                    info.postInitCallback = &PlayerSettings::PostInitializeClass; info.cleanupCallback = &PlayerSettings::CleanupClass);

namespace
{

// Enumerations travel as signed 32-bit values.
template <class Enum, class TransferFunction>
void TransferEnum(TransferFunction& transfer, Enum& value, const char* name)
{
    int32_t stored = int32_t(value);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::IsReading())
        value = Enum(stored);
}

int QueryActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetActiveColorSpace() : -1;
}

const int32_t kStackTraceTypeCount = LogType_NumLevels;

ColorRGBAf ColorFromBytes(float r, float g, float b, float a) { return ColorRGBAf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }
}

// ---- value blocks ----

template <class TransferFunction>
void SplashScreenLogo::Transfer(TransferFunction& transfer)
{
    TRANSFER(logo);
    TRANSFER(duration);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(SplashScreenLogo)

void SplashScreenSettings::Reset()
{
    m_ShowVexalSplashScreen = true;
    m_ShowVexalSplashLogo = true;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenAnimation = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = Rectf{0.0f, 0.0f, 1.0f, 1.0f};
    m_SplashScreenBackgroundPortraitUvs = Rectf{0.0f, 0.0f, 1.0f, 1.0f};
    m_SplashScreenLogos.clear();
    m_SplashScreenBackgroundLandscape = Texture2DPPtr();
    m_SplashScreenBackgroundPortrait = Texture2DPPtr();
    m_SplashScreenBackgroundColor = ColorFromBytes(35, 31, 32, 255);
    m_VirtualRealitySplashScreen = Texture2DPPtr();
}

template <class TransferFunction>
void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_SplashScreenBackgroundColor);
    if constexpr (TransferFunction::IsReading())
    {
        // Older data stored the previous default background; it becomes the current one.
        if (transfer.IsVersionSmallerOrEqual(12) && m_SplashScreenBackgroundColor == ColorFromBytes(34, 44, 54, 255))
            m_SplashScreenBackgroundColor = ColorFromBytes(35, 31, 32, 255);
    }
    TRANSFER(m_ShowVexalSplashScreen);
    TRANSFER(m_ShowVexalSplashLogo);
    transfer.Align();
    TRANSFER(m_SplashScreenOverlayOpacity);
    TRANSFER(m_SplashScreenAnimation);
    TRANSFER(m_SplashScreenLogoStyle);
    TRANSFER(m_SplashScreenDrawMode);
    transfer.Align();
    TRANSFER(m_SplashScreenBackgroundAnimationZoom);
    TRANSFER(m_SplashScreenLogoAnimationZoom);
    TRANSFER(m_SplashScreenBackgroundLandscapeAspect);
    TRANSFER(m_SplashScreenBackgroundPortraitAspect);
    TRANSFER(m_SplashScreenBackgroundLandscapeUvs);
    TRANSFER(m_SplashScreenBackgroundPortraitUvs);
    TRANSFER(m_SplashScreenLogos);
    transfer.Align();
    TRANSFER(m_SplashScreenBackgroundLandscape);
    TRANSFER(m_SplashScreenBackgroundPortrait);
    TRANSFER(m_VirtualRealitySplashScreen);
}

template <class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(ratios[k4by3], "4:3");
    transfer.Transfer(ratios[k5by4], "5:4");
    transfer.Transfer(ratios[k16by10], "16:10");
    transfer.Transfer(ratios[k16by9], "16:9");
    transfer.Transfer(ratios[kOthers], "Others");
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(AspectRatios)

template <class TransferFunction>
void VRCardboardSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(depthFormat);
    transfer.Align();
    TRANSFER(enableTransitionView);
}

template <class TransferFunction>
void VRDaydreamSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(depthFormat);
    TRANSFER(useSustainedPerformanceMode);
    TRANSFER(enableVideoLayer);
    TRANSFER(useProtectedVideoMemory);
    transfer.Align();
    TRANSFER(minimumSupportedHeadTracking);
    TRANSFER(maximumSupportedHeadTracking);
}

template <class TransferFunction>
void VRHoloLensSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(depthFormat);
    TRANSFER(depthBufferSharingEnabled);
}

template <class TransferFunction>
void VROculusSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(sharedDepthBuffer);
    TRANSFER(dashSupport);
    TRANSFER(lowOverheadMode);
    TRANSFER(protectedContext);
    TRANSFER(v2Signing);
}

template <class TransferFunction>
void VRSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(none);
    transfer.Align();
    TRANSFER(cardboard);
    transfer.Align();
    TRANSFER(daydream);
    transfer.Align();
    TRANSFER(hololens);
    transfer.Align();
    TRANSFER(oculus);
    transfer.Align();
    TRANSFER(enable360StereoCapture);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(VRSettings)

// ---- PlayerSettings ----

PlayerSettings::PlayerSettings(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode)
{
    PlayerSettings::ResetToDefaults();
}

void PlayerSettings::InitializeClass()
{
    static const char* const kRenamed[][2] = {
        {"defaultWebScreenWidth", "defaultScreenWidthWeb"},
        {"defaultWebScreenHeight", "defaultScreenHeightWeb"},
        {"iPhoneBundleVersion", "bundleVersion"},
        {"enableHWStatistics", "submitAnalytics"},
        {"preloadShaders", "keepLoadedShadersAlive"},
        {"Override IPod Music", "muteOtherAudioSources"},
        {"singlePassStereoRendering", "m_StereoRenderingPath"},
    };
    for (const auto& names : kRenamed)
        RegisterAllowNameConversion("PlayerSettings", names[0], names[1]);
    gActiveColorSpaceQuery.Install(&QueryActiveColorSpace);
}

void PlayerSettings::PostInitializeClass()
{
    Object* manager = GetGlobalManagerPtr(kPlayerSettingsSlot);
    if (manager != nullptr && manager->GetRuntimeType()->IsDerivedFrom(GetTypeStatic()))
        static_cast<PlayerSettings*>(manager)->ApplyDefaultCursor();
}

void PlayerSettings::ResetToDefaults()
{
    AndroidProfiler = false;
    AndroidFilterTouchesWhenObscured = false;
    AndroidEnableSustainedPerformanceMode = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_SplashScreen.Reset();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    mobileMTRenderingBaked = false;
    m_StackTraceTypes.clear();
    m_StackTraceTypes.resize_initialized(kStackTraceTypeCount, kStackTraceLogScriptOnly);
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    displayResolutionDialog = 1;
    iosUseCustomAppBackgroundBehavior = false;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    preserveFramebufferAlpha = false;
    disableDepthAndStencilBuffers = false;
    androidStartInFullscreen = true;
    androidRenderOutsideSafeArea = false;
    androidBlitType = 0;
    defaultIsNativeResolution = true;
    macRetinaSupport = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    forceIOSSpeakersWhenRecording = false;
    deferSystemGesturesMode = 0;
    hideHomeButton = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    useMacAppStoreValidation = false;
    macAppStoreCategory = "public.app-category.games";
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = true;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    fullscreenMode = FullScreenMode(1);
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    metalFramebufferOnly = false;
    xboxOneResolution = 0;
    xboxOneSResolution = 0;
    xboxOneXResolution = 3;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    xboxOneDisableEsram = false;
    xboxOnePresentImmediateThreshold = 0;
    switchQueueCommandMemory = 1048576;
    switchQueueControlMemory = 16384;
    switchQueueComputeMemory = 262144;
    switchNVNShaderPoolsGranularity = 33554432;
    switchNVNDefaultPoolsGranularity = 16777216;
    switchNVNOtherPoolsGranularity = 16777216;
    vulkanEnableSetSRGBWrite = false;
    m_SupportedAspectRatios = AspectRatios();
    bundleVersion = "1.0";
    preloadedAssets.clear();
    metroInputSource = MetroInputSource(0);
    wsaTransparentSwapchain = false;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = true;
    isWsaHolographicRemotingEnabled = false;
    vrSettings = VRSettings();
    protectGraphicsMemory = false;
    enableFrameTimingStats = false;
    useHDRDisplay = false;
    m_ColorGamuts.clear();
    m_ColorGamuts.push_back(0);
    targetPixelDensity = 0;
    resolutionScalingMode = 0;
    androidSupportedAspectRatio = 1;
    androidMaxAspectRatio = 2.1f;
    framebufferDepthMemorylessMode = kMemorylessNever;
    cloudEnabled = false;
    enableNativePlatformBackendsForNewInputSystem = false;
    disableOldInputManagerSupport = false;
    legacyClampBlendShapeWeights = false;
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
    targetPixelDensity = std::clamp(targetPixelDensity, 30, 1000);
    if (m_StackTraceTypes.size() != size_t(kStackTraceTypeCount))
        m_StackTraceTypes.resize_initialized(kStackTraceTypeCount, kStackTraceLogScriptOnly);
    xboxOnePresentImmediateThreshold = std::min(xboxOnePresentImmediateThreshold, 100u);
}

void PlayerSettings::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if ((mode == 1 || mode == 2) && IsGfxDeviceCreated())
        ApplyDefaultCursor();
    // A stored array may be shorter than the log types; the missing ones keep their mode.
    const size_t count = std::min(m_StackTraceTypes.size(), size_t(kStackTraceTypeCount));
    for (size_t i = 0; i < count; ++i)
        SetStackTraceLogType(LogType(i), m_StackTraceTypes[i]);
}

void PlayerSettings::ApplyDefaultCursor() const
{
    SetDefaultCursor(defaultCursor.Resolve(), cursorHotspot);
}

bool PlayerSettings::GetAutoRotationAllowed(int32_t index) const
{
    switch (index)
    {
        case 0: return allowedAutorotateToPortrait;
        case 1: return allowedAutorotateToPortraitUpsideDown;
        case 2: return allowedAutorotateToLandscapeRight;
        case 3: return allowedAutorotateToLandscapeLeft;
        default:
            ErrorString("orientation out of range");
            return false;
    }
}

template <class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(18);
    TRANSFER(productGUID);
    TRANSFER(AndroidProfiler);
    TRANSFER(AndroidFilterTouchesWhenObscured);
    TRANSFER(AndroidEnableSustainedPerformanceMode);
    transfer.Align();
    TRANSFER(defaultScreenOrientation);
    TRANSFER(targetDevice);
    TRANSFER(useOnDemandResources);
    transfer.Align();
    TRANSFER(accelerometerFrequency);
    transfer.Align();
    TRANSFER(companyName);
    TRANSFER(productName);
    TRANSFER(defaultCursor);
    TRANSFER(cursorHotspot);
    m_SplashScreen.Transfer(transfer);
    TRANSFER(m_HolographicTrackingLossScreen);
    TRANSFER(defaultScreenWidth);
    TRANSFER(defaultScreenHeight);
    TRANSFER(defaultScreenWidthWeb);
    TRANSFER(defaultScreenHeightWeb);
    TRANSFER(m_StereoRenderingPath);
    TRANSFER(m_ActiveColorSpace);
    TRANSFER(m_MTRendering);
    // Read from older data only; when writing, the padding takes its byte.
    if constexpr (TransferFunction::IsReading())
        TRANSFER(mobileMTRenderingBaked);
    transfer.Align();
    TRANSFER(m_StackTraceTypes);
    transfer.Align();
    TRANSFER(iosShowActivityIndicatorOnLoading);
    TRANSFER(androidShowActivityIndicatorOnLoading);
    TRANSFER(displayResolutionDialog);
    TRANSFER(iosUseCustomAppBackgroundBehavior);
    TRANSFER(iosAllowHTTPDownload);
    TRANSFER(allowedAutorotateToPortrait);
    TRANSFER(allowedAutorotateToPortraitUpsideDown);
    TRANSFER(allowedAutorotateToLandscapeRight);
    TRANSFER(allowedAutorotateToLandscapeLeft);
    TRANSFER(useOSAutorotation);
    TRANSFER(use32BitDisplayBuffer);
    TRANSFER(preserveFramebufferAlpha);
    TRANSFER(disableDepthAndStencilBuffers);
    TRANSFER(androidStartInFullscreen);
    TRANSFER(androidRenderOutsideSafeArea);
    transfer.Align();
    TRANSFER(androidBlitType);
    transfer.Align();
    TRANSFER(defaultIsNativeResolution);
    TRANSFER(macRetinaSupport);
    TRANSFER(runInBackground);
    TRANSFER(captureSingleScreen);
    TRANSFER(muteOtherAudioSources);
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    transfer.Align();
    TRANSFER(deferSystemGesturesMode);
    TRANSFER(hideHomeButton);
    TRANSFER(submitAnalytics);
    TRANSFER(usePlayerLog);
    TRANSFER(bakeCollisionMeshes);
    TRANSFER(forceSingleInstance);
    TRANSFER(resizableWindow);
    TRANSFER(useMacAppStoreValidation);
    transfer.Align();
    TRANSFER(macAppStoreCategory);
    TRANSFER(gpuSkinning);
    TRANSFER(graphicsJobs);
    TRANSFER(xboxPIXTextureCapture);
    TRANSFER(xboxEnableAvatar);
    TRANSFER(xboxEnableKinect);
    TRANSFER(xboxEnableKinectAutoTracking);
    TRANSFER(xboxEnableFitness);
    TRANSFER(visibleInBackground);
    TRANSFER(allowFullscreenSwitch);
    transfer.Align();
    TRANSFER(graphicsJobMode);
    TransferEnum(transfer, fullscreenMode, "fullscreenMode");
    transfer.Align();
    TRANSFER(xboxSpeechDB);
    TRANSFER(xboxEnableHeadOrientation);
    transfer.Align();
    TRANSFER(xboxEnableGuest);
    transfer.Align();
    TRANSFER(xboxEnablePIXSampling);
    transfer.Align();
    TRANSFER(metalFramebufferOnly);
    transfer.Align();
    TRANSFER(xboxOneResolution);
    TRANSFER(xboxOneSResolution);
    TRANSFER(xboxOneXResolution);
    TRANSFER(xboxOneMonoLoggingLevel);
    TRANSFER(xboxOneLoggingLevel);
    TRANSFER(xboxOneDisableEsram);
    transfer.Align();
    TRANSFER(xboxOnePresentImmediateThreshold);
    TRANSFER(switchQueueCommandMemory);
    TRANSFER(switchQueueControlMemory);
    TRANSFER(switchQueueComputeMemory);
    TRANSFER(switchNVNShaderPoolsGranularity);
    TRANSFER(switchNVNDefaultPoolsGranularity);
    TRANSFER(switchNVNOtherPoolsGranularity);
    transfer.Align();
    TRANSFER(vulkanEnableSetSRGBWrite);
    transfer.Align();
    TRANSFER(m_SupportedAspectRatios);
    TRANSFER(bundleVersion);
    TRANSFER(preloadedAssets);
    transfer.Align();
    TransferEnum(transfer, metroInputSource, "metroInputSource");
    TRANSFER(wsaTransparentSwapchain);
    transfer.Align();
    TRANSFER(m_HolographicPauseOnTrackingLoss);
    TRANSFER(xboxOneDisableKinectGpuReservation);
    TRANSFER(xboxOneEnable7thCore);
    transfer.Align();
    TRANSFER(isWsaHolographicRemotingEnabled);
    transfer.Align();
    TRANSFER(vrSettings);
    transfer.Align();
    TRANSFER(protectGraphicsMemory);
    TRANSFER(enableFrameTimingStats);
    transfer.Align();
    TRANSFER(useHDRDisplay);
    transfer.Align();
    TRANSFER(m_ColorGamuts);
    transfer.Align();
    TRANSFER(targetPixelDensity);
    TRANSFER(resolutionScalingMode);
    TRANSFER(androidSupportedAspectRatio);
    TRANSFER(androidMaxAspectRatio);
    transfer.Align();
    TRANSFER(cloudProjectId);
    TransferEnum(transfer, framebufferDepthMemorylessMode, "framebufferDepthMemorylessMode");
    TRANSFER(projectName);
    TRANSFER(organizationId);
    TRANSFER(cloudEnabled);
    TRANSFER(enableNativePlatformBackendsForNewInputSystem);
    TRANSFER(disableOldInputManagerSupport);
    TRANSFER(legacyClampBlendShapeWeights);
}
IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

PlayerSettings& GetPlayerSettings() { return static_cast<PlayerSettings&>(GetGlobalManager(kPlayerSettingsSlot)); }
PlayerSettings* GetPlayerSettingsPtr() { return static_cast<PlayerSettings*>(GetGlobalManagerPtr(kPlayerSettingsSlot)); }
