#pragma once
// GL buffer storage and the pool that recycles it. The device never rewrites storage a frame in
// flight may read: it hands the old DataBufferGLES back to the pool and takes another, and the
// pool reuses storage once GL fences (or a fixed frame delay) say the GPU is done with it.
#include <cstdint>
#include <deque>
#include <vector>
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"

class DataBufferManagerGLES;

enum : int32_t
{
    kDataBufferUsageCount = 11,
    kNoBufferTargetIndex = static_cast<int32_t>(0xDEADDEAD),
};

// The GL usage hint of a usage 0-10; GL_DYNAMIC_DRAW for any other.
GLenum GetDataBufferHintGLES(int32_t usage);
// The buffer-target index uploads of a usage go to; kNoBufferTargetIndex outside 0-10.
int32_t GetDataBufferTargetIndexGLES(int32_t usage);

class DataBufferGLES
{
public:
    // A usage outside 0-10 is logged and leaves the buffer inert: it never reaches GL.
    DataBufferGLES(DataBufferManagerGLES& manager, uint64_t size, int32_t usage, bool clear);
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    GLuint Allocate(uint64_t size, const void* data);
    void EnsureSize(uint64_t size);
    void Upload(uint64_t offset, uint64_t size, const void* data);
    void* Map(uint64_t offset, uint64_t length, GLbitfield access);
    void FlushMapped(uint64_t offset, uint64_t length);
    void Unmap();
    void CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t size);
    void RecordWrite();
    // A draw or dispatch reads the buffer in the current frame.
    void RecordUse();
    bool IsInFlight() const;
    // Back to the pool: free at once, or pending until its last frame completes.
    void Release();
    // Deletes the GL name when there is one.
    void Destroy();

    bool IsValid() const { return m_Usage >= 0 && m_Usage < kDataBufferUsageCount; }
    GLuint GetName() const { return m_Name; }
    uint64_t GetSize() const { return m_Size; }
    int32_t GetUsage() const { return m_Usage; }
    bool IsAllocated() const { return m_Allocated; }
    uint32_t GetAllocationFrame() const { return m_AllocationFrame; }
    uint32_t GetLastWriteFrame() const { return m_LastWriteFrame; }
    uint32_t GetLastUseFrame() const { return m_LastUseFrame; }

private:
    friend class DataBufferManagerGLES;
    DataBufferManagerGLES& m_Manager;
    GLuint m_Name = 0;
    uint64_t m_Size;
    int32_t m_Usage;
    GLenum m_Hint;
    bool m_Allocated = false;
    bool m_MappedForReading = false;
    uint32_t m_AllocationFrame = 0, m_LastWriteFrame = 0, m_LastUseFrame = 0;
};

class DataBufferManagerGLES
{
public:
    DataBufferManagerGLES() = default;
    ~DataBufferManagerGLES();
    DataBufferManagerGLES(const DataBufferManagerGLES&) = delete;
    DataBufferManagerGLES& operator=(const DataBufferManagerGLES&) = delete;

    // A pooled buffer that fits, else a new one; null for a usage outside 0-10.
    DataBufferGLES* Acquire(uint64_t size, int32_t usage, bool clear);
    // End of a frame: reads the fences, takes back what completed and every tenth frame
    // destroys storage that stayed idle.
    void AdvanceFrame();
    // The GL objects are gone already: forgets every pooled buffer without GL calls.
    void DropAll();

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    size_t GetFreeCount(int32_t usage) const { return usage >= 0 && usage < kDataBufferUsageCount ? m_Free[usage].size() : 0; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    friend class DataBufferGLES;
    void PutFree(DataBufferGLES* buffer);

    struct Fence
    {
        GLsync sync;
        uint32_t frame;
    };
    uint32_t m_CurrentFrame = 4;
    // Sorted by size, equal sizes in release order: the free lists are searched and refilled
    // every frame, and a vector does that without an allocation per buffer.
    struct FreeEntry
    {
        uint64_t size;
        DataBufferGLES* buffer;
    };
    std::vector<DataBufferGLES*> m_Pending;
    std::vector<FreeEntry> m_Free[kDataBufferUsageCount];
    std::deque<Fence> m_Fences;
    uint32_t m_CompletedFrame = 0;
};

// The process-wide pool, made on first use.
DataBufferManagerGLES& GetDataBufferManager();
// Deletes every pooled and pending buffer with its GL name, and the pool; with the device.
void DestroyDataBufferManager();
