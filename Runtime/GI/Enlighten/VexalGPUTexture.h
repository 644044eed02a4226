#pragma once
// The kit's view of a system's output texture: an updater that points it at the system's
// rectangle in the atlas texture's CPU image, and the texture wrapper that owns the updater.
#include <cstdint>
#include "Host/GI/UpdateManager.h"

class VexalGPUTextureUpdater : public host::gi::Enlighten::IGpuTextureUpdater
{
public:
    VexalGPUTextureUpdater(int32_t format, int32_t rowPitch, int32_t width, int32_t height, uint8_t* data, int32_t colorSpace, int32_t slot)
        : m_Format(format), m_RowPitch(rowPitch), m_Width(width), m_Height(height), m_Data(data), m_ColorSpace(colorSpace), m_Slot(slot)
    {
    }
    // Through the kit's allocator.
    static VexalGPUTextureUpdater* Create(int32_t format, int32_t rowPitch, int32_t width, int32_t height, uint8_t* data, int32_t colorSpace, int32_t slot);
    void Release() override;
    ~VexalGPUTextureUpdater() override = default;
    void* GetTextureData() const override { return m_Data; }
    int32_t GetRowPitch() const override { return m_RowPitch; }
    int32_t GetSlicePitch() const override { return 0; }
    int32_t GetMipCount() const override { return 1; }
    // The four notifications keep the kit's empty defaults: uploads follow the solved
    // system's commit instead.
    bool IsFormat(int32_t format) const override { return format == m_Format; }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    int32_t GetSlot() const { return m_Slot; }

private:
    const int32_t m_Format;
    const int32_t m_RowPitch;
    const int32_t m_Width;
    const int32_t m_Height;
    uint8_t* const m_Data;
    const int32_t m_ColorSpace;
    const int32_t m_Slot;
};

class VexalGPUTexture : public host::gi::Enlighten::IGpuTexture
{
public:
    explicit VexalGPUTexture(VexalGPUTextureUpdater* updater) : m_Updater(updater) {}
    // Null for a null updater; through the kit's allocator.
    static VexalGPUTexture* Create(VexalGPUTextureUpdater* updater);
    // Releases the updater with the wrapper.
    void Release() override;
    ~VexalGPUTexture() override = default;
    host::gi::Enlighten::IGpuTextureUpdater* GetTextureUpdater() const override { return m_Updater; }

private:
    VexalGPUTextureUpdater* m_Updater;
};
