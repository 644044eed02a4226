#pragma once
// LowerResBlitTexture: gives the shell's low-resolution frame a texture ID, so that the
// engine's blit can draw it onto the screen. The shell points the ID at its native surface
// through the texture resource table.
#include "Runtime/Graphics/TextureClasses/Texture.h"

class LowerResBlitTexture : public Texture
{
    VX_DECLARE_OBJECT(LowerResBlitTexture, Texture)
public:
    LowerResBlitTexture(MemLabelId label, CreationMode mode) : Texture(label, mode) {}

    void CleanupBeforeDestroy() override;
    void ApplySettings() override {}
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return 2; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int32_t, bool, int32_t) override { return false; }

    // The source's size; sampling steps one source texel.
    void SetSize(int32_t width, int32_t height)
    {
        m_Width = width;
        m_Height = height;
        m_TexelSize = Vector2f{width > 0 ? 1.0f / float(width) : 1.0f, height > 0 ? 1.0f / float(height) : 1.0f};
    }

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

// The screen manager's texture, made on first use; null without a screen manager.
LowerResBlitTexture* GetLowerResBlitTexture();
