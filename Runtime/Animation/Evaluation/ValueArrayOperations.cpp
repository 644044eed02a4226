#include "Runtime/Animation/Evaluation/ValueArrayOperations.h"
#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <new>

namespace
{
// The five kinds masks and weights know, in their order; bools ride along with copies only.
enum Kind
{
    kPos,
    kQuat,
    kScale,
    kFloat,
    kInt,
};

template <int K>
struct KindOf;
#define VX_VALUE_KIND(kind, type, field) \
    template <> \
    struct KindOf<kind> \
    { \
        using T = type; \
        static uint32_t Count(const ValueArray& a) { return a.m_##field##Count; } \
        static T* Values(const ValueArray& a) { return a.m_##field##Values.Get(); } \
        static uint32_t Count(const ValueArrayMask& m) { return m.m_##field##Count; } \
        static bool* Values(const ValueArrayMask& m) { return m.m_##field##Values.Get(); } \
        static float* Values(const ValueArrayWeight& w) { return w.m_##field##Values.Get(); } \
    };
VX_VALUE_KIND(kPos, float4, Position)
VX_VALUE_KIND(kQuat, float4, Quaternion)
VX_VALUE_KIND(kScale, float4, Scale)
VX_VALUE_KIND(kFloat, float, Float)
VX_VALUE_KIND(kInt, int32_t, Int)
#undef VX_VALUE_KIND

// Which values of each kind an operation visits: all, the floats only, or one slot of each
// transform kind.
struct Selection
{
    enum Form
    {
        kAll,
        kFloats,
        kSlots,
    } form = kAll;
    int32_t slots[3] = {-1, -1, -1};

    void Range(int kind, uint32_t count, uint32_t& first, uint32_t& last) const
    {
        first = last = 0;
        if (form == kAll)
            last = count;
        else if (form == kFloats)
            last = kind == kFloat ? count : 0;
        else if (kind <= kScale && slots[kind] >= 0 && uint32_t(slots[kind]) < count)
        {
            first = uint32_t(slots[kind]);
            last = first + 1;
        }
    }
};
const Selection kAllValues{};
const Selection kFloatValues{Selection::kFloats, {-1, -1, -1}};
Selection Slots(int32_t position, int32_t quaternion, int32_t scale) { return Selection{Selection::kSlots, {position, quaternion, scale}}; }

// Runs body<K>(first, last) for every kind with values selected out of `count(K)`.
template <class Body, class CountOf>
void ForKinds(const Selection& selection, CountOf countOf, Body body)
{
    auto one = [&]<int K>() {
        uint32_t first, last;
        selection.Range(K, countOf.template operator()<K>(), first, last);
        if (first < last)
            body.template operator()<K>(first, last);
    };
    one.template operator()<kPos>();
    one.template operator()<kQuat>();
    one.template operator()<kScale>();
    one.template operator()<kFloat>();
    one.template operator()<kInt>();
}
#define VX_COUNT_OF(record) [&]<int K>() { return KindOf<K>::Count(record); }

float4 Weighted(const float4& q, float t)
{
    return float4(t * q.x, t * q.y, t * q.z, q.w);
}

// Four flags as four lanes, all ones where set.
__m128 LanesOf(const bool* flags)
{
    int32_t bytes;
    std::memcpy(&bytes, flags, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    return _mm_castsi128_ps(_mm_cmpgt_epi32(wide, zero));
}
__m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// ---- one block per record ----
struct ArrayPlan
{
    uint32_t count;
    size_t elementSize;
    size_t alignment;
};

// Lays the header and its arrays out in one block; the arrays' counts and offsets go into
// the header's (count, OffsetPtr) pairs, in the order the plans are given.
template <class Header, size_t N>
Header* CreateBlock(const ArrayPlan (&plans)[N], RuntimeBaseAllocator& allocator, uint32_t Header::*const (&counts)[N], void* (*pointer)(Header&, size_t))
{
    // Offsets from a 64-aligned start are what the real block will have.
    size_t size = sizeof(Header);
    for (const ArrayPlan& plan : plans)
        size = tessik::memory::AlignUp(size, plan.alignment) + plan.count * plan.elementSize;
    void* block = allocator.Allocate(size, 64);
    if (!block)
        return nullptr;
    tessik::memory::InPlaceAllocator carve(block, size);
    Header* header = new (carve.Allocate(sizeof(Header), 8)) Header();
    for (size_t i = 0; i < N; ++i)
    {
        header->*counts[i] = plans[i].count;
        if (plans[i].count == 0)
            continue;
        void* elements = carve.Allocate(plans[i].count * plans[i].elementSize, plans[i].alignment);
        std::memset(elements, 0, plans[i].count * plans[i].elementSize);
        reinterpret_cast<OffsetPtr<uint8_t>*>(pointer(*header, i))->Set(static_cast<uint8_t*>(elements));
    }
    return header;
}

struct TypeCounts
{
    uint32_t position = 0, quaternion = 0, scale = 0, floats = 0, ints = 0, bools = 0;
};
TypeCounts CountTypes(const ValueArrayConstant* constant)
{
    TypeCounts c;
    for (uint32_t i = 0; constant && i < constant->m_Count; ++i)
        switch (constant->m_ValueArray[i].m_Type)
        {
            case kPositionType: ++c.position; break;
            case kQuaternionType: ++c.quaternion; break;
            case kScaleType: ++c.scale; break;
            case kFloatType: ++c.floats; break;
            case kIntType: ++c.ints; break;
            case kBoolType:
            case kTriggerType: ++c.bools; break;
            default: break;
        }
    return c;
}

ValueArray* CreateValueArrayWithCounts(const TypeCounts& c, RuntimeBaseAllocator& allocator)
{
    const ArrayPlan plans[6] = {{c.position, 16, 16}, {c.quaternion, 16, 16}, {c.scale, 16, 16}, {c.floats, 4, 4}, {c.ints, 4, 4}, {c.bools, 1, 1}};
    static uint32_t ValueArray::*const counts[6] = {&ValueArray::m_PositionCount, &ValueArray::m_QuaternionCount, &ValueArray::m_ScaleCount,
                                                    &ValueArray::m_FloatCount, &ValueArray::m_IntCount, &ValueArray::m_BoolCount};
    ValueArray* values = CreateBlock<ValueArray>(plans, allocator, counts, [](ValueArray& v, size_t i) -> void* {
        void* fields[6] = {&v.m_PositionValues, &v.m_QuaternionValues, &v.m_ScaleValues, &v.m_FloatValues, &v.m_IntValues, &v.m_BoolValues};
        return fields[i];
    });
    if (!values)
        return nullptr;
    std::fill_n(values->m_QuaternionValues.Get(), values->m_QuaternionCount, kQuatIdentity);
    std::fill_n(values->m_ScaleValues.Get(), values->m_ScaleCount, float4(1, 1, 1, 0));
    return values;
}
} // namespace

void ValueArrayReset(ValueArray& values)
{
    std::fill_n(values.m_PositionValues.Get(), values.m_PositionCount, float4());
    std::fill_n(values.m_QuaternionValues.Get(), values.m_QuaternionCount, kQuatIdentity);
    std::fill_n(values.m_ScaleValues.Get(), values.m_ScaleCount, float4(1, 1, 1, 0));
    std::fill_n(values.m_FloatValues.Get(), values.m_FloatCount, 0.0f);
    std::fill_n(values.m_IntValues.Get(), values.m_IntCount, 0);
    std::fill_n(values.m_BoolValues.Get(), values.m_BoolCount, false);
}

ValueArray* CreateValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator) { return CreateValueArrayWithCounts(CountTypes(constant), allocator); }

ValueArray* CreateFloatValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
{
    TypeCounts floatsOnly;
    floatsOnly.floats = CountTypes(constant).floats;
    return CreateValueArrayWithCounts(floatsOnly, allocator);
}

void DestroyValueArray(ValueArray* values, RuntimeBaseAllocator& allocator)
{
    if (values)
        allocator.Deallocate(values);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
{
    const TypeCounts c = CountTypes(constant);
    const ArrayPlan plans[5] = {{c.position, 1, 1}, {c.quaternion, 1, 1}, {c.scale, 1, 1}, {c.floats, 1, 1}, {c.ints, 1, 1}};
    static uint32_t ValueArrayMask::*const counts[5] = {&ValueArrayMask::m_PositionCount, &ValueArrayMask::m_QuaternionCount, &ValueArrayMask::m_ScaleCount,
                                                        &ValueArrayMask::m_FloatCount, &ValueArrayMask::m_IntCount};
    ValueArrayMask* mask = CreateBlock<ValueArrayMask>(plans, allocator, counts, [](ValueArrayMask& m, size_t i) -> void* {
        void* fields[5] = {&m.m_PositionValues, &m.m_QuaternionValues, &m.m_ScaleValues, &m.m_FloatValues, &m.m_IntValues};
        return fields[i];
    });
    if (!mask)
        return nullptr;
    // The block packs the kinds' one-byte flags after the header; a fill of the whole mask may
    // take them as one run only where it finds them so.
    const bool* next = reinterpret_cast<const bool*>(mask + 1);
    bool tiled = true;
    ForKinds(kAllValues, VX_COUNT_OF(*mask), [&]<int K>(uint32_t first, uint32_t last) {
        tiled = tiled && KindOf<K>::Values(*mask) + first == next;
        next += last - first;
    });
    if (tiled)
        mask->m_RunCount = uint32_t(next - reinterpret_cast<const bool*>(mask + 1));
    return mask;
}

void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeBaseAllocator& allocator)
{
    if (mask)
        allocator.Deallocate(mask);
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
{
    const TypeCounts c = CountTypes(constant);
    const ArrayPlan plans[5] = {{c.position, 4, 4}, {c.quaternion, 4, 4}, {c.scale, 4, 4}, {c.ints, 4, 4}, {c.floats, 4, 4}};
    static uint32_t ValueArrayWeight::*const counts[5] = {&ValueArrayWeight::m_PositionCount, &ValueArrayWeight::m_QuaternionCount, &ValueArrayWeight::m_ScaleCount,
                                                          &ValueArrayWeight::m_IntCount, &ValueArrayWeight::m_FloatCount};
    return CreateBlock<ValueArrayWeight>(plans, allocator, counts, [](ValueArrayWeight& w, size_t i) -> void* {
        void* fields[5] = {&w.m_PositionValues, &w.m_QuaternionValues, &w.m_ScaleValues, &w.m_IntValues, &w.m_FloatValues};
        return fields[i];
    });
}

void DestroyValueArrayWeight(ValueArrayWeight* weight, RuntimeBaseAllocator& allocator)
{
    if (weight)
        allocator.Deallocate(weight);
}

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, RuntimeBaseAllocator& allocator)
{
    // One block: the array is reached only through a self-relative offset, which no pointer scan
    // (the leak checker's included) follows to a block of its own.
    constexpr size_t kHeader = (sizeof(ValueArrayConstant) + alignof(ValueConstant) - 1) / alignof(ValueConstant) * alignof(ValueConstant);
    char* block = static_cast<char*>(allocator.Allocate(kHeader + sizeof(ValueConstant) * size_t(count), 8));
    ValueArrayConstant* constant = new (block) ValueArrayConstant();
    constant->m_Count = count;
    if (count)
    {
        ValueConstant* values = reinterpret_cast<ValueConstant*>(block + kHeader);
        for (uint32_t i = 0; i < count; ++i)
            new (&values[i]) ValueConstant{0, type, i};
        constant->m_ValueArray.Set(values);
    }
    return constant;
}

ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count, RuntimeBaseAllocator& allocator)
{
    count = std::min(count, source.m_Count);
    ValueArrayConstant* constant = CreateValueArrayConstant(kLastType, count, allocator);
    if (count)
        std::memcpy(constant->m_ValueArray.Get(), source.m_ValueArray.Get(), sizeof(ValueConstant) * count);
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
{
    if (!constant)
        return;
    allocator.Deallocate(constant);
}

int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    for (uint32_t i = 0; constant && i < constant->m_Count; ++i)
        if (constant->m_ValueArray[i].m_ID == id)
            return int32_t(i);
    return -1;
}

// ---- masks ----
namespace
{
// Flags are bytes: up to sixteen as two overlapping word stores, up to 64 in vector stores,
// more with memset. Most masks hold a handful of each kind, where a call per kind costs more
// than the stores; inline for the same reason.
[[gnu::always_inline]] inline void FillFlags(bool* flags, bool value, uint32_t count)
{
    if (count > 64)
    {
        std::memset(flags, value, count);
        return;
    }
    if (count > 16)
    {
        // Sixteen a store, the last one overlapping.
        const __m128i lanes = _mm_set1_epi8(char(value));
        for (uint32_t i = 0; i + 16 < count; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(flags + i), lanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(flags + count - 16), lanes);
        return;
    }
    const uint64_t word = value ? 0x0101010101010101ull : 0;
    if (count >= 8)
    {
        std::memcpy(flags, &word, 8);
        std::memcpy(flags + count - 8, &word, 8);
    }
    else if (count >= 4)
    {
        std::memcpy(flags, &word, 4);
        std::memcpy(flags + count - 4, &word, 4);
    }
    else if (count >= 2)
    {
        std::memcpy(flags, &word, 2);
        std::memcpy(flags + count - 2, &word, 2);
    }
    else if (count == 1)
        flags[0] = value;
}

void FillMask(const Selection& selection, ValueArrayMask& mask, bool value)
{
    ForKinds(selection, VX_COUNT_OF(mask), [&]<int K>(uint32_t first, uint32_t last) { FillFlags(KindOf<K>::Values(mask) + first, value, last - first); });
}
template <class F>
void CombineFlags(const bool* from, bool* to, uint32_t first, uint32_t last, F f)
{
    uint32_t i = first;
    // Flags are bytes of 0 or 1, so eight combine as one word.
    for (; i + 8 <= last; i += 8)
    {
        uint64_t d, s;
        std::memcpy(&d, to + i, 8);
        std::memcpy(&s, from + i, 8);
        d = f(d, s);
        std::memcpy(to + i, &d, 8);
    }
    for (; i < last; ++i)
        to[i] = f(to[i], from[i]);
}
template <class F>
void CombineMasks(const Selection& selection, const ValueArrayMask& source, ValueArrayMask& destination, F f)
{
    ForKinds(selection, VX_COUNT_OF(destination), [&]<int K>(uint32_t first, uint32_t last) {
        CombineFlags(KindOf<K>::Values(source), KindOf<K>::Values(destination), first, std::min(last, KindOf<K>::Count(source)), f);
    });
}
struct Take
{
    template <class T>
    T operator()(T, T s) const { return s; }
};
struct Or
{
    template <class T>
    T operator()(T d, T s) const { return T(d | s); }
};
struct And
{
    template <class T>
    T operator()(T d, T s) const { return T(d & s); }
};

// Two masks of one shape, each with its flags in one run, combine whole as two runs: the walk
// over the kinds costs more than the flags of a small set.
template <class F>
void CombineWholeMasks(const ValueArrayMask& source, ValueArrayMask& destination, F f)
{
    const bool sameRuns = source.m_RunCount != 0 && source.m_RunCount == destination.m_RunCount && source.m_PositionCount == destination.m_PositionCount &&
                          source.m_QuaternionCount == destination.m_QuaternionCount && source.m_ScaleCount == destination.m_ScaleCount &&
                          source.m_FloatCount == destination.m_FloatCount && source.m_IntCount == destination.m_IntCount;
    if (!sameRuns)
    {
        CombineMasks(kAllValues, source, destination, f);
        return;
    }
    CombineFlags(reinterpret_cast<const bool*>(&source + 1), reinterpret_cast<bool*>(&destination + 1), 0, destination.m_RunCount, f);
}
} // namespace

void ValueArrayMaskSetAll(ValueArrayMask& mask, bool value)
{
    if (mask.m_RunCount != 0)
        FillFlags(reinterpret_cast<bool*>(&mask + 1), value, mask.m_RunCount);
    else
        FillMask(kAllValues, mask, value);
}
void ValueArrayMaskClear(ValueArrayMask& mask) { ValueArrayMaskSetAll(mask, false); }
void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination) { CombineWholeMasks(source, destination, Take{}); }
void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination) { CombineWholeMasks(source, destination, Or{}); }
void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination) { CombineWholeMasks(source, destination, And{}); }
void ValueArrayMaskInvert(ValueArrayMask& mask)
{
    ForKinds(kAllValues, VX_COUNT_OF(mask), [&]<int K>(uint32_t first, uint32_t last) {
        bool* entries = KindOf<K>::Values(mask);
        for (uint32_t i = first; i < last; ++i)
            entries[i] = !entries[i];
    });
}
void ValueArrayMaskSetFloats(ValueArrayMask& mask)
{
    FillMask(kFloatValues, mask, true);
}
void ValueArrayMaskClearFloats(ValueArrayMask& mask)
{
    FillMask(kFloatValues, mask, false);
}
void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination) { CombineMasks(kFloatValues, source, destination, Take{}); }
void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination) { CombineMasks(kFloatValues, source, destination, Or{}); }
void ValueArrayMaskSetSlots(int32_t position, int32_t quaternion, int32_t scale, ValueArrayMask& mask, bool value)
{
    FillMask(Slots(position, quaternion, scale), mask, value);
}
void ValueArrayMaskCopySlots(int32_t position, int32_t quaternion, int32_t scale, const ValueArrayMask& source, ValueArrayMask& destination)
{
    CombineMasks(Slots(position, quaternion, scale), source, destination, Take{});
}

