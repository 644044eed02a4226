#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/Evaluation/AvatarConstantTransfer.h"
#include "Runtime/Animation/Human/Hand.h"
#include "Runtime/Animation/Human/HumanRetarget.h"
#include "Runtime/Animation/Human/Tests/HumanFixture.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

namespace
{
// Stored bytes laid out by hand, word by word, from the record tables.
struct Bytes
{
    std::vector<uint8_t> data;
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes& u8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes& xform(float tx, float ty, float tz) { return f32(tx).f32(ty).f32(tz).f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).f32(1); }
    Bytes& emptySkeleton() { return u32(0).u32(0).u32(0); }
};

// A generic avatar: the root and one child "Body" at (0, 2, 0), no human, no root-motion bone.
Bytes SmallAvatar(int32_t bodyParent = 0)
{
    Bytes b;
    b.u32(0);                                    // m_AvatarSize
    b.u32(2).u32(0xFFFFFFFF).u32(0xFFFFFFFF);    // m_AvatarSkeleton.m_Node: root, no axes
    b.u32(uint32_t(bodyParent)).u32(0xFFFFFFFF); //   Body under node 0, no axes
    b.u32(2).u32(0).u32(0x7B9AA48C);             // m_ID: "" and CRC-32 of "Body"
    b.u32(0);                                    // m_AxesArray
    b.u32(2).xform(0, 0, 0).xform(0, 2, 0);      // m_AvatarSkeletonPose
    b.u32(2).xform(0, 0, 0).xform(0, 2, 0);      // m_DefaultPose
    b.u32(2).u32(0).u32(0x7B9AA48C);             // m_SkeletonNameIDArray
    b.xform(0, 0, 0);                            // m_Human: a default record. m_RootX
    b.emptySkeleton();                           //   m_Skeleton
    b.u32(0);                                    //   m_SkeletonPose
    for (int hand = 0; hand < 2; ++hand)         //   m_LeftHand, m_RightHand
    {
        b.u32(15);
        for (int i = 0; i < 15; ++i)
            b.u32(0);
    }
    b.u32(25); //   m_HumanBoneIndex
    for (int i = 0; i < 25; ++i)
        b.u32(0);
    b.u32(25); //   m_HumanBoneMass
    for (int i = 0; i < 25; ++i)
        b.f32(0);
    b.f32(1).f32(0.5f).f32(0.5f).f32(0.5f).f32(0.5f); // scale and the four twists
    b.f32(0.05f).f32(0.05f).f32(0);                   //   arm, leg stretch, feet spacing
    b.u8(0).u8(0).u8(0).u8(0);                        //   no hands, no translation DoF, align
    b.u32(0).u32(0);                                  // human index maps
    b.u32(0xFFFFFFFF);                                // m_RootMotionBoneIndex
    b.xform(0, 0, 0);                                 // m_RootMotionBoneX
    b.emptySkeleton().u32(0).u32(0);                  // root-motion skeleton, pose, map
    return b;
}

AvatarConstant* ReadDirect(const std::vector<uint8_t>& bytes, tessik::memory::ChainedAllocator& allocator, bool* failed = nullptr)
{
    AvatarConstant* constant = nullptr;
    uint32_t size = 0;
    DirectBinaryRead reader;
    reader.GetCursor().Init(bytes.data(), bytes.size());
    TransferAvatarConstant(reader, constant, size, allocator);
    if (failed)
        *failed = reader.GetCursor().HasFailed() || reader.GetCursor().GetRemaining() != 0;
    return constant;
}

std::vector<uint8_t> WriteDirect(AvatarConstant& constant, tessik::memory::ChainedAllocator& allocator, uint32_t size = 0)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    DirectBinaryWrite writer;
    writer.GetCursor().InitWrite(out);
    AvatarConstant* pointer = &constant;
    TransferAvatarConstant(writer, pointer, size, allocator);
    writer.GetCursor().CompleteWriting();
    return std::vector<uint8_t>(out.begin(), out.end());
}

// A humanoid with every required bone (no chest, neck, shoulders, toes, eyes or jaw) and a prop
// beside it.
AvatarDescription SmallHumanoid()
{
    AvatarDescription d = HumanoidRig();
    d.nodes.push_back(RigNode("Prop", 1, 0, 0));
    return d;
}
} // namespace

