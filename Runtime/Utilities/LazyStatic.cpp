#include "Runtime/Utilities/LazyStatic.h"
#include <cstring>

void* LazyStatic::Create(LazyStatic& record, size_t size, Constructor* constructor)
{
    ReadWriteSpinLock::AutoWriteLock lock(record.m_Lock);
    void* object = record.m_Object.load(std::memory_order_acquire);
    if (!object)
    {
        void* memory = VX_MALLOC_ALIGNED(record.m_Label, size, record.m_Alignment);
        if (!memory)
            return nullptr; // reported by the memory manager; a later call may try again
        object = constructor(memory, record.m_Label);
        record.m_Object.store(object, std::memory_order_release);
    }
    return object;
}

static void CopyName(char (&target)[LazyStatic::kNameCapacity], const char* name)
{
    if (!name)
        name = "";
    const size_t length = strnlen(name, LazyStatic::kNameCapacity - 1);
    std::memcpy(target, name, length);
    target[length] = 0;
}

void LazyStatic::SetNames(LazyStatic& record, const char* areaName, const char* objectName)
{
    CopyName(record.m_AreaName, areaName);
    CopyName(record.m_ObjectName, objectName);
}
