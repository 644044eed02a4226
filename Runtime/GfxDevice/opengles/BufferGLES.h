#pragma once
// A device buffer of the OpenGL ES back end: its contents (and an append/counter value) live in
// pooled DataBufferGLES storage that is exchanged, never rewritten, while the GPU may read it.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/Utilities/DynamicArray.h"

enum BufferFlagsGLES : uint32_t
{
    kBufferVertex = 1u << 0,
    kBufferIndex = 1u << 1,
    kBufferRandomWriteMask = 0x1F0u, // bits 4-8
    kBufferAppendOrCounterMask = 0xC0u, // bits 6-7
};

class BufferGLES : public GfxBuffer
{
public:
    // desc.target holds the flags, desc.usage the update mode (0 static, 1 dynamic, 2 stream, 3, 4).
    explicit BufferGLES(const GfxBufferDesc& description);
    ~BufferGLES() override;

    // False, with nothing acquired, for a buffer that has no usage (random-write on a level
    // without compute).
    bool Init(const void* data);
    // The slot's storage when it is large enough and not in flight, else fresh pooled storage.
    DataBufferGLES* ReplaceData(DataBufferGLES*& slot, uint64_t size, int32_t usage);

    DataBufferGLES* GetData() const { return m_Data; }
    // The data storage slot, for replacing it through ReplaceData.
    DataBufferGLES*& DataSlot() { return m_Data; }
    DataBufferGLES* GetCounter() const { return m_Counter; }
    // -1 when the buffer has none.
    int32_t GetUsage() const { return m_Usage; }

    dynamic_array<uint8_t> staging{kMemDynamicArray};
    bool writeMapped = false;
    uint64_t writeOffset = 0;

private:
    DataBufferGLES* m_Data = nullptr;
    DataBufferGLES* m_Counter = nullptr;
    int32_t m_Usage = -1;
};
