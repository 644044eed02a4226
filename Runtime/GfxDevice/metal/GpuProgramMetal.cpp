#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalFrame.h"
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

using namespace host::metal;

namespace metal
{
PipeKey MakePipeKey()
{
    PipeKey key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    return key;
}

ComputePipelineKey MakeComputePipelineKey()
{
    ComputePipelineKey key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    return key;
}

bool ComputePipelineKeyLess::operator()(const ComputePipelineKey& a, const ComputePipelineKey& b) const { return LessByWordsFromLast(&a, &b, 5); }
} // namespace metal

// ---- Programs ----

GpuProgramMetal::~GpuProgramMetal()
{
    pipelines.ForEach([](const metal::PipeKey&, RenderPipelineState* state) { state->Release(); });
    pipelines.Clear();
}

void GpuProgramMetal::Store(int32_t kindValue, const char* entry, const char* text, size_t length)
{
    kind = programKind = kindValue;
    source.assign(text, length);
    entryName = entry;
}

void GpuProgramMetal::CreateFromShaderLabSource(int32_t type, const char* entry, const char* text, size_t length)
{
    Store(type == 23 ? 1 : 2, entry, text, length);
    if (GetFunction(kMetalNoRemap) == nullptr)
        notSupported = true;
}

bool GpuProgramMetal::CreateFromSource(int32_t programKindValue, const char* text, size_t length, const char* entry)
{
    Store(programKindValue == 1 ? 1 : 2, entry, text, length);
    return GetFunction(kMetalNoRemap) != nullptr;
}

Function* GpuProgramMetal::GetFunction(uint64_t remap)
{
    std::lock_guard<std::mutex> lock(m_FunctionLock);
    if (auto found = m_Functions.find(remap); found != m_Functions.end())
        return found->second.Get();
    Ref<Library> library = Ref<Library>::Adopt(CompileMetalLibrary(source.data(), source.size(), remap));
    if (!library)
        return nullptr;
    Ref<Function> function = Ref<Function>::Adopt(GetMetalFunction(*library, entryName.c_str()));
    if (!function)
        return nullptr;
    m_Functions.emplace(remap, function);
    if (IsVertex() && GetGraphicsCaps().metal.isFamily3v2 && function->patchType() != 0)
    {
        patchType = function->patchType();
        patchControlPointCount = function->patchControlPointCount();
        if (header.patchesPerThreadgroup == 0)
            header.patchesPerThreadgroup = patchControlPointCount > 0 ? 32u / uint32_t(patchControlPointCount) : 0u;
        if (header.maxTessellationFactor == 0)
            header.maxTessellationFactor = 64;
        else if (header.maxTessellationFactor % 2 != 0)
            header.maxTessellationFactor += 1;
        if (Function* kernel = library->newFunctionWithName("patchKernel"))
        {
            patchKernel = Ref<Function>::Adopt(kernel);
            factorStepFunction = 1;
        }
    }
    return function.Get();
}

