#include "Host/Audio/Decoders.h"
#include <vorbis/vorbisfile.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include "Host/Audio/Memory.h"

namespace host::audio
{
void ConvertPcm(Codec codec, bool unsignedPcm8, const unsigned char* p, float* out, size_t samples)
{
    switch (codec)
    {
        case Codec::kPcm8:
            for (size_t i = 0; i < samples; ++i)
                out[i] = unsignedPcm8 ? ((int)p[i] - 128) / 128.0f : (int8_t)p[i] / 128.0f;
            break;
        case Codec::kPcm16:
            for (size_t i = 0; i < samples; ++i)
                out[i] = (int16_t)(uint16_t)(p[2 * i] | p[2 * i + 1] << 8) / 32768.0f;
            break;
        case Codec::kPcm24:
            for (size_t i = 0; i < samples; ++i)
            {
                const unsigned char* s = p + 3 * i;
                const int32_t v = (int32_t)((uint32_t)s[0] << 8 | (uint32_t)s[1] << 16 | (uint32_t)s[2] << 24) >> 8;
                out[i] = v / 8388608.0f;
            }
            break;
        case Codec::kPcm32:
            for (size_t i = 0; i < samples; ++i)
            {
                int32_t v;
                std::memcpy(&v, p + 4 * i, 4);
                out[i] = (float)(v / 2147483648.0);
            }
            break;
        default: std::memcpy(out, p, samples * sizeof(float)); break;
    }
}

namespace
{
class PcmDecoder final : public Decoder
{
public:
    PcmDecoder(const SubSoundInfo& info, const ByteRange& data)
        : m_Info(info), m_Range(data.Sub(info.dataOffset, info.dataSize)), m_FrameBytes((uint32_t)(info.channels * CodecWidth(info.codec)))
    {
        m_Channels = info.channels;
        m_Frames = info.frames;
    }

    RESULT Read(float* out, uint32_t frames, uint32_t* got) override
    {
        *got = 0;
        if (const unsigned char* memory = m_Range.file->Memory(); memory && m_CarrySize == 0)
        {
            // Bytes in memory convert where they lie.
            const uint32_t n = std::min<uint32_t>(frames, (m_Range.size - m_Range.position) / m_FrameBytes);
            ConvertPcm(m_Info.codec, m_Info.unsignedPcm8, memory + m_Range.begin + m_Range.position, out, (size_t)n * m_Channels);
            m_Range.position += n * m_FrameBytes;
            m_Next += n;
            *got = n;
            return OK;
        }
        unsigned char buffer[kChunk + 32];
        while (*got < frames)
        {
            const uint32_t n = std::min<uint32_t>(frames - *got, kChunk / m_FrameBytes);
            std::memcpy(buffer, m_Carry, m_CarrySize);
            const uint32_t need = n * m_FrameBytes - m_CarrySize;
            uint32_t read = 0;
            const RESULT r = m_Range.Read(buffer + m_CarrySize, need, &read);
            const uint32_t total = m_CarrySize + read;
            const uint32_t whole = total / m_FrameBytes;
            ConvertPcm(m_Info.codec, m_Info.unsignedPcm8, buffer, out + (size_t)*got * m_Channels, (size_t)whole * m_Channels);
            // A web stream may stop mid-frame; the rest of that frame comes with the next read.
            m_CarrySize = total - whole * m_FrameBytes;
            std::memcpy(m_Carry, buffer + whole * m_FrameBytes, m_CarrySize);
            *got += whole;
            m_Next += whole;
            if (r != OK)
                return r;
            if (read < need)
                return OK;
        }
        return OK;
    }

    RESULT Seek(uint32_t frame) override
    {
        if ((uint64_t)frame * m_FrameBytes > m_Range.size)
            return ERR_INVALID_POSITION;
        m_CarrySize = 0;
        m_Next = frame;
        return m_Range.Seek(frame * m_FrameBytes);
    }

private:
    static constexpr uint32_t kChunk = 8192;
    SubSoundInfo m_Info;
    ByteRange m_Range;
    uint32_t m_FrameBytes;
    unsigned char m_Carry[32] = {};
    uint32_t m_CarrySize = 0;
};

// libvorbisfile reads through these, over the kit's file access.
struct VorbisSource
{
    ByteRange range;
    bool notReady = false;
};

size_t VorbisRead(void* ptr, size_t size, size_t count, void* source)
{
    VorbisSource& s = *static_cast<VorbisSource*>(source);
    const uint64_t want = (uint64_t)size * count;
    uint32_t got = 0;
    const RESULT r = s.range.Read(ptr, want > 0x7fffffff ? 0x7fffffff : (uint32_t)want, &got);
    s.notReady = r == ERR_NOTREADY;
    errno = r == OK ? 0 : EIO;
    return size ? got / size : 0;
}

int VorbisSeek(void* source, ogg_int64_t offset, int whence)
{
    VorbisSource& s = *static_cast<VorbisSource*>(source);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (int64_t)s.range.position
                                                                     : (int64_t)s.range.size;
    const int64_t target = base + offset;
    if (target < 0 || target > (int64_t)s.range.size)
        return -1;
    return s.range.Seek((uint32_t)target) == OK ? 0 : -1;
}

long VorbisTell(void* source)
{
    return (long)static_cast<VorbisSource*>(source)->range.position;
}

constexpr ov_callbacks kVorbisCallbacks = {&VorbisRead, &VorbisSeek, nullptr, &VorbisTell};

class VorbisDecoder final : public Decoder
{
public:
    ~VorbisDecoder() override
    {
        if (m_Open)
            ov_clear(&m_File);
    }

