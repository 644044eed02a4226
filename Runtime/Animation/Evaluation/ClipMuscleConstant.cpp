#include "Runtime/Animation/Evaluation/ClipMuscleConstant.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include "Runtime/Animation/Evaluation/BlobLayout.h"
#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/RecordTransfers.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

static_assert(sizeof(HumanPose) == 1312 && offsetof(HumanPose, m_GoalArray) == 80 && offsetof(HumanPose, m_LeftHandPose) == 464 &&
              offsetof(HumanPose, m_DoFArray) == 752 && offsetof(HumanPose, m_TDoFArray) == 976);
static_assert(sizeof(HumanGoal) == 96 && offsetof(HumanGoal, m_HintT) == 64 && sizeof(HandPose) == 144 && offsetof(HandPose, m_Override) == 128);
static_assert(sizeof(Clip) == 72 && offsetof(Clip, m_DenseClip) == 24 && offsetof(Clip, m_ConstantClip) == 56 && offsetof(DenseClip, m_SampleArray) == 24);
static_assert(sizeof(ClipMuscleConstant) == 2400 && offsetof(ClipMuscleConstant, m_StartX) == 1312 && offsetof(ClipMuscleConstant, m_AverageSpeed) == 1504 &&
              offsetof(ClipMuscleConstant, m_Clip) == 1520 && offsetof(ClipMuscleConstant, m_IndexArray) == 1552 &&
              offsetof(ClipMuscleConstant, m_ValueArrayCount) == 2352 && offsetof(ClipMuscleConstant, m_ValueArrayReferencePose) == 2376 &&
              offsetof(ClipMuscleConstant, m_Mirror) == 2384 && offsetof(ClipMuscleConstant, m_HeightFromFeet) == 2394);

using record_transfers::As;
using record_transfers::TransferStatic;

namespace
{
// Stored forms of the in-memory pose records: same bytes, their own type names and fields.
struct HumanGoalRecord : HumanGoal
{
    DECLARE_SERIALIZE(HumanGoal)
};
struct HandPoseRecord : HandPose
{
    DECLARE_SERIALIZE(HandPose)
};
struct HumanPoseRecord : HumanPose
{
    DECLARE_SERIALIZE(HumanPose)
};
} // namespace


template <class TransferFunction>
void HumanGoalRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(As<XformRecord>(m_X), "m_X");
    TRANSFER(m_WeightT);
    TRANSFER(m_WeightR);
    transfer.Transfer(As<Float3Element>(m_HintT), "m_HintT");
    TRANSFER(m_HintWeightT);
}

template <class TransferFunction>
void HandPoseRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(As<XformRecord>(m_GrabX), "m_GrabX");
    TransferStatic<float>(transfer, m_DoFArray, "m_DoFArray");
    TRANSFER(m_Override);
    TRANSFER(m_CloseOpen);
    TRANSFER(m_InOut);
    TRANSFER(m_Grab);
}

template <class TransferFunction>
void HumanPoseRecord::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    const bool oldTDoF = transfer.IsVersionSmallerOrEqual(1);
    transfer.Transfer(As<XformRecord>(m_RootX), "m_RootX");
    transfer.Transfer(As<Float3Element>(m_LookAtPosition), "m_LookAtPosition");
    transfer.Transfer(As<Float4Element>(m_LookAtWeight), "m_LookAtWeight");
    TransferStatic<HumanGoalRecord>(transfer, m_GoalArray, "m_GoalArray");
    transfer.Transfer(As<HandPoseRecord>(m_LeftHandPose), "m_LeftHandPose");
    transfer.Transfer(As<HandPoseRecord>(m_RightHandPose), "m_RightHandPose");
    TransferStatic<float>(transfer, m_DoFArray, "m_DoFArray");
    const int32_t tdofCount = TransferStatic<Float3Element>(transfer, m_TDoFArray, "m_TDoFArray");
    // Older poses had fewer translation channels, in another order.
    if (oldTDoF && tdofCount >= 0 && tdofCount <= 20)
    {
        for (int32_t i = tdofCount; i <= 20; ++i)
            m_TDoFArray[i] = float4();
        m_TDoFArray[17] = m_TDoFArray[7];
        m_TDoFArray[13] = m_TDoFArray[6];
        m_TDoFArray[9] = m_TDoFArray[5];
        m_TDoFArray[5] = m_TDoFArray[4];
    }
}

