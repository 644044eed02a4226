#pragma once
// A VP8 decoder over libvpx that hands out its frames as planes, optionally flipped.
#include <cstddef>
#include <cstdint>

namespace host::webm
{
struct Planes
{
    // Y, U, V and (when the decoder makes one) alpha; strides may be negative once flipped.
    const uint8_t* plane[4];
    int32_t stride[4];
    uint32_t width, height;
    uint32_t xChromaShift, yChromaShift;
};

class Vp8Decoder
{
public:
    Vp8Decoder();
    ~Vp8Decoder();
    Vp8Decoder(const Vp8Decoder&) = delete;
    Vp8Decoder& operator=(const Vp8Decoder&) = delete;

    bool Init(uint32_t threads, uint32_t width, uint32_t height);
    void Destroy();
    bool IsInitialized() const { return m_Initialized; }
    // Decodes one frame and takes the image it produced; false on failure or no image.
    bool Decode(const uint8_t* data, size_t size);
    // The last decoded image; flipped gives rows bottom-up.
    Planes GetPlanes(bool flipped) const;

private:
    struct Context;
    Context* m_Context;
    bool m_Initialized = false;
};
} // namespace host::webm
