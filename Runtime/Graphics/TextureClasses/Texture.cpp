#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Graphics/TextureClasses/TextureImageDecode.h"
#include <algorithm>
#include <cstring>
#include <map>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncUpload/AsyncTextureLoad.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/Texture/CrunchUnpack.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/HDRDecodeValues.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Interfaces/ISpriteServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Threads/AtomicSemaphore.h"
#include "Runtime/Utilities/Word.h"


namespace
{
typedef std::map<int32_t, Texture*> TextureRegistry;
TextureRegistry* s_Registry = nullptr;

int32_t s_UserMinAniso = 1;
int32_t s_UserMaxAniso = 16;
int32_t s_AnisoMode = 1;
int32_t s_MasterTextureLimit = 0;

// Signalled whenever a texture's data has reached the device.
AtomicSemaphore& UploadFinishedSemaphore()
{
    static AtomicSemaphore s_Semaphore;
    return s_Semaphore;
}

void CreateTextureRegistry() { s_Registry = VX_NEW(TextureRegistry, kMemTexture); }
void DestroyTextureRegistry()
{
    VX_DELETE(s_Registry, kMemTexture);
    s_Registry = nullptr;
}

bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

template <class F>
void ForEachLoadedTexture(F&& f)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindObjectsOfType(Texture::GetTypeStatic(), textures, false);
    for (Object* o : textures)
        f(*static_cast<Texture*>(o));
}
} // namespace

void InitializeTextureClass()
{
    CreateTextureRegistry();
    RegisterBuiltinTextureCallbacks();
}
void CleanupTextureClass()
{
    UnregisterBuiltinTextureCallbacks();
    DestroyTextureRegistry();
}

VX_IMPLEMENT_OBJECT(Texture, Texture, kTypeAbstract, info.initCallback = &InitializeTextureClass; info.cleanupCallback = &CleanupTextureClass;);

// ---- GLTextureSettings ----

void GLTextureSettings::CheckConsistency()
{
    auto clamp = [](int32_t& v, int32_t hi) { v = v < 0 ? 0 : (v > hi ? hi : v); };
    clamp(m_FilterMode, kTexFilterTrilinear);
    clamp(m_WrapU, kTexWrapMirrorOnce);
    clamp(m_WrapV, kTexWrapMirrorOnce);
    clamp(m_WrapW, kTexWrapMirrorOnce);
}

template <class TransferFunction>
void GLTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_FilterMode);
    TRANSFER(m_Aniso);
    TRANSFER(m_MipBias);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        int32_t wrap = m_WrapU;
        transfer.Transfer(wrap, "m_WrapMode");
        m_WrapU = m_WrapV = m_WrapW = wrap;
        return;
    }
    TRANSFER(m_WrapU);
    TRANSFER(m_WrapV);
    TRANSFER(m_WrapW);
}
INSTANTIATE_TEMPLATE_TRANSFER(GLTextureSettings)

// ---- Texture ----

Texture::Texture(MemLabelId label, CreationMode mode) : NamedObject(label, mode)
{
    m_TexID = CreateTextureID();
}

Texture::~Texture() = default;

void Texture::CleanupBeforeDestroy()
{
    UnregisterTexture(m_TexID);
    if (IGfxTextureServices* textures = gGfxTextureServices.Get())
        textures->ForgetGlobalShaderTexture(m_TexID);
    FreeTextureID(m_TexID);
    m_TexID = TextureID();
    NamedObject::CleanupBeforeDestroy();
}

void Texture::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::ResetToDefaults()
{
    NamedObject::ResetToDefaults();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    if (m_TexID.m_ID != 0 && name != nullptr && std::strcmp(name, GetName()) != 0)
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->SetTextureName(m_TexID, name);
    NamedObject::SetName(name);
}

int32_t Texture::GetActiveTextureColorSpace() const
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

void Texture::ApplySettings()
{
    ApplyTextureSettings(m_TextureSettings, m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetShadowSamplingMode(),
                         !IsPowerOfTwo(GetGPUWidth()) || !IsPowerOfTwo(GetGPUHeight()));
}

