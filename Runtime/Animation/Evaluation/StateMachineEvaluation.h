#pragma once
#include <cmath>
// One step of one state machine of a controller: the current state's time and motions, the
// transition tests, selector states, a running transition's progress, jump requests, and the
// behaviour messages that fall due.
#include <cstdint>
#include "Runtime/Animation/Evaluation/AnimationMemory.h"
#include "Runtime/Utilities/DynamicArray.h"

class AnimationStateMachineMixerPlayable;
class AnimationBlendTreePlayable;
class AnimationClipPlayable;
class AnimatorControllerPlayable;
class Object;
struct ControllerConstant;
struct StateMachineBehaviourVectorDescription;

// What a step asks of the controller playable that runs it.
class IStateMachineBehaviourSender
{
public:
    // False once script callbacks have invalidated the controller: the step stops.
    virtual bool IsValid() const = 0;
    virtual bool HasBehaviours() const = 0;
    virtual const dynamic_array<int32_t>& GetBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourRanges() const = 0;

protected:
    ~IStateMachineBehaviourSender() = default;
};

enum StateMachineMessage : int32_t
{
    kOnStateEnter = 1 << 0,
    kOnStateExit = 1 << 1,
    kOnStateUpdate = 1 << 2,
    kOnStateMove = 1 << 3,
    kOnStateIK = 1 << 4,
    kOnStateMachineEnter = 1 << 5,
    kOnStateMachineExit = 1 << 6,
    kStateEnterMessages = kOnStateEnter | kOnStateMove | kOnStateIK,
    kStateExitMessages = kOnStateExit | kOnStateMove | kOnStateIK,
    kStateUpdateMessages = kOnStateUpdate | kOnStateMove | kOnStateIK,
};

struct StateMachineBehaviourContext;
typedef void StateMachineMessageFunction(StateMachineBehaviourContext& context, uint32_t fullPathID, int32_t layerIndex, int32_t message);

struct StateMachineBehaviourContext
{
    Object* animator = nullptr;
    AnimatorControllerPlayable* playable = nullptr;
    IStateMachineBehaviourSender* sender = nullptr;
    bool messagesSuppressed = false;
    // Delivers a selector state's message to the behaviours; the Animator that runs the graph
    // sets it.
    StateMachineMessageFunction* sendMessage = nullptr;
};

struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    const AnimationSetClip* m_Clips = nullptr;
    uint32_t m_ClipCount = 0;
    float m_Speed = 1.0f;
    ValueArray* m_Values = nullptr;
    const float* m_SyncLayerTimingWeights = nullptr;
    GotoStateInfo* m_GotoStateInfo = nullptr;
    uint32_t m_FirstEval = 0;
    StateMachineBehaviourContext* m_BehaviourContext = nullptr;
    int32_t m_LayerIndex = 0;
    // Names the controller in the one error a looping selector chain logs.
    const char* m_ControllerName = "";
};

struct StateMachineTimeContext
{
    float t = 0.0f; // normalized time after this step
    float p = 0.0f; // before it
    float s = 1.0f; // speed modifier
};

struct TransitionResult
{
    bool passed = false;
    float timePastExit = 0.0f;
};

struct StateMachineConditionContext
{
    const ValueArrayConstant* valuesConstant = nullptr;
    const ValueArray* values = nullptr;
    bool inTransition = false;
};

