#include "Runtime/GfxDevice/metal/MetalFrameTiming.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/metal/MetalMainDisplay.h"
#include "Runtime/Utilities/TimeTicks.h"

namespace
{
// Ticks from 0001-01-01 to 1970-01-01.
constexpr int64_t kTicksTo1970 = 621355968000000000;
constexpr double kTicksPerMillisecond = 10000.0;
} // namespace

uint64_t MetalTimingNow() { return uint64_t(GetTimeTicks() - kTicksTo1970); }

void FrameTimingManagerMetal::BeginFrame()
{
    if (!m_TimingStatsEnabled)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Slots[m_Current].frameStart = m_Now();
}

void FrameTimingManagerMetal::EndFrame()
{
    if (!m_TimingStatsEnabled)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    FrameSlot& slot = m_Slots[m_Current];
    slot.frameComplete = m_Now();
    if (slot.gpuAccumulator != 0)
    {
        slot.gpuTime = slot.gpuAccumulator;
        slot.gpuAccumulator = 0;
    }
}

void FrameTimingManagerMetal::PresentFrame()
{
    if (!m_TimingStatsEnabled)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Current = (m_Current + 1) % 3;
    m_FrameCounter = std::max(m_FrameCounter + 1, 3u);
    m_Slots[m_Current].presentTime = m_Now();
}

void FrameTimingManagerMetal::AddGpuTime(double seconds)
{
    if (!m_TimingStatsEnabled)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Slots[m_Current].gpuAccumulator += seconds;
}

void FrameTimingManagerMetal::SubmitFrameData(const GfxFrameTimingRecord* data)
{
    if (!m_TimingStatsEnabled)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Slots[m_Current].data = data;
}

void FrameTimingManagerMetal::CaptureTimings()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_ValidCount = 0;
    if (!m_TimingStatsEnabled)
        return;
    // The frame before the current one, then the one before that; a slot without frame data ends it.
    for (uint32_t back = 1; back <= 2; ++back)
    {
        const FrameSlot& slot = m_Slots[(m_Current + 3 - back) % 3];
        if (slot.data == nullptr)
            break;
        MetalFrameTimingRecord& out = m_Captured[m_ValidCount++];
        out.presentTime = slot.presentTime;
        out.cpuFrameTimeMs = double(int64_t(slot.frameComplete - slot.frameStart)) / kTicksPerMillisecond;
        out.frameCompleteTime = slot.frameComplete;
        out.gpuFrameTimeMs = slot.gpuTime * 1000.0;
        uint32_t words[3];
        std::memcpy(words, slot.data->words, sizeof(words));
        out.frameData[0] = words[1];
        out.frameData[1] = words[0];
        out.frameData[2] = words[2];
    }
}

uint32_t FrameTimingManagerMetal::UpdateTimings(uint32_t)
{
    CaptureTimings();
    return m_ValidCount;
}

float FrameTimingManagerMetal::GetDisplayRefreshRate()
{
    IMetalMainDisplay* display = gMetalMainDisplay.Get();
    return display != nullptr ? display->DisplayRefreshRate() : 60.0f;
}
