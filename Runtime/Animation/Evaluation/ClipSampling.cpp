#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>
#include <new>
#include <emmintrin.h>
#include <xmmintrin.h>
#include "Runtime/Math/EulerAngles.h"

namespace
{
template <class T>
T* NewZeroed(uint32_t count, RuntimeBaseAllocator& allocator, size_t alignment = alignof(T))
{
    if (count == 0)
        return nullptr;
    T* memory = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignment));
    if (memory)
        std::memset(static_cast<void*>(memory), 0, sizeof(T) * count);
    return memory;
}

template <class T>
T* NewRecord(RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T));
    return memory ? new (memory) T() : nullptr;
}

ClipMemory* NewClipMemory(uint32_t streamed, uint32_t constants, RuntimeBaseAllocator& allocator)
{
    ClipMemory* memory = NewRecord<ClipMemory>(allocator);
    if (!memory)
        return nullptr;
    memory->m_SegmentCache = NewZeroed<float>(streamed * 5, allocator, 16);
    memory->m_StreamedCount = memory->m_SegmentCache ? streamed : 0;
    memory->m_ConstantCount = constants;
    return memory;
}

inline float ReadFloat(const uint8_t* at)
{
    float value;
    std::memcpy(&value, at, 4);
    return value;
}
inline uint32_t ReadWord(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

void SeekStream(const StreamedClip& streamed, float time, ClipMemory& memory)
{
    if (time == memory.m_CachedTime)
        return;
    if (time < memory.m_CachedTime)
    {
        memory.m_Cursor = 0;
        memory.m_CachedTime = -INFINITY;
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(streamed.data.Get());
    const size_t end = size_t(streamed.dataSize) * 4;
    size_t cursor = size_t(memory.m_Cursor);
    float* cache = memory.m_SegmentCache;
    const size_t n = memory.m_StreamedCount;
    // The closing frame is never reached by a finite time; the bound covers +infinity.
    while (cursor + 8 <= end && ReadFloat(data + cursor) <= time)
    {
        const float frameTime = ReadFloat(data + cursor);
        const uint32_t keys = ReadWord(data + cursor + 4);
        const uint8_t* key = data + cursor + 8;
        for (uint32_t k = 0; k < keys; ++k, key += 20)
        {
            const size_t curve = ReadWord(key);
            cache[curve] = frameTime;
            for (size_t c = 0; c < 4; ++c)
                cache[(c + 1) * n + curve] = ReadFloat(key + 4 + 4 * c);
        }
        cursor += 8 + 20 * size_t(keys);
    }
    memory.m_Cursor = int32_t(cursor);
    memory.m_CachedTime = time;
}

} // namespace

bool StreamedStepKeys(const StreamedClip& streamed, uint32_t curve, dynamic_array<float>& times, dynamic_array<float>& values)
{
    const uint8_t* data = reinterpret_cast<const uint8_t*>(streamed.data.Get());
    const size_t end = size_t(streamed.dataSize) * 4;
    for (size_t cursor = 0; cursor + 8 <= end;)
    {
        const float frameTime = ReadFloat(data + cursor);
        const uint32_t keys = ReadWord(data + cursor + 4);
        if ((end - cursor - 8) / 20 < keys)
            return false;
        const uint8_t* key = data + cursor + 8;
        for (uint32_t k = 0; k < keys; ++k, key += 20)
        {
            if (ReadWord(key) != curve)
                continue;
            // Only a held value reads the same at every time of its segment.
            if (ReadFloat(key + 4) != 0.0f || ReadFloat(key + 8) != 0.0f || ReadFloat(key + 12) != 0.0f)
                return false;
            times.push_back(frameTime);
            values.push_back(ReadFloat(key + 16));
        }
        cursor += 8 + 20 * size_t(keys);
    }
    return true;
}

namespace
{
// The cache holds each of the five segment floats of all curves together, so that one pass
// evaluates four curves a step in vector registers (the same operations, in the same order, as
// the one-by-one rest).
void EvaluateStreamed(const ClipMemory& memory, float time, float* output)
{
    const size_t n = memory.m_StreamedCount;
    const float* start = memory.m_SegmentCache;
    const float* c0 = start + n;
    const float* c1 = c0 + n;
    const float* c2 = c1 + n;
    const float* c3 = c2 + n;
    size_t i = 0;
    const __m128 t = _mm_set1_ps(time);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 dt = _mm_sub_ps(t, _mm_loadu_ps(start + i));
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(c0 + i), dt), _mm_loadu_ps(c1 + i));
        v = _mm_add_ps(_mm_mul_ps(v, dt), _mm_loadu_ps(c2 + i));
        v = _mm_add_ps(_mm_mul_ps(v, dt), _mm_loadu_ps(c3 + i));
        _mm_storeu_ps(output + i, v);
    }
    for (; i < n; ++i)
    {
        const float dt = time - start[i];
        output[i] = ((c0[i] * dt + c1[i]) * dt + c2[i]) * dt + c3[i];
    }
}

