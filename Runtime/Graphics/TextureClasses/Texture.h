#pragma once
// Texture: the abstract base of every texture class. It owns the device texture ID, the
// sampling settings and their application to the device, colour-space and usage fields, the
// location of streamed pixels and the handle of an asynchronous upload. Beside it the
// process-wide texture services: the ID registry, the anisotropic-filtering mode with its user
// limits, the master texture limit and the upload of 2D pixel chains.
#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Graphics/TextureClasses/AsyncUploadHandle.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/StreamingInfo.h"

class GfxDevice;
class ImageReference;

enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
    kTexWrapMirror = 2,
    kTexWrapMirrorOnce = 3,
};

// The sampling settings every texture stores ("GLTextureSettings").
struct GLTextureSettings
{
    int32_t m_FilterMode = kTexFilterBilinear;
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapU = kTexWrapRepeat;
    int32_t m_WrapV = kTexWrapRepeat;
    int32_t m_WrapW = kTexWrapRepeat;

    void Reset() { *this = GLTextureSettings(); }
    // Filter into 0..2, wraps into 0..3.
    void CheckConsistency();

    static const char* GetTypeString(const void* = nullptr) { return "GLTextureSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What shader property binding and renderers read of a bound texture.
struct TextureInfo
{
    TextureID textureID;
    int32_t dimension = 0;
    // Render textures fill these; 0 for every other texture.
    int32_t renderTextureValue0 = 0, renderTextureValue1 = 0;
    Vector2f texelSize{1.0f, 1.0f};
    int32_t width = 0, height = 0;
    Vector4f hdrDecodeValues{0, 0, 0, 0};
};

// One 2D image chain on its way to the device (UploadTexture2DData).
struct TextureUploadRequest
{
    TextureID textureID;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    int32_t width = 0, height = 0;
    int32_t mipCount = 1;
    TextureFormat format = kTexFormatRGBA32;
    TextureFormat forcedFallbackFormat = kTexFormatRGBA32;
    uint32_t uploadFlags = 0;
    int32_t usage = 0;
    int32_t colorSpace = 0;
    int32_t mipsToSkip = 0;
    GfxDevice* device = nullptr;
    bool downscaled = false;
    bool downscaleFallback = false;
};

enum TextureUploadFlags : uint32_t
{
    kUploadTextureDefault = 1u << 0,
    kUploadTextureReadable = 1u << 1,
    kUploadTextureCrunched = 1u << 2,
    kUploadTextureDeviceFlag = 1u << 3,
};

struct AsyncTextureLoadRequest;

class Texture : public NamedObject
{
    VX_DECLARE_OBJECT(Texture, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture(MemLabelId label, CreationMode mode);
    ~Texture() override;

    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void SetName(const char* name) override;

    virtual void ApplySettings();
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int32_t GetGPUWidth() const { return GetDataWidth(); }
    virtual int32_t GetGPUHeight() const { return GetDataHeight(); }
    virtual Vector2f GetTexelSize() const { return m_TexelSize; }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int32_t GetMipmapCount() const { return m_MipCount; }
    // 2 leaves depth comparison to the device; render textures answer 0 or 1.
    virtual int32_t GetShadowSamplingMode() const { return 2; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool IsNPOTAllowed() const { return false; }
    virtual bool IsDataAvailable() const { return true; }
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual int32_t GetImageCount() const { return 1; }
    // 2 two-dimensional, 3 volume, 4 cube, 5 array of 2D, 6 array of cubes.
    virtual int32_t GetDimension() const = 0;
    virtual void PrepareAsyncUpload(AsyncTextureLoadRequest&, int32_t /*mipsToSkip*/) {}
    virtual bool AwaitAsyncUpload();
    virtual bool IsReadable() const { return true; }
    virtual void UnloadFromGfxDevice(bool force) = 0;
    virtual void UploadToGfxDevice() = 0;
    virtual bool ExtractImage(ImageReference& image, int32_t blitMode, bool useNearestMip, int32_t imageIndex) = 0;

    TextureID GetTextureID() const { return m_TexID; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettingsForWriting() { return m_TextureSettings; }
    int32_t GetLightmapFormat() const { return m_LightmapFormat; }
    // The colour space as stored; the one the device gets is 0 unless the project is linear.
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    int32_t GetActiveTextureColorSpace() const;
    TextureFormat GetForcedFallbackFormat() const { return m_ForcedFallbackFormat; }
    bool GetDownscaleFallback() const { return m_DownscaleFallback; }
    int32_t GetUseCount() const { return m_UseCount; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamDataForWriting() { return m_StreamData; }
    // The streamed side file as the loading thread opens it: relative paths made absolute.
    core::string GetStreamDataAbsolutePath() const;
    const AsyncUploadHandle& GetAsyncUploadHandle() const { return m_AsyncUploadHandle; }
    // The update count: raised each time the contents change from outside a plain upload (pixels
    // handed out for writing, a reflection probe's result copied in).
    int32_t GetChangeCount() const { return m_ChangeCount; }
    void IncrementChangeCount() { ++m_ChangeCount; }

    void SetFilterMode(int32_t mode);
    void SetWrapMode(int32_t mode);
    void SetAnisoLevel(int32_t level);
    void SetLightmapFormat(int32_t format);
    void SetStoredColorSpace(int32_t colorSpace);
    void SetStoredColorSpaceNoApply(int32_t colorSpace) { m_ColorSpace = colorSpace; }

    // Manual use count (main thread): the last Release destroys the texture.
    void Retain() { ++m_UseCount; }
    void Release();

    // Queues the load of the pixels in the side file; false without one.
    bool QueueAsyncUpload(int32_t mipsToSkip, bool notify);
    // Before a texture lets go of its device texture and memory: a load still in flight would
    // otherwise fill freed IDs or read the freed texture when its read completes.
    void FinishUploadInFlight();
    // The upload path's notice that the device holds this texture's data.
    void SignalTextureUploadFinished();

    // Whether a subclass reading pixels must keep a CPU copy even when the file holds none.
    template <class TransferFunction>
    bool MustKeepCPUCopy(const TransferFunction& transfer) const
    {
        return IsReadable() || (transfer.GetFlags() & 1u) != 0;
    }

protected:
    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;
    int32_t m_UseCount = 0;
    TextureFormat m_ForcedFallbackFormat = kTexFormatRGBA32;
    bool m_DownscaleFallback = false;
    Vector2f m_TexelSize{1.0f, 1.0f};
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    AsyncUploadHandle m_AsyncUploadHandle;
    std::atomic<bool> m_UploadFinished{false};
    // The queued load tells this texture when its data arrives.
    bool m_NotifiedOnUpload = false;
    int32_t m_ChangeCount = 0;
};

// ---- the texture registry (main thread) ----
Texture* FindTextureByID(TextureID id);
// Keeps an existing entry.
void RegisterTexture(TextureID id, Texture* texture);
void UnregisterTexture(TextureID id);

// ---- anisotropic filtering, the master texture limit, reloads ----
void SetUserAniso(int32_t minimum, int32_t maximum);
int32_t GetUserMinAniso();
int32_t GetUserMaxAniso();
// 0 off, 1 per texture, 2 forced on.
void SetAnisotropicFilteringMode(int32_t mode, bool force);
int32_t GetAnisotropicFilteringMode();
// Top mip levels left out of mipmapped uploads.
void SetMasterTextureLimit(int32_t limit, bool reload);
int32_t GetMasterTextureLimit();
void ReloadAllTextures(bool unload, bool reload, bool unloadArgument);

// The common sampling routine of every texture class.
void ApplyTextureSettings(const GLTextureSettings& settings, TextureID id, int32_t dimension, bool hasMips, int32_t colorSpace, int32_t shadowSamplingMode,
                          bool nonPowerOfTwo);
// Whether the device can filter the format linearly (through its sampling fallback).
bool IsTextureFormatFilterable(TextureFormat format, FormatUsage samplingUsage);
// Non-power-of-two support of the device for a texture with or without mips.
bool IsNPOTSupported(bool hasMips);
// A null texture gives a record with texture ID 0.
void FillTextureInfo(TextureInfo& info, const Texture* texture, bool useMainID);
// Uploads one 2D chain (unpacking Crunch data, leaving out top mips); false when nothing went.
bool UploadTexture2DData(const TextureUploadRequest& request);