// ---- copies ----
namespace
{
void CopyValues(const Selection& selection, const ValueArray& source, ValueArray& destination, const ValueArrayMask* mask)
{
    ForKinds(selection, VX_COUNT_OF(destination), [&]<int K>(uint32_t first, uint32_t last) {
        last = std::min(last, KindOf<K>::Count(source));
        const auto* from = KindOf<K>::Values(source);
        auto* to = KindOf<K>::Values(destination);
        if (first >= last)
            return;
        if (mask == nullptr)
        {
            std::memmove(to + first, from + first, sizeof(*to) * (last - first));
            return;
        }
        const bool* written = KindOf<K>::Values(*mask);
        uint32_t i = first;
        if constexpr (K == kFloat)
            for (const uint32_t end = std::min(last, mask->m_FloatCount); i + 4 <= end; i += 4)
                _mm_storeu_ps(to + i, Select(LanesOf(written + i), _mm_loadu_ps(from + i), _mm_loadu_ps(to + i)));
        for (; i < last; ++i)
            to[i] = written[i] ? from[i] : to[i];
    });
}

// The value of one constant entry, by its type, copied between two value arrays.
void CopyValue(const ValueConstant& from, const ValueArray& source, const ValueConstant& to, ValueArray& destination)
{
    if (from.m_Type != to.m_Type)
        return;
    auto copy = [&](auto count, auto OffsetPtrField) {
        if (from.m_Index < source.*count && to.m_Index < destination.*count)
            (destination.*OffsetPtrField)[to.m_Index] = (source.*OffsetPtrField)[from.m_Index];
    };
    switch (from.m_Type)
    {
        case kFloatType: copy(&ValueArray::m_FloatCount, &ValueArray::m_FloatValues); break;
        case kIntType: copy(&ValueArray::m_IntCount, &ValueArray::m_IntValues); break;
        case kBoolType:
        case kTriggerType: copy(&ValueArray::m_BoolCount, &ValueArray::m_BoolValues); break;
        case kPositionType: copy(&ValueArray::m_PositionCount, &ValueArray::m_PositionValues); break;
        case kQuaternionType: copy(&ValueArray::m_QuaternionCount, &ValueArray::m_QuaternionValues); break;
        case kScaleType: copy(&ValueArray::m_ScaleCount, &ValueArray::m_ScaleValues); break;
        default: break;
    }
}
} // namespace

