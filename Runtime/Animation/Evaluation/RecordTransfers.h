#pragma once
// Stored forms shared by the animation constants: same-byte views of in-memory fields under
// their stored type names, fixed-capacity arrays stored as "staticvector", and the xform record.
#include <algorithm>
#include <cstdint>
#include "Runtime/Animation/Evaluation/AnimationMath.h"
#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include "Runtime/Serialize/SerializeTypes.h"

namespace record_transfers
{
template <class Stored, class Held>
Stored& As(Held& field)
{
    static_assert(sizeof(Stored) == sizeof(Held));
    return reinterpret_cast<Stored&>(field);
}

// Writers always write the capacity; a reader keeps at most the capacity and passes over the
// rest, and tells the stored count.
template <class Stored, size_t N>
struct StaticVector
{
    Stored* elements;
    int32_t storedCount = -1; // -1: the field was not read

    size_t size() const { return N; }
    Stored* data() { return elements; }
    Stored& operator[](size_t i) { return elements[i]; }
    Stored* begin() { return elements; }
    Stored* end() { return elements + N; }
};
} // namespace record_transfers

template <class Stored, size_t N>
struct SerializeTraits<record_transfers::StaticVector<Stored, N>>
{
    typedef Stored value_type;
    static const char* GetTypeString(const void* = nullptr) { return "staticvector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(record_transfers::StaticVector<Stored, N>& view, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsReading())
        {
            // Every stored element is read, so the fields after the array stay in step.
            dynamic_array<Stored> stored(kMemTempAlloc);
            transfer.TransferSTLStyleArray(stored);
            const size_t kept = std::min(stored.size(), N);
            for (size_t i = 0; i < kept; ++i)
                view.elements[i] = stored[i];
            view.storedCount = int32_t(stored.size());
        }
        else
            transfer.TransferSTLStyleArray(view);
    }
};

namespace record_transfers
{
// The number of elements stored, -1 when the field was absent.
template <class Stored, size_t N, class TransferFunction, class Held>
int32_t TransferStatic(TransferFunction& transfer, Held (&elements)[N], const char* name)
{
    static_assert(sizeof(Stored) == sizeof(Held));
    StaticVector<Stored, N> view{reinterpret_cast<Stored*>(elements)};
    transfer.Transfer(view, name);
    return view.storedCount;
}
} // namespace record_transfers

struct XformRecord : xform
{
    DECLARE_SERIALIZE(xform)
};

template <class TransferFunction>
void XformRecord::Transfer(TransferFunction& transfer)
{
    using record_transfers::As;
    // The element reads clear a float3's fourth component; an xform keeps its own.
    const float tw = t.w, sw = s.w;
    transfer.Transfer(As<Float3Element>(t), "t");
    transfer.Transfer(As<Float4Element>(q), "q");
    transfer.Transfer(As<Float3Element>(s), "s");
    if constexpr (TransferFunction::IsReading())
    {
        t.w = tw;
        s.w = sw;
    }
}
