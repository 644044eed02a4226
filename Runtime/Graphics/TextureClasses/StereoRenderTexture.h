#pragma once
// The temporary targets of stereo rendering: one texture per eye, or one for both when the
// descriptor's usage mode asks for a single texture. Taken from the temporary pool and given
// back to it; allocating twice or releasing twice is refused.
#include <cstdint>
#include "Runtime/Graphics/TextureClasses/RenderTextureDescriptor.h"

class RenderTexture;

// Where a pair's textures come from and go back to, when not the temporary pool.
class IStereoTexturePool
{
public:
    virtual ~IStereoTexturePool() = default;
    virtual RenderTexture* Take(const RenderTextureDescriptor& desc) = 0;
    virtual void GiveBack(RenderTexture& texture) = 0;
};

class StereoRenderTexture
{
public:
    StereoRenderTexture() = default;
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;
    // The textures move with the pair; the source is left empty.
    StereoRenderTexture(StereoRenderTexture&& other) noexcept;

    // `pool` (kept until the release) instead of the temporary pool when given.
    void Allocate(const RenderTextureDescriptor& desc, IStereoTexturePool* pool = nullptr);
    void Release();
    bool IsNull() const { return m_Left == nullptr; }
    bool IsAllocated() const { return m_Allocated; }
    // The right texture for eye 1 when there is one, else the left.
    RenderTexture* GetEyeTexture(int32_t eye) const { return eye == 1 && m_Right != nullptr ? m_Right : m_Left; }

private:
    RenderTexture* m_Left = nullptr;
    RenderTexture* m_Right = nullptr;
    IStereoTexturePool* m_Pool = nullptr;
    bool m_Allocated = false;
};