// Inline into its two callers: one call the fewer for each clip sampled.
[[gnu::always_inline]] inline void EvaluateDense(const DenseClip& dense, float time, uint32_t first, uint32_t curves, float* output)
{
    const float u = (time - dense.m_BeginTime) * dense.m_SampleRate;
    const float whole = TruncatedFloat(u);
    const float frac = u - whole;
    const int64_t last = int64_t(dense.m_FrameCount) - 1;
    const int64_t f = std::isfinite(whole) ? int64_t(std::max(std::min(double(whole), 2e9), -2e9)) : (whole > 0 ? last : 0);
    const int64_t a = std::min(std::max(f, int64_t(0)), last);
    const int64_t b = std::min(std::max(f + 1, int64_t(0)), last);
    const size_t stride = dense.m_CurveCount;
    const float* sa = dense.m_SampleArray.Get() + size_t(a) * stride + first;
    const float* sb = dense.m_SampleArray.Get() + size_t(b) * stride + first;
    const __m128 t = _mm_set1_ps(frac);
    uint32_t c = 0;
    // Eight curves a step halves the loop's own work, which weighs on a few dozen curves.
    for (; c + 8 <= curves; c += 8)
    {
        const __m128 x = _mm_loadu_ps(sa + c), y = _mm_loadu_ps(sa + c + 4);
        _mm_storeu_ps(output + c, _mm_add_ps(x, _mm_mul_ps(t, _mm_sub_ps(_mm_loadu_ps(sb + c), x))));
        _mm_storeu_ps(output + c + 4, _mm_add_ps(y, _mm_mul_ps(t, _mm_sub_ps(_mm_loadu_ps(sb + c + 4), y))));
    }
    for (; c + 4 <= curves; c += 4)
    {
        const __m128 x = _mm_loadu_ps(sa + c);
        _mm_storeu_ps(output + c, _mm_add_ps(x, _mm_mul_ps(t, _mm_sub_ps(_mm_loadu_ps(sb + c), x))));
    }
    for (; c < curves; ++c)
        output[c] = sa[c] + frac * (sb[c] - sa[c]);
}

float4 Vector3At(const float* v, int32_t i) { return float4(v[i], v[i + 1], v[i + 2], 0.0f); }

