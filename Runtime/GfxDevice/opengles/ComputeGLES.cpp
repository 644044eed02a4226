#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include <algorithm>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslUniformsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kNoBinding = 0x7FFFFFFFu;
constexpr int32_t kCounterBufferSize = 1024;
constexpr int32_t kUsageConstant = 8;
constexpr int32_t kUsageCounter = 10;
// A texture-buffer view reads the buffer as 32-bit floats.
constexpr GraphicsFormat kTextureBufferFormat = GraphicsFormat(49);

TextureRecordGLES* FindTexture(TextureID texture) { return static_cast<TextureRecordGLES*>(LookupTextureResourceGLES(texture)); }

GLenum ComputeTextureTarget(int32_t dimension)
{
    switch (dimension)
    {
        case 3: return GL_TEXTURE_3D;
        case 4: return GL_TEXTURE_CUBE_MAP;
        case 5: return GL_TEXTURE_2D_ARRAY;
        case 6: return GL_TEXTURE_CUBE_MAP_ARRAY;
        case 7: return GL_TEXTURE_BUFFER;
        default: return GL_TEXTURE_2D;
    }
}

GLuint LayerCount(const TextureRecordGLES& record)
{
    switch (record.target)
    {
        case GL_TEXTURE_2D_ARRAY:
        case GL_TEXTURE_CUBE_MAP_ARRAY: return record.depth;
        case GL_TEXTURE_CUBE_MAP: return 6;
        default: return 1;
    }
}

// The binding point and byte offset of a counter binding, or false when it names none.
bool SplitCounterBinding(int64_t counterBinding, uint32_t& point, uint32_t& offset)
{
    const int32_t low = int32_t(uint64_t(counterBinding) & 0xFFFFFFFFu);
    const int32_t high = int32_t(uint64_t(counterBinding) >> 32);
    if (counterBinding < 0 || low < 0 || high < 0)
        return false;
    point = uint32_t(low), offset = uint32_t(high);
    return true;
}

int64_t JoinCounterBinding(int32_t binding, int32_t offset)
{
    return binding < 0 || offset < 0 ? -1 : int64_t(uint64_t(uint32_t(offset)) << 32 | uint32_t(binding));
}

ComputeResourceEntry* FindByName(std::vector<ComputeResourceEntry>& entries, int32_t nameId)
{
    for (ComputeResourceEntry& entry : entries)
        if (entry.nameId == nameId)
            return &entry;
    return nullptr;
}
} // namespace

// ---- Barriers ----

void MemoryBarriersGLES::AddIfNewer(uint64_t resourceEpoch, MemoryBarrierBitGLES bit)
{
    if (IsNewer(resourceEpoch, bit))
        pending |= GetMemoryBarrierBitGLES(bit);
}

void MemoryBarriersGLES::IssueIfNewer(GLWrapperGLES& gl, uint64_t resourceEpoch, MemoryBarrierBitGLES bit)
{
    if (!IsNewer(resourceEpoch, bit))
        return;
    const GLbitfield glBit = GetMemoryBarrierBitGLES(bit);
    gl.glMemoryBarrier(glBit);
    lastBarrier[bit] = epoch++;
    pending &= ~glBit;
}

void MemoryBarriersGLES::FlushPending(GLWrapperGLES& gl)
{
    if (pending == 0)
        return;
    const uint32_t bits = pending & nextMask;
    if (bits != 0)
        gl.glMemoryBarrier(bits);
    for (int32_t bit = 0; bit < kBarrierBitCount; ++bit)
        if (bits & GetMemoryBarrierBitGLES(bit))
            lastBarrier[bit] = epoch;
    pending &= ~bits;
    ++epoch;
    nextMask = kBarrierMaskDraw;
}

// ---- Reflection into the kernel's record ----

