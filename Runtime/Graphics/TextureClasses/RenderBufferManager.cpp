#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include <new>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
RenderBufferManager* s_Manager = nullptr;
FixedBlockAllocator* s_TextureEntries = nullptr;
FixedBlockAllocator* s_BufferEntries = nullptr;
int32_t s_StereoMode = 0;

constexpr uint32_t kComputeTargets = 0x1F0;

bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

template <class Entry>
Entry* AllocateEntry(FixedBlockAllocator*& pool, MemLabelId label, uint32_t pageRequest)
{
    // Pools made before the manager (tests use one without the other) come on first use.
    if (pool == nullptr)
        pool = VX_NEW(FixedBlockAllocator, kMemNewDelete, label, uint32_t(sizeof(Entry)), pageRequest, 8);
    return new (pool->Allocate()) Entry();
}

template <class Entry>
void DeallocateEntry(FixedBlockAllocator* pool, Entry* entry)
{
    entry->~Entry();
    pool->Deallocate(entry);
}

// The ring holds free entries of one key; `next` runs from newer to older and wraps, so the
// newest entry's `prev` is the oldest.
template <class Entry>
void LinkAsNewest(Entry* newest, Entry* entry)
{
    entry->next = newest;
    entry->prev = newest->prev;
    newest->prev->next = entry;
    newest->prev = entry;
}

template <class Entry>
void Unlink(Entry* entry)
{
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    entry->prev = entry->next = nullptr;
}

// Puts the entry into the ring of its key; it becomes that ring's newest.
template <class Set, class Key, class Entry>
void InsertFree(Set& set, const Key& key, Entry* entry)
{
    auto [bucket, inserted] = set.insert(key, entry);
    if (inserted)
        entry->prev = entry->next = entry;
    else
    {
        LinkAsNewest(bucket->entry.value, entry);
        bucket->entry.value = entry;
    }
}

// Takes the newest entry out of a ring, emptying the bucket with the last one.
template <class Set, class Bucket>
auto TakeNewest(Set& set, Bucket* bucket)
{
    auto* entry = bucket->entry.value;
    if (entry->next == entry)
    {
        set.erase(bucket);
        entry->prev = entry->next = nullptr;
    }
    else
    {
        bucket->entry.value = entry->next;
        Unlink(entry);
    }
    return entry;
}

// Removes the oldest entries of every ring that are older than `maxAge`; `destroy` frees each.
template <class Set, class Destroy>
void CollectRings(Set& set, uint32_t frame, int32_t maxAge, Destroy&& destroy)
{
    for (auto* bucket = set.begin(); bucket != set.end(); ++bucket)
    {
        if (!Set::IsLive(*bucket))
            continue;
        for (;;)
        {
            auto* newest = bucket->entry.value;
            auto* oldest = newest->prev;
            const int32_t age = int32_t(frame - oldest->lastUsed);
            if (age >= 0 && age <= maxAge)
                break;
            if (oldest == newest)
            {
                set.erase(bucket);
                oldest->prev = oldest->next = nullptr;
                destroy(oldest);
                break;
            }
            Unlink(oldest);
            destroy(oldest);
        }
    }
}

template <class Set, class Destroy>
void DestroyRings(Set& set, Destroy&& destroy)
{
    for (auto* bucket = set.begin(); bucket != set.end(); ++bucket)
    {
        if (!Set::IsLive(*bucket))
            continue;
        auto* newest = bucket->entry.value;
        auto* e = newest;
        do
        {
            auto* next = e->next;
            destroy(e);
            e = next;
        } while (e != newest);
    }
    set.Release();
}

RenderTexture* ResolveTexture(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

bool IsProjectLinear()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetActiveColorSpace() == 1;
}

void CreateManagerStep() { RenderBufferManager::Initialize(); }
void DestroyManagerStep() { RenderBufferManager::Destroy(); }
void ReleaseAllTemporariesStep()
{
    if (s_Manager != nullptr)
        s_Manager->CleanupTemporaries();
}
void GarbageCollectStep(int32_t frames)
{
    if (s_Manager != nullptr)
        s_Manager->GarbageCollect(frames);
}
const RenderBufferManagerSteps kManagerSteps = {&CreateManagerStep, &DestroyManagerStep, &ReleaseAllTemporariesStep, &GarbageCollectStep};

// A texture handed out tells the device its colour, resolve and depth surfaces are taken,
// unless its descriptor passes flag bit 6 to the depth surface.
void MarkTaken(RenderTexture& texture, const RenderTextureDescriptor& d)
{
    if ((d.flags & kRTFlagDepthSurfaceFlag) == 0)
        MarkSurfacesUsed(texture, kSurfacePartColor | kSurfacePartResolve | kSurfacePartDepth, 0, 1, 0, 1.0f);
}
} // namespace

