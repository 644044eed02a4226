#pragma once
// Byte cursors the binary transfer back ends read and write through: one contiguous range,
// plain copies on the fast path, zeros and a failed mark once a read leaves the range.
// The back ends use only Read/ReadAt/ReadDirect/Skip/Align/Get-SetPosition and
// Write/WriteDirect/Align/GetPosition, so a block-cached cursor with the same operations
// can take their place by changing the two typedefs at the bottom.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Utilities/DynamicArray.h"

// A file may hold any byte where a bool is stored, and loading a byte other than 0 or 1 as a
// bool is undefined: every reader of a stored bool takes it through here.
inline bool StoredByteAsBool(uint8_t byte) { return byte != 0; }

class MemoryReadCursor
{
public:
    MemoryReadCursor() = default;

    // A view of [data, data + size) that starts at absolute stream position `basePosition`.
    void Init(const void* data, size_t size, size_t basePosition = 0, const char* pathName = "none")
    {
        m_Data = static_cast<const uint8_t*>(data);
        m_Size = size;
        m_Offset = 0;
        m_BasePosition = basePosition;
        m_PathName = pathName;
        m_Failed = false;
    }

    size_t GetPosition() const { return m_BasePosition + m_Offset; }
    size_t GetStreamBegin() const { return m_BasePosition; }
    size_t GetStreamEnd() const { return m_BasePosition + m_Size; }
    // Bytes left between the cursor and the end of the range (0 once past it).
    size_t GetRemaining() const { return m_Offset < m_Size ? m_Size - m_Offset : 0; }
    bool HasFailed() const { return m_Failed; }

    void SetPosition(size_t position)
    {
        if (position < m_BasePosition)
        {
            ReportOutOfBounds();
            return;
        }
        m_Offset = position - m_BasePosition;
    }

    template <class T>
    void Read(T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            if (m_Offset + 1 <= m_Size) [[likely]]
                value = StoredByteAsBool(m_Data[m_Offset++]);
            else
            {
                uint8_t byte;
                ReadSlow(&byte, 1);
                value = StoredByteAsBool(byte);
            }
        }
        else if (m_Offset + sizeof(T) <= m_Size) [[likely]]
        {
            std::memcpy(&value, m_Data + m_Offset, sizeof(T));
            m_Offset += sizeof(T);
        }
        else
            ReadSlow(&value, sizeof(T));
    }

    void ReadDirect(void* buffer, size_t size)
    {
        if (m_Offset + size <= m_Size && m_Offset + size >= m_Offset) [[likely]]
        {
            if (size != 0) // an empty read may come with no buffer, or before any data
                std::memcpy(buffer, m_Data + m_Offset, size);
            m_Offset += size;
        }
        else
            ReadSlow(buffer, size);
    }

    template <class T>
    void ReadAt(size_t position, T& value)
    {
        SetPosition(position);
        Read(value);
    }

    void Skip(size_t count) { m_Offset += count; }
    void Align() { m_Offset = ((GetPosition() + 3) & ~size_t(3)) - m_BasePosition; }

    // The bytes [position, position + size) where they lie, or null when not all are in the range.
    const uint8_t* DataAt(size_t position, size_t size) const
    {
        if (position < m_BasePosition || position - m_BasePosition > m_Size || size > m_Size - (position - m_BasePosition))
            return nullptr;
        return m_Data + (position - m_BasePosition);
    }

    // Marks the data damaged the way an out-of-range read does (a count that cannot fit).
    void ReportCorrupted() { ReportOutOfBounds(); }

private:
    // The slow paths are inline and call out only with values, never the cursor's address, so
    // a cursor that a reader keeps on its stack can stay in registers through a loop of reads.
    // A read the fast path refuses runs past the range (or is empty): it gives zeros.
    void ReadSlow(void* buffer, size_t size)
    {
        if (size == 0)
            return; // an empty array's buffer may be null
        ZeroAndLog(buffer, size, m_Failed ? nullptr : m_PathName);
        m_Failed = true;
        m_Size = 0;
    }
    void ReportOutOfBounds()
    {
        if (m_Failed)
            return;
        ZeroAndLog(nullptr, 0, m_PathName);
        m_Failed = true;
        // Every later read takes the slow path and gives zeros.
        m_Size = 0;
    }
    // Zeros the buffer and, given the file's path, logs it as corrupted.
    static void ZeroAndLog(void* buffer, size_t size, const char* pathName);

    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Offset = 0;
    size_t m_BasePosition = 0;
    const char* m_PathName = "none";
    bool m_Failed = false;
};

// Appends to a caller-owned byte array; the array's size is set by CompleteWriting.
class MemoryWriteCursor
{
public:
    MemoryWriteCursor() = default;
    MemoryWriteCursor(const MemoryWriteCursor&) = delete;
    MemoryWriteCursor& operator=(const MemoryWriteCursor&) = delete;

    // Writing continues after what the array already holds.
    void InitWrite(dynamic_array<uint8_t>& output)
    {
        m_Output = &output;
        m_Size = output.size();
        m_Capacity = m_Size;
    }

    size_t GetPosition() const { return m_Size; }

    template <class T>
    void Write(const T& value)
    {
        if (m_Size + sizeof(T) <= m_Capacity) [[likely]]
        {
            std::memcpy(m_Output->data() + m_Size, &value, sizeof(T));
            m_Size += sizeof(T);
        }
        else
            WriteSlow(&value, sizeof(T));
    }

    void WriteDirect(const void* data, size_t size)
    {
        if (m_Size + size <= m_Capacity) [[likely]]
        {
            if (size != 0)
                std::memcpy(m_Output->data() + m_Size, data, size);
            m_Size += size;
        }
        else
            WriteSlow(data, size);
    }

    void Align()
    {
        static const uint8_t kZeros[4] = {0, 0, 0, 0};
        WriteDirect(kZeros, (4 - (m_Size & 3)) & 3);
    }

    // Trims the array to what was written.
    void CompleteWriting()
    {
        if (m_Output)
            m_Output->resize_uninitialized(m_Size);
        m_Capacity = m_Size;
    }

private:
    void WriteSlow(const void* data, size_t size);

    dynamic_array<uint8_t>* m_Output = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};

typedef MemoryReadCursor TransferReadCursor;
typedef MemoryWriteCursor TransferWriteCursor;
