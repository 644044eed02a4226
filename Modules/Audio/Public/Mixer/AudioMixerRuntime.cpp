#include "Modules/Audio/Public/Mixer/AudioMixerRuntime.h"
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <new>
#include "Host/Audio/Channel.h"
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/DSP.h"
#include "Host/Audio/System.h"
#include "Modules/Audio/Public/AudioEffectHost.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr char kSource[] = "Modules/Audio/Public/Mixer/audiomixerruntime";
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

// The runtime's own report of a failed kit call: a console line, then the work goes on.
void PrintConsoleLevel5(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(5, format, args);
    va_end(args);
}

audio::RESULT Report(audio::RESULT result, int line)
{
    if (result != audio::OK)
        PrintConsoleLevel5("FMOD error in %s line %d: code=%s (%d)\n", kSource, line, FMODErrorText(result), int(result));
    return result;
}
#define KIT(call) Report((call), __LINE__)

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
float BitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
} // namespace

namespace mixer
{
float FastExp2(float x)
{
    // The integer conversion is undefined outside the exponent's range and for NaN, which mutes.
    if (!(x >= -127.0f))
        x = -127.0f;
    else if (x > 127.0f)
        x = 127.0f;
    int i = int(x);
    if (float(i) > x)
        --i;
    const float f = x - float(i);
    const float power = BitsFloat(uint32_t(i + 127) << 23);
    return (1.0f + 0.6822701f * f + 0.31772992f * f * f) * power;
}

float DBToGain(float dB) { return dB <= -80.0f ? 0.0f : FastExp2(3.322996f * (0.05f * dB)); }
float DBToPower(float dB) { return FastExp2(3.322996f * (0.1f * dB)); }

float Log2Approx(float v)
{
    const uint32_t bits = FloatBits(v);
    const float e = float((bits >> 23) & 0xFF);
    const float m = BitsFloat((bits & 0x7FFFFF) | 0x3F800000u) - 1.0f;
    return e - 127.0f + m * 1.4379071f + m * m * (0.19438113f * m - 0.6322882f);
}

float SmoothingCoefficient(float a, float n)
{
    if (n <= 0)
        return 1.0f;
    return 1.0f - FastExp2(Log2Approx(1.0f - a) / n);
}

float BlendCurve(int type, float from, float to, float t)
{
    const float w = std::clamp(t, 0.0f, 1.0f);
    switch (type)
    {
        case 0: return from + t * (to - from);
        case 1: return from + (3.0f * w * w - 2.0f * w * w * w) * (to - from);
        case 2: return from + t * t * (to - from);
        case 3: return from + std::sqrt(t) * (to - from);
        case 4: return t > 1e-9f ? to : from;
        case 5: return t < 1.0f ? from : to;
        default: return 0.0f;
    }
}
} // namespace mixer

using mixer::DBToGain;
using mixer::FastExp2;
using mixer::SmoothingCoefficient;

void InitFaderState(FaderState& state, int sampleRate)
{
    const float rate = float(sampleRate);
    state.targetGain.store(0);
    state.currentGain = 0;
    state.meanSquareCoefficient = SmoothingCoefficient(0.99f, 0.3f * rate);
    state.peakReleaseMultiplier = 1.0f - SmoothingCoefficient(0.9f, 1.7f * rate);
    state.holdReleaseMultiplier = FastExp2(3.322996f * (-0.5f / rate));
    state.suspendLevel.store(0);
    state.holdLength = int32_t(2.0f * rate);
    state.flags.store(0);
    state.suspendHoldCounter.store(0);
    std::memset(state.meters, 0, sizeof state.meters);
    state.blockPeak = state.blockHeldPeak = state.blockMeanSquare = state.blockHeldMeanSquare = 0;
}

// ---- the internal effects, on the kit's mixer thread ----