// ---- textures ----

RenderBufferManager::Textures::Textures() : m_Free(kMemHashMap) { m_InUse.prev = m_InUse.next = &m_InUse; }

RenderBufferManager::Textures::~Textures() { m_Free.Release(); }

RenderBufferManager::Textures::TextureEntry* RenderBufferManager::Textures::NewEntry(int32_t texture)
{
    TextureEntry* e = AllocateEntry<TextureEntry>(s_TextureEntries, kMemTexture, 1536);
    e->lastUsed = m_FrameCounter;
    e->texture = texture;
    return e;
}

void RenderBufferManager::Textures::FreeEntry(TextureEntry* entry) { DeallocateEntry(s_TextureEntries, entry); }

void RenderBufferManager::Textures::PushInUse(TextureEntry* e)
{
    e->next = m_InUse.next;
    e->prev = &m_InUse;
    m_InUse.next->prev = e;
    m_InUse.next = e;
    e->inUse = true;
}

void RenderBufferManager::Textures::DestroyEntryTexture(TextureEntry* e)
{
    if (RenderTexture* t = ResolveTexture(e->texture))
    {
        t->SetTemporaryEntry(nullptr);
        DeleteObjectInternal(t);
    }
    e->texture = 0;
}

RenderTexture* RenderBufferManager::Textures::GetTempBuffer(RenderTextureDescriptor d)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    int32_t sRGBFormat = d.colorFormat;
    if (device != nullptr && d.colorFormat == kRTFormatDefaultHDR)
        sRGBFormat = device->GetDefaultHDRRenderTextureFormat();
    else if (device != nullptr && d.colorFormat == kRTFormatDefault)
        sRGBFormat = device->GetDefaultRenderTextureFormat();
    const bool keepSRGB = (d.flags & kRTFlagSRGB) != 0 && IsProjectLinear() && (device == nullptr || sRGBFormat != device->GetDefaultHDRRenderTextureFormat());
    d.flags = keepSRGB ? (d.flags | kRTFlagSRGB) : (d.flags & ~uint32_t(kRTFlagSRGB));

    if (d.width < 1 || d.height < 1)
    {
        if (d.dimension == 4)
            return nullptr;
        IRenderTextureCameras* cameras = gRenderTextureCameras.Get();
        RectInt viewport{0, 0, 0, 0};
        if (cameras == nullptr || !cameras->GetCurrentCameraScreenRect(viewport))
            return nullptr;
        d.width = d.width < 0 ? viewport.width / -d.width : viewport.width;
        d.height = d.height < 0 ? viewport.height / -d.height : viewport.height;
    }
    d.width = d.width < 1 ? 1 : d.width;
    d.height = d.height < 1 ? 1 : d.height;
    if (d.dimension == 4 && (d.width != d.height || !IsPow2(d.width)))
        return nullptr;
    if (d.antiAliasing < 1)
        return nullptr;
    RenderTexture::SanitizeDescriptor(d);
    const bool valid = RenderTexture::ValidateDescriptor(d, 0);

    RenderTexture* texture = nullptr;
    TextureEntry* entry = nullptr;
    auto* bucket = m_Free.find(d);
    while (texture == nullptr && bucket != m_Free.end())
    {
        entry = TakeNewest(m_Free, bucket);
        texture = ResolveTexture(entry->texture);
        if (texture != nullptr)
            break;
        // Destroyed behind the pool's back: the entry is stale.
        FreeEntry(entry);
        entry = nullptr;
        bucket = m_Free.find(d);
    }
    if (texture != nullptr)
    {
        PushInUse(entry);
        GLTextureSettings& settings = texture->GetSettingsForWriting();
        settings.m_FilterMode = kTexFilterBilinear;
        settings.m_Aniso = 0;
        settings.m_MipBias = 0.0f;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        texture->ApplySettings();
        const bool fromScript = (d.flags & kRTFlagCreatedFromScript) != 0;
        texture->SetFlagBits(kRTFlagCreatedFromScript, fromScript);
        if (fromScript)
            DiscardContents(*texture, true, true);
        CorrectVerticalTexelSize(*texture, true);
        MarkTaken(*texture, d);
        return texture;
    }

    ++m_CreatedCount;
    texture = static_cast<RenderTexture*>(ProduceObjectOfClass<RenderTexture>(kMemBaseObject, CreationMode::Default));
    if (texture == nullptr)
        return nullptr;
    RegisterNewObject(texture);
    texture->ResetToDefaults();
    texture->SetHideFlags(61);
    texture->SetName(Format("TempBuffer %d %ix%i", int(m_CreatedCount), d.width, d.height).c_str());
    texture->SetDescriptor(d);
    texture->SetUseDynamicScale((d.flags & kRTFlagDynamicallyScaled) != 0 && GetGraphicsCaps().supportsDynamicResolution);
    texture->InitAfterLoad(kInitAfterLoadInstantiate);
    if ((d.flags & kRTFlagCreatedFromScript) == 0 && valid)
        texture->Create(false);
    entry = NewEntry(texture->GetInstanceID());
    texture->SetTemporaryEntry(entry);
    PushInUse(entry);
    MarkTaken(*texture, d);
    return texture;
}

