#include "Modules/Audio/Public/AudioEffectHost.h"
#include <cstring>
#include "Host/Audio/DSP.h"
#include "Host/Audio/System.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/NativePlugins.h"

AudioHostState& GetAudioHostState()
{
    static AudioHostState s_State;
    return s_State;
}

void AudioSpatializerData::Reset()
{
    std::memset(this, 0, sizeof(*this));
    for (int i = 0; i < 4; ++i)
        listenerMatrix[i * 5] = sourceMatrix[i * 5] = 1.0f;
}

void AudioEffectDefinitionWrapper::Release()
{
    if (--references > 0)
        return;
    for (char* text : descriptionCopies)
        VX_FREE(kMemAudio, text);
    VX_DELETE(this, kMemAudio);
}

namespace
{
// A plug-in callback that is missing counts as success; one that fails answers "unsupported".
int Forwarded(int pluginResult) { return pluginResult == 0 ? audio::OK : audio::ERR_UNSUPPORTED; }

VexalAudioEffectState* StateOf(audio::DSP_STATE* kitState)
{
    void* userData = nullptr;
    if (!kitState || !kitState->instance || kitState->instance->getUserData(&userData) != audio::OK)
        return nullptr;
    return static_cast<VexalAudioEffectState*>(userData);
}

void CopyHostState(VexalAudioEffectState& state)
{
    const AudioHostState& host = *state.hostState;
    state.flags = (state.flags & ~3u) | (host.flags.load(std::memory_order_acquire) & 3u);
    state.currentDSPTick = host.dspClock.load(std::memory_order_acquire);
    state.sampleRate = host.sampleRate.load(std::memory_order_relaxed);
    state.dspBufferLength = host.dspBufferLength.load(std::memory_order_relaxed);
}

audio::RESULT KitCreate(audio::DSP_STATE* kitState)
{
    VexalAudioEffectState* state = StateOf(kitState);
    if (!state)
        return audio::ERR_INVALID_HANDLE;
    CopyHostState(*state);
    const VexalAudioEffectDefinition& definition = state->wrapper->definition;
    if (definition.flags & kEffectIsSpatializer)
    {
        state->spatializerData = VX_NEW(AudioSpatializerData, kMemAudio);
        state->spatializerData->Reset();
    }
    int result = definition.create ? definition.create(state) : 0;
    kitState->plugindata = state;
    return audio::RESULT(Forwarded(result));
}

audio::RESULT KitRelease(audio::DSP_STATE* kitState)
{
    VexalAudioEffectState* state = StateOf(kitState);
    if (!state)
        return audio::ERR_INVALID_HANDLE;
    kitState->instance->setUserData(nullptr);
    AudioEffectDefinitionWrapper* wrapper = state->wrapper;
    int result = wrapper->definition.release ? wrapper->definition.release(state) : 0;
    if (wrapper->definition.flags & kEffectIsSpatializer)
        VX_DELETE(state->spatializerData, kMemAudio);
    wrapper->Release();
    VX_FREE(kMemAudio, state);
    return audio::RESULT(Forwarded(result));
}

audio::RESULT KitReset(audio::DSP_STATE* kitState)
{
    VexalAudioEffectState* state = StateOf(kitState);
    if (!state)
        return audio::ERR_INVALID_HANDLE;
    VexalEffectCallback* reset = state->wrapper->definition.reset;
    return audio::RESULT(Forwarded(reset ? reset(state) : 0));
}

audio::RESULT KitProcess(audio::DSP_STATE* kitState, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    VexalAudioEffectState* state = StateOf(kitState);
    if (!state)
        return audio::ERR_INVALID_HANDLE;
    CopyHostState(*state);
    // A side-chain buffer not refilled since the last block holds stale samples.
    const bool sideChain = state->sideChainBuffer && (state->flags & kEffectStateSideChainTarget);
    const size_t sideChainBytes = size_t(length) * size_t(inChannels) * sizeof(float);
    const bool stale = sideChain && length < state->currentDSPTick - state->previousDSPTick;
    if (stale)
        std::memset(state->sideChainBuffer, 0, sideChainBytes);
    VexalEffectProcessCallback* process = state->wrapper->definition.process;
    int result = process ? process(state, in, out, length, inChannels, outChannels) : 0;
    if (sideChain && !stale)
        std::memset(state->sideChainBuffer, 0, sideChainBytes);
    state->previousDSPTick = state->currentDSPTick;
    return audio::RESULT(Forwarded(result));
}

audio::RESULT KitSetPosition(audio::DSP_STATE* kitState, unsigned int position)
{
    VexalAudioEffectState* state = StateOf(kitState);
    if (!state)
        return audio::ERR_INVALID_HANDLE;
    VexalEffectSetPositionCallback* setPosition = state->wrapper->definition.setPosition;
    return audio::RESULT(Forwarded(setPosition ? setPosition(state, position) : 0));
}

audio::RESULT KitSetParameter(audio::DSP_STATE* kitState, int index, float value)
{
    VexalAudioEffectState* state = StateOf(kitState);
    if (!state)
        return audio::ERR_INVALID_HANDLE;
    VexalEffectSetFloatCallback* set = state->wrapper->definition.setFloatParameter;
    return audio::RESULT(Forwarded(set ? set(state, index, value) : 0));
}

audio::RESULT KitGetParameter(audio::DSP_STATE* kitState, int index, float* value, char* valueText)
{
    VexalAudioEffectState* state = StateOf(kitState);
    if (!state)
        return audio::ERR_INVALID_HANDLE;
    VexalEffectGetFloatCallback* get = state->wrapper->definition.getFloatParameter;
    return audio::RESULT(Forwarded(get ? get(state, index, value, valueText) : 0));
}

void CopyName(char* destination, const char* source, size_t size)
{
    size_t length = strnlen(source, size - 1);
    std::memcpy(destination, source, length);
    destination[length] = 0;
}
} // namespace

