#include "Runtime/BaseClasses/ConstantString.h"
#include <cstring>
#include <new>
#include "Runtime/Memory/MemoryMacros.h"

Slot<ConstantString::CommonStringLookup> gCommonStringLookup("CommonStringLookup", SlotUse::kOptional);

ConstantString::ConstantString(const ConstantString& other) : m_Text(other.m_Text), m_Heap(other.m_Heap)
{
    if (m_Heap)
        m_Heap->refCount.fetch_add(1, std::memory_order_relaxed);
}

ConstantString& ConstantString::operator=(const ConstantString& other)
{
    if (this != &other)
    {
        if (other.m_Heap)
            other.m_Heap->refCount.fetch_add(1, std::memory_order_relaxed);
        Release();
        m_Text = other.m_Text;
        m_Heap = other.m_Heap;
    }
    return *this;
}

void ConstantString::Release()
{
    if (m_Heap && m_Heap->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemLabelId label = m_Heap->label;
        m_Heap->~HeapHeader();
        MemFree(m_Heap, label);
    }
    m_Heap = nullptr;
}

void ConstantString::clear()
{
    Release();
    m_Text = "";
}

void ConstantString::assign(const char* text, MemLabelId label)
{
    if (text == nullptr || text[0] == 0)
    {
        clear();
        return;
    }
    if (ConstantString::CommonStringLookup* lookup = gCommonStringLookup.Get())
        if (const char* common = lookup(text))
        {
            clear();
            m_Text = common;
            return;
        }
    size_t length = std::strlen(text);
    void* memory = VX_MALLOC(label, sizeof(HeapHeader) + length + 1);
    if (memory == nullptr)
        return; // the memory manager has reported it; keep the old text
    HeapHeader* header = new (memory) HeapHeader{{1}, label};
    char* chars = reinterpret_cast<char*>(header + 1);
    std::memcpy(chars, text, length + 1);
    clear();
    m_Heap = header;
    m_Text = chars;
}