namespace
{
// A held meter follows its value up and restarts its hold; once the hold runs out it decays.
void Hold(float value, float& held, int32_t& counter, const FaderState& state)
{
    if (value >= held)
    {
        held = value;
        counter = state.holdLength;
    }
    else if (counter > 0)
        --counter;
    else
        held = held * state.holdReleaseMultiplier + 1e-16f;
}

int FaderProcess(VexalAudioEffectState* effect, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    FaderState& state = *static_cast<FaderState*>(effect->hostData);
    const int channels = inChannels;
    const size_t n = size_t(length) * size_t(channels);
    const uint32_t flags = state.flags.load(std::memory_order_relaxed);
    const float target = state.targetGain.load(std::memory_order_relaxed);
    if ((flags & kFaderApplyGain) && std::fabs(target - 1.0f) >= 0.001f)
    {
        float gain = state.currentGain;
        const float step = length ? (target - gain) / float(length) : 0.0f;
        for (unsigned int frame = 0; frame < length; ++frame, gain += step)
            for (int c = 0; c < channels; ++c)
                out[frame * channels + c] = in[frame * channels + c] * gain;
        state.currentGain = gain;
    }
    else if (out != in)
        std::memcpy(out, in, n * sizeof(float));

    if (flags & kFaderMetering)
    {
        const int metered = std::min(channels, 8);
        state.blockPeak = state.blockHeldPeak = state.blockMeanSquare = state.blockHeldMeanSquare = 0;
        for (int c = 0; c < metered; ++c)
        {
            ChannelMeter& m = state.meters[c];
            for (unsigned int frame = 0; frame < length; ++frame)
            {
                const float x = out[frame * channels + c];
                m.meanSquare = m.meanSquare + (x * x - m.meanSquare) * state.meanSquareCoefficient + 1e-16f;
                Hold(m.meanSquare, m.heldMeanSquare, m.meanSquareHold, state);
                const float a = std::fabs(x);
                m.peak = a >= m.peak ? a : m.peak * state.peakReleaseMultiplier + 1e-16f;
                Hold(m.peak, m.heldPeak, m.peakHold, state);
            }
            state.blockPeak = std::max(state.blockPeak, m.peak);
            state.blockHeldPeak = std::max(state.blockHeldPeak, m.heldPeak);
            state.blockMeanSquare = std::max(state.blockMeanSquare, m.meanSquare);
            state.blockHeldMeanSquare = std::max(state.blockHeldMeanSquare, m.heldMeanSquare);
        }
    }

    if (flags & kFaderSuspendMonitoring)
    {
        float level = state.suspendLevel.load(std::memory_order_relaxed);
        for (unsigned int frame = 0; frame < length; ++frame)
        {
            float largest = 0;
            for (int c = 0; c < channels; ++c)
                largest = std::max(largest, std::fabs(out[frame * channels + c]));
            level = level + (largest * largest - level) * state.meanSquareCoefficient + 1e-16f;
        }
        state.suspendLevel.store(level, std::memory_order_relaxed);
        const int32_t hold = state.suspendHoldCounter.load(std::memory_order_relaxed);
        if (hold > 0)
            state.suspendHoldCounter.store(std::max<int32_t>(0, hold - int32_t(length)), std::memory_order_relaxed);
    }
    return 0;
}

int ReceiveProcess(VexalAudioEffectState* effect, float* in, float* out, unsigned int length, int inChannels, int)
{
    const MixerEffectRecord& record = *static_cast<MixerEffectRecord*>(effect->hostData);
    const size_t n = size_t(length) * size_t(inChannels);
    const size_t fromSideChain = record.sideChainBuffer ? std::min<size_t>(n, record.sideChainLength) : 0;
    for (size_t i = 0; i < n; ++i)
        out[i] = in[i] + (i < fromSideChain ? record.sideChainBuffer[i] : 0.0f);
    return 0;
}

int SendProcess(VexalAudioEffectState* effect, float* in, float* out, unsigned int length, int inChannels, int)
{
    MixerEffectRecord& record = *static_cast<MixerEffectRecord*>(effect->hostData);
    const size_t n = size_t(length) * size_t(inChannels);
    if (out != in)
        std::memcpy(out, in, n * sizeof(float));
    const float target = record.wetGain.load(std::memory_order_relaxed);
    if (record.sideChainBuffer && n)
    {
        const float step = (target - record.sendLevel) / float(n);
        float level = record.sendLevel;
        for (size_t i = 0; i < std::min<size_t>(n, record.sideChainLength); ++i, level += step)
            record.sideChainBuffer[i] += in[i] * level;
    }
    record.sendLevel = target;
    return 0;
}

// The duck unit's own state, made by its create callback.
struct DuckState
{
    float level, gain, step;
    float parameters[7];
    int32_t counter;
};
constexpr float kDuckDefaults[7] = {-10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f};

DuckState*& DuckOf(VexalAudioEffectState* effect)
{
    // The state block's spare words keep the unit's pointer.
    static_assert(sizeof(effect->zero) >= sizeof(DuckState*));
    return *reinterpret_cast<DuckState**>(effect->zero);
}

int DuckCreate(VexalAudioEffectState* effect)
{
    DuckState* duck = static_cast<DuckState*>(VX_MALLOC_ALIGNED(kMemAudio, sizeof(DuckState), 16));
    std::memset(duck, 0, sizeof *duck);
    // A ratio of 0 would make the curve's slope infinite: the published defaults stand until set.
    std::memcpy(duck->parameters, kDuckDefaults, sizeof kDuckDefaults);
    DuckOf(effect) = duck;
    return 0;
}

int DuckRelease(VexalAudioEffectState* effect)
{
    if (DuckState* duck = DuckOf(effect))
        VX_FREE(kMemAudio, duck);
    DuckOf(effect) = nullptr;
    return 0;
}

int DuckSetFloat(VexalAudioEffectState* effect, int index, float value)
{
    DuckState* duck = DuckOf(effect);
    if (duck && index >= 0 && index < 7)
        duck->parameters[index] = value;
    return 0;
}

int DuckGetFloat(VexalAudioEffectState* effect, int index, float* value, char*)
{
    DuckState* duck = DuckOf(effect);
    if (duck && value && index >= 0 && index < 7)
        *value = duck->parameters[index];
    return 0;
}

int DuckMetering(VexalAudioEffectState* effect, const char*, float* buffer, int count)
{
    DuckState* duck = DuckOf(effect);
    if (duck && buffer && count >= 2)
    {
        buffer[0] = 10.0f * std::log10(duck->level);
        buffer[1] = 20.0f * std::log10(duck->gain);
    }
    return 0;
}

int DuckProcess(VexalAudioEffectState* effect, float* in, float* out, unsigned int length, int inChannels, int)
{
    DuckState* duck = DuckOf(effect);
    const MixerEffectRecord& record = *static_cast<MixerEffectRecord*>(effect->hostData);
    if (!duck)
        return 0;
    const float* p = duck->parameters;
    const float R = float(effect->sampleRate), N = float(inChannels);
    const float attackSpan = p[2] * R * N, releaseSpan = p[3] * R * N;
    const float attack = attackSpan > 0 ? 1.0f - std::pow(0.00999999f, 1.0f / attackSpan) : 1.0f;
    const float release = releaseSpan > 0 ? 1.0f - std::pow(0.00999999f, 1.0f / releaseSpan) : 1.0f;
    const float makeup = std::pow(10.0f, 0.05f * p[4]);
    const float knee = p[5];
    const float kneeWidth = knee > 0 ? knee : 1.0f;
    const float thresholdInverse = std::pow(10.0f, -0.1f * p[0]);
    const float kneeLow = std::pow(10.0f, -0.1f * knee);
    const float slope = (1.0f / p[1] - 1.0f) * 0.5f;
    const float mix = p[6];
    const float* side = record.sideChainBuffer;
    const size_t sideLength = record.sideChainLength;
    for (unsigned int frame = 0; frame < length; ++frame)
    {
        float power = 1e-11f;
        for (int c = 0; c < inChannels; ++c)
        {
            const float x = in[frame * inChannels + c];
            const size_t at = size_t(frame) * size_t(inChannels) + size_t(c);
            const float s = side && at < sideLength ? side[at] : 0.0f;
            const float detected = x + (s - x) * mix;
            power = std::max(power, detected * detected);
        }
        duck->level = duck->level + (power - duck->level) * (power > duck->level ? attack : release) + 1e-16f;
        if (--duck->counter <= 0)
        {
            duck->counter = 8;
            const float v = thresholdInverse * duck->level;
            float target;
            if (v < kneeLow)
                target = makeup;
            else if (v < 1.0f / kneeLow)
            {
                const float s = 10.0f * std::log10(v) + knee;
                target = makeup * std::pow(10.0f, s * s * slope * 0.025f / kneeWidth);
            }
            else
                target = makeup * std::pow(v, slope);
            duck->step = (target - duck->gain) * 0.125f;
        }
        duck->gain += duck->step;
        for (int c = 0; c < inChannels; ++c)
            out[frame * inChannels + c] = in[frame * inChannels + c] * duck->gain;
    }
    return 0;
}

VexalAudioEffectParameterDefinition DuckParameter(const char* name, const char* unit, float min, float max, float value, const char* description,
                                                  float displayScale = 1, float displayExponent = 1)
{
    VexalAudioEffectParameterDefinition d{};
    std::strncpy(d.name, name, sizeof d.name - 1);
    std::strncpy(d.unit, unit, sizeof d.unit - 1);
    d.description = description;
    d.min = min;
    d.max = max;
    d.defaultValue = value;
    d.displayScale = displayScale;
    d.displayExponent = displayExponent;
    return d;
}

VexalAudioEffectParameterDefinition gDuckParameters[7] = {
    DuckParameter("Threshold", "dB", -80, 0, -10, "Sidechain threshold above which ducking is applied"),
    DuckParameter("Ratio", "%", 0.2f, 10, 2, "Ducking ratio"),
    DuckParameter("Attack Time", "s", 0, 10, 0.1f, "Attack time for sidechain level detector", 1, 3),
    DuckParameter("Release Time", "s", 0, 10, 0.3f, "Release time for sidechain level detector", 1, 3),
    DuckParameter("Make-up Gain", "dB", -80, 40, 0, "Make-up gain"),
    DuckParameter("Knee", "dB", 0, 50, 10, "Sharpness of compression curve knee"),
    DuckParameter("Sidechain Mix", "%", 0, 1, 1,
                  "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 100),
};

enum InternalEffect
{
    kDuckVolume,
    kReceive,
    kSend,
    kEmbeddedFader,
    kVUFader,
    kInternalEffectCount,
};

VexalAudioEffectDefinition Describe(const char* name, uint64_t flags, VexalEffectProcessCallback* process)
{
    VexalAudioEffectDefinition d{};
    d.structSize = sizeof(VexalAudioEffectDefinition);
    d.parameterStructSize = sizeof(VexalAudioEffectParameterDefinition);
    d.apiVersion = kEffectHostInterfaceVersion;
    d.flags = flags;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.process = process;
    return d;
}

// The wrapped descriptions, made once and kept for the process.
AudioEffectDefinitionWrapper& InternalDefinition(InternalEffect which)
{
    static AudioEffectDefinitionWrapper* wrappers[kInternalEffectCount] = {};
    if (!wrappers[which])
    {
        VexalAudioEffectDefinition d;
        switch (which)
        {
            case kDuckVolume:
                d = Describe("Duck Volume", kEffectIsSideChainTarget, &DuckProcess);
                d.create = &DuckCreate;
                d.release = &DuckRelease;
                d.setFloatParameter = &DuckSetFloat;
                d.getFloatParameter = &DuckGetFloat;
                d.getFloatBuffer = &DuckMetering;
                d.parameterCount = 7;
                d.parameters = gDuckParameters;
                break;
            case kReceive: d = Describe("Receive", kEffectIsSideChainTarget, &ReceiveProcess); break;
            case kSend: d = Describe("Send", 0, &SendProcess); break;
            case kEmbeddedFader: d = Describe("EmbeddedFader", 0, &FaderProcess); break;
            default: d = Describe("VUFader", 0, &FaderProcess); break;
        }
        wrappers[which] = AudioEffectDefinition::Wrap(d);
    }
    return *wrappers[which];
}

AudioEffectDefinitionWrapper* FindPluginDefinition(const char* name)
{
    if (!name)
        return nullptr;
    size_t count = 0;
    AudioEffectRegistryEntry* entries = AudioEffectRegistry::GetDefinitions(count);
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(entries[i].wrapper->definition.name, name) == 0)
            return entries[i].wrapper;
    return nullptr;
}

const char* PluginName(const AudioMixerConstant& constant, int32_t type)
{
    return GetNthName(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize, uint32_t(type - kMixerEffectFirstPlugin));
}

template <class T>
T* AllocateArray(audio::memory::HeapAllocator& allocator, size_t count)
{
    if (!count)
        return nullptr;
    T* items = static_cast<T*>(allocator.Allocate(count * sizeof(T), alignof(T) < 8 ? 8 : alignof(T)));
    std::memset(static_cast<void*>(items), 0, count * sizeof(T));
    for (size_t i = 0; i < count; ++i)
        new (&items[i]) T();
    return items;
}

template <class T>
void FreeArray(audio::memory::HeapAllocator& allocator, T* items, size_t count)
{
    if (!items)
        return;
    for (size_t i = 0; i < count; ++i)
        items[i].~T();
    allocator.Deallocate(items);
}

bool ValidParameter(uint32_t index, uint64_t count) { return index == kMixerNoIndex || index < count; }

bool EffectBypassed(const AudioMixerConstant& constant, const EffectConstant& effect, float wet)
{
    const bool off = wet == 0.0f || constant.groups[effect.groupConstantIndex].bypassEffects || effect.bypass;
    return off && (effect.type >= 0 || (wet == 0.0f && effect.type == kMixerEffectSend));
}

void ApplyBypass(const AudioMixerConstant& constant, MixerEffectRecord& record, const EffectConstant& effect, int getLine, int setLine)
{
    const bool bypass = EffectBypassed(constant, effect, record.wetGain.load(std::memory_order_relaxed));
    bool current = false;
    Report(record.dsp->getBypass(&current), getLine);
    if (current != bypass)
        Report(record.dsp->setBypass(bypass), setLine);
}
} // namespace