ClipMuscleConstant::ClipMuscleConstant()
{
    HumanPoseClear(m_DeltaPose);
    m_StartX = m_StopX = m_LeftFootStartX = m_RightFootStartX = XformIdentity();
    std::fill(std::begin(m_IndexArray), std::end(m_IndexArray), -1);
}

#define TRANSFER_BLOB_ARRAY(count, array, name) \
    { \
        auto view = MakeBlobArray<4>(count, array); \
        transfer.Transfer(view, name); \
    }

template <class TransferFunction>
void StreamedClip::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(dataSize, data, "data");
    TRANSFER(curveCount);
}

template <class TransferFunction>
void DenseClip::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_FrameCount);
    TRANSFER(m_CurveCount);
    TRANSFER(m_SampleRate);
    TRANSFER(m_BeginTime);
    TRANSFER_BLOB_ARRAY(m_SampleArraySize, m_SampleArray, "m_SampleArray");
}

template <class TransferFunction>
void ConstantClip::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(curveCount, data, "data");
}

template <class TransferFunction>
void Clip::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StreamedClip);
    TRANSFER(m_DenseClip);
    TRANSFER(m_ConstantClip);
}

template <class TransferFunction>
void ValueDelta::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Start);
    TRANSFER(m_Stop);
}

template <class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    const bool loopFromBlend = transfer.IsVersionSmallerOrEqual(1);
    const bool shiftIndices = transfer.IsVersionSmallerOrEqual(2);
    transfer.Transfer(As<HumanPoseRecord>(m_DeltaPose), "m_DeltaPose");
    transfer.Transfer(As<XformRecord>(m_StartX), "m_StartX");
    transfer.Transfer(As<XformRecord>(m_StopX), "m_StopX");
    transfer.Transfer(As<XformRecord>(m_LeftFootStartX), "m_LeftFootStartX");
    transfer.Transfer(As<XformRecord>(m_RightFootStartX), "m_RightFootStartX");
    transfer.Transfer(As<Float3Element>(m_AverageSpeed), "m_AverageSpeed");
    TRANSFER(m_Clip);
    TRANSFER(m_StartTime);
    TRANSFER(m_StopTime);
    TRANSFER(m_OrientationOffsetY);
    TRANSFER(m_Level);
    TRANSFER(m_CycleOffset);
    TRANSFER(m_AverageAngularSpeed);
    TransferStatic<int32_t>(transfer, m_IndexArray, "m_IndexArray");
    TRANSFER_BLOB_ARRAY(m_ValueArrayCount, m_ValueArrayDelta, "m_ValueArrayDelta");
    TRANSFER_BLOB_ARRAY(m_ValueArrayReferencePoseCount, m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
    TRANSFER(m_Mirror);
    TRANSFER(m_LoopTime);
    TRANSFER(m_LoopBlend);
    if (loopFromBlend)
        m_LoopTime = m_LoopBlend;
    TRANSFER(m_LoopBlendOrientation);
    TRANSFER(m_LoopBlendPositionY);
    TRANSFER(m_LoopBlendPositionXZ);
    TRANSFER(m_StartAtOrigin);
    TRANSFER(m_KeepOriginalOrientation);
    TRANSFER(m_KeepOriginalPositionY);
    TRANSFER(m_KeepOriginalPositionXZ);
    TRANSFER(m_HeightFromFeet);
    transfer.Align();
    // Three animator curves were inserted before entry 51.
    if (shiftIndices)
        for (int i = 196; i >= 48; --i)
            m_IndexArray[i + 3] = m_IndexArray[i];
}

