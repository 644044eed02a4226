#pragma once
// Decoders of PNG and JPEG images held in memory: they read through a caller's read function,
// report the size from the header and write 8-bit rows in a chosen texture format straight
// into a pixel buffer, bottom row first when flipping. Library errors leave the decoder
// failed (size 0 x 0); they never escape it.
#include <cstddef>
#include <cstdint>
#include <utility>
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Utilities/DynamicArray.h"

class Texture2D;

// (user value, destination, byte count) -> bytes delivered.
typedef size_t ImageReadFunction(void* user, void* destination, size_t count);

// Encoded bytes not yet read, for MemoryReaderRead.
struct MemoryReader
{
    const uint8_t* data = nullptr;
    uint64_t remaining = 0;
};
// Copies min(count, remaining) bytes from a MemoryReader and advances it.
size_t MemoryReaderRead(void* source, void* destination, size_t count);

class ImageDecoder
{
public:
    virtual ~ImageDecoder() = default;
    // Stores the source and reads the header; false when that failed.
    bool Open(void* user, ImageReadFunction* read);
    virtual void ReadHeader() = 0;
    virtual void Decode(uint8_t* pixels, int32_t rowBytes, bool flip, TextureFormat format) = 0;

    bool Failed() const { return m_Failed; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    void MarkFailed();

protected:
    size_t Read(void* destination, size_t count) { return m_Read(m_User, destination, count); }

    bool m_Failed = false;
    int32_t m_Width = 0, m_Height = 0;
    void* m_User = nullptr;
    ImageReadFunction* m_Read = nullptr;
};

struct PngState;
class PngDecoder : public ImageDecoder
{
public:
    ~PngDecoder() override;
    void ReadHeader() override;
    // Formats BGRA32, ARGB32 and RGBA32; any other fails.
    void Decode(uint8_t* pixels, int32_t rowBytes, bool flip, TextureFormat format) override;

private:
    void Destroy();
    void Fail();
    // Everything the library may jump past lives here, freed on both paths.
    PngState* m_State = nullptr;
    std::pair<void*, ImageReadFunction*> m_IO;
    bool m_StrictCRC = false;
};

struct JpegState;
class JpegDecoder : public ImageDecoder
{
public:
    ~JpegDecoder() override;
    void ReadHeader() override;
    // Formats RGB24, RGBA32, ARGB32, BGR24 and BGRA32; any other fails. Decodes once.
    void Decode(uint8_t* pixels, int32_t rowBytes, bool flip, TextureFormat format) override;

private:
    void Destroy();
    void Fail();
    JpegState* m_State = nullptr;
};

// Makes the texture (or, when compressing, the scratch array as an RGBA32 image with its mip
// chain) ready to receive width x height pixels, and describes the target.
bool PrepareTextureForImage(Texture2D& texture, TextureFormat format, int32_t width, int32_t height, bool compress, ImageReference& image,
                            dynamic_array<uint8_t>& scratch);
// Decode encoded bytes into the texture, bottom row first; false on failure (scratch cleared).
bool LoadPNG(Texture2D& texture, const uint8_t* data, size_t size, bool compress, TextureFormat format, dynamic_array<uint8_t>& scratch);
bool LoadJPG(Texture2D& texture, const uint8_t* data, size_t size, bool compress, TextureFormat format, dynamic_array<uint8_t>& scratch);