bool IsAudioMixerConstantWellFormed(const AudioMixerConstant& c)
{
    // The constant comes from a file: every index it holds is checked before the runtime uses it.
    const uint32_t G = c.groupCount, E = c.effectCount;
    if (G == 0 || c.snapshotCount == 0 || !c.groups.Get() || !c.groupGUIDs.Get() || !c.snapshots.Get())
        return false;
    const uint64_t P = c.GetParameterCount();
    for (uint32_t i = 0; i < c.snapshotCount; ++i)
    {
        const SnapshotConstant& s = c.snapshots[i];
        if (s.valueCount != P || (P && !s.values.Get()))
            return false;
        for (uint32_t k = 0; k < s.transitionCount; ++k)
            if (s.transitionIndices[k] >= P)
                return false;
    }
    if (c.groups[0].parentConstantIndex != -1)
        return false;
    for (uint32_t i = 0; i < G; ++i)
    {
        const GroupConstant& g = c.groups[i];
        if (!ValidParameter(g.volumeIndex, P) || !ValidParameter(g.pitchIndex, P))
            return false;
        if (i == 0)
            continue;
        // A parent chain must reach the master group without a loop.
        int32_t parent = g.parentConstantIndex;
        for (uint32_t steps = 0; parent != 0; ++steps)
        {
            if (parent < 0 || uint32_t(parent) >= G || steps > G)
                return false;
            parent = c.groups[parent].parentConstantIndex;
        }
    }
    if (E && !c.effects.Get())
        return false;
    for (uint32_t i = 0; i < E; ++i)
    {
        const EffectConstant& e = c.effects[i];
        if (e.type == 0 || e.groupConstantIndex >= G || !ValidParameter(e.wetMixLevelIndex, P))
            return false;
        if ((e.sendTargetEffectIndex != kMixerNoIndex && e.sendTargetEffectIndex >= E) || (e.prevEffectIndex != kMixerNoIndex && e.prevEffectIndex >= E))
            return false;
        for (uint32_t l = 0; l < e.parameterCount; ++l)
            if (!ValidParameter(e.parameterIndices[l], P))
                return false;
    }
    for (uint32_t x = 0; x < c.exposedCount; ++x)
        if (c.exposedParameterIndices[x] >= P)
            return false;
    return true;
}

AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& constant, audio::System* system, audio::memory::HeapAllocator& allocator,
                                           int startSnapshot, bool enableSuspend)
{
    if (!system || !IsAudioMixerConstantWellFormed(constant))
        return nullptr;
    const uint32_t G = constant.groupCount, E = constant.effectCount, S = constant.snapshotCount;
    const int start = std::clamp(startSnapshot, 0, int(S) - 1);
    AudioMixerRuntime* r = new (allocator.Allocate(sizeof(AudioMixerRuntime), 8)) AudioMixerRuntime();
    r->constant = &constant;
    r->groupCount = G;
    r->effectCount = E;
    r->parameterCount = constant.GetParameterCount();
    r->exposedCount = constant.exposedCount;
    r->vuFaders = AllocateArray<FaderState>(allocator, G);
    r->embeddedFaders = AllocateArray<FaderState>(allocator, G);
    r->channelGroups = AllocateArray<audio::ChannelGroup*>(allocator, G);
    r->faderDSPs = AllocateArray<audio::DSP*>(allocator, G);
    r->effects = AllocateArray<MixerEffectRecord>(allocator, E);
    r->groupMuted = AllocateArray<uint8_t>(allocator, G);

    KIT(system->createChannelGroup("MuteGroup", &r->muteGroup));
    if (r->muteGroup)
        KIT(r->muteGroup->setMute(true));

    int sampleRate = 48000, outputChannels = 8;
    KIT(system->getSoftwareFormat(&sampleRate, nullptr, &outputChannels, nullptr, nullptr, nullptr));
    unsigned int bufferLength = 0;
    KIT(system->getDSPBufferSize(&bufferLength, nullptr));

    for (uint32_t i = 0; i < G; ++i)
    {
        if (i == 0)
        {
            InitFaderState(r->vuFaders[0], sampleRate);
            r->vuFaders[0].flags.fetch_or(kFaderMetering);
        }
        r->vuFaders[i].flags.fetch_or(kFaderApplyGain);
        const char* name = GetNthName(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, i);
        KIT(system->createChannelGroup(name ? name : "", &r->channelGroups[i]));
    }
    if (r->muteGroup && r->channelGroups[0])
        KIT(r->muteGroup->addGroup(r->channelGroups[0]));
    for (uint32_t i = 1; i < G; ++i)
    {
        audio::ChannelGroup* parent = r->channelGroups[constant.groups[i].parentConstantIndex];
        if (parent && r->channelGroups[i])
            KIT(parent->addGroup(r->channelGroups[i]));
    }

    // Side chains: one buffer of a DSP block of the widest layout each.
    r->sideChainFloats = bufferLength * uint32_t(std::max(outputChannels, 1));
    const size_t sideChainTotal = size_t(constant.numSideChainBuffers) * r->sideChainFloats;
    r->sideChainMemory = AllocateArray<float>(allocator, sideChainTotal);
    uint32_t nextBuffer = 0;
    for (uint32_t e = 0; e < E; ++e)
    {
        const int32_t type = constant.effects[e].type;
        bool target = type == kMixerEffectDuckVolume || type == kMixerEffectReceive;
        if (type >= kMixerEffectFirstPlugin)
            if (AudioEffectDefinitionWrapper* definition = FindPluginDefinition(PluginName(constant, type)))
                target = (definition->definition.flags & kEffectIsSideChainTarget) != 0;
        // Buffers run out only for a constant that counted too few; such effects get none.
        if (target && nextBuffer < constant.numSideChainBuffers)
        {
            r->effects[e].sideChainBuffer = r->sideChainMemory + size_t(nextBuffer++) * r->sideChainFloats;
            r->effects[e].sideChainLength = r->sideChainFloats;
        }
    }

    for (uint32_t e = 0; e < E; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectRecord& record = r->effects[e];
        record.type = effect.type;
        audio::ChannelGroup* group = r->channelGroups[effect.groupConstantIndex];
        int mappedType = effect.type;
        bool skipped = false;
        switch (effect.type)
        {
            case kMixerEffectDuckVolume:
            case kMixerEffectReceive:
            case kMixerEffectEmbeddedFader:
            {
                const bool fader = effect.type == kMixerEffectEmbeddedFader;
                void* data = &record;
                if (fader)
                {
                    FaderState& embedded = r->embeddedFaders[effect.groupConstantIndex];
                    InitFaderState(embedded, sampleRate);
                    embedded.flags.fetch_or(kFaderApplyGain);
                    r->vuFaders[effect.groupConstantIndex].flags.fetch_and(~uint32_t(kFaderApplyGain));
                    data = &embedded;
                }
                AudioEffectDefinitionWrapper& definition =
                    InternalDefinition(fader ? kEmbeddedFader : effect.type == kMixerEffectDuckVolume ? kDuckVolume
                                                                                                      : kReceive);
                record.dsp = AudioEffectDefinition::CreateDSP(definition, system, data, fader ? nullptr : record.sideChainBuffer, nullptr, nullptr);
                if (record.dsp)
                {
                    KIT(record.dsp->setBypass(true));
                    if (group)
                        KIT(group->addDSP(record.dsp, nullptr));
                }
                break;
            }
            case kMixerEffectSend:
            {
                if (effect.sendTargetEffectIndex == kMixerNoIndex || !r->effects[effect.sendTargetEffectIndex].sideChainBuffer)
                {
                    skipped = true;
                    break;
                }
                record.sideChainBuffer = r->effects[effect.sendTargetEffectIndex].sideChainBuffer;
                record.sideChainLength = r->sideChainFloats;
                record.dsp = AudioEffectDefinition::CreateDSP(InternalDefinition(kSend), system, &record, nullptr, nullptr, nullptr);
                if (record.dsp)
                {
                    KIT(record.dsp->setBypass(true));
                    if (group)
                        KIT(group->addDSP(record.dsp, nullptr));
                }
                break;
            }
            default:
                if (effect.type >= kMixerEffectFirstPlugin)
                {
                    mappedType = 0;
                    const char* name = PluginName(constant, effect.type);
                    AudioEffectDefinitionWrapper* definition = FindPluginDefinition(name);
                    if (!definition)
                    {
                        ErrorString(Format("Audio effect %s could not be found. Check that the project contains the correct native audio plugin "
                                           "libraries and that the importer settings are set up correctly.",
                                           name ? name : "")
                                        .c_str());
                        skipped = true;
                        break;
                    }
                    record.dsp = AudioEffectDefinition::CreateDSP(*definition, system, nullptr, record.sideChainBuffer, nullptr, nullptr);
                    if (!record.dsp)
                        ErrorString(Format("Audio effect %s could not be found. Check that the project contains the correct native audio plugin "
                                           "libraries and that the importer settings are set up correctly.",
                                           definition->definition.name)
                                        .c_str());
                    else if (group)
                        KIT(group->addDSP(record.dsp, nullptr));
                }
                else
                {
                    if (effect.type < 1 || effect.type > 999)
                        mappedType = audio::DSP_TYPE_MIXER;
                    if (system->createDSPByType(audio::DSP_TYPE(mappedType), &record.dsp) != audio::OK)
                    {
                        record.dsp = nullptr;
                        ErrorString("Could not initialise internal audio effect");
                    }
                    else if (group)
                        KIT(group->addDSP(record.dsp, nullptr));
                }
                break;
        }
        if (!skipped && !record.dsp)
            ErrorString(Format("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n", mappedType)
                            .c_str());
    }

    for (uint32_t k = 0; k < G; ++k)
    {
        FaderState& vu = r->vuFaders[k];
        if (!(vu.flags.load() & (kFaderApplyGain | kFaderMetering)))
            continue;
        r->faderDSPs[k] = AudioEffectDefinition::CreateDSP(InternalDefinition(kVUFader), system, &vu, nullptr, nullptr, nullptr);
        if (r->faderDSPs[k])
        {
            KIT(r->faderDSPs[k]->setBypass(true));
            if (r->channelGroups[k])
                KIT(r->channelGroups[k]->addDSP(r->faderDSPs[k], nullptr));
        }
    }

    for (uint32_t e = 0; e < E; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectRecord& record = r->effects[e];
        record.wetConnection = record.dryConnection = nullptr;
        record.wetGain.store(record.dsp ? 1.0f : 0.0f);
        if (effect.type == kMixerEffectDuckVolume || effect.type == kMixerEffectReceive || effect.type == kMixerEffectSend || !record.dsp ||
            effect.wetMixLevelIndex == kMixerNoIndex)
            continue;
        audio::DSP* input = nullptr;
        audio::DSP* output = nullptr;
        KIT(record.dsp->getInput(0, &input, nullptr));
        KIT(record.dsp->getOutput(0, &output, &record.wetConnection));
        if (input && output)
            KIT(output->addInput(input, &record.dryConnection));
    }

    const uint64_t P = r->parameterCount;
    r->targetSnapshot = start;
    r->fromValues = AllocateArray<float>(allocator, P);
    r->currentValues = AllocateArray<float>(allocator, P);
    r->lastAppliedValues = AllocateArray<float>(allocator, P);
    r->changed = AllocateArray<uint8_t>(allocator, P);
    r->exposedOverrides = AllocateArray<float>(allocator, r->exposedCount);
    if (P)
        std::memcpy(r->fromValues, constant.snapshots[0].values.Get(), P * sizeof(float));
    std::fill(r->lastAppliedValues, r->lastAppliedValues + P, kMinusInfinity);
    std::fill(r->exposedOverrides, r->exposedOverrides + r->exposedCount, kMinusInfinity);
    r->transitionProgress = 1.0f;
    r->transitionDuration = 0.0f;

    for (uint32_t e = 0; e < E; ++e)
        if (r->effects[e].dsp)
            KIT(r->effects[e].dsp->setBypass(false));
    for (uint32_t k = 0; k < G; ++k)
        if (r->faderDSPs[k])
            KIT(r->faderDSPs[k]->setBypass(false));
    if (enableSuspend)
        r->vuFaders[0].flags.fetch_or(kFaderSuspendMonitoring);
    UpdateAudioMixerRuntime(constant, *r, system, 0.0f, 10000.0f);
    return r;
}

