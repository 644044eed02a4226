#include "Managed/Engine/PlayableHandle.h"
#include <limits>
#include <string>
#include "Managed/Engine/PlayableBehaviour.h"

namespace VexalEngine::Playables
{
void RaiseHandleOfAnotherKind(const char* recordName)
{
    std::string message = std::string("Can't set handle: the playable is not an ") + recordName + ".";
    vexrt::Raise<vexrt::InvalidCastException>(message.c_str());
}

void RaiseNegativeInputIndex() { vexrt::Raise<vexrt::IndexOutOfRangeException>("Index must be greater than or equal to zero."); }

void RaiseInputIndexOutOfRange(int32_t index, int32_t inputCount)
{
    std::string message = "Index " + std::to_string(index) + " is out of bounds: the playable has " + std::to_string(inputCount) + " inputs.";
    vexrt::Raise<vexrt::IndexOutOfRangeException>(message.c_str());
}

Playable Playable::Create(PlayableGraph graph, int32_t inputCount)
{
    Playable playable = Make(graph.CreatePlayableHandle());
    playable.m_Handle.SetInputCount(inputCount);
    return playable;
}

ScriptPlayableOutput ScriptPlayableOutput::Make(PlayableOutputHandle handle)
{
    if (handle.IsValid() && !handle.IsPlayableOutputOfType<ScriptPlayableOutput>())
        vexrt::Raise<vexrt::InvalidCastException>("Can't set handle: the playable is not a ScriptPlayableOutput.");
    ScriptPlayableOutput output;
    output.m_Handle = handle;
    return output;
}

ScriptPlayableOutput ScriptPlayableOutput::Create(PlayableGraph graph, vexrt::String* name)
{
    PlayableOutputHandle handle{};
    if (!icalls::PlayableGraph_CreateScriptOutputInternal_Injected(graph.Native(), ToScripting(name), handle.Native()))
        return get_Null();
    return Make(handle);
}

void PlayableBinding::EnsureStatics()
{
    if (None)
        return;
    None = vexrt::ArrayOf<PlayableBinding>::New(0);
    DefaultDuration = std::numeric_limits<double>::infinity();
}

PlayableBinding ScriptPlayableBinding::Create(vexrt::String* name, VexalEngine::Object* key, vexrt::Object* type)
{
    if (!s_CreateScriptOutput)
        s_CreateScriptOutput = CreateOutputMethod::Create(nullptr, [](vexrt::Object*, PlayableGraph graph, vexrt::String* stream) { return CreateScriptOutput(graph, stream); });
    return PlayableBinding::CreateInternal(name, key, type, s_CreateScriptOutput);
}

double PlayableAsset::get_duration()
{
    PlayableBinding::EnsureStatics();
    return PlayableBinding::DefaultDuration;
}

vexrt::ArrayOf<PlayableBinding>* PlayableAsset::get_outputs()
{
    PlayableBinding::EnsureStatics();
    return PlayableBinding::None;
}

void PlayableAsset::Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner, intptr_t result)
{
    Playable playable = Object::op_Equality(asset, nullptr) ? Playable::get_Null() : asset->CreatePlayable(graph, owner);
    *reinterpret_cast<Playable*>(result) = playable;
}

void PlayableAsset::Internal_GetPlayableAssetDuration(PlayableAsset* asset, intptr_t result)
{
    if (!asset)
        vexrt::RaiseNullReference();
    *reinterpret_cast<double*>(result) = asset->get_duration();
}
} // namespace VexalEngine::Playables
