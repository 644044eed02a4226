#pragma once
// Metal programs: a shader stage's source text in the envelope the shader data stores, compiled
// into one function per render-target remapping; vertex programs keep the pipeline states
// made with them. Vertex declarations keep the channel layout pipelines describe.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include "Host/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/metal/MetalStateObjects.h"

struct MetalRenderPassFormatKey;
class GpuProgramMetal;
class VertexDeclarationMetal;

// No render-target remapping: input k reads attachment k, output k writes attachment k.
constexpr uint64_t kMetalNoRemap = 0x0123456701234567ull;
constexpr uint32_t kMetalProgramMagic = 0xF00DCAFEu;

namespace metal
{
// Zero-filled before its fields are set: it is hashed and compared over all its bytes.
struct PipeKey
{
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclarationMetal* vertexDeclaration;
    const MetalBlendState* blendState;
    uint64_t remap;
    uint16_t renderPassFormatId;
    uint16_t vertexBufferBase;
    uint8_t tessellated;
    uint8_t streamStrides[4]; // 255: stream not used
    uint8_t padding[7];
};
static_assert(sizeof(PipeKey) == 56);
PipeKey MakePipeKey();

// A compute pipeline: the kernel function alone, or a tessellation stage reading vertex streams.
// Zero-filled before its fields are set; ordered by its five 64-bit words, the last first.
struct ComputePipelineKey
{
    const host::metal::Function* function;
    const GpuProgramMetal* stageInputProgram;
    const VertexDeclarationMetal* vertexDeclaration;
    uint8_t indexType; // 0 none, 2 16-bit, 4 32-bit indices
    uint8_t padding0;
    uint16_t bufferBase;
    uint8_t streamStrides[4]; // 255: stream not used
    uint8_t padding[8];
};
static_assert(sizeof(ComputePipelineKey) == 40);
ComputePipelineKey MakeComputePipelineKey();
struct ComputePipelineKeyLess
{
    bool operator()(const ComputePipelineKey& a, const ComputePipelineKey& b) const;
};
} // namespace metal

using MetalPipelineCache = GfxDoubleCache<metal::PipeKey, host::metal::RenderPipelineState, GfxGenericHash<metal::PipeKey>, MemCmpEqualTo<metal::PipeKey>>;

enum : uint32_t
{
    kMetalPatchTriangle = 1,
    kMetalPatchQuad = 2,
};
enum : uint8_t
{
    kMetalFillSolid = 0,
    kMetalFillWireframe = 1,
    kMetalFillSolidWithWireframe = 2,
};

struct MetalProgramHeader
{
    uint32_t magic = kMetalProgramMagic, nameOffset = 36, version = 2, sourceOffset = 0;
    uint32_t partitionMode = 0, windingOrder = 0, maxTessellationFactor = 0, patchesPerThreadgroup = 0, tessellationBufferBase = 0;
};

class GpuProgramMetal : public GpuProgram
{
public:
    GpuProgramMetal() = default;
    ~GpuProgramMetal() override;

    // Kind 1 for type 23, else 2; not supported when the unremapped function cannot be made.
    void CreateFromShaderLabSource(int32_t type, const char* entry, const char* source, size_t length);
    // For the device's own programs: kind 1 vertex, any other fragment; the flag is left alone.
    bool CreateFromSource(int32_t programKind, const char* source, size_t length, const char* entry);
    // The function compiled with the remap word, made on first request; failures are retried.
    host::metal::Function* GetFunction(uint64_t remap);
    bool IsVertex() const { return programKind == 1; }
    bool HasSource() const { return !source.empty(); }

    std::string label;
    MetalProgramHeader header;
    uint32_t factorStepFunction = 0;
    uint32_t patchType = 0; // kMetalPatch*
    // How a tessellated program's patches are filled: kMetalFill*.
    uint8_t fillMode = 0;
    int32_t patchControlPointCount = -1;
    uint32_t controlPointStride = 0, patchDataStride = 0;
    std::string source, entryName;
    host::metal::Ref<host::metal::Function> patchKernel;
    int32_t programKind = 0;
    MetalPipelineCache pipelines; // vertex programs only

private:
    void Store(int32_t programKind, const char* entry, const char* source, size_t length);
    // Pipelines of several vertex programs made on several threads share a fragment program.
    std::mutex m_FunctionLock;
    std::unordered_map<uint64_t, host::metal::Ref<host::metal::Function>> m_Functions;
};

// The program for a type-23 or type-24 envelope of `size` bytes; an envelope that is too short
// or names its entry outside itself gives a program without source marked not supported.
GpuProgramMetal* CreateMetalGpuProgram(int32_t type, const uint8_t* envelope, size_t size);

// A library for the source with the remap defines in front when the word remaps; null when
// nothing could be compiled. The caller owns the reference.
host::metal::Library* CompileMetalLibrary(const char* source, size_t length, uint64_t remap);
host::metal::Function* GetMetalFunction(host::metal::Library& library, const char* name);

// A new pipeline state for the key and the pass format its id names (the caller owns the
// reference), or null when refused.
host::metal::RenderPipelineState* NewRenderPipelineStateObject(host::metal::Device& device, const metal::PipeKey& key, const MetalRenderPassFormatKey& format);

// The attributes and buffer layouts of a program's input channels in a declaration's layout,
// for a render pipeline's vertex input or a kernel's stage input: a used stream of stride 0 is
// constant, any other steps by `perElementStep`. False, with a message, for a channel outside
// the tables.
bool LayOutChannelInputs(host::metal::VertexLayoutTables& tables, const GpuProgram& program, const VertexChannelsInfo& layout, uint32_t bufferBase,
                         const uint8_t (&streamStrides)[4], uint32_t perElementStep);

// Engine vertex format and dimension to the framework's vertex format; -1 outside the table.
int32_t MetalVertexFormat(uint8_t format, uint8_t dimension);
// A shader attribute type to a vertex format: the vertex-attribute list, or the stage-input list.
uint32_t MetalVertexFormatOfDataType(uint32_t dataType, bool stageInput);
// Bytes of a stage-input attribute of the type, a power of two; 0 outside the table.
uint32_t MetalDataTypeSize(uint32_t dataType);

class VertexDeclarationMetal : public VertexDeclaration
{
public:
    explicit VertexDeclarationMetal(const VertexChannelsInfo& layout) : VertexDeclaration(layout), channels(layout) {}
    VertexChannelsInfo channels;
};

class VertexDeclarationCacheMetal : public OwningVertexDeclarationCache<VertexDeclarationMetal>
{
public:
    using OwningVertexDeclarationCache::OwningVertexDeclarationCache;
};
