#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Animation/Evaluation/AnimationMemory.h"

namespace
{
// One layer (default weight 0.7) over one state machine with two synchronized layers and a
// state with a 1D tree of two leaves; parameters: a float, a trigger and a position.
struct SmallController
{
    tessik::memory::ChainedAllocator allocator{kMemAnimation};
    ControllerConstant* constant;

    template <class T>
    T* Make()
    {
        return ConstructInBlob<T>(allocator);
    }
    template <class T>
    T* Array(uint32_t& count, OffsetPtr<T>& pointer, uint32_t n)
    {
        count = n;
        T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * n, 16));
        for (uint32_t i = 0; i < n; ++i)
            new (&elements[i]) T();
        pointer.Set(elements);
        return elements;
    }

    SmallController()
    {
        constant = Make<ControllerConstant>();
        Array(constant->m_LayerCount, constant->m_LayerArray, 1)[0].Set(Make<LayerConstant>());
        constant->m_LayerArray[0]->m_DefaultWeight = 0.7f;
        StateMachineConstant* machine = Make<StateMachineConstant>();
        Array(constant->m_StateMachineCount, constant->m_StateMachineArray, 1)[0].Set(machine);
        machine->m_SynchronizedLayerCount = 2;
        machine->m_DefaultState = 1;
        auto* states = Array(machine->m_StateConstantCount, machine->m_StateConstantArray, 2);
        states[0].Set(Make<StateConstant>());
        states[1].Set(Make<StateConstant>());
        BlendTreeConstant* tree = Make<BlendTreeConstant>();
        Array(states[0]->m_BlendTreeCount, states[0]->m_BlendTreeConstantArray, 1)[0].Set(tree);
        auto* nodes = Array(tree->m_NodeCount, tree->m_NodeArray, 3);
        for (uint32_t n = 0; n < 3; ++n)
            nodes[n].Set(Make<BlendTreeNodeConstant>());
        uint32_t* children = Array(nodes[0]->m_ChildCount, nodes[0]->m_ChildIndices, 2);
        children[0] = 1;
        children[1] = 2;
        nodes[1]->m_ClipID = 0;
        nodes[2]->m_ClipID = 1;
        ValueArrayConstant* values = Make<ValueArrayConstant>();
        constant->m_Values.Set(values);
        ValueConstant* v = Array(values->m_Count, values->m_ValueArray, 3);
        v[0] = ValueConstant{11, kFloatType, 0};
        v[1] = ValueConstant{12, kTriggerType, 0};
        v[2] = ValueConstant{13, kPositionType, 0};
        ValueArray* defaults = Make<ValueArray>();
        constant->m_DefaultValues.Set(defaults);
        Array(defaults->m_FloatCount, defaults->m_FloatValues, 1)[0] = 1.5f;
        Array(defaults->m_BoolCount, defaults->m_BoolValues, 1)[0] = true;
        Array(defaults->m_PositionCount, defaults->m_PositionValues, 1)[0] = float4(1, 2, 3, 0);
    }
};
} // namespace

TEST(ControllerMemory, StartsFromTheConstantsDefaults)
{
    SmallController controller;
    tessik::memory::HeapAllocator heap(kMemAnimation);
    ControllerMemory* memory = CreateControllerMemory(*controller.constant, heap);
    ASSERT_EQ(memory->m_LayerCount, 1u);
    EXPECT_EQ(memory->m_LayerWeights[0], 0.7f);
    ASSERT_EQ(memory->m_StateMachineCount, 1u);
    const StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
    EXPECT_EQ(machine.m_CurrentStateIndex, 1u);
    EXPECT_EQ(machine.m_TransitionIndex, -1);
    EXPECT_EQ(machine.m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(machine.m_TransitionType, 1u);
    ASSERT_EQ(machine.m_SynchronizedLayerCount, 2u);
    EXPECT_EQ(machine.m_SynchronizedLayerAutoWeightArray[1], 0.0f);
    EXPECT_EQ(memory->m_Values->m_FloatValues[0], 1.5f);
    EXPECT_TRUE(memory->m_Values->m_BoolValues[0]);
    EXPECT_EQ(memory->m_Values->m_PositionValues[0], float4(1, 2, 3, 0));
    EXPECT_EQ(memory->m_FirstEval, 0u);
    EXPECT_FALSE(memory->m_Restored);
    DestroyControllerMemory(memory, heap);
    DestroyControllerMemory(nullptr, heap);
}

TEST(ControllerMemory, ABlobCopyMovedElsewhereReadsBackTheSameValues)
{
    SmallController controller;
    tessik::memory::HeapAllocator heap(kMemAnimation);
    ControllerMemory* memory = CreateControllerMemory(*controller.constant, heap);
    StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
    machine.m_TransitionTime = 0.25f;
    machine.m_PlayablesDirty = true;
    machine.m_SynchronizedLayerAutoWeightArray[1] = 0.5f;
    memory->m_FirstEval = 2;
    memory->m_Restored = true;
    memory->m_Values->m_PositionValues[0] = float4(4, 5, 6, 0);

    size_t size = 0;
    ControllerMemory* copy = CopyControllerMemoryToBlob(*memory, heap, &size);
    DestroyControllerMemory(memory, heap);
    // The record is first; its machine array follows it at byte 48, so the field at byte 8
    // holds 40.
    int64_t machinesOffset;
    std::memcpy(&machinesOffset, reinterpret_cast<uint8_t*>(copy) + 8, 8);
    EXPECT_EQ(machinesOffset, 40);

    alignas(16) static uint8_t moved[4096];
    ASSERT_LE(size, sizeof(moved));
    std::memcpy(moved, copy, size);
    std::memset(static_cast<void*>(copy), 0xCD, size);
    heap.Deallocate(copy);
    const ControllerMemory& m = *reinterpret_cast<const ControllerMemory*>(moved);
    EXPECT_EQ(m.m_FirstEval, 2u);
    EXPECT_TRUE(m.m_Restored);
    EXPECT_EQ(m.m_LayerWeights[0], 0.7f);
    const StateMachineMemory& read = *m.m_StateMachineMemory[0];
    EXPECT_EQ(read.m_CurrentStateIndex, 1u);
    EXPECT_EQ(read.m_TransitionIndex, -1);
    EXPECT_EQ(read.m_TransitionTime, 0.25f);
    EXPECT_TRUE(read.m_PlayablesDirty);
    EXPECT_EQ(read.m_SynchronizedLayerAutoWeightArray[1], 0.5f);
    EXPECT_EQ(m.m_Values->m_PositionValues[0], float4(4, 5, 6, 0));
    EXPECT_EQ(m.m_Values->m_FloatValues[0], 1.5f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.m_Values->m_PositionValues.Get()) % 16, 0u);
}

