#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include <algorithm>
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
DataBufferManagerGLES* gManager = nullptr;

bool IsValidUsage(int32_t usage) { return usage >= 0 && usage < kDataBufferUsageCount; }

void ReportInvalidUsage(int32_t usage) { ErrorString(Format("ERROR: Invalid DataBufferGLES usage: %d", usage).c_str()); }

// Dynamic vertex, dynamic index and random-write storage is only reused at its exact size.
bool IsExactSizeUsage(int32_t usage) { return usage == 1 || usage == 5 || usage == 9; }

uint64_t MinimumSize() { return static_cast<uint64_t>(std::max(GetGraphicsCapsGLES().minPooledBufferSize, 0)); }
} // namespace

GLenum GetDataBufferHintGLES(int32_t usage)
{
    constexpr GLenum kHints[kDataBufferUsageCount] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_COPY,
                                                      GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_DRAW,
                                                      GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW};
    return IsValidUsage(usage) ? kHints[usage] : GL_DYNAMIC_DRAW;
}

int32_t GetDataBufferTargetIndexGLES(int32_t usage)
{
    if (!IsValidUsage(usage))
        return kNoBufferTargetIndex;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const int32_t copyOrArray = caps.hasCopyBuffer ? 2 : 1;
    if (usage <= 2)
        return caps.isMali ? 1 : copyOrArray;
    if (usage >= 4 && usage <= 6)
        return caps.isMali ? 0 : caps.hasCopyBuffer ? 2
                                                    : 0;
    return copyOrArray;
}

DataBufferGLES::DataBufferGLES(DataBufferManagerGLES& manager, uint64_t size, int32_t usage, bool clear)
    : m_Manager(manager), m_Size(size), m_Usage(usage), m_Hint(GetDataBufferHintGLES(usage))
{
    if (!IsValid())
    {
        ReportInvalidUsage(usage);
        return;
    }
    if (clear)
    {
        Allocate(size, nullptr);
        if (GLWrapperGLES* gl = GetLiveGLWrapper())
            gl->ClearBuffer(m_Name, GetDataBufferTargetIndexGLES(m_Usage), 0, static_cast<GLsizeiptr>(size));
    }
}

GLuint DataBufferGLES::Allocate(uint64_t size, const void* data)
{
    GLWrapperGLES* gl = GetLiveGLWrapper();
    if (!IsValid() || !gl)
        return m_Name;
    const int32_t target = GetDataBufferTargetIndexGLES(m_Usage);
    if (m_Name != 0)
        gl->BufferData(m_Name, target, static_cast<GLsizeiptr>(size), data, m_Hint);
    else
        m_Name = gl->CreateBuffer(target, static_cast<GLsizeiptr>(size), data, m_Hint);
    m_Size = size;
    m_AllocationFrame = m_Manager.m_CurrentFrame;
    m_Allocated = true;
    return m_Name;
}

void DataBufferGLES::EnsureSize(uint64_t size)
{
    if (m_Allocated && m_Size >= size)
        return;
    Allocate(size, nullptr);
}

void DataBufferGLES::Upload(uint64_t offset, uint64_t size, const void* data)
{
    if (!IsValid())
        return;
    if (!m_Allocated)
    {
        if (offset == 0 && size == m_Size)
        {
            Allocate(size, data);
            return;
        }
        Allocate(m_Size, nullptr);
    }
    if (data)
        if (GLWrapperGLES* gl = GetLiveGLWrapper())
            gl->BufferSubData(m_Name, GetDataBufferTargetIndexGLES(m_Usage), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
    RecordWrite();
}

void* DataBufferGLES::Map(uint64_t offset, uint64_t length, GLbitfield access)
{
    GLWrapperGLES* gl = GetLiveGLWrapper();
    if (!IsValid() || !gl)
        return nullptr;
    if (!m_Allocated)
        Allocate(m_Size, nullptr);
    m_MappedForReading = (access & GL_MAP_READ_BIT) && !(access & GL_MAP_WRITE_BIT);
    return gl->MapBufferRange(m_Name, GetDataBufferTargetIndexGLES(m_Usage), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), access);
}

void DataBufferGLES::FlushMapped(uint64_t offset, uint64_t length)
{
    GLWrapperGLES* gl = GetLiveGLWrapper();
    if (IsValid() && gl && GetGraphicsCapsGLES().hasMapBufferRange)
        gl->FlushMappedBufferRange(m_Name, GetDataBufferTargetIndexGLES(m_Usage), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length));
}

void DataBufferGLES::Unmap()
{
    GLWrapperGLES* gl = GetLiveGLWrapper();
    if (!IsValid() || !gl)
        return;
    gl->UnmapBuffer(m_Name, GetDataBufferTargetIndexGLES(m_Usage));
    if (!m_MappedForReading)
        RecordWrite();
}

void DataBufferGLES::CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t size)
{
    GLWrapperGLES* gl = GetLiveGLWrapper();
    if (!IsValid() || !source.IsValid() || !gl)
        return;
    if (!m_Allocated)
        Allocate(m_Size, nullptr);
    gl->CopyBufferSubData(source.m_Name, m_Name, static_cast<GLintptr>(sourceOffset), static_cast<GLintptr>(destinationOffset),
                          static_cast<GLsizeiptr>(size));
    RecordWrite();
}

void DataBufferGLES::RecordWrite() { m_LastWriteFrame = m_Manager.m_CurrentFrame; }

void DataBufferGLES::RecordUse() { m_LastUseFrame = m_Manager.m_CurrentFrame; }

