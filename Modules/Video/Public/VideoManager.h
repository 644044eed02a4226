#pragma once
// The video module's manager: the active players in registration order, the shared real-time
// clock they may follow, and the system pause. Main thread only.
#include "Modules/Video/Public/VideoPresentationClock.h"
#include "Runtime/Interfaces/IVideo.h"
#include "Runtime/Utilities/DynamicArray.h"

class VideoPlayer;

class VideoManager : public IVideo
{
public:
    IVideo* GetManager() override { return this; }
    void RenderTargetTextures() override;

    void AddVideoPlayer(VideoPlayer* player);
    void RemoveVideoPlayer(VideoPlayer* player);
    void Update();
    void SetPaused(bool paused);
    void PauseAll(int32_t condition);
    void ResumeAll(int32_t condition);
    void AdvanceSharedClock();

    VideoReferenceClock& GetSharedRealtimeClock() { return m_SharedClock; }
    const dynamic_array<VideoPlayer*>& GetPlayers() const { return m_Players; }
    bool IsPaused() const { return m_Paused; }
    // Real time since start-up; tests inject their own.
    void SetRealtimeSource(VideoSourceClock* source) { m_Realtime = source; }

private:
    dynamic_array<VideoPlayer*> m_Players{kMemVideo};
    double m_LastRealTime = -1.0;
    VideoReferenceClock m_SharedClock;
    bool m_Paused = false;
    VideoSourceClock* m_Realtime = nullptr;
};

// Made by the player class's start-up and gone at its clean-up; null outside.
VideoManager* GetVideoManager();
void CreateVideoManager();
void DestroyVideoManager();