float4 QuaternionAt(const float* v, int32_t i)
{
    const float4 q(v[i], v[i + 1], v[i + 2], v[i + 3]);
    const float d = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (d <= 1e-30f)
        return kQuatIdentity;
    const float inv = 1.0f / std::sqrt(d);
    return float4(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
}

float4 QuaternionFromEuler(const float* v, int32_t i, int16_t order)
{
    const float kDegreesToRadians = 0.017453292f;
    const Quaternionf q = EulerToQuaternion(Vector3f(v[i] * kDegreesToRadians, v[i + 1] * kDegreesToRadians, v[i + 2] * kDegreesToRadians), RotationOrder(order));
    return float4(q.x, q.y, q.z, q.w);
}

// The rotation of quaternion value i in pose v: its quaternion curve, else its Euler curve;
// false when the clip animates neither.
bool RotationAt(const ClipBindings& bindings, uint32_t i, const float* v, float4& q)
{
    const int32_t index = bindings.m_QuaternionIndex ? bindings.m_QuaternionIndex[i] : -1;
    const int32_t euler = bindings.m_QuaternionEulerIndex ? bindings.m_QuaternionEulerIndex[i] : -1;
    if (index >= 0)
        q = QuaternionAt(v, index);
    else if (euler >= 0)
        q = QuaternionFromEuler(v, euler, bindings.m_QuaternionRotationOrder ? bindings.m_QuaternionRotationOrder[i] : 0);
    else
        return false;
    return true;
}

// One kind of ValuesFromClip: each selected value from its curve through `read`, else its
// default. The arrays are taken out of their records first: a flag store may alias any record
// field, which would otherwise reload every offset per value.
template <class T, class Read>
void KindFromClip(uint32_t count, const bool* selected, const int16_t* map, const T* fallback, T* out, bool* outWritten, bool defaultWritten, Read read)
{
    // One loop per case, so that the per-value work tests neither pointer.
    auto one = [&](uint32_t i, int32_t index) {
        out[i] = index < 0 ? fallback[i] : read(index);
        outWritten[i] = index >= 0 || defaultWritten;
    };
    if (map == nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (selected == nullptr || selected[i])
                one(i, -1);
    }
    else if (selected == nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
            one(i, map[i]);
    }
    else
    {
        for (uint32_t i = 0; i < count; ++i)
            if (selected[i])
                one(i, map[i]);
    }
}

// Whether value i reads curve map[0] + i, for every value.
bool IsCurveRun(const int16_t* map, uint32_t count)
{
    const int32_t start = map[0];
    if (start < 0 || start + int64_t(count) - 1 > INT16_MAX)
        return false;
    // Eight entries a step against the ramp start + i.
    uint32_t i = 0;
    __m128i ramp = _mm_add_epi16(_mm_set1_epi16(int16_t(start)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    for (; i + 8 <= count; i += 8, ramp = _mm_add_epi16(ramp, _mm_set1_epi16(8)))
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i)), ramp)) != 0xFFFF)
            return false;
    for (; i < count; ++i)
        if (int32_t(map[i]) != start + int32_t(i))
            return false;
    return true;
}

// The shared walk of ValuesFromClip and FloatValuesFromClip over the float values.
void FloatsFromClip(const ValueArray& defaults, const float* v, const ClipBindings& bindings, ValueArray& values, ValueArrayMask& written, bool defaultWritten,
                    const ValueArrayMask* bindingMask)
{
    const uint32_t count = values.m_FloatCount;
    const int16_t* map = bindings.m_FloatIndex;
    const bool* selected = bindingMask ? bindingMask->m_FloatValues.Get() : nullptr;
    // Every value selected and bound to the curves in order, as a generic clip binds its own
    // properties: one copy.
    if (count > 0 && map != nullptr && IsCurveRun(map, count) && (selected == nullptr || std::memchr(selected, 0, count) == nullptr))
    {
        std::memcpy(values.m_FloatValues.Get(), v + map[0], sizeof(float) * count);
        std::fill_n(written.m_FloatValues.Get(), count, true);
        return;
    }
    KindFromClip(count, selected, map, defaults.m_FloatValues.Get(), values.m_FloatValues.Get(), written.m_FloatValues.Get(), defaultWritten,
                 [v](int32_t index) { return v[index]; });
}
} // namespace

Clip* CreateClip(RuntimeBaseAllocator& allocator) { return NewRecord<Clip>(allocator); }

void DestroyClip(Clip* clip, RuntimeBaseAllocator& allocator)
{
    if (clip)
        allocator.Deallocate(clip);
}

ClipMemory* CreateClipMemory(const Clip& clip, RuntimeBaseAllocator& allocator)
{
    return NewClipMemory(clip.m_StreamedClip.curveCount, clip.m_ConstantClip.curveCount, allocator);
}

