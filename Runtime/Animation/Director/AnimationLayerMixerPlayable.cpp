#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"

namespace
{
constexpr uint32_t kLeftHandBit = 60;
constexpr uint32_t kRightHandBit = 61;

const ValueArray& LayerDefaults(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input)
{
    return input.defaultValues != nullptr ? *input.defaultValues : *constant.defaultValues;
}

bool HasTransformRestriction(const SkeletonMask* mask) { return mask != nullptr && mask->m_Count != 0; }

// A layer without a transform mask has no value mask: it lets every value through.
void AndLayerMask(const ValueArrayMask* mask, ValueArrayMask& written)
{
    if (mask != nullptr)
        ValueArrayMaskAnd(*mask, written);
}

// Whether the transform mask lets through the value of `id` (an ID of 0 matches the first
// element with weight).
bool TransformMaskAllows(const SkeletonMask& mask, uint32_t id)
{
    for (uint32_t i = 0; i < mask.m_Count; ++i)
        if (mask.m_Data[i].m_Weight > 0.0f && (id == 0 || mask.m_Data[i].m_PathHash == id))
            return true;
    return false;
}
} // namespace

struct LayerRootMotionPass
{
    static void Evaluate(AnimationPlayable& in, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i,
                         AnimationPlayableEvaluationOutput& o)
    {
        in.ProcessRootMotion(c, i, o);
    }
    static void Finish(AnimationLayerMixerPlayable& m, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i, AnimationNodeOutput& out)
    {
        if (m.m_LayerOutputs[0] == nullptr)
        {
            if (c.hasRootMotion || i.evaluateGenericValues)
                AndLayerMask(m.m_LayerMasks[0], *out.m_ValuesMask);
            return;
        }
        AnimationNodeOutput& layer = *m.m_LayerOutputs[0];
        if (i.rootMotion)
            MotionOutputCopy(*layer.m_MotionOutput, *out.m_MotionOutput, c.isHuman, m.m_Layers[0].bodyMask);
        if (c.hasRootMotion || i.evaluateGenericValues)
        {
            AndLayerMask(m.m_LayerMasks[0], *out.m_ValuesMask);
            ValueArrayCopySlots(c.rootPositionIndex, c.rootRotationIndex, c.rootScaleIndex, *out.m_Values, *layer.m_Values);
            ValueArrayMaskCopySlots(c.rootPositionIndex, c.rootRotationIndex, c.rootScaleIndex, *out.m_ValuesMask, *layer.m_ValuesMask);
            if (i.evaluateGenericValues)
            {
                ValueArrayCopy(*out.m_Values, *layer.m_Values);
                ValueArrayMaskCopyFloats(*out.m_ValuesMask, *layer.m_ValuesMask);
            }
        }
    }
    static void Clear(const AnimationPlayableEvaluationConstant&, AnimationNodeOutput& out)
    {
        ClearMotion(out);
        ValueArrayMaskClear(*out.m_ValuesMask);
    }
    static void Apply(AnimationLayerMixerPlayable& m, int32_t index, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i,
                      AnimationPlayableEvaluationOutput& o, float w, bool)
    {
        AnimationNodeOutput& out = *o.nodeOutput;
        AnimationNodeOutput& layer = *m.m_LayerOutputs[index];
        const bool rootFlag = m.m_RootMotionFlags[index] != 0;
        if (c.hasRootMotion || i.evaluateGenericValues)
            AndLayerMask(m.m_LayerMasks[index], *layer.m_ValuesMask);
        if (c.hasRootMotion && (!i.absoluteRoot || (rootFlag && (!c.isHuman || i.bodyMask.Test(0)))))
            ValueArrayLayerBlendSlots(c.rootPositionIndex, c.rootRotationIndex, c.rootScaleIndex, LayerDefaults(c, i), *layer.m_Values, *layer.m_ValuesMask,
                                      i.additive, *out.m_Values, *out.m_ValuesMask, w);
        if (i.evaluateGenericValues)
            ValueArrayLayerBlendFloats(LayerDefaults(c, i), *layer.m_Values, *layer.m_ValuesMask, i.additive, *out.m_Values, *out.m_ValuesMask, w);
        if (layer.m_RootMotionWritten && i.rootMotion && !i.additive && rootFlag)
            MotionOutputBlend(*out.m_MotionOutput, *layer.m_MotionOutput, c.isHuman, i.bodyMask, w);
        out.m_RootMotionWritten |= layer.m_RootMotionWritten;
    }
};

