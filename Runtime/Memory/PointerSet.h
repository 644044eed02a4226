#pragma once
// An open-addressed set of block addresses kept in system-heap memory, for the
// blocks an allocator must own without a faster record of them. Not locked:
// the owner serialises every call.
#include <cstddef>
#include <cstdint>
#include <cstring>

template <class LLAlloc>
class PointerSet
{
public:
    PointerSet() = default;
    PointerSet(const PointerSet&) = delete;
    PointerSet& operator=(const PointerSet&) = delete;
    ~PointerSet() { Release(); }

    bool Contains(uintptr_t p) const
    {
        if (m_Count == 0)
            return false;
        for (size_t i = Home(p);; i = (i + 1) & (m_Capacity - 1))
        {
            if (m_Slots[i] == p)
                return true;
            if (m_Slots[i] == kEmpty)
                return false;
        }
    }

    // False when the set could not grow; the set is unchanged then.
    bool Insert(uintptr_t p)
    {
        if ((m_Used + 1) * 4 > m_Capacity * 3 && !Rehash(m_Count + 1))
            return false;
        size_t i = Home(p);
        while (m_Slots[i] != kEmpty && m_Slots[i] != kErased)
            i = (i + 1) & (m_Capacity - 1);
        m_Used += m_Slots[i] == kEmpty;
        m_Slots[i] = p;
        ++m_Count;
        return true;
    }

    bool Erase(uintptr_t p)
    {
        if (m_Count == 0)
            return false;
        for (size_t i = Home(p);; i = (i + 1) & (m_Capacity - 1))
        {
            if (m_Slots[i] == kEmpty)
                return false;
            if (m_Slots[i] != p)
                continue;
            m_Slots[i] = kErased;
            // The storage goes back as soon as nothing is left in it.
            if (--m_Count == 0)
                Release();
            return true;
        }
    }

    size_t Size() const { return m_Count; }
    size_t StorageBytes() const { return m_Capacity * sizeof(uintptr_t); }

private:
    // Block addresses are at least 4-aligned, so these never clash with a member.
    static constexpr uintptr_t kEmpty = 0, kErased = 1;
    static constexpr size_t kMinCapacity = 64;

    size_t Home(uintptr_t p) const { return size_t(((p >> 4) * 0x9E3779B97F4A7C15ull) >> 32) & (m_Capacity - 1); }

    bool Rehash(size_t needed)
    {
        size_t capacity = kMinCapacity;
        while (needed * 2 > capacity)
            capacity *= 2;
        auto* slots = static_cast<uintptr_t*>(LLAlloc::Malloc(capacity * sizeof(uintptr_t)));
        if (!slots)
            return false;
        memset(slots, 0, capacity * sizeof(uintptr_t));
        uintptr_t* old = m_Slots;
        const size_t oldCapacity = m_Capacity;
        m_Slots = slots;
        m_Capacity = capacity;
        m_Used = m_Count;
        for (size_t i = 0; i < oldCapacity; ++i)
        {
            if (old[i] == kEmpty || old[i] == kErased)
                continue;
            size_t j = Home(old[i]);
            while (slots[j] != kEmpty)
                j = (j + 1) & (capacity - 1);
            slots[j] = old[i];
        }
        if (old)
            LLAlloc::Free(old, oldCapacity * sizeof(uintptr_t));
        return true;
    }

    void Release()
    {
        if (m_Slots)
            LLAlloc::Free(m_Slots, StorageBytes());
        m_Slots = nullptr;
        m_Capacity = 0;
        m_Used = 0;
        m_Count = 0;
    }

    uintptr_t* m_Slots = nullptr;
    size_t m_Capacity = 0; // a power of two, or 0
    size_t m_Used = 0;     // members and erased marks
    size_t m_Count = 0;
};