void EvaluateStateMachine(const StateMachineConstant& constant, StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                          StateMachineWorkspace& workspace);
// Whether state `index` of the machine steps without the machine's general walk: one motion set
// of one clip leaf, nothing that could start a transition from it, no parameter-driven field.
// It holds for as long as the machine's constant and parameters do.
bool IsPlainState(const StateMachineConstant& constant, const StateMotionWorkspace& motions, const ValueArrayConstant* valuesConstant, uint32_t index);
// Whether the controller only ever plays one clip on one layer: one machine of one state whose
// motion is a clip leaf, writing its defaults, with no transition into or out of it. Its mixers
// then only hand their lone input the frame, and no pose input of them is ever weighted.
bool PlaysOneClip(const ControllerConstant& constant);
// What the plain step of one machine keeps between frames: the playables of its base
// synchronized layer as found at graph topology `version`, and whether the machine's last
// step was the plain step of the same state.
struct PlainStepPlayables
{
    uint32_t version = UINT32_MAX;
    AnimationStateMachineMixerPlayable* mixer = nullptr;
    AnimationBlendTreePlayable* playable = nullptr;
    AnimationClipPlayable* clip = nullptr;
    // The state's tree, looked up once per state.
    const StateConstant* treeState = nullptr;
    const BlendTreeConstant* tree = nullptr;
    bool steady = false;
};
// The plain step's arithmetic, which a flat animator's record repeats frame by frame: the
// state's length (the base synchronized layer's timing weight is 1), its speed (the speed
// modifier is 1) and the state's normalized time after a step of `dt`.
inline float PlainStateLength(float treeDuration)
{
    const float length = treeDuration * 1.0f;
    return length == 0.0f ? 1.0f : length;
}
inline float PlainStateSpeed(float inputSpeed, float stateSpeed)
{
    const float modifier = 1.0f;
    return inputSpeed * modifier * std::fabs(stateSpeed);
}
inline float PlainStateTimeAfter(float previous, float speed, float dt, float length)
{
    const float delta = speed * dt / length;
    return previous + delta;
}
// EvaluateStateMachine for a plain current state out of any transition, writing what it
// writes; false, with nothing written, when this frame needs the general walk. `topology` is
// the graph's topology version now; `kept` is updated for the next frame.
bool EvaluatePlainStateMachine(const StateMachineConstant& constant, const StateConstant& state, const StateMachineInput& input, StateMachineOutput& output,
                               StateMachineMemory& memory, StateMachineWorkspace& workspace, uint32_t topology, PlainStepPlayables& kept);
void EvaluateStateMachineInitial(const StateMachineConstant& constant, StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                                 StateMachineWorkspace& workspace);
bool EvaluationAborted(const StateMachineInput& input);
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* valuesConstant, const ValueArray& values);
bool EvaluateTransition(const TransitionConstant& transition, const StateMachineTimeContext& time, TransitionResult& result,
                        const StateMachineConditionContext& conditions);
bool AllConditionsPass(const SelectorTransitionConstant& transition, const ValueArrayConstant* valuesConstant, const ValueArray& values);
uint32_t ResolveDestination(const StateMachineConstant& constant, const ValueArrayConstant* valuesConstant, const ValueArray& values, uint32_t destination,
                            const StateMachineInput& input, StateMachineMemory& memory, StateMachineWorkspace& workspace);
float GetStateSpeed(const ValueArrayConstant* valuesConstant, const StateConstant& state, const StateMachineInput& input, StateMachineMemory& memory, bool isCurrent);
float EvaluateStateMotions(const StateConstant& state, AnimationStateMachineMixerPlayable* const* mixers, StateMotionWorkspace& workspace,
                           const ValueArrayConstant* valuesConstant, const StateMachineInput& input, bool isCurrent);
void EvaluateState(const ValueArrayConstant* valuesConstant, const StateConstant& state, StateMachineInput& input, StateMachineOutput& output, int32_t& messages,
                   StateMachineMemory& memory, AnimationStateMachineMixerPlayable* const* mixers, StateMotionWorkspace& workspace, bool isCurrent, bool gotoStarted);
void ConnectStateMotions(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output, const StateMachineMemory& memory,
                         bool isCurrent);
int32_t CountWeightedMotions(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t layer, bool isCurrent);
// Whether CountWeightedMotions would be above 0, stopping at the first weighted input.
bool HasWeightedMotion(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t layer, bool isCurrent);
int32_t FindStateByID(const StateMachineConstant& constant, uint32_t id);
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory);
void MarkTriggersToReset(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* valuesConstant, StateMachineWorkspace& workspace);
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);