struct LayerAnimationPass
{
    static void Evaluate(AnimationPlayable& in, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i,
                         AnimationPlayableEvaluationOutput& o)
    {
        in.ProcessAnimation(c, i, o);
    }
    static void Finish(AnimationLayerMixerPlayable& m, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput&, AnimationNodeOutput& out)
    {
        AndLayerMask(m.m_LayerMasks[0], *out.m_ValuesMask);
        if (m.m_LayerOutputs[0] == nullptr)
            return;
        AnimationNodeOutput& layer = *m.m_LayerOutputs[0];
        ValueArrayCopyMasked(*out.m_Values, *layer.m_Values, *out.m_ValuesMask);
        ValueArrayMaskOr(*out.m_ValuesMask, *layer.m_ValuesMask);
        if (c.isHuman && out.m_HumanPose != nullptr && layer.m_HumanPose != nullptr)
        {
            const HumanPoseMask& body = m.m_Layers[0].bodyMask;
            HumanPoseMaskOut(*out.m_HumanPose, body);
            HumanPoseCopyMasked(*layer.m_HumanPose, *out.m_HumanPose, body);
            if (layer.m_HumanPoseBase != nullptr && out.m_HumanPoseBase != nullptr)
                HumanPoseCopyMasked(*layer.m_HumanPoseBase, *out.m_HumanPoseBase, body);
        }
    }
    static void Clear(const AnimationPlayableEvaluationConstant&, AnimationNodeOutput& out)
    {
        ValueArrayMaskClear(*out.m_ValuesMask);
        ClearHuman(out);
    }
    static void Apply(AnimationLayerMixerPlayable& m, int32_t index, const AnimationPlayableEvaluationConstant& c, const AnimationPlayableEvaluationInput& i,
                      AnimationPlayableEvaluationOutput& o, float w, bool first)
    {
        AnimationNodeOutput& out = *o.nodeOutput;
        AnimationNodeOutput& layer = *m.m_LayerOutputs[index];
        AndLayerMask(m.m_LayerMasks[index], *layer.m_ValuesMask);
        // The first layer applied lies over an output that marks nothing: at full weight it
        // overrides every value it wrote, so it is taken whole.
        if (first && !i.additive && w >= 1.0f)
            ValueArrayTakeLayer(*layer.m_Values, *layer.m_ValuesMask, *out.m_Values, *out.m_ValuesMask);
        else
            ValueArrayLayerBlend(LayerDefaults(c, i), *layer.m_Values, *layer.m_ValuesMask, i.additive, *out.m_Values, *out.m_ValuesMask, w);
        if (!c.isHuman)
            return;
        if (layer.m_HumanWritten && out.m_HumanPose != nullptr && layer.m_HumanPose != nullptr)
        {
            HumanPoseMask body = i.bodyMask;
            if (!AvatarHasHand(c.avatar, true))
                body.Set(kLeftHandBit, false);
            if (!AvatarHasHand(c.avatar, false))
                body.Set(kRightHandBit, false);
            auto blend = i.additive ? &HumanPoseBlendAdditive : &HumanPoseBlendOverride;
            blend(*out.m_HumanPose, *layer.m_HumanPose, body, w);
            if (out.m_HumanPoseBase != nullptr && layer.m_HumanPoseBase != nullptr && body.Test(0))
                blend(*out.m_HumanPoseBase, *layer.m_HumanPoseBase, body, w);
        }
        out.m_HumanWritten |= layer.m_HumanWritten;
    }
};

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable(int32_t outputType)
    : AnimationPlayable(outputType), m_LayerOutputs(kMemDynamicArray), m_Layers(kMemDynamicArray)
{
    plainNative = true;
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    DestroyTransformMasks();
    DeallocateBindings();
}

