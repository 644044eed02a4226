#pragma once
// The OpenGL ES device's shader constant buffers: CPU shadows written by the device, uploaded to
// pooled GL buffers only when a byte changed, and bound to their uniform-buffer binding points
// before a draw. A buffer may be linked to a left- and a right-eye buffer for stereo drawing.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class DataBufferGLES;
class GLWrapperGLES;

struct ConstantBufferGLES
{
    ConstantBufferGLES* left = nullptr;
    ConstantBufferGLES* right = nullptr;
    uint8_t* shadow = nullptr;
    DataBufferGLES* data = nullptr;
    int16_t binding = -1;
    bool dirty = true;
    bool reportedOverrun = false; // a refused write is reported once per buffer
};

class ConstantBufferList
{
public:
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;
    // The id in the low 32 bits, the size in bytes in the high 32 bits.
    static uint64_t MakeKey(uint32_t id, uint32_t size) { return MakeConstantBufferKey(id, size); }

    ConstantBufferList() = default;
    ~ConstantBufferList() { Clear(); }
    ConstantBufferList(const ConstantBufferList&) = delete;
    ConstantBufferList& operator=(const ConstantBufferList&) = delete;

    // Data may be null: a new shadow is then zeroed and an existing one kept.
    uint32_t FindOrCreate(uint64_t key, const void* data, uint32_t length);
    uint32_t FindIndex(uint64_t key) const;
    void SetBinding(int32_t index, int32_t binding);
    void MoveBinding(int32_t from, int32_t to);
    void ResetBindings();
    // A write that does not fit inside the buffer is refused.
    void Write(uint32_t index, uint32_t offset, const void* data, uint32_t length);
    void LinkStereo(uint32_t id, uint32_t leftId, uint32_t rightId, uint32_t size);
    // Eye 0 or 1 draws the linked buffers in place of their owners; 2 draws every buffer itself.
    void UploadAndBind(GLWrapperGLES& gl, int32_t eye, bool linkedOnly);
    void RecordUse();
    void Clear();

    size_t GetCount() const { return m_Entries.size(); }
    const ConstantBufferGLES& GetRecord(uint32_t index) const { return *m_Entries[index].record; }
    uint32_t GetRecordSize(uint32_t index) const { return SizeOf(m_Entries[index].key); }

private:
    struct Entry
    {
        uint64_t key;
        ConstantBufferGLES* record;
    };
    static uint32_t SizeOf(uint64_t key) { return uint32_t(key >> 32); }
    ConstantBufferGLES* Find(uint64_t key) const;
    std::vector<Entry> m_Entries;
};
