#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include "Runtime/Animation/Tests/OldFormReading.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/File/SerializedFile.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

namespace
{
// The stored form of an empty constant: no layers, no machines, empty values and defaults.
StoredBytes& EmptyConstant(StoredBytes& b)
{
    b.Int32(0).Int32(0); // layers, state machines
    b.Int32(0);          // m_Values
    for (int i = 0; i < 6; ++i)
        b.Int32(0); // m_DefaultValues: six empty arrays
    return b;
}

struct ControllerForm
{
    uint32_t controllerSize = 0;
    std::vector<std::pair<uint32_t, const char*>> tos;
    std::vector<std::pair<std::pair<uint32_t, int32_t>, std::pair<uint32_t, uint32_t>>> ranges;
    uint8_t multiThreaded = 1;
};

StoredBytes ControllerBytes(const ControllerForm& f)
{
    StoredBytes b;
    b.String("Hero");
    b.UInt32(f.controllerSize);
    EmptyConstant(b);
    b.Int32(int32_t(f.tos.size()));
    for (auto& [id, text] : f.tos)
        b.UInt32(id).String(text);
    b.Int32(0); // clips
    b.Int32(int32_t(f.ranges.size()));
    for (auto& [key, range] : f.ranges)
        b.UInt32(key.first).Int32(key.second).UInt32(range.first).UInt32(range.second);
    b.Int32(0); // behaviour indices
    b.Int32(0); // behaviours
    b.UInt8(f.multiThreaded).Pad();
    return b;
}

struct AssetTest : ::testing::Test
{
    template <class T>
    T* New()
    {
        T* object = CreateObjectFromCode<T>();
        created.push_back(object);
        return object;
    }
    ~AssetTest() override
    {
        for (Object* object : created)
            DeleteObjectInternal(object);
    }
    std::vector<Object*> created;
};
} // namespace

using AnimatorControllerTest = AssetTest;

TEST_F(AnimatorControllerTest, TheStoredFormReadsBackAndWritesAnEmptyConstantWhenThereIsNone)
{
    AnimatorController* controller = New<AnimatorController>();
    controller->SetName("Hero");
    const StoredBytes expected = ControllerBytes(ControllerForm());
    EXPECT_EQ(WriteObject(*controller), expected.bytes);
    ASSERT_NE(controller->GetControllerConstant(), nullptr);
    EXPECT_EQ(controller->GetControllerConstant()->m_LayerCount, 0u);

    // The table of strings keeps the first text of a key; behaviour ranges come sorted.
    ControllerForm form;
    form.tos = {{5, "Base Layer"}, {2, "Idle"}, {5, "Again"}};
    form.ranges = {{{9, 0}, {2, 1}}, {{3, 1}, {1, 1}}, {{3, 0}, {0, 1}}};
    form.multiThreaded = 0;
    const StoredBytes stored = ControllerBytes(form);
    AnimatorController* read = New<AnimatorController>();
    ASSERT_EQ(ReadObject(*read, stored.bytes), stored.bytes.size());
    EXPECT_EQ(read->StringFromID(5), "Base Layer");
    EXPECT_EQ(read->StringFromID(2), "Idle");
    EXPECT_EQ(read->StringFromID(77), "");
    EXPECT_FALSE(read->GetMultiThreadedStateMachine());
    const StateMachineBehaviourVectorDescription& d = read->GetStateMachineBehaviourVectorDescription();
    ASSERT_EQ(d.m_StateMachineBehaviourRanges.size(), 3u);
    EXPECT_EQ(d.m_StateMachineBehaviourRanges[0].first.m_StateID, 3u);
    EXPECT_EQ(d.m_StateMachineBehaviourRanges[0].first.m_LayerIndex, 0);
    ASSERT_NE(d.FindRange(3, 1), nullptr);
    EXPECT_EQ(d.FindRange(3, 1)->m_StartIndex, 1u);
    EXPECT_EQ(d.FindRange(9, 0)->m_Count, 1u);
    EXPECT_EQ(d.FindRange(9, 1), nullptr);
}

