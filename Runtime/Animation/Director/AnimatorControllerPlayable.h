#pragma once
// Runs a controller asset inside a playable graph: owns its run-time memory, mirrors its layers
// and state machines in a sub-graph of animation playables, steps the machines every frame and
// answers the parameter and state queries.
#include <cstdint>
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Evaluation/StateMachineEvaluation.h"

class AnimationLayerMixerPlayable;
class AnimationStateMachineMixerPlayable;
class RuntimeAnimatorController;

// Bit codes of the parameter access.
enum ControllerParameterResult : int32_t
{
    kParameterDone = 1,
    kParameterWrongType = 2,
    kParameterNotFound = 4,
    kParameterControllerInvalid = 8,
    kParameterDrivenByCurve = 16,
};

struct AnimatorStateInfo
{
    uint32_t nameID = 0;
    uint32_t pathID = 0;
    uint32_t fullPathID = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;
    float speed = 0.0f;
    float speedMultiplier = 0.0f;
    uint32_t tagID = 0;
    uint8_t loop = 0;
};

struct AnimatorClipInfo
{
    int32_t clipInstanceID = 0;
    float weight = 0.0f;
};

enum AnimatorStateKind : int32_t
{
    kCurrentState = 0,
    kNextState = 1,
    kExitState = 2,
    kInterruptedState = 3,
};

class AnimatorControllerPlayable : public AnimationPlayable, public IStateMachineBehaviourSender
{
public:
    explicit AnimatorControllerPlayable(int32_t outputType);
    ~AnimatorControllerPlayable() override;

    // A controller with state-machine behaviours sends them messages from inside the step,
    // which must then stay on the main thread.
    bool CanEvaluateInJob() const override { return m_MultiThreaded && !HasBehaviours(); }
    void PrepareFrame(const PlayableTraversalContext& context) override;
    void* GetAsset() const override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;
    void Destroy() override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                           AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                          AnimationPlayableEvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CapturePose(const AnimationPlayableEvaluationConstant& constant, const AnimationNodeOutput* source) override;
    void CollectAnimationEvents(dynamic_array<AnimationEventWindow>& events, float weight) override;
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) override;
    void RegisterControllerUsers(UserList& users) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;

    void CreateBehaviours();
    void DestroyBehaviours();

    int32_t GetFloat(uint32_t id, float& value) const;
    int32_t SetFloat(uint32_t id, float value);
    int32_t GetInteger(uint32_t id, int32_t& value) const;
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t GetBool(uint32_t id, bool& value) const;
    int32_t SetBool(uint32_t id, bool value);
    int32_t SetTriggerValue(uint32_t id, bool value);
    // Only a trigger parameter: a bool of the same name is the wrong type.
    int32_t ResetTrigger(uint32_t id) { return SetTriggerValue(id, false); }
    int32_t SetTrigger(uint32_t id) { return SetTriggerValue(id, true); }

    // IStateMachineBehaviourSender
    bool IsValid() const override { return m_Memory != nullptr; }
    bool HasBehaviours() const override { return !m_Behaviours.empty(); }
    const dynamic_array<int32_t>& GetBehaviours() const override { return m_Behaviours; }
    const StateMachineBehaviourVectorDescription* GetBehaviourRanges() const override;

    RuntimeAnimatorController* GetController() const { return m_Controller; }
    void SetController(RuntimeAnimatorController* controller);
    void Rebuild();
    void UpdateStateMachines(float deltaTime);
    int32_t GetLayerCount() const;
    const StateMachineConstant* GetLayerStateMachineConstant(int32_t layer) const;
    StateMachineMemory* GetLayerStateMachineMemory(int32_t layer) const;
    void EndFirstEvaluation();
    bool ValidateLayerIndex(int32_t layer) const;
    bool IsInTransition(int32_t layer) const;
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const;
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current) const;
    bool GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& infos) const;
    void SaveControllerState(RuntimeBaseAllocator& allocator);
    void RestoreControllerState(const ControllerMemory& saved, size_t savedSize, RuntimeBaseAllocator& allocator);
    void RefreshClips();
    // The clip playable of a one-machine, one-layer controller whose last step was the plain
    // step of its state at the graph's topology of now; null otherwise.
    AnimationClipPlayable* SteadyPlainClip() const;
    // What that plain step works with each frame, for a flat animator's record that repeats it:
    // the machine's memory and output, and the step's speed and length. False without a
    // steady plain clip.
    bool GetPlainStep(StateMachineMemory*& memory, StateMachineOutput*& output, float& speed, float& length) const;

    // Off, every frame takes the general walk; the plan gives the same results faster.
    void SetEvaluationPlanEnabled(bool on) { m_PlanEnabled = on; }
    AnimationLayerMixerPlayable* GetLayerMixer() const { return LayerMixer(); }
    AnimationStateMachineMixerPlayable* GetStateMixer(uint32_t machine, uint32_t synchronizedLayer) const;
    const ControllerConstant* GetControllerConstant() const { return m_Constant; }
    ControllerMemory* GetControllerMemory() const { return m_Memory; }
    ControllerInput* GetControllerInput() const { return m_Input; }
    // Whether an animation curve drives one of the parameters, which only the root-motion pass reads.
    bool HasCurveDrivenParameters() const { return m_HasCurveDrivenParameters; }
    const StateMachineOutput* GetStateMachineOutput(uint32_t machine) const;
    StateMachineBehaviourContext& GetBehaviourContext() { return m_BehaviourContext; }
    const ValueArray* GetParameterValuesInSetForm() const { return m_ParameterValues; }
    // The parameters that the bound set also holds take the set's default values.
    void RestoreParameterDefaults(const ValueArrayConstant& setConstant, const ValueArray& defaults);

