#pragma once
// Stacks its inputs as layers: input 0 is the base and each further input overrides or adds to
// the result so far, within its body and transform masks and scaled by its weight.
#include <cstdint>
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Evaluation/Skeleton.h"

class AvatarMask;

struct AnimationLayer
{
    SkeletonMask* transformMask = nullptr;
    HumanPoseMask bodyMask = HumanPoseMask::Full();
    float weight = 0.0f;
    bool reserved = false;
    bool additive = false;
};

class AnimationLayerMixerPlayable final : public AnimationPlayable
{
public:
    explicit AnimationLayerMixerPlayable(int32_t outputType);
    ~AnimationLayerMixerPlayable() override;

    void SetInputCount(int32_t count) override;
    void SetInputWeight(int32_t index, float weight) override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;
    void Destroy() override;
    bool ConnectInput(Playable* source, int32_t port, int32_t sourcePort) override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                           AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                          AnimationPlayableEvaluationOutput& output) override;
    void CollectAnimationEvents(dynamic_array<AnimationEventWindow>& events, float weight) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;

    void EnsureLayerCount();
    int32_t GetLayerCount() const { return int32_t(m_Layers.size()); }
    const AnimationLayer& GetLayer(int32_t index) const { return m_Layers[index]; }
    void SetLayerWeight(int32_t index, float weight);
    void SetLayerAdditive(int32_t index, bool additive);
    // SetInputWeight, SetLayerWeight and SetLayerAdditive of one layer at once, as a
    // controller sets them every frame.
    void SetLayerState(int32_t index, float inputWeight, float layerWeight, bool additive)
    {
        if (GetLayerCount() != GetInputCount())
            EnsureLayerCount();
        if (index < 0 || index >= GetLayerCount())
            return;
        SetCountedLayerState(index, inputWeight, layerWeight, additive);
    }
    // SetLayerState once the caller has made the layers match the inputs (EnsureLayerCount)
    // and holds `index` below their count.
    void SetCountedLayerState(int32_t index, float inputWeight, float layerWeight, bool additive)
    {
        AnimationPlayable::SetInputWeight(index, inputWeight);
        AnimationLayer& layer = m_Layers[index];
        layer.weight = layerWeight;
        layer.additive = additive;
    }
    void SetLayerMask(int32_t index, const HumanPoseMask& bodyMask, const SkeletonMask* transformMask);
    void SetLayerMaskFromAvatarMask(int32_t index, const AvatarMask& mask);
    // The node output layer `index` was last evaluated into (poses capture from it).
    const AnimationNodeOutput* GetLayerOutput(int32_t index) const;
    // The animation pass with layer i's frame handed straight to leaves[i], a playable below
    // the layer's input that the inputs between would hand it to unchanged. Without
    // `valuesBelowRead` no layer reads the values below it, and they are not kept.
    void ProcessAnimationThrough(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                 AnimationPlayableEvaluationOutput& output, AnimationPlayable* const* leaves, bool valuesBelowRead);

private:
    template <class Pass>
    void Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output,
                  AnimationPlayable* const* leaves = nullptr, bool valuesBelowRead = true);
    void DestroyTransformMasks();

    dynamic_array<AnimationNodeOutput*> m_LayerOutputs;
    // Null for a layer whose transform mask restricts nothing.
    ValueArrayMask** m_LayerMasks = nullptr;
    int32_t m_BoundLayerCount = 0;
    uint8_t* m_RootMotionFlags = nullptr;
    ValueArray* m_WorkValues = nullptr;
    dynamic_array<AnimationLayer> m_Layers;

    friend struct LayerRootMotionPass;
    friend struct LayerAnimationPass;
};
