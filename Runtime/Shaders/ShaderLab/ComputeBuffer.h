#pragma once
// The engine side of a script's compute buffer: a device buffer of a fixed element count and
// stride, named to kernels and property sheets by its compute buffer id, with the checks a
// script's upload goes through.
#include <cstdint>
#include <string>

class GfxBuffer;

enum ComputeBufferType : uint32_t
{
    kComputeBufferRaw = 1,
    kComputeBufferAppend = 2,
    kComputeBufferCounter = 4,
    kComputeBufferIndirectArguments = 0x100,
};

// Device target flags of a buffer type: raw 0x20, append 0x40, counter 0x80, indirect arguments
// 0x100, and structured 0x10 unless raw or indirect arguments.
uint32_t ComputeBufferTargetFlags(uint32_t type);

class ComputeBuffer
{
public:
    ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    // Nothing without compute support; else an id and a device buffer with storage.
    void CreateDeviceBuffer();
    // Bytes to copy for `count` elements of `elementSize` at element `start` of the buffer; 0 with
    // `error` set ("<caller> : ...") when the upload does not fit the buffer's layout.
    uint64_t ValidateSetData(uint64_t start, uint64_t count, uint64_t elementSize, const char* caller, std::string& error) const;
    void SetData(const void* data, uint64_t bytes, uint64_t offset);
    void SetCounterValue(uint32_t value);
    static void CopyCount(const ComputeBuffer* source, const ComputeBuffer* destination, uint32_t offset);

    uint64_t GetCount() const { return m_Count; }
    uint64_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    uint32_t GetBufferID() const { return m_BufferID; }
    GfxBuffer* GetDeviceBuffer() const { return m_DeviceBuffer; }
    // The process-wide list, newest first.
    static ComputeBuffer* First();
    ComputeBuffer* Next() const { return m_Next; }

private:
    bool HasDeviceBuffer() const { return m_DeviceBuffer != nullptr && m_BufferID != 0; }

    uint64_t m_Count;
    uint64_t m_Stride;
    uint32_t m_BufferID = 0;
    uint32_t m_Type;
    GfxBuffer* m_DeviceBuffer = nullptr;
    ComputeBuffer* m_Previous = nullptr;
    ComputeBuffer* m_Next = nullptr;
};