void UpdateAudioMixerRuntime(const AudioMixerConstant& constant, AudioMixerRuntime& r, audio::System* system, float deltaTime, float suspendLevel)
{
    if (r.transitionDuration > 0)
        r.transitionProgress = std::min(r.transitionProgress + deltaTime / r.transitionDuration, 1.0f);
    else
        r.transitionProgress = 1.0f;

    const uint64_t P = r.parameterCount;
    const SnapshotConstant& target = constant.snapshots[std::clamp<int32_t>(r.targetSnapshot, 0, int32_t(constant.snapshotCount) - 1)];
    const float t = r.transitionProgress;
    for (uint64_t i = 0; i < P; ++i)
    {
        const float from = r.fromValues[i], to = target.values[i];
        r.currentValues[i] = from == to ? to : mixer::BlendCurve(0, from, to, t);
    }
    for (uint32_t k = 0; k < target.transitionCount; ++k)
    {
        const uint32_t i = target.transitionIndices[k];
        r.currentValues[i] = mixer::BlendCurve(int(target.transitionTypes[k]), r.fromValues[i], target.values[i], t);
    }
    for (uint32_t x = 0; x < r.exposedCount; ++x)
        if (r.exposedOverrides[x] != kMinusInfinity)
            r.currentValues[constant.exposedParameterIndices[x]] = r.exposedOverrides[x];
    for (uint64_t i = 0; i < P; ++i)
        r.changed[i] = r.currentValues[i] != r.lastAppliedValues[i];

    for (uint32_t g = 0; g < r.groupCount; ++g)
    {
        const GroupConstant& group = constant.groups[g];
        audio::ChannelGroup* channelGroup = r.channelGroups[g];
        if (group.volumeIndex != kMixerNoIndex && r.changed[group.volumeIndex])
        {
            const float gain = DBToGain(r.currentValues[group.volumeIndex]);
            if (r.vuFaders[g].flags.load(std::memory_order_relaxed) & kFaderApplyGain)
            {
                r.vuFaders[g].targetGain.store(gain, std::memory_order_relaxed);
                if (channelGroup)
                    KIT(channelGroup->setAudibilityFactor(gain));
            }
            if (r.embeddedFaders[g].flags.load(std::memory_order_relaxed) & kFaderApplyGain)
            {
                r.embeddedFaders[g].targetGain.store(gain, std::memory_order_relaxed);
                if (channelGroup)
                    KIT(channelGroup->setAudibilityFactor(gain));
            }
        }
        if (group.pitchIndex != kMixerNoIndex && r.changed[group.pitchIndex] && channelGroup)
            channelGroup->setPitch(r.currentValues[group.pitchIndex]);
    }

    for (uint32_t e = 0; e < r.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectRecord& record = r.effects[e];
        if (effect.wetMixLevelIndex != kMixerNoIndex && r.changed[effect.wetMixLevelIndex] && record.dsp)
        {
            const float wet = DBToGain(r.currentValues[effect.wetMixLevelIndex]);
            record.wetGain.store(wet, std::memory_order_relaxed);
            if (record.wetConnection)
            {
                KIT(record.wetConnection->setMix(wet));
                if (record.dryConnection)
                {
                    float d = 1.0f;
                    if (effect.prevEffectIndex != kMixerNoIndex && r.effects[effect.prevEffectIndex].dryConnection)
                        d = r.effects[effect.prevEffectIndex].wetGain.load(std::memory_order_relaxed);
                    KIT(record.dryConnection->setMix((1.0f - wet) * d));
                }
            }
            ApplyBypass(constant, record, effect, __LINE__, __LINE__);
        }
        if (!record.dsp)
            continue;
        for (uint32_t l = 0; l < effect.parameterCount; ++l)
        {
            const uint32_t i = effect.parameterIndices[l];
            if (i == kMixerNoIndex || !r.changed[i])
                continue;
            const audio::RESULT result = record.dsp->setParameter(int(l), r.currentValues[i]);
            if (result != audio::ERR_INVALID_FLOAT)
                KIT(result);
        }
    }
    if (P)
        std::memcpy(r.lastAppliedValues, r.currentValues, P * sizeof(float));

    if (r.groupCount && IsGroupTreePlaying(r.channelGroups[0]))
        SetMixerSuspended(r, false);
    else if (r.groupCount)
    {
        FaderState& master = r.vuFaders[0];
        if ((master.flags.load(std::memory_order_relaxed) & kFaderSuspendMonitoring) && master.suspendLevel.load(std::memory_order_relaxed) < suspendLevel &&
            master.suspendHoldCounter.load(std::memory_order_relaxed) == 0)
        {
            master.suspendHoldCounter.store(-1, std::memory_order_relaxed);
            SetMixerSuspended(r, true);
        }
    }
}

