#include "Modules/Video/Public/MediaAttributes.h"
#include "Runtime/Memory/MemoryMacros.h"

void MediaAttributes::CopyFrom(const MediaAttributes& other)
{
    SetA(other.GetA());
    int32_t width, height;
    other.GetSize(width, height);
    SetSize(width, height);
    SetVisibleRect(other.GetVisibleRect());
    int32_t numerator, denominator;
    other.GetPixelAspectRatio(numerator, denominator);
    SetPixelAspectRatio(numerator, denominator);
    SetFrameRate(other.GetFrameRate());
    SetB(other.GetB());
    SetFrameCount(other.GetFrameCount());
    SetAlphaLayout(other.GetAlphaLayout());
    SetSplitAlphaHint(other.GetSplitAlphaHint());
    SetC(other.GetC());
    SetD(other.GetD());
    const uint16_t tracks = other.GetAudioTrackCount();
    SetAudioTrackCount(tracks);
    for (uint16_t track = 0; track < tracks; ++track)
    {
        SetChannelCount(track, other.GetChannelCount(track));
        SetSampleRate(track, other.GetSampleRate(track));
        SetLanguage(track, other.GetLanguage(track));
    }
}

MediaAttributes* SimpleMediaAttributes::Clone(MemLabelId label) const
{
    SimpleMediaAttributes* copy = VX_NEW(SimpleMediaAttributes, label);
    copy->CopyFrom(*this);
    return copy;
}

MediaAttributes* VP8MediaAttributes::Clone(MemLabelId label) const
{
    VP8MediaAttributes* copy = VX_NEW(VP8MediaAttributes, label);
    copy->CopyFrom(*this);
    return copy;
}

void SimpleMediaAttributes::GetSize(int32_t& width, int32_t& height) const
{
    width = m_Width;
    height = m_Height;
}

void SimpleMediaAttributes::SetSize(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    m_Visible = {0, 0, width, height};
}

void SimpleMediaAttributes::GetPixelAspectRatio(int32_t& numerator, int32_t& denominator) const
{
    numerator = m_AspectNumerator;
    denominator = m_AspectDenominator;
}

void SimpleMediaAttributes::SetPixelAspectRatio(int32_t numerator, int32_t denominator)
{
    m_AspectNumerator = numerator;
    m_AspectDenominator = denominator;
}

void SimpleMediaAttributes::SetChannelCount(uint16_t track, uint16_t channels)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].channelCount = channels;
}

uint16_t SimpleMediaAttributes::GetChannelCount(uint16_t track) const { return track < m_AudioTracks.size() ? m_AudioTracks[track].channelCount : 0; }

void SimpleMediaAttributes::SetSampleRate(uint16_t track, uint32_t rate)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].sampleRate = rate;
}

uint32_t SimpleMediaAttributes::GetSampleRate(uint16_t track) const { return track < m_AudioTracks.size() ? m_AudioTracks[track].sampleRate : 0; }

void SimpleMediaAttributes::SetLanguage(uint16_t track, const core::string& language)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].language = language;
}

core::string SimpleMediaAttributes::GetLanguage(uint16_t track) const { return track < m_AudioTracks.size() ? m_AudioTracks[track].language : core::string(kMemString); }
