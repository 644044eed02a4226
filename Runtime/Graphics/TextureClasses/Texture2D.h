#pragma once
// Texture2D: the two-dimensional texture asset. It keeps an optional CPU copy of its pixels in
// a shared, copy-on-write TextureImageData, validates and creates textures, loads and saves
// its stored form, uploads to the device (padding or scaling when the device cannot take its
// size), rebuilds mips and drops the CPU copy after upload when it is not readable.
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/DynamicArray.h"

// The shared CPU pixels: images back to back, each with its whole mip chain. The device holds
// a reference while it reads an upload.
struct TextureImageData : SharedTextureData
{
    TextureImageData(MemLabelId label, int32_t width, int32_t height, TextureFormat format, uint64_t imageSize, int32_t imageCount, int32_t mipCount,
                     bool fill, bool allocate);
    // An empty block, a target for unpacking.
    explicit TextureImageData(MemLabelId label);
    // A private copy of another block.
    TextureImageData(MemLabelId label, const TextureImageData& source);

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    bool IsShared() const { return refCount.load(std::memory_order_acquire) != 1; }
    bool SameShape(const TextureImageData& other) const;
    bool HasBytes() const { return !bytes.empty(); }
    uint8_t* GetImage(int32_t image) { return bytes.data() + image * imageSize; }
    const uint8_t* GetImage(int32_t image) const { return bytes.data() + image * imageSize; }
    // Level m of image i; false without bytes or for compressed formats.
    bool GetImageReference(ImageReference& out, int32_t image, int32_t mip);

    dynamic_array<uint8_t> bytes;
    int32_t width = 0, height = 0;
    TextureFormat format = kTexFormatNone;
    uint64_t imageSize = 0;
    int32_t imageCount = 1;
    int32_t mipCount = 1;
};

// The largest side a stored texture may have: past it, level sizes overflow their 32-bit counts.
constexpr int32_t kMaxTextureSide = 16384;

// Bytes of a chain of `mips` levels, in 64 bits (a 16384 x 16384 float level exceeds 32).
uint64_t TextureChainSize(int32_t width, int32_t height, TextureFormat format, int32_t mips);
// The mip level of a source whose size comes closest to a target size from above.
int32_t ComputeMipsForTargetSize(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight);

enum TextureCreationFlags : uint32_t
{
    kTextureCreateMipmaps = 1u << 0,
    kTextureCreateNoFill = 1u << 2,
    kTextureCreateKeepDeviceTexture = 1u << 3,
    kTextureCreateExternal = 1u << 4,
    kTextureCreateDeviceFlag = 1u << 5,
    kTextureCreateCrunched = 1u << 6,
};

// Pixels handed in by a script or a decoder for UploadRawImage.
struct RawTextureImage
{
    TextureFormat format = kTexFormatNone;
    int32_t width = 0, height = 0;
    int32_t rowBytes = 0;
    const uint8_t* pixels = nullptr;
};

