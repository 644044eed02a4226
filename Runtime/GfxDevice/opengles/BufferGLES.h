#pragma once
// A device buffer of the OpenGL ES back end: its contents (and an append/counter value) live in
// pooled DataBufferGLES storage that is exchanged, never rewritten, while the GPU may read it.
#include <memory>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/Utilities/DynamicArray.h"

enum BufferFlagsGLES : uint32_t
{
    kBufferVertex = 1u << 0,
    kBufferIndex = 1u << 1,
    kBufferRandomWriteMask = 0x1F0u,    // bits 4-8
    kBufferAppendOrCounterMask = 0xC0u, // bits 6-7
    kBufferIndirectArguments = 0x100u,
};

class BufferGLES;

// What a buffer with random-write access asks of the device that made it.
class ComputeBufferOwnerGLES
{
public:
    virtual ~ComputeBufferOwnerGLES() = default;
    virtual void RegisterComputeBuffer(uint32_t id, BufferGLES* buffer) = 0;
    virtual void ForgetComputeBuffer(uint32_t id, BufferGLES* buffer) = 0;
    // The buffer goes: the counter slot stops naming it when it still does.
    virtual void ReleaseCounterSlot(uint32_t slot, BufferGLES* buffer) = 0;
    virtual void DeleteTextureView(TextureID view) = 0;
};

// The device's bookkeeping of a random-write buffer.
struct ComputeRecordGLES
{
    static constexpr uint32_t kNoCounterSlot = 0xFFFFFFFFu;
    uint64_t lastWriteEpoch = 0;
    int64_t counterBinding = -1; // binding point low 32 bits, byte offset high 32 bits; negative: none
    uint32_t counterSlot = kNoCounterSlot;
    uint64_t lastCounterWriteEpoch = 0;
    TextureID textureBufferView; // 0 for none
};

class BufferGLES : public GfxBuffer
{
public:
    // desc.target holds the flags, desc.usage the update mode (0 static, 1 dynamic, 2 stream, 3, 4).
    // A random-write buffer registers with `owner` when it gets storage.
    explicit BufferGLES(const GfxBufferDesc& description, ComputeBufferOwnerGLES* owner = nullptr);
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
    // Null unless the buffer has random-write flags and storage.
    ComputeRecordGLES* GetComputeRecord() const { return m_Compute.get(); }

    dynamic_array<uint8_t> staging{kMemDynamicArray};
    bool writeMapped = false;
    uint64_t writeOffset = 0;

private:
    DataBufferGLES* m_Data = nullptr;
    DataBufferGLES* m_Counter = nullptr;
    int32_t m_Usage = -1;
    ComputeBufferOwnerGLES* m_Owner;
    std::unique_ptr<ComputeRecordGLES> m_Compute;
};