    RESULT Open(const ByteRange& data, SubSoundInfo* info)
    {
        m_Source.range = data;
        if (ov_open_callbacks(&m_Source, &m_File, nullptr, 0, kVorbisCallbacks) != 0)
            return m_Source.notReady ? ERR_NOTREADY : ERR_FORMAT;
        m_Open = true;
        const vorbis_info* vi = ov_info(&m_File, -1);
        const ogg_int64_t total = ov_pcm_total(&m_File, -1);
        if (!vi || vi->channels < 1 || vi->channels > 8 || vi->rate <= 0 || vi->rate > 384000 || total < 0 || total > 0xffffffffll)
            return ERR_FORMAT;
        m_Channels = vi->channels;
        m_Frames = (uint64_t)total;
        // A page claims its granule freely; no real stream holds over 1024 frames a byte.
        if (m_Frames > (uint64_t)data.size * 1024)
            return ERR_FILE_BAD;
        if (info)
        {
            info->channels = vi->channels;
            info->rate = (uint32_t)vi->rate;
            info->frames = (uint32_t)total;
        }
        return OK;
    }

    RESULT Read(float* out, uint32_t frames, uint32_t* got) override
    {
        *got = 0;
        while (*got < frames)
        {
            float** pcm = nullptr;
            int section = 0;
            const long n = ov_read_float(&m_File, &pcm, (int)std::min<uint32_t>(frames - *got, 4096), &section);
            if (n == OV_HOLE)
                continue;
            if (n < 0)
                return m_Source.notReady ? ERR_NOTREADY : ERR_FILE_BAD;
            if (n == 0)
                return OK;
            float* o = out + (size_t)*got * m_Channels;
            if (m_Channels == 2) // the common case, in a loop the compiler can vectorise
            {
                const float* l = pcm[0];
                const float* r = pcm[1];
                for (long i = 0; i < n; ++i)
                {
                    o[2 * i] = l[i];
                    o[2 * i + 1] = r[i];
                }
            }
            else
                for (long i = 0; i < n; ++i)
                    for (int c = 0; c < m_Channels; ++c)
                        o[i * m_Channels + c] = pcm[c][i];
            *got += (uint32_t)n;
            m_Next += (uint64_t)n;
        }
        return OK;
    }

    RESULT Seek(uint32_t frame) override
    {
        if (ov_pcm_seek(&m_File, frame) != 0)
            return m_Source.notReady ? ERR_NOTREADY : ERR_FILE_COULDNOTSEEK;
        m_Next = frame;
        return OK;
    }

private:
    VorbisSource m_Source;
    OggVorbis_File m_File{};
    bool m_Open = false;
};
} // namespace

RESULT CreateDecoder(const SubSoundInfo& info, const ByteRange& data, Decoder** decoder)
{
    *decoder = nullptr;
    if (info.codec == Codec::kVorbis)
    {
        VorbisDecoder* v = KitNew<VorbisDecoder>("CreateDecoder");
        if (!v)
            return ERR_MEMORY;
        const RESULT r = v->Open(data.Sub(info.dataOffset, info.dataSize), nullptr);
        if (r != OK)
        {
            KitDelete(v, "CreateDecoder");
            return r;
        }
        *decoder = v;
        return OK;
    }
    if (CodecWidth(info.codec) == 0 || info.channels < 1 || info.channels > 8)
        return ERR_FORMAT;
    PcmDecoder* p = KitNew<PcmDecoder>("CreateDecoder", info, data);
    if (!p)
        return ERR_MEMORY;
    *decoder = p;
    return OK;
}

RESULT ProbeVorbis(const ByteRange& data, SubSoundInfo* info)
{
    VorbisDecoder probe;
    return probe.Open(data.Sub(info->dataOffset, info->dataSize), info);
}

void DestroyDecoder(Decoder* decoder)
{
    KitDelete(decoder, "DestroyDecoder");
}
} // namespace host::audio
