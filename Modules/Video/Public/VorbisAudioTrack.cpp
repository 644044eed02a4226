#include "Modules/Video/Public/VorbisAudioTrack.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

core::string CodecNameForMessage(const std::string& codecId)
{
    if (codecId.size() > 2 && codecId[1] == '_')
        return core::string(codecId.c_str() + 2, kMemString);
    return core::string(codecId.c_str(), kMemString);
}

VorbisAudioTrack* VorbisAudioTrack::Create(const host::webm::Track& track, int index, const core::string& path)
{
    if (track.codecId.compare(0, 8, "A_VORBIS") != 0)
    {
        ErrorString(Format("Error: Unsupported codec '%s' found in audio track %i of %s", CodecNameForMessage(track.codecId).c_str(), index, path.c_str()).c_str());
        return nullptr;
    }
    VorbisAudioTrack* created = VX_NEW(VorbisAudioTrack, kMemVideo);
    if (!created->Initialize(track))
    {
        Destroy(created);
        return nullptr;
    }
    return created;
}

void VorbisAudioTrack::Destroy(VorbisAudioTrack* track)
{
    if (track)
        VX_DELETE(track, kMemVideo);
}

bool VorbisAudioTrack::Initialize(const host::webm::Track& track)
{
    m_TrackNumber = track.number;
    m_Language = track.language.c_str();
    m_PacketNumber = 0;
    m_Enabled = true;
    // Laced sizes of 255 and more take several bytes; they are read and checked against the data.
    host::webm::PacketSpan headers[3];
    if (!host::webm::SplitXiphLacedHeaders(track.codecPrivate.data(), track.codecPrivate.size(), headers))
        return false;
    if (!m_Decoder.Init(headers))
        return false;
    m_PacketNumber = 2;
    m_Ready = true;
    return true;
}

bool VorbisAudioTrack::DecodeBlock(const host::webm::BlockEntry& block, host::webm::IMkvReader& reader)
{
    const size_t channels = size_t(m_Decoder.GetChannels());
    for (const host::webm::FrameSpan& frame : block.frames)
    {
        m_PacketBuffer.resize_uninitialized(size_t(frame.size));
        if (reader.Read(frame.position, long(frame.size), m_PacketBuffer.data()) != 0)
            return false;
        float** pcm = nullptr;
        const int n = m_Decoder.DecodePacket(m_PacketBuffer.data(), m_PacketBuffer.size(), ++m_PacketNumber, pcm);
        if (n < 0)
            return false;
        if (n > 0)
        {
            const size_t previous = m_Samples.size();
            m_Samples.resize_uninitialized(previous + size_t(n) * channels);
            float* out = m_Samples.data() + previous;
            for (int i = 0; i < n; ++i)
                for (size_t c = 0; c < channels; ++c)
                    out[size_t(i) * channels + c] = pcm[c][i];
        }
        if (!m_Decoder.Acknowledge(n))
            return false;
    }
    return true;
}

void VorbisAudioTrack::Restart()
{
    RestartDecoder();
    m_Samples.clear();
}

void VorbisAudioTrack::RestartDecoder() { m_Decoder.Restart(); }