void MergeComputeReflection(const GpuProgramParamTable& reflected, const uint32_t workGroupSize[3], GfxComputeResolveRequest& request)
{
    ComputeProgramInfo& info = *request.info;
    const bool updateOnly = request.updateOnly;
    info.constantBuffers.clear();
    if (!updateOnly)
    {
        info.textures.clear();
        info.textureBindings.clear();
        info.buffers.clear();
        info.images.clear();
    }
    std::copy(workGroupSize, workGroupSize + 3, info.workGroupSize);

    if (request.looseUniforms != nullptr)
        request.looseUniforms->insert(request.looseUniforms->end(), reflected.values.begin(), reflected.values.end());
    for (const ConstantBuffer& block : reflected.constantBuffers)
    {
        if (request.constantBuffers != nullptr)
        {
            std::vector<ConstantBuffer>& descriptions = *request.constantBuffers;
            auto found = std::find_if(descriptions.begin(), descriptions.end(), [&](const ConstantBuffer& d) { return d.nameId == block.nameId; });
            if (found == descriptions.end())
            {
                ConstantBuffer description;
                description.nameId = block.nameId;
                description.size = block.size;
                descriptions.push_back(std::move(description));
                found = descriptions.end() - 1;
            }
            if (found->values.empty() && found->structs.empty())
            {
                found->values = block.values;
                found->structs = block.structs;
                found->size = block.size;
            }
        }
        info.constantBuffers.push_back({block.nameId, block.binding, block.size});
    }

    for (const BufferBinding& buffer : reflected.buffers)
    {
        if (!updateOnly)
        {
            info.buffers.push_back({buffer.nameId, 0, buffer.index, 0, buffer.counterBinding, buffer.counterOffset});
            continue;
        }
        ComputeResourceEntry* entry = FindByName(info.buffers, buffer.nameId);
        if (entry == nullptr)
            entry = FindByName(info.images, buffer.nameId);
        if (entry == nullptr)
            continue;
        const bool counter = buffer.counterBinding >= 0 && buffer.counterOffset >= 0;
        entry->binding = buffer.index;
        entry->counterBinding = counter ? buffer.counterBinding : -1;
        entry->counterOffset = counter ? buffer.counterOffset : -1;
    }

    if (!updateOnly)
        for (const TextureParameter& sampler : reflected.textures)
        {
            ComputeTextureEntry entry;
            entry.nameId = sampler.nameId;
            entry.unit = sampler.index;
            info.textures.push_back(entry);
            info.textureBindings.push_back({-1, 0});
        }
    else
        for (size_t i = info.textures.size(); i-- > 0;)
        {
            ComputeTextureEntry& entry = info.textures[i];
            auto match = std::find_if(reflected.textures.begin(), reflected.textures.end(), [&](const TextureParameter& t) { return t.nameId == entry.nameId; });
            if (match == reflected.textures.end())
            {
                info.textures.erase(info.textures.begin() + ptrdiff_t(i));
                if (i < info.textureBindings.size())
                    info.textureBindings.erase(info.textureBindings.begin() + ptrdiff_t(i));
                continue;
            }
            entry.unit = int32_t((uint32_t(entry.unit) & 0xFFFF0000u) | (uint32_t(match->index) & 0xFFFFu));
            if (i < info.textureBindings.size())
                info.textureBindings[i].unit = match->index;
        }

    for (const ImageBinding& image : reflected.images)
    {
        if (!updateOnly)
        {
            info.images.push_back({image.nameId, 0, image.unit, 0, -1, -1});
            continue;
        }
        if (ComputeResourceEntry* entry = FindByName(info.images, image.nameId))
        {
            entry->binding = image.unit;
            entry->counterBinding = entry->counterOffset = -1;
        }
    }
}

// ---- Random-write targets ----

void GfxDeviceGLES::SetRandomWriteTargetTexture(int32_t index, TextureID texture) { SetRandomWriteSlot(index, texture, 0); }
void GfxDeviceGLES::SetRandomWriteTargetBuffer(int32_t index, uint32_t buffer) { SetRandomWriteSlot(index, TextureID(), buffer); }

// A slot holds a texture or a buffer, never both.
void GfxDeviceGLES::SetRandomWriteSlot(int32_t index, TextureID texture, uint32_t buffer)
{
    if (index < 0 || index > 7)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_HighestRandomWriteSlot = std::max(m_HighestRandomWriteSlot, index);
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = buffer;
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int32_t slot = 0; slot <= m_HighestRandomWriteSlot; ++slot)
    {
        m_RandomWriteTextures[slot] = TextureID();
        m_RandomWriteBuffers[slot] = 0;
    }
    m_HighestRandomWriteSlot = -1;
}

