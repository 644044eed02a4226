#pragma once
// What managed playable callbacks are handed (the fixed FrameInfo record) and the binding of
// animated fields of a script instance by dotted path.
#include <cstddef>
#include <cstdint>
#include "Runtime/Director/Core/HPlayable.h"
#include "Runtime/Director/Core/PlayableTypes.h"

enum FrameInfoFlags : int32_t
{
    kFrameInfoEvaluate = 0x1,
    kFrameInfoTimeSet = 0x2,
    kFrameInfoLooped = 0x4,
    kFrameInfoHeldAtEnd = 0x8,
    kFrameInfoDelayed = 0x10,
    kFrameInfoPlaying = 0x20,
};

// Shared with the managed module byte for byte.
struct FrameInfo
{
    uint64_t frameId;
    double deltaTime;
    float weight;
    float effectiveWeight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    float effectiveSpeed;
    int32_t flags;
    int32_t padding;
    HPlayableOutput output;
};
static_assert(offsetof(FrameInfo, deltaTime) == 8 && offsetof(FrameInfo, weight) == 16 && offsetof(FrameInfo, effectiveWeight) == 20);
static_assert(offsetof(FrameInfo, effectiveParentDelay) == 24 && offsetof(FrameInfo, effectiveParentSpeed) == 32 && offsetof(FrameInfo, effectiveSpeed) == 36);
static_assert(offsetof(FrameInfo, flags) == 40 && offsetof(FrameInfo, output) == 48 && sizeof(FrameInfo) == 64);

// `useFrameDelta`: ProcessFrame keeps the frame's delta; the other callbacks get the traversal's.
FrameInfo BuildFrameInfo(const Playable& playable, const PlayableTraversalContext& context, bool useFrameDelta);

// A Boolean, Single or Double field reached from a script instance by a dotted path.
struct ManagedFieldBinding
{
    uint8_t typeCode;
    uint32_t offset;

    void SetValue(void* objectBase, double value) const;
};

bool ResolveManagedFieldPath(const char* path, ScriptingObjectPtr object, ManagedFieldBinding& binding);
