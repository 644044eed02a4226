#include "Runtime/GfxDevice/NullGfxDevice.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// A buffer's contents kept in memory.
struct NullBuffer : GfxBuffer
{
    std::vector<uint8_t> bytes;
};

RenderSurfaceBase* MakeBackBuffer(GfxDevice& device, bool isColor)
{
    RenderSurfaceBase* s = device.AllocRenderSurface(isColor);
    s->isBackBuffer = 1;
    return s;
}
} // namespace

NullGfxDevice::NullGfxDevice() : GfxDevice(kMemGfxDevice)
{
    m_Renderer = kGfxRendererNull;
    m_MaxBufferedFrames = 1;
    m_BackBufferColor = MakeBackBuffer(*this, true);
    m_BackBufferDepth = MakeBackBuffer(*this, false);
    m_ActiveColor[0] = m_BackBufferColor;
    m_ActiveDepth = m_BackBufferDepth;
    CreateDefaultChannelBuffers();
}

NullGfxDevice::~NullGfxDevice()
{
    ReleaseDefaultBuffers();
    while (GfxBuffer* buffer = GetBufferListFirst())
        DeleteBuffer(buffer);
    DeallocRenderSurface(m_BackBufferColor);
    DeallocRenderSurface(m_BackBufferDepth);
}

GfxBuffer* NullGfxDevice::CreateBuffer(const GfxBufferDesc& desc)
{
    NullBuffer* buffer = VX_NEW(NullBuffer, kMemGfxDevice);
    buffer->desc = desc;
    buffer->bytes.assign(desc.size, 0);
    MoveBufferToFront(buffer);
    return buffer;
}

void NullGfxDevice::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t size)
{
    UpdateBufferData(buffer, data, 0, size);
}

void NullGfxDevice::UpdateBufferData(GfxBuffer* buffer, const void* data, uint32_t offset, uint32_t size)
{
    auto& bytes = static_cast<NullBuffer*>(buffer)->bytes;
    if (size_t(offset) + size > bytes.size())
        bytes.resize(size_t(offset) + size);
    if (data != nullptr && size != 0)
        std::memcpy(bytes.data() + offset, data, size);
}

void* NullGfxDevice::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    auto& bytes = static_cast<NullBuffer*>(buffer)->bytes;
    if (offset > bytes.size() || size > bytes.size() - offset)
        return nullptr;
    return bytes.data() + offset;
}

void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnlinkBuffer(buffer);
    VX_DELETE(static_cast<NullBuffer*>(buffer), kMemGfxDevice);
}

const std::vector<uint8_t>& NullGfxDevice::BufferBytes(const GfxBuffer* buffer)
{
    static const std::vector<uint8_t> kEmpty;
    const auto* own = dynamic_cast<const NullBuffer*>(buffer);
    return own != nullptr ? own->bytes : kEmpty;
}

RenderSurfaceBase* NullGfxDevice::GetActiveRenderColorSurface(int32_t index)
{
    return index >= 0 && index < 8 ? m_ActiveColor[index] : nullptr;
}

void NullGfxDevice::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    for (RenderSurfaceBase*& active : m_ActiveColor)
        if (active == surface)
            active = nullptr;
    if (m_ActiveDepth == surface)
        m_ActiveDepth = nullptr;
}

void NullGfxDevice::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    const uint32_t count = setup.colorCount < 8 ? setup.colorCount : 8;
    for (uint32_t i = 0; i < 8; ++i)
        m_ActiveColor[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveColorCount = int32_t(count);
    m_ActiveDepth = setup.depth;
}