void GfxDeviceGLES::BindRandomWriteTargets(const GpuProgramParamTable* table)
{
    if (GetGraphicsCaps().maxRandomWriteTargetCount <= 0)
        return;
    for (int32_t slot = 0; slot <= m_HighestRandomWriteSlot; ++slot)
    {
        if (m_RandomWriteTextures[slot].m_ID != 0)
            BindImageTexture(m_RandomWriteTextures[slot], slot, 0);
        else if (m_RandomWriteBuffers[slot] != 0 && table != nullptr && size_t(slot) < table->buffers.size())
        {
            const BufferBinding& binding = table->buffers[size_t(slot)];
            BindComputeBuffer(m_RandomWriteBuffers[slot], uint32_t(slot), JoinCounterBinding(binding.counterBinding, binding.counterOffset), false, true);
        }
    }
    m_State.barriers.FlushPending(m_GL);
}

// ---- Binding what shaders read and write ----

void GfxDeviceGLES::BindImageTexture(TextureID texture, int32_t unit, int32_t mipLevel)
{
    if (texture.m_ID == 0)
        return;
    TextureRecordGLES* record = FindTexture(texture);
    if (record == nullptr)
        return;
    GLenum format = record->internalFormat;
    GLuint name = record->name;
    GLint level = mipLevel;
    if (format == GL_SRGB8 || format == GL_SRGB8_ALPHA8)
    {
        // Images cannot be sRGB: the texture binds through a linear view made at its first
        // image bind, which holds that bind's level as its only one.
        format = format == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        if (record->linearView == 0)
        {
            if (!GetGraphicsCapsGLES().hasTextureViews)
                return;
            GLuint view = 0;
            m_GL.glGenTextures(1, &view);
            m_GL.glTextureView(view, record->target, record->name, format, GLuint(mipLevel), 1, 0, LayerCount(*record));
            record->linearView = view;
        }
        name = record->linearView;
        level = 0;
    }
    m_State.barriers.AddIfNewer(record->lastWriteEpoch, kBarrierShaderImageAccess);
    record->lastWriteEpoch = m_State.barriers.epoch + 1;
    m_GL.glBindImageTexture(GLuint(unit), name, level, GL_TRUE, 0, GL_WRITE_ONLY, format);
}

