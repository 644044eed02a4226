#include <gtest/gtest.h>
#include <cmath>
#include <array>
#include <cstring>
#include <vector>
#include "Runtime/Animation/Evaluation/ClipMuscleConstant.h"
#include "Runtime/Animation/Evaluation/RecordTransfers.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Animation/Evaluation/Tests/ClipMuscleConstantBytes.h"

using namespace animtests;

namespace
{
ClipMuscleConstant* ReadDirect(const std::vector<uint8_t>& bytes, tessik::memory::ChainedAllocator& allocator, bool* failed = nullptr)
{
    ScopedBlobAllocator scope(&allocator);
    ClipMuscleConstant* constant = ConstructInBlob<ClipMuscleConstant>(allocator, 16);
    DirectBinaryRead reader;
    reader.GetCursor().Init(bytes.data(), bytes.size());
    reader.Transfer(*constant, "m_MuscleClip");
    if (failed)
        *failed = reader.GetCursor().HasFailed();
    return constant;
}

std::vector<uint8_t> WriteDirect(ClipMuscleConstant& constant, tessik::memory::ChainedAllocator& allocator)
{
    ScopedBlobAllocator scope(&allocator);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    DirectBinaryWrite writer;
    writer.GetCursor().InitWrite(out);
    writer.Transfer(constant, "m_MuscleClip");
    writer.GetCursor().CompleteWriting();
    return std::vector<uint8_t>(out.begin(), out.end());
}

// The stored tree of the current layout, with the versions of the named types replaced.
void OldTree(TypeTree& tree, int constantVersion, int poseVersion)
{
    ClipMuscleConstant walked;
    tree.Reset();
    TypeTreeBuildTransfer builder(tree, 0, &walked, sizeof(walked));
    builder.Transfer(walked, "Base");
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        if (std::strcmp(it.Type(), "ClipMuscleConstant") == 0)
            tree.GetNode(i).m_Version = int16_t(constantVersion);
        if (std::strcmp(it.Type(), "HumanPose") == 0)
            tree.GetNode(i).m_Version = int16_t(poseVersion);
    }
}

ClipMuscleConstant* ReadConverting(const TypeTree& stored, const std::vector<uint8_t>& bytes, tessik::memory::ChainedAllocator& allocator)
{
    ScopedBlobAllocator scope(&allocator);
    ClipMuscleConstant* constant = ConstructInBlob<ClipMuscleConstant>(allocator, 16);
    ConvertingBinaryRead reader;
    reader.Init(stored.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
    reader.Transfer(*constant, "Base");
    return constant;
}
} // namespace

TEST(ClipMuscleConstant, DefaultRecordWritesTheHandLaidFormAndReadsBack)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    ClipMuscleConstant* constant = ConstructInBlob<ClipMuscleConstant>(allocator, 16);
    const std::vector<uint8_t> written = WriteDirect(*constant, allocator);
    const std::vector<uint8_t> expected = RecordBytes().data;
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(written[i], expected[i]) << "byte " << i;
    EXPECT_FALSE(constant->m_Clip.IsNull()) << "the writer creates the empty clip it writes";

    bool failed = true;
    ClipMuscleConstant* back = ReadDirect(written, allocator, &failed);
    EXPECT_FALSE(failed);
    for (int32_t index : back->m_IndexArray)
        ASSERT_EQ(index, -1);
    EXPECT_TRUE(back->m_StartAtOrigin);
    EXPECT_TRUE(back->m_KeepOriginalPositionY);
    EXPECT_FALSE(back->m_LoopTime);
    EXPECT_EQ(back->m_StopTime, 1.0f);
    EXPECT_EQ(back->m_StartX.q.w, 1.0f);
    EXPECT_EQ(back->m_DeltaPose.m_TDoFArray[7].x, 0.0f);
}

// Ten floats t.xyz, q.xyzw, s.xyz; both readers leave the fourth components of t and s alone.
TEST(XformRecord, ReadsTenFloatsAndKeepsTheFourthComponentsOfTAndS)
{
    MuscleBytes b;
    for (float v : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.6f, 0.8f, 4.0f, 5.0f, 6.0f})
        b.f32(v);
    const std::vector<uint8_t> bytes = b.data;
    ASSERT_EQ(bytes.size(), 40u);
    auto check = [](const XformRecord& x, const char* reader) {
        EXPECT_EQ(x.t, float4(1, 2, 3, 7)) << reader;
        EXPECT_EQ(x.q, float4(0, 0, 0.6f, 0.8f)) << reader;
        EXPECT_EQ(x.s, float4(4, 5, 6, 9)) << reader;
    };
    auto preset = [] {
        XformRecord x;
        x.t = float4(0, 0, 0, 7);
        x.s = float4(0, 0, 0, 9);
        return x;
    };

    XformRecord direct = preset();
    DirectBinaryRead reader;
    reader.GetCursor().Init(bytes.data(), bytes.size());
    reader.Transfer(direct, "x");
    EXPECT_FALSE(reader.GetCursor().HasFailed());
    check(direct, "direct");

    XformRecord walked;
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree, 0, &walked, sizeof(walked));
    builder.Transfer(walked, "Base");
    XformRecord converted = preset();
    ConvertingBinaryRead converting;
    converting.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
    converting.Transfer(converted, "Base");
    check(converted, "converting");
}

