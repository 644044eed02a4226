#include "Modules/Video/Public/VideoModule.h"
#include "Modules/Video/Platform/iOS/AVFoundationVideoPlayback.h"
#include "Modules/Video/Platform/iOS/VideoDecodePasses.h"
#include "Modules/Video/Public/VideoManager.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/PlayerFrame.h"

namespace
{
bool s_Initialized = false;
const ModuleSpec kVideoModuleSpec{};

void SetVideoPaused(bool paused)
{
    if (VideoManager* manager = GetVideoManager())
        manager->SetPaused(paused);
}

void UpdateVideo()
{
    if (VideoManager* manager = GetVideoManager())
        manager->Update();
}

void RenderVideoTextures()
{
    if (!IsPlayerUnpaused() || !IsGfxDeviceCreated() || !GetGfxDevice().IsValidState())
        return;
    if (VideoManager* manager = GetVideoManager())
        manager->RenderTargetTextures();
}
} // namespace

void InitializeVideoModule()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    SetVideoNativePlaybackFactory(&GetAVFoundationPlaybackFactory());
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!callbacks.beforeCleanupAllObjects.IsRegistered(&ReleaseVideoDecodeMaterials))
        callbacks.beforeCleanupAllObjects.Register(&ReleaseVideoDecodeMaterials);
    if (!callbacks.playerPaused.IsRegistered(&SetVideoPaused))
        callbacks.playerPaused.Register(&SetVideoPaused);
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    table.Slot(PlayerLoopSystem::PreUpdate_UpdateVideo) = &UpdateVideo;
    table.Slot(PlayerLoopSystem::PostLateUpdate_UpdateVideo) = &RenderVideoTextures;
}

void CleanupVideoModule()
{
    if (!s_Initialized)
        return;
    s_Initialized = false;
    if (GetVideoNativePlaybackFactory() == &GetAVFoundationPlaybackFactory())
        SetVideoNativePlaybackFactory(nullptr);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeCleanupAllObjects.Unregister(&ReleaseVideoDecodeMaterials);
    callbacks.playerPaused.Unregister(&SetVideoPaused);
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    if (table.Slot(PlayerLoopSystem::PreUpdate_UpdateVideo) == &UpdateVideo)
        table.Slot(PlayerLoopSystem::PreUpdate_UpdateVideo) = nullptr;
    if (table.Slot(PlayerLoopSystem::PostLateUpdate_UpdateVideo) == &RenderVideoTextures)
        table.Slot(PlayerLoopSystem::PostLateUpdate_UpdateVideo) = nullptr;
}

bool IsVideoModuleInitialized() { return s_Initialized; }

VX_REGISTER_MODULE(Video)
{
    RegisterModule(
        registry, &kVideoModuleSpec, [] {}, &InitializeVideoModule, &CleanupVideoModule);
}