void Texture::SetFilterMode(int32_t mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int32_t mode)
{
    GLTextureSettings& s = m_TextureSettings;
    if (s.m_WrapU == mode && s.m_WrapV == mode && s.m_WrapW == mode)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetLightmapFormat(int32_t format)
{
    if (m_LightmapFormat == format)
        return;
    m_LightmapFormat = format;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int32_t colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

void Texture::Release()
{
    if (--m_UseCount == 0)
        DeleteObjectInternal(this);
}

bool Texture::AwaitAsyncUpload()
{
    if (m_TexID.m_ID == 0)
        return false;
    RegisterTexture(m_TexID, this);
    if (m_AsyncUploadHandle.IsNull())
    {
        ErrorStringObject("No texture data available. Please mark the texture readable or don't instantiate it.", GetInstanceID());
        return false;
    }
    IAsyncUploads* uploads = GetAsyncUploads();
    if (uploads == nullptr || uploads->IsUploadDone(m_AsyncUploadHandle))
        return true;
    uploads->ProcessUploadsForWait(m_AsyncUploadHandle);
    while (m_NotifiedOnUpload && !m_UploadFinished.load(std::memory_order_acquire))
        UploadFinishedSemaphore().Wait();
    return true;
}

void Texture::FinishUploadInFlight()
{
    if (m_AsyncUploadHandle.IsNull())
        return;
    if (IAsyncUploads* uploads = GetAsyncUploads(); uploads != nullptr && !uploads->IsUploadDone(m_AsyncUploadHandle))
        uploads->ProcessUploadsForWait(m_AsyncUploadHandle);
}

bool Texture::QueueAsyncUpload(int32_t mipsToSkip, bool notify)
{
    if (m_StreamData.path.empty())
        return false;
    m_UploadFinished.store(false, std::memory_order_relaxed);
    m_NotifiedOnUpload = notify;
    m_AsyncUploadHandle = QueueAsyncTextureLoad(*this, mipsToSkip, notify);
    return !m_AsyncUploadHandle.IsNull();
}

void Texture::SignalTextureUploadFinished()
{
    m_UploadFinished.store(true, std::memory_order_release);
    UploadFinishedSemaphore().Signal();
}

template <class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    int32_t fallback = m_ForcedFallbackFormat;
    transfer.Transfer(fallback, "m_ForcedFallbackFormat");
    m_ForcedFallbackFormat = TextureFormat(fallback);
    TRANSFER(m_DownscaleFallback);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(Texture)

// ---- registry ----

Texture* FindTextureByID(TextureID id)
{
    if (s_Registry == nullptr)
        return nullptr;
    auto it = s_Registry->find(id.m_ID);
    return it != s_Registry->end() ? it->second : nullptr;
}

void RegisterTexture(TextureID id, Texture* texture)
{
    if (s_Registry != nullptr)
        s_Registry->emplace(id.m_ID, texture);
}

void UnregisterTexture(TextureID id)
{
    if (s_Registry != nullptr)
        s_Registry->erase(id.m_ID);
}

// ---- process-wide settings ----

void SetUserAniso(int32_t minimum, int32_t maximum)
{
    if (minimum <= 0)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
    s_UserMinAniso = minimum;
    s_UserMaxAniso = maximum;
}

int32_t GetUserMinAniso() { return s_UserMinAniso; }
int32_t GetUserMaxAniso() { return s_UserMaxAniso; }
int32_t GetAnisotropicFilteringMode() { return s_AnisoMode; }
int32_t GetMasterTextureLimit() { return s_MasterTextureLimit; }

void SetAnisotropicFilteringMode(int32_t mode, bool force)
{
    if (mode == s_AnisoMode && !force)
        return;
    s_AnisoMode = mode;
    if (mode == 0)
        SetUserAniso(1, 1);
    else if (mode == 1)
        SetUserAniso(1, 16);
    else if (mode == 2)
        SetUserAniso(9, 16);
    ForEachLoadedTexture([](Texture& t) { t.ApplySettings(); });
}

void SetMasterTextureLimit(int32_t limit, bool reload)
{
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    if (!reload)
        return;
    dynamic_array<Texture*> reloaded(kMemTempAlloc);
    ForEachLoadedTexture([&](Texture& t) {
        if (t.HasMipMap() && t.IsDataAvailable())
        {
            t.UnloadFromGfxDevice(false);
            reloaded.push_back(&t);
        }
    });
    if (GfxDevice* device = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr)
    {
        device->WaitOnCPUFence(device->InsertCPUFence());
        for (Texture* t : reloaded)
            t->UploadToGfxDevice();
    }
    if (ISpriteServices* sprites = gSpriteServices.Get())
        sprites->RebuildAllSpriteRenderData();
}

void ReloadAllTextures(bool unload, bool reload, bool unloadArgument)
{
    ForEachLoadedTexture([&](Texture& t) {
        if (unload)
            t.UnloadFromGfxDevice(unloadArgument);
        if (reload)
            t.UploadToGfxDevice();
    });
    if (ISpriteServices* sprites = gSpriteServices.Get())
        sprites->RebuildAllSpriteRenderData();
}

// ---- sampling ----

bool IsNPOTSupported(bool hasMips)
{
    const int32_t level = GetGraphicsCaps().npotSupport;
    return hasMips ? level == 2 : level > 0;
}

bool IsTextureFormatFilterable(TextureFormat format, FormatUsage samplingUsage)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GraphicsFormat compatible = caps.FindFallbackFormat(GetGraphicsFormat(format, false), samplingUsage);
    return compatible != kFormatNone && caps.IsFormatSupported(compatible, kUsageLinear, 0);
}

void ApplyTextureSettings(const GLTextureSettings& settings, TextureID id, int32_t dimension, bool hasMips, int32_t colorSpace, int32_t shadowSamplingMode,
                          bool nonPowerOfTwo)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int32_t wraps[3] = {settings.m_WrapU, settings.m_WrapV, settings.m_WrapW};
    for (int32_t& w : wraps)
        w = w < 0 ? 0 : (w > kTexWrapMirrorOnce ? kTexWrapMirrorOnce : w);
    if (nonPowerOfTwo && caps.npotSupport < 2 && dimension == 2)
        wraps[0] = wraps[1] = wraps[2] = kTexWrapClamp;
    if (!caps.supportsTextureWrapMirrorOnce && (wraps[0] == kTexWrapMirrorOnce || wraps[1] == kTexWrapMirrorOnce || wraps[2] == kTexWrapMirrorOnce))
    {
        WarningString("Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode instead, check "
                      "SystemInfo.supportsTextureWrapMirrorOnce before using.\n");
        for (int32_t& w : wraps)
            if (w == kTexWrapMirrorOnce)
                w = kTexWrapMirror;
    }
    int32_t filter = settings.m_FilterMode;
    if (filter == kTexFilterTrilinear && !hasMips)
        filter = kTexFilterBilinear;
    int32_t aniso;
    if (settings.m_Aniso == 0 || filter == kTexFilterNearest)
        aniso = 1;
    else if (settings.m_Aniso < s_UserMinAniso)
        aniso = s_UserMinAniso;
    else
        aniso = settings.m_Aniso < s_UserMaxAniso ? settings.m_Aniso : s_UserMaxAniso;

    GfxTextureSettings params;
    params.dimension = dimension;
    params.filterMode = filter;
    params.wrapU = wraps[0];
    params.wrapV = wraps[1];
    params.wrapW = wraps[2];
    params.anisoLevel = aniso;
    params.mipBias = settings.m_MipBias;
    params.hasMips = hasMips ? 1 : 0;
    params.colorSpace = colorSpace;
    params.shadowSamplingMode = shadowSamplingMode;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->SetTextureParams(id, dimension, &params);
}

