#include "Modules/Video/Public/VideoManager.h"
#include <algorithm>
#include "Modules/Video/Platform/iOS/TextureCache.h"
#include "Modules/Video/Platform/iOS/VideoDecodePasses.h"
#include "Modules/Video/Public/VideoPlayback.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
VideoManager* s_Manager = nullptr;
}

VideoManager* GetVideoManager() { return s_Manager; }

void CreateVideoManager()
{
    if (s_Manager)
        return;
    s_Manager = VX_NEW(VideoManager, kMemVideo);
    SetIVideo(s_Manager);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!callbacks.beforeCleanupAllObjects.IsRegistered(&ReleaseVideoDecodeMaterials))
        callbacks.beforeCleanupAllObjects.Register(&ReleaseVideoDecodeMaterials);
}

void DestroyVideoManager()
{
    if (!s_Manager)
        return;
    if (GetIVideo() == s_Manager)
        SetIVideo(nullptr);
    VX_DELETE(s_Manager, kMemVideo);
    s_Manager = nullptr;
    DestroyVideoPlaybackMgr();
    DrainTextureReleases();
}

void VideoManager::AddVideoPlayer(VideoPlayer* player)
{
    if (!player || std::find(m_Players.begin(), m_Players.end(), player) != m_Players.end())
    {
        WarningString("VideoManager::AddVideoPlayer() : Invalid VideoPlayer");
        return;
    }
    player->PlayCondition(1) = !m_Paused;
    m_Players.push_back(player);
}

void VideoManager::RemoveVideoPlayer(VideoPlayer* player)
{
    auto it = std::find(m_Players.begin(), m_Players.end(), player);
    if (it != m_Players.end())
        m_Players.erase(it);
}

void VideoManager::AdvanceSharedClock()
{
    const double now = m_Realtime ? m_Realtime->GetSourceTime() : GetVideoRealtimeSourceClock().GetSourceTime();
    if (m_LastRealTime < 0)
        m_LastRealTime = now;
    const double delta = now - m_LastRealTime;
    m_LastRealTime = now;
    m_SharedClock.Advance(delta);
}

void VideoManager::Update()
{
    AdvanceSharedClock();
    for (size_t i = 0; i < m_Players.size(); ++i)
        m_Players[i]->Update();
    if (VideoPlaybackMgr* manager = GetVideoPlaybackMgrPtr())
        manager->Update();
}

void VideoManager::SetPaused(bool paused)
{
    if (paused)
        PauseAll(1);
    else
        ResumeAll(1);
    m_Paused = paused;
}

void VideoManager::PauseAll(int32_t condition)
{
    for (VideoPlayer* player : m_Players)
    {
        if (condition >= 0 && condition <= 2)
            player->PlayCondition(condition) = 0;
        if (VideoPlayback* playback = player->GetPlayback())
            playback->Pause();
        player->ClearPlayPending();
        player->ClearPendingSeek();
    }
}

void VideoManager::ResumeAll(int32_t condition)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
        m_Players[i]->Play(condition);
}

void VideoManager::RenderTargetTextures()
{
    for (size_t i = 0; i < m_Players.size(); ++i)
        m_Players[i]->RenderToTargetTexture();
}
