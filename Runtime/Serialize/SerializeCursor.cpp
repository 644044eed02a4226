#include "Runtime/Serialize/SerializeCursor.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"

void MemoryReadCursor::ReportOutOfBounds()
{
    if (m_Failed)
        return;
    m_Failed = true;
    // Every later read takes the slow path and gives zeros.
    m_Size = 0;
    core::string message("The file '");
    message.append(m_PathName);
    message.append("' is corrupted! Remove it and launch vexal again!\n[Position out of bounds!]");
    ErrorString(message.c_str());
}

void MemoryReadCursor::ReadSlow(void* buffer, size_t size)
{
    if (size == 0)
        return; // an empty array's buffer may be null
    // Once failed, every read gives zeros so a damaged file never yields stray bytes.
    if (m_Failed || m_Offset > m_Size || size > m_Size - m_Offset)
    {
        ReportOutOfBounds();
        std::memset(buffer, 0, size);
        return;
    }
    std::memcpy(buffer, m_Data + m_Offset, size);
    m_Offset += size;
}

void MemoryWriteCursor::WriteSlow(const void* data, size_t size)
{
    size_t needed = m_Size + size;
    size_t capacity = m_Capacity < 64 ? 64 : m_Capacity;
    while (capacity < needed)
        capacity *= 2;
    m_Output->resize_uninitialized(capacity);
    m_Capacity = capacity;
    if (size != 0)
        std::memcpy(m_Output->data() + m_Size, data, size);
    m_Size = needed;
}
