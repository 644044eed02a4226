#pragma once
// Cubemap: the cube texture asset. Six square faces of one format and mip count lie back to
// back in the Texture2D pixel block (each face with its whole chain) and upload as one device
// cube texture with clamp addressing.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"

class Cubemap : public Texture2D
{
    VX_DECLARE_OBJECT(Cubemap, Texture2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    Cubemap(MemLabelId label, CreationMode mode);

    int32_t GetImageCount() const override { return 6; }
    int32_t GetDimension() const override { return 4; }
    // The image count passed in is ignored: always six faces.
    bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount, int32_t mipCount, void* nativeTexture,
                     int32_t nativeDimension) override;
    void UploadTexture() override;
    void RebuildMipMap() override;
    // The request of a cubemap whose pixels stay in its streamed resource file.
    void PrepareAsyncUpload(AsyncTextureLoadRequest& request, int32_t mipsToSkip) override;

    // Kept only to be stored and remapped; nothing reads it at run time.
    dynamic_array<PPtr<Texture2D>> m_SourceTextures{kMemTexture};
};
