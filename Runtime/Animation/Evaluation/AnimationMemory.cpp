#include "Runtime/Animation/Evaluation/AnimationMemory.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/Animation/Evaluation/BlobLayout.h"

namespace
{
template <class T>
T* New(RuntimeBaseAllocator& allocator, size_t alignment = alignof(T))
{
    void* memory = allocator.Allocate(sizeof(T), alignment);
    return memory ? new (memory) T() : nullptr;
}

// `count` default elements; null for none.
template <class T>
T* NewArray(uint32_t count, RuntimeBaseAllocator& allocator, size_t alignment = alignof(T))
{
    if (count == 0)
        return nullptr;
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignment));
    for (uint32_t i = 0; i < count; ++i)
        new (&elements[i]) T();
    return elements;
}

void Free(RuntimeBaseAllocator& allocator, void* memory)
{
    if (memory)
        allocator.Deallocate(memory);
}
} // namespace

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeBaseAllocator& allocator)
{
    StateMachineMemory* memory = New<StateMachineMemory>(allocator);
    memory->m_SynchronizedLayerCount = constant.m_SynchronizedLayerCount;
    memory->m_SynchronizedLayerAutoWeightArray.Set(NewArray<float>(constant.m_SynchronizedLayerCount, allocator));
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeBaseAllocator& allocator)
{
    if (!memory)
        return;
    Free(allocator, memory->m_SynchronizedLayerAutoWeightArray.Get());
    allocator.Deallocate(memory);
}

ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeBaseAllocator& allocator)
{
    ControllerMemory* memory = New<ControllerMemory>(allocator);
    memory->m_StateMachineCount = constant.m_StateMachineCount;
    OffsetPtr<StateMachineMemory>* machines = NewArray<OffsetPtr<StateMachineMemory>>(constant.m_StateMachineCount, allocator);
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
        machines[i].Set(CreateStateMachineMemory(*constant.m_StateMachineArray[i], allocator));
    memory->m_StateMachineMemory.Set(machines);
    memory->m_LayerCount = constant.m_LayerCount;
    float* weights = NewArray<float>(constant.m_LayerCount, allocator);
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
        weights[i] = constant.m_LayerArray[i]->m_DefaultWeight;
    memory->m_LayerWeights.Set(weights);
    ValueArray* values = CreateValueArray(constant.m_Values.Get(), allocator);
    if (values && !constant.m_DefaultValues.IsNull())
        ValueArrayCopy(*constant.m_DefaultValues, *values);
    memory->m_Values.Set(values);
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, RuntimeBaseAllocator& allocator)
{
    if (!memory)
        return;
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        DestroyStateMachineMemory(memory->m_StateMachineMemory[i].Get(), allocator);
    DestroyValueArray(memory->m_Values.Get(), allocator);
    Free(allocator, memory->m_LayerWeights.Get());
    Free(allocator, memory->m_StateMachineMemory.Get());
    allocator.Deallocate(memory);
}