void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyValues(kAllValues, source, destination, nullptr);
    const uint32_t bools = std::min(source.m_BoolCount, destination.m_BoolCount);
    if (bools)
        std::memcpy(destination.m_BoolValues.Get(), source.m_BoolValues.Get(), bools);
}
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask) { CopyValues(kAllValues, source, destination, &mask); }
void ValueArrayCopyFloats(const ValueArray& source, ValueArray& destination) { CopyValues(kFloatValues, source, destination, nullptr); }
void ValueArrayCopyFloatsMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask) { CopyValues(kFloatValues, source, destination, &mask); }
void ValueArrayCopySlots(int32_t position, int32_t quaternion, int32_t scale, const ValueArray& source, ValueArray& destination)
{
    CopyValues(Slots(position, quaternion, scale), source, destination, nullptr);
}

void ValueArrayFillUnwritten(const ValueArray& defaults, const ValueArrayMask& bound, ValueArray& values, ValueArrayMask& written)
{
    ForKinds(kAllValues, VX_COUNT_OF(written), [&]<int K>(uint32_t first, uint32_t last) {
        bool* flags = KindOf<K>::Values(written);
        const bool* selected = KindOf<K>::Values(bound);
        const uint32_t selectedCount = std::min(last, KindOf<K>::Count(bound));
        const uint32_t copied = std::min({last, KindOf<K>::Count(values), KindOf<K>::Count(defaults)});
        const auto* from = KindOf<K>::Values(defaults);
        auto* to = KindOf<K>::Values(values);
        for (uint32_t i = first; i < last; ++i)
        {
            const bool fill = !flags[i] && (i >= selectedCount || selected[i]);
            if (fill && i < copied)
                to[i] = from[i];
            flags[i] = !fill;
        }
    });
}

