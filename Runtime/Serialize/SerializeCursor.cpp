#include "Runtime/Serialize/SerializeCursor.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"

void MemoryReadCursor::ZeroAndLog(void* buffer, size_t size, const char* pathName)
{
    if (size != 0)
        std::memset(buffer, 0, size);
    if (pathName == nullptr)
        return;
    core::string message("The file '");
    message.append(pathName);
    message.append("' is corrupted! Remove it and launch vexal again!\n[Position out of bounds!]");
    ErrorString(message.c_str());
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