INSTANTIATE_TEMPLATE_TRANSFER(Clip)
INSTANTIATE_TEMPLATE_TRANSFER(StreamedClip)
INSTANTIATE_TEMPLATE_TRANSFER(DenseClip)
INSTANTIATE_TEMPLATE_TRANSFER(ConstantClip)
INSTANTIATE_TEMPLATE_TRANSFER(ValueDelta)
INSTANTIATE_TEMPLATE_TRANSFER(ClipMuscleConstant)

// ---- blob size ----
namespace
{
using namespace blob_layout;

void WriteBlob(BlobWrite& writer, const Clip& clip)
{
    BlobRecord region(writer, sizeof(Clip), alignof(Clip));
    WriteArray(writer, clip.m_StreamedClip.dataSize, clip.m_StreamedClip.data);
    WriteField(writer, clip.m_StreamedClip.curveCount);
    writer.AlignWritePosition(7);
    WriteField(writer, clip.m_DenseClip.m_FrameCount);
    WriteField(writer, clip.m_DenseClip.m_CurveCount);
    WriteField(writer, clip.m_DenseClip.m_SampleRate);
    WriteField(writer, clip.m_DenseClip.m_BeginTime);
    WriteArray(writer, clip.m_DenseClip.m_SampleArraySize, clip.m_DenseClip.m_SampleArray);
    WriteArray(writer, clip.m_ConstantClip.curveCount, clip.m_ConstantClip.data);
}

void WriteBlob(BlobWrite& writer, const ClipMuscleConstant& c)
{
    BlobRecord region(writer, sizeof(ClipMuscleConstant), alignof(ClipMuscleConstant));
    WriteField(writer, c.m_DeltaPose);
    for (const xform* x : {&c.m_StartX, &c.m_StopX, &c.m_LeftFootStartX, &c.m_RightFootStartX})
        WriteField(writer, *x);
    WriteField(writer, c.m_AverageSpeed);
    writer.AlignWritePosition(7);
    writer.WriteOffsetPtr(!c.m_Clip.IsNull(), alignof(Clip));
    if (!c.m_Clip.IsNull())
        WriteBlob(writer, *c.m_Clip);
    for (float value : {c.m_StartTime, c.m_StopTime, c.m_OrientationOffsetY, c.m_Level, c.m_CycleOffset, c.m_AverageAngularSpeed})
        WriteField(writer, value);
    for (int32_t index : c.m_IndexArray)
        WriteField(writer, index);
    WriteArray(writer, c.m_ValueArrayCount, c.m_ValueArrayDelta);
    WriteArray(writer, c.m_ValueArrayReferencePoseCount, c.m_ValueArrayReferencePose);
    for (bool flag : {c.m_Mirror, c.m_LoopTime, c.m_LoopBlend, c.m_LoopBlendOrientation, c.m_LoopBlendPositionY, c.m_LoopBlendPositionXZ, c.m_StartAtOrigin,
                      c.m_KeepOriginalOrientation, c.m_KeepOriginalPositionY, c.m_KeepOriginalPositionXZ, c.m_HeightFromFeet})
        WriteField(writer, flag);
}
} // namespace

uint32_t ComputeClipMuscleConstantBlobSize(const ClipMuscleConstant& constant)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    {
        BlobWrite writer(blob, 0, -2);
        WriteBlob(writer, constant);
    }
    return uint32_t(blob.size());
}

ClipMuscleConstant* CreateDefaultClipMuscleConstant(Clip* clip, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipMuscleConstant), 16);
    if (!memory)
        return nullptr;
    ClipMuscleConstant* constant = new (memory) ClipMuscleConstant();
    constant->m_Clip.Set(clip);
    const uint32_t count = clip ? GetClipCurveCount(*clip) : 0;
    if (count)
    {
        auto* deltas = static_cast<ValueDelta*>(allocator.Allocate(sizeof(ValueDelta) * count, 4));
        if (deltas)
        {
            std::memset(static_cast<void*>(deltas), 0, sizeof(ValueDelta) * count);
            constant->m_ValueArrayDelta.Set(deltas);
            constant->m_ValueArrayCount = count;
        }
    }
    return constant;
}

