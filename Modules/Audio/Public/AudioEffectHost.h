#pragma once
// The host of audio effect plug-ins: the definitions native plug-ins publish (and a few
// built-in ones) turned into kit DSPs, the registry of known definitions, and the state block
// each created DSP hands the plug-in in every callback.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Host/Audio/AudioTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace audio = host::audio;

struct VexalAudioEffectState;
typedef int VexalEffectCallback(VexalAudioEffectState* state);
typedef int VexalEffectProcessCallback(VexalAudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
typedef int VexalEffectSetPositionCallback(VexalAudioEffectState* state, unsigned int position);
typedef int VexalEffectSetFloatCallback(VexalAudioEffectState* state, int index, float value);
typedef int VexalEffectGetFloatCallback(VexalAudioEffectState* state, int index, float* value, char* valueText);
typedef int VexalEffectGetBufferCallback(VexalAudioEffectState* state, const char* name, float* buffer, int sampleCount);

enum VexalEffectDefinitionFlags : uint64_t
{
    kEffectIsSideChainTarget = 1 << 0,
    kEffectIsSpatializer = 1 << 1,
    kEffectIsAmbisonicDecoder = 1 << 2,
    kEffectAppliesDistanceAttenuation = 1 << 3, // a spatializer that attenuates by distance itself
    kEffectNeedsSpatializerData = 1 << 4,       // reads the listener's spatial block
};

// One parameter as a plug-in describes it (64 bytes; the host reads the first 52).
struct VexalAudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    // How an editor shows the value; the host never reads them.
    float displayScale;
    float displayExponent;
    uint8_t unread[4];
};
static_assert(sizeof(VexalAudioEffectParameterDefinition) == 64);

// One effect as a plug-in publishes it (136 bytes).
struct VexalAudioEffectDefinition
{
    uint32_t structSize;          // 136
    uint32_t parameterStructSize; // 64
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels;
    uint32_t parameterCount;
    uint64_t flags; // VexalEffectDefinitionFlags
    char name[32];
    VexalEffectCallback* create;
    VexalEffectCallback* release;
    VexalEffectCallback* reset;
    VexalEffectProcessCallback* process;
    VexalEffectSetPositionCallback* setPosition;
    VexalAudioEffectParameterDefinition* parameters;
    VexalEffectSetFloatCallback* setFloatParameter;
    VexalEffectGetFloatCallback* getFloatParameter;
    VexalEffectGetBufferCallback* getFloatBuffer;
};
static_assert(sizeof(VexalAudioEffectDefinition) == 136 && offsetof(VexalAudioEffectDefinition, create) == 64 &&
              offsetof(VexalAudioEffectDefinition, getFloatBuffer) == 128);

// The state shared by the host with every effect and with the master DSP: each word has one
// writer and is read with one atomic load.
struct AudioHostState
{
    std::atomic<uint64_t> dspClock{0}; // output samples mixed, advanced by the master DSP
    std::atomic<uint32_t> flags{0};    // kHostUpdated, kHostPlayerPaused
    std::atomic<int32_t> sampleRate{0};
    std::atomic<int32_t> dspBufferLength{0};
};
enum : uint32_t
{
    kHostUpdated = 1 << 0, // the manager has updated at least once
    kHostPlayerPaused = 1 << 1,
};
AudioHostState& GetAudioHostState();

// Two 4x4 matrices (listener, then source; identity at creation) and 32 zeroed bytes.
struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    uint8_t spatialParameters[32];
    void Reset();
};
static_assert(sizeof(AudioSpatializerData) == 160);

struct AudioEffectDefinitionWrapper;

enum : uint32_t
{
    kEffectStateSideChainTarget = 1 << 3,
};
constexpr int32_t kEffectHostInterfaceVersion = 0x10402;

// What a plug-in receives in every callback; it sees the first 80 bytes.
struct VexalAudioEffectState
{
    int32_t structSize; // 80
    int32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick; // of the last process call
    float* sideChainBuffer;
    void* hostData;
    uint32_t flags; // bits 0-1 the host flags, kEffectStateSideChainTarget
    uint32_t pad0;
    AudioHostState* hostState;
    AudioSpatializerData* spatializerData;
    int32_t dspBufferLength;
    int32_t hostAPIVersion;
    void* extraData;
    uint8_t zero[32];
    AudioEffectDefinitionWrapper* wrapper; // holds one reference
    audio::DSP* dsp;
};
static_assert(sizeof(VexalAudioEffectState) == 128 && offsetof(VexalAudioEffectState, hostState) == 48 &&
              offsetof(VexalAudioEffectState, extraData) == 72 && offsetof(VexalAudioEffectState, wrapper) == 112);

// A known definition: the kit description built from it and copies of what it points at.
struct AudioEffectDefinitionWrapper
{
    audio::DSP_DESCRIPTION description;
    VexalAudioEffectDefinition definition;
    dynamic_array<VexalAudioEffectParameterDefinition> parameters{kMemAudio};
    dynamic_array<audio::DSP_PARAMETERDESC> kitParameters{kMemAudio};
    dynamic_array<char*> descriptionCopies{kMemAudio};
    int references = 1;

    void Retain() { ++references; }
    void Release(); // frees the wrapper at zero
};

namespace AudioEffectDefinition
{
AudioEffectDefinitionWrapper* Wrap(const VexalAudioEffectDefinition& definition);
// Creates a kit DSP running the wrapped effect. The spatializer block the effect made is handed
// out when asked for. Null when the kit refuses.
audio::DSP* CreateDSP(AudioEffectDefinitionWrapper& wrapper, audio::System* system, void* hostData, float* sideChainBuffer, void* extraData,
                      AudioSpatializerData** spatializerDataOut);
// The state block of a DSP the host created, null for others.
VexalAudioEffectState* GetState(audio::DSP* dsp);
} // namespace AudioEffectDefinition

struct AudioEffectRegistryEntry
{
    AudioEffectDefinitionWrapper* wrapper;
    bool offered;
};

namespace AudioEffectRegistry
{
// Refreshes the registry from the loaded native plug-ins and answers it; none while audio is
// disabled or no kit system exists.
AudioEffectRegistryEntry* GetDefinitions(size_t& count);
void GetDefinitionsWithFlags(dynamic_array<AudioEffectRegistryEntry*>& out, uint64_t flags);
} // namespace AudioEffectRegistry