ScriptingClassPtr AnimationLayerMixerPlayable::GetScriptClass() const { return GetAnimationModuleScriptingClasses().animationLayerMixerPlayable; }

bool AnimationLayerMixerPlayable::IsOfScriptType(ScriptingClassPtr klass) const { return klass == GetScriptClass() || Playable::IsOfScriptType(klass); }

void AnimationLayerMixerPlayable::DestroyTransformMasks()
{
    for (AnimationLayer& layer : m_Layers)
    {
        DestroySkeletonMask(layer.transformMask, m_Allocator);
        layer.transformMask = nullptr;
    }
}

void AnimationLayerMixerPlayable::SetInputCount(int32_t count)
{
    AnimationPlayable::SetInputCount(count);
    EnsureLayerCount();
}

void AnimationLayerMixerPlayable::SetInputWeight(int32_t index, float weight)
{
    EnsureLayerCount();
    AnimationPlayable::SetInputWeight(index, weight);
    EnsureLayerCount();
    if (index >= 0 && index < GetLayerCount())
        m_Layers[index].weight = weight;
}

void AnimationLayerMixerPlayable::Destroy()
{
    DestroyTransformMasks();
    DeallocateBindings();
    Playable::Destroy();
}

bool AnimationLayerMixerPlayable::ConnectInput(Playable* source, int32_t port, int32_t sourcePort)
{
    const bool connected = Playable::ConnectInput(source, port, sourcePort);
    m_TopologyChanged = true;
    if (connected)
        EnsureLayerCount();
    return connected;
}

void AnimationLayerMixerPlayable::EnsureLayerCount()
{
    const int32_t inputs = GetInputCount();
    if (GetLayerCount() == inputs)
        return;
    for (int32_t i = inputs; i < GetLayerCount(); ++i)
        DestroySkeletonMask(m_Layers[i].transformMask, m_Allocator);
    m_Layers.resize_initialized(size_t(inputs), AnimationLayer());
    MarkBindingsDirty(*this);
}

void AnimationLayerMixerPlayable::SetLayerWeight(int32_t index, float weight)
{
    EnsureLayerCount();
    if (index >= 0 && index < GetLayerCount())
        m_Layers[index].weight = weight;
}

void AnimationLayerMixerPlayable::SetLayerAdditive(int32_t index, bool additive)
{
    EnsureLayerCount();
    if (index >= 0 && index < GetLayerCount())
        m_Layers[index].additive = additive;
}

void AnimationLayerMixerPlayable::SetLayerMask(int32_t index, const HumanPoseMask& bodyMask, const SkeletonMask* transformMask)
{
    EnsureLayerCount();
    if (index < 0 || index >= GetLayerCount())
        return;
    AnimationLayer& layer = m_Layers[index];
    layer.bodyMask = bodyMask;
    DestroySkeletonMask(layer.transformMask, m_Allocator);
    layer.transformMask = transformMask != nullptr ? CreateSkeletonMaskCopy(transformMask->m_Count, transformMask->m_Data.Get(), m_Allocator) : nullptr;
    MarkBindingsDirty(*this);
}

void AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(int32_t index, const AvatarMask& mask)
{
    tessik::memory::HeapAllocator temporary(kMemTempAlloc);
    // The avatar mask names its transforms by path; no skeleton is needed to hash them.
    const Skeleton none{};
    SkeletonMask* transforms = mask.CreateSkeletonMask(none, temporary);
    SetLayerMask(index, mask.GetHumanPoseMask(), transforms);
    DestroySkeletonMask(transforms, temporary);
}