// ---- validation ----
namespace
{
core::string Fault(const char* format, uint32_t a = 0, uint32_t b = 0)
{
    char text[192];
    std::snprintf(text, sizeof(text), format, a, b);
    return core::string(text);
}

core::string ValidateStream(const StreamedClip& streamed)
{
    const uint32_t words = streamed.data.IsNull() ? 0 : streamed.dataSize;
    if (streamed.curveCount == 0 && words == 0)
        return core::string();
    const uint32_t* data = streamed.data.Get();
    uint32_t at = 0;
    float lastTime = -INFINITY;
    while (true)
    {
        if (words - at < 2)
            return Fault("streamed frame at word %u runs past the %u words of the stream", at, words);
        float time;
        std::memcpy(&time, &data[at], 4);
        const uint32_t keys = data[at + 1];
        if (std::isnan(time) || time < lastTime)
            return Fault("streamed frame at word %u is out of time order", at);
        if (keys > (words - at - 2) / 5)
            return Fault("streamed frame at word %u holds %u keys past the end of the stream", at, keys);
        for (uint32_t k = 0; k < keys; ++k)
        {
            const uint32_t curve = data[at + 2 + 5 * k];
            if (curve >= streamed.curveCount)
                return Fault("streamed key for curve %u of %u curves", curve, streamed.curveCount);
        }
        lastTime = time;
        at += 2 + 5 * keys;
        if (at == words)
            break;
    }
    if (lastTime != INFINITY)
        return core::string("the stream does not end with a closing frame");
    return core::string();
}
} // namespace

core::string ValidateClipMuscleConstant(const ClipMuscleConstant& constant)
{
    uint32_t curves = 0;
    if (const Clip* clip = constant.m_Clip.Get())
    {
        core::string fault = ValidateStream(clip->m_StreamedClip);
        if (!fault.empty())
            return fault;
        const DenseClip& dense = clip->m_DenseClip;
        const uint32_t samples = dense.m_SampleArray.IsNull() ? 0 : dense.m_SampleArraySize;
        if (dense.m_FrameCount < 0 || uint64_t(uint32_t(dense.m_FrameCount)) * dense.m_CurveCount != samples)
            return Fault("dense samples (%u) are not frames x curves", samples);
        if (dense.m_CurveCount && dense.m_FrameCount == 0)
            return core::string("dense curves without frames");
        const ConstantClip& constants = clip->m_ConstantClip;
        if (constants.curveCount && constants.data.IsNull())
            return core::string("constant values are missing");
        curves = GetClipCurveCount(*clip);
    }
    if (constant.m_ValueArrayCount != curves)
        return Fault("value count %u differs from the clip's %u curves", constant.m_ValueArrayCount, curves);
    if (constant.m_ValueArrayCount && constant.m_ValueArrayDelta.IsNull())
        return core::string("value deltas are missing");
    if (constant.m_ValueArrayReferencePoseCount != 0 && (constant.m_ValueArrayReferencePoseCount != curves || constant.m_ValueArrayReferencePose.IsNull()))
        return Fault("reference pose of %u values for %u curves", constant.m_ValueArrayReferencePoseCount, curves);
    for (uint32_t i = 0; i < kAnimatorCurveCount; ++i)
        if (constant.m_IndexArray[i] < -1 || constant.m_IndexArray[i] >= int32_t(curves))
            return Fault("animator curve %u indexes value %u", i, uint32_t(constant.m_IndexArray[i]));
    return core::string();
}

void GenericRootValuesReset(GenericRootValues& values)
{
    values.previous = values.current = values.stop = values.start = XformIdentity();
    values.positionBound = values.rotationBound = 0;
}