// ---- the relocatable copy ----
namespace
{
using namespace blob_layout;
void WriteBlob(BlobWrite& writer, const ValueArray& values)
{
    BlobRecord region(writer, sizeof(ValueArray), alignof(ValueArray));
    WriteArray(writer, values.m_PositionCount, values.m_PositionValues);
    WriteArray(writer, values.m_QuaternionCount, values.m_QuaternionValues);
    WriteArray(writer, values.m_ScaleCount, values.m_ScaleValues);
    WriteArray(writer, values.m_FloatCount, values.m_FloatValues);
    WriteArray(writer, values.m_IntCount, values.m_IntValues);
    WriteArray(writer, values.m_BoolCount, values.m_BoolValues);
}

void WriteBlob(BlobWrite& writer, const StateMachineMemory& m)
{
    BlobRecord region(writer, sizeof(StateMachineMemory), alignof(StateMachineMemory));
    WriteArray(writer, m.m_SynchronizedLayerCount, m.m_SynchronizedLayerAutoWeightArray);
    for (uint32_t index : {m.m_CurrentStateIndex, m.m_NextStateIndex, m.m_ExitStateIndex, m.m_InterruptedStateIndex})
        WriteField(writer, index);
    WriteField(writer, m.m_TransitionIndex);
    WriteField(writer, m.m_TransitionSourceStateIndex);
    WriteField(writer, m.m_TransitionType);
    for (float value : {m.m_CurrentStatePreviousTime, m.m_NextStatePreviousTime, m.m_InterruptedStatePreviousTime, m.m_ExitStatePreviousTime, m.m_CurrentStateDuration,
                        m.m_NextStateDuration, m.m_NextStateBaseDuration, m.m_ExitStateDuration, m.m_InterruptedStateDuration, m.m_CurrentStateSpeedModifier,
                        m.m_NextStateSpeedModifier, m.m_ExitStateSpeedModifier, m.m_InterruptedStateSpeedModifier, m.m_TransitionStartTime, m.m_TransitionTime,
                        m.m_TransitionDuration, m.m_TransitionOffset})
        WriteField(writer, value);
    for (bool flag : {m.m_InterruptedPoseActive, m.m_InTransition, m.m_GotoTransition, m.m_StartTimePending, m.m_TransitionFixedDuration, m.m_TransitionEnded,
                      m.m_PlayablesDirty})
        WriteField(writer, flag);
}

void WriteBlob(BlobWrite& writer, const ControllerMemory& m)
{
    BlobRecord region(writer, sizeof(ControllerMemory), 16);
    WriteField(writer, m.m_StateMachineCount);
    writer.AlignWritePosition(7);
    const bool hasMachines = m.m_StateMachineCount != 0 && !m.m_StateMachineMemory.IsNull();
    writer.WriteOffsetPtr(hasMachines, 8);
    if (hasMachines)
    {
        BlobRecord machines(writer, sizeof(OffsetPtr<StateMachineMemory>) * m.m_StateMachineCount, 8);
        for (uint32_t i = 0; i < m.m_StateMachineCount; ++i)
        {
            const StateMachineMemory* machine = m.m_StateMachineMemory[i].Get();
            writer.WriteOffsetPtr(machine != nullptr, 8);
            if (machine)
                WriteBlob(writer, *machine);
        }
    }
    WriteArray(writer, m.m_LayerCount, m.m_LayerWeights);
    writer.AlignWritePosition(7);
    writer.WriteOffsetPtr(!m.m_Values.IsNull(), 8);
    if (!m.m_Values.IsNull())
        WriteBlob(writer, *m.m_Values);
    WriteField(writer, m.m_FirstEval);
    WriteField(writer, m.m_Restored);
}

static_assert(sizeof(StateMachineMemory) == 120 && sizeof(ControllerMemory) == 48, "the blob writer lays fields out in this order");
} // namespace

ControllerMemory* CopyControllerMemoryToBlob(const ControllerMemory& memory, RuntimeBaseAllocator& allocator, size_t* blobSize)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    {
        BlobWrite writer(blob, 0, -2);
        WriteBlob(writer, memory);
    }
    void* copy = allocator.Allocate(blob.size(), 16);
    if (!copy)
        return nullptr;
    std::memcpy(copy, blob.data(), blob.size());
    if (blobSize)
        *blobSize = blob.size();
    return static_cast<ControllerMemory*>(copy);
}

// ---- inputs and workspaces ----
ControllerInput* CreateControllerInput(const ControllerConstant& constant, RuntimeBaseAllocator& allocator)
{
    ControllerInput* input = New<ControllerInput>(allocator);
    input->m_LayerCount = constant.m_LayerCount;
    input->m_GotoStateInfos = NewArray<GotoStateInfo>(constant.m_LayerCount, allocator);
    return input;
}

void DestroyControllerInput(ControllerInput* input, RuntimeBaseAllocator& allocator)
{
    if (!input)
        return;
    Free(allocator, input->m_GotoStateInfos);
    allocator.Deallocate(input);
}

namespace
{
// Walked with a stack of its own and each node visited once, so no stored tree, however
// deep or damaged, can exhaust the thread's stack or loop.
uint32_t LeafCountBelowRoot(const BlendTreeConstant& tree)
{
    dynamic_array<uint8_t> seen(kMemTempAlloc);
    seen.resize_initialized(tree.m_NodeCount, 0);
    dynamic_array<uint32_t> pending(kMemTempAlloc);
    pending.push_back(0);
    seen[0] = 1;
    uint32_t count = 0;
    while (!pending.empty())
    {
        const uint32_t node = pending.back();
        pending.pop_back();
        const BlendTreeNodeConstant* n = tree.m_NodeArray[node].Get();
        if (!n)
            continue;
        count += n->m_ClipID != kNoClip ? 1 : 0;
        for (uint32_t c = 0; c < n->m_ChildCount; ++c)
        {
            const uint32_t child = n->m_ChildIndices[c];
            if (child < tree.m_NodeCount && !seen[child])
            {
                seen[child] = 1;
                pending.push_back(child);
            }
        }
    }
    return count;
}

// Visits every blend tree of every state of a machine.
template <class F>
void ForEachBlendTree(const StateMachineConstant& machine, F f)
{
    for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
    {
        const StateConstant& state = *machine.m_StateConstantArray[s];
        for (uint32_t t = 0; t < state.m_BlendTreeCount; ++t)
            if (const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get())
                f(*tree);
    }
}

uint32_t MaxLeafCount(const StateMachineConstant& machine)
{
    uint32_t largest = 0;
    ForEachBlendTree(machine, [&largest](const BlendTreeConstant& tree) { largest = std::max(largest, GetBlendTreeLeafCount(tree)); });
    return largest;
}

uint32_t CountBoolValues(const ValueArrayConstant* values)
{
    uint32_t count = 0;
    for (uint32_t i = 0; values && i < values->m_Count; ++i)
        count += values->m_ValueArray[i].m_Type == kBoolType || values->m_ValueArray[i].m_Type == kTriggerType;
    return count;
}
} // namespace

