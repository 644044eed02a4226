#include <sched.h>
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxReadbackRequest.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/TextureQueries.h"

using namespace host::metal;

namespace
{
const char kWriteOnlyBackBuffer[] = "Metal: Cannot read pixels from write-only backbuffer. Uncheck 'Metal Write-Only Backbuffer' in PlayerSettings.";
const char kGrabNeedsDepthStore[] = "Metal: Cannot grab pixels into RenderTexture if current render target is framebuffer with memoryless depth, because this would require depth store (In PlayerSettings change Memoryless Depth to 'Unused' or 'Automatic')";
} // namespace

MetalTargetPixels GfxDeviceMetal::ReadTargetPixels(RenderSurfaceBase* surfaceBase, int32_t x, int32_t y, int32_t width, int32_t height)
{
    MetalTargetPixels pixels;
    MetalRenderSurface* surface = AsMetal(surfaceBase);
    if (surface == nullptr || width <= 0 || height <= 0)
        return pixels;
    // Rendering goes on after the read: the targets keep what they hold.
    m_Context.colorLoadActions[0] = m_Context.depthLoadAction = kGfxLoadActionLoad;
    surface->loadAction = kGfxLoadActionLoad;
    if (m_Context.depthSurface != nullptr)
        m_Context.depthSurface->loadAction = kGfxLoadActionLoad;
    host::metal::Texture* texture = surface->resolveTexture ? surface->resolveTexture.Get() : surface->texture.Get();
    FinishPendingRenderTargetWork(false);
    if (texture == nullptr)
    {
        FlushCommandsAndWait(WaitCompleted);
        return pixels;
    }
    pixels.format = MetalToTextureFormat(texture->pixelFormat());
    pixels.rowBytes = int32_t(GetRowBytesFromWidthAndFormat(width, TextureFormat(pixels.format)));
    pixels.bytes.assign(size_t(pixels.rowBytes) * size_t(height), 0);
    pixels.width = width;
    pixels.height = height;
    if (texture->isFramebufferOnly())
    {
        FlushCommandsAndWait(WaitCompleted);
        ErrorString(kWriteOnlyBackBuffer);
        return pixels;
    }
    const int32_t origin = m_InvertProjectionMatrix != 0 ? y : int32_t(surface->height) - y - height;
    const uint32_t slice = surface->dimension == kTexDimCube && m_Context.cubeFace >= 0 ? uint32_t(m_Context.cubeFace) : 0u;
    if (origin < 0 || uint64_t(x) + uint64_t(width) > texture->width() || uint64_t(origin) + uint64_t(height) > texture->height())
    {
        FlushCommandsAndWait(WaitCompleted);
        return pixels;
    }
    if (texture->storageMode() != kStorageModePrivate)
    {
        FlushCommandsAndWait(WaitCompleted);
        pixels.read = texture->getBytes(pixels.bytes.data(), size_t(pixels.rowBytes), uint32_t(x), uint32_t(origin), uint32_t(width), uint32_t(height), 0, slice);
        return pixels;
    }
    // The CPU cannot read GPU-only storage: the GPU copies the rows into a shared buffer first.
    const uint64_t copyRow = uint64_t(width) * MetalBytesPerPixel(texture->pixelFormat());
    Device* gpu = GetMetalDevice();
    Ref<Buffer> staging = gpu != nullptr ? Ref<Buffer>::Adopt(gpu->newBufferWithLength(copyRow * uint64_t(height), 0)) : Ref<Buffer>();
    Ref<BlitCommandEncoder> blit = staging ? Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(m_Context)) : Ref<BlitCommandEncoder>();
    if (blit)
    {
        blit->copyFromTextureToBuffer(texture, slice, 0, uint32_t(x), uint32_t(origin), uint32_t(width), uint32_t(height), staging.Get(), 0, copyRow);
        blit->endEncoding();
    }
    FlushCommandsAndWait(WaitCompleted);
    if (!blit || staging->contents() == nullptr)
        return pixels;
    const size_t row = size_t(std::min<uint64_t>(copyRow, uint64_t(pixels.rowBytes)));
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(pixels.bytes.data() + size_t(r) * size_t(pixels.rowBytes), static_cast<const uint8_t*>(staging->contents()) + size_t(r) * copyRow, row);
    pixels.read = true;
    return pixels;
}