TEST(ControllerWorkspace, IsSizedByLeavesNodesLayersAndTriggers)
{
    SmallController controller;
    tessik::memory::HeapAllocator heap(kMemAnimation);
    EXPECT_EQ(GetBlendTreeLeafCount(*controller.constant->m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0]), 2u);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*controller.constant, heap);
    ASSERT_EQ(workspace->m_StateMachineCount, 1u);
    const StateMachineWorkspace& machine = *workspace->m_StateMachineWorkspace[0];
    EXPECT_EQ(machine.m_MaxLeafCount, 2u);
    ASSERT_EQ(machine.m_StateMotionWorkspace->m_Count, 2u);
    EXPECT_EQ(machine.m_StateMotionWorkspace->m_BlendTreeOutputArray[1]->m_MaxBlendedClip, 2u);
    EXPECT_EQ(machine.m_StateMotionWorkspace->m_BlendTreeOutputArray[1]->m_OutputBlendArray[1].m_Reverse, 1.0f);
    EXPECT_EQ(machine.m_StateMotionWorkspace->m_BlendTreeWorkspaceArray[0]->m_NodeCount, 3u);
    EXPECT_EQ(workspace->m_StateMachineOutput[0]->m_CurrentStateMessages, 0x80);
    EXPECT_NE(workspace->m_TriggerResets, nullptr);
    EXPECT_EQ(workspace->m_TimingWeightCount, 2u);
    DestroyControllerWorkspace(workspace, heap);

    ControllerInput* input = CreateControllerInput(*controller.constant, heap);
    EXPECT_EQ(input->m_Speed, 1.0f);
    ASSERT_EQ(input->m_LayerCount, 1u);
    EXPECT_EQ(input->m_GotoStateInfos[0].m_StateID, 0u);
    DestroyControllerInput(input, heap);
}

TEST(AnimationNodeOutput, HoldsPosesOnlyWhenHumanoid)
{
    SmallController controller;
    tessik::memory::HeapAllocator heap(kMemAnimation);
    AnimationNodeOutput* generic = CreateAnimationNodeOutput(controller.constant->m_Values.Get(), false, false, heap);
    EXPECT_EQ(generic->m_HumanPose, nullptr);
    EXPECT_EQ(generic->m_Values->m_FloatCount, 1u);
    EXPECT_EQ(generic->m_MotionOutput->m_DQ, kQuatIdentity);
    AnimationNodeOutput* human = CreateAnimationNodeOutput(controller.constant->m_Values.Get(), true, true, heap);
    EXPECT_NE(human->m_HumanPose, nullptr);
    EXPECT_EQ(human->m_HumanPoseBase, nullptr);
    human->m_Values->m_FloatValues[0] = 9.0f;
    human->m_MotionOutput->m_DX = float4(1, 0, 0, 0);
    CopyAnimationNodeOutput(*human, *generic, false, HumanPoseMask());
    EXPECT_EQ(generic->m_Values->m_FloatValues[0], 9.0f);
    EXPECT_EQ(generic->m_MotionOutput->m_DX, float4(1, 0, 0, 0));
    generic->m_RootMotionWritten = true;
    ClearMotion(*generic);
    EXPECT_FALSE(generic->m_RootMotionWritten);
    EXPECT_EQ(generic->m_MotionOutput->m_DX, float4());
    human->m_HumanWritten = 1;
    ClearHuman(*human);
    EXPECT_EQ(human->m_HumanWritten, 0u);
    DestroyAnimationNodeOutput(generic, heap);
    DestroyAnimationNodeOutput(human, heap);

    AnimationSet* set = CreateAnimationSet(3, heap);
    EXPECT_EQ(set->m_ClipCount, 3u);
    EXPECT_EQ(set->m_ClipConstant[2].m_Clip, nullptr);
    EXPECT_EQ(set->m_GravityWeightIndex, -1);
    DestroyAnimationSet(set, heap);
}

TEST(ControllerWorkspace, LeafCountVisitsEachNodeOnceEvenInADamagedTree)
{
    SmallController controller;
    BlendTreeConstant& tree = *controller.constant->m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0];
    tree.m_NodeArray[0]->m_ClipID = 5;
    // Both children name the root: the walk still ends, counting the root once.
    tree.m_NodeArray[0]->m_ChildIndices[0] = 0;
    tree.m_NodeArray[0]->m_ChildIndices[1] = 7;
    EXPECT_EQ(GetBlendTreeLeafCount(tree), 1u);
}