private:
    struct PlainStateVerdict;
    AnimationLayerMixerPlayable* LayerMixer() const;
    void BuildRecords();
    void MakeRecords(RuntimeBaseAllocator& allocator);
    void FreeRecords();
    void BuildInternalGraph();
    void DestroyInternalGraph();
    void ApplyLayerWeights();
    void FillStateMachineInput(uint32_t machine, float deltaTime, StateMachineInput& input);
    // The step of the verdict's machine in a plain state; false when it needs the general walk.
    bool StepPlainMachine(PlainStateVerdict& verdict, const StateMachineInput& input, uint32_t topology);
    // Points the per-machine and per-layer caches at the records of the memory of now.
    void FindMachineRecords();
    // The animation pass handed from the layer mixer straight to the playables the state
    // mixers and trees would pass each layer's frame to; false when it takes the general walk.
    bool ProcessAnimationThroughLeaves(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                       AnimationPlayableEvaluationOutput& output);
    const ValueConstant* FindParameter(uint32_t id, int32_t* index = nullptr) const;
    // kParameterDone with the parameter, else the failure code.
    int32_t Lookup(uint32_t id, uint32_t type, bool forWrite, const ValueConstant*& parameter) const;
    void ClipList(const AnimationSetClip*& clips, uint32_t& count) const;

    // Per machine, the state last judged for the plain step and the verdict; made with the
    // records, since it rests on the controller's constant alone. Beside it the machine's
    // records, found again whenever the memory moves (a save or restore copies it whole).
    struct PlainStateVerdict
    {
        uint32_t state = UINT32_MAX;
        bool plain = false;
        const StateConstant* stateConstant = nullptr;
        PlainStepPlayables kept;
        const StateMachineConstant* constant = nullptr;
        StateMachineMemory* memory = nullptr;
        StateMachineWorkspace* workspace = nullptr;
        StateMachineOutput* output = nullptr;
        // The machine's entry of the state mixers, or null while there is no sub-graph.
        AnimationStateMachineMixerPlayable** stateMixers = nullptr;
    };
    // Per layer, what its weights are made of each frame: the auto weight of its machine's
    // synchronized layer (null: none, weight 0), found with the machine records.
    struct LayerWeightSource
    {
        const float* autoWeight;
        bool additive;
    };
    // Per layer-mixer input, its resolved input and whether that is the layer's own state
    // mixer, as found at graph topology m_LayerRoutesVersion.
    struct LayerRoute
    {
        AnimationPlayable* input;
        AnimationStateMachineMixerPlayable* stateMixer;
    };

    // What every frame reads comes first, in the order the frame step and the animation pass
    // read it, so that it spans as few cache lines as it can.
    const ControllerConstant* m_Constant = nullptr;
    ControllerInput* m_Input = nullptr;
    ControllerMemory* m_Memory = nullptr;
    ControllerWorkspace* m_Workspace = nullptr;
    PlainStateVerdict* m_PlainStates = nullptr;
    LayerWeightSource* m_LayerSources = nullptr;
    uint32_t m_PlainStateCount = 0;
    const float* m_LayerWeights = nullptr;
    dynamic_array<LayerRoute> m_LayerRoutes;
    // Per layer-mixer input, the playable its frame goes to this frame.
    dynamic_array<AnimationPlayable*> m_LayerLeaves;
    dynamic_array<int32_t> m_Behaviours;
    RuntimeAnimatorController* m_Controller = nullptr;
    // By handle: scripts may destroy the sub-graph before this playable.
    HPlayable m_LayerMixerHandle = {nullptr, 0};
    ValueArray* m_ParameterValues = nullptr;
    const AnimationLayerMixerPlayable* m_RoutedLayerMixer = nullptr;
    uint32_t m_LayerRoutesVersion = UINT32_MAX;
    bool m_PlanEnabled = true;
    // Whether the map drives any parameter; without one neither pass evaluates generic values.
    bool m_HasCurveDrivenParameters = false;
    bool m_MultiThreaded = true;
    size_t m_SavedSize = 0;
    // The run-time records, the machines' verdicts and the layers' weight sources, freed as one.
    tessik::memory::ChainedAllocator m_Records{kMemAnimation, 256};
    StateMachineBehaviourContext m_BehaviourContext;
    int32_t* m_ParameterCurveMap = nullptr;
    AnimationStateMachineMixerPlayable*** m_StateMixers = nullptr;
    int32_t m_StateMachineCount = 0;
};
