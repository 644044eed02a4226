#pragma once
// Presentation clocks: where a playback stands in its video, anchored against a reference
// clock (where it should be) and, for the software playback, a source clock (where it is).
#include <cstdint>
#include <optional>

// The shared video clock or a player's own; advanced by its owner.
struct VideoReferenceClock
{
    enum State : int32_t
    {
        kPaused = 1,
        kRunning = 2,
    };
    int32_t state = kRunning;
    double time = 0;

    void Advance(double delta)
    {
        if (state != kPaused)
            time += delta;
    }
};

class VideoSourceClock
{
public:
    virtual ~VideoSourceClock() {}
    virtual double GetSourceTime() = 0;
};

// Real time since start-up, from the time manager (0 without one).
class VideoRealtimeSourceClock : public VideoSourceClock
{
public:
    double GetSourceTime() override;
};
VideoRealtimeSourceClock& GetVideoRealtimeSourceClock();

class VideoPresentationClock
{
public:
    enum State : int32_t
    {
        kStopped = 0,
        kPaused = 1,
        kPlaying = 2,
    };

    virtual ~VideoPresentationClock() {}
    virtual bool UsesSourceClock() { return false; }
    virtual void SetSourceClock(VideoSourceClock* source) {}
    virtual double GetTime() = 0;
    virtual double GetRate() = 0;
    virtual void OnPlay(int32_t previousState) {}
    virtual void OnPause(int32_t previousState) {}
    virtual void OnStop(int32_t previousState) {}
    virtual void OnTimeSet(double time) {}
    virtual void OnRateChanged(double oldRate, double newRate) {}

    void EnterPlaying();
    void EnterPaused();
    void EnterStopped();
    void SetReference(VideoReferenceClock* reference);
    double GetReferenceTime(double rate) const;
    void SetTime(double time);
    void ChangeRate(double oldRate, double newRate);
    // Reference minus presentation time, folded across the loop point; none while seeking,
    // frozen or without a reference.
    std::optional<double> ComputeDrift(bool loop, double duration);

    bool IsPlaying() const { return m_State == kPlaying; }
    bool IsPaused() const { return m_State == kPaused; }
    int32_t GetState() const { return m_State; }
    VideoReferenceClock* GetReference() const { return m_Reference; }
    double GetReferenceAnchor() const { return m_ReferenceAnchor; }
    double GetFrozenReferenceTime() const { return m_FrozenReferenceTime; }
    bool IsSyncSeekInProgress() const { return m_SyncSeekInProgress; }
    void SetSyncSeekInProgress(bool inProgress) { m_SyncSeekInProgress = inProgress; }
    bool IsSeekInProgress() const { return m_SeekInProgress; }
    void SetSeekInProgress(bool inProgress) { m_SeekInProgress = inProgress; }

protected:
    int32_t m_State = kStopped;
    VideoReferenceClock* m_Reference = nullptr;
    double m_ReferenceAnchor = 0;
    double m_ReferencePauseTime = 0;
    double m_FrozenReferenceTime = -1.0;
    bool m_SyncSeekInProgress = false;
    bool m_SeekInProgress = false;
};

// The software playback's clock: its time runs on the source clock.
class VideoClipPresentationClock : public VideoPresentationClock
{
public:
    VideoClipPresentationClock() : m_SourceClock(&GetVideoRealtimeSourceClock()) {}

    bool UsesSourceClock() override { return true; }
    void SetSourceClock(VideoSourceClock* source) override;
    double GetTime() override { return TimeAtRate(m_Rate); }
    double GetRate() override { return m_Rate; }
    void OnPlay(int32_t previousState) override;
    void OnPause(int32_t previousState) override;
    void OnTimeSet(double time) override;
    void OnRateChanged(double oldRate, double newRate) override;

    // The software playback sets it after re-anchoring with SetTime.
    void SetRateField(double rate) { m_Rate = rate; }

private:
    double SourceTime() const { return m_SourceClock ? m_SourceClock->GetSourceTime() : 0; }
    double TimeAtRate(double rate) const;

    VideoSourceClock* m_SourceClock;
    double m_Anchor = 0;
    double m_PauseTime = 0;
    double m_FrozenTime = 0;
    double m_Rate = 1.0;
};

// What a playback tells its reference synchronisation.
struct VideoSyncInputs
{
    bool loop;
    double duration;
    double frameRate;
};

// One step of a playing playback's synchronisation to its reference: the time to seek to, or
// none. The gain (0.5 at first) grows while the video keeps falling behind. With a target the
// clock's sync seek is marked in progress; the caller seeks, and its completion clears the mark.
std::optional<double> SyncToReference(VideoPresentationClock& clock, const VideoSyncInputs& inputs, double& gain);
