#pragma once
// A single-producer, single-consumer queue of interleaved float frames (one second of ring) that
// the mixer thread reads with 64-frame fades and speed splices, found by ID in a process registry.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/SharedObject.h"

class AudioSampleProvider : public ThreadSharedObject<AudioSampleProvider>
{
public:
    // (user data, provider ID, frames): available frames, or frames dropped by an overflow.
    typedef void FramesCallback(void* userData, uint32_t providerId, uint32_t frames);
    static constexpr uint32_t kFadeFrames = 64;

    // The registry: create answers the new provider's ID; find takes a count the caller releases.
    static uint32_t Create(uint16_t channelCount, uint32_t sampleRate);
    static AudioSampleProvider* Find(uint32_t id);
    static bool Destroy(uint32_t id);

    AudioSampleProvider(uint16_t channelCount, uint32_t sampleRate);
    ~AudioSampleProvider() override;

    // Producer side.
    uint32_t QueueSampleFrames(const float* samples, size_t sampleCount);
    uint32_t GetFreeSampleFrameCount() const;
    void SkipSampleFrames(uint32_t frames);
    void SkipQueuedSampleFrames();
    // Consumer side (the mixer thread): frames written into `out`, from its start.
    uint32_t ConsumeSampleFrames(float* out, size_t sampleCount);

    uint32_t GetID() const { return m_ID; }
    uint16_t GetChannelCount() const { return m_ChannelCount; }
    uint32_t GetSampleRate() const { return m_SampleRate; }
    uint32_t GetAvailableSampleFrameCount() const;
    void SetQueueingEnabled(bool on) { m_QueueingEnabled.store(on); }
    bool GetQueueingEnabled() const { return m_QueueingEnabled.load(); }
    void SetConsumingEnabled(bool on) { m_ConsumingEnabled.store(on); }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed.load(); }
    void SetSilenceFill(bool on);
    void SetFreeSampleFrameCountLowThreshold(uint32_t frames) { m_FreeFrameThreshold = frames; }
    void SetScriptNotificationsEnabled(bool on) { m_ScriptNotifications = on; }
    void SetFramesAvailableCallback(FramesCallback* callback, void* userData);
    void SetOverflowCallback(FramesCallback* callback, void* userData);
    // Releases the held object; with one, holds it weakly and records the current domain.
    void SetScriptingObject(ScriptingObjectPtr object);

private:
    uint64_t Readable() const;
    // Ring copies in pieces that stop at the storage's end; each piece moves the own counter.
    size_t WriteRing(const float* samples, size_t count);
    size_t ReadRing(float* out, size_t count);
    size_t SkipRing(size_t count);
    size_t ReadAtSpeed(float* out, size_t count);
    size_t ReadFaster(float* out, size_t count, float speed, size_t need);
    size_t ReadSlower(float* out, size_t count, float speed, size_t need);
    uint64_t NextRandom();
    void Fade(float* samples, size_t frames, bool in) const;
    void NotifyFramesAvailable(uint32_t frames);
    void NotifyOverflow(uint32_t frames);

    // The recent source audio of speed changes, oldest chunk first.
    size_t HistoryTotal() const;
    void CopyHistory(size_t from, size_t count, float* out) const;
    void DropHistory();

    uint32_t m_ID;
    uint16_t m_ChannelCount;
    uint32_t m_SampleRate;
    ScriptingGCHandle m_ManagedObject;
    ScriptingDomainPtr m_Domain = nullptr;
    uint32_t m_FreeFrameThreshold = 0;
    uint32_t m_LastNotifiedThreshold = 0;
    bool m_ScriptNotifications = false;
    FramesCallback* m_AvailableCallback = nullptr;
    void* m_AvailableUserData = nullptr;
    FramesCallback* m_OverflowCallback = nullptr;
    void* m_OverflowUserData = nullptr;
    std::atomic<int32_t> m_FramesToSkip{0};
    alignas(64) std::atomic<uint64_t> m_ReadCounter{0};
    alignas(64) std::atomic<uint64_t> m_WriteCounter{0};
    alignas(64) dynamic_array<float> m_Ring;
    [[maybe_unused]] uint64_t m_RingChannelCount; // the ring's frame width, kept with its record
    bool m_SilenceFill = false;
    bool m_FadedOut = true;
    dynamic_array<dynamic_array<float>> m_History;
    dynamic_array<float> m_SpareChunk;
    uint64_t m_SpliceAccumulator = 0;
    int32_t m_Seed = 0;
    std::atomic<bool> m_QueueingEnabled{true};
    std::atomic<bool> m_ConsumingEnabled{true};
    std::atomic<float> m_Speed{1.0f};
};