const AnimationNodeOutput* AnimationLayerMixerPlayable::GetLayerOutput(int32_t index) const
{
    return index >= 0 && size_t(index) < m_LayerOutputs.size() ? m_LayerOutputs[index] : nullptr;
}

void AnimationLayerMixerPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_Bound)
        return;
    EnsureLayerCount();
    const int32_t count = GetLayerCount();
    m_BoundLayerCount = count;
    m_LayerOutputs.resize_initialized(size_t(count), nullptr);
    m_LayerMasks = static_cast<ValueArrayMask**>(BindingAllocator().Allocate(sizeof(ValueArrayMask*) * size_t(count > 0 ? count : 1), alignof(ValueArrayMask*)));
    m_RootMotionFlags = static_cast<uint8_t*>(BindingAllocator().Allocate(size_t(count > 0 ? count : 1), 1));
    m_WorkValues = CreateValueArray(constant.valuesConstant, BindingAllocator());
    const ValueArrayConstant* values = constant.valuesConstant;
    // A lone layer's copy of its output serves only poses and states that write no defaults.
    const bool lone = constant.loneInputs && count == 1;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!lone)
        {
            m_LayerOutputs[i] = CreateAnimationNodeOutput(values, constant.isHuman, constant.onePose, BindingAllocator());
            if (constant.defaultValues != nullptr)
                ValueArrayCopy(*constant.defaultValues, *m_LayerOutputs[i]->m_Values);
        }
        const SkeletonMask* transforms = m_Layers[i].transformMask;
        ValueArrayMask* mask = m_LayerMasks[i] = HasTransformRestriction(transforms) ? CreateValueArrayMask(values, BindingAllocator()) : nullptr;
        if (mask != nullptr)
            ValueArrayMaskSetAll(*mask, true);
        for (uint32_t v = 0; values != nullptr && v < values->m_Count && mask != nullptr; ++v)
        {
            const ValueConstant& value = values->m_ValueArray[v];
            const bool allowed = TransformMaskAllows(*transforms, value.m_ID);
            switch (value.m_Type)
            {
                case kPositionType:
                    mask->m_PositionValues[value.m_Index] = allowed;
                    break;
                case kQuaternionType:
                    mask->m_QuaternionValues[value.m_Index] = allowed;
                    break;
                case kScaleType:
                    mask->m_ScaleValues[value.m_Index] = allowed;
                    break;
                case kIntType:
                    mask->m_IntValues[value.m_Index] = allowed;
                    break;
                default: // floats always pass
                    break;
            }
        }
        bool rootFlag = i == 0 || !HasTransformRestriction(transforms);
        if (!rootFlag && !AvatarIsHuman(constant.avatar) && constant.rootMotionBoneIndex != -1)
            for (uint32_t e = 0; e < transforms->m_Count; ++e)
                if (transforms->m_Data[e].m_PathHash == AvatarRootMotionNodeID(constant.avatar))
                {
                    rootFlag = transforms->m_Data[e].m_Weight > 0.0f;
                    break;
                }
        m_RootMotionFlags[i] = rootFlag ? 1 : 0;
    }
    m_Bound = true;
    m_BindingsDirty = false;
}

void AnimationLayerMixerPlayable::DeallocateBindings()
{
    if (!m_Bound)
        return;
    for (int32_t i = 0; i < m_BoundLayerCount; ++i)
    {
        DestroyValueArrayMask(m_LayerMasks[i], BindingAllocator());
        DestroyAnimationNodeOutput(m_LayerOutputs[i], BindingAllocator());
    }
    BindingAllocator().Deallocate(m_RootMotionFlags);
    BindingAllocator().Deallocate(m_LayerMasks);
    DestroyValueArray(m_WorkValues, BindingAllocator());
    m_LayerOutputs.clear();
    m_LayerMasks = nullptr;
    m_RootMotionFlags = nullptr;
    m_WorkValues = nullptr;
    m_BoundLayerCount = 0;
    m_Bound = false;
}