TEST_F(AnimatorControllerTest, ADamagedControllerSizeReservesNoMoreThanTheBytesLeft)
{
    ControllerForm form;
    form.controllerSize = 0xFFFFFFFFu;
    const StoredBytes stored = ControllerBytes(form);
    AnimatorController* read = New<AnimatorController>();
    ASSERT_EQ(ReadObject(*read, stored.bytes), stored.bytes.size());
    ASSERT_NE(read->GetControllerConstant(), nullptr);
    EXPECT_LE(read->GetAllocator().GetFirstBlock()->capacity, 4096u);
}

TEST_F(AnimatorControllerTest, LoadingDropsADamagedConstantAndCleanupClearsEverything)
{
    AnimatorController* controller = New<AnimatorController>();
    controller->SetName("Broken");
    // One layer pointing at a state machine that does not exist.
    tessik::memory::ChainedAllocator& allocator = controller->GetAllocator();
    ControllerConstant* constant = ConstructInBlob<ControllerConstant>(allocator);
    auto* layers = static_cast<OffsetPtr<LayerConstant>*>(allocator.Allocate(8, 8));
    new (layers) OffsetPtr<LayerConstant>();
    LayerConstant* layer = ConstructInBlob<LayerConstant>(allocator);
    layer->m_StateMachineIndex = 3;
    layers->Set(layer);
    constant->m_LayerArray.Set(layers);
    constant->m_LayerCount = 1;
    controller->SetControllerConstant(constant, 0);
    ScopedLogCapture log;
    controller->InitAfterLoad(0);
    EXPECT_EQ(controller->GetControllerConstant(), nullptr);
    EXPECT_EQ(log.Count("AnimatorController 'Broken' is damaged and plays nothing"), 1);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);

    controller->GetTOS()[4] = "Run";
    controller->CleanupBeforeDestroy();
    EXPECT_EQ(controller->GetControllerConstant(), nullptr);
    EXPECT_EQ(controller->StringFromID(4), "");
    EXPECT_TRUE(controller->GetMultiThreadedStateMachine());
}

namespace
{
struct OldControllerForm
{
    static const char* GetTypeString() { return "AnimatorController"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        core::string name("Old");
        transfer.Transfer(name, "m_Name");
    }
};

struct OldMaskElement
{
    core::string path{"Head"};
    float weight = 0.25f;
    static const char* GetTypeString() { return "TransformMaskElement"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(weight, "weight");
    }
};

struct OldMaskForm
{
    dynamic_array<OldMaskElement> elements{kMemTempAlloc};
    static const char* GetTypeString() { return "AvatarMask"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(elements, "elements");
    }
};
} // namespace

TEST_F(AnimatorControllerTest, OlderDataWithoutTheThreadFlagKeepsItOn)
{
    OldControllerForm form;
    AnimatorController* read = New<AnimatorController>();
    ReadOldForm(*read, form);
    EXPECT_STREQ(read->GetName(), "Old");
    EXPECT_TRUE(read->GetMultiThreadedStateMachine());
}

using AvatarMaskTest = AssetTest;

