#include "Runtime/Animation/Evaluation/ClipBuilders.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr float kLowest = -3.4028235e38f;

float Component(float v, int) { return v; }
float Component(const Vector3f& v, int c) { return (&v.x)[c]; }
float Component(const Quaternionf& q, int c) { return (&q.x)[c]; }

template <class T>
constexpr int ComponentCount()
{
    if constexpr (std::is_same_v<T, float>)
        return 1;
    else if constexpr (std::is_same_v<T, Vector3f>)
        return 3;
    else
        return 4;
}

// Per component: a constant before the first key (unless it starts at the lowest time), the
// cubic of each key pair, and a constant from the last key on.
template <class T>
void AddStreamedCurve(StreamedClipBuilder& builder, int32_t first, const AnimationCurveTpl<T>& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return;
    constexpr int n = ComponentCount<T>();
    auto constantSegment = [&](float time, const T& value) {
        for (int c = 0; c < n; ++c)
            builder.keys.push_back(StreamedKey{time, first + c, {0.0f, 0.0f, 0.0f, Component(value, c)}});
    };
    if (curve.GetKey(0).time != kLowest)
        constantSegment(kLowest, curve.GetKey(0).value);
    typename AnimationCurveTpl<T>::Cache cache;
    for (int i = 0; i + 1 < keys; ++i)
    {
        curve.FillCache(cache, i, i + 1, 0.0f);
        for (int c = 0; c < n; ++c)
            builder.keys.push_back(StreamedKey{curve.GetKey(i).time, first + c, {Component(cache.coeff[0], c), Component(cache.coeff[1], c), Component(cache.coeff[2], c), Component(cache.coeff[3], c)}});
    }
    constantSegment(curve.GetKey(keys - 1).time, curve.GetKey(keys - 1).value);
}

template <class T>
void AddDenseCurve(DenseClip& dense, int32_t first, AnimationCurveTpl<T>& curve)
{
    constexpr int n = ComponentCount<T>();
    float* samples = dense.m_SampleArray.Get();
    for (int32_t f = 0; f < dense.m_FrameCount; ++f)
    {
        const T value = curve.Evaluate(dense.m_BeginTime + float(f) / dense.m_SampleRate);
        for (int c = 0; c < n; ++c)
            samples[size_t(f) * dense.m_CurveCount + size_t(first + c)] = Component(value, c);
    }
}
} // namespace

StreamedClipBuilder* CreateStreamedBuilder(uint32_t curveCount, size_t keyCapacity)
{
    StreamedClipBuilder* builder = VX_NEW(StreamedClipBuilder, kMemTempAlloc);
    builder->curveCount = curveCount;
    builder->keys.reserve(keyCapacity);
    return builder;
}

void DestroyStreamedBuilder(StreamedClipBuilder* builder)
{
    if (builder)
        VX_DELETE(builder, kMemTempAlloc);
}

void AddStreamedFloatCurve(StreamedClipBuilder& builder, int32_t curveIndex, const AnimationCurve& curve) { AddStreamedCurve(builder, curveIndex, curve); }
void AddStreamedVectorCurve(StreamedClipBuilder& builder, int32_t firstCurveIndex, const AnimationCurveVec3& curve)
{
    AddStreamedCurve(builder, firstCurveIndex, curve);
}
void AddStreamedQuaternionCurve(StreamedClipBuilder& builder, int32_t firstCurveIndex, const AnimationCurveQuat& curve)
{
    AddStreamedCurve(builder, firstCurveIndex, curve);
}

void AddStreamedStepCurve(StreamedClipBuilder& builder, int32_t curveIndex, const float* times, const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        builder.keys.push_back(StreamedKey{i == 0 ? kLowest : times[i], curveIndex, {0.0f, 0.0f, 0.0f, values[i]}});
}

void FinishStreamedClip(StreamedClipBuilder& builder, StreamedClip& out, RuntimeBaseAllocator& allocator)
{
    dynamic_array<StreamedKey>& keys = builder.keys;
    std::stable_sort(keys.begin(), keys.end(), [](const StreamedKey& a, const StreamedKey& b) {
        return a.time < b.time || (a.time == b.time && a.curveIndex < b.curveIndex);
    });
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    bytes.reserve(28 * keys.size() + 28);
    auto append = [&bytes](const void* data, size_t size) {
        const size_t at = bytes.size();
        bytes.resize_uninitialized(at + size);
        std::memcpy(bytes.data() + at, data, size);
    };
    for (size_t i = 0; i < keys.size();)
    {
        // A key is always in its own frame, even at a time equal to nothing (NaN from a file).
        size_t end = i + 1;
        while (end < keys.size() && keys[end].time == keys[i].time)
            ++end;
        const int32_t count = int32_t(end - i);
        append(&keys[i].time, 4);
        append(&count, 4);
        for (; i < end; ++i)
        {
            append(&keys[i].curveIndex, 4);
            append(keys[i].coefficients, 16);
        }
    }
    const float closing = std::numeric_limits<float>::infinity();
    const int32_t none = 0;
    append(&closing, 4);
    append(&none, 4);

    const size_t words = bytes.size() / 4;
    uint32_t* data = static_cast<uint32_t*>(allocator.Allocate(words * 4, 4));
    std::memset(data, 0, words * 4);
    std::memcpy(data, bytes.data(), words * 4);
    out.dataSize = uint32_t(words);
    out.data.Set(data);
    out.curveCount = builder.curveCount;
}

void CreateDenseClip(DenseClip& out, uint32_t curveCount, RuntimeBaseAllocator& allocator, float beginTime, float stopTime, float sampleRate)
{
    float n = (stopTime - beginTime) * sampleRate;
    if (n >= 0.0f)
        n = n + 0.99999994f;
    // No range (a clip without curves spans +inf to -inf), a NaN one, or one whose samples no
    // stored size could count, keeps the two frames of an empty range.
    // The frame count is an int32 and the sample count a uint32.
    const double frameLimit = std::min(double(std::numeric_limits<int32_t>::max()) - 1.0,
                                       curveCount != 0 ? double(std::numeric_limits<uint32_t>::max()) / curveCount - 1.0 : INFINITY);
    int32_t frames = 2;
    if (n > 1.0f && double(n) < frameLimit)
        frames = int32_t(std::trunc(n)) + 1;
    out.m_FrameCount = frames;
    out.m_CurveCount = curveCount;
    out.m_SampleRate = sampleRate;
    out.m_BeginTime = beginTime;
    const size_t count = size_t(frames) * curveCount;
    float* samples = count ? static_cast<float*>(allocator.Allocate(count * sizeof(float), 4)) : nullptr;
    if (samples)
        std::memset(samples, 0, count * sizeof(float));
    out.m_SampleArraySize = uint32_t(count);
    out.m_SampleArray.Set(samples);
}

void AddDenseFloatCurve(DenseClip& dense, int32_t curveIndex, AnimationCurve& curve) { AddDenseCurve(dense, curveIndex, curve); }
void AddDenseVectorCurve(DenseClip& dense, int32_t firstCurveIndex, AnimationCurveVec3& curve) { AddDenseCurve(dense, firstCurveIndex, curve); }
void AddDenseQuaternionCurve(DenseClip& dense, int32_t firstCurveIndex, AnimationCurveQuat& curve) { AddDenseCurve(dense, firstCurveIndex, curve); }
