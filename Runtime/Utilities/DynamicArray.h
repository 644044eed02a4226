#pragma once
// The engine's growable array: storage under the array's memory label, or a
// view of memory it does not own (external) until the first growth copies it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/ContainerMemory.h"

// How the shared growth code moves and copies elements that are not plain bytes.
struct DynamicArrayElementOps
{
    void (*relocate)(void* dst, void* src, size_t count);   // null: byte copy
    void (*copy)(void* dst, const void* src, size_t count); // null: byte copy
};

// The element-type-independent part of every dynamic_array.
struct dynamic_array_base
{
    enum
    {
        kExternalBit = 1
    };

    void* m_ptr;
    MemLabelId m_label;
    size_t m_size;
    size_t m_capacity; // capacity * 2, bit 0 set when the storage is not owned

    size_t capacity() const { return m_capacity >> 1; }
    bool owns_data() const { return (m_capacity & kExternalBit) == 0; }

    // New capacity: count when exact or at least double, else double.
    void reserve(size_t count, bool exact, size_t elementSize, size_t alignment, const DynamicArrayElementOps* ops = nullptr);
    // Sets the capacity exactly; may shrink (callers destroy cut elements first).
    void reallocate(size_t capacity, size_t elementSize, size_t alignment, const DynamicArrayElementOps* ops = nullptr);
    // 0 becomes 1, anything else doubles.
    void grow(size_t elementSize, size_t alignment, const DynamicArrayElementOps* ops = nullptr);
    void swap(dynamic_array_base& other);
    // Frees owned storage; the element destructors have already run.
    void free_storage();
};

template <typename T, size_t Align = alignof(T)>
class dynamic_array : private dynamic_array_base
{
    static constexpr bool kTrivial = std::is_trivially_copyable_v<T>;
    static constexpr bool kRelocatable = core::is_bitwise_relocatable<T>::value;
    static constexpr size_t kAlign = Align;

public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef size_t size_type;
    typedef T& reference;
    typedef const T& const_reference;

    dynamic_array() { Init(kMemDynamicArray); }
    explicit dynamic_array(MemLabelId label) { Init(label); }
    explicit dynamic_array(size_t count, MemLabelId label = kMemDynamicArray)
    {
        Init(label);
        resize_initialized(count);
    }
    dynamic_array(size_t count, const T& value, MemLabelId label = kMemDynamicArray)
    {
        Init(label);
        resize_filled(count, value);
    }
    dynamic_array(std::initializer_list<T> values, MemLabelId label = kMemDynamicArray)
    {
        Init(label);
        assign(values.begin(), values.end());
    }
    dynamic_array(const T* first, const T* last, MemLabelId label = kMemDynamicArray)
    {
        Init(label);
        assign(first, last);
    }
    // Same label, exact-size owned storage.
    dynamic_array(const dynamic_array& other) { copy_construct(other, other.m_label); }
    dynamic_array(const dynamic_array& other, MemLabelId label) { copy_construct(other, label); }
    dynamic_array(dynamic_array&& other) noexcept
    {
        Init(other.m_label);
        dynamic_array_base::swap(other);
    }
    ~dynamic_array() { Destroy(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (&other != this)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (&other == this)
            return *this;
        if (other.m_label == m_label)
        {
            clear_dealloc();
            dynamic_array_base::swap(other);
        }
        else
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(std::initializer_list<T> values)
    {
        assign(values.begin(), values.end());
        return *this;
    }

    // ---- access ----
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return dynamic_array_base::capacity(); }
    bool owns_data() const { return dynamic_array_base::owns_data(); }
    MemLabelId get_memory_label() const { return m_label; }
    T* data() { return static_cast<T*>(m_ptr); }
    const T* data() const { return static_cast<const T*>(m_ptr); }
    iterator begin() { return data(); }
    iterator end() { return data() + m_size; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[m_size - 1]; }
    const T& back() const { return data()[m_size - 1]; }

    // ---- growth ----
    void push_back(const T& value)
    {
        if (capacity() < m_size + 1)
        {
            // The value may live in our own storage, which growth frees.
            T copy(value);
            grow();
            new (data() + m_size) T(std::move(copy));
        }
        else
            new (data() + m_size) T(value);
        ++m_size;
    }
    void push_back(T&& value)
    {
        if (capacity() < m_size + 1)
        {
            T moved(std::move(value));
            grow();
            new (data() + m_size) T(std::move(moved));
        }
        else
            new (data() + m_size) T(std::move(value));
        ++m_size;
    }
    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (capacity() < m_size + 1)
        {
            if constexpr (sizeof...(Args) == 0)
                grow();
            else
            {
                T value(std::forward<Args>(args)...);
                grow();
                T* slot = new (data() + m_size) T(std::move(value));
                ++m_size;
                return *slot;
            }
        }
        T* slot = new (data() + m_size) T(std::forward<Args>(args)...);
        ++m_size;
        return *slot;
    }
    void pop_back()
    {
        --m_size;
        data()[m_size].~T();
    }

