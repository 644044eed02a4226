#pragma once
// ImageReference names a block of uncompressed CPU pixels without owning it; Image owns its block.
// All pixel reading, conversion, scaling and clearing on the CPU goes through these.
#include <cstdint>
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryLabels.h"

enum ImageBlitMode : int32_t
{
    kImageBlitCopy = 0,
    kImageBlitPointScale = 1,
    kImageBlitBilinearScale = 2,
    kImageBlitHighQualityScale = 3,
};

enum ImageClearMode : int32_t
{
    kClearColor = 1,
    kClearAlpha = 2,
    kClearColorAndAlpha = 3,
};

bool IsValidImage(int width, int height, TextureFormat format);

class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int y) const { return m_Image + int64_t(m_RowBytes) * y; }
    bool HasValidPixels() const;

    ImageReference ClipImage(int x, int y, int width, int height) const;
    void FlipImageY();

    void BlitImage(const ImageReference& source, int mode);
    void BlitImageAt(int x, int y, const ImageReference& source);
    void ClearImage(ColorRGBA32 color, int mode = kClearColorAndAlpha);

protected:
    TextureFormat m_Format = kTexFormatNone;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

// The CPU image a device reads a render target into.
struct GfxImage : ImageReference
{
    explicit GfxImage(const ImageReference& image) : ImageReference(image) {}
};

class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, TextureFormat format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // For a fresh image only: an earlier block is not freed.
    void CreateStorage(int width, int height, int rowBytes, TextureFormat format);
    void SetLabel(MemLabelId label) { m_Label = label; }
    MemLabelId GetLabel() const { return m_Label; }

    void ReformatImage(int width, int height, TextureFormat format, bool exactSize = false);
    void CopyImage(const Image& source, bool exactSize = false);

private:
    // Rows plus the zeroed trailing pixel-sized pad, aligned to 16.
    void AllocatePixels();

    MemLabelId m_Label = kMemImage;
};

// Replicates the last valid column and row into the rest of the image.
void PadImageEdges(ImageReference& image, int validWidth, int validHeight);

// The blit machinery behind ImageReference::BlitImage.
void BlitImagePixels(const ImageReference& source, ImageReference& destination, int mode);
void BlitImageClipped(const ImageReference& source, ImageReference& destination, int x, int y);
void RemapImage(const ImageReference& source, ImageReference& destination);
void BlitImageFloat(const ImageReference& source, ImageReference& destination, int mode);
void BlitImageScaled(const ImageReference& source, ImageReference& destination, int mode);
void BlitImageBilinearFloat(const ImageReference& source, ImageReference& destination);
// The high-quality working format for a mode-3 blit, or kTexFormatNone when there is none.
TextureFormat ChooseHighQualityWorkingFormat(TextureFormat source, TextureFormat destination);
