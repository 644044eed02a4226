#include "Managed/Packages/Timeline/AnimationOutputWeightBalancer.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Mathf.h"

VX_DESCRIBE_INSTANCE(vexrt::List<VexalEngine::Timeline::MixerWeightRecord>)

namespace VexalEngine::Timeline
{
using Animations::AnimationLayerMixerPlayable;
using Animations::AnimationMixerPlayable;
using Animations::AnimationMotionXToDeltaPlayable;
using Animations::AnimationPlayableOutput;
using Playables::Playable;
using Playables::PlayableHandle;
using Playables::PlayableOutput;
using Playables::PlayableOutputHandle;

namespace
{
template <class Record>
bool Is(PlayableHandle h)
{
    return h.IsValid() && h.IsPlayableOfType<Record>();
}
bool IsAnyMixer(PlayableHandle h) { return Is<AnimationMixerPlayable>(h) || Is<AnimationLayerMixerPlayable>(h); }
} // namespace

float MixerWeightUtility::NormalizeMixerInputWeights(Playable mixer)
{
    PlayableHandle h = mixer.GetHandle();
    if (!h.IsValid())
        return 0.0f;
    const int32_t n = h.GetInputCount();
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i)
        sum += h.GetInputWeight(i);
    if (sum < 1.0f && sum > Mathf::GetEpsilon() && n > 0)
        for (int32_t i = 0; i < n; ++i)
            h.SetInputWeight(i, h.GetInputWeight(i) / sum);
    return Mathf::Clamp(sum, 0.0f, 1.0f);
}

AnimationOutputWeightBalancer* AnimationOutputWeightBalancer::Create(PlayableOutput output)
{
    auto* balancer = vexrt::New<AnimationOutputWeightBalancer>();
    balancer->m_Mixers = vexrt::List<MixerWeightRecord>::Create();
    balancer->m_Output = output;
    output.GetHandle().SetWeight(0.0f);
    balancer->FindMixers();
    return balancer;
}

void AnimationOutputWeightBalancer::FindMixers()
{
    m_Mixers->Clear();
    m_PoseMixer = AnimationMixerPlayable::get_Null();
    m_LayerMixer = AnimationLayerMixerPlayable::get_Null();
    m_MotionXToDelta = AnimationMotionXToDeltaPlayable::get_Null();
    PlayableHandle source = m_Output.GetHandle().GetSourcePlayable();
    const int32_t port = m_Output.GetHandle().GetSourceOutputPort();
    if (!source.IsValid() || port < 0 || port >= source.GetInputCount())
        return;
    PlayableHandle node = source.GetInput(port);
    if (Is<AnimationMotionXToDeltaPlayable>(node))
    {
        m_MotionXToDelta = AnimationMotionXToDeltaPlayable::Make(node);
        node = node.GetInput(0);
    }
    if (Is<AnimationMixerPlayable>(node))
    {
        m_PoseMixer = AnimationMixerPlayable::Make(node);
        PlayableHandle layer = node.GetInput(0);
        if (Is<AnimationLayerMixerPlayable>(layer))
            m_LayerMixer = AnimationLayerMixerPlayable::Make(layer);
    }
    else if (Is<AnimationLayerMixerPlayable>(node))
        m_LayerMixer = AnimationLayerMixerPlayable::Make(node);
    PlayableHandle layers = m_LayerMixer.GetHandle();
    if (!layers.IsValid())
        return;
    for (int32_t i = 0; i < layers.GetInputCount(); ++i)
        Collect(Playable::Make(layers), i, Playable::Make(layers.GetInput(i)));
}

void AnimationOutputWeightBalancer::Collect(Playable parent, int32_t port, Playable node)
{
    PlayableHandle h = node.GetHandle();
    if (!h.IsValid())
        return;
    const int32_t n = h.GetInputCount();
    if (!IsAnyMixer(h))
    {
        // Clip chains and offsets pass the search through to the mixer that holds them.
        for (int32_t j = 0; j < n; ++j)
            Collect(parent, port, Playable::Make(h.GetInput(j)));
        return;
    }
    for (int32_t j = 0; j < n; ++j)
        Collect(node, j, Playable::Make(h.GetInput(j)));
    m_Mixers->Add(MixerWeightRecord{node, parent, port, Is<AnimationLayerMixerPlayable>(h)});
}

void AnimationOutputWeightBalancer::Evaluate() { BalanceWeights(Application::get_isPlaying()); }

void AnimationOutputWeightBalancer::BalanceWeights(bool playing)
{
    PlayableOutputHandle out = m_Output.GetHandle();
    out.SetWeight(1.0f);
    for (int32_t i = 0; i < m_Mixers->get_Count(); ++i)
    {
        MixerWeightRecord r = m_Mixers->get_Item(i);
        PlayableHandle parent = r.parent.GetHandle();
        const float factor = r.modulate ? parent.GetInputWeight(r.port) : 1.0f;
        const float w = MixerWeightUtility::NormalizeMixerInputWeights(r.mixer);
        parent.SetInputWeight(r.port, factor * w);
    }
    const float top = MixerWeightUtility::NormalizeMixerInputWeights(AnimationLayerMixerPlayable::op_Implicit(m_LayerMixer));
    if (!VexalEngine::Object::op_Implicit(AnimationPlayableOutput::Make(out).GetTarget()))
        return;
    PlayableHandle pose = m_PoseMixer.GetHandle();
    if (!playing && m_MotionXToDelta.GetHandle().IsValid() && m_MotionXToDelta.IsAbsoluteMotion())
    {
        if (pose.IsValid())
        {
            pose.SetInputWeight(0, top);
            pose.SetInputWeight(1, 1.0f - top);
        }
        return;
    }
    if (pose.IsValid())
    {
        pose.SetInputWeight(0, 1.0f);
        pose.SetInputWeight(1, 0.0f);
    }
    out.SetWeight(top);
}
} // namespace VexalEngine::Timeline