namespace AudioEffectDefinition
{
AudioEffectDefinitionWrapper* Wrap(const VexalAudioEffectDefinition& definition)
{
    AudioEffectDefinitionWrapper* wrapper = VX_NEW(AudioEffectDefinitionWrapper, kMemAudio);
    wrapper->definition = definition;
    CopyName(wrapper->definition.name, definition.name, sizeof(definition.name));
    const uint32_t count = definition.parameters ? definition.parameterCount : 0;
    wrapper->parameters.assign(definition.parameters, definition.parameters + count);
    wrapper->definition.parameters = wrapper->parameters.data();
    wrapper->definition.parameterCount = count;

    audio::DSP_DESCRIPTION& description = wrapper->description;
    std::memset(&description, 0, sizeof(description));
    CopyName(description.name, definition.name, sizeof(description.name));
    description.channels = 0; // any
    for (const VexalAudioEffectParameterDefinition& parameter : wrapper->parameters)
    {
        audio::DSP_PARAMETERDESC kit{};
        kit.min = parameter.min;
        kit.max = parameter.max;
        kit.defaultval = parameter.defaultValue;
        CopyName(kit.name, parameter.name, sizeof(kit.name));
        CopyName(kit.label, parameter.unit, sizeof(kit.label));
        if (parameter.description)
        {
            size_t length = std::strlen(parameter.description) + 1;
            char* copy = static_cast<char*>(VX_MALLOC(kMemAudio, length));
            std::memcpy(copy, parameter.description, length);
            wrapper->descriptionCopies.push_back(copy);
            kit.description = copy;
        }
        wrapper->kitParameters.push_back(kit);
    }
    description.numparameters = int(wrapper->kitParameters.size());
    description.paramdesc = wrapper->kitParameters.data();
    description.create = &KitCreate;
    description.release = &KitRelease;
    description.reset = &KitReset;
    description.read = &KitProcess;
    description.setposition = &KitSetPosition;
    description.setparameter = &KitSetParameter;
    description.getparameter = &KitGetParameter;
    return wrapper;
}

audio::DSP* CreateDSP(AudioEffectDefinitionWrapper& wrapper, audio::System* system, void* hostData, float* sideChainBuffer, void* extraData,
                      AudioSpatializerData** spatializerDataOut)
{
    auto* state = static_cast<VexalAudioEffectState*>(VX_MALLOC_ALIGNED(kMemAudio, sizeof(VexalAudioEffectState), 16));
    std::memset(static_cast<void*>(state), 0, sizeof(*state));
    state->structSize = 80;
    state->hostData = hostData;
    state->sideChainBuffer = sideChainBuffer;
    state->extraData = extraData;
    state->hostState = &GetAudioHostState();
    state->hostAPIVersion = kEffectHostInterfaceVersion;
    if (wrapper.definition.flags & kEffectIsSideChainTarget)
        state->flags |= kEffectStateSideChainTarget;
    state->wrapper = &wrapper;
    wrapper.Retain();
    wrapper.description.userdata = state;

    audio::DSP* dsp = nullptr;
    if (!system || system->createDSP(&wrapper.description, &dsp) != audio::OK || !dsp)
    {
        wrapper.Release();
        VX_FREE(kMemAudio, state);
        return nullptr;
    }
    state->dsp = dsp;
    if (state->spatializerData && spatializerDataOut)
        *spatializerDataOut = state->spatializerData;
    else if (!state->spatializerData && (wrapper.definition.flags & kEffectNeedsSpatializerData))
        if (AudioManager* manager = GetAudioManagerPtr())
            state->spatializerData = &manager->GetListenerSpatialData();
    return dsp;
}

VexalAudioEffectState* GetState(audio::DSP* dsp)
{
    void* userData = nullptr;
    if (!dsp || dsp->getUserData(&userData) != audio::OK)
        return nullptr;
    return static_cast<VexalAudioEffectState*>(userData);
}
} // namespace AudioEffectDefinition