void FillTextureInfo(TextureInfo& info, const Texture* texture, bool useMainID)
{
    info = TextureInfo();
    if (texture == nullptr)
        return;
    info.textureID = useMainID ? texture->GetTextureID() : texture->GetUnscaledTextureID();
    info.dimension = texture->GetDimension();
    info.texelSize = texture->GetTexelSize();
    info.width = useMainID ? texture->GetGPUWidth() : texture->GetDataWidth();
    info.height = useMainID ? texture->GetGPUHeight() : texture->GetDataHeight();
    info.hdrDecodeValues = ComputeTextureDecodeValues(texture->GetLightmapFormat(), texture->GetActiveTextureColorSpace());
}

// ---- uploads ----

namespace
{
// Holds the unpacked Crunch chain for the upload's duration.
struct TempBlock
{
    void* data = nullptr;
    ~TempBlock() { VX_FREE(kMemTempAlloc, data); }
};

// Shown where there is no picture to upload: a device that cannot sample the format with no
// decoder for it, or a chain that does not fit.
constexpr uint8_t kFallbackRGBA[4] = {128, 128, 255, 255};

// A chain in a format the device cannot sample, as RGBA32 levels: decoded where a software
// decoder exists, else the fallback colour, so the texture shows something.
uint64_t DecodeChainToRGBA32(const uint8_t* data, uint64_t size, TextureFormat format, int32_t width, int32_t height, int32_t mips, TempBlock& out)
{
    const uint64_t total = TextureChainSize(width, height, kTexFormatRGBA32, mips);
    out.data = VX_MALLOC(kMemTempAlloc, size_t(total));
    uint8_t* level = static_cast<uint8_t*>(out.data);
    const int32_t block = GetTextureFormatMinimumSize(format);
    uint64_t offset = 0;
    for (int32_t m = 0; m < mips; ++m)
    {
        const int32_t w = std::max(1, width >> m), h = std::max(1, height >> m);
        const uint64_t sourceBytes = TextureChainSize(w, h, format, 1);
        bool decoded = false;
        if (data != nullptr && offset + sourceBytes <= size)
        {
            const int32_t pw = (w + block - 1) / block * block, ph = (h + block - 1) / block * block;
            Image padded(pw, ph, kTexFormatRGBA32);
            decoded = DecompressTextureData(format, kTexFormatRGBA32, w, h, 0, data + offset, pw, ph, padded.GetImageData());
            if (decoded)
                ImageReference(w, h, w * 4, kTexFormatRGBA32, level).BlitImage(padded.ClipImage(0, 0, w, h), kImageBlitCopy);
        }
        if (!decoded)
            for (int32_t i = 0; i < w * h; ++i)
                std::memcpy(level + size_t(i) * 4, kFallbackRGBA, 4);
        offset += sourceBytes;
        level += size_t(w) * size_t(h) * 4;
    }
    return total;
}
} // namespace

