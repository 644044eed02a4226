#include "Runtime/Utilities/DynamicArray.h"
#include <algorithm>

void dynamic_array_base::reserve(size_t count, bool exact, size_t elementSize, size_t alignment, const DynamicArrayElementOps* ops)
{
    size_t old = capacity();
    size_t doubled = old * 2;
    reallocate(exact || count >= doubled ? count : doubled, elementSize, alignment, ops);
}

void dynamic_array_base::grow(size_t elementSize, size_t alignment, const DynamicArrayElementOps* ops)
{
    size_t old = capacity();
    reallocate(old == 0 ? 1 : old * 2, elementSize, alignment, ops);
}

void dynamic_array_base::reallocate(size_t newCapacity, size_t elementSize, size_t alignment, const DynamicArrayElementOps* ops)
{
    if (newCapacity > (~size_t(0) >> 1))
        ContainerAllocationFailed(~size_t(0), m_label);
    size_t keep = std::min(m_size, newCapacity);

    if (newCapacity == 0)
    {
        free_storage();
        m_ptr = nullptr;
        m_size = 0;
        m_capacity = 0;
        return;
    }

    size_t bytes = ContainerByteSize(newCapacity, elementSize, 0, m_label);
    if (owns_data())
    {
        if (ops == nullptr || ops->relocate == nullptr)
            m_ptr = ContainerRealloc(m_ptr, bytes, alignment, m_label, __FILE__, __LINE__);
        else
        {
            void* p = ContainerAlloc(bytes, alignment, m_label, __FILE__, __LINE__);
            if (m_ptr != nullptr)
            {
                ops->relocate(p, m_ptr, keep);
                ContainerFree(m_ptr, m_label);
            }
            m_ptr = p;
        }
    }
    else
    {
        // External storage is never touched: copy what we view into a block of our own.
        void* p = ContainerAlloc(bytes, alignment, m_label, __FILE__, __LINE__);
        if (ops != nullptr && ops->copy != nullptr)
            ops->copy(p, m_ptr, keep);
        else if (keep != 0)
            std::memcpy(p, m_ptr, keep * elementSize);
        m_ptr = p;
    }
    m_size = keep;
    m_capacity = newCapacity << 1;
}

void dynamic_array_base::swap(dynamic_array_base& other)
{
    std::swap(m_ptr, other.m_ptr);
    std::swap(m_label, other.m_label);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}

void dynamic_array_base::free_storage()
{
    if (m_ptr != nullptr && owns_data())
        ContainerFree(m_ptr, m_label);
}

SortedIntVector::SortedIntVector(const SortedIntVector& other)
{
    *this = other;
}

SortedIntVector& SortedIntVector::operator=(const SortedIntVector& other)
{
    if (&other == this)
        return *this;
    ::operator delete(m_Data);
    m_Data = nullptr;
    m_Size = m_Capacity = 0;
    if (other.m_Size != 0)
    {
        m_Data = static_cast<int*>(::operator new(other.m_Size * sizeof(int)));
        std::memcpy(m_Data, other.m_Data, other.m_Size * sizeof(int));
        m_Size = m_Capacity = other.m_Size;
    }
    return *this;
}

SortedIntVector::~SortedIntVector()
{
    ::operator delete(m_Data);
}

std::pair<size_t, bool> SortedIntVector::Insert(int value)
{
    int* at = std::lower_bound(m_Data, m_Data + m_Size, value);
    size_t position = size_t(at - m_Data);
    if (position < m_Size && *at == value)
        return {position, false};
    if (m_Size == m_Capacity)
    {
        size_t newCapacity = std::max(m_Capacity * 2, m_Size + 1);
        int* p = static_cast<int*>(::operator new(newCapacity * sizeof(int)));
        if (m_Size != 0)
            std::memcpy(p, m_Data, m_Size * sizeof(int));
        ::operator delete(m_Data);
        m_Data = p;
        m_Capacity = newCapacity;
    }
    std::memmove(m_Data + position + 1, m_Data + position, (m_Size - position) * sizeof(int));
    m_Data[position] = value;
    ++m_Size;
    return {position, true};
}

bool SortedIntVector::Contains(int value) const
{
    const int* at = std::lower_bound(m_Data, m_Data + m_Size, value);
    return at != m_Data + m_Size && *at == value;
}