void SetMixerSuspended(AudioMixerRuntime& r, bool suspend)
{
    audio::ChannelGroup* group = r.groupCount ? r.channelGroups[0] : nullptr;
    audio::DSP* head = nullptr;
    if (!group || group->getDSPHead(&head) != audio::OK || !head)
        return;
    bool active = false;
    head->getActive(&active);
    if (active && !suspend)
    {
        audio::System* system = nullptr;
        int rate = 0;
        if (head->getSystemObject(&system) == audio::OK && system)
            system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        r.vuFaders[0].suspendHoldCounter.store(rate, std::memory_order_relaxed);
    }
    head->setActive(!suspend);
}

bool IsGroupTreePlaying(audio::ChannelGroup* group)
{
    if (!group)
        return false;
    int channels = 0;
    if (group->getNumChannels(&channels) == audio::OK)
        for (int i = 0; i < channels; ++i)
        {
            audio::Channel* channel = nullptr;
            bool playing = false;
            if (group->getChannel(i, &channel) == audio::OK && channel && channel->isPlaying(&playing) == audio::OK && playing)
                return true;
        }
    int groups = 0;
    if (group->getNumGroups(&groups) != audio::OK)
        return false;
    for (int i = 0; i < groups; ++i)
    {
        audio::ChannelGroup* child = nullptr;
        if (group->getGroup(i, &child) == audio::OK && IsGroupTreePlaying(child))
            return true;
    }
    return false;
}