void ValueArrayCopyByMap(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant, ValueArray& destination,
                         const int32_t* map)
{
    for (uint32_t i = 0; i < destinationConstant.m_Count; ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < sourceConstant.m_Count)
            CopyValue(sourceConstant.m_ValueArray[map[i]], source, destinationConstant.m_ValueArray[i], destination);
}

void ValueArrayCopyByReverseMap(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
                                ValueArray& destination, const int32_t* map)
{
    for (uint32_t i = 0; i < sourceConstant.m_Count; ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < destinationConstant.m_Count)
            CopyValue(sourceConstant.m_ValueArray[i], source, destinationConstant.m_ValueArray[map[i]], destination);
}

// ---- blending ----
namespace
{
void BlendAdd(const Selection& selection, const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& accumulated, ValueArrayMask& accumulatedMask,
              ValueArrayWeight& weights, float w)
{
    ForKinds(selection, VX_COUNT_OF(accumulated), [&]<int K>(uint32_t first, uint32_t last) {
        const auto* in = KindOf<K>::Values(input);
        const bool* inWritten = KindOf<K>::Values(inputMask);
        auto* acc = KindOf<K>::Values(accumulated);
        bool* accWritten = KindOf<K>::Values(accumulatedMask);
        float* weight = KindOf<K>::Values(weights);
        for (uint32_t i = first; i < last; ++i)
        {
            if (!inWritten[i])
                continue;
            if (!accWritten[i])
            {
                weight[i] = K == kInt ? -1.0f : 0.0f;
                acc[i] = {};
                if constexpr (K == kQuat)
                    acc[i] = float4(0, 0, 0, 0);
                accWritten[i] = true;
            }
            if constexpr (K == kInt)
            {
                // The heaviest input wins; a tie keeps the first.
                if (w > weight[i])
                {
                    weight[i] = w;
                    acc[i] = in[i];
                }
            }
            else
            {
                weight[i] += w;
                if constexpr (K == kQuat)
                    acc[i] += (dot(acc[i], in[i]) < 0.0f ? -in[i] : in[i]) * w;
                else
                    acc[i] += in[i] * w;
            }
        }
    });
}

void BlendEnd(const Selection& selection, const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& values)
{
    ForKinds(selection, VX_COUNT_OF(values), [&]<int K>(uint32_t first, uint32_t last) {
        if constexpr (K != kInt)
        {
            auto* v = KindOf<K>::Values(values);
            const bool* written = KindOf<K>::Values(mask);
            const float* weight = KindOf<K>::Values(weights);
            const auto* d = defaults ? KindOf<K>::Values(*defaults) : nullptr;
            const uint32_t withDefaults = defaults ? std::min(last, KindOf<K>::Count(*defaults)) : 0;
            for (uint32_t i = first; i < last; ++i)
            {
                if (!written[i])
                    continue;
                if (i < withDefaults && weight[i] < 1.0f)
                {
                    if constexpr (K == kQuat)
                        v[i] += (dot(d[i], v[i]) < 0.0f ? -d[i] : d[i]) * (1.0f - weight[i]);
                    else
                        v[i] += d[i] * (1.0f - weight[i]);
                }
                if constexpr (K == kQuat)
                    v[i] = normalize(v[i]);
            }
        }
    });
}

enum BlendMode
{
    kAdditiveBlend,
    kPartialBlend,
    kFullBlend,
};

// The float values of a layer blend four at a time, with the scalar loop's arithmetic lane by
// lane; returns where the scalar loop goes on. Eight values the layer wrote over eight marked
// alike below skip the per-lane selects: the common case, where every layer writes every value.
template <int Mode>
uint32_t BlendFloatsByFour(uint32_t first, uint32_t last, const float* b, const float* l, const bool* layerWritten, float* out, bool* outWritten, float w)
{
    const __m128 weight = _mm_set1_ps(w);
    auto blended = [&](__m128 prev, __m128 layerValue) {
        if constexpr (Mode == kAdditiveBlend)
            return _mm_add_ps(_mm_mul_ps(layerValue, weight), prev);
        else if constexpr (Mode == kPartialBlend)
            return _mm_add_ps(prev, _mm_mul_ps(_mm_sub_ps(layerValue, prev), weight));
        else
            return layerValue;
    };
    auto four = [&](uint32_t i) {
        const __m128 taken = LanesOf(layerWritten + i);
        const __m128 current = _mm_loadu_ps(out + i);
        const __m128 prev = Select(LanesOf(outWritten + i), current, _mm_loadu_ps(b + i));
        _mm_storeu_ps(out + i, Select(taken, blended(prev, _mm_loadu_ps(l + i)), current));
        uint32_t written, layerFlags;
        std::memcpy(&written, outWritten + i, 4);
        std::memcpy(&layerFlags, layerWritten + i, 4);
        written |= layerFlags;
        std::memcpy(outWritten + i, &written, 4);
    };
    constexpr uint64_t kAllSet = 0x0101010101010101ull;
    uint32_t i = first;
    for (; i + 8 <= last; i += 8)
    {
        uint64_t taken, written;
        std::memcpy(&taken, layerWritten + i, 8);
        std::memcpy(&written, outWritten + i, 8);
        if (taken != kAllSet || (written != 0 && written != kAllSet))
        {
            four(i);
            four(i + 4);
            continue;
        }
        const float* below = written != 0 ? out + i : b + i;
        _mm_storeu_ps(out + i, blended(_mm_loadu_ps(below), _mm_loadu_ps(l + i)));
        _mm_storeu_ps(out + i + 4, blended(_mm_loadu_ps(below + 4), _mm_loadu_ps(l + i + 4)));
        std::memcpy(outWritten + i, &kAllSet, 8);
    }
    for (; i + 4 <= last; i += 4)
        four(i);
    return i;
}

void LayerBlend(const Selection& selection, const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask, bool additive, ValueArray& output,
                ValueArrayMask& outputMask, float w)
{
    ForKinds(selection, VX_COUNT_OF(output), [&]<int K>(uint32_t first, uint32_t last) {
        const auto* b = KindOf<K>::Values(base);
        const auto* l = KindOf<K>::Values(layer);
        const bool* layerWritten = KindOf<K>::Values(layerMask);
        auto* out = KindOf<K>::Values(output);
        bool* outWritten = KindOf<K>::Values(outputMask);
        // The mode is chosen once per kind, not per value.
        auto blend = [&]<int Mode>() {
            uint32_t i = first;
            // The lanes read every entry: only as far as every array reaches.
            if constexpr (K == kFloat)
                i = BlendFloatsByFour<Mode>(first, std::min({last, base.m_FloatCount, layer.m_FloatCount, layerMask.m_FloatCount, outputMask.m_FloatCount}), b,
                                            l, layerWritten, out, outWritten, w);
            for (; i < last; ++i)
            {
                if (!layerWritten[i])
                    continue;
                const auto prev = outWritten[i] ? out[i] : b[i];
                if constexpr (K == kInt)
                {
                    // A lighter layer leaves the int below it, and its mark: cleared, the
                    // value would give way to the default.
                    const bool take = w > 0.5f;
                    out[i] = take ? l[i] : prev;
                    outWritten[i] = take || outWritten[i];
                    continue;
                }
                else if constexpr (K == kQuat)
                {
                    if constexpr (Mode == kAdditiveBlend)
                        out[i] = quatMul(prev, normalize(Weighted(l[i], w)));
                    else if constexpr (Mode == kPartialBlend)
                        out[i] = normalize(prev + ((dot(prev, l[i]) < 0.0f ? -l[i] : l[i]) - prev) * w);
                    else
                        out[i] = l[i];
                }
                else
                {
                    if constexpr (Mode == kAdditiveBlend)
                        out[i] = l[i] * w + prev;
                    else if constexpr (Mode == kPartialBlend)
                        out[i] = prev + (l[i] - prev) * w;
                    else
                        out[i] = l[i];
                }
                outWritten[i] = true;
            }
        };
        if (additive)
            blend.template operator()<kAdditiveBlend>();
        else if (w < 1.0f)
            blend.template operator()<kPartialBlend>();
        else
            blend.template operator()<kFullBlend>();
    });
}

void Sub(const Selection& selection, const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
{
    ForKinds(selection, VX_COUNT_OF(values), [&]<int K>(uint32_t first, uint32_t last) {
        if constexpr (K != kInt)
        {
            const auto* r = KindOf<K>::Values(reference);
            const bool* written = KindOf<K>::Values(mask);
            auto* v = KindOf<K>::Values(values);
            for (uint32_t i = first; i < last; ++i)
                if (written[i])
                {
                    if constexpr (K == kQuat)
                        v[i] = normalize(quatMul(quatConj(r[i]), v[i]));
                    else
                        v[i] = v[i] - r[i];
                }
        }
    });
}

void Loop(const Selection& selection, const ValueArray& start, const ValueArray& stop, const ValueArrayMask& mask, ValueArray& values, float t)
{
    ForKinds(selection, VX_COUNT_OF(values), [&]<int K>(uint32_t first, uint32_t last) {
        if constexpr (K != kInt)
        {
            const auto* a = KindOf<K>::Values(start);
            const auto* b = KindOf<K>::Values(stop);
            const bool* written = KindOf<K>::Values(mask);
            auto* v = KindOf<K>::Values(values);
            for (uint32_t i = first; i < last; ++i)
                if (written[i])
                {
                    if constexpr (K == kQuat)
                        v[i] = normalize(quatMul(v[i], normalize(Weighted(quatMul(quatConj(b[i]), a[i]), t))));
                    else
                        v[i] = v[i] + (a[i] - b[i]) * t;
                }
        }
    });
}

// The indexed forms against a transform: its translation, rotation and scale stand for
// the position, quaternion and scale slots.
template <class Vector, class Rotation>
void ForTransformSlots(int32_t position, int32_t quaternion, int32_t scale, const ValueArrayMask& mask, ValueArray& values, Vector vector, Rotation rotation)
{
    auto selected = [](int32_t slot, uint32_t count, const OffsetPtr<bool>& written) { return slot >= 0 && uint32_t(slot) < count && written[slot]; };
    if (selected(position, values.m_PositionCount, mask.m_PositionValues))
        vector(values.m_PositionValues[position], 0);
    if (selected(quaternion, values.m_QuaternionCount, mask.m_QuaternionValues))
        rotation(values.m_QuaternionValues[quaternion]);
    if (selected(scale, values.m_ScaleCount, mask.m_ScaleValues))
        vector(values.m_ScaleValues[scale], 2);
}
} // namespace

void ValueArrayBlendAdd(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& accumulated, ValueArrayMask& accumulatedMask, ValueArrayWeight& weights,
                        float w)
{
    BlendAdd(kAllValues, input, inputMask, accumulated, accumulatedMask, weights, w);
}
void ValueArrayBlendAddFloats(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& accumulated, ValueArrayMask& accumulatedMask,
                              ValueArrayWeight& weights, float w)
{
    BlendAdd(kFloatValues, input, inputMask, accumulated, accumulatedMask, weights, w);
}
void ValueArrayBlendAddSlots(int32_t position, int32_t quaternion, int32_t scale, const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& accumulated,
                             ValueArrayMask& accumulatedMask, ValueArrayWeight& weights, float w)
{
    BlendAdd(Slots(position, quaternion, scale), input, inputMask, accumulated, accumulatedMask, weights, w);
}
void ValueArrayBlendEnd(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& values)
{
    BlendEnd(kAllValues, defaults, mask, weights, values);
}
void ValueArrayBlendEndFloats(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& values)
{
    BlendEnd(kFloatValues, defaults, mask, weights, values);
}
void ValueArrayBlendEndSlots(int32_t position, int32_t quaternion, int32_t scale, const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights,
                             ValueArray& values)
{
    BlendEnd(Slots(position, quaternion, scale), defaults, mask, weights, values);
}
void ValueArrayTakeLayer(const ValueArray& layer, const ValueArrayMask& layerMask, ValueArray& output, ValueArrayMask& outputMask)
{
    CopyValues(kAllValues, layer, output, nullptr);
    if (layerMask.m_RunCount != 0 && layerMask.m_RunCount == outputMask.m_RunCount)
        std::memcpy(reinterpret_cast<bool*>(&outputMask + 1), reinterpret_cast<const bool*>(&layerMask + 1), outputMask.m_RunCount);
    else
        ValueArrayMaskCopy(layerMask, outputMask);
}
void ValueArrayLayerBlend(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask, bool additive, ValueArray& output, ValueArrayMask& outputMask,
                          float w)
{
    LayerBlend(kAllValues, base, layer, layerMask, additive, output, outputMask, w);
}
void ValueArrayLayerBlendFloats(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask, bool additive, ValueArray& output,
                                ValueArrayMask& outputMask, float w)
{
    LayerBlend(kFloatValues, base, layer, layerMask, additive, output, outputMask, w);
}
void ValueArrayLayerBlendSlots(int32_t position, int32_t quaternion, int32_t scale, const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask,
                               bool additive, ValueArray& output, ValueArrayMask& outputMask, float w)
{
    LayerBlend(Slots(position, quaternion, scale), base, layer, layerMask, additive, output, outputMask, w);
}
void ValueArraySub(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values) { Sub(kAllValues, reference, mask, values); }
void ValueArraySubFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values) { Sub(kFloatValues, reference, mask, values); }
void ValueArraySubSlots(int32_t position, int32_t quaternion, int32_t scale, const xform& reference, const ValueArrayMask& mask, ValueArray& values)
{
    ForTransformSlots(
        position, quaternion, scale, mask, values, [&](float4& v, int field) { v = v - (field == 0 ? reference.t : reference.s); },
        [&](float4& q) { q = normalize(quatMul(quatConj(reference.q), q)); });
}
void ValueArrayLoop(const ValueArray& start, const ValueArray& stop, const ValueArrayMask& mask, ValueArray& values, float t) { Loop(kAllValues, start, stop, mask, values, t); }
void ValueArrayLoopFloats(const ValueArray& start, const ValueArray& stop, const ValueArrayMask& mask, ValueArray& values, float t)
{
    Loop(kFloatValues, start, stop, mask, values, t);
}
void ValueArrayLoopSlots(int32_t position, int32_t quaternion, int32_t scale, const xform& start, const xform& stop, const ValueArrayMask& mask, ValueArray& values,
                         float t)
{
    ForTransformSlots(
        position, quaternion, scale, mask, values, [&](float4& v, int field) { v = v + (field == 0 ? start.t - stop.t : start.s - stop.s) * t; },
        [&](float4& q) { q = normalize(quatMul(q, normalize(Weighted(quatMul(quatConj(stop.q), start.q), t)))); });
}