namespace
{
uint32_t ReadWord(const uint8_t* bytes, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

GpuProgramMetal* RefuseEnvelope(GpuProgramMetal* program, const char* why, size_t size)
{
    PrintfConsole("Metal: shader program envelope of %zu bytes refused: %s\n", size, why);
    program->notSupported = true;
    return program;
}
} // namespace

GpuProgramMetal* CreateMetalGpuProgram(int32_t type, const uint8_t* envelope, size_t size)
{
    GpuProgramMetal* program = VX_NEW(GpuProgramMetal, kMemGfxDevice);
    program->kind = program->programKind = type == 23 ? 1 : 2;
    if (size == 0 || envelope == nullptr)
        return program;
    if (size < 4)
        return RefuseEnvelope(program, "shorter than its header", size);
    MetalProgramHeader header;
    if (ReadWord(envelope, 0) == kMetalProgramMagic)
    {
        if (size < 32)
            return RefuseEnvelope(program, "shorter than its header", size);
        header.nameOffset = ReadWord(envelope, 4);
        header.version = ReadWord(envelope, 8);
        header.sourceOffset = ReadWord(envelope, 12);
        header.partitionMode = ReadWord(envelope, 16);
        header.windingOrder = ReadWord(envelope, 20);
        header.maxTessellationFactor = ReadWord(envelope, 24);
        header.patchesPerThreadgroup = ReadWord(envelope, 28);
        if (header.version >= 2)
        {
            if (size < 36)
                return RefuseEnvelope(program, "shorter than its header", size);
            header.tessellationBufferBase = ReadWord(envelope, 32);
        }
        else
            header.tessellationBufferBase = 0;
    }
    else
    {
        header.sourceOffset = ReadWord(envelope, 0);
        header.nameOffset = 4;
        header.version = 0;
    }
    if (header.sourceOffset >= size)
        return program;
    // The entry name must end inside the envelope.
    if (header.nameOffset >= size)
        return RefuseEnvelope(program, "the entry name lies outside it", size);
    const char* name = reinterpret_cast<const char*>(envelope) + header.nameOffset;
    if (std::memchr(name, 0, size - header.nameOffset) == nullptr)
        return RefuseEnvelope(program, "the entry name has no end", size);
    program->header = header;
    program->CreateFromShaderLabSource(type, name, reinterpret_cast<const char*>(envelope) + header.sourceOffset, size - header.sourceOffset);
    return program;
}

Library* CompileMetalLibrary(const char* source, size_t length, uint64_t remap)
{
    Device* device = GetMetalDevice();
    if (device == nullptr || source == nullptr)
        return nullptr;
    const std::string_view text(source, length);
    CompileOptions options;
    options.setFastMathEnabled(text.find("VEXAL_DISABLE_FASTMATH") == std::string_view::npos);
    std::string librarySource;
    if (remap != kMetalNoRemap)
    {
        int v[16];
        for (int k = 0; k < 8; ++k)
        {
            v[k] = int((remap >> (4 * k)) & 0xF);
            v[8 + k] = int((remap >> (32 + 4 * k)) & 0xF);
        }
        const core::string prefix = Format("#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}", v[0], v[1], v[2], v[3], v[4],
                                           v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]);
        librarySource = std::string(prefix.c_str()) + "\n" + std::string(text.substr(0, std::min(text.find('\0'), text.size())));
    }
    else
        librarySource.assign(text);
    std::string error;
    Library* library = device->newLibraryWithSource(librarySource, options, &error);
    if (!error.empty())
    {
        PrintfConsole("%s\n%s\n\n", error.c_str(), "");
        PrintConsoleLines(librarySource.c_str());
    }
    return library;
}

Function* GetMetalFunction(Library& library, const char* name)
{
    Function* function = library.newFunctionWithName(name);
    if (function == nullptr)
        PrintfConsole("Metal: Failed to get shader entry point '%s'\n", name);
    return function;
}

// ---- Pipelines ----

int32_t MetalVertexFormat(uint8_t format, uint8_t dimensionByte)
{
    // Per engine format, dimensions 1 to 4; 0 is the framework's invalid format.
    static const uint8_t kTable[13][4] = {
        {28, 29, 30, 31},
        {0, 25, 26, 27},
        {0, 7, 8, 9},
        {0, 7, 8, 9},
        {0, 10, 11, 12},
        {0, 19, 20, 21},
        {0, 22, 23, 24},
        {0, 1, 2, 3},
        {0, 4, 5, 6},
        {0, 13, 14, 15},
        {0, 16, 17, 18},
        {36, 37, 38, 39},
        {32, 33, 34, 35},
    };
    const uint8_t dimension = dimensionByte & 0xF;
    if (format > 12 || dimension < 1 || dimension > 4)
        return -1;
    return kTable[format][dimension - 1];
}

