#pragma once
// The per-stage buffer table of the Metal device: what each of the 31 buffer indices of the
// compute, vertex and fragment stages holds, and the ranges changed since the last flush, so
// that a draw issues as few binding calls as possible.
#include <cstdint>
#include "Host/Metal/MetalDevice.h"

enum : uint32_t
{
    kMetalBufferIndexCount = 31,
    kMetalStageCompute = 0,
    kMetalStageVertex = 1,
    kMetalStageFragment = 2,
};

struct MetalBufferBindings
{
    struct Range
    {
        int32_t first = -1, last = 0; // (-1, 0): empty
        bool Empty() const { return first < 0; }
        void Widen(int32_t index)
        {
            first = first < 0 ? index : (index < first ? index : first);
            last = index > last ? index : last;
        }
    };
    struct Stage
    {
        host::metal::Buffer* buffers[kMetalBufferIndexCount] = {};
        uint64_t offsets[kMetalBufferIndexCount] = {};
        Range changedBuffers, changedOffsets;
    };
    Stage stages[3];
    void Reset() { *this = MetalBufferBindings(); }
};

// Engine topology to the framework's primitive type (quads arrive as triangle lists).
uint32_t MetalPrimitiveType(uint32_t topology);
// Primitives of n indices or vertices of the topology.
uint32_t MetalPrimitiveCount(uint32_t topology, uint32_t n);

struct GfxFrameStats;
struct GfxDrawArgs;
// One draw of a range in the frame statistics: `count` indices or vertices drawn `instances`
// times; the first range of a call counts a batch.
void CountMetalDraw(GfxFrameStats& stats, const GfxDrawArgs& draw, uint32_t count, uint32_t instances, bool firstRange);

// What a draw needs of its pipeline once the encoder state is applied.
struct MetalPipelineInfo
{
    uint32_t vertexBufferBase = 0;
    bool tessellated = false;
};