uint32_t GetBlendTreeLeafCount(const BlendTreeConstant& tree) { return tree.m_NodeCount ? LeafCountBelowRoot(tree) : 0; }

StateMachineOutput* CreateStateMachineOutput(RuntimeBaseAllocator& allocator) { return New<StateMachineOutput>(allocator); }
void DestroyStateMachineOutput(StateMachineOutput* output, RuntimeBaseAllocator& allocator) { Free(allocator, output); }

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t maxLeafCount, RuntimeBaseAllocator& allocator)
{
    uint32_t nodeCount = 0;
    ForEachBlendTree(constant, [&nodeCount](const BlendTreeConstant& tree) { nodeCount = std::max(nodeCount, tree.m_NodeCount); });
    StateMachineWorkspace* workspace = New<StateMachineWorkspace>(allocator);
    workspace->m_MaxLeafCount = maxLeafCount;
    StateMotionWorkspace* motion = New<StateMotionWorkspace>(allocator);
    const uint32_t layers = constant.m_SynchronizedLayerCount;
    motion->m_Count = layers;
    motion->m_BlendTreeInputArray = NewArray<BlendTreeInput*>(layers, allocator);
    motion->m_BlendTreeOutputArray = NewArray<BlendTreeOutput*>(layers, allocator);
    motion->m_BlendTreeWorkspaceArray = NewArray<BlendTreeWorkspace*>(layers, allocator);
    for (uint32_t i = 0; i < layers; ++i)
    {
        motion->m_BlendTreeInputArray[i] = New<BlendTreeInput>(allocator);
        BlendTreeOutput* output = New<BlendTreeOutput>(allocator);
        output->m_MaxBlendedClip = maxLeafCount;
        output->m_OutputBlendArray = NewArray<BlendTreeNodeOutput>(maxLeafCount, allocator);
        motion->m_BlendTreeOutputArray[i] = output;
        BlendTreeWorkspace* trees = New<BlendTreeWorkspace>(allocator);
        trees->m_NodeCount = nodeCount;
        trees->m_NodeWeights = NewArray<float>(nodeCount, allocator);
        trees->m_ChildWeights = NewArray<float>(nodeCount, allocator);
        trees->m_ClosestChildIndices = NewArray<int32_t>(nodeCount, allocator);
        trees->m_WorkPoints = NewArray<Vector2f>(nodeCount, allocator);
        motion->m_BlendTreeWorkspaceArray[i] = trees;
    }
    workspace->m_StateMotionWorkspace = motion;
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeBaseAllocator& allocator)
{
    if (!workspace)
        return;
    if (StateMotionWorkspace* motion = workspace->m_StateMotionWorkspace)
    {
        for (uint32_t i = 0; i < motion->m_Count; ++i)
        {
            Free(allocator, motion->m_BlendTreeInputArray[i]);
            Free(allocator, motion->m_BlendTreeOutputArray[i]->m_OutputBlendArray);
            Free(allocator, motion->m_BlendTreeOutputArray[i]);
            BlendTreeWorkspace* trees = motion->m_BlendTreeWorkspaceArray[i];
            Free(allocator, trees->m_NodeWeights);
            Free(allocator, trees->m_ChildWeights);
            Free(allocator, trees->m_ClosestChildIndices);
            Free(allocator, trees->m_WorkPoints);
            Free(allocator, trees);
        }
        Free(allocator, motion->m_BlendTreeInputArray);
        Free(allocator, motion->m_BlendTreeOutputArray);
        Free(allocator, motion->m_BlendTreeWorkspaceArray);
        Free(allocator, motion);
    }
    allocator.Deallocate(workspace);
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, RuntimeBaseAllocator& allocator)
{
    ControllerWorkspace* workspace = New<ControllerWorkspace>(allocator);
    const uint32_t machines = constant.m_StateMachineCount;
    workspace->m_StateMachineCount = machines;
    workspace->m_StateMachineWorkspace = NewArray<StateMachineWorkspace*>(machines, allocator);
    workspace->m_StateMachineOutput = NewArray<StateMachineOutput*>(machines, allocator);
    uint32_t timingWeights = 0;
    for (uint32_t i = 0; i < machines; ++i)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[i];
        workspace->m_StateMachineOutput[i] = CreateStateMachineOutput(allocator);
        workspace->m_StateMachineWorkspace[i] = CreateStateMachineWorkspace(machine, MaxLeafCount(machine), allocator);
        timingWeights = std::max(timingWeights, machine.m_SynchronizedLayerCount);
    }
    workspace->m_TriggerResets = NewArray<uint8_t>(CountBoolValues(constant.m_Values.Get()), allocator);
    workspace->m_TimingWeightCount = timingWeights;
    workspace->m_SynchronizedLayerTimingWeights = NewArray<float>(timingWeights, allocator);
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeBaseAllocator& allocator)
{
    if (!workspace)
        return;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        DestroyStateMachineOutput(workspace->m_StateMachineOutput[i], allocator);
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[i], allocator);
    }
    Free(allocator, workspace->m_SynchronizedLayerTimingWeights);
    Free(allocator, workspace->m_TriggerResets);
    Free(allocator, workspace->m_StateMachineOutput);
    Free(allocator, workspace->m_StateMachineWorkspace);
    allocator.Deallocate(workspace);
}

