#pragma once
// What relocatable constants are read with: the allocator a reading transfer takes their
// arrays and records from, self-relative pointers, and arrays kept as a count beside such a
// pointer, which every back end moves as "vector".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include "Runtime/Serialize/SerializeTypes.h"

// Memory of a constant's parts. No virtual destructor: allocators are members or locals of
// their owners, never deleted through this interface.
class BlobAllocator
{
public:
    BlobAllocator() = default;
    BlobAllocator(const BlobAllocator&) = delete;
    BlobAllocator& operator=(const BlobAllocator&) = delete;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;

protected:
    ~BlobAllocator() = default;
};

// The allocator the constant being transferred on this thread takes its parts from: set by
// the constant's owner for the transfer's duration, null outside one.
BlobAllocator* CurrentBlobAllocator();
class ScopedBlobAllocator
{
public:
    explicit ScopedBlobAllocator(BlobAllocator* allocator);
    ~ScopedBlobAllocator();
    ScopedBlobAllocator(const ScopedBlobAllocator&) = delete;
    ScopedBlobAllocator& operator=(const ScopedBlobAllocator&) = delete;

private:
    BlobAllocator* m_Previous;
};

// A pointer kept as the signed distance from the field to its target; 0 is none. Valid
// while the block holding field and target moves as a whole; never copy one field alone.
template <class T>
struct OffsetPtr
{
    int64_t m_Offset = 0;

    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    T* Get() const { return m_Offset ? reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + m_Offset) : nullptr; }
    void Set(T* target) { m_Offset = target ? reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this) : 0; }
    bool IsNull() const { return m_Offset == 0; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t i) const { return Get()[i]; }
};
static_assert(sizeof(OffsetPtr<int>) == 8, "offsets are 64-bit");

// A new T in the allocator: zero-filled, then default-constructed. Null when the allocator
// cannot give the memory.
template <class T>
T* ConstructInBlob(BlobAllocator& allocator, size_t alignment = alignof(T))
{
    void* memory = allocator.Allocate(sizeof(T), alignment);
    if (!memory)
        return nullptr;
    std::memset(memory, 0, sizeof(T));
    return new (memory) T();
}

// One array of a constant: its count (which may be shared with other arrays) and its
// pointer. A read replaces the elements with `count` new ones from the allocator, each
// zero-filled and then default-constructed.
template <class T, size_t Alignment>
struct BlobArray
{
    uint32_t* count;
    OffsetPtr<T>* pointer;
    BlobAllocator* allocator;
    uint32_t capacity; // elements actually held

    size_t size() const { return pointer->Get() ? *count : 0; }
    T* data() { return pointer->Get(); }
    T& operator[](size_t i) { return (*pointer)[i]; }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
};

template <size_t Alignment, class T>
BlobArray<T, Alignment> MakeBlobArray(uint32_t& count, OffsetPtr<T>& pointer)
{
    return BlobArray<T, Alignment>{&count, &pointer, CurrentBlobAllocator(), pointer.Get() ? count : 0};
}

template <class T, size_t Alignment>
void SerializeResizeForRead(BlobArray<T, Alignment>& view, size_t count)
{
    // A repeated read of the same field frees what the first one allocated (a no-op for
    // allocators that free only as a whole).
    if (T* old = view.pointer->Get(); old && view.allocator)
        view.allocator->Deallocate(old);
    view.pointer->Set(nullptr);
    *view.count = 0;
    view.capacity = 0;
    if (count == 0 || view.allocator == nullptr)
        return;
    T* elements = static_cast<T*>(view.allocator->Allocate(count * sizeof(T), Alignment));
    if (!elements)
        return;
    std::memset(static_cast<void*>(elements), 0, count * sizeof(T));
    for (size_t i = 0; i < count; ++i)
        new (&elements[i]) T();
    view.pointer->Set(elements);
    *view.count = uint32_t(count);
    view.capacity = uint32_t(count);
}

template <class T, size_t Alignment>
struct SerializeTraits<BlobArray<T, Alignment>>
{
    typedef T value_type;
    static const char* GetTypeString(const void* = nullptr) { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(BlobArray<T, Alignment>& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
};

// A pointer field to one record: "OffsetPtr" holding "data". A reader, or a writer meeting
// a null field, first puts a default record in the transfer's allocator; the type-tree
// builder walks a default record of its own and allocates nothing.
template <class T>
struct SerializeTraits<OffsetPtr<T>>
{
    static const char* GetTypeString(const void* = nullptr) { return "OffsetPtr"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(OffsetPtr<T>& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsTypeTreeBuilding())
        {
            if (data.IsNull())
            {
                T walked;
                transfer.Transfer(walked, "data");
                return;
            }
        }
        else if (data.IsNull())
        {
            BlobAllocator* allocator = CurrentBlobAllocator();
            T* record = allocator ? ConstructInBlob<T>(*allocator) : nullptr;
            if (!record)
            {
                // The field stays null; the stored record is still passed over.
                T scratch;
                transfer.Transfer(scratch, "data");
                return;
            }
            data.Set(record);
        }
        transfer.Transfer(*data.Get(), "data");
    }
};