class Texture2D : public Texture
{
    VX_DECLARE_OBJECT(Texture2D, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture2D(MemLabelId label, CreationMode mode);
    ~Texture2D() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void InitAfterLoadOnLoadingThread() override;
    void ResetToDefaults() override;
    size_t GetMemoryUsage() const override { return sizeof(Texture2D); }

    void ApplySettings() override;
    TextureID GetUnscaledTextureID() const override { return m_HasUnscaledTexture ? m_UnscaledTexID : m_TexID; }
    int32_t GetGPUWidth() const override { return m_GPUWidth; }
    int32_t GetGPUHeight() const override { return m_GPUHeight; }
    Vector2f GetTexelSize() const override;
    bool IsNPOTAllowed() const override;
    bool IsDataAvailable() const override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return m_TextureDimension; }
    void PrepareAsyncUpload(AsyncTextureLoadRequest& request, int32_t mipsToSkip) override;
    bool AwaitAsyncUpload() override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& image, int32_t blitMode, bool useNearestMip, int32_t imageIndex) override;

    virtual void UploadTexture();
    virtual TextureFormat GetTextureFormat() const { return m_Format; }
    virtual bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount, int32_t mipCount, void* nativeTexture,
                             int32_t nativeDimension);
    virtual bool UploadRawImage(const RawTextureImage& image, uint32_t uploadFlags);
    virtual void ApplyWithMipmaps();
    virtual void ApplyWithoutMipmaps();
    virtual void RebuildMipMap();

    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    void UnshareTextureData();
    bool SetImageData(TextureImageData* data);
    bool GetWritableImageReference(ImageReference& out, int32_t image, int32_t mip);
    bool QueueStreamingUpload(int32_t mipsToSkip);
    bool IsAsyncUploadDone() const;
    // The device size of one edge for this device.
    static int32_t GetGPUSize(int32_t size, bool hasMips, TextureFormat format);

    // Pixel access on the CPU copy; writes change only it until Apply.
    bool CheckReadable();
    void SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color);
    void SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, const ColorRGBAf* colors, int64_t colorCount, int32_t mip, int32_t image);
    ColorRGBAf GetPixelBilinear(int32_t image, float u, float v);
    bool GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, int32_t image, ColorRGBAf* out);
    bool GetPixelsAs32(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, int32_t image, ColorRGBA32* out);
    bool GetPixels32(int32_t mip, ColorRGBA32* out, int64_t capacity);
    void SetPixels32(int32_t mip, const ColorRGBA32* pixels, int64_t count);
    // Copies a rectangle of the active render target into image `image`, level 0.
    bool ReadPixels(int32_t image, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, int32_t destX, int32_t destY, bool flip,
                    bool rebuildMips);

    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // Not readable from now on; the CPU copy goes after the next upload.
    void MarkNoLongerReadable()
    {
        m_IsReadable = false;
        m_NoLongerReadable = 1;
    }
    // Drops the pixel bytes but keeps their sizes: the stored form of a texture whose pixels
    // live in a side file.
    void KeepOnlyPixelShape();
    // Replaces the CPU copy's bytes; for Crunch data the image size becomes the byte count.
    void SetStoredPixels(const uint8_t* bytes, size_t size);
    const TextureImageData* GetImageData() const { return m_ImageData; }
    int32_t GetImageCount() const override { return m_ImageCount; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    bool IsUploaded() const { return m_Uploaded != 0; }
    bool HasUnscaledTexture() const { return m_HasUnscaledTexture != 0; }
    bool IsPowerOfTwo() const { return m_PowerOfTwo != 0; }
    uint64_t GetCompleteImageSize() const { return m_CompleteImageSize; }
    bool GetStreamingMipmaps() const { return m_StreamingMipmaps; }
    // A registered texture re-registers, so the streaming manager counts it as the new kind.
    void SetStreamingMipmaps(bool streamed);
    int32_t GetStreamingMipmapsPriority() const { return m_StreamingMipmapsPriority; }
    // The texture's record in the mipmap streaming manager, -1 while unregistered.
    int32_t GetStreamingIndex() const { return m_StreamingIndex; }
    void SetStreamingIndex(int32_t index) { m_StreamingIndex = index; }

protected:
    void DestroyDeviceTextures();
    void ReleaseCPUCopy();
    bool IsExternal() const { return (m_CreationFlags & kTextureCreateExternal) != 0; }
    // Uploads one chain with the sampling settings; the device's reference is dropped after.
    void UploadImageChain(TextureImageData& image, TextureID id, uint32_t uploadFlags, bool downscaled);
    // A temporary unpacked copy of Crunch data (one image), or null when unpacking fails.
    TextureImageData* UnpackCrunchedImageData(const TextureImageData& source) const;
    // False (and no CPU copy) when the stored pixel bytes do not match the stored sizes.
    bool ValidateStoredPixels(uint64_t storedBytes) const;
    // True when the CPU copy holds pixels to upload; a copy of the sizes alone is reported.
    bool HasPixelsToUpload() const;

    int32_t m_TextureDimension = 2;
    int32_t m_Width = 0, m_Height = 0;
    TextureFormat m_Format = TextureFormat(-1);
    uint64_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 1;
    int32_t m_GPUWidth = 0, m_GPUHeight = 0;
    uint32_t m_CreationFlags = 0;
    uint8_t m_PowerOfTwo = 1;
    uint8_t m_Uploaded = 0;
    uint8_t m_HasUnscaledTexture = 0;
    bool m_IsReadable = true;
    bool m_StreamingMipmaps = false;
    int32_t m_StreamingMipmapsPriority = 0;
    uint8_t m_NoLongerReadable = 0;
    TextureID m_UnscaledTexID;
    int32_t m_StreamingIndex = -1;
    TextureImageData* m_ImageData = nullptr;
};
