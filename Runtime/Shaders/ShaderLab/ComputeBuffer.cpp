#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include <cinttypes>
#include <limits>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
ComputeBuffer* s_First = nullptr;
}

uint32_t ComputeBufferTargetFlags(uint32_t type)
{
    uint32_t flags = 0;
    if (type & kComputeBufferRaw)
        flags |= 0x20;
    if (type & kComputeBufferAppend)
        flags |= 0x40;
    if (type & kComputeBufferCounter)
        flags |= 0x80;
    if (type & kComputeBufferIndirectArguments)
        flags |= 0x100;
    if ((type & (kComputeBufferRaw | kComputeBufferIndirectArguments)) == 0)
        flags |= 0x10;
    return flags;
}

ComputeBuffer::ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type) : m_Count(count), m_Stride(stride), m_Type(type)
{
    m_Next = s_First;
    if (s_First != nullptr)
        s_First->m_Previous = this;
    s_First = this;
    CreateDeviceBuffer();
}

ComputeBuffer::~ComputeBuffer()
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
    {
        if (m_DeviceBuffer != nullptr)
            device->DeleteBuffer(m_DeviceBuffer);
        if (m_BufferID != 0)
            device->FreeComputeBufferID(m_BufferID);
    }
    (m_Previous != nullptr ? m_Previous->m_Next : s_First) = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
}

ComputeBuffer* ComputeBuffer::First() { return s_First; }

void ComputeBuffer::CreateDeviceBuffer()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || !GetGraphicsCaps().SupportsComputeShaders())
        return;
    // The device describes a buffer's size in 32 bits.
    const uint64_t size = m_Count * m_Stride;
    if (m_Stride != 0 && (size / m_Stride != m_Count || size > std::numeric_limits<uint32_t>::max()))
    {
        ErrorString(Format("Compute buffer of %" PRIu64 " elements of %" PRIu64 " bytes is too large", m_Count, m_Stride).c_str());
        return;
    }
    if (m_BufferID == 0)
        m_BufferID = device->CreateComputeBufferID();
    GfxBufferDesc desc;
    desc.size = uint32_t(size);
    desc.target = ComputeBufferTargetFlags(m_Type);
    desc.stride = uint32_t(m_Stride);
    desc.usage = 0;
    desc.computeBufferId = m_BufferID;
    m_DeviceBuffer = device->CreateBuffer(desc);
    if (m_DeviceBuffer != nullptr)
        device->UpdateBuffer(m_DeviceBuffer, nullptr, 0);
}

uint64_t ComputeBuffer::ValidateSetData(uint64_t start, uint64_t count, uint64_t elementSize, const char* caller, std::string& error) const
{
    const uint64_t t = m_Stride;
    if (t == 0)
    {
        error = Format("%s : Compute Buffer stride is 0", caller).c_str();
        return 0;
    }
    const uint64_t larger = elementSize > t ? elementSize : t, smaller = elementSize > t ? t : elementSize;
    if (elementSize == 0 || larger % smaller != 0)
    {
        error = Format("%s : One of C# data stride (%d bytes) and Compute Buffer stride (%d bytes) should be multiple of other.", caller, int(elementSize), int(t)).c_str();
        return 0;
    }
    const uint64_t offset = start * elementSize;
    if (offset % t != 0)
    {
        error = Format("%s : Compute Buffer offset (%d bytes) is not integer multiple of Compute Buffer stride (%d bytes).", caller, int(offset), int(t)).c_str();
        return 0;
    }
    const uint64_t bytes = count * elementSize, size = m_Count * t;
    if (offset + bytes > size || bytes / elementSize != count || offset / elementSize != start)
    {
        error = Format("%s : Accessing %d bytes at offset %d for Compute Buffer of size %d bytes is not possible.", caller, int(bytes), int(offset), int(size)).c_str();
        return 0;
    }
    if (bytes % t != 0)
    {
        error = Format("%s : Data size (%d bytes) is not integer multiple of Compute Buffer stride (%d bytes).", caller, int(bytes), int(t)).c_str();
        return 0;
    }
    return bytes;
}

void ComputeBuffer::SetData(const void* data, uint64_t bytes, uint64_t offset)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (data == nullptr || bytes == 0 || !HasDeviceBuffer() || device == nullptr)
        return;
    device->SetComputeBufferData(m_BufferID, data, uint32_t(bytes), uint32_t(offset));
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr && HasDeviceBuffer() && (m_Type & (kComputeBufferAppend | kComputeBufferCounter)) != 0)
        device->SetComputeBufferCounterValue(m_BufferID, value);
}

void ComputeBuffer::CopyCount(const ComputeBuffer* source, const ComputeBuffer* destination, uint32_t offset)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || source == nullptr || destination == nullptr || !source->HasDeviceBuffer() || !destination->HasDeviceBuffer())
        return;
    if (offset % 4 != 0)
    {
        WarningString("dstOffsetBytes must be a multiple of 4");
        return;
    }
    if ((source->m_Type & (kComputeBufferAppend | kComputeBufferCounter)) != 0)
        device->CopyComputeBufferCount(source->m_BufferID, destination->m_BufferID, offset);
}
