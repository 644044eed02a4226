#include "Runtime/Animation/MuscleClipBuilder.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Evaluation/ClipBuilders.h"
#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
float Squared(const Vector3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
float Squared(const Quaternionf& q) { return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w; }
bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternionf& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
bool Finite(float v) { return std::isfinite(v); }
Vector3f Minus(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
Quaternionf Minus(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
Quaternionf Plus(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }

bool SameValue(const Vector3f& a, const Vector3f& first) { return Squared(Minus(a, first)) <= 1e-12f; }
// Both signs of a quaternion are the same rotation.
bool SameValue(const Quaternionf& a, const Quaternionf& first) { return Squared(Minus(a, first)) <= 1e-12f || Squared(Plus(a, first)) <= 1e-12f; }

// Every later key at least one frame (less half a millisecond) after the one before, with
// finite slopes.
template <class Curve>
bool SampledDensely(const Curve& curve, float sampleRate)
{
    const float frame = 1.0f / sampleRate - 0.0005f;
    for (int i = 1; i < curve.GetKeyCount(); ++i)
    {
        const auto& key = curve.GetKey(i);
        if (!Finite(key.inSlope) || !Finite(key.outSlope) || key.time - curve.GetKey(i - 1).time < frame)
            return false;
    }
    return true;
}

// Position, Euler and scale curves (`keyBytes` 60, `componentBytes` 12) and rotation curves
// (76, 16) alike.
template <class Curve>
int ClassifyTransformCurve(const Curve& curve, const MuscleClipBuilder& builder, bool highQuality, float keyBytes, float componentBytes)
{
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return kDroppedCurve;
    float first, last;
    curve.GetRange(first, last);
    if (!std::isfinite(first) || !std::isfinite(last))
        return kDroppedCurve;
    const auto& firstKey = curve.GetKey(0);
    bool constant = true;
    for (int i = 0; i < keys && constant; ++i)
    {
        const auto& key = curve.GetKey(i);
        constant = Squared(key.inSlope) <= 1e-12f && Squared(key.outSlope) <= 1e-12f && SameValue(key.value, firstKey.value);
    }
    if (constant)
        return kConstantBucket;
    if (highQuality || !Finite(firstKey.inSlope) || !Finite(firstKey.outSlope) ||
        float(keys) * keyBytes < (builder.stopTime - builder.startTime) * builder.sampleRate * componentBytes)
        return kStreamedBucket;
    return keys == 1 || SampledDensely(curve, builder.sampleRate) ? kDenseBucket : kStreamedBucket;
}

int ClassifyFloatCurve(const AnimationCurve& curve, const MuscleClipBuilder& builder, bool highQuality)
{
    const int keys = curve.GetKeyCount();
    // A curve without keys has no value to hold.
    if (keys == 0)
        return kDroppedCurve;
    const Keyframe& firstKey = curve.GetKey(0);
    bool constant = true;
    for (int i = 0; i < keys && constant; ++i)
    {
        const Keyframe& key = curve.GetKey(i);
        constant = std::fabs(key.value - firstKey.value) <= 1e-6f && std::fabs(key.inSlope) <= 1e-6f && std::fabs(key.outSlope) <= 1e-6f;
    }
    if (constant)
        return kConstantBucket;
    if (highQuality || !Finite(firstKey.inSlope) || !Finite(firstKey.outSlope) ||
        float(keys) * 28.0f < (builder.stopTime - builder.startTime) * builder.sampleRate * 4.0f)
        return kStreamedBucket;
    return SampledDensely(curve, builder.sampleRate) ? kDenseBucket : kStreamedBucket;
}

GenericBinding TransformBinding(const core::string& path, uint32_t kind)
{
    GenericBinding binding;
    CreateTransformBinding(path, int32_t(kind), binding);
    return binding;
}

template <class Curve>
void AddTo(dynamic_array<const Curve*>& list, const Curve& curve, MuscleClipBucket& bucket, const GenericBinding& binding)
{
    list.push_back(&curve);
    bucket.bindings.push_back(binding);
}

template <class Curve>
uint32_t KeyCount(const dynamic_array<const Curve*>& curves, uint32_t components)
{
    uint32_t keys = 0;
    for (const Curve* curve : curves)
        keys += uint32_t(curve->GetKeyCount()) * components;
    return keys;
}

float ValueOf(const float& v, int) { return v; }
float ValueOf(const Vector3f& v, int c) { return (&v.x)[c]; }
float ValueOf(const Quaternionf& q, int c) { return (&q.x)[c]; }

// Each curve of `curves` goes to the bucket's store from `index` on, `components` curves each.
template <class Value>
void StoreCurves(int bucket, const dynamic_array<const AnimationCurveTpl<Value>*>& curves, int components, uint32_t& index, StreamedClipBuilder* streamed,
                 DenseClip& dense, float* constants)
{
    for (const AnimationCurveTpl<Value>* curve : curves)
    {
        if (bucket == kStreamedBucket)
        {
            if constexpr (std::is_same_v<Value, float>)
                AddStreamedFloatCurve(*streamed, int32_t(index), *curve);
            else if constexpr (std::is_same_v<Value, Vector3f>)
                AddStreamedVectorCurve(*streamed, int32_t(index), *curve);
            else
                AddStreamedQuaternionCurve(*streamed, int32_t(index), *curve);
        }
        else if (bucket == kDenseBucket)
        {
            // Evaluation fills the curve's cache: a copy keeps the clip's curve as it was.
            AnimationCurveTpl<Value> copy = *curve;
            if constexpr (std::is_same_v<Value, float>)
                AddDenseFloatCurve(dense, int32_t(index), copy);
            else if constexpr (std::is_same_v<Value, Vector3f>)
                AddDenseVectorCurve(dense, int32_t(index), copy);
            else
                AddDenseQuaternionCurve(dense, int32_t(index), copy);
        }
        else
            for (int c = 0; c < components; ++c)
                constants[index + uint32_t(c)] = ValueOf(curve->GetKey(0).value, c);
        index += uint32_t(components);
    }
}
} // namespace

void InitMuscleClipBuilder(MuscleClipBuilder& builder)
{
    for (MuscleClipBucket& bucket : builder.buckets)
        bucket = MuscleClipBucket();
    std::fill(std::begin(builder.muscleIndexArray), std::end(builder.muscleIndexArray), -1);
    builder.totalBindingCount = builder.totalCurveCount = 0;
    builder.hasMotion = false;
    builder.startTime = INFINITY;
    builder.stopTime = -INFINITY;
    builder.sampleRate = 30.0f;
}

int AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path, MuscleClipBuilder& builder, bool highQuality)
{
    const int bucket = ClassifyTransformCurve(curve, builder, highQuality, 60.0f, 12.0f);
    if (bucket != kDroppedCurve)
        AddTo(builder.buckets[bucket].positions, curve, builder.buckets[bucket], TransformBinding(path, kBindTransformPosition));
    return bucket;
}

int AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path, int32_t rotationOrder, MuscleClipBuilder& builder, bool highQuality)
{
    const int bucket = ClassifyTransformCurve(curve, builder, highQuality, 60.0f, 12.0f);
    if (bucket == kDroppedCurve)
        return bucket;
    GenericBinding binding = TransformBinding(path, kBindTransformEuler);
    binding.customType = uint8_t(rotationOrder);
    AddTo(builder.buckets[bucket].eulers, curve, builder.buckets[bucket], binding);
    return bucket;
}

int AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path, MuscleClipBuilder& builder, bool highQuality)
{
    const int bucket = ClassifyTransformCurve(curve, builder, highQuality, 76.0f, 16.0f);
    if (bucket != kDroppedCurve)
        AddTo(builder.buckets[bucket].rotations, curve, builder.buckets[bucket], TransformBinding(path, kBindTransformRotation));
    return bucket;
}

int AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path, MuscleClipBuilder& builder, bool highQuality)
{
    const int bucket = ClassifyTransformCurve(curve, builder, highQuality, 60.0f, 12.0f);
    if (bucket != kDroppedCurve)
        AddTo(builder.buckets[bucket].scales, curve, builder.buckets[bucket], TransformBinding(path, kBindTransformScale));
    return bucket;
}

int AddFloatCurve(const AnimationCurve& curve, const GenericBinding& binding, MuscleClipBuilder& builder, bool highQuality)
{
    if (IsTransformBinding(binding))
    {
        WarningString("Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.");
        return kDroppedCurve;
    }
    const int bucket = ClassifyFloatCurve(curve, builder, highQuality);
    if (bucket != kDroppedCurve)
        AddTo(builder.buckets[bucket].floats, curve, builder.buckets[bucket], binding);
    return bucket;
}

int AddPPtrCurve(const PPtrCurve& curve, const GenericBinding& binding, MuscleClipBuilder& builder)
{
    if (curve.curve.empty() || IsTransformBinding(binding))
        return kDroppedCurve;
    AddTo(builder.buckets[kStreamedBucket].objectReferences, curve, builder.buckets[kStreamedBucket], binding);
    return kStreamedBucket;
}