void DestroyAudioMixerRuntime(AudioMixerRuntime* r, const AudioMixerConstant& constant, audio::System* system, audio::memory::HeapAllocator& allocator)
{
    if (!r)
        return;
    for (uint32_t e = 0; e < r->effectCount; ++e)
        if (r->effects[e].dsp)
            KIT(r->effects[e].dsp->release());
    for (uint32_t g = 0; g < r->groupCount; ++g)
    {
        if (r->faderDSPs[g])
            KIT(r->faderDSPs[g]->release());
        if (r->channelGroups[g])
            KIT(r->channelGroups[g]->release());
    }
    if (r->muteGroup)
        KIT(r->muteGroup->release());
    if (system)
        KIT(system->update());
    FreeArray(allocator, r->vuFaders, r->groupCount);
    FreeArray(allocator, r->embeddedFaders, r->groupCount);
    FreeArray(allocator, r->channelGroups, r->groupCount);
    FreeArray(allocator, r->faderDSPs, r->groupCount);
    FreeArray(allocator, r->effects, r->effectCount);
    FreeArray(allocator, r->groupMuted, r->groupCount);
    FreeArray(allocator, r->sideChainMemory, size_t(constant.numSideChainBuffers) * r->sideChainFloats);
    FreeArray(allocator, r->fromValues, r->parameterCount);
    FreeArray(allocator, r->currentValues, r->parameterCount);
    FreeArray(allocator, r->lastAppliedValues, r->parameterCount);
    FreeArray(allocator, r->changed, r->parameterCount);
    FreeArray(allocator, r->exposedOverrides, r->exposedCount);
    r->~AudioMixerRuntime();
    allocator.Deallocate(r);
}