uint32_t MetalVertexFormatOfDataType(uint32_t t, bool stageInput)
{
    auto in = [t](uint32_t first, uint32_t last) { return t >= first && t <= last; };
    if (in(3, 6))
        return 28 + (t - 3); // Float..Float4
    if (in(17, 19))
        return 25 + (t - 17); // Half2..Half4
    if (in(29, 32))
        return 32 + (t - 29); // Int..Int4
    if (in(33, 36))
        return 36 + (t - 33); // UInt..UInt4
    if (in(42, 44))
        return 13 + (t - 42); // UShort2..UShort4
    if (in(50, 52))
        return 1 + (t - 50); // UChar2..UChar4
    if (!stageInput)
        return 0;
    switch (t)
    {
        case 16: return 53; // Half
        case 37: return 50; // Short
        case 41: return 49; // UShort
        case 45: return 46; // Char
        case 49: return 45; // UChar
        default: break;
    }
    if (in(38, 40))
        return 16 + (t - 38); // Short2..Short4
    if (in(46, 48))
        return 4 + (t - 46); // Char2..Char4
    return 0;
}

uint32_t MetalDataTypeSize(uint32_t t)
{
    auto in = [t](uint32_t first, uint32_t last) { return t >= first && t <= last; };
    uint32_t component = 0, count = 0;
    if (in(3, 6))
        component = 4, count = t - 2;
    else if (in(7, 15)) // float2x2 .. float4x4: columns x rows
        component = 4, count = ((t - 7) / 3 + 2) * ((t - 7) % 3 + 2);
    else if (in(16, 19))
        component = 2, count = t - 15;
    else if (in(20, 28))
        component = 2, count = ((t - 20) / 3 + 2) * ((t - 20) % 3 + 2);
    else if (in(29, 36))
        component = 4, count = (t - 29) % 4 + 1;
    else if (in(37, 44))
        component = 2, count = (t - 37) % 4 + 1;
    else if (in(45, 52))
        component = 1, count = (t - 45) % 4 + 1;
    else if (t == 53)
        component = 1, count = 1;
    uint32_t size = component * count, power = 1;
    if (size == 0)
        return 0;
    while (power < size)
        power <<= 1;
    return power;
}

namespace
{
// Engine blend factors in their table order, as framework factors.
constexpr uint32_t kBlendFactors[11] = {0, 1, 6, 2, 7, 4, 3, 8, 9, 10, 5};
constexpr uint8_t kBlendOperationCount = 36;

uint32_t BlendOperation(uint8_t op) { return op <= 4 ? op : 0; }

bool IsDefaultBlend(const GfxRenderTargetBlend& b)
{
    return b.writeMask == 15 && b.srcColor == 1 && b.srcAlpha == 1 && b.dstColor == 0 && b.dstAlpha == 0 && b.colorOp == 0 && b.alphaOp == 0;
}

bool BlendInTables(const GfxRenderTargetBlend& b)
{
    const uint8_t factors[4] = {b.srcColor, b.dstColor, b.srcAlpha, b.dstAlpha};
    return std::all_of(std::begin(factors), std::end(factors), [](uint8_t f) { return f < std::size(kBlendFactors); }) &&
           b.colorOp < kBlendOperationCount && b.alphaOp < kBlendOperationCount;
}

// Lays out one kind of a patch function's inputs in one buffer; the stride of that buffer.
uint32_t LayOutStageInputs(VertexDescriptor& descriptor, const std::vector<VertexAttribute>& attributes, bool controlPoints, uint32_t buffer)
{
    uint32_t offset = 0, largest = 0;
    for (const VertexAttribute& a : attributes)
    {
        if ((controlPoints ? a.isPatchControlPointData : a.isPatchData) == false || a.attributeIndex >= descriptor.attributes.size())
            continue;
        const uint32_t size = MetalDataTypeSize(a.attributeType);
        if (size != 0)
            offset = (offset + size - 1) / size * size;
        descriptor.attributes[a.attributeIndex] = {MetalVertexFormatOfDataType(a.attributeType, true), offset, buffer};
        offset += size;
        largest = std::max(largest, size);
    }
    const uint32_t stride = largest != 0 ? (offset + largest - 1) / largest * largest : 0;
    if (stride != 0)
        descriptor.layouts[buffer] = {stride, controlPoints ? 4u : 3u, 1u};
    return stride;
}

// False (logged) when a channel the program reads is outside the format table or its buffer
// index is past the framework's tables.
} // namespace

