#pragma once
// A Vorbis decoder over libvorbis's synthesis layer, fed packet by packet, and the split of a
// track's Xiph-laced header packets.
#include <cstddef>
#include <cstdint>

namespace host::webm
{
struct PacketSpan
{
    const uint8_t* data;
    size_t size;
};

// The three header packets of Xiph-laced codec private data; false when the count byte is not 2
// or the laced sizes run past the data.
bool SplitXiphLacedHeaders(const uint8_t* data, size_t size, PacketSpan packets[3]);

class VorbisDecoder
{
public:
    VorbisDecoder();
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    // The identification, comment and setup headers; false when one is refused.
    bool Init(const PacketSpan headers[3]);
    bool IsReady() const { return m_Ready; }
    int GetChannels() const;
    long GetRate() const;

    // Synthesises one packet; the frames it offers (channel-major pointers in pcm) or -1.
    int DecodePacket(const uint8_t* data, size_t size, int64_t packetNumber, float**& pcm);
    // Marks that many frames taken; false on failure.
    bool Acknowledge(int frames);
    void Restart();

private:
    struct State;
    State* m_State;
    bool m_Ready = false;
};
} // namespace host::webm