ClipMemory* CreateClipMemoryForCount(const Clip& clip, uint32_t curveCount, RuntimeBaseAllocator& allocator)
{
    const uint32_t leading = clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount;
    const uint32_t constants = curveCount > leading ? std::min(curveCount - leading, clip.m_ConstantClip.curveCount) : 0;
    return NewClipMemory(clip.m_StreamedClip.curveCount, constants, allocator);
}

void DestroyClipMemory(ClipMemory* memory, RuntimeBaseAllocator& allocator)
{
    if (!memory)
        return;
    if (memory->m_SegmentCache)
        allocator.Deallocate(memory->m_SegmentCache);
    allocator.Deallocate(memory);
}

void InitConstantCurves(ConstantClip& constants, uint32_t curveCount, RuntimeBaseAllocator& allocator)
{
    float* values = NewZeroed<float>(curveCount, allocator);
    constants.data.Set(values);
    constants.curveCount = values ? curveCount : 0;
}

ClipOutput* CreateClipOutput(const Clip& clip, RuntimeBaseAllocator& allocator)
{
    ClipOutput* output = NewRecord<ClipOutput>(allocator);
    if (!output)
        return nullptr;
    const uint32_t count = GetClipCurveCount(clip);
    output->m_Values = NewZeroed<float>(count, allocator, 16);
    output->m_Count = output->m_Values ? count : 0;
    return output;
}

void ClearClipOutput(ClipOutput& output, uint32_t count)
{
    if (output.m_Values)
        std::memset(output.m_Values, 0, sizeof(float) * std::min(count, output.m_Count));
}

void DestroyClipOutput(ClipOutput* output, RuntimeBaseAllocator& allocator)
{
    if (!output)
        return;
    if (output->m_Values)
        allocator.Deallocate(output->m_Values);
    allocator.Deallocate(output);
}

void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* out = output.m_Values;
    const uint32_t streamed = std::min(clip.m_StreamedClip.curveCount, memory.m_StreamedCount);
    if (streamed)
    {
        SeekStream(clip.m_StreamedClip, time, memory);
        EvaluateStreamed(memory, time, out);
    }
    out += clip.m_StreamedClip.curveCount;
    if (clip.m_DenseClip.m_CurveCount && clip.m_DenseClip.m_FrameCount > 0)
        EvaluateDense(clip.m_DenseClip, time, 0, clip.m_DenseClip.m_CurveCount, out);
    out += clip.m_DenseClip.m_CurveCount;
    if (memory.m_ConstantCount && !clip.m_ConstantClip.data.IsNull())
        std::memcpy(out, clip.m_ConstantClip.data.Get(), sizeof(float) * std::min(memory.m_ConstantCount, clip.m_ConstantClip.curveCount));
}

void EvaluateDenseCurves(const DenseClip& dense, float time, uint32_t first, uint32_t count, float* output)
{
    if (count != 0 && dense.m_FrameCount > 0 && first + uint64_t(count) <= dense.m_CurveCount)
        EvaluateDense(dense, time, first, count, output);
}

int32_t DenseFloatRunStart(const Clip& clip, const int16_t* map, uint32_t count)
{
    if (count == 0 || map == nullptr || !IsCurveRun(map, count) || clip.m_DenseClip.m_FrameCount == 0)
        return -1;
    const int64_t first = int64_t(map[0]) - int64_t(clip.m_StreamedClip.curveCount);
    return first >= 0 && first + int64_t(count) <= int64_t(clip.m_DenseClip.m_CurveCount) ? int32_t(first) : -1;
}

int32_t ObjectReferenceOf(const ClipBindings& bindings, float value, int32_t objectReferenceStride)
{
    // An entry past the table (a damaged clip) reads as no object.
    const uint64_t offset = uint64_t(uint32_t(value)) * uint64_t(uint32_t(objectReferenceStride));
    const uint64_t tableBytes = uint64_t(bindings.m_ObjectReferenceCount) * 4;
    return offset % 4 == 0 && offset + 4 <= tableBytes ? bindings.m_ObjectReferences[offset / 4] : 0;
}