TEST(AvatarStoredForm, DirectFormReadsTheHandLaidBytesAndWritesThemBack)
{
    ASSERT_EQ(ComputeCrc32("Body", 4), 0x7B9AA48Cu);
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    const Bytes fixture = SmallAvatar();
    bool failed = true;
    AvatarConstant* c = ReadDirect(fixture.data, allocator, &failed);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(failed);
    const Skeleton& s = *c->m_AvatarSkeleton;
    ASSERT_EQ(s.m_Count, 2u);
    EXPECT_EQ(s.m_Node[1].m_ParentId, 0);
    EXPECT_EQ(s.m_ID[1], 0x7B9AA48Cu);
    EXPECT_EQ(c->m_DefaultPose->m_X[1].t.y, 2.0f);
    EXPECT_EQ(c->m_AvatarSkeletonPose->m_X[1].q, kQuatIdentity);
    EXPECT_EQ(c->m_RootMotionBoneIndex, -1);
    EXPECT_FALSE(AvatarIsHuman(c));
    EXPECT_EQ(ValidateAvatarConstant(*c), core::string());
    EXPECT_EQ(WriteDirect(*c, allocator), fixture.data);
}

TEST(AvatarStoredForm, ABuiltHumanoidRoundTripsAndPassesTheCheck)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    std::map<uint32_t, core::string> paths;
    std::string problem;
    AvatarConstant* built = BuildAvatarConstant(SmallHumanoid(), allocator, paths, problem);
    ASSERT_NE(built, nullptr) << problem;
    EXPECT_EQ(ValidateAvatarConstant(*built), core::string());
    const std::vector<uint8_t> bytes = WriteDirect(*built, allocator, 0);
    tessik::memory::ChainedAllocator other(kMemAnimation);
    AvatarConstant* read = ReadDirect(bytes, other);
    ASSERT_TRUE(AvatarIsHuman(read));
    EXPECT_EQ(ValidateAvatarConstant(*read), core::string());
    const Human& h = *read->m_Human;
    // The human skeleton holds the root and the 15 bones, not "Rig" or "Prop"; "Rig"'s offset
    // is folded into the hips.
    EXPECT_EQ(h.m_Skeleton->m_Count, 16u);
    EXPECT_EQ(h.m_Skeleton->m_Node[h.m_HumanBoneIndex[human::kHips]].m_ParentId, 0);
    EXPECT_EQ(h.m_SkeletonPose->m_X[h.m_HumanBoneIndex[human::kHips]].t.x, 0.5f);
    EXPECT_EQ(read->m_AvatarSkeleton->m_Count, 18u);
    EXPECT_EQ(h.m_HumanBoneIndex[human::kNeck], -1);
    const int32_t hips = h.m_HumanBoneIndex[human::kHips];
    EXPECT_EQ(read->m_HumanSkeletonIndexArray[hips], 2);
    EXPECT_EQ(h.m_Skeleton->m_ID[hips], ComputeCrc32("Rig/Hips", 8));
    EXPECT_EQ(paths.at(ComputeCrc32("Rig/Hips", 8)), core::string("Rig/Hips"));
    // The foot's length reaches its child: none, so 0; the knee's reaches the foot.
    EXPECT_NEAR(h.m_Skeleton->m_AxesArray[h.m_Skeleton->m_Node[h.m_HumanBoneIndex[human::kLeftLowerLeg]].m_AxesId].m_Length, std::sqrt(0.45f * 0.45f + 0.0025f),
                1e-6f);
    EXPECT_EQ(WriteDirect(*read, other), bytes);
}