TEST_F(AvatarMaskTest, SwitchesBecomeTheHumanPoseBits)
{
    AvatarMask* mask = New<AvatarMask>();
    const HumanPoseMask full = mask->GetHumanPoseMask();
    EXPECT_EQ(full.word0, 0xFFFFFFFFu);
    EXPECT_EQ(full.word1, 0xFFFFFFFFu);
    EXPECT_EQ(full.word2, 0x7FFFFu) << "bits 0-82 set, 83-95 clear";

    mask->GetMask()[2] = 0; // the body part of bits 10-21 and 65-66
    const HumanPoseMask some = mask->GetHumanPoseMask();
    for (uint32_t bit = 0; bit < 83; ++bit)
        EXPECT_EQ(some.Test(bit), !((bit >= 10 && bit <= 21) || bit == 65 || bit == 66)) << bit;

    // Each switch alone off clears exactly its bits.
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> runs = {
        {{0, 0}},
        {{1, 9}, {62, 64}},
        {{10, 21}, {65, 66}},
        {{22, 29}, {67, 70}},
        {{30, 37}, {71, 74}},
        {{38, 46}, {75, 78}},
        {{47, 55}, {79, 82}},
        {{60, 60}},
        {{61, 61}},
        {{56, 56}},
        {{57, 57}},
        {{58, 58}},
        {{59, 59}},
    };
    for (uint32_t part = 0; part < 13; ++part)
    {
        for (uint32_t i = 0; i < 13; ++i)
            mask->GetMask()[i] = i == part ? 0 : 1;
        const HumanPoseMask one = mask->GetHumanPoseMask();
        for (uint32_t bit = 0; bit < 83; ++bit)
        {
            bool cleared = false;
            for (const auto& [first, last] : runs[part])
                cleared |= bit >= first && bit <= last;
            EXPECT_EQ(one.Test(bit), !cleared) << "switch " << part << " bit " << bit;
        }
    }

    // A stored mask of five switches: the missing ones count as on.
    mask->GetMask().resize_uninitialized(5);
    mask->GetMask()[4] = 0;
    const HumanPoseMask shorter = mask->GetHumanPoseMask();
    EXPECT_FALSE(shorter.Test(30));
    EXPECT_FALSE(shorter.Test(71));
    EXPECT_TRUE(shorter.Test(60)) << "switch 7 was not stored";
    EXPECT_TRUE(shorter.Test(59));
}

TEST_F(AvatarMaskTest, ObjectsStoredUnderTheAlternateClassIDsReadAsMasks)
{
    BuildFormerClassIDTable();
    EXPECT_EQ(GetRedirectedClassID(1011), AvatarMask::GetTypeStatic()->persistentTypeID);
    EXPECT_EQ(GetRedirectedClassID(1012), AvatarMask::GetTypeStatic()->persistentTypeID);
    EXPECT_EQ(GetRedirectedClassID(1013), 1013);
    ClearFormerClassIDTable();
}

TEST_F(AvatarMaskTest, StoredFormAndOldNames)
{
    AvatarMask* mask = New<AvatarMask>();
    mask->SetName("Upper");
    mask->GetElements().resize_initialized(1);
    mask->GetElements()[0].m_Path = "Hips/Spine";
    mask->GetElements()[0].m_Weight = 0.5f;
    StoredBytes expected;
    expected.String("Upper").Int32(13);
    for (int i = 0; i < 13; ++i)
        expected.UInt32(1);
    expected.Int32(1).String("Hips/Spine").Float(0.5f);
    EXPECT_EQ(WriteObject(*mask), expected.bytes);

    tessik::memory::HeapAllocator allocator(kMemAnimation);
    Skeleton skeleton;
    SkeletonMask* skeletonMask = mask->CreateSkeletonMask(skeleton, allocator);
    ASSERT_NE(skeletonMask, nullptr);
    ASSERT_EQ(skeletonMask->m_Count, 1u);
    EXPECT_EQ(skeletonMask->m_Data[0].m_PathHash, ComputeCrc32("Hips/Spine", 10));
    EXPECT_EQ(skeletonMask->m_Data[0].m_Weight, 0.5f);
    DestroySkeletonMask(skeletonMask, allocator);
    mask->GetElements().clear();
    EXPECT_EQ(mask->CreateSkeletonMask(skeleton, allocator), nullptr);

    // Data stored under the old names reads into the current fields.
    OldMaskForm form;
    form.elements.resize_initialized(1);
    AvatarMask::InitializeClass();
    AvatarMask* old = New<AvatarMask>();
    ReadOldForm(*old, form);
    ASSERT_EQ(old->GetElements().size(), 1u);
    EXPECT_EQ(old->GetElements()[0].m_Path, "Head");
    EXPECT_EQ(old->GetElements()[0].m_Weight, 0.25f);
    EXPECT_EQ(old->GetMask().size(), 13u) << "the switches were not stored and keep their defaults";
}
