#pragma once
// One Vorbis audio track of a WebM file played in software: its blocks are decoded as the
// media walks the file, and the samples wait here until the output takes them.
#include <cstdint>
#include "Host/Media/WebM/VorbisDecoder.h"
#include "Host/Media/WebM/WebmSegment.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class VorbisAudioTrack
{
public:
    // The track, or none for a codec other than Vorbis (logged) or unusable headers.
    static VorbisAudioTrack* Create(const host::webm::Track& track, int index, const core::string& path);
    static void Destroy(VorbisAudioTrack* track);

    bool DecodeBlock(const host::webm::BlockEntry& block, host::webm::IMkvReader& reader);
    // Restarts the decoder and drops the queued samples.
    void Restart();
    // Restarts the decoder for a loop: the samples queued before it still play.
    void RestartDecoder();

    uint64_t GetTrackNumber() const { return m_TrackNumber; }
    const core::string& GetLanguage() const { return m_Language; }
    uint16_t GetChannelCount() const { return uint16_t(m_Decoder.GetChannels()); }
    uint32_t GetSampleRate() const { return uint32_t(m_Decoder.GetRate()); }
    bool IsReady() const { return m_Ready; }
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    dynamic_array<float>& GetSamples() { return m_Samples; }

private:
    bool Initialize(const host::webm::Track& track);

    uint64_t m_TrackNumber = 0;
    core::string m_Language{kMemVideo};
    int64_t m_PacketNumber = 0;
    bool m_Ready = false;
    bool m_Enabled = true;
    dynamic_array<uint8_t> m_PacketBuffer{kMemVideo};
    dynamic_array<float> m_Samples{kMemVideo};
    host::webm::VorbisDecoder m_Decoder;
};

// The codec named in a message: without its kind prefix ("A_", "V_") when something follows it.
core::string CodecNameForMessage(const std::string& codecId);
