#include "Runtime/Graphics/TextureClasses/StereoRenderTexture.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"

StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        Release();
}

void StereoRenderTexture::Allocate(const RenderTextureDescriptor& desc)
{
    if (m_Allocated)
    {
        ErrorString("StereoRenderTexture already allocated.");
        return;
    }
    m_Allocated = true;
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return;
    m_Left = pool->GetTextures().GetTempBuffer(desc);
    m_Right = desc.usageMode == 1 ? pool->GetTextures().GetTempBuffer(desc) : nullptr;
}

void StereoRenderTexture::Release()
{
    if (!m_Allocated)
    {
        ErrorString("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    if (RenderBufferManager* pool = GetRenderBufferManager())
    {
        pool->GetTextures().ReleaseTempBuffer(m_Left);
        if (m_Right != nullptr)
            pool->GetTextures().ReleaseTempBuffer(m_Right);
    }
    m_Left = m_Right = nullptr;
    m_Allocated = false;
}
