#pragma once
// The draw orders of the forward, replacement and depth passes: strict comparisons over the
// pass items, their records and their render nodes, and the introspective sort the sort jobs
// run. Every comparison is total, so the order does not depend on the sort.
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"

class Shader;
struct RenderNode;
struct RenderObjectData;

enum : uint32_t
{
    kPassItemPassIndexMask = 0xFFu,
    kPassItemFirstPass = 1u << 24, // the first pass of its object
};

// One pass of one record in a forward pass.
struct ForwardPassItem
{
    int32_t recordIndex;
    uint32_t flags;
};

// One node and material of a depth pass, drawn with its shader's shadow-caster pass.
struct DepthPassItem
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialIndex;
};

// One node and material of a replacement pass, drawn with a sub-shader of the replacement.
struct ReplacementPassItem
{
    uint64_t sortKey; // as the depth pass item's
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialIndex;
    float lodFade;
    uint64_t nodeSortWords; // low 32 bits: the node's sorting key
    uint16_t nodeOrderWord;
};

// What the forward comparisons read.
struct ForwardSortInput
{
    const RenderObjectData* records;
    const RenderNode* nodes;
    bool coarseDistance;
};

bool ForwardOpaqueLess(const ForwardSortInput& input, const ForwardPassItem& a, const ForwardPassItem& b);
bool ForwardTransparentLess(const ForwardSortInput& input, const ForwardPassItem& a, const ForwardPassItem& b);
bool ReplacementPassLess(const ReplacementPassItem& a, const ReplacementPassItem& b);
bool DepthPassLess(const DepthPassItem& a, const DepthPassItem& b);

// Ranges of at most 31 are insertion-sorted; the depth budget shrinks to three quarters per
// level and heap sort finishes a range whose budget ran out.
template <class T, class Less>
void IntroSort(T* first, T* last, Less less);

// Sorts the items on a job after `dependency`; `fence` is the sort's.
void ScheduleOpaqueForwardSort(JobFence& fence, JobFence dependency, const ForwardSortInput& input, ForwardPassItem* items, int32_t count);
void ScheduleTransparentForwardSort(JobFence& fence, JobFence dependency, const ForwardSortInput& input, ForwardPassItem* items, int32_t count);

#include "Runtime/Camera/RenderLoops/RenderObjectSort.inl"
