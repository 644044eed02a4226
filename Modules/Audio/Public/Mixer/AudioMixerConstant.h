#pragma once
// The compiled description of an audio mixer: its group tree, effects, snapshots and exposed
// parameters, as one block of arrays addressed by offsets from their own fields, allocated
// through the mixer's heap allocator.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/BlobAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/GUID.h"

// Under the kit's namespace so engine code, which names the kit `audio`, spells it audio::memory.
namespace host::audio::memory
{
// Everything of a mixer's constant and runtime goes to the engine heap under the mixer's label.
// Each block is linked from the allocator: the constant's arrays are addressed by offsets, which
// a leak check cannot follow, and the links keep them reachable from their mixer.
class HeapAllocator : public BlobAllocator
{
public:
    explicit HeapAllocator(MemLabelId label) : m_Label(label) {}
    HeapAllocator(const HeapAllocator&) = delete;
    HeapAllocator& operator=(const HeapAllocator&) = delete;
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    MemLabelId GetLabel() const { return m_Label; }

private:
    struct BlockLink
    {
        BlockLink* previous;
        BlockLink* next;
        size_t offset; // from the start of the allocation to the block
    };
    MemLabelId m_Label;
    Mutex m_Lock;
    BlockLink m_Blocks{&m_Blocks, &m_Blocks, 0};
};
} // namespace host::audio::memory
namespace audio = host::audio;

constexpr uint32_t kMixerNoIndex = 0xFFFFFFFFu;

struct GroupConstant
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
};

enum MixerEffectType : int32_t
{
    kMixerEffectDuckVolume = -5,
    kMixerEffectReceive = -4,
    kMixerEffectSend = -3,
    kMixerEffectEmbeddedFader = -2,
    kMixerEffectFirstPlugin = 1000,
};

struct EffectConstant
{
    int32_t type = 0;
    uint32_t groupConstantIndex = kMixerNoIndex;
    uint32_t sendTargetEffectIndex = kMixerNoIndex;
    uint32_t wetMixLevelIndex = kMixerNoIndex;
    uint32_t prevEffectIndex = kMixerNoIndex;
    bool bypass = false;
    uint32_t parameterCount = 0;
    OffsetPtr<uint32_t> parameterIndices;
};

struct SnapshotConstant
{
    uint32_t nameHash = 0;
    uint32_t valueCount = 0;
    OffsetPtr<float> values;
    int32_t defaultTransitionType = 0; // not stored
    uint32_t transitionCount = 0;
    OffsetPtr<uint32_t> transitionTypes;
    OffsetPtr<uint32_t> transitionIndices;
};

struct AudioMixerConstant
{
    uint32_t groupCount = 0;
    OffsetPtr<GroupConstant> groups;
    OffsetPtr<GUID> groupGUIDs;
    uint32_t effectCount = 0;
    OffsetPtr<EffectConstant> effects;
    OffsetPtr<GUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t snapshotCount = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    OffsetPtr<GUID> snapshotGUIDs;
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t exposedCount = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;

    // The parameter count: the values of snapshot 0.
    uint32_t GetParameterCount() const { return snapshotCount ? snapshots[0].valueCount : 0; }
};

AudioMixerConstant* CreateAudioMixerConstant(audio::memory::HeapAllocator& allocator);
// Frees the nested arrays before their owners, then the block.
void DestroyAudioMixerConstant(AudioMixerConstant* constant, audio::memory::HeapAllocator& allocator);

// The k-th NUL-separated name of a buffer; null when there are fewer names.
const char* GetNthName(const char* buffer, uint32_t size, uint32_t k);

// The constant as the transfers see it: each array transfers as count then elements, and a
// read allocates every array from the allocator the mixer hands over.
struct AudioMixerConstantTransfer
{
    AudioMixerConstant* constant;
    audio::memory::HeapAllocator* allocator;

    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