    // Below the current capacity nothing happens; exact takes the count as is.
    void reserve(size_t count, bool exact = true)
    {
        if (capacity() < count)
            dynamic_array_base::reserve(count, exact, sizeof(T), kAlign, Ops());
    }
    void shrink_to_fit()
    {
        if (owns_data() && capacity() != m_size)
            dynamic_array_base::reallocate(m_size, sizeof(T), kAlign, Ops());
    }
    // New elements are left as they are for plain types (constructed otherwise).
    void resize_uninitialized(size_t n)
    {
        if (capacity() < n)
            dynamic_array_base::reserve(n, true, sizeof(T), kAlign, Ops());
        if constexpr (kTrivial)
            m_size = n;
        else
            ResizeWith(n, [](T* p) { new (p) T(); });
    }
    // New elements zeroed (value-initialised for non-plain types).
    void resize_initialized(size_t n)
    {
        if (capacity() < n)
            dynamic_array_base::reserve(n, true, sizeof(T), kAlign, Ops());
        ResizeWith(n, [](T* p) { new (p) T(); });
    }
    void resize_filled(size_t n, const T& value)
    {
        if (capacity() < n)
        {
            T copy(value);
            dynamic_array_base::reserve(n, false, sizeof(T), kAlign, Ops());
            ResizeWith(n, [&copy](T* p) { new (p) T(copy); });
        }
        else
            ResizeWith(n, [&value](T* p) { new (p) T(value); });
    }
    void resize_initialized(size_t n, const T& value) { resize_filled(n, value); }

    // ---- whole-array changes ----
    void assign(const T* first, const T* last)
    {
        size_t count = size_t(last - first);
        if (first >= begin() && first < end())
        {
            // Our own elements: go through a copy so growth cannot free them.
            dynamic_array copy(first, last, m_label);
            swap_contents(copy);
            return;
        }
        DestroyRange(0, m_size);
        m_size = 0;
        if (!owns_data())
            Detach();
        if (capacity() < count)
            dynamic_array_base::reserve(count, true, sizeof(T), kAlign, Ops());
        CopyInto(data(), first, count);
        m_size = count;
    }
    // Views [first, last) without copying; the caller keeps it alive.
    void assign_external(T* first, T* last)
    {
        clear_dealloc();
        size_t count = size_t(last - first);
        m_ptr = first;
        m_size = count;
        m_capacity = (count << 1) | kExternalBit;
    }
    void assign_external(T* first, size_t count) { assign_external(first, first + count); }

    iterator insert(iterator position, const T* first, const T* last)
    {
        size_t index = size_t(position - begin());
        size_t count = size_t(last - first);
        if (count == 0)
            return begin() + index;
        if (first < end() && last > begin())
        {
            dynamic_array copy(first, last, kMemTempAlloc);
            return insert(begin() + index, copy.begin(), copy.end());
        }
        if (!owns_data() || capacity() < m_size + count)
            dynamic_array_base::reserve(m_size + count, false, sizeof(T), kAlign, Ops());
        OpenGap(index, count);
        CopyInto(data() + index, first, count);
        m_size += count;
        return begin() + index;
    }
    iterator insert(iterator position, const T& value)
    {
        size_t index = size_t(position - begin());
        if (!owns_data() || capacity() < m_size + 1 || (&value >= begin() && &value < end()))
        {
            T copy(value);
            if (!owns_data() || capacity() < m_size + 1)
                dynamic_array_base::reserve(m_size + 1, false, sizeof(T), kAlign, Ops());
            OpenGap(index, 1);
            new (data() + index) T(std::move(copy));
        }
        else
        {
            OpenGap(index, 1);
            new (data() + index) T(value);
        }
        ++m_size;
        return begin() + index;
    }
    iterator erase(iterator first, iterator last)
    {
        size_t index = size_t(first - begin());
        size_t count = size_t(last - first);
        if (count == 0)
            return first;
        if (!owns_data())
            Detach();
        T* p = data();
        if constexpr (kRelocatable)
        {
            DestroyRange(index, index + count);
            std::memmove(static_cast<void*>(p + index), p + index + count, (m_size - index - count) * sizeof(T));
        }
        else
        {
            for (size_t i = index; i + count < m_size; ++i)
                p[i] = std::move(p[i + count]);
            DestroyRange(m_size - count, m_size);
        }
        m_size -= count;
        return begin() + index;
    }
    iterator erase(iterator position) { return erase(position, position + 1); }
    // Removes one element by moving the last one into its place.
    void erase_swap_back(iterator position)
    {
        if (!owns_data())
        {
            size_t index = size_t(position - begin());
            Detach();
            position = begin() + index;
        }
        T* last = end() - 1;
        if (position != last)
            *position = std::move(*last);
        pop_back();
    }

