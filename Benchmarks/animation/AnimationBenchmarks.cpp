// The value-array blend of a mixer (three 500-value inputs accumulated, then completed from
// the defaults) and the human pose accumulation, against plain loops of the same arithmetic
// over plain arrays.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "Runtime/Animation/Evaluation/HumanPose.h"
#include "Runtime/Animation/Evaluation/ValueArrayOperations.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr int kInputs = 3;
// 500 values per input: 100 positions, 100 quaternions, 100 scales, 150 floats, 50 ints.
constexpr uint32_t kVectors = 100, kFloats = 150, kInts = 50;

float4 Rotation(float seed) { return normalize(float4(std::sin(seed), std::cos(seed * 1.3f), std::sin(seed * 0.7f), 1.0f)); }

struct EngineSide
{
    tessik::memory::HeapAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
    ValueArray* inputs[kInputs] = {};
    ValueArrayMask* inputMask = nullptr;
    ValueArray* accumulated = nullptr;
    ValueArrayMask* accumulatedMask = nullptr;
    ValueArrayWeight* weights = nullptr;
    ValueArray* defaults = nullptr;

    EngineSide()
    {
        static const bool ready = [] {
            RecordMainThread();
            GetMemoryManager().InitializeMainThread();
            return true;
        }();
        (void)ready;
        const uint32_t total = 3 * kVectors + kFloats + kInts;
        constant = CreateValueArrayConstant(kFloatType, total, allocator);
        uint32_t at = 0;
        for (uint32_t type : {kPositionType, kQuaternionType, kScaleType})
            for (uint32_t i = 0; i < kVectors; ++i)
                constant->m_ValueArray[at++] = ValueConstant{at, type, i};
        for (uint32_t i = 0; i < kFloats; ++i)
            constant->m_ValueArray[at++] = ValueConstant{at, kFloatType, i};
        for (uint32_t i = 0; i < kInts; ++i)
            constant->m_ValueArray[at++] = ValueConstant{at, kIntType, i};
        for (int k = 0; k < kInputs; ++k)
        {
            ValueArray& in = *(inputs[k] = CreateValueArray(constant, allocator));
            for (uint32_t i = 0; i < kVectors; ++i)
            {
                in.m_PositionValues[i] = float4(float(i), float(k), 1.0f, 0.0f);
                in.m_QuaternionValues[i] = Rotation(float(i + 7 * k));
                in.m_ScaleValues[i] = float4(1.0f + 0.1f * float(k), 1.0f, 1.0f, 0.0f);
            }
            for (uint32_t i = 0; i < kFloats; ++i)
                in.m_FloatValues[i] = float(i * (k + 1));
            for (uint32_t i = 0; i < kInts; ++i)
                in.m_IntValues[i] = int32_t(i + k);
        }
        inputMask = CreateValueArrayMask(constant, allocator);
        ValueArrayMaskSetAll(*inputMask, true);
        accumulated = CreateValueArray(constant, allocator);
        accumulatedMask = CreateValueArrayMask(constant, allocator);
        weights = CreateValueArrayWeight(constant, allocator);
        defaults = CreateValueArray(constant, allocator);
    }
};

// The same values as plain arrays, one per kind.
struct PlainSide
{
    std::vector<float4> position[kInputs], quaternion[kInputs], scale[kInputs];
    std::vector<float> floats[kInputs];
    std::vector<int32_t> ints[kInputs];
    std::vector<bool> inputMask;
    std::vector<float4> accPosition, accQuaternion, accScale, defPosition, defQuaternion, defScale;
    std::vector<float> accFloats, defFloats, wPosition, wQuaternion, wScale, wFloats, wInts;
    std::vector<int32_t> accInts;
    std::vector<uint8_t> mPosition, mQuaternion, mScale, mFloats, mInts, inPosition, inQuaternion, inScale, inFloats, inInts;

