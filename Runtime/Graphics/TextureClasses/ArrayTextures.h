#pragma once
// Texture2DArray (equal 2D slices) and CubemapArray (cubemaps of six faces): array textures on
// one pattern. Each owns one buffer of elements back to back, each element (a slice, or face f
// of cubemap c at c * 6 + f) with its whole mip chain, and uploads the array in one call.
#include <algorithm>
#include <cstdint>
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Utilities/DynamicArray.h"

// Where the two kinds differ.
struct ArrayTextureKind
{
    const char* name; // in the creation messages
    bool cube;
};

// The state and routines both kinds share; the classes forward to it.
struct ArrayTextureStorage
{
    int32_t width = 0, height = 0;
    int32_t count = 0; // slices, or cubemaps
    TextureFormat format = kTexFormatARGB32;
    dynamic_array<uint8_t> data{kMemTexture};
    uint64_t dataSize = 0;
    uint64_t elementSize = 0;
    bool uploaded = false;
    bool readable = true;

    // Whether a stored count's elements can be counted at all (six faces a cubemap).
    bool ElementCountFits(const ArrayTextureKind& kind) const { return count >= 0 && (!kind.cube || count <= INT32_MAX / 6); }
    // Saturated where it does not fit, which no stored data can then match.
    int32_t ElementCount(const ArrayTextureKind& kind) const { return int32_t(std::clamp<int64_t>(int64_t(count) * (kind.cube ? 6 : 1), INT32_MIN, INT32_MAX)); }
    uint8_t* Pixels() { return data.empty() ? nullptr : data.data(); }
};

class ArrayTextureBase : public Texture
{
public:
    ArrayTextureBase(MemLabelId label, CreationMode mode, const ArrayTextureKind& kind) : Texture(label, mode), m_Kind(kind) {}

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void InitAfterLoadOnLoadingThread() override;
    void ResetToDefaults() override;
    size_t GetMemoryUsage() const override { return size_t(m_Array.dataSize); }
    bool IsDataAvailable() const override;
    int32_t GetDataWidth() const override { return m_Array.width; }
    int32_t GetDataHeight() const override { return m_Array.height; }
    int32_t GetImageCount() const override { return m_Array.ElementCount(m_Kind); }
    bool IsReadable() const override { return m_Array.readable; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& image, int32_t blitMode, bool useNearestMip, int32_t imageIndex) override;
    void PrepareAsyncUpload(AsyncTextureLoadRequest& request, int32_t mipsToSkip) override;

    void Apply(bool updateMipmaps);
    void RebuildMipMap();
    void SetIsReadable(bool readable) { m_Array.readable = readable; }
    TextureFormat GetTextureFormat() const { return m_Array.format; }
    uint64_t GetDataSize() const { return m_Array.dataSize; }
    uint64_t GetElementSize() const { return m_Array.elementSize; }
    // Null without a buffer.
    const uint8_t* GetPixelData() const { return m_Array.data.empty() ? nullptr : m_Array.data.data(); }
    uint8_t* GetPixelData() { return m_Array.Pixels(); }
    bool IsUploaded() const { return m_Array.uploaded; }

protected:
    ~ArrayTextureBase() override;
    // width x height (a cube array passes its width twice) and the slice or cubemap count.
    bool InitArray(int32_t width, int32_t height, int32_t count, TextureFormat format, bool mipmaps);
    void UploadArray();
    void DeleteDeviceTexture();
    void FreeBuffer();
    bool HasCapability() const;
    // The stored fields after the count, both kinds alike; reading frees the old buffer.
    template <class TransferFunction>
    void TransferFieldsAfterCount(TransferFunction& transfer);

    const ArrayTextureKind& m_Kind;
    ArrayTextureStorage m_Array;
    bool m_Damaged = false; // its stored shape was refused: nothing is streamed for it
};

class Texture2DArray : public ArrayTextureBase
{
    VX_DECLARE_OBJECT(Texture2DArray, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture2DArray(MemLabelId label, CreationMode mode);
    ~Texture2DArray() override = default;
    int32_t GetDimension() const override { return 5; }
    void ApplySettings() override;
    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipmaps);
    int32_t GetDepth() const { return m_Array.count; }
};

class CubemapArray : public ArrayTextureBase
{
    VX_DECLARE_OBJECT(CubemapArray, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    CubemapArray(MemLabelId label, CreationMode mode);
    ~CubemapArray() override = default;
    int32_t GetDimension() const override { return 6; }
    bool InitTexture(int32_t width, int32_t cubemapCount, TextureFormat format, bool mipmaps);
    int32_t GetCubemapCount() const { return m_Array.count; }
};