void GfxDeviceGLES::BindComputeBuffer(uint32_t id, uint32_t binding, int64_t counterBinding, bool recordUse, bool written)
{
    BufferGLES* buffer = id != 0 ? GetComputeBuffer(id) : nullptr;
    ComputeRecordGLES* compute = buffer != nullptr ? buffer->GetComputeRecord() : nullptr;
    DataBufferGLES* data = compute != nullptr ? buffer->GetData() : nullptr;
    if (data == nullptr)
        return;
    MemoryBarriersGLES& barriers = m_State.barriers;
    if (binding != kNoBinding)
    {
        if ((binding & 0xC0000000u) == 0)
            m_GL.BindShaderStorageBuffer(int32_t(binding), data->GetName());
        else if (GetGraphicsCapsGLES().hasTextureBuffers)
        {
            TextureRecordGLES* view = compute->textureBufferView.m_ID != 0 ? FindTexture(compute->textureBufferView) : nullptr;
            if (view == nullptr)
            {
                compute->textureBufferView = CreateTextureID();
                view = GetOrCreateTextureRecord(compute->textureBufferView);
                view->name = m_GL.GenTexture();
                view->target = GL_TEXTURE_BUFFER;
                view->format = uint32_t(kTextureBufferFormat);
                view->internalFormat = m_GL.GetTables().GetFormat(kTextureBufferFormat).internalFormat;
                m_GL.AttachTextureBuffer(view->name, kTextureBufferFormat, data->GetName());
            }
            if (binding & 0x80000000u)
            {
                barriers.AddIfNewer(compute->lastWriteEpoch, kBarrierTextureFetch);
                m_State.BindTexture(m_GL, view->name, GL_TEXTURE_BUFFER, int32_t(binding & 0xFFFFu), kNoGLName);
            }
            else
                BindImageTexture(compute->textureBufferView, int32_t(binding & 0x3FFFFFFFu), 0);
        }
    }
    if (recordUse)
        data->RecordUse();
    barriers.AddIfNewer(compute->lastWriteEpoch, kBarrierShaderStorage);
    if (buffer->desc.target & kBufferIndirectArguments)
        barriers.AddIfNewer(compute->lastWriteEpoch, kBarrierCommand);
    if (written)
    {
        compute->lastWriteEpoch = barriers.epoch + 1;
        data->RecordWrite();
    }

    uint32_t point = 0, offset = 0;
    if (!SplitCounterBinding(counterBinding, point, offset))
        return;
    const uint32_t slot = offset / 4;
    // The counter buffer holds 256 slots; an offset past them names no counter.
    if (slot >= 256)
        return;
    compute->counterBinding = counterBinding;
    if (m_CounterBuffer == nullptr)
        m_CounterBuffer = GetDataBufferManager().Acquire(kCounterBufferSize, kUsageCounter, true);
    if (m_CounterBuffer == nullptr)
        return;
    BufferGLES*& owner = m_CounterBindings[slot];
    if (owner != nullptr && owner != buffer)
    {
        // The slot's counter goes home before another takes the slot.
        ComputeRecordGLES* previous = owner->GetComputeRecord();
        if (previous != nullptr)
        {
            barriers.IssueIfNewer(m_GL, previous->lastCounterWriteEpoch, kBarrierAtomicCounter);
            if (DataBufferGLES* home = owner->GetCounter())
                m_GL.CopyBufferSubData(m_CounterBuffer->GetName(), home->GetName(), GLintptr(slot * 4), 0, 4);
            previous->counterSlot = ComputeRecordGLES::kNoCounterSlot;
        }
        owner = nullptr;
    }
    if (owner == buffer)
        barriers.AddIfNewer(compute->lastCounterWriteEpoch, kBarrierAtomicCounter);
    else
    {
        barriers.IssueIfNewer(m_GL, compute->lastCounterWriteEpoch, kBarrierAtomicCounter);
        const uint32_t oldSlot = compute->counterSlot;
        if (oldSlot < 256 && m_CounterBindings[oldSlot] == buffer)
        {
            m_GL.CopyBufferSubData(m_CounterBuffer->GetName(), m_CounterBuffer->GetName(), GLintptr(oldSlot * 4), GLintptr(slot * 4), 4);
            m_CounterBindings[oldSlot] = nullptr;
        }
        else if (DataBufferGLES* home = buffer->GetCounter())
            m_GL.CopyBufferSubData(home->GetName(), m_CounterBuffer->GetName(), 0, GLintptr(slot * 4), 4);
    }
    compute->lastCounterWriteEpoch = barriers.epoch;
    owner = buffer;
    compute->counterSlot = slot;
    m_GL.BindAtomicCounterBuffer(int32_t(point), m_CounterBuffer->GetName());
}

// ---- Compute buffers ----

void GfxDeviceGLES::SetComputeBufferData(uint32_t id, const void* data, uint32_t size, uint32_t offset)
{
    BufferGLES* buffer = GetComputeBuffer(id);
    ComputeRecordGLES* compute = buffer != nullptr ? buffer->GetComputeRecord() : nullptr;
    if (compute == nullptr || data == nullptr)
        return;
    const uint64_t whole = buffer->desc.size;
    if (size == 0)
        size = uint32_t(whole);
    if (uint64_t(offset) + size > whole)
        return;
    MemoryBarriersGLES& barriers = m_State.barriers;
    barriers.IssueIfNewer(m_GL, compute->lastWriteEpoch, kBarrierBufferUpdate);
    if (DataBufferGLES* storage = buffer->ReplaceData(buffer->DataSlot(), whole, buffer->GetUsage()))
        storage->Upload(offset, size, data);
    compute->lastWriteEpoch = barriers.epoch;
    barriers.AddIfNewer(compute->lastWriteEpoch, kBarrierBufferUpdate);
}

void GfxDeviceGLES::GetComputeBufferData(uint32_t id, void* out, uint32_t size, uint32_t offset)
{
    BufferGLES* buffer = GetComputeBuffer(id);
    ComputeRecordGLES* compute = buffer != nullptr ? buffer->GetComputeRecord() : nullptr;
    DataBufferGLES* data = compute != nullptr ? buffer->GetData() : nullptr;
    if (data == nullptr || out == nullptr || uint64_t(offset) + size > buffer->desc.size)
        return;
    m_State.barriers.IssueIfNewer(m_GL, compute->lastWriteEpoch, kBarrierBufferUpdate);
    if (const void* mapped = data->Map(offset, size, GL_MAP_READ_BIT))
    {
        std::memcpy(out, mapped, size);
        data->Unmap();
    }
}