    explicit PlainSide(const EngineSide& e)
    {
        for (int k = 0; k < kInputs; ++k)
        {
            const ValueArray& in = *e.inputs[k];
            position[k].assign(in.m_PositionValues.Get(), in.m_PositionValues.Get() + kVectors);
            quaternion[k].assign(in.m_QuaternionValues.Get(), in.m_QuaternionValues.Get() + kVectors);
            scale[k].assign(in.m_ScaleValues.Get(), in.m_ScaleValues.Get() + kVectors);
            floats[k].assign(in.m_FloatValues.Get(), in.m_FloatValues.Get() + kFloats);
            ints[k].assign(in.m_IntValues.Get(), in.m_IntValues.Get() + kInts);
        }
        accPosition.resize(kVectors), accQuaternion.resize(kVectors), accScale.resize(kVectors);
        defPosition.resize(kVectors), defQuaternion.assign(kVectors, kQuatIdentity), defScale.assign(kVectors, float4(1, 1, 1, 0));
        accFloats.resize(kFloats), defFloats.resize(kFloats), accInts.resize(kInts);
        wPosition.resize(kVectors), wQuaternion.resize(kVectors), wScale.resize(kVectors), wFloats.resize(kFloats), wInts.resize(kInts);
        for (auto* m : {&mPosition, &mQuaternion, &mScale})
            m->assign(kVectors, 0);
        mFloats.assign(kFloats, 0), mInts.assign(kInts, 0);
        for (auto* m : {&inPosition, &inQuaternion, &inScale})
            m->assign(kVectors, 1);
        inFloats.assign(kFloats, 1), inInts.assign(kInts, 1);
    }

    template <class T>
    static void AddVectors(const std::vector<uint8_t>& in, std::vector<uint8_t>& mask, std::vector<float>& weight, std::vector<T>& acc, const std::vector<T>& input, float w)
    {
        for (size_t i = 0; i < acc.size(); ++i)
        {
            if (!in[i])
                continue;
            if (!mask[i])
            {
                weight[i] = 0.0f;
                acc[i] = T();
                mask[i] = 1;
            }
            weight[i] += w;
            acc[i] += input[i] * w;
        }
    }

    void Add(int k, float w)
    {
        AddVectors(inPosition, mPosition, wPosition, accPosition, position[k], w);
        for (size_t i = 0; i < kVectors; ++i)
        {
            if (!inQuaternion[i])
                continue;
            if (!mQuaternion[i])
            {
                wQuaternion[i] = 0.0f;
                accQuaternion[i] = float4(0, 0, 0, 0);
                mQuaternion[i] = 1;
            }
            wQuaternion[i] += w;
            const float4& q = quaternion[k][i];
            accQuaternion[i] += (dot(accQuaternion[i], q) < 0.0f ? -q : q) * w;
        }
        AddVectors(inScale, mScale, wScale, accScale, scale[k], w);
        AddVectors(inFloats, mFloats, wFloats, accFloats, floats[k], w);
        for (size_t i = 0; i < kInts; ++i)
        {
            if (!inInts[i])
                continue;
            if (!mInts[i])
            {
                wInts[i] = -1.0f;
                accInts[i] = 0;
                mInts[i] = 1;
            }
            if (w > wInts[i])
            {
                wInts[i] = w;
                accInts[i] = ints[k][i];
            }
        }
    }

    template <class T>
    static void EndVectors(const std::vector<uint8_t>& mask, const std::vector<float>& weight, std::vector<T>& v, const std::vector<T>& d)
    {
        for (size_t i = 0; i < v.size(); ++i)
            if (mask[i] && weight[i] < 1.0f)
                v[i] += d[i] * (1.0f - weight[i]);
    }

    void End()
    {
        EndVectors(mPosition, wPosition, accPosition, defPosition);
        for (size_t i = 0; i < kVectors; ++i)
        {
            if (!mQuaternion[i])
                continue;
            float4& q = accQuaternion[i];
            if (wQuaternion[i] < 1.0f)
                q += (dot(defQuaternion[i], q) < 0.0f ? -defQuaternion[i] : defQuaternion[i]) * (1.0f - wQuaternion[i]);
            q = normalize(q);
        }
        EndVectors(mScale, wScale, accScale, defScale);
        EndVectors(mFloats, wFloats, accFloats, defFloats);
    }

    void ClearMasks()
    {
        for (auto* m : {&mPosition, &mQuaternion, &mScale, &mFloats, &mInts})
            std::fill(m->begin(), m->end(), 0);
    }
};

const float kWeights[kInputs] = {0.2f, 0.3f, 0.4f};

void BM_ValueArrayBlendAdd_Vx(benchmark::State& state)
{
    EngineSide e;
    for (auto _ : state)
    {
        ValueArrayMaskClear(*e.accumulatedMask);
        for (int k = 0; k < kInputs; ++k)
            ValueArrayBlendAdd(*e.inputs[k], *e.inputMask, *e.accumulated, *e.accumulatedMask, *e.weights, kWeights[k]);
        benchmark::DoNotOptimize(e.accumulated->m_FloatValues[3]);
    }
}