bool UploadTexture2DData(const TextureUploadRequest& request)
{
    const uint8_t* data = request.data;
    uint64_t size = request.dataSize;
    TextureFormat format = request.format;
    uint32_t flags = request.uploadFlags;
    TempBlock unpacked;
    if (IsCrunchTextureFormat(format) || (flags & kUploadTextureCrunched) != 0)
    {
        if (data == nullptr)
            return false;
        uint32_t unpackedSize = uint32_t(size);
        TextureFormat unpackedFormat = format;
        unpacked.data = UnpackCrunchTexture(data, unpackedSize, unpackedFormat, request.mipCount, request.width, request.height, 1, kMemTempAlloc, 0);
        if (unpacked.data == nullptr)
        {
            ErrorString(Format("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", request.width, request.height, int(request.format),
                               request.mipCount)
                            .c_str());
            return false;
        }
        data = static_cast<const uint8_t*>(unpacked.data);
        size = unpackedSize;
        format = unpackedFormat;
        flags &= ~uint32_t(kUploadTextureDefault);
    }
    TempBlock decoded;
    if (NeedsSoftwareDecompression(format, request.colorSpace))
    {
        PrintDecompressionWarning(format);
        size = DecodeChainToRGBA32(data, size, format, request.width, request.height, request.mipCount, decoded);
        data = static_cast<const uint8_t*>(decoded.data);
        format = kTexFormatRGBA32;
    }

    int32_t skip = request.mipsToSkip < request.mipCount - 1 ? request.mipsToSkip : request.mipCount - 1;
    uint64_t offset = 0;
    int32_t width = request.width, height = request.height, skipped = 0;
    const bool fits = SkipMipLevelsToFit(skip, format, request.mipCount, offset, width, height, skipped, request.downscaled);
    int32_t mips = request.mipCount - skipped;
    static const uint8_t kFallbackPixel[4] = {255, 128, 128, 255};
    if (!fits)
    {
        data = kFallbackPixel;
        size = 4;
        width = height = mips = 1;
        format = kTexFormatARGB32;
    }
    else
    {
        data += offset;
        size = size > offset ? size - offset : 0;
    }

    GfxTextureUpload upload;
    upload.dimension = 2;
    upload.data = data;
    upload.size = size;
    upload.width = width;
    upload.height = height;
    upload.format = GetGraphicsFormat(format, request.colorSpace == 1);
    upload.mipCount = mips;
    upload.uploadFlags = flags;
    upload.usage = request.usage;
    GfxDevice* device = request.device != nullptr ? request.device : GetUncheckedGfxDevice();
    if (device != nullptr)
        device->UploadTexture2D(request.textureID, upload);
    return true;
}

core::string Texture::GetStreamDataAbsolutePath() const
{
    VirtualFileSystem* files = GetFileSystem();
    return files != nullptr && !files->IsAbsolutePath(m_StreamData.path.c_str()) ? files->ToAbsolutePath(m_StreamData.path.c_str()) : m_StreamData.path;
}