RenderTexture* RenderBufferManager::Textures::GetTempBufferWithVolume(int32_t width, int32_t height, int32_t volumeDepth, int32_t depthFormat,
                                                                      int32_t colorFormat, int32_t readWrite, uint32_t tempFlags, int32_t samples,
                                                                      uint32_t memoryless)
{
    RenderTextureDescriptor d;
    d.width = width;
    d.height = height;
    d.antiAliasing = samples;
    d.volumeDepth = volumeDepth;
    d.colorFormat = colorFormat;
    d.depthFormat = depthFormat;
    d.memoryless = memoryless;
    d.shadowSamplingMode = 2;
    d.usageMode = 0;
    d.dimension = (tempFlags & kTempCube) != 0 ? 4 : ((tempFlags & kTempArray) != 0 ? 5 : 2);
    uint32_t flags = kRTFlagAllowVerticalFlip;
    flags |= (tempFlags & kTempMipMap) != 0 ? uint32_t(kRTFlagMipMap) : 0u;
    flags |= (tempFlags & kTempNoAutoMips) == 0 ? uint32_t(kRTFlagAutoGenerateMips) : 0u;
    flags |= readWrite != 1 ? uint32_t(kRTFlagSRGB) : 0u;
    flags |= (tempFlags & kTempRandomWrite) != 0 ? uint32_t(kRTFlagRandomWrite) : 0u;
    flags |= (tempFlags & kTempCreatedFromScript) != 0 ? uint32_t(kRTFlagCreatedFromScript) : 0u;
    flags |= (tempFlags & kTempDepthSurfaceFlag) != 0 ? uint32_t(kRTFlagDepthSurfaceFlag) : 0u;
    flags |= (tempFlags & kTempDynamicScale) != 0 ? uint32_t(kRTFlagDynamicallyScaled) : 0u;
    flags |= (tempFlags & kTempBindMS) != 0 ? uint32_t(kRTFlagBindMS) : 0u;
    d.flags = flags;
    return GetTempBuffer(d);
}

RenderTexture* RenderBufferManager::Textures::GetTempBufferWithSize(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, int32_t readWrite,
                                                                    uint32_t tempFlags, int32_t samples, uint32_t memoryless)
{
    return GetTempBufferWithVolume(width, height, 1, depthFormat, colorFormat, readWrite, tempFlags, samples, memoryless);
}

void RenderBufferManager::Textures::ReleaseTempBuffer(RenderTexture* t)
{
    if (t == nullptr)
        return;
    TextureEntry* e = t->GetTemporaryEntry();
    if (e == nullptr)
    {
        ErrorStringObject("Attempting to release a non-temporary RenderTexture as a temporary texture.", t->GetInstanceID());
        return;
    }
    // Scripts may give one back twice; linking it into a ring again would break the ring.
    if (!e->inUse)
    {
        WarningStringObject("Attempting to release a temporary RenderTexture that was already released.", t->GetInstanceID());
        return;
    }
    e->lastUsed = m_FrameCounter;
    Unlink(e);
    e->inUse = false;
    InsertFree(m_Free, t->GetDescriptor(), e);
    MarkSurfacesUnused(*t, 0);
}

void RenderBufferManager::Textures::GarbageCollect(int32_t maxAge)
{
    ++m_FrameCounter;
    CollectRings(m_Free, m_FrameCounter, maxAge, [this](TextureEntry* e) {
        DestroyEntryTexture(e);
        FreeEntry(e);
    });
}

void RenderBufferManager::Textures::CleanupTemporaries()
{
    DestroyRings(m_Free, [this](TextureEntry* e) {
        DestroyEntryTexture(e);
        FreeEntry(e);
    });
    while (m_InUse.next != &m_InUse)
    {
        TextureEntry* e = m_InUse.next;
        DestroyEntryTexture(e);
        Unlink(e);
        FreeEntry(e);
    }
}

// ---- buffers ----