void TransitionToSnapshot(AudioMixerRuntime& r, int snapshot, float time)
{
    if (snapshot != r.targetSnapshot)
    {
        if (r.parameterCount)
            std::memcpy(r.fromValues, r.currentValues, r.parameterCount * sizeof(float));
        r.transitionProgress = 0.0f;
        r.targetSnapshot = snapshot;
    }
    r.transitionDuration = time;
}

namespace
{
uint32_t NameHash(const char* name) { return ComputeCrc32(name, std::strlen(name)); }
} // namespace

int FindSnapshotByName(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = NameHash(name ? name : "");
    for (uint32_t i = 0; i < constant.snapshotCount; ++i)
        if (constant.snapshots[i].nameHash == hash)
            return int(i);
    return -1;
}

int FindExposedParameter(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = NameHash(name ? name : "");
    for (uint32_t i = 0; i < constant.exposedCount; ++i)
        if (constant.exposedParameterNames[i] == hash)
            return int(i);
    return -1;
}

void SetExposedParameter(AudioMixerRuntime& r, int index, float value) { r.exposedOverrides[index] = value; }
void ClearExposedParameter(AudioMixerRuntime& r, int index) { r.exposedOverrides[index] = kMinusInfinity; }

float GetExposedParameter(const AudioMixerConstant& constant, const AudioMixerRuntime& r, int index)
{
    const float override = r.exposedOverrides[index];
    return override != kMinusInfinity ? override : r.currentValues[constant.exposedParameterIndices[index]];
}

void ClearAllExposedParameters(const AudioMixerConstant&, AudioMixerRuntime& r) { std::fill(r.exposedOverrides, r.exposedOverrides + r.exposedCount, kMinusInfinity); }

int FindGroupByGUID(const AudioMixerConstant& constant, const GUID& guid)
{
    for (uint32_t i = 0; i < constant.groupCount; ++i)
        if (constant.groupGUIDs[i] == guid)
            return int(i);
    return -1;
}

audio::ChannelGroup* GetGroupOutputChannelGroup(const AudioMixerConstant& constant, const AudioMixerRuntime& r, const GUID& guid)
{
    const int index = FindGroupByGUID(constant, guid);
    if (index < 0)
        return nullptr;
    return r.groupMuted[index] ? r.muteGroup : r.channelGroups[index];
}

void ConnectMixerOutput(const AudioMixerConstant&, AudioMixerRuntime& r, audio::ChannelGroup* target)
{
    if (target && r.groupCount && r.channelGroups[0])
        KIT(target->addGroup(r.channelGroups[0]));
}

void SetGroupMuted(const AudioMixerConstant& constant, AudioMixerRuntime& r, uint32_t group, bool muted)
{
    if (group >= r.groupCount)
        return;
    r.groupMuted[group] = muted;
    for (uint32_t e = 0; e < r.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        if (effect.groupConstantIndex != group || effect.type < 0 || !r.effects[e].dsp)
            continue;
        void* data = nullptr;
        r.effects[e].dsp->getUserData(&data);
        if (auto* state = static_cast<VexalAudioEffectState*>(data))
            state->flags = muted ? (state->flags | 4u) : (state->flags & ~4u);
    }
}

void ApplyEffectBypass(const AudioMixerConstant& constant, AudioMixerRuntime& r)
{
    for (uint32_t e = 0; e < r.effectCount; ++e)
        if (r.effects[e].dsp)
            ApplyBypass(constant, r.effects[e], constant.effects[e], __LINE__, __LINE__);
}