void GfxDeviceGLES::SetComputeBufferCounterValue(uint32_t id, uint32_t value)
{
    BufferGLES* buffer = GetComputeBuffer(id);
    ComputeRecordGLES* compute = buffer != nullptr ? buffer->GetComputeRecord() : nullptr;
    if (compute == nullptr)
        return;
    if (DataBufferGLES* counter = buffer->GetCounter())
        counter->Upload(0, 4, &value);
    if (compute->counterSlot < 256 && m_CounterBindings[compute->counterSlot] == buffer && m_CounterBuffer != nullptr)
        m_CounterBuffer->Upload(uint64_t(compute->counterSlot) * 4, 4, &value);
}

void GfxDeviceGLES::CopyComputeBufferCount(uint32_t sourceId, uint32_t destinationId, uint32_t offset)
{
    BufferGLES* source = GetComputeBuffer(sourceId);
    BufferGLES* destination = GetComputeBuffer(destinationId);
    ComputeRecordGLES* from = source != nullptr ? source->GetComputeRecord() : nullptr;
    ComputeRecordGLES* to = destination != nullptr ? destination->GetComputeRecord() : nullptr;
    if (from == nullptr || to == nullptr || from->counterBinding < 0 || m_CounterBuffer == nullptr)
        return;
    if (uint64_t(offset) + 4 > destination->desc.size)
        return;
    MemoryBarriersGLES& barriers = m_State.barriers;
    barriers.IssueIfNewer(m_GL, from->lastWriteEpoch, kBarrierBufferUpdate);
    barriers.IssueIfNewer(m_GL, from->lastCounterWriteEpoch, kBarrierAtomicCounter);
    barriers.IssueIfNewer(m_GL, to->lastWriteEpoch, kBarrierBufferUpdate);
    GLuint counterName = 0;
    GLintptr counterOffset = 0;
    if (from->counterSlot < 256 && m_CounterBindings[from->counterSlot] == source)
        counterName = m_CounterBuffer->GetName(), counterOffset = GLintptr(from->counterSlot * 4);
    else if (DataBufferGLES* home = source->GetCounter())
        counterName = home->GetName();
    else
        return;
    DataBufferGLES* target = destination->GetData();
    if (target == nullptr)
        target = destination->ReplaceData(destination->DataSlot(), destination->desc.size, destination->GetUsage());
    if (target == nullptr)
        return;
    m_GL.CopyBufferSubData(counterName, target->GetName(), counterOffset, GLintptr(offset), 4);
    target->RecordWrite();
}

void GfxDeviceGLES::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    auto* from = static_cast<BufferGLES*>(source);
    auto* to = static_cast<BufferGLES*>(destination);
    DataBufferGLES* a = from != nullptr ? from->GetData() : nullptr;
    DataBufferGLES* b = to != nullptr ? to->GetData() : nullptr;
    if (a == nullptr || b == nullptr || a->GetSize() != b->GetSize())
        return;
    m_GL.CopyBufferSubData(a->GetName(), b->GetName(), 0, 0, GLsizeiptr(a->GetSize()));
}

// ---- Compute programs ----

GfxComputeProgram* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, uint32_t size)
{
    if (!GetGraphicsCaps().SupportsComputeShaders() || code == nullptr)
        return nullptr;
    const std::string source(reinterpret_cast<const char*>(code), size);
    GLuint shader = m_GL.CompileShader(5, source.c_str());
    if (!m_GL.CheckShader(shader, "compute"))
        return nullptr;
    GLuint program = m_GL.CreateComputeProgram(shader);
    m_GL.DeleteShader(shader);
    if (!m_GL.CheckProgram(program))
    {
        LogMessageAt("ERROR: Unable to link compute shader!", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 0, kLogModeError);
        m_GL.DeleteProgram(program);
        return nullptr;
    }
    GfxComputeProgram* holder = VX_NEW(GfxComputeProgram, kMemGfxDevice);
    holder->name = program;
    return holder;
}