// The texture's rows run top first; the engine's images bottom first.
static void CopyFlipped(const MetalTargetPixels& pixels, ImageReference destination)
{
    std::vector<uint8_t> flipped(pixels.bytes.size());
    for (int32_t row = 0; row < pixels.height; ++row)
        std::memcpy(flipped.data() + size_t(row) * size_t(pixels.rowBytes), pixels.bytes.data() + size_t(pixels.height - 1 - row) * size_t(pixels.rowBytes),
                    size_t(pixels.rowBytes));
    const ImageReference source(pixels.width, pixels.height, pixels.rowBytes, TextureFormat(pixels.format), flipped.data());
    destination.BlitImage(source, kImageBlitCopy);
}

bool GfxDeviceMetal::ReadbackImage(GfxImage& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX, int32_t destY)
{
    MetalRenderSurface* target = AsMetal(m_Context.colorSurfaces[0]);
    if (target == nullptr)
        return false;
    // Negative corners or a rectangle past the target or the image would read or write outside them.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t(y) + height > target->height || int64_t(x) + width > target->width)
    {
        ErrorString("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    if (destX < 0 || destY < 0 || int64_t(destX) + width > image.GetWidth() || int64_t(destY) + height > image.GetHeight() || image.GetImageData() == nullptr)
    {
        ErrorString("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    if ((target->flags & kMetalSurfaceMemoryless) != 0)
        return false;
    const MetalTargetPixels pixels = ReadTargetPixels(target, x, y, width, height);
    if (!pixels.read)
        return false;
    CopyFlipped(pixels, image.ClipImage(destX, destY, width, height));
    EnsureCommandBuffer(m_Context);
    return true;
}

bool GfxDeviceMetal::CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* destination)
{
    if (destination == nullptr || width <= 0 || height <= 0)
        return false;
    FinishPendingRenderTargetWork(true);
    MetalRenderSurface* back = AsMetal(m_Context.colorSurfaces[0]);
    if (back == nullptr || x < 0 || y < 0 || int64_t(x) + width > back->width || int64_t(y) + height > back->height)
        return false;
    const MetalTargetPixels pixels = ReadTargetPixels(back, x, y, width, height);
    if (pixels.read)
        CopyFlipped(pixels, ImageReference(width, height, width * 4, kTexFormatRGBA32, destination));
    EnsureCommandBuffer(m_Context);
    return true;
}

namespace
{
void SetReadbackStatus(GfxAsyncReadbackData& data, int32_t status) { __atomic_store_n(&data.status, status, __ATOMIC_RELEASE); }

// Whether the request stays inside a resource of the given size, levels and layers.
bool IsReadbackRequestValid(const GfxReadbackRequest& r, uint32_t width, uint32_t height, uint32_t depth, uint32_t layers, uint32_t levels)
{
    if (r.sourceID == 0 || r.destination == nullptr || (r.kind == 0) != (r.graphicsFormat == 0))
        return false;
    if (r.kind != 0 && IsCompressedFormat(GraphicsFormat(r.graphicsFormat)))
        return false;
    if (r.mipIndex >= levels)
        return false;
    const uint64_t levelWidth = std::max(1u, width >> r.mipIndex), levelHeight = std::max(1u, height >> r.mipIndex);
    const uint64_t deep = r.kind == 2 ? std::max(1u, depth >> r.mipIndex) : layers;
    return uint64_t(r.x) + r.width <= levelWidth && uint64_t(r.y) + r.height <= levelHeight && uint64_t(r.z) + r.depth <= deep;
}

uint32_t TextureLayers(const host::metal::Texture& texture)
{
    switch (texture.textureType())
    {
        case 1:
        case kTextureType2DArray: return texture.arrayLength();
        case kTextureTypeCube: return 6;
        default: return 1;
    }
}
} // namespace

void GfxDeviceMetal::RequestAsyncReadbackData(GfxAsyncReadbackData* data, const GfxReadbackRequest* request)
{
    if (data == nullptr)
        return;
    FinishPendingRenderTargetWork(true);
    SetReadbackStatus(*data, GfxAsyncReadbackData::kNoResult);
    Device* gpu = GetMetalDevice();
    if (request == nullptr || request->kind > 5 || gpu == nullptr)
        return;
    const GfxReadbackRequest r = *request;
    if (r.kind == 0)
    {
        BufferMetal* buffer = FindComputeBuffer(r.sourceID);
        if (buffer == nullptr || !buffer->allocation.buffer)
            return;
        const uint64_t length = buffer->allocation.size > buffer->headerSize ? buffer->allocation.size - buffer->headerSize : 0;
        if (!IsReadbackRequestValid(r, uint32_t(std::min<uint64_t>(length, 0xFFFFFFFFu)), 1, 1, 1, 1) || r.width == 0)
            return;
        Ref<Buffer> staging = Ref<Buffer>::Adopt(gpu->newBufferWithLength(r.width, 0));
        Ref<BlitCommandEncoder> blit = staging ? Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(m_Context)) : Ref<BlitCommandEncoder>();
        if (!blit)
            return;
        blit->copyFromBuffer(buffer->allocation.buffer.Get(), buffer->allocation.offset + buffer->headerSize + r.x, staging.Get(), 0, r.width);
        blit->endEncoding();
        SetReadbackStatus(*data, 1);
        m_Context.currentCommandBuffer->addCompletedHandler([data, staging, r](CommandBuffer& done) {
            // A failed buffer leaves the destination alone and says so.
            if (done.status() != kStatusCompleted || staging->contents() == nullptr)
                return SetReadbackStatus(*data, GfxAsyncReadbackData::kNoResult);
            std::memcpy(r.destination, staging->contents(), r.width);
            SetReadbackStatus(*data, 0);
        });
        CommitCommandBuffer(m_Context, WaitNone);
        return;
    }
    if (r.sourceID > kMaxTextureIdValue)
        PrintfConsole("Resource ID out of range in %s: %u (max is %u)\n", "GetResource", r.sourceID, kMaxTextureIdValue);
    host::metal::Texture* texture = r.sourceID <= kMaxTextureIdValue ? GetTextureForId(TextureID{int32_t(r.sourceID)}) : nullptr;
    if (texture == nullptr)
        return;
    const uint32_t layers = r.kind == 2 ? texture->depth() * texture->arrayLength() : TextureLayers(*texture);
    if (!IsReadbackRequestValid(r, texture->width(), texture->height(), texture->depth(), layers, texture->mipmapLevelCount()) || r.width == 0 ||
        r.height == 0 || r.depth == 0)
        return;
    const uint64_t rowBytes = uint64_t(r.width) * MetalBytesPerPixel(texture->pixelFormat());
    const uint64_t sliceBytes = rowBytes * r.height;
    Ref<Buffer> staging = Ref<Buffer>::Adopt(gpu->newBufferWithLength(sliceBytes * r.depth, 0));
    Ref<BlitCommandEncoder> blit = staging ? Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(m_Context)) : Ref<BlitCommandEncoder>();
    if (!blit)
        return;
    // A volume's planes come in one copy of the box; other kinds copy slice by slice.
    if (texture->textureType() == kTextureType3D)
        blit->copyFromTextureToBuffer(texture, 0, r.mipIndex, r.x, r.y, r.z, r.width, r.height, r.depth, staging.Get(), 0, rowBytes, sliceBytes);
    else
        for (uint32_t s = r.z; s < r.z + r.depth; ++s)
            blit->copyFromTextureToBuffer(texture, s, r.mipIndex, r.x, r.y, r.width, r.height, staging.Get(), (s - r.z) * sliceBytes, rowBytes);
    blit->endEncoding();
    const TextureFormat sourceFormat = TextureFormat(MetalToTextureFormat(texture->pixelFormat()));
    SetReadbackStatus(*data, 1);
    m_Context.currentCommandBuffer->addCompletedHandler([data, staging, r, rowBytes, sliceBytes, sourceFormat](CommandBuffer& done) {
        if (done.status() != kStatusCompleted || staging->contents() == nullptr)
            return SetReadbackStatus(*data, GfxAsyncReadbackData::kNoResult);
        const TextureFormat destinationFormat = GetTextureFormat(GraphicsFormat(r.graphicsFormat));
        const int32_t destinationRow = GetRowBytesFromWidthAndFormat(int32_t(r.width), destinationFormat);
        for (uint32_t s = 0; s < r.depth; ++s)
        {
            const ImageReference source(int32_t(r.width), int32_t(r.height), int32_t(rowBytes), sourceFormat,
                                        static_cast<uint8_t*>(staging->contents()) + s * sliceBytes);
            ImageReference destination(int32_t(r.width), int32_t(r.height), destinationRow, destinationFormat,
                                       static_cast<uint8_t*>(r.destination) + size_t(s) * r.height * size_t(destinationRow));
            destination.BlitImage(source, kImageBlitCopy);
        }
        SetReadbackStatus(*data, 0);
    });
    CommitCommandBuffer(m_Context, WaitNone);
}

void GfxDeviceMetal::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    // Ends once the request is done or failed: a failed one never turns 0.
    while (data != nullptr && wait && __atomic_load_n(&data->status, __ATOMIC_ACQUIRE) == 1)
        sched_yield();
}