namespace AudioEffectRegistry
{
AudioEffectRegistryEntry* GetDefinitions(size_t& count)
{
    count = 0;
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || manager->IsAudioDisabled() || !manager->GetFMODSystem())
        return nullptr;
    dynamic_array<AudioEffectRegistryEntry>& entries = manager->GetEffectRegistry();
    if (entries.capacity() == 0)
        entries.reserve(1024);
    for (AudioEffectRegistryEntry& entry : entries)
        entry.offered = false;
    for (const NativePlugin& plugin : GetNativePluginList())
    {
        VexalAudioEffectDefinition** definitions = nullptr;
        int offered = plugin.getAudioEffectDefinitions ? plugin.getAudioEffectDefinitions(&definitions) : 0;
        for (int i = 0; i < offered && definitions; ++i)
        {
            AudioEffectRegistryEntry* found = nullptr;
            for (AudioEffectRegistryEntry& entry : entries)
                if (std::strcmp(entry.wrapper->definition.name, definitions[i]->name) == 0)
                    found = &entry;
            if (found)
                found->offered = true;
            else
                entries.push_back(AudioEffectRegistryEntry{AudioEffectDefinition::Wrap(*definitions[i]), true});
        }
    }
    for (size_t i = 0; i < entries.size();)
    {
        if (entries[i].offered)
        {
            ++i;
            continue;
        }
        entries[i].wrapper->Release();
        entries[i] = entries.back();
        entries.pop_back();
    }
    count = entries.size();
    return entries.data();
}

void GetDefinitionsWithFlags(dynamic_array<AudioEffectRegistryEntry*>& out, uint64_t flags)
{
    size_t count = 0;
    AudioEffectRegistryEntry* entries = GetDefinitions(count);
    for (size_t i = 0; i < count; ++i)
        if (entries[i].wrapper->definition.flags & flags)
            out.push_back(&entries[i]);
}
} // namespace AudioEffectRegistry
