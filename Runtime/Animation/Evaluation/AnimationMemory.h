#pragma once
// The mutable records evaluation keeps beside a controller constant: controller and
// state-machine memories, the per-step workspaces and outputs, node outputs, the animation
// set, and the relocatable copy of a controller memory.
#include <cstdint>
#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/HumanPose.h"
#include "Runtime/Animation/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Evaluation/ValueArrayOperations.h"

struct StateMachineMemory
{
    uint32_t m_SynchronizedLayerCount = 0;
    OffsetPtr<float> m_SynchronizedLayerAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_InterruptedStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_InterruptedStatePreviousTime = 0.0f;
    float m_ExitStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_NextStateBaseDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_InterruptedStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_InterruptedStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InterruptedPoseActive = false;
    bool m_InTransition = false;
    bool m_GotoTransition = false;
    bool m_StartTimePending = false;
    bool m_TransitionFixedDuration = false;
    bool m_TransitionEnded = false;
    bool m_PlayablesDirty = false;
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    uint32_t m_FirstEval = 0;
    bool m_Restored = false;
};

struct GotoStateInfo
{
    uint32_t m_StateID = 0;
    float m_NormalizedTime = 0.0f;
    float m_TimeOffset = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    bool m_FixedDuration = false;
};

struct ControllerInput
{
    float m_Speed = 1.0f;
    const void* m_Reserved[2] = {};
    uint32_t m_LayerCount = 0;
    GotoStateInfo* m_GotoStateInfos = nullptr;
};

struct BlendTreeInput
{
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    const ValueArray* m_Values = nullptr;
};

struct BlendTreeNodeOutput
{
    float m_BlendValue = 0.0f;
    uint32_t m_ID = 0;
    float m_Reverse = 1.0f; // reciprocal duration
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    uint32_t m_LeafOrder = 0;
};

struct BlendTreeOutput
{
    BlendTreeNodeOutput* m_OutputBlendArray = nullptr;
    uint32_t m_MaxBlendedClip = 0;
    float m_Duration = 0.0f;
};

struct BlendTreeWorkspace
{
    uint32_t m_NodeCount = 0;
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    int32_t* m_ClosestChildIndices = nullptr;
    Vector2f* m_WorkPoints = nullptr;
};

struct StateMotionWorkspace
{
    BlendTreeInput** m_BlendTreeInputArray = nullptr;
    BlendTreeOutput** m_BlendTreeOutputArray = nullptr;
    BlendTreeWorkspace** m_BlendTreeWorkspaceArray = nullptr;
    uint32_t m_Count = 0;
};

struct StateMachineWorkspace
{
    StateMotionWorkspace* m_StateMotionWorkspace = nullptr;
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    uint8_t* m_TriggerResets = nullptr;
    uint32_t m_MaxLeafCount = 0;
};

enum
{
    kStateMachineNoMessage = 0x80,
};

struct StateMachineOutput
{
    int32_t m_CurrentStateMessages = kStateMachineNoMessage;
    int32_t m_NextStateMessages = kStateMachineNoMessage;
    int32_t m_InterruptedStateMessages = kStateMachineNoMessage;
    void* m_StateMixers = nullptr;
    bool m_IKOnFeet = false;
    bool m_DefaultPose = false;
    bool m_Interrupted = false;
    bool m_TransitionEnded = false;
};

struct ControllerWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspace = nullptr;
    StateMachineOutput** m_StateMachineOutput = nullptr;
    uint8_t* m_TriggerResets = nullptr;
    uint32_t m_StateMachineCount = 0;
    uint32_t m_TimingWeightCount = 0;
    float* m_SynchronizedLayerTimingWeights = nullptr;
};

struct AnimationNodeOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValuesMask = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    bool m_RootMotionWritten = false;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_HumanPoseBase = nullptr;
    uint32_t m_HumanWritten = 0;
};

// What the binding code fills per clip of a controller: the clip (null when its reference did
// not resolve), how many of its curves evaluation samples, and its index maps.
struct AnimationSetClip
{
    const void* m_Clip = nullptr;
    int32_t m_CurveCount = 0;
    ClipBindings m_Bindings;
};

struct AnimationSet
{
    uint32_t m_ClipCount = 0;
    AnimationSetClip* m_ClipConstant = nullptr;
    const ValueArrayConstant* m_AdditionalValues = nullptr;
    int32_t m_GravityWeightIndex = -1;
    int32_t m_IntegerRemapStride = -1;
    uint32_t m_Flags = 0;
};

ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, RuntimeBaseAllocator& allocator);
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeBaseAllocator& allocator);
// The memory laid out as one relocatable block of `allocator` (alignment 16): valid at any
// address it is moved to, and freed with one Deallocate of the returned pointer.
ControllerMemory* CopyControllerMemoryToBlob(const ControllerMemory& memory, RuntimeBaseAllocator& allocator, size_t* blobSize = nullptr);

ControllerInput* CreateControllerInput(const ControllerConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyControllerInput(ControllerInput* input, RuntimeBaseAllocator& allocator);

// Leaves of a tree: the nodes below node 0 that play a clip.
uint32_t GetBlendTreeLeafCount(const BlendTreeConstant& tree);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeBaseAllocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t maxLeafCount, RuntimeBaseAllocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeBaseAllocator& allocator);
StateMachineOutput* CreateStateMachineOutput(RuntimeBaseAllocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, RuntimeBaseAllocator& allocator);

MotionOutput* CreateMotionOutput(RuntimeBaseAllocator& allocator);
void DestroyMotionOutput(MotionOutput* output, RuntimeBaseAllocator& allocator);
AnimationNodeOutput* CreateAnimationNodeOutput(const ValueArrayConstant* constant, bool humanoid, bool onePoseOnly, RuntimeBaseAllocator& allocator);
void DestroyAnimationNodeOutput(AnimationNodeOutput* output, RuntimeBaseAllocator& allocator);
void CopyAnimationNodeOutput(const AnimationNodeOutput& source, AnimationNodeOutput& destination, bool humanoid, const HumanPoseMask& mask);
void ClearMotion(AnimationNodeOutput& output);
void ClearHuman(AnimationNodeOutput& output);

AnimationSet* CreateAnimationSet(uint32_t clipCount, RuntimeBaseAllocator& allocator);
void DestroyAnimationSet(AnimationSet* set, RuntimeBaseAllocator& allocator);
