#pragma once
// Cursors over the block caches: one block stays locked, values inside it are
// plain copies, and only a value that crosses a block end takes the slow path.
// Every serialized field is read and written through them.
#include <cstdint>
#include <cstring>
#include "Runtime/File/CacheReaderBase.h"

class CacheCursorReader
{
public:
    CacheCursorReader() = default;
    CacheCursorReader(const CacheCursorReader&) = delete;
    CacheCursorReader& operator=(const CacheCursorReader&) = delete;

    // Reads [position, position + size) of the reader.
    void Init(CacheReaderBase& reader, uint64_t position, uint64_t size);
    void SetPosition(uint64_t position);
    uint64_t GetPosition() const { return uint64_t(m_Cursor - m_BlockBegin) + uint64_t(m_Block) * m_BlockSize; }

    // Up to one block.
    void Read(void* buffer, size_t size);
    // Any size; whole blocks skip the cache.
    void ReadDirect(void* buffer, uint64_t size);
    void Skip(uint64_t count)
    {
        if (m_Cursor <= m_BlockEnd && count <= uint64_t(m_BlockEnd - m_Cursor))
            m_Cursor += count;
        else
            SetPosition(GetPosition() + count);
    }
    // Rounds the offset inside the block up to a multiple of 4; the next read checks.
    void Align()
    {
        uintptr_t offset = uintptr_t(m_Cursor - m_BlockBegin);
        m_Cursor = m_BlockBegin + ((offset + 3) & ~uintptr_t(3));
    }
    // Unlocks the block; answers the final position.
    uint64_t End();

    // The cursor never lies before its block here; only the at-position forms can
    // put it there, and they check for it.
    template <typename T>
    void ReadValue(T& value)
    {
        if (m_Cursor + sizeof(T) <= m_BlockEnd)
        {
            std::memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            Read(&value, sizeof(T));
    }
    template <typename T>
    void ReadValueAt(uint64_t position, T& value)
    {
        m_Cursor = m_BlockBegin + (int64_t(position) - int64_t(m_Block) * int64_t(m_BlockSize));
        if (m_Cursor >= m_BlockBegin)
            ReadValue(value);
        else
            Read(&value, sizeof(T));
    }

    int8_t ReadInt8() { return Get<int8_t>(); }
    uint8_t ReadUInt8() { return Get<uint8_t>(); }
    int16_t ReadInt16() { return Get<int16_t>(); }
    uint16_t ReadUInt16() { return Get<uint16_t>(); }
    int32_t ReadInt32() { return Get<int32_t>(); }
    uint32_t ReadUInt32() { return Get<uint32_t>(); }
    int64_t ReadInt64() { return Get<int64_t>(); }
    uint64_t ReadUInt64() { return Get<uint64_t>(); }
    float ReadFloat() { return Get<float>(); }
    int8_t ReadInt8At(uint64_t p) { return GetAt<int8_t>(p); }
    uint8_t ReadUInt8At(uint64_t p) { return GetAt<uint8_t>(p); }
    int16_t ReadInt16At(uint64_t p) { return GetAt<int16_t>(p); }
    uint16_t ReadUInt16At(uint64_t p) { return GetAt<uint16_t>(p); }
    int32_t ReadInt32At(uint64_t p) { return GetAt<int32_t>(p); }
    uint32_t ReadUInt32At(uint64_t p) { return GetAt<uint32_t>(p); }
    int64_t ReadInt64At(uint64_t p) { return GetAt<int64_t>(p); }
    uint64_t ReadUInt64At(uint64_t p) { return GetAt<uint64_t>(p); }
    float ReadFloatAt(uint64_t p) { return GetAt<float>(p); }

    bool HasFailed() const { return m_Failed; }
    CacheReaderBase* GetReader() const { return m_Reader; }
    int32_t GetBlock() const { return m_Block; }
    uint64_t GetStreamBegin() const { return m_StreamBegin; }
    uint64_t GetStreamEnd() const { return m_StreamEnd; }

    // The serialized file's resource images, kept for the transfer back ends.
    void SetResourceImages(void* a, void* b, void* c)
    {
        m_ResourceImages[0] = a;
        m_ResourceImages[1] = b;
        m_ResourceImages[2] = c;
    }
    void* GetResourceImage(int index) const { return m_ResourceImages[index]; }

private:
    template <typename T>
    T Get()
    {
        T value;
        ReadValue(value);
        return value;
    }
    template <typename T>
    T GetAt(uint64_t position)
    {
        T value;
        ReadValueAt(position, value);
        return value;
    }
    // Logs and fails for each bound [position, position + size) breaks.
    void BoundsCheck(uint64_t position, uint64_t size);
    void ReportOutOfBounds();

    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockBegin = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Reader = nullptr;
    int32_t m_Block = -1;
    size_t m_BlockSize = 0;
    uint64_t m_StreamBegin = 0;
    uint64_t m_StreamEnd = 0;
    bool m_Failed = false;
    void* m_ResourceImages[3] = {nullptr, nullptr, nullptr};
};

class CacheCursorWriter
{
public:
    CacheCursorWriter() = default;
    CacheCursorWriter(const CacheCursorWriter&) = delete;
    CacheCursorWriter& operator=(const CacheCursorWriter&) = delete;

    void InitWrite(CacheWriterBase& writer);
    // Up to one block.
    void Write(const void* data, size_t size);
    void WriteDirect(const void* data, uint64_t size);
    template <typename T>
    void WriteValue(const T& value)
    {
        if (m_Cursor + sizeof(T) < m_BlockEnd)
        {
            std::memcpy(m_Cursor, &value, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            Write(&value, sizeof(T));
    }
    // Zero bytes up to the next multiple of 4 inside the block.
    void Align();
    uint64_t GetPosition() const { return uint64_t(m_Cursor - m_BlockBegin) + uint64_t(m_Block) * m_BlockSize; }
    // Unlocks the block and completes the writer at the position.
    bool CompleteWriting();

    CacheWriterBase* GetWriter() const { return m_Writer; }

private:
    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockBegin = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    int32_t m_Block = -1;
    size_t m_BlockSize = 0;
    CacheWriterBase* m_Writer = nullptr;
};