void GfxDeviceGLES::DestroyComputeProgram(GfxComputeProgram** program)
{
    if (program == nullptr || *program == nullptr)
        return;
    m_GL.DeleteProgram((*program)->name);
    VX_DELETE(*program, kMemGfxDevice);
    *program = nullptr;
}

void GfxDeviceGLES::ResolveComputeProgramResources(GfxComputeProgram* program, GfxComputeResolveRequest* request)
{
    if (program == nullptr || request == nullptr || request->info == nullptr)
        return;
    m_State.ApplyProgram(m_GL, program->name, false, 0, 0);
    GpuProgramParamTable reflected;
    ReflectProgram(m_GL, program->name, reflected, nullptr, nullptr);
    GLint size[3] = {0, 0, 0};
    m_GL.glGetProgramiv(program->name, GL_COMPUTE_WORK_GROUP_SIZE, size);
    const uint32_t workGroup[3] = {uint32_t(size[0]), uint32_t(size[1]), uint32_t(size[2])};
    MergeComputeReflection(reflected, workGroup, *request);
}

void GfxDeviceGLES::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, uint32_t* out)
{
    if (out == nullptr)
        return;
    const bool compute = GetGraphicsCaps().SupportsComputeShaders();
    for (int32_t i = 0; i < count; ++i)
    {
        out[i] = 0;
        if (!compute || sizes == nullptr)
            continue;
        DataBufferGLES* data = GetDataBufferManager().Acquire(sizes[i], kUsageConstant, false);
        if (data == nullptr)
            continue;
        out[i] = CreateComputeBufferID();
        m_ComputeConstantBuffers[out[i]] = data;
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int32_t count, uint32_t* buffers)
{
    if (buffers == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        auto found = buffers[i] != 0 ? m_ComputeConstantBuffers.find(buffers[i]) : m_ComputeConstantBuffers.end();
        if (found == m_ComputeConstantBuffers.end())
            continue;
        found->second->Release();
        m_ComputeConstantBuffers.erase(found);
        buffers[i] = 0;
    }
}

void GfxDeviceGLES::SetComputeUniform(GfxComputeProgram* program, const ComputeUniformInfo& info, uint32_t size, const void* data)
{
    if (program == nullptr || data == nullptr)
        return;
    const int64_t expected = int64_t(info.components) * info.columns * info.arraySize;
    const int64_t given = size / 4;
    if (given > expected)
        WarningString(Format("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data is being discarded.",
                             int(given), int(expected))
                          .c_str());
    else if (given < expected)
    {
        ErrorString(Format("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.", int(given),
                           int(expected))
                        .c_str());
        return;
    }
    const GLuint name = program->name;
    const GLint location = info.location;
    const GLsizei count = info.arraySize;
    const auto* f = static_cast<const GLfloat*>(data);
    const auto* i = static_cast<const GLint*>(data);
    const auto* u = static_cast<const GLuint*>(data);
    const int32_t components = info.components;
    if (info.kind != 0)
    {
        const bool isInt = info.kind == 1;
        switch (components)
        {
            case 1: isInt ? m_GL.glProgramUniform1iv(name, location, count, i) : m_GL.glProgramUniform1uiv(name, location, count, u); break;
            case 2: isInt ? m_GL.glProgramUniform2iv(name, location, count, i) : m_GL.glProgramUniform2uiv(name, location, count, u); break;
            case 3: isInt ? m_GL.glProgramUniform3iv(name, location, count, i) : m_GL.glProgramUniform3uiv(name, location, count, u); break;
            case 4: isInt ? m_GL.glProgramUniform4iv(name, location, count, i) : m_GL.glProgramUniform4uiv(name, location, count, u); break;
            default: break;
        }
        return;
    }
    switch (info.columns * 8 + components)
    {
        case 8 + 1: m_GL.glProgramUniform1fv(name, location, count, f); break;
        case 8 + 2: m_GL.glProgramUniform2fv(name, location, count, f); break;
        case 8 + 3: m_GL.glProgramUniform3fv(name, location, count, f); break;
        case 8 + 4: m_GL.glProgramUniform4fv(name, location, count, f); break;
        case 16 + 2: m_GL.glProgramUniformMatrix2fv(name, location, count, GL_FALSE, f); break;
        case 16 + 3: m_GL.glProgramUniformMatrix2x3fv(name, location, count, GL_FALSE, f); break;
        case 16 + 4: m_GL.glProgramUniformMatrix2x4fv(name, location, count, GL_FALSE, f); break;
        case 24 + 2: m_GL.glProgramUniformMatrix3x2fv(name, location, count, GL_FALSE, f); break;
        case 24 + 3: m_GL.glProgramUniformMatrix3fv(name, location, count, GL_FALSE, f); break;
        case 24 + 4: m_GL.glProgramUniformMatrix3x4fv(name, location, count, GL_FALSE, f); break;
        case 32 + 2: m_GL.glProgramUniformMatrix4x2fv(name, location, count, GL_FALSE, f); break;
        case 32 + 3: m_GL.glProgramUniformMatrix4x3fv(name, location, count, GL_FALSE, f); break;
        case 32 + 4: m_GL.glProgramUniformMatrix4fv(name, location, count, GL_FALSE, f); break;
        default: break; // a shape without a setter
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(int32_t count, const uint32_t* buffers, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                                 const uint32_t* offsets, const int32_t* bindings)
{
    if (buffers == nullptr || sizes == nullptr || offsets == nullptr || bindings == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        if (bindings[i] < 0)
            continue;
        auto found = m_ComputeConstantBuffers.find(buffers[i]);
        if (found == m_ComputeConstantBuffers.end())
            continue;
        DataBufferGLES*& buffer = found->second;
        if (i < 32 && (dirtyMask >> i & 1) && data != nullptr)
        {
            // Storage the GPU may still read, or too small, is exchanged rather than rewritten.
            if (buffer->IsInFlight() || buffer->GetSize() < sizes[i])
            {
                buffer->Release();
                buffer = GetDataBufferManager().Acquire(sizes[i], kUsageConstant, false);
                if (buffer == nullptr)
                {
                    m_ComputeConstantBuffers.erase(found);
                    continue;
                }
            }
            buffer->Upload(0, sizes[i], data + offsets[i]);
        }
        m_GL.BindUniformBuffer(bindings[i], buffer->GetName());
    }
}

void GfxDeviceGLES::UpdateComputeResources(const GfxComputeArgs* args)
{
    if (args == nullptr)
        return;
    for (const GfxComputeTexture& texture : args->textures)
    {
        if (texture.texture.m_ID == 0)
            continue;
        const TextureRecordGLES* record = FindTexture(texture.texture);
        if (record == nullptr)
            continue;
        m_State.barriers.AddIfNewer(record->lastWriteEpoch, kBarrierTextureFetch);
        m_State.BindTexture(m_GL, record->name, ComputeTextureTarget(texture.dimension), texture.unit, texture.samplerKey);
    }
    for (const GfxComputeBufferBind& buffer : args->buffers)
        BindComputeBuffer(buffer.buffer, buffer.binding, buffer.counterBinding, true, false);
    for (const GfxComputeWriteTarget& target : args->targets)
    {
        if (target.binding & 0x80000000u)
            BindImageTexture(TextureID{int32_t(target.id)}, int32_t(target.binding & 0x7FFFFFFFu), target.mipLevel);
        else
            BindComputeBuffer(target.id, target.binding, target.counterBinding, false, true);
    }
}

void GfxDeviceGLES::DispatchComputeProgram(GfxComputeProgram* program, int32_t x, int32_t y, int32_t z)
{
    if (program == nullptr)
        return;
    m_State.ApplyProgram(m_GL, program->name, false, 0, 0);
    m_State.barriers.nextMask = kBarrierMaskDispatch;
    m_State.barriers.FlushPending(m_GL);
    m_GL.DispatchCompute(GLuint(x), GLuint(y), GLuint(z));
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(GfxComputeProgram* program, uint32_t argsBuffer, uint32_t argsOffset)
{
    BufferGLES* arguments = program != nullptr && argsBuffer != 0 ? GetComputeBuffer(argsBuffer) : nullptr;
    DataBufferGLES* data = arguments != nullptr ? arguments->GetData() : nullptr;
    if (data == nullptr)
        return;
    m_State.ApplyProgram(m_GL, program->name, false, 0, 0);
    m_State.barriers.nextMask = kBarrierMaskDispatch;
    m_State.barriers.FlushPending(m_GL);
    m_GL.DispatchComputeIndirect(data->GetName(), argsOffset);
}