template <class Pass>
void AnimationLayerMixerPlayable::Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                           AnimationPlayableEvaluationOutput& output, AnimationPlayable* const* leaves, bool valuesBelowRead)
{
    // Layers added since binding wait for the rebind.
    const int32_t count = std::min(GetInputCount(), m_BoundLayerCount);
    if (!m_Bound || count == 0)
    {
        Pass::Clear(constant, *output.nodeOutput);
        return;
    }
    AnimationNodeOutput& out = *output.nodeOutput;
    if (GetInputCount() == 1 && !m_Layers[0].additive)
    {
        if (AnimationPlayable* in = GetResolvedInput(*this, 0))
        {
            AnimationPlayableEvaluationInput layerInput = input;
            layerInput.additive = false;
            layerInput.bodyMask = m_Layers[0].bodyMask;
            layerInput.valuesBelow = m_LayerOutputs[0] != nullptr ? m_LayerOutputs[0]->m_Values : nullptr;
            Pass::Evaluate(leaves != nullptr ? *leaves[0] : *in, constant, layerInput, output);
            Pass::Finish(*this, constant, input, out);
        }
        return;
    }
    // Bound for a lone layer, it blends layers after all: its outputs come from its own heap,
    // as a rebind from a pass would make them.
    if (m_LayerOutputs[0] == nullptr)
    {
        AnimationPlayableEvaluationConstant full = constant;
        full.loneInputs = false;
        Rebind(full);
    }
    Pass::Clear(constant, out);
    if (valuesBelowRead)
        ValueArrayCopy(*out.m_Values, *m_WorkValues);
    // Until a layer is applied the output marks nothing written, so there is nothing to take.
    bool applied = false;
    for (int32_t i = 0; i < count; ++i)
    {
        float w;
        AnimationPlayable* in = GetMixedInput(*this, i, w);
        if (in == nullptr)
            continue;
        AnimationPlayableEvaluationInput layerInput = input;
        layerInput.additive = m_Layers[i].additive;
        layerInput.bodyMask = m_Layers[i].bodyMask;
        layerInput.valuesBelow = m_WorkValues;
        if (applied && valuesBelowRead)
            ValueArrayCopyMasked(*out.m_Values, *m_WorkValues, *out.m_ValuesMask);
        AnimationPlayableEvaluationOutput layerOutput;
        layerOutput.nodeOutput = m_LayerOutputs[i];
        Pass::Evaluate(leaves != nullptr ? *leaves[i] : *in, constant, layerInput, layerOutput);
        output.applyFootIK |= layerOutput.applyFootIK;
        output.secondFlag |= layerOutput.secondFlag;
        Pass::Apply(*this, i, constant, layerInput, output, w, !applied);
        applied = true;
    }
}

void AnimationLayerMixerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                                    AnimationPlayableEvaluationOutput& output)
{
    Evaluate<LayerRootMotionPass>(constant, input, output);
}

void AnimationLayerMixerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                                   AnimationPlayableEvaluationOutput& output)
{
    Evaluate<LayerAnimationPass>(constant, input, output);
}

void AnimationLayerMixerPlayable::ProcessAnimationThrough(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                                          AnimationPlayableEvaluationOutput& output, AnimationPlayable* const* leaves, bool valuesBelowRead)
{
    Evaluate<LayerAnimationPass>(constant, input, output, leaves, valuesBelowRead);
}

void AnimationLayerMixerPlayable::CollectAnimationEvents(dynamic_array<AnimationEventWindow>& events, float weight)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        if (GetInput(i) == nullptr || i >= GetLayerCount() || !(m_Layers[i].weight > 0.0f))
            continue;
        if (AnimationPlayable* in = GetResolvedInput(*this, i))
            in->CollectAnimationEvents(events, weight * ports->inputs[i].weight);
    }
}
