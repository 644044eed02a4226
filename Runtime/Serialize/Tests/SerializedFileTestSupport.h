#pragma once
// Byte layouts of serialized files written out value by value in the tests, and a
// memory reader the file can take over.
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/File/CacheReaderBase.h"
#include "Runtime/File/SerializedFile.h"
#include "Runtime/Memory/MemoryMacros.h"

struct ByteLayout
{
    std::vector<uint8_t> bytes;
    bool big = false;

    ByteLayout& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    ByteLayout& u16(uint16_t v) { return Put(v, 2); }
    ByteLayout& u32(uint32_t v) { return Put(v, 4); }
    ByteLayout& u64(uint64_t v) { return Put(v, 8); }
    ByteLayout& be32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back(uint8_t(v >> s));
        return *this;
    }
    ByteLayout& str(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    ByteLayout& zeros(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    ByteLayout& append(const ByteLayout& other)
    {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
    size_t size() const { return bytes.size(); }

private:
    ByteLayout& Put(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(uint8_t(v >> (8 * (big ? width - 1 - i : i))));
        return *this;
    }
};

// Bytes in memory as one block, under a path name of the caller's choice.
class VectorCacheReader : public CacheReaderBase
{
public:
    VectorCacheReader(std::vector<uint8_t> data, const char* path, uint64_t reportedLength = 0)
        : m_Data(std::move(data)), m_Path(path), m_Length(reportedLength ? reportedLength : m_Data.size())
    {
    }
    void DirectRead(void* buffer, uint64_t position, uint64_t size) override
    {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        for (uint64_t i = 0; i < size; ++i)
            out[i] = position + i < m_Data.size() ? m_Data[position + i] : 0;
    }
    void LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end) override
    {
        static uint8_t empty[1];
        bool valid = block == 0 && !m_Data.empty();
        *begin = valid ? m_Data.data() : empty;
        *end = valid ? m_Data.data() + m_Data.size() : empty;
    }
    void UnlockCacheBlock(int32_t) override {}
    size_t GetCacheSize() const override { return m_Data.size() + 1; }
    core::string GetPathName() const override { return core::string(m_Path.c_str()); }
    uint64_t GetFileLength() const override { return m_Length; }

private:
    std::vector<uint8_t> m_Data;
    std::string m_Path;
    uint64_t m_Length;
};

// Opens bytes as a serialized file; the file is dropped when it fails.
inline int OpenSerializedBytes(const std::vector<uint8_t>& bytes, SerializedFile*& file, const char* path = "memory.assets", uint32_t flags = 0, uint64_t reportedLength = 0)
{
    file = VX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    int result = file->ReadHeaderAndMetadata(VX_NEW(VectorCacheReader, kMemSerialization, bytes, path, reportedLength), nullptr, flags, 0, -1);
    if (result != 0)
    {
        file->DropReference();
        file = nullptr;
    }
    return result;
}