void ValuesFromClip(const ValueArray& defaults, const ClipOutput& output, const ClipBindings& bindings, int32_t objectReferenceStride, ValueArray& values,
                    ValueArrayMask& written, bool defaultWritten, const ValueArrayMask* bindingMask)
{
    const float* v = output.m_Values;
    const auto vector = [v](int32_t index) { return Vector3At(v, index); };
    // Kinds the set holds none of are passed over before their arrays are looked up: most
    // sets hold a few kinds only.
    if (values.m_PositionCount)
        KindFromClip(values.m_PositionCount, bindingMask ? bindingMask->m_PositionValues.Get() : nullptr, bindings.m_PositionIndex, defaults.m_PositionValues.Get(),
                     values.m_PositionValues.Get(), written.m_PositionValues.Get(), defaultWritten, vector);
    if (values.m_QuaternionCount)
    {
        const uint32_t count = values.m_QuaternionCount;
        const bool* selected = bindingMask ? bindingMask->m_QuaternionValues.Get() : nullptr;
        const float4* fallback = defaults.m_QuaternionValues.Get();
        float4* out = values.m_QuaternionValues.Get();
        bool* outWritten = written.m_QuaternionValues.Get();
        for (uint32_t i = 0; i < count; ++i)
        {
            if (selected && !selected[i])
                continue;
            const bool animated = RotationAt(bindings, i, v, out[i]);
            if (!animated)
                out[i] = fallback[i];
            outWritten[i] = animated ? true : defaultWritten;
        }
    }
    if (values.m_ScaleCount)
        KindFromClip(values.m_ScaleCount, bindingMask ? bindingMask->m_ScaleValues.Get() : nullptr, bindings.m_ScaleIndex, defaults.m_ScaleValues.Get(),
                     values.m_ScaleValues.Get(), written.m_ScaleValues.Get(), defaultWritten, vector);
    if (values.m_FloatCount)
        FloatsFromClip(defaults, v, bindings, values, written, defaultWritten, bindingMask);
    for (uint32_t i = 0; i < values.m_IntCount; ++i)
    {
        const int32_t index = bindings.m_IntIndex ? bindings.m_IntIndex[i] : -1;
        if (index < 0)
        {
            values.m_IntValues[i] = defaults.m_IntValues[i];
            written.m_IntValues[i] = defaultWritten;
            continue;
        }
        if (bindings.m_IntIsObjectReference && bindings.m_IntIsObjectReference[i])
            values.m_IntValues[i] = ObjectReferenceOf(bindings, v[index], objectReferenceStride);
        else
            values.m_IntValues[i] = int32_t(v[index]);
        written.m_IntValues[i] = true;
    }
}

void FloatValuesFromClip(const ValueArray& defaults, const ClipOutput& output, const ClipBindings& bindings, ValueArray& values, ValueArrayMask& written,
                         bool defaultWritten, const ValueArrayMask* bindingMask)
{
    FloatsFromClip(defaults, output.m_Values, bindings, values, written, defaultWritten, bindingMask);
}

namespace
{
// One float per curve of the clip's start, stop and reference poses.
struct ClipPoses
{
    // Most clips fit the inline room; the loop and root passes read these every frame.
    static constexpr uint32_t kInline = 64;
    float inlineValues[3 * kInline];
    dynamic_array<float> spill{kMemTempAlloc};
    uint32_t count = 0;
    float* start = nullptr;
    float* stop = nullptr;
    float* reference = nullptr;