// ---- node outputs ----
MotionOutput* CreateMotionOutput(RuntimeBaseAllocator& allocator) { return New<MotionOutput>(allocator, 16); }
void DestroyMotionOutput(MotionOutput* output, RuntimeBaseAllocator& allocator) { Free(allocator, output); }

AnimationNodeOutput* CreateAnimationNodeOutput(const ValueArrayConstant* constant, bool humanoid, bool onePoseOnly, RuntimeBaseAllocator& allocator)
{
    AnimationNodeOutput* output = New<AnimationNodeOutput>(allocator);
    output->m_Values = CreateValueArray(constant, allocator);
    output->m_ValuesMask = CreateValueArrayMask(constant, allocator);
    output->m_MotionOutput = CreateMotionOutput(allocator);
    if (humanoid)
    {
        output->m_HumanPose = New<HumanPose>(allocator, 16);
        if (!onePoseOnly)
            output->m_HumanPoseBase = New<HumanPose>(allocator, 16);
    }
    return output;
}

void DestroyAnimationNodeOutput(AnimationNodeOutput* output, RuntimeBaseAllocator& allocator)
{
    if (!output)
        return;
    Free(allocator, output->m_HumanPoseBase);
    Free(allocator, output->m_HumanPose);
    DestroyMotionOutput(output->m_MotionOutput, allocator);
    DestroyValueArrayMask(output->m_ValuesMask, allocator);
    DestroyValueArray(output->m_Values, allocator);
    allocator.Deallocate(output);
}

void CopyAnimationNodeOutput(const AnimationNodeOutput& source, AnimationNodeOutput& destination, bool humanoid, const HumanPoseMask& mask)
{
    ValueArrayCopy(*source.m_Values, *destination.m_Values);
    ValueArrayMaskCopy(*source.m_ValuesMask, *destination.m_ValuesMask);
    MotionOutputCopy(*destination.m_MotionOutput, *source.m_MotionOutput, humanoid, mask);
    if (!humanoid)
        return;
    if (source.m_HumanPose && destination.m_HumanPose)
        HumanPoseCopy(*destination.m_HumanPose, *source.m_HumanPose);
    if (source.m_HumanPoseBase && destination.m_HumanPoseBase)
        HumanPoseCopy(*destination.m_HumanPoseBase, *source.m_HumanPoseBase);
}

void ClearMotion(AnimationNodeOutput& output)
{
    MotionOutputClear(*output.m_MotionOutput, output.m_HumanPose != nullptr);
    output.m_RootMotionWritten = false;
}

void ClearHuman(AnimationNodeOutput& output)
{
    if (output.m_HumanPose)
        HumanPoseClear(*output.m_HumanPose);
    if (output.m_HumanPoseBase)
        HumanPoseClear(*output.m_HumanPoseBase);
    output.m_HumanWritten = 0;
}

AnimationSet* CreateAnimationSet(uint32_t clipCount, RuntimeBaseAllocator& allocator)
{
    AnimationSet* set = New<AnimationSet>(allocator);
    set->m_ClipCount = clipCount;
    set->m_ClipConstant = NewArray<AnimationSetClip>(clipCount, allocator);
    return set;
}

void DestroyAnimationSet(AnimationSet* set, RuntimeBaseAllocator& allocator)
{
    if (!set)
        return;
    Free(allocator, set->m_ClipConstant);
    allocator.Deallocate(set);
}
