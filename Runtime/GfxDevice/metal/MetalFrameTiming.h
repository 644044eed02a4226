#pragma once
// Frame timing on the Metal device: a ring of three frame slots filled by the frame steps and
// the command buffers' GPU times, read back as the last two presented frames' timings.
#include <cstdint>
#include <mutex>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// One captured frame: times in 100 ns ticks since 1970, durations in milliseconds.
struct MetalFrameTimingRecord
{
    uint64_t presentTime = 0;
    double cpuFrameTimeMs = 0;
    uint64_t frameCompleteTime = 0;
    double gpuFrameTimeMs = 0;
    uint32_t frameData[3] = {}; // the frame record's second, first and third words
};

// The wall clock in 100 ns ticks since 1970-01-01.
uint64_t MetalTimingNow();

class FrameTimingManagerMetal : public FrameTimingManager
{
public:
    using Clock = uint64_t (*)();
    explicit FrameTimingManagerMetal(Clock now = &MetalTimingNow) : m_Now(now) {}

    void CaptureTimings() override;
    uint32_t UpdateTimings(uint32_t) override;
    float GetDisplayRefreshRate() override;

    // The device's frame steps; each does nothing while timing statistics are off.
    void BeginFrame();
    void EndFrame();
    void PresentFrame();
    // A finished command buffer's GPU time, added to the frame being recorded.
    void AddGpuTime(double seconds);
    void SubmitFrameData(const GfxFrameTimingRecord* data);

    uint32_t GetCapturedCount() const { return m_ValidCount; }
    const MetalFrameTimingRecord& GetCaptured(uint32_t index) const { return m_Captured[index < 3 ? index : 2]; }
    uint32_t GetFrameCounter() const { return m_FrameCounter; }

private:
    struct FrameSlot
    {
        uint64_t frameStart = 0, presentTime = 0, frameComplete = 0;
        double gpuTime = 0, gpuAccumulator = 0;
        const GfxFrameTimingRecord* data = nullptr;
    };
    Clock m_Now;
    MetalFrameTimingRecord m_Captured[3];
    std::mutex m_Mutex;
    FrameSlot m_Slots[3];
    uint32_t m_Current = 0, m_FrameCounter = 0;
};