    explicit ClipPoses(const ClipMuscleConstant& constant)
    {
        count = constant.m_ValueArrayDelta.IsNull() ? 0 : constant.m_ValueArrayCount;
        float* room = inlineValues;
        if (count > kInline)
        {
            spill.resize_uninitialized(size_t(count) * 3);
            room = spill.data();
        }
        start = room, stop = room + count, reference = room + 2 * size_t(count);
        const bool hasReference = constant.m_ValueArrayReferencePoseCount == count && !constant.m_ValueArrayReferencePose.IsNull();
        for (uint32_t c = 0; c < count; ++c)
        {
            start[c] = constant.m_ValueArrayDelta[c].m_Start;
            stop[c] = constant.m_ValueArrayDelta[c].m_Stop;
            reference[c] = hasReference ? constant.m_ValueArrayReferencePose[c] : start[c];
        }
    }
    bool Empty() const { return count == 0; }
};

void StartStop(const ClipMuscleConstant& constant, const ClipBindings& bindings, const ValueArrayMask& bindingMask, ValueArray& start, ValueArray& stop,
               ValueArray& reference, bool floatsOnly)
{
    const ClipPoses poses(constant);
    if (poses.Empty())
        return;
    const std::pair<const float*, ValueArray*> targets[3] = {{poses.start, &start}, {poses.stop, &stop}, {poses.reference, &reference}};
    for (const auto& [v, out] : targets)
    {
        for (uint32_t i = 0; i < out->m_FloatCount; ++i)
            if (bindingMask.m_FloatValues[i] && bindings.m_FloatIndex && bindings.m_FloatIndex[i] >= 0)
                out->m_FloatValues[i] = v[bindings.m_FloatIndex[i]];
        if (floatsOnly)
            continue;
        for (uint32_t i = 0; i < out->m_PositionCount; ++i)
            if (bindingMask.m_PositionValues[i] && bindings.m_PositionIndex && bindings.m_PositionIndex[i] >= 0)
                out->m_PositionValues[i] = Vector3At(v, bindings.m_PositionIndex[i]);
        for (uint32_t i = 0; i < out->m_QuaternionCount; ++i)
            if (bindingMask.m_QuaternionValues[i])
                RotationAt(bindings, i, v, out->m_QuaternionValues[i]);
        for (uint32_t i = 0; i < out->m_ScaleCount; ++i)
            if (bindingMask.m_ScaleValues[i] && bindings.m_ScaleIndex && bindings.m_ScaleIndex[i] >= 0)
                out->m_ScaleValues[i] = Vector3At(v, bindings.m_ScaleIndex[i]);
    }
}
} // namespace

void ClipStartStopValues(const ClipMuscleConstant& constant, const ClipBindings& bindings, const ValueArrayMask& bindingMask, ValueArray& start, ValueArray& stop,
                         ValueArray& reference)
{
    StartStop(constant, bindings, bindingMask, start, stop, reference, false);
}

void ClipStartStopFloats(const ClipMuscleConstant& constant, const ClipBindings& bindings, const ValueArrayMask& bindingMask, ValueArray& start, ValueArray& stop,
                         ValueArray& reference)
{
    StartStop(constant, bindings, bindingMask, start, stop, reference, true);
}

void RootValuesFromClip(int32_t positionSlot, int32_t rotationSlot, int32_t scaleSlot, const ValueArray& defaults, const ClipOutput& output,
                        const ClipBindings& bindings, ValueArray& values, ValueArrayMask& written, bool defaultWritten)
{
    const float* v = output.m_Values;
    // The slots come from loaded bindings: one past any array written here is left alone.
    const auto within = [](int32_t slot, uint32_t a, uint32_t b, uint32_t c) { return slot >= 0 && uint32_t(slot) < std::min({a, b, c}); };
    if (within(positionSlot, values.m_PositionCount, defaults.m_PositionCount, written.m_PositionCount))
    {
        const int32_t index = bindings.m_PositionIndex ? bindings.m_PositionIndex[positionSlot] : -1;
        values.m_PositionValues[positionSlot] = index < 0 ? defaults.m_PositionValues[positionSlot] : Vector3At(v, index);
        written.m_PositionValues[positionSlot] = index < 0 ? defaultWritten : true;
    }
    if (within(rotationSlot, values.m_QuaternionCount, defaults.m_QuaternionCount, written.m_QuaternionCount))
    {
        const bool animated = RotationAt(bindings, uint32_t(rotationSlot), v, values.m_QuaternionValues[rotationSlot]);
        if (!animated)
            values.m_QuaternionValues[rotationSlot] = defaults.m_QuaternionValues[rotationSlot];
        written.m_QuaternionValues[rotationSlot] = animated ? true : defaultWritten;
    }
    if (within(scaleSlot, values.m_ScaleCount, defaults.m_ScaleCount, written.m_ScaleCount))
    {
        const int32_t index = bindings.m_ScaleIndex ? bindings.m_ScaleIndex[scaleSlot] : -1;
        values.m_ScaleValues[scaleSlot] = index < 0 ? defaults.m_ScaleValues[scaleSlot] : Vector3At(v, index);
        written.m_ScaleValues[scaleSlot] = index < 0 ? defaultWritten : true;
    }
}