    void clear()
    {
        DestroyRange(0, m_size);
        m_size = 0;
        if (!owns_data())
        {
            m_ptr = nullptr;
            m_capacity = 0;
        }
    }
    // Frees owned storage; pointer, size and capacity become 0.
    void clear_dealloc()
    {
        Destroy();
        m_ptr = nullptr;
        m_size = 0;
        m_capacity = 0;
    }
    // Exchanges storage, size, capacity and label.
    void swap(dynamic_array& other) { dynamic_array_base::swap(other); }
    // Moves owned storage over to another label.
    void set_memory_label(MemLabelId label)
    {
        if (label == m_label)
            return;
        if (m_ptr != nullptr && owns_data())
        {
            dynamic_array moved(label);
            moved.reserve(m_size);
            for (size_t i = 0; i < m_size; ++i)
                new (moved.data() + i) T(std::move(data()[i]));
            moved.m_size = m_size;
            swap(moved);
        }
        else
            m_label = label;
    }

private:
    static const DynamicArrayElementOps* Ops()
    {
        if constexpr (kTrivial)
            return nullptr;
        else
        {
            static const DynamicArrayElementOps ops = {
                kRelocatable ? nullptr : &RelocateElements,
                &CopyElements,
            };
            return &ops;
        }
    }
    static void RelocateElements(void* dst, void* src, size_t count)
    {
        T* d = static_cast<T*>(dst);
        T* s = static_cast<T*>(src);
        for (size_t i = 0; i < count; ++i)
        {
            new (d + i) T(std::move(s[i]));
            s[i].~T();
        }
    }
    static void CopyElements(void* dst, const void* src, size_t count)
    {
        T* d = static_cast<T*>(dst);
        const T* s = static_cast<const T*>(src);
        for (size_t i = 0; i < count; ++i)
            new (d + i) T(s[i]);
    }

    void Init(MemLabelId label)
    {
        m_ptr = nullptr;
        m_label = label;
        m_size = 0;
        m_capacity = 0;
    }
    void copy_construct(const dynamic_array& other, MemLabelId label)
    {
        Init(label);
        if (other.m_size == 0)
            return;
        dynamic_array_base::reallocate(other.m_size, sizeof(T), kAlign, Ops());
        CopyInto(data(), other.data(), other.m_size);
        m_size = other.m_size;
    }
    // Frees owned storage; external storage is left alone.
    void Destroy()
    {
        if (owns_data())
        {
            DestroyRange(0, m_size);
            free_storage();
        }
        m_ptr = nullptr;
    }
    void grow() { dynamic_array_base::grow(sizeof(T), kAlign, Ops()); }
    // External storage becomes an owned copy of the same capacity.
    void Detach()
    {
        if (!owns_data())
            dynamic_array_base::reallocate(capacity(), sizeof(T), kAlign, Ops());
    }
    void swap_contents(dynamic_array& other)
    {
        MemLabelId label = m_label;
        dynamic_array_base::swap(other);
        if (!(m_label == label))
            set_memory_label(label);
    }
    void DestroyRange(size_t from, size_t to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            if (owns_data())
            {
                for (size_t i = from; i < to; ++i)
                    data()[i].~T();
            }
        }
    }
    static void CopyInto(T* dst, const T* src, size_t count)
    {
        if constexpr (kTrivial)
        {
            if (count != 0)
                std::memcpy(static_cast<void*>(dst), src, count * sizeof(T));
        }
        else
            CopyElements(dst, src, count);
    }
    // Moves elements [index, size) up by count, leaving raw slots behind.
    void OpenGap(size_t index, size_t count)
    {
        T* p = data();
        if constexpr (kRelocatable)
            std::memmove(static_cast<void*>(p + index + count), p + index, (m_size - index) * sizeof(T));
        else
        {
            for (size_t i = m_size; i-- > index;)
            {
                new (p + i + count) T(std::move(p[i]));
                p[i].~T();
            }
        }
    }
    template <typename Construct>
    void ResizeWith(size_t n, Construct construct)
    {
        if (!owns_data())
            Detach();
        if (n < m_size)
            DestroyRange(n, m_size);
        else
        {
            T* p = data();
            for (size_t i = m_size; i < n; ++i)
                construct(p + i);
        }
        m_size = n;
    }
};

// A small sorted set of ints (storage from operator new).
class SortedIntVector
{
public:
    SortedIntVector() = default;
    SortedIntVector(const SortedIntVector& other);
    SortedIntVector& operator=(const SortedIntVector& other);
    ~SortedIntVector();

    // (position, inserted): an existing value gives its position and false.
    std::pair<size_t, bool> Insert(int value);
    bool Contains(int value) const;
    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity; }
    bool empty() const { return m_Size == 0; }
    const int* begin() const { return m_Data; }
    const int* end() const { return m_Data + m_Size; }
    int operator[](size_t i) const { return m_Data[i]; }

private:
    int* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