TEST(ClipMuscleConstant, SurplusStaticEntriesAreSkippedSoLaterFieldsStayInStep)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    MuscleLayout layout;
    layout.indexCount = 203;
    layout.loopTime = true;
    bool failed = true;
    ClipMuscleConstant* constant = ReadDirect(RecordBytes(layout).data, allocator, &failed);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(constant->m_LoopTime);
    EXPECT_TRUE(constant->m_StartAtOrigin);
    EXPECT_FALSE(constant->m_HeightFromFeet);
}

TEST(ClipMuscleConstant, OlderStoredVersionsAreUpgraded)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    TypeTree tree;
    {
        // Version 1: the loop flag came from the loop-blend flag.
        MuscleLayout layout;
        layout.loopBlend = true;
        OldTree(tree, 1, 2);
        EXPECT_TRUE(ReadConverting(tree, RecordBytes(layout).data, allocator)->m_LoopTime);
        OldTree(tree, 3, 2);
        EXPECT_FALSE(ReadConverting(tree, RecordBytes(layout).data, allocator)->m_LoopTime);
    }
    {
        // Version 2: entries 48-196 move up to 51-199.
        MuscleLayout layout;
        layout.index48 = 5;
        layout.index196 = 9;
        OldTree(tree, 2, 2);
        ClipMuscleConstant* c = ReadConverting(tree, RecordBytes(layout).data, allocator);
        EXPECT_EQ(c->m_IndexArray[48], 5);
        EXPECT_EQ(c->m_IndexArray[51], 5);
        EXPECT_EQ(c->m_IndexArray[199], 9);
        EXPECT_EQ(c->m_IndexArray[196], -1);
        OldTree(tree, 3, 2);
        c = ReadConverting(tree, RecordBytes(layout).data, allocator);
        EXPECT_EQ(c->m_IndexArray[51], -1);
        EXPECT_EQ(c->m_IndexArray[196], 9);
    }
    {
        // A version-1 pose with eight translation channels: 4-7 move to 5, 9, 13, 17.
        MuscleLayout layout;
        layout.tdof = 8;
        OldTree(tree, 3, 1);
        ClipMuscleConstant* c = ReadConverting(tree, RecordBytes(layout).data, allocator);
        const float4* t = c->m_DeltaPose.m_TDoFArray;
        EXPECT_EQ(t[5].x, 5.0f);
        EXPECT_EQ(t[9].x, 6.0f);
        EXPECT_EQ(t[13].x, 7.0f);
        EXPECT_EQ(t[17].x, 8.0f);
        for (int i : {8, 10, 11, 12, 14, 15, 16, 18, 19, 20})
            EXPECT_EQ(t[i].x, 0.0f) << i;
        EXPECT_TRUE(c->m_KeepOriginalPositionY);
    }
}

TEST(ClipMuscleConstant, BlobSizeFollowsTheLayoutRules)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    ClipMuscleConstant* constant = ConstructInBlob<ClipMuscleConstant>(allocator, 16);
    EXPECT_EQ(ComputeClipMuscleConstantBlobSize(*constant), 2400u);
    Clip* clip = ConstructInBlob<Clip>(allocator);
    uint32_t* words = static_cast<uint32_t*>(allocator.Allocate(40, 4));
    float* constants = static_cast<float*>(allocator.Allocate(12, 4));
    clip->m_StreamedClip.data.Set(words);
    clip->m_StreamedClip.dataSize = 10;
    clip->m_ConstantClip.data.Set(constants);
    clip->m_ConstantClip.curveCount = 3;
    constant->m_Clip.Set(clip);
    constant->m_ValueArrayDelta.Set(static_cast<ValueDelta*>(allocator.Allocate(32, 4)));
    constant->m_ValueArrayCount = 4;
    constant->m_ValueArrayReferencePose.Set(static_cast<float*>(allocator.Allocate(16, 4)));
    constant->m_ValueArrayReferencePoseCount = 4;
    EXPECT_EQ(ComputeClipMuscleConstantBlobSize(*constant), 2572u);
}