void ClipRootStartStop(int32_t positionSlot, int32_t rotationSlot, int32_t scaleSlot, const ClipMuscleConstant& constant, const ClipBindings& bindings,
                       const ValueArrayMask& bindingMask, xform& start, xform& stop, xform& reference)
{
    const ClipPoses poses(constant);
    xform* const out[3] = {&start, &stop, &reference};
    const float* const v[3] = {poses.start, poses.stop, poses.reference};
    const int32_t position = positionSlot >= 0 && bindingMask.m_PositionValues[positionSlot] && bindings.m_PositionIndex ? bindings.m_PositionIndex[positionSlot] : -1;
    const int32_t scale = scaleSlot >= 0 && bindingMask.m_ScaleValues[scaleSlot] && bindings.m_ScaleIndex ? bindings.m_ScaleIndex[scaleSlot] : -1;
    const bool rotationSelected = rotationSlot >= 0 && bindingMask.m_QuaternionValues[rotationSlot];
    for (int p = 0; p < 3; ++p)
    {
        out[p]->t = position >= 0 && !poses.Empty() ? Vector3At(v[p], position) : float4();
        if (!rotationSelected || poses.Empty() || !RotationAt(bindings, uint32_t(rotationSlot), v[p], out[p]->q))
            out[p]->q = kQuatIdentity;
        out[p]->s = scale >= 0 && !poses.Empty() ? Vector3At(v[p], scale) : kScaleOne;
    }
}

void FillGenericRootValues(int32_t positionSlot, int32_t rotationSlot, const ClipMuscleConstant& constant, const ClipOutput& first, const ClipOutput& second,
                           const ClipBindings& bindings, GenericRootValues& output)
{
    GenericRootValuesReset(output);
    const ClipPoses poses(constant);
    xform* const targets[4] = {&output.previous, &output.current, &output.stop, &output.start};
    const float* const sources[4] = {first.m_Values, second.m_Values, poses.Empty() ? nullptr : poses.stop, poses.Empty() ? nullptr : poses.start};
    const int32_t position = positionSlot >= 0 && bindings.m_PositionIndex ? bindings.m_PositionIndex[positionSlot] : -1;
    const int32_t quaternion = rotationSlot >= 0 && bindings.m_QuaternionIndex ? bindings.m_QuaternionIndex[rotationSlot] : -1;
    const int32_t euler = rotationSlot >= 0 && bindings.m_QuaternionEulerIndex ? bindings.m_QuaternionEulerIndex[rotationSlot] : -1;
    output.positionBound = position >= 0 ? 1 : 0;
    output.rotationBound = quaternion >= 0 || euler >= 0 ? 1 : 0;
    for (int k = 0; k < 4; ++k)
    {
        const float* v = sources[k];
        if (v == nullptr)
            continue;
        if (position >= 0)
            targets[k]->t = Vector3At(v, position);
        if (quaternion >= 0)
            // The samples are normalised; the start and stop values are the stored ones.
            targets[k]->q = k < 2 ? QuaternionAt(v, quaternion) : float4(v[quaternion], v[quaternion + 1], v[quaternion + 2], v[quaternion + 3]);
        else if (euler >= 0)
            targets[k]->q = QuaternionFromEuler(v, euler, bindings.m_QuaternionRotationOrder ? bindings.m_QuaternionRotationOrder[rotationSlot] : 0);
    }
}
