#pragma once
// RenderTexture: a texture the device renders into. It keeps a descriptor that may change only
// while no surfaces exist, and creates its colour, resolve and depth surfaces lazily; the
// colour or depth surface is sampled through the main texture ID, the other through a second
// ID of its own.
#include <cmath>
#include "Runtime/Graphics/TextureClasses/RenderTextureDescriptor.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"

struct TemporaryTextureEntry;

// Bytes per pixel of each RenderTextureFormat; bytes per depth pixel of each depth format.
int32_t GetRenderTextureFormatBytes(int32_t colorFormat);
int32_t GetDepthFormatBytes(int32_t depthFormat);

class RenderTexture : public Texture
{
    VX_DECLARE_OBJECT(RenderTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    RenderTexture(MemLabelId label, CreationMode mode);
    ~RenderTexture() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    size_t GetMemoryUsage() const override;

    void ApplySettings() override;
    int32_t GetShadowSamplingMode() const override { return m_Desc.shadowSamplingMode; }
    bool IsDepthTexture() const override;
    int32_t GetDataWidth() const override { return m_Desc.width; }
    int32_t GetDataHeight() const override { return m_Desc.height; }
    int32_t GetImageCount() const override;
    int32_t GetDimension() const override { return m_Desc.dimension; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int32_t, bool, int32_t) override { return false; }
    bool IsSampledSurfaceMemoryless() const;
    bool GetBindTextureMS() const { return (m_Desc.flags & kRTFlagBindMS) != 0; }
    bool GetEnableRandomWrite() const { return (m_Desc.flags & kRTFlagRandomWrite) != 0; }
    int32_t GetUsageMode() const { return m_Desc.usageMode; }
    virtual bool IsDepthBoundMultisampled() const { return m_DepthBoundMultisampled; }

    // Checks (and for oversized powers of two shrinks) a descriptor; logs with `instanceID`.
    static bool ValidateDescriptor(RenderTextureDescriptor& desc, int32_t instanceID);
    // The clamps loading and the temporary pool apply before use.
    static void SanitizeDescriptor(RenderTextureDescriptor& desc);

    bool Create(bool skipValidation = false);
    void Release();
    void ReleaseSurfaces();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }

    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetAntiAliasing(int32_t samples);
    void SetVolumeDepth(int32_t depth);
    void SetDepthFormat(int32_t format);
    void SetDimension(int32_t dimension);
    void SetShadowSamplingMode(int32_t mode);
    void SetColorFormat(int32_t format);
    void SetMipMap(bool on);
    void SetAutoGenerateMips(bool on);
    void SetSRGB(bool on);
    void SetUseDynamicScale(bool on);
    void SetBindTextureMS(bool on);
    void SetDescriptor(const RenderTextureDescriptor& desc);
    // Scripts' depth in bits: 0, 16 or 24.
    int32_t GetDepthBits() const;
    void SetDepthBits(int32_t bits) { SetDepthFormat(bits <= 0 ? 0 : (bits <= 16 ? 1 : 2)); }
    // Sets or clears flag bits directly; for the pool and scripts' creation mark.
    void SetFlagBits(uint32_t bits, bool on) { m_Desc.flags = on ? (m_Desc.flags | bits) : (m_Desc.flags & ~bits); }

    const RenderTextureDescriptor& GetDescriptor() const { return m_Desc; }
    int32_t GetResolvedColorFormat() const { return m_ResolvedColorFormat; }
    int32_t GetScaledWidth() const;
    int32_t GetScaledHeight() const;
    bool GetActiveColorSpaceSRGB() const;
    bool IsDynamicallyScaled() const;
    bool HasDepthTexture() const { return m_DepthHasTexture; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    // The sign of the texel height tells shaders which way up the contents are.
    void SetTexelHeightSign(bool positive) { m_TexelSize.y = positive ? std::fabs(m_TexelSize.y) : -std::fabs(m_TexelSize.y); }

    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolveSurface() const { return m_ResolveSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    int64_t GetAccountedMemory() const { return m_AccountedMemory; }

    // The temporary pool's entry; null unless the pool made the texture.
    TemporaryTextureEntry* GetTemporaryEntry() const { return m_TemporaryEntry; }
    void SetTemporaryEntry(TemporaryTextureEntry* entry) { m_TemporaryEntry = entry; }

    // The device reloads its resources: the back buffer becomes active, every render texture
    // loses its surfaces.
    static void ReleaseAll();
    // Calls `f` on every live render texture.
    template <class F>
    static void ForEach(F&& f)
    {
        for (ListNode* n = s_List.next; n != &s_List;)
        {
            ListNode* next = n->next;
            f(*n->owner);
            n = next;
        }
    }

private:
    struct ListNode
    {
        ListNode* next = this;
        ListNode* prev = this;
        RenderTexture* owner = nullptr;
    };
    static ListNode s_List;

    bool RefuseWhenCreated(const char* what) const;
    void UpdateResolvedColorFormat();
    void UpdateTexelSizeAndMips(bool withMips);
    void JoinList();
    void LeaveList();
    bool IsNativeDepth() const;

    RenderTextureDescriptor m_Desc;
    int32_t m_ResolvedColorFormat = 0;
    TextureID m_SecondaryTexID;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolveSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    int64_t m_AccountedMemory = 0;
    ListNode m_Node;
    TemporaryTextureEntry* m_TemporaryEntry = nullptr;
    bool m_DepthBoundMultisampled = false;
    bool m_DepthHasTexture = false;
};
