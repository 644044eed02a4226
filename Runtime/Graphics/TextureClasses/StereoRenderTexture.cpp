#include "Runtime/Graphics/TextureClasses/StereoRenderTexture.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"

StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        Release();
}

StereoRenderTexture::StereoRenderTexture(StereoRenderTexture&& other) noexcept
    : m_Left(other.m_Left), m_Right(other.m_Right), m_Pool(other.m_Pool), m_Allocated(other.m_Allocated)
{
    other.m_Left = other.m_Right = nullptr;
    other.m_Pool = nullptr;
    other.m_Allocated = false;
}

void StereoRenderTexture::Allocate(const RenderTextureDescriptor& desc, IStereoTexturePool* pool)
{
    if (m_Allocated)
    {
        ErrorString("StereoRenderTexture already allocated.");
        return;
    }
    m_Allocated = true;
    m_Pool = pool;
    if (pool != nullptr)
    {
        m_Left = pool->Take(desc);
        m_Right = desc.usageMode == 1 ? pool->Take(desc) : nullptr;
        return;
    }
    RenderBufferManager* manager = GetRenderBufferManager();
    if (manager == nullptr)
        return;
    m_Left = manager->GetTextures().GetTempBuffer(desc);
    m_Right = desc.usageMode == 1 ? manager->GetTextures().GetTempBuffer(desc) : nullptr;
}

void StereoRenderTexture::Release()
{
    if (!m_Allocated)
    {
        ErrorString("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    if (m_Pool != nullptr)
    {
        for (RenderTexture* t : {m_Left, m_Right})
            if (t != nullptr)
                m_Pool->GiveBack(*t);
    }
    else if (RenderBufferManager* manager = GetRenderBufferManager())
    {
        manager->GetTextures().ReleaseTempBuffer(m_Left);
        if (m_Right != nullptr)
            manager->GetTextures().ReleaseTempBuffer(m_Right);
    }
    m_Left = m_Right = nullptr;
    m_Pool = nullptr;
    m_Allocated = false;
}