bool DataBufferGLES::IsInFlight() const
{
    return m_Manager.m_CurrentFrame >= m_LastUseFrame && m_Manager.m_CompletedFrame < m_LastUseFrame;
}

void DataBufferGLES::Release()
{
    if (!IsValid())
    {
        DataBufferGLES* self = this;
        VX_DELETE(self, kMemGfxDevice);
        return;
    }
    if (IsInFlight())
        m_Manager.m_Pending.push_back(this);
    else
        m_Manager.PutFree(this);
}

void DataBufferGLES::Destroy()
{
    if (m_Name == 0)
        return;
    if (GLWrapperGLES* gl = GetLiveGLWrapper())
        gl->DeleteBuffer(m_Name);
    m_Name = 0;
    m_Allocated = false;
}

void DataBufferManagerGLES::PutFree(DataBufferGLES* buffer)
{
    std::vector<FreeEntry>& free = m_Free[buffer->m_Usage];
    const auto after = std::upper_bound(free.begin(), free.end(), buffer->m_Size,
                                        [](uint64_t size, const FreeEntry& entry) { return size < entry.size; });
    free.insert(after, {buffer->m_Size, buffer});
}

DataBufferGLES* DataBufferManagerGLES::Acquire(uint64_t size, int32_t usage, bool clear)
{
    if (!IsValidUsage(usage))
    {
        ReportInvalidUsage(usage);
        return nullptr;
    }
    const bool exact = IsExactSizeUsage(usage);
    const uint64_t wanted = exact ? size : std::max(size, MinimumSize());
    const uint64_t limit = exact ? size : std::max(size * 3 / 2, MinimumSize());
    std::vector<FreeEntry>& free = m_Free[usage];
    const auto found = std::lower_bound(free.begin(), free.end(), wanted,
                                        [](const FreeEntry& entry, uint64_t size) { return entry.size < size; });
    if (found != free.end() && found->size <= limit)
    {
        DataBufferGLES* buffer = found->buffer;
        free.erase(found);
        if (clear)
            if (GLWrapperGLES* gl = GetLiveGLWrapper())
                gl->ClearBuffer(buffer->m_Name, GetDataBufferTargetIndexGLES(usage), 0, static_cast<GLsizeiptr>(size));
        return buffer;
    }
    return VX_NEW(DataBufferGLES, kMemGfxDevice, *this, wanted, usage, clear);
}

void DataBufferManagerGLES::AdvanceFrame()
{
    GLWrapperGLES* gl = GetLiveGLWrapper();
    if (GetGraphicsCapsGLES().hasFenceSync && gl)
    {
        while (!m_Fences.empty())
        {
            const Fence& oldest = m_Fences.front();
            const GLenum status = gl->glClientWaitSync(oldest.sync, 0, 0);
            // A sync this context does not know (made in another context, or one that was lost)
            // fails every later wait too: waiting on it would stop recycling for good, so it is
            // dropped as complete, and not deleted, which would only fail again.
            if (status != GL_ALREADY_SIGNALED && status != GL_WAIT_FAILED)
                break;
            m_CompletedFrame = oldest.frame;
            if (status == GL_ALREADY_SIGNALED)
                gl->glDeleteSync(oldest.sync);
            m_Fences.pop_front();
        }
        m_Fences.push_back({gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
    }
    else
        ++m_CompletedFrame;
    ++m_CurrentFrame;

    for (size_t i = 0; i < m_Pending.size();)
    {
        if (m_Pending[i]->IsInFlight())
        {
            ++i;
            continue;
        }
        PutFree(m_Pending[i]);
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
    }

    if (m_CurrentFrame % 10 != 0)
        return;
    for (std::vector<FreeEntry>& free : m_Free)
    {
        const auto kept = std::remove_if(free.begin(), free.end(), [this](const FreeEntry& entry) {
            DataBufferGLES* buffer = entry.buffer;
            // Large storage goes sooner: 300,000 bytes after 9 idle frames, a few bytes after 59.
            const float idle = static_cast<float>(m_CurrentFrame - buffer->m_LastUseFrame) +
                               std::min(static_cast<float>(buffer->m_Size) * 0.00016666666f, 50.0f);
            if (idle < 59.0f || buffer->IsInFlight())
                return false;
            buffer->Destroy();
            VX_DELETE(buffer, kMemGfxDevice);
            return true;
        });
        free.erase(kept, free.end());
    }
}

void DataBufferManagerGLES::DropAll()
{
    for (std::vector<FreeEntry>& free : m_Free)
    {
        for (FreeEntry& entry : free)
            VX_DELETE(entry.buffer, kMemGfxDevice);
        free.clear();
    }
    for (DataBufferGLES* buffer : m_Pending)
        VX_DELETE(buffer, kMemGfxDevice);
    m_Pending.clear();
    m_Fences.clear();
}

DataBufferManagerGLES::~DataBufferManagerGLES()
{
    for (std::vector<FreeEntry>& free : m_Free)
        for (FreeEntry& entry : free)
            entry.buffer->Destroy();
    for (DataBufferGLES* buffer : m_Pending)
        buffer->Destroy();
    if (GLWrapperGLES* gl = GetLiveGLWrapper())
        for (const Fence& fence : m_Fences)
            gl->glDeleteSync(fence.sync);
    DropAll();
}

DataBufferManagerGLES& GetDataBufferManager()
{
    if (!gManager)
        gManager = VX_NEW(DataBufferManagerGLES, kMemGfxDevice);
    return *gManager;
}

void DestroyDataBufferManager()
{
    VX_DELETE(gManager, kMemGfxDevice);
    gManager = nullptr;
}
