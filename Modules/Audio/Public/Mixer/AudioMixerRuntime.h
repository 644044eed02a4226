#pragma once
// The live signal graph of a mixer: a channel group per mixer group under a silent mute group,
// a kit DSP per effect, faders, side chains, and the parameter vector that blends between
// snapshots and reaches the kit only where it changed.
#include <atomic>
#include <cstdint>
#include "Host/Audio/AudioTypes.h"
#include "Modules/Audio/Public/Mixer/AudioMixerConstant.h"

namespace audio = host::audio;

namespace mixer
{
// 2^x from a quadratic on the fraction, the power of two laid into the exponent field; x is
// clamped to [-127, 127] and NaN counts as -127.
float FastExp2(float x);
// 0 at -80 dB or lower, else FastExp2(3.322996 x 0.05 x dB).
float DBToGain(float dB);
// FastExp2(3.322996 x 0.1 x dB): the power ratio of a level.
float DBToPower(float dB);
float Log2Approx(float v);
float SmoothingCoefficient(float a, float n);
// The blend of one parameter at progress t with the curve of a transition type.
float BlendCurve(int type, float from, float to, float t);
} // namespace mixer

enum FaderFlags : uint32_t
{
    kFaderApplyGain = 1 << 0,
    kFaderMetering = 1 << 1,
    kFaderSuspendMonitoring = 1 << 2,
};

struct ChannelMeter
{
    float peak, heldPeak, meanSquare, heldMeanSquare;
    int32_t peakHold, meanSquareHold;
};

// The main thread writes the target gain and flags; the mixer thread the rest.
struct FaderState
{
    std::atomic<float> targetGain{0};
    float currentGain = 0;
    float meanSquareCoefficient = 0;
    float peakReleaseMultiplier = 0;
    float holdReleaseMultiplier = 0;
    std::atomic<float> suspendLevel{0};
    int32_t holdLength = 0;
    std::atomic<uint32_t> flags{0};
    std::atomic<int32_t> suspendHoldCounter{0};
    ChannelMeter meters[8] = {};
    float blockPeak = 0, blockHeldPeak = 0, blockMeanSquare = 0, blockHeldMeanSquare = 0;
};
void InitFaderState(FaderState& state, int sampleRate);

struct MixerEffectRecord
{
    audio::DSP* dsp = nullptr;
    audio::DSPConnection* wetConnection = nullptr;
    audio::DSPConnection* dryConnection = nullptr;
    std::atomic<float> wetGain{0};
    float sendLevel = 0; // "Send" only: the level the last block reached
    float* sideChainBuffer = nullptr;
    uint32_t sideChainLength = 0; // floats
    int32_t type = 0;
};

struct AudioMixerRuntime
{
    uint32_t groupCount = 0, effectCount = 0;
    audio::ChannelGroup** channelGroups = nullptr;
    audio::DSP** faderDSPs = nullptr;
    FaderState* embeddedFaders = nullptr;
    FaderState* vuFaders = nullptr;
    MixerEffectRecord* effects = nullptr;
    uint64_t parameterCount = 0;
    float* fromValues = nullptr;
    float* currentValues = nullptr;
    float* lastAppliedValues = nullptr;
    uint8_t* changed = nullptr;
    uint32_t exposedCount = 0;
    float* exposedOverrides = nullptr;
    float transitionProgress = 1.0f;
    float transitionDuration = 0.0f;
    int32_t targetSnapshot = 0;
    uint8_t* groupMuted = nullptr;
    audio::ChannelGroup* muteGroup = nullptr;
    float* sideChainMemory = nullptr;
    uint32_t sideChainFloats = 0; // per buffer
    const AudioMixerConstant* constant = nullptr;
};

// Null for a constant that is not well formed (indices out of range, counts that disagree).
AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& constant, audio::System* system, audio::memory::HeapAllocator& allocator,
                                           int startSnapshot, bool enableSuspend);
void UpdateAudioMixerRuntime(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, audio::System* system, float deltaTime,
                             float suspendLevel);
void DestroyAudioMixerRuntime(AudioMixerRuntime* runtime, const AudioMixerConstant& constant, audio::System* system,
                              audio::memory::HeapAllocator& allocator);
bool IsAudioMixerConstantWellFormed(const AudioMixerConstant& constant);

void TransitionToSnapshot(AudioMixerRuntime& runtime, int snapshot, float time);
int FindSnapshotByName(const AudioMixerConstant& constant, const char* name);
int FindExposedParameter(const AudioMixerConstant& constant, const char* name);
void SetExposedParameter(AudioMixerRuntime& runtime, int index, float value);
void ClearExposedParameter(AudioMixerRuntime& runtime, int index);
float GetExposedParameter(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, int index);
void ClearAllExposedParameters(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
int FindGroupByGUID(const AudioMixerConstant& constant, const GUID& guid);
audio::ChannelGroup* GetGroupOutputChannelGroup(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, const GUID& guid);
void ConnectMixerOutput(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, audio::ChannelGroup* target);
void SetGroupMuted(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, uint32_t group, bool muted);
void ApplyEffectBypass(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
bool IsGroupTreePlaying(audio::ChannelGroup* group);
void SetMixerSuspended(AudioMixerRuntime& runtime, bool suspend);
