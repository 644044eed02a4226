#pragma once
// The compiled, read-only form of an animation clip: its curves in three stores (streamed
// cubic keys, dense samples, constants), the human pose deltas and root transforms, timing
// and loop settings and the table from the 200 animator curves to value indices, as one
// relocatable blob in the clip's chained allocator.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include "Runtime/Animation/Evaluation/HumanPose.h"
#include "Runtime/Animation/Evaluation/TessikAllocators.h"
#include "Runtime/Serialize/BlobAllocator.h"
#include "Runtime/Utilities/CoreString.h"

constexpr uint32_t kAnimatorCurveCount = 200;

struct StreamedClip
{
    uint32_t dataSize = 0;
    OffsetPtr<uint32_t> data;
    uint32_t curveCount = 0;
    DECLARE_SERIALIZE(StreamedClip)
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    uint32_t m_SampleArraySize = 0;
    OffsetPtr<float> m_SampleArray;
    DECLARE_SERIALIZE(DenseClip)
};

struct ConstantClip
{
    uint32_t curveCount = 0;
    OffsetPtr<float> data;
    DECLARE_SERIALIZE(ConstantClip)
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    DECLARE_SERIALIZE(Clip)
};

// Curves the clip yields: streamed first, then dense, then constant.
inline uint32_t GetClipCurveCount(const Clip& clip) { return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.curveCount; }

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;
    DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(ValueDelta)
};

struct alignas(16) ClipMuscleConstant
{
    ClipMuscleConstant();

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_StopX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    int32_t m_IndexArray[kAnimatorCurveCount];
    uint32_t m_ValueArrayCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
    DECLARE_SERIALIZE(ClipMuscleConstant)
};

// Length of the record laid out as one blob with 8-byte offsets: the root, then every
// pointer's target in field order, each at its own alignment.
uint32_t ComputeClipMuscleConstantBlobSize(const ClipMuscleConstant& constant);

// A default constant over `clip` (may be null) with one zeroed delta per clip value.
ClipMuscleConstant* CreateDefaultClipMuscleConstant(Clip* clip, RuntimeBaseAllocator& allocator);

// What the sampler indexes by: frames and keys inside the stream, curve indices below the
// streamed count, the closing frame, dense samples = frames x curves, constant values =
// curves, index entries below the value count. Empty when sound, else the first fault.
core::string ValidateClipMuscleConstant(const ClipMuscleConstant& constant);

// The transform bound as a generic avatar's root, sampled at four instants of one clip, for
// clips that move their root through ordinary transform curves.
struct GenericRootValues
{
    xform previous;
    xform current;
    xform stop;
    xform start;
    uint8_t positionBound = 0;
    uint8_t rotationBound = 0;
};
void GenericRootValuesReset(GenericRootValues& values);

// The whole part of x toward zero, as std::trunc gives it but inline: without SSE4.1 the
// library's is a call, and the clip samplers take one per clip every frame. From 2^23 up a
// float holds no fraction.
inline float TruncatedFloat(float x) { return std::fabs(x) < 8388608.0f ? std::copysign(float(int32_t(x)), x) : x; }

// Normalises a playing time to the clip's range with looping, cycle offset and reverse play.
// Inline: every clip playable takes it once a pass or more.
inline float ComputeClipTime(bool loop, float time, float start, float stop, float cycleOffset, float speed, bool negativeTime, float& normalizedTime, float& cycle)
{
    const float clamped = std::min(std::max(time, 0.0f), 1.0f);
    // The parts std::modf gives: the fraction keeps the time's sign, and is zero for infinity.
    const float shifted = time + cycleOffset;
    const float whole = TruncatedFloat(shifted);
    const float frac = std::isinf(shifted) ? std::copysign(0.0f, shifted) : std::copysign(shifted - whole, shifted);
    float n = loop ? frac : clamped;
    cycle = loop ? whole : 0.0f;
    if (loop && negativeTime)
        n += 1.0f;
    if (std::signbit(speed))
        n = 1.0f - n;
    normalizedTime = n;
    return start + (stop - start) * n;
}