bool LayOutChannelInputs(VertexLayoutTables& tables, const GpuProgram& program, const VertexChannelsInfo& layout, uint32_t bufferBase,
                         const uint8_t (&streamStrides)[4], uint32_t perElementStep)
{
    const uint32_t mask = uint32_t(program.channelMask);
    bool streamUsed[4] = {};
    for (int32_t c = 0; c < kGpuProgramVertexChannelCount && (mask >> c) != 0; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const VertexChannelsInfo::Channel& channel = layout.channels[c];
        const int32_t format = MetalVertexFormat(channel.format, channel.dimension);
        const uint32_t buffer = bufferBase + channel.stream;
        if (format < 0 || channel.stream > 3 || buffer >= tables.layouts.size())
        {
            PrintfConsole("Metal: vertex channel %d (format %d, dimension %d, stream %d) is outside the vertex tables; pipeline refused\n", c,
                          int(channel.format), int(channel.dimension & 0xF), int(channel.stream));
            return false;
        }
        const int32_t attribute = program.channelBindings[c];
        if (attribute < 0 || attribute >= int32_t(tables.attributes.size()))
            continue;
        tables.attributes[size_t(attribute)] = {uint32_t(format), channel.offset, buffer};
        streamUsed[channel.stream] = true;
    }
    for (uint32_t s = 0; s < 4; ++s)
    {
        const uint8_t stride = streamStrides[s];
        const uint32_t buffer = bufferBase + s;
        if (stride == 255 || !streamUsed[s] || buffer >= tables.layouts.size())
            continue;
        tables.layouts[buffer] = stride != 0 ? VertexLayoutTables::Layout{stride, perElementStep, 1} : VertexLayoutTables::Layout{16, 0, 0};
    }
    return true;
}