TEST(AvatarStoredForm, TheCheckNamesWhatADamagedConstantGetsWrong)
{
    struct Case
    {
        const char* name;
        void (*damage)(AvatarConstant&);
        const char* fault;
    };
    const Case cases[] = {
        {"parent after its node", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_Node[1].m_ParentId = 5; }, "the avatar skeleton node 1 has parent 5"},
        {"axes past the table", [](AvatarConstant& c) { c.m_Human->m_Skeleton->m_Node[3].m_AxesId = 99; }, "the human skeleton node 3 has axes 99"},
        {"bone past the skeleton", [](AvatarConstant& c) { c.m_Human->m_HumanBoneIndex[human::kJaw] = 40; }, "the human bone Jaw names node 40 of 16"},
        {"required bone missing", [](AvatarConstant& c) { c.m_Human->m_HumanBoneIndex[human::kLeftFoot] = -1; }, "the human has no LeftFoot"},
        {"map past the avatar", [](AvatarConstant& c) { c.m_HumanSkeletonIndexArray[4] = 18; }, "the human-to-avatar map entry 4 names node 18"},
        {"short pose", [](AvatarConstant& c) { c.m_DefaultPose->m_Count = 3; }, "the default pose has 3 transforms for 18 nodes"},
        {"finger past the skeleton", [](AvatarConstant& c) { c.m_Human->m_LeftHand->m_HandBoneIndex[2] = 16; }, "a finger names node 16 of 16"},
    };
    for (const Case& c : cases)
    {
        tessik::memory::ChainedAllocator allocator(kMemAnimation);
        std::map<uint32_t, core::string> paths;
        std::string problem;
        AvatarConstant* built = BuildAvatarConstant(SmallHumanoid(), allocator, paths, problem);
        c.damage(*built);
        EXPECT_EQ(ValidateAvatarConstant(*built), core::string(c.fault)) << c.name;
    }

    // Stored tables that disagree: a node table longer than its ID table, a short bone table.
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    AvatarConstant* selfParent = ReadDirect(SmallAvatar(1).data, allocator);
    EXPECT_EQ(ValidateAvatarConstant(*selfParent), core::string("the avatar skeleton node 1 has parent 1"));
    Bytes shortIds = SmallAvatar();
    shortIds.data.erase(shortIds.data.begin() + 32, shortIds.data.begin() + 36); // drop the second ID
    shortIds.data[24] = 1;
    AvatarConstant* lost = ReadDirect(shortIds.data, allocator);
    EXPECT_EQ(ValidateAvatarConstant(*lost), core::string("the avatar skeleton has no node or ID table for its 2 nodes"));
}

TEST(AvatarBuilder, RefusesDescriptionsItCannotUse)
{
    struct Case
    {
        void (*edit)(AvatarDescription&);
        const char* problem;
    };
    const Case cases[] = {
        {[](AvatarDescription& d) { d.nodes.push_back(RigNode("Nowhere/Child", 0, 0, 0)); }, "node \"Nowhere/Child\" has no parent listed before it"},
        {[](AvatarDescription& d) { d.nodes.push_back(RigNode("Prop", 0, 0, 0)); }, "node \"Prop\" is listed twice"},
        {[](AvatarDescription& d) { d.nodes.erase(d.nodes.begin() + 12); }, "the humanoid has no LeftHand"},
        {[](AvatarDescription& d) { d.nodes.back().humanBone = human::kHips; }, "human bone Hips is given twice"},
        {[](AvatarDescription& d) {
             d.humanoid = false;
             d.rootMotionBone = "Rig/Gone";
         },
         "root-motion bone \"Rig/Gone\" is not a node"},
    };
    for (const Case& c : cases)
    {
        AvatarDescription d = SmallHumanoid();
        c.edit(d);
        tessik::memory::ChainedAllocator allocator(kMemAnimation);
        std::map<uint32_t, core::string> paths;
        std::string problem;
        EXPECT_EQ(BuildAvatarConstant(d, allocator, paths, problem), nullptr);
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(AvatarBuilder, AGenericRootMotionBoneGetsItsChainSkeleton)
{
    AvatarDescription d = SmallHumanoid();
    d.humanoid = false;
    d.rootMotionBone = "Rig/Hips";
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    std::map<uint32_t, core::string> paths;
    std::string problem;
    AvatarConstant* c = BuildAvatarConstant(d, allocator, paths, problem);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(AvatarHasGenericRootMotionBone(c));
    EXPECT_EQ(c->m_RootMotionBoneIndex, 2);
    ASSERT_EQ(c->m_RootMotionSkeleton->m_Count, 3u);
    EXPECT_EQ(c->m_RootMotionSkeletonIndexArray[2], 2);
    EXPECT_EQ(c->m_RootMotionBoneX.t.y, 1.0f);
    EXPECT_EQ(ValidateAvatarConstant(*c), core::string());
}

TEST(AvatarAsset, ADamagedAvatarIsRefusedOnceWithItsName)
{
    Avatar* avatar = CreateObjectFromCode<Avatar>();
    avatar->SetName("Broken");
    std::map<uint32_t, core::string> paths;
    std::string problem;
    AvatarConstant* c = BuildAvatarConstant(SmallHumanoid(), avatar->GetAllocator(), paths, problem);
    c->m_Human->m_HumanBoneIndex[human::kHead] = 99;
    avatar->SetAvatarConstant(c, 0, paths);
    {
        ScopedLogCapture log;
        avatar->InitAfterLoad(0);
        EXPECT_EQ(log.Count("Avatar 'Broken' is damaged and binds nothing: the human bone Head names node 99 of 16"), 1);
    }
    EXPECT_EQ(avatar->GetAvatarConstant(), nullptr);
    DeleteObjectInternal(avatar);
}