void BM_ValueArrayBlendAdd_Base(benchmark::State& state)
{
    EngineSide e;
    PlainSide p(e);
    for (auto _ : state)
    {
        p.ClearMasks();
        for (int k = 0; k < kInputs; ++k)
            p.Add(k, kWeights[k]);
        benchmark::DoNotOptimize(p.accFloats[3]);
    }
}

void BM_ValueArrayBlendEnd_Vx(benchmark::State& state)
{
    EngineSide e;
    ValueArrayMaskClear(*e.accumulatedMask);
    for (int k = 0; k < kInputs; ++k)
        ValueArrayBlendAdd(*e.inputs[k], *e.inputMask, *e.accumulated, *e.accumulatedMask, *e.weights, kWeights[k]);
    for (auto _ : state)
    {
        ValueArrayBlendEnd(e.defaults, *e.accumulatedMask, *e.weights, *e.accumulated);
        benchmark::DoNotOptimize(e.accumulated->m_FloatValues[3]);
    }
}

void BM_ValueArrayBlendEnd_Base(benchmark::State& state)
{
    EngineSide e;
    PlainSide p(e);
    for (int k = 0; k < kInputs; ++k)
        p.Add(k, kWeights[k]);
    for (auto _ : state)
    {
        p.End();
        benchmark::DoNotOptimize(p.accFloats[3]);
    }
}

HumanPose PoseOf(float seed)
{
    HumanPose pose;
    pose.m_RootX = xform{float4(seed, 1, 2, 0), Rotation(seed), kScaleOne};
    for (int g = 0; g < human::kGoalCount; ++g)
        pose.m_GoalArray[g].m_X = xform{float4(float(g), seed, 0, 0), Rotation(seed + float(g)), kScaleOne};
    for (int i = 0; i < human::kMuscleCount; ++i)
        pose.m_DoFArray[i] = seed * float(i);
    for (int i = 0; i < human::kFingerMuscleCount; ++i)
        pose.m_LeftHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] = seed - float(i);
    for (int i = 0; i < human::kTDoFCount; ++i)
        pose.m_TDoFArray[i] = float4(seed, float(i), 0, 0);
    return pose;
}

void BM_HumanPoseAccumulate_Vx(benchmark::State& state)
{
    const HumanPose poses[kInputs] = {PoseOf(0.1f), PoseOf(0.5f), PoseOf(0.9f)};
    HumanPose acc;
    for (auto _ : state)
    {
        HumanPoseZero(acc);
        for (int k = 0; k < kInputs; ++k)
            HumanPoseAccumulate(acc, poses[k], kWeights[k]);
        benchmark::DoNotOptimize(acc.m_DoFArray[7]);
    }
}

void AccumulateX(xform& a, const xform& s, float w)
{
    a.t += s.t * w;
    a.q += (dot(s.q, a.q) < 0.0f ? -s.q : s.q) * w;
}

void BM_HumanPoseAccumulate_Base(benchmark::State& state)
{
    const HumanPose poses[kInputs] = {PoseOf(0.1f), PoseOf(0.5f), PoseOf(0.9f)};
    HumanPose acc;
    for (auto _ : state)
    {
        HumanPoseZero(acc);
        for (int k = 0; k < kInputs; ++k)
        {
            const HumanPose& p = poses[k];
            const float w = kWeights[k];
            AccumulateX(acc.m_RootX, p.m_RootX, w);
            for (int g = 0; g < human::kGoalCount; ++g)
                AccumulateX(acc.m_GoalArray[g].m_X, p.m_GoalArray[g].m_X, w);
            for (int i = 0; i < human::kMuscleCount; ++i)
                acc.m_DoFArray[i] += p.m_DoFArray[i] * w;
            for (int i = 0; i < human::kFingerMuscleCount; ++i)
            {
                acc.m_LeftHandPose.m_DoFArray[i] += p.m_LeftHandPose.m_DoFArray[i] * w;
                acc.m_RightHandPose.m_DoFArray[i] += p.m_RightHandPose.m_DoFArray[i] * w;
            }
            for (int i = 0; i < human::kTDoFCount; ++i)
                acc.m_TDoFArray[i] += p.m_TDoFArray[i] * w;
        }
        benchmark::DoNotOptimize(acc.m_DoFArray[7]);
    }
}
} // namespace

BENCHMARK(BM_ValueArrayBlendAdd_Vx);
BENCHMARK(BM_ValueArrayBlendAdd_Base);
BENCHMARK(BM_ValueArrayBlendEnd_Vx);
BENCHMARK(BM_ValueArrayBlendEnd_Base);
BENCHMARK(BM_HumanPoseAccumulate_Vx);
BENCHMARK(BM_HumanPoseAccumulate_Base);
