#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include <cstring>
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Utilities/Crc32.h"

AnimationPlayableOutput::AnimationPlayableOutput(PlayableGraph& graph, uint32_t nameHash) : PlayableOutput(graph) { id = int32_t(nameHash); }

AnimationPlayableOutput* AnimationPlayableOutput::Create(PlayableGraph& graph, const char* name)
{
    const uint32_t hash = ComputeCrc32(name, name ? std::strlen(name) : 0);
    AnimationPlayableOutput* output = VX_NEW(AnimationPlayableOutput, kMemDirector, graph, hash);
    PlayableGraph::AddOutput(graph, output);
    return output;
}

void AnimationPlayableOutput::Cleanup() { Detach(); }

ScriptingClassPtr AnimationPlayableOutput::GetScriptClass() const { return GetAnimationModuleScriptingClasses().animationPlayableOutput; }

bool AnimationPlayableOutput::IsOfScriptType(ScriptingClassPtr klass) const { return klass == GetScriptClass(); }

void AnimationPlayableOutput::GetProcessCallbacks(dynamic_array<ProcessCallbackRequest>& list) const
{
    const bool physics = m_Target != nullptr && m_Target->GetUpdateMode() == kAnimatorUpdateAnimatePhysics;
    list.push_back(ProcessCallbackRequest{&AnimationPlayableOutput::ProcessFirstPass, physics ? kDirectorFixedUpdate : kDirectorUpdateAnimationBegin});
    list.push_back(ProcessCallbackRequest{&AnimationPlayableOutput::ProcessSecondPass, physics ? kDirectorFixedUpdatePostPhysics : kDirectorUpdateAnimationEnd});
}

// The batched animator update: the first stage prepares, the second evaluates and writes.
void AnimationPlayableOutput::ProcessFirstPass(PlayableOutput* const* outputs, size_t count, int32_t) { AnimatorUpdate(outputs, count, true, false, false); }

void AnimationPlayableOutput::ProcessSecondPass(PlayableOutput* const* outputs, size_t count, int32_t) { AnimatorUpdate(outputs, count, false, true, false); }

void AnimationPlayableOutput::Detach()
{
    if (m_Target != nullptr)
        m_Target->RemoveBoundOutput(*this);
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    Detach();
    const bool result = PlayableOutput::SetSourcePlayable(playable);
    ResolveAndAttach();
    return result;
}

void AnimationPlayableOutput::SetTarget(Object* target) { SetAnimationTarget(dynamic_cast<IAnimationOutputTarget*>(target)); }

void AnimationPlayableOutput::SetAnimationTarget(IAnimationOutputTarget* target)
{
    Detach();
    m_Target = target;
    ResolveAndAttach();
}

void AnimationPlayableOutput::SetSourceOutputPort(int32_t port)
{
    Detach();
    PlayableOutput::SetSourceOutputPort(port);
    ResolveAndAttach();
}

void AnimationPlayableOutput::OnSourceChanged()
{
    ResolveSource();
    if (m_Target != nullptr)
        m_Target->OnOutputTopologyChanged(*this);
}

void AnimationPlayableOutput::OnObjectDestroyed(Object* object)
{
    if (m_Target != nullptr && object != nullptr && m_Target->GetTargetObject() == object)
        SetAnimationTarget(nullptr);
}

void AnimationPlayableOutput::ResolveAndAttach()
{
    ResolveSource();
    if (m_Target != nullptr)
        m_Target->AddBoundOutput(*this);
}

void AnimationPlayableOutput::ResolveSource()
{
    m_ResolvedSource = nullptr;
    Playable* p = GetSourcePlayable();
    if (p == nullptr)
        return;
    m_ResolvedSource = IsAnimationPlayable(*p) ? AsAnimationPlayable(p) : AnimationPlayable::GetResolvedInput(*p, sourceOutputPort < 0 ? 0 : sourceOutputPort);
}