TEST(ClipMuscleConstant, DefaultConstantOverAClipHasOneZeroDeltaPerValue)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    ClipMuscleConstant* none = CreateDefaultClipMuscleConstant(nullptr, allocator);
    EXPECT_TRUE(none->m_Clip.IsNull());
    EXPECT_EQ(none->m_ValueArrayCount, 0u);
    EXPECT_TRUE(none->m_ValueArrayDelta.IsNull());
    Clip* clip = ConstructInBlob<Clip>(allocator);
    clip->m_DenseClip.m_CurveCount = 2;
    clip->m_ConstantClip.curveCount = 1;
    ClipMuscleConstant* c = CreateDefaultClipMuscleConstant(clip, allocator);
    EXPECT_EQ(c->m_Clip.Get(), clip);
    ASSERT_EQ(c->m_ValueArrayCount, 3u);
    EXPECT_EQ(c->m_ValueArrayDelta[2].m_Stop, 0.0f);
    EXPECT_TRUE(c->m_KeepOriginalPositionY);
    EXPECT_FALSE(c->m_LoopTime);
}

TEST(ClipTime, NormalisesWithLoopingCycleOffsetAndReversePlay)
{
    struct Case
    {
        bool loop;
        float time, cycleOffset, speed;
        bool negative;
        float normalized, cycle;
    };
    const Case cases[] = {
        {true, 2.25f, 0.0f, 1.0f, false, 0.25f, 2.0f},
        {false, 1.5f, 0.0f, 1.0f, false, 1.0f, 0.0f},
        {true, -0.25f, 0.0f, 1.0f, true, 0.75f, -0.0f},
        {false, 0.2f, 0.0f, -1.0f, false, 0.8f, 0.0f},
        {false, 0.2f, 0.0f, -0.0f, false, 0.8f, 0.0f},
        {true, 0.5f, 0.75f, 1.0f, false, 0.25f, 1.0f},
        // A whole negative time is the cycle's start, with the fraction's sign kept.
        {true, -3.0f, 0.0f, 1.0f, false, -0.0f, -3.0f},
        {true, -2.5f, 0.0f, 1.0f, true, 0.5f, -2.0f},
        // Past 2^23 a time has no fraction; an endless one is at the cycle's start.
        {true, 16777218.0f, 0.0f, 1.0f, false, 0.0f, 16777218.0f},
        {true, INFINITY, 0.0f, 1.0f, false, 0.0f, INFINITY},
        {true, -INFINITY, 0.0f, -1.0f, true, 0.0f, -INFINITY},
    };
    for (const Case& c : cases)
    {
        float normalized = -1.0f, cycle = -1.0f;
        const float result = ComputeClipTime(c.loop, c.time, 2.0f, 6.0f, c.cycleOffset, c.speed, c.negative, normalized, cycle);
        EXPECT_NEAR(normalized, c.normalized, 1e-6f) << c.time;
        EXPECT_EQ(cycle, c.cycle) << c.time;
        EXPECT_NEAR(result, 2.0f + 4.0f * c.normalized, 1e-5f) << c.time;
        EXPECT_EQ(std::signbit(cycle), std::signbit(c.cycle)) << c.time;
    }
    float normalized = 0.0f, cycle = 0.0f;
    const float result = ComputeClipTime(true, NAN, 2.0f, 6.0f, 0.0f, 1.0f, false, normalized, cycle);
    EXPECT_TRUE(std::isnan(result) && std::isnan(normalized) && std::isnan(cycle));
}

// The inline truncation against the library's, around zero and the edge of a float's fraction.
TEST(ClipTime, TruncationMatchesTheLibrary)
{
    for (const float x : {0.0f, -0.0f, 0.75f, -0.75f, 2.0f, -2.5f, 8388607.5f, -8388607.5f, 8388608.0f, 3e9f, -3e9f, INFINITY, -INFINITY})
    {
        EXPECT_EQ(TruncatedFloat(x), std::trunc(x)) << x;
        EXPECT_EQ(std::signbit(TruncatedFloat(x)), std::signbit(std::trunc(x))) << x;
    }
    EXPECT_TRUE(std::isnan(TruncatedFloat(NAN)));
}

TEST(GenericRootValues, ResetGivesFourIdentityTransformsAndNoBoundChannels)
{
    GenericRootValues values;
    for (xform* x : {&values.previous, &values.current, &values.stop, &values.start})
        *x = xform{float4(1, 2, 3, 4), float4(0, 1, 0, 0), float4(2, 2, 2, 2)};
    values.positionBound = values.rotationBound = 1;
    GenericRootValuesReset(values);
    for (const xform* x : {&values.previous, &values.current, &values.stop, &values.start})
    {
        EXPECT_EQ((std::array<float, 4>{x->t.x, x->t.y, x->t.z, x->t.w}), (std::array<float, 4>{0, 0, 0, 0}));
        EXPECT_EQ((std::array<float, 4>{x->q.x, x->q.y, x->q.z, x->q.w}), (std::array<float, 4>{0, 0, 0, 1}));
        EXPECT_EQ((std::array<float, 4>{x->s.x, x->s.y, x->s.z, x->s.w}), (std::array<float, 4>{1, 1, 1, 1}));
    }
    EXPECT_EQ(values.positionBound, 0);
    EXPECT_EQ(values.rotationBound, 0);
}
