#pragma once
// The per-stage buffer table of the Metal device: what each of the 31 buffer indices of the
// compute, vertex and fragment stages holds, and the ranges changed since the last flush, so
// that a draw issues as few binding calls as possible.
#include <cstdint>
#include <vector>
#include "Host/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"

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

// One draw of a range in the frame statistics: `count` indices or vertices drawn `instances`
// times; the first range of a call counts a batch.
void CountMetalDraw(GfxFrameStats& stats, const GfxDrawArgs& draw, uint32_t count, uint32_t instances, bool firstRange);

// What a draw needs of its pipeline once the encoder state is applied.
struct MetalPipelineInfo
{
    uint32_t vertexBufferBase = 0;
    bool tessellated = false;
};

class GfxBuffer;
class GpuProgram;
class VertexDeclaration;
class GpuProgramParameters;

// A batch of recorded draws for DrawBuffersBatched. Binding words: bits 25, 26 and 27 select
// stages 1 (vertex), 2 (fragment) and 3 (the compute stage of tessellated draws); bits 4-7,
// 8-11 and 12-15 hold each stage's buffer index.
struct MetalBatchMaterial
{
    GpuProgram* vertexProgram = nullptr;
    GpuProgram* fragmentProgram = nullptr;
    const GpuProgramParameters* vertexParameters = nullptr;
    const GpuProgramParameters* fragmentParameters = nullptr;
    VertexDeclaration* declaration = nullptr;
    GfxBuffer* streams[4] = {};
    uint32_t strides[4] = {};
    int32_t streamCount = 0;
    GfxBuffer* indexBuffer = nullptr;
    int32_t indexFormat = 2;
    GfxBuffer* materialBuffer = nullptr; // optional
    uint32_t materialBindings = 0;
};
enum : uint32_t
{
    kMetalBatchDrawMaterialBuffer = 1u << 0, // bind the material's buffer and the stage textures
    kMetalBatchDrawNextMaterial = 1u << 1,   // the draw moves to the next material record
    kMetalBatchDrawOddNegativeScale = 1u << 2,
};
struct MetalBatchDraw
{
    uint32_t flags = 0;
    uint32_t rangeCount = 0;
    uint8_t fragmentTextureCount = 0;
    uint8_t stageTextureCounts[3] = {}; // stages 1 to 3, with the material buffer
};
struct MetalDrawBatch
{
    std::vector<MetalBatchDraw> draws;
    std::vector<GfxDrawArgs> ranges;       // each draw's rangeCount in turn
    std::vector<GfxTextureParam> textures; // each draw's textures in turn
    std::vector<MetalBatchMaterial> materials;
    std::vector<uint8_t> perDrawData; // draws.size() blocks of perDrawSize bytes
    uint32_t perDrawSize = 0;
    uint32_t readSize = 0; // bytes the programs read of a block, when more than perDrawSize
    uint32_t bindings = 0; // where the per-draw block is bound
};
