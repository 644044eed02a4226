#include "Runtime/GI/Enlighten/VexalGPUTexture.h"

using namespace host::gi;

VexalGPUTextureUpdater* VexalGPUTextureUpdater::Create(int32_t format, int32_t rowPitch, int32_t width, int32_t height, uint8_t* data, int32_t colorSpace, int32_t slot)
{
    return Geo::New<VexalGPUTextureUpdater>("VexalGPUTextureUpdater", __FILE__, __LINE__, format, rowPitch, width, height, data, colorSpace, slot);
}

void VexalGPUTextureUpdater::Release() { Geo::Delete(this, "VexalGPUTextureUpdater this", __FILE__, __LINE__); }

VexalGPUTexture* VexalGPUTexture::Create(VexalGPUTextureUpdater* updater)
{
    return updater != nullptr ? Geo::New<VexalGPUTexture>("VexalGPUTexture", __FILE__, __LINE__, updater) : nullptr;
}

void VexalGPUTexture::Release()
{
    if (m_Updater != nullptr)
        m_Updater->Release();
    m_Updater = nullptr;
    Geo::Delete(this, "VexalGPUTexture this", __FILE__, __LINE__);
}
