#pragma once
// The property bag a video media describes itself with: size, visible rectangle, pixel aspect,
// frame rate and count, alpha layout and one entry per audio track.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

struct AudioTrackAttributes
{
    uint16_t channelCount = 0;
    uint32_t sampleRate = 0;
    core::string language{kMemString};
};

struct VideoRect
{
    int32_t x, y, width, height;
};

enum VideoAlphaLayout : int32_t
{
    kVideoAlphaNone = 0,
    kVideoAlphaOwnPlane = 1,
    kVideoAlphaGpuConversion = 2,
    kVideoAlphaSplit = 3,
};

class MediaAttributes
{
public:
    virtual ~MediaAttributes() {}
    void CopyFrom(const MediaAttributes& other);
    virtual MediaAttributes* Clone(MemLabelId label) const = 0;

    virtual int32_t GetA() const = 0;
    virtual void SetA(int32_t value) = 0;
    virtual void GetSize(int32_t& width, int32_t& height) const = 0;
    // Also makes the whole frame visible.
    virtual void SetSize(int32_t width, int32_t height) = 0;
    virtual VideoRect GetVisibleRect() const = 0;
    virtual void SetVisibleRect(const VideoRect& rect) = 0;
    virtual void GetPixelAspectRatio(int32_t& numerator, int32_t& denominator) const = 0;
    virtual void SetPixelAspectRatio(int32_t numerator, int32_t denominator) = 0;
    virtual float GetFrameRate() const = 0;
    virtual void SetFrameRate(float rate) = 0;
    virtual int32_t GetFrameKind() const = 0;
    virtual int32_t GetB() const = 0;
    virtual void SetB(int32_t value) = 0;
    virtual uint64_t GetFrameCount() const = 0;
    virtual void SetFrameCount(uint64_t count) = 0;
    virtual int32_t GetAlphaLayout() const = 0;
    virtual void SetAlphaLayout(int32_t layout) = 0;
    virtual void SetSplitAlphaHint(int32_t hint) = 0;
    virtual int32_t GetSplitAlphaHint() const = 0;
    virtual int32_t GetC() const = 0;
    virtual void SetC(int32_t value) = 0;
    virtual int32_t GetD() const = 0;
    virtual void SetD(int32_t value) = 0;
    virtual void SetAudioTrackCount(uint16_t count) = 0;
    virtual uint16_t GetAudioTrackCount() const = 0;
    virtual void SetChannelCount(uint16_t track, uint16_t channels) = 0;
    virtual uint16_t GetChannelCount(uint16_t track) const = 0;
    virtual void SetSampleRate(uint16_t track, uint32_t rate) = 0;
    virtual uint32_t GetSampleRate(uint16_t track) const = 0;
    virtual void SetLanguage(uint16_t track, const core::string& language) = 0;
    virtual core::string GetLanguage(uint16_t track) const = 0;
};

class SimpleMediaAttributes : public MediaAttributes
{
public:
    MediaAttributes* Clone(MemLabelId label) const override;

    int32_t GetA() const override { return m_A; }
    void SetA(int32_t value) override { m_A = value; }
    void GetSize(int32_t& width, int32_t& height) const override;
    void SetSize(int32_t width, int32_t height) override;
    VideoRect GetVisibleRect() const override { return m_Visible; }
    void SetVisibleRect(const VideoRect& rect) override { m_Visible = rect; }
    void GetPixelAspectRatio(int32_t& numerator, int32_t& denominator) const override;
    void SetPixelAspectRatio(int32_t numerator, int32_t denominator) override;
    float GetFrameRate() const override { return float(m_FrameRate); }
    void SetFrameRate(float rate) override { m_FrameRate = rate; }
    int32_t GetFrameKind() const override { return 6; }
    int32_t GetB() const override { return m_B; }
    void SetB(int32_t value) override { m_B = value; }
    uint64_t GetFrameCount() const override { return m_FrameCount; }
    void SetFrameCount(uint64_t count) override { m_FrameCount = count; }
    int32_t GetAlphaLayout() const override { return m_AlphaLayout; }
    void SetAlphaLayout(int32_t layout) override { m_AlphaLayout = layout; }
    void SetSplitAlphaHint(int32_t hint) override { m_SplitAlphaHint = hint; }
    int32_t GetSplitAlphaHint() const override { return m_SplitAlphaHint; }
    int32_t GetC() const override { return m_C; }
    void SetC(int32_t value) override { m_C = value; }
    int32_t GetD() const override { return m_D; }
    void SetD(int32_t value) override { m_D = value; }
    void SetAudioTrackCount(uint16_t count) override { m_AudioTracks.resize_initialized(count); }
    uint16_t GetAudioTrackCount() const override { return uint16_t(m_AudioTracks.size()); }
    void SetChannelCount(uint16_t track, uint16_t channels) override;
    uint16_t GetChannelCount(uint16_t track) const override;
    void SetSampleRate(uint16_t track, uint32_t rate) override;
    uint32_t GetSampleRate(uint16_t track) const override;
    void SetLanguage(uint16_t track, const core::string& language) override;
    core::string GetLanguage(uint16_t track) const override;

private:
    int32_t m_A = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    VideoRect m_Visible = {-1, -1, -1, -1};
    int32_t m_AspectNumerator = 1;
    int32_t m_AspectDenominator = 1;
    double m_FrameRate = 0;
    int32_t m_B = 0;
    uint64_t m_FrameCount = 0;
    int32_t m_AlphaLayout = kVideoAlphaNone;
    int32_t m_SplitAlphaHint = 1;
    int32_t m_C = 1;
    int32_t m_D = 2;
    dynamic_array<AudioTrackAttributes> m_AudioTracks{kMemVideo};
};

// Planar 4:2:0 frames of the VP8 media.
class VP8MediaAttributes : public SimpleMediaAttributes
{
public:
    MediaAttributes* Clone(MemLabelId label) const override;
    int32_t GetFrameKind() const override { return 4; }
};