void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceBase* destinationSurface, RenderSurfaceBase*, int32_t x, int32_t y, int32_t width, int32_t height)
{
    EnsureRenderPass();
    MetalRenderSurface* target = AsMetal(m_Context.colorSurfaces[0]);
    if (!m_Context.renderEncoderOpen || target == nullptr || destinationSurface == nullptr || width <= 0 || height <= 0)
        return;
    host::metal::Texture* source = target->resolveTexture ? target->resolveTexture.Get() : target->texture.Get();
    host::metal::Texture* destination = GetSurfaceTexture(*this, destinationSurface);
    if (source == nullptr || destination == nullptr)
        return;
    if (source->isFramebufferOnly())
    {
        ErrorString(kWriteOnlyBackBuffer);
        return;
    }
    // Memoryless depth would have to be stored for the pass to go on after the grab.
    if (MetalRenderSurface* depth = AsMetal(m_Context.depthSurface); depth != nullptr && (depth->flags & kMetalSurfaceMemoryless) != 0)
    {
        IGfxMeshServices* mesh = gGfxMeshServices.Get();
        if (mesh != nullptr && mesh->FramebufferDepthNeeded())
            WarningString(kGrabNeedsDepthStore);
        return;
    }
    // Rectangles past either texture would copy outside them.
    if (x < 0 || y < 0 || uint64_t(x) + uint64_t(width) > source->width() || uint64_t(y) + uint64_t(height) > source->height() ||
        uint32_t(width) > destination->width() || uint32_t(height) > destination->height())
        return;
    m_Context.colorLoadActions[0] = m_Context.depthLoadAction = kGfxLoadActionLoad;
    target->loadAction = kGfxLoadActionLoad;
    if (m_Context.depthSurface != nullptr)
    {
        m_Context.depthSurface->loadAction = kGfxLoadActionLoad;
        if (GetGraphicsCaps().metal.hasDeferredStoreAction && target->samples > 1 && m_Context.depthStoreAction == kGfxStoreActionDontCare)
        {
            m_Context.depthStoreAction = kGfxStoreActionStore;
            m_Context.depthSurface->storeAction = kGfxStoreActionStore;
        }
    }
    const uint32_t sourceY = uint32_t(int32_t(source->height()) - y - height);
    if (source->pixelFormat() == destination->pixelFormat())
    {
        FinishPendingRenderTargetWork(false);
        if (Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(m_Context)))
        {
            blit->copyFromTexture(source, 0, 0, uint32_t(x), sourceY, uint32_t(width), uint32_t(height), destination, 0, 0, 0, 0);
            blit->endEncoding();
        }
    }
    else if (x == 0 && y == 0 && IsMetalFormatRenderable(destination->pixelFormat()) && destination->width() == uint32_t(width) &&
             destination->height() == uint32_t(height) && target->textureID.m_ID != 0)
        CopyTexture(target->textureID, destinationSurface->textureID);
    else
    {
        // Converted on the CPU, then copied in by the GPU (render textures are GPU-only).
        const MetalTargetPixels pixels = ReadTargetPixels(target, x, y, width, height);
        const TextureFormat format = TextureFormat(MetalToTextureFormat(destination->pixelFormat()));
        const int32_t rowBytes = GetRowBytesFromWidthAndFormat(width, format);
        Device* gpu = GetMetalDevice();
        Ref<Buffer> staging = pixels.read && gpu != nullptr && rowBytes > 0 ? Ref<Buffer>::Adopt(gpu->newBufferWithLength(uint64_t(rowBytes) * height, 0))
                                                                            : Ref<Buffer>();
        if (staging && staging->contents() != nullptr)
        {
            const ImageReference from(width, height, pixels.rowBytes, TextureFormat(pixels.format), const_cast<uint8_t*>(pixels.bytes.data()));
            ImageReference to(width, height, rowBytes, format, staging->contents());
            to.BlitImage(from, kImageBlitCopy);
            if (Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(m_Context)))
            {
                blit->copyFromBufferToTexture(staging.Get(), 0, uint64_t(rowBytes), uint32_t(width), uint32_t(height), destination, 0, 0, 0, 0);
                blit->endEncoding();
            }
        }
        EnsureCommandBuffer(m_Context);
    }
    FinishPendingRenderTargetWork(false);
}