RenderPipelineState* NewRenderPipelineStateObject(Device& device, const metal::PipeKey& key, const MetalRenderPassFormatKey& format)
{
    if (key.vertexProgram == nullptr || key.fragmentProgram == nullptr)
        return nullptr;
    GpuProgramMetal& vertexProgram = *const_cast<GpuProgramMetal*>(key.vertexProgram);
    GpuProgramMetal& fragmentProgram = *const_cast<GpuProgramMetal*>(key.fragmentProgram);
    const GfxBlendState* blend = key.blendState != nullptr ? &key.blendState->desc : nullptr;
    Ref<RenderPipelineDescriptor> d = Ref<RenderPipelineDescriptor>::Adopt(new RenderPipelineDescriptor());
    d->depthAttachmentPixelFormat = format.words[8];
    d->stencilAttachmentPixelFormat = format.words[9];
    d->sampleCount = format.words[10] & 0xFF;
    d->alphaToCoverageEnabled = d->sampleCount >= 2 && blend != nullptr && blend->alphaToCoverage != 0;
    const uint32_t colorCount = std::min<uint32_t>(format.words[10] >> 8, 8);
    for (uint32_t i = 0; i < colorCount; ++i)
    {
        RenderPipelineColorAttachmentDescriptor attachment;
        attachment.pixelFormat = format.words[i];
        if (attachment.pixelFormat != 0 && blend != nullptr)
        {
            const GfxRenderTargetBlend& entry = blend->separateTargetBlend != 0 ? blend->targets[i] : blend->targets[0];
            if (!BlendInTables(entry))
            {
                PrintfConsole("Metal: blend state of target %u is outside the factor and operation tables; pipeline refused\n", i);
                return nullptr;
            }
            if (!IsDefaultBlend(entry))
            {
                if (IsMetalFormatBlendable(attachment.pixelFormat))
                {
                    attachment.blendingEnabled = true;
                    attachment.rgbBlendOperation = BlendOperation(entry.colorOp);
                    attachment.alphaBlendOperation = BlendOperation(entry.alphaOp);
                    attachment.sourceRGBBlendFactor = kBlendFactors[entry.srcColor];
                    attachment.sourceAlphaBlendFactor = kBlendFactors[entry.srcAlpha];
                    attachment.destinationRGBBlendFactor = kBlendFactors[entry.dstColor];
                    attachment.destinationAlphaBlendFactor = kBlendFactors[entry.dstAlpha];
                    attachment.writeMask = entry.writeMask;
                }
                else
                    PrintfConsole("Metal: Blending not supported for format %d\n", int(attachment.pixelFormat));
            }
        }
        d->colorAttachments[i] = attachment;
    }
    Function* vertexFunction = vertexProgram.GetFunction(kMetalNoRemap);
    d->vertexFunction = vertexFunction;
    d->fragmentFunction = fragmentProgram.GetFunction(key.remap);
    if (!fragmentProgram.label.empty())
        d->pipelineLabel = fragmentProgram.label;

    Ref<VertexDescriptor> vertexDescriptor = Ref<VertexDescriptor>::Adopt(VertexDescriptor::vertexDescriptor());
    if (key.tessellated != 0)
    {
        const std::vector<VertexAttribute> inputs = vertexFunction != nullptr ? vertexFunction->stageInputAttributes() : std::vector<VertexAttribute>();
        if (key.vertexBufferBase + 1u >= vertexDescriptor->layouts.size())
        {
            PrintfConsole("Metal: tessellation buffer index %d is past the vertex tables; pipeline refused\n", int(key.vertexBufferBase));
            return nullptr;
        }
        vertexProgram.controlPointStride = LayOutStageInputs(*vertexDescriptor, inputs, true, key.vertexBufferBase);
        vertexProgram.patchDataStride = LayOutStageInputs(*vertexDescriptor, inputs, false, key.vertexBufferBase + 1u);
    }
    else if (key.vertexDeclaration != nullptr)
    {
        if (!LayOutChannelInputs(*vertexDescriptor, vertexProgram, key.vertexDeclaration->channels, key.vertexBufferBase, key.streamStrides, kStepFunctionPerVertex))
            return nullptr;
    }
    else if (vertexFunction != nullptr)
    {
        const std::vector<VertexAttribute> attributes = vertexFunction->vertexAttributes();
        for (const VertexAttribute& a : attributes)
            if (a.attributeIndex < vertexDescriptor->attributes.size())
                vertexDescriptor->attributes[a.attributeIndex] = {MetalVertexFormatOfDataType(a.attributeType, false), 0, 0};
        if (!attributes.empty())
            vertexDescriptor->layouts[0] = {16, 0, 0};
    }
    d->vertexDescriptor = vertexDescriptor;
    if (key.tessellated != 0)
    {
        d->tessellationPartitionMode = vertexProgram.header.partitionMode;
        d->maxTessellationFactor = std::min<uint32_t>(vertexProgram.header.maxTessellationFactor, 16);
        d->tessellationFactorScaleEnabled = false;
        d->tessellationFactorFormat = 0;
        d->tessellationControlPointIndexType = 0;
        d->tessellationFactorStepFunction = vertexProgram.factorStepFunction;
        d->tessellationOutputWindingOrder = vertexProgram.header.windingOrder;
    }
    std::string description, reason;
    RenderPipelineState* state = device.newRenderPipelineStateWithDescriptor(*d, &description, &reason);
    if (state == nullptr)
    {
        const core::string message = Format("Metal: Error creating pipeline state (%s): %s\n%s", vertexProgram.label.c_str(), description.c_str(), reason.c_str());
        PrintfConsole("%s", message.c_str());
    }
    return state;
}

// ---- The device's pipelines ----

MetalRenderPassFormatKey GfxDeviceMetal::GetRenderPassFormat(uint16_t id) const
{
    return id < m_RenderPassFormatKeys.size() ? m_RenderPassFormatKeys[id] : MetalRenderPassFormatKey{};
}

RenderPipelineState* GfxDeviceMetal::GetOrCreateRenderPipelineState(const metal::PipeKey& key)
{
    if (key.vertexProgram == nullptr)
        return nullptr;
    auto& cache = const_cast<GpuProgramMetal*>(key.vertexProgram)->pipelines;
    return cache.FindOrCreate(key, [this](const metal::PipeKey& k) -> RenderPipelineState* {
        Device* device = GetMetalDevice();
        return device != nullptr ? NewRenderPipelineStateObject(*device, k, GetRenderPassFormat(k.renderPassFormatId)) : nullptr;
    });
}