GfxBuffer* RenderBufferManager::Buffers::Acquire(uint64_t size, uint32_t target, uint32_t stride)
{
    const Key key{size, target, stride};
    auto* bucket = m_Free.find(key);
    if (bucket != m_Free.end())
    {
        BufferEntry* e = TakeNewest(m_Free, bucket);
        GfxBuffer* buffer = e->buffer;
        DeallocateEntry(s_BufferEntries, e);
        return buffer;
    }
    const bool compute = (target & kComputeTargets) != 0;
    GfxBufferDesc desc;
    desc.size = uint32_t(size);
    desc.target = target;
    desc.usage = compute ? 0 : 1;
    desc.stride = stride;
    GfxDevice* real = GetUncheckedRealGfxDevice();
    desc.computeBufferId = compute && real != nullptr ? real->CreateComputeBufferID() : 0;
    GfxDevice& device = GetGfxDevice();
    GfxBuffer* buffer = device.CreateBuffer(desc);
    device.UpdateBuffer(buffer, nullptr, 0);
    return buffer;
}

void RenderBufferManager::Buffers::Release(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    const Key key{buffer->desc.size, buffer->desc.target, buffer->desc.stride};
    auto* bucket = m_Free.find(key);
    if (bucket != m_Free.end())
    {
        // A buffer given back twice would sit in its ring twice and be handed out twice.
        BufferEntry* e = bucket->entry.value;
        do
        {
            if (e->buffer == buffer)
            {
                WarningString("Attempting to release a temporary buffer that was already released.");
                return;
            }
            e = e->next;
        } while (e != bucket->entry.value);
    }
    BufferEntry* e = AllocateEntry<BufferEntry>(s_BufferEntries, kMemGfxDevice, 2048);
    e->lastUsed = m_FrameCounter;
    e->buffer = buffer;
    InsertFree(m_Free, key, e);
}

void RenderBufferManager::Buffers::GarbageCollect(int32_t maxAge)
{
    ++m_FrameCounter;
    CollectRings(m_Free, m_FrameCounter, maxAge, [](BufferEntry* e) {
        const uint32_t id = e->buffer->desc.computeBufferId;
        GetGfxDevice().DeleteBuffer(e->buffer);
        if (id != 0)
            if (GfxDevice* real = GetUncheckedRealGfxDevice())
                real->FreeComputeBufferID(id);
        DeallocateEntry(s_BufferEntries, e);
    });
}

void RenderBufferManager::Buffers::CleanupTemporaries()
{
    DestroyRings(m_Free, [](BufferEntry* e) {
        GetGfxDevice().DeleteBuffer(e->buffer);
        DeallocateEntry(s_BufferEntries, e);
    });
}

// ---- the manager ----

void RenderBufferManager::GarbageCollect(int32_t maxAge)
{
    m_Textures.GarbageCollect(maxAge);
    m_Buffers.GarbageCollect(maxAge);
}

void RenderBufferManager::CleanupTemporaries()
{
    m_Textures.CleanupTemporaries();
    m_Buffers.CleanupTemporaries();
}

void RenderBufferManager::Initialize()
{
    if (s_Manager != nullptr)
        return;
    if (s_TextureEntries == nullptr)
        s_TextureEntries = VX_NEW(FixedBlockAllocator, kMemNewDelete, kMemTexture, uint32_t(sizeof(TemporaryTextureEntry)), 1536, 8);
    if (s_BufferEntries == nullptr)
        s_BufferEntries = VX_NEW(FixedBlockAllocator, kMemNewDelete, kMemGfxDevice, uint32_t(sizeof(Buffers::BufferEntry)), 2048, 8);
    s_Manager = VX_NEW(RenderBufferManager, kMemNewDelete);
}

void RenderBufferManager::Destroy()
{
    if (s_Manager != nullptr)
        VX_DELETE(s_Manager, kMemNewDelete);
    s_Manager = nullptr;
    if (s_TextureEntries != nullptr)
        VX_DELETE(s_TextureEntries, kMemNewDelete);
    if (s_BufferEntries != nullptr)
        VX_DELETE(s_BufferEntries, kMemNewDelete);
    s_TextureEntries = nullptr;
    s_BufferEntries = nullptr;
}

RenderBufferManager* GetRenderBufferManager() { return s_Manager; }

void SetRenderBufferStereoMode(int32_t mode) { s_StereoMode = mode; }
int32_t GetRenderBufferStereoMode() { return s_StereoMode; }

void InitializeRenderBufferManagerServices() { gRenderBufferManagerSteps.Install(&kManagerSteps); }

void CleanupRenderBufferManagerServices() { gRenderBufferManagerSteps.Uninstall(&kManagerSteps); }
