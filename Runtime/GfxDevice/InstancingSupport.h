#pragma once
// Whether the running device draws instanced, and how per-instance data reaches it: the support
// flags, recomputed each time the device capabilities become final, and the two size limits
// the instancing layouts read. Also the keyword pair instanced draws switch.
#include <cstdint>

struct ShaderKeywordSet;

enum InstancingSupportBits : uint32_t
{
    kInstancingSupported = 1u << 0,
    // Per-instance arrays are sized at draw time.
    kInstancingDynamicArraySize = 1u << 1,
    // The programs are built per array size: the device is told the instance count rounded to 32.
    kInstancingRuntimeArraySize = 1u << 2,
    // Constant-buffer updates take the exact byte range.
    kInstancingExactBufferRange = 1u << 3,
};

extern uint32_t InstancingSupportFlags;
extern uint32_t MaxInstancingBufferSize;
// 0xFFFFFFFF: no limit.
extern uint32_t RuntimeInstancingArraySize;

void UpdateInstancingSupportFlags();
bool IsGPUInstancingSupported();
bool IsRuntimeInstancingArraySizeSupported();

enum InstancingKeywordMode : int32_t
{
    kInstancingKeywordsOff = 0,
    kInstancingKeywordsOn = 1,
    kInstancingKeywordsProcedural = 2,
};
void SetInstancingKeyword(ShaderKeywordSet& keywords, int32_t mode);
