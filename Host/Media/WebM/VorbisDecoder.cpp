#include "Host/Media/WebM/VorbisDecoder.h"
#include <vorbis/codec.h>

namespace host::webm
{
bool SplitXiphLacedHeaders(const uint8_t* data, size_t size, PacketSpan packets[3])
{
    if (size < 1 || data[0] != 2)
        return false;
    size_t at = 1;
    size_t sizes[2];
    for (size_t& laced : sizes)
    {
        // Each size is a run of 255s closed by a smaller byte.
        laced = 0;
        for (;;)
        {
            if (at >= size)
                return false;
            const uint8_t piece = data[at++];
            laced += piece;
            if (piece < 255)
                break;
        }
    }
    if (sizes[0] > size - at || sizes[1] > size - at - sizes[0])
        return false;
    packets[0] = {data + at, sizes[0]};
    packets[1] = {data + at + sizes[0], sizes[1]};
    packets[2] = {data + at + sizes[0] + sizes[1], size - at - sizes[0] - sizes[1]};
    return true;
}

struct VorbisDecoder::State
{
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    bool dspReady = false;
    bool blockReady = false;
};

VorbisDecoder::VorbisDecoder() : m_State(new State())
{
    vorbis_info_init(&m_State->info);
    vorbis_comment_init(&m_State->comment);
}

VorbisDecoder::~VorbisDecoder()
{
    if (m_State->blockReady)
        vorbis_block_clear(&m_State->block);
    if (m_State->dspReady)
        vorbis_dsp_clear(&m_State->dsp);
    vorbis_comment_clear(&m_State->comment);
    vorbis_info_clear(&m_State->info);
    delete m_State;
}

bool VorbisDecoder::Init(const PacketSpan headers[3])
{
    for (int i = 0; i < 3; ++i)
    {
        ogg_packet packet = {};
        packet.packet = const_cast<unsigned char*>(headers[i].data);
        packet.bytes = long(headers[i].size);
        packet.b_o_s = i == 0;
        packet.granulepos = -1;
        packet.packetno = i;
        if (i == 0 && vorbis_synthesis_idheader(&packet) != 1)
            return false;
        if (vorbis_synthesis_headerin(&m_State->info, &m_State->comment, &packet) != 0)
            return false;
    }
    if (vorbis_synthesis_init(&m_State->dsp, &m_State->info) != 0)
        return false;
    m_State->dspReady = true;
    if (vorbis_block_init(&m_State->dsp, &m_State->block) != 0)
        return false;
    m_State->blockReady = true;
    m_Ready = true;
    return true;
}

int VorbisDecoder::GetChannels() const { return m_State->info.channels; }
long VorbisDecoder::GetRate() const { return m_State->info.rate; }

int VorbisDecoder::DecodePacket(const uint8_t* data, size_t size, int64_t packetNumber, float**& pcm)
{
    if (!m_Ready)
        return -1;
    ogg_packet packet = {};
    packet.packet = const_cast<unsigned char*>(data);
    packet.bytes = long(size);
    packet.granulepos = -1;
    packet.packetno = packetNumber;
    if (vorbis_synthesis(&m_State->block, &packet) != 0 || vorbis_synthesis_blockin(&m_State->dsp, &m_State->block) != 0)
        return -1;
    return vorbis_synthesis_pcmout(&m_State->dsp, &pcm);
}

bool VorbisDecoder::Acknowledge(int frames) { return vorbis_synthesis_read(&m_State->dsp, frames) == 0; }

void VorbisDecoder::Restart()
{
    if (m_State->dspReady)
        vorbis_synthesis_restart(&m_State->dsp);
}
} // namespace host::webm
