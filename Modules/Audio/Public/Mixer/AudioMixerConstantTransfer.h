#pragma once
// How the constant moves through the transfer back ends: every array as a count then its
// elements, shared counts written in front of each array that uses them.
#include <algorithm>
#include "Modules/Audio/Public/Mixer/AudioMixerConstant.h"
#include "Runtime/Serialize/BlobAllocator.h"

namespace mixerconstant
{
// Frees every array of the constant and leaves it empty, ready to be read into.
void ClearConstant(AudioMixerConstant& constant, audio::memory::HeapAllocator& allocator);
void FreeArray(void* pointer, audio::memory::HeapAllocator& allocator);
} // namespace mixerconstant

template <>
struct SerializeTraits<GroupConstant>
{
    static const char* GetTypeString(const void* = nullptr) { return "GroupConstant"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(GroupConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.parentConstantIndex, "parentConstantIndex");
        transfer.Transfer(data.volumeIndex, "volumeIndex");
        transfer.Transfer(data.pitchIndex, "pitchIndex");
        transfer.Transfer(data.mute, "mute");
        transfer.Transfer(data.solo, "solo");
        transfer.Transfer(data.bypassEffects, "bypassEffects");
        transfer.Align();
    }
};

template <>
struct SerializeTraits<EffectConstant>
{
    static const char* GetTypeString(const void* = nullptr) { return "EffectConstant"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(EffectConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.type, "type");
        transfer.Transfer(data.groupConstantIndex, "groupConstantIndex");
        transfer.Transfer(data.sendTargetEffectIndex, "sendTargetEffectIndex");
        transfer.Transfer(data.wetMixLevelIndex, "wetMixLevelIndex");
        transfer.Transfer(data.prevEffectIndex, "prevEffectIndex");
        transfer.Transfer(data.bypass, "bypass");
        transfer.Align();
        auto parameters = MakeBlobArray<4>(data.parameterCount, data.parameterIndices);
        transfer.Transfer(parameters, "parameterIndices");
    }
};

template <>
struct SerializeTraits<SnapshotConstant>
{
    static const char* GetTypeString(const void* = nullptr) { return "SnapshotConstant"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(SnapshotConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.nameHash, "nameHash");
        auto values = MakeBlobArray<4>(data.valueCount, data.values);
        transfer.Transfer(values, "values");
        uint32_t typeCount = data.transitionCount;
        auto types = MakeBlobArray<4>(typeCount, data.transitionTypes);
        transfer.Transfer(types, "transitionTypes");
        auto indices = MakeBlobArray<4>(data.transitionCount, data.transitionIndices);
        transfer.Transfer(indices, "transitionIndices");
        if constexpr (TransferFunction::IsReading())
            data.transitionCount = std::min(types.capacity, indices.capacity);
    }
};

template <class TransferFunction>
void AudioMixerConstantTransfer::Transfer(TransferFunction& transfer)
{
    ScopedBlobAllocator scope(allocator);
    AudioMixerConstant& c = *constant;
    if constexpr (TransferFunction::IsReading())
        mixerconstant::ClearConstant(c, *allocator);

    // Arrays that share a count are written each with that count; a read keeps the count of
    // the last one, held to what every one of them holds.
    uint32_t groupCount = c.groupCount, effectCount = c.effectCount, snapshotCount = c.snapshotCount, exposedCount = c.exposedCount;
    auto groups = MakeBlobArray<4>(groupCount, c.groups);
    transfer.Transfer(groups, "groups");
    auto groupGUIDs = MakeBlobArray<4>(c.groupCount, c.groupGUIDs);
    transfer.Transfer(groupGUIDs, "groupGUIDs");
    auto effects = MakeBlobArray<8>(effectCount, c.effects);
    transfer.Transfer(effects, "effects");
    auto effectGUIDs = MakeBlobArray<4>(c.effectCount, c.effectGUIDs);
    transfer.Transfer(effectGUIDs, "effectGUIDs");
    transfer.Transfer(c.numSideChainBuffers, "numSideChainBuffers");
    auto snapshots = MakeBlobArray<8>(snapshotCount, c.snapshots);
    transfer.Transfer(snapshots, "snapshots");
    auto snapshotGUIDs = MakeBlobArray<4>(c.snapshotCount, c.snapshotGUIDs);
    transfer.Transfer(snapshotGUIDs, "snapshotGUIDs");
    auto groupNames = MakeBlobArray<1>(c.groupNameBufferSize, c.groupNameBuffer);
    transfer.Transfer(groupNames, "groupNameBuffer");
    transfer.Align();
    auto snapshotNames = MakeBlobArray<1>(c.snapshotNameBufferSize, c.snapshotNameBuffer);
    transfer.Transfer(snapshotNames, "snapshotNameBuffer");
    transfer.Align();
    auto pluginNames = MakeBlobArray<1>(c.pluginEffectNameBufferSize, c.pluginEffectNameBuffer);
    transfer.Transfer(pluginNames, "pluginEffectNameBuffer");
    transfer.Align();
    auto exposedNames = MakeBlobArray<4>(exposedCount, c.exposedParameterNames);
    transfer.Transfer(exposedNames, "exposedParameterNames");
    auto exposedIndices = MakeBlobArray<4>(c.exposedCount, c.exposedParameterIndices);
    transfer.Transfer(exposedIndices, "exposedParameterIndices");
    if constexpr (TransferFunction::IsReading())
    {
        c.groupCount = std::min(groups.capacity, groupGUIDs.capacity);
        c.effectCount = std::min(effects.capacity, effectGUIDs.capacity);
        c.snapshotCount = std::min(snapshots.capacity, snapshotGUIDs.capacity);
        c.exposedCount = std::min(exposedNames.capacity, exposedIndices.capacity);
        // Elements beyond the kept count are never visited again: their own arrays go now.
        for (uint32_t i = c.effectCount; i < effects.capacity; ++i)
            mixerconstant::FreeArray(c.effects[i].parameterIndices.Get(), *allocator);
        for (uint32_t i = c.snapshotCount; i < snapshots.capacity; ++i)
        {
            mixerconstant::FreeArray(c.snapshots[i].values.Get(), *allocator);
            mixerconstant::FreeArray(c.snapshots[i].transitionTypes.Get(), *allocator);
            mixerconstant::FreeArray(c.snapshots[i].transitionIndices.Get(), *allocator);
        }
    }
}