bool CountMuscleClipCurves(MuscleClipBuilder& builder)
{
    builder.totalBindingCount = builder.totalCurveCount = 0;
    uint32_t earlier = 0;
    for (MuscleClipBucket& bucket : builder.buckets)
    {
        const uint32_t transforms = uint32_t(bucket.positions.size() * 3 + bucket.rotations.size() * 4 + bucket.eulers.size() * 3 + bucket.scales.size() * 3);
        bucket.curveCount = transforms + uint32_t(bucket.floats.size() + bucket.objectReferences.size());
        bucket.keyCount = KeyCount(bucket.positions, 3) + KeyCount(bucket.rotations, 4) + KeyCount(bucket.eulers, 3) + KeyCount(bucket.scales, 3) +
                          KeyCount(bucket.floats, 1);
        for (const PPtrCurve* curve : bucket.objectReferences)
            bucket.keyCount += uint32_t(curve->curve.size());
        // The float bindings follow the transform curves in the bucket's binding list.
        const size_t firstFloat = bucket.positions.size() + bucket.rotations.size() + bucket.eulers.size() + bucket.scales.size();
        for (size_t f = 0; f < bucket.floats.size(); ++f)
        {
            const GenericBinding& binding = bucket.bindings[firstFloat + f];
            if (IsAnimatorBinding(binding) && binding.attribute < kAnimatorCurveCount)
                builder.muscleIndexArray[binding.attribute] = int32_t(earlier + transforms + f);
        }
        earlier += bucket.curveCount;
        builder.totalCurveCount += bucket.curveCount;
        builder.totalBindingCount += bucket.bindings.size();
    }
    return builder.hasMotion || builder.totalCurveCount > 0;
}

ClipMuscleConstant* BuildMuscleClip(const MuscleClipBuilder& builder, dynamic_array<GenericBinding>& bindings, dynamic_array<PPtr<Object>>& objectTable,
                                    RuntimeBaseAllocator& allocator)
{
    bindings.clear();
    objectTable.clear();
    bindings.reserve(size_t(builder.totalBindingCount));
    for (const MuscleClipBucket& bucket : builder.buckets)
        bindings.insert(bindings.end(), bucket.bindings.begin(), bucket.bindings.end());

    Clip* clip = CreateClip(allocator);
    const MuscleClipBucket& streamedBucket = builder.buckets[kStreamedBucket];
    const MuscleClipBucket& denseBucket = builder.buckets[kDenseBucket];
    const MuscleClipBucket& constantBucket = builder.buckets[kConstantBucket];
    StreamedClipBuilder* streamed = CreateStreamedBuilder(streamedBucket.curveCount, streamedBucket.keyCount);
    InitConstantCurves(clip->m_ConstantClip, constantBucket.curveCount, allocator);
    CreateDenseClip(clip->m_DenseClip, denseBucket.curveCount, allocator, builder.startTime, builder.stopTime, builder.sampleRate);

    for (int b = 0; b < 3; ++b)
    {
        const MuscleClipBucket& bucket = builder.buckets[b];
        uint32_t index = 0;
        float* constants = clip->m_ConstantClip.data.Get();
        StoreCurves(b, bucket.positions, 3, index, streamed, clip->m_DenseClip, constants);
        StoreCurves(b, bucket.rotations, 4, index, streamed, clip->m_DenseClip, constants);
        StoreCurves(b, bucket.eulers, 3, index, streamed, clip->m_DenseClip, constants);
        StoreCurves(b, bucket.scales, 3, index, streamed, clip->m_DenseClip, constants);
        StoreCurves(b, bucket.floats, 1, index, streamed, clip->m_DenseClip, constants);
        for (const PPtrCurve* curve : bucket.objectReferences)
        {
            std::vector<float> times, positions;
            for (const PPtrKeyframe& key : curve->curve)
            {
                times.push_back(key.time);
                positions.push_back(float(objectTable.size()));
                objectTable.push_back(key.value);
            }
            AddStreamedStepCurve(*streamed, int32_t(index), times.data(), positions.data(), times.size());
            ++index;
        }
    }
    FinishStreamedClip(*streamed, clip->m_StreamedClip, allocator);
    DestroyStreamedBuilder(streamed);
    ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(clip, allocator);
    std::copy(std::begin(builder.muscleIndexArray), std::end(builder.muscleIndexArray), constant->m_IndexArray);
    return constant;
}
