#pragma once
// Texture3D: the volume texture. Width x height x depth texels of one uncompressed format with
// an optional chain in which all three sizes halve; it owns its pixel buffer (levels back to
// back, x fastest, then y, then z).
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/DynamicArray.h"

// Bytes of levels 0 to levels - 1 of a volume, in 64 bits.
uint64_t VolumeLevelsSize(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t levels);

class Texture3D : public Texture
{
    VX_DECLARE_OBJECT(Texture3D, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture3D(MemLabelId label, CreationMode mode);
    ~Texture3D() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void InitAfterLoadOnLoadingThread() override;
    void ResetToDefaults() override;
    size_t GetMemoryUsage() const override { return m_DataSize; }

    void ApplySettings() override;
    bool IsDataAvailable() const override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetImageCount() const override { return m_Depth; }
    int32_t GetDimension() const override { return 3; }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& image, int32_t blitMode, bool useNearestMip, int32_t imageIndex) override;
    void PrepareAsyncUpload(AsyncTextureLoadRequest& request, int32_t mipsToSkip) override;

    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipmaps);
    void Apply(bool updateMipmaps);
    bool GetPixels(ColorRGBAf* out, int32_t mip) const;
    void RebuildMipMap();

    int32_t GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    uint32_t GetDataSize() const { return m_DataSize; }
    // Null without a buffer.
    uint8_t* GetPixelData() { return m_Data.empty() ? nullptr : m_Data.data(); }
    const uint8_t* GetPixelData() const { return m_Data.empty() ? nullptr : m_Data.data(); }
    size_t GetBufferSize() const { return m_Data.size(); }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }

private:
    void UploadTexture();
    void DeleteDeviceTexture();
    void FreeBuffer();

    int32_t m_Width = 0, m_Height = 0, m_Depth = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    dynamic_array<uint8_t> m_Data{kMemTexture};
    uint32_t m_DataSize = 0;
    bool m_Uploaded = false;
    bool m_Damaged = false; // its stored shape was refused: nothing is streamed for it
    bool m_IsReadable = true;
};
