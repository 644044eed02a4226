#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr int32_t kConstantBufferUsage = 8;
}

uint32_t ConstantBufferList::FindOrCreate(uint64_t key, const void* data, uint32_t length)
{
    const uint32_t size = SizeOf(key);
    const uint32_t copied = data != nullptr ? std::min(length, size) : 0;
    const uint32_t found = FindIndex(key);
    if (found != kNotFound)
    {
        ConstantBufferGLES& record = *m_Entries[found].record;
        if (copied != 0)
            std::memcpy(record.shadow, data, copied);
        record.dirty = true;
        return found;
    }
    auto* record = VX_NEW(ConstantBufferGLES, kMemGfxDevice);
    record->shadow = static_cast<uint8_t*>(VX_MALLOC(kMemGfxDevice, size != 0 ? size : 1));
    std::memset(record->shadow, 0, size);
    if (copied != 0)
        std::memcpy(record->shadow, data, copied);
    record->data = GetDataBufferManager().Acquire(size, kConstantBufferUsage, false);
    m_Entries.push_back({key, record});
    return static_cast<uint32_t>(m_Entries.size() - 1);
}

uint32_t ConstantBufferList::FindIndex(uint64_t key) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].key == key)
            return static_cast<uint32_t>(i);
    return kNotFound;
}

ConstantBufferGLES* ConstantBufferList::Find(uint64_t key) const
{
    const uint32_t index = FindIndex(key);
    return index != kNotFound ? m_Entries[index].record : nullptr;
}

void ConstantBufferList::SetBinding(int32_t index, int32_t binding)
{
    if (index >= 0 && binding >= 0 && size_t(index) < m_Entries.size())
        m_Entries[index].record->binding = static_cast<int16_t>(binding);
}

void ConstantBufferList::MoveBinding(int32_t from, int32_t to)
{
    if (from < 0 || to < 0 || size_t(from) >= m_Entries.size() || size_t(to) >= m_Entries.size())
        return;
    m_Entries[to].record->binding = m_Entries[from].record->binding;
    m_Entries[from].record->binding = -1;
}

void ConstantBufferList::ResetBindings()
{
    for (Entry& entry : m_Entries)
        entry.record->binding = -1;
}

void ConstantBufferList::Write(uint32_t index, uint32_t offset, const void* data, uint32_t length)
{
    if (index >= m_Entries.size())
        return;
    const Entry& entry = m_Entries[index];
    ConstantBufferGLES& record = *entry.record;
    if (uint64_t(offset) + length > SizeOf(entry.key))
    {
        if (!record.reportedOverrun)
            ErrorString("A constant buffer write past the end of the buffer was refused.");
        record.reportedOverrun = true;
        return;
    }
    uint8_t* target = record.shadow + offset;
    if (length == 4)
    {
        uint32_t word, wanted;
        std::memcpy(&word, target, 4);
        std::memcpy(&wanted, data, 4);
        if (word == wanted)
            return;
        std::memcpy(target, &wanted, 4);
    }
    else
    {
        if (std::memcmp(target, data, length) == 0)
            return;
        std::memcpy(target, data, length);
    }
    record.dirty = true;
}

void ConstantBufferList::LinkStereo(uint32_t id, uint32_t leftId, uint32_t rightId, uint32_t size)
{
    ConstantBufferGLES* owner = Find(MakeKey(id, size));
    if (owner == nullptr)
        return;
    owner->left = Find(MakeKey(leftId, size));
    owner->right = Find(MakeKey(rightId, size));
}

void ConstantBufferList::UploadAndBind(GLWrapperGLES& gl, int32_t eye, bool linkedOnly)
{
    for (const Entry& entry : m_Entries)
    {
        ConstantBufferGLES* q = entry.record;
        ConstantBufferGLES* r = q;
        if (eye == 0 || eye == 1)
        {
            if (linkedOnly && q->left == q->right)
                continue;
            ConstantBufferGLES* link = eye == 0 ? q->left : q->right;
            r = link != nullptr ? link : q;
        }
        const uint32_t size = SizeOf(entry.key);
        if (r->dirty)
        {
            // The GPU may still read the old storage: never overwrite it, take another.
            if (r->data != nullptr && r->data->IsInFlight())
            {
                r->data->Release();
                r->data = GetDataBufferManager().Acquire(size, kConstantBufferUsage, false);
            }
            if (r->data != nullptr)
                r->data->Upload(0, size, r->shadow);
            r->dirty = false;
        }
        if (q->binding >= 0 && r->data != nullptr)
            gl.BindUniformBuffer(q->binding, r->data->GetName());
    }
}

void ConstantBufferList::RecordUse()
{
    for (const Entry& entry : m_Entries)
        if (entry.record->data != nullptr && entry.record->binding >= 0)
            entry.record->data->RecordUse();
}

void ConstantBufferList::Clear()
{
    for (Entry& entry : m_Entries)
    {
        VX_FREE(kMemGfxDevice, entry.record->shadow);
        if (entry.record->data != nullptr)
            entry.record->data->Release();
        VX_DELETE(entry.record, kMemGfxDevice);
    }
    m_Entries.clear();
}
