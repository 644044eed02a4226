#include <cstring>
#include <string>
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/metal/MetalCommandContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/Utilities/Word.h"

using namespace host::metal;

namespace
{
ComputeProgramMetal* AsComputeProgram(GfxComputeProgram* program) { return reinterpret_cast<ComputeProgramMetal*>(program); }
} // namespace

// ---- Random-write targets ----

void GfxDeviceMetalBase::SetRandomWriteTarget(int32_t index, TextureID texture, uint32_t buffer)
{
    if (index < 0 || index >= 8)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    // A slot holds one kind: setting one clears the other.
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = buffer;
}

void GfxDeviceMetalBase::SetRandomWriteTargetTexture(int32_t index, TextureID texture) { SetRandomWriteTarget(index, texture, 0); }
void GfxDeviceMetalBase::SetRandomWriteTargetBuffer(int32_t index, uint32_t buffer) { SetRandomWriteTarget(index, TextureID{}, buffer); }

void GfxDeviceMetal::BindRandomWriteTargets()
{
    for (int32_t s = 0; s <= m_RandomWriteHighest && s < 8; ++s)
    {
        if (m_RandomWriteTextures[s].m_ID != 0)
        {
            GfxTextureParam binding{};
            binding.textureID = uint32_t(m_RandomWriteTextures[s].m_ID);
            binding.unit = s;
            binding.samplerIndex = -1;
            SetTextures(kMetalStageFragment, 1, &binding);
        }
        else if (BufferMetal* buffer = m_RandomWriteBuffers[s] != 0 ? FindComputeBuffer(m_RandomWriteBuffers[s]) : nullptr; buffer != nullptr && buffer->allocation.buffer)
            SetBufferBinding(kMetalStageFragment, uint32_t(s), buffer->allocation.buffer.Get(), buffer->allocation.offset, false);
    }
}

// ---- Compute pipelines and programs ----

namespace
{
// The stage input of a tessellation kernel: the vertex program's channels read from the
// streams after `bufferBase`, one thread per (indexed) vertex; the indices sit just before.
// Null when a channel is outside the tables.
Ref<StageInputOutputDescriptor> MakeStageInput(const metal::ComputePipelineKey& key)
{
    Ref<StageInputOutputDescriptor> input = Ref<StageInputOutputDescriptor>::Adopt(StageInputOutputDescriptor::stageInputOutputDescriptor());
    const uint32_t step = key.indexType != 0 ? kStepFunctionThreadPositionInGridXIndexed : kStepFunctionThreadPositionInGridX;
    if (key.vertexDeclaration != nullptr &&
        !LayOutChannelInputs(*input, *key.stageInputProgram, key.vertexDeclaration->channels, key.bufferBase, key.streamStrides, step))
        return {};
    if (key.indexType != 0)
    {
        input->indexType = key.indexType == 4 ? kIndexTypeUInt32 : kIndexTypeUInt16;
        input->indexBufferIndex = uint32_t(key.bufferBase) - 1;
    }
    return input;
}
} // namespace

ComputePipelineState* GfxDeviceMetal::GetOrCreateComputePipelineState(const metal::ComputePipelineKey& key)
{
    if (auto found = m_ComputePipelines.find(key); found != m_ComputePipelines.end())
        return found->second.state.Get();
    Device* gpu = GetMetalDevice();
    const GraphicsCapsMetal& caps = GetGraphicsCaps().metal;
    Function* function = const_cast<Function*>(key.function);
    Ref<ComputePipelineDescriptor> descriptor = Ref<ComputePipelineDescriptor>::Adopt(new ComputePipelineDescriptor());
    descriptor->computeFunction = function;
    if (caps.hasSetLabel && function != nullptr && !function->label().empty())
        descriptor->setLabel(function->label());
    bool refused = false;
    if (key.stageInputProgram != nullptr)
    {
        descriptor->stageInputDescriptor = MakeStageInput(key);
        refused = !descriptor->stageInputDescriptor;
    }
    std::string description, reason;
    ComputePipelineEntry entry;
    if (gpu != nullptr && !refused)
        entry.state = Ref<ComputePipelineState>::Adopt(caps.hasComputePipelineDescriptor
                                                           ? gpu->newComputePipelineStateWithDescriptor(*descriptor, 0, &description, &reason)
                                                           : gpu->newComputePipelineStateWithFunction(function, &description, &reason));
    if (!entry.state && !refused)
        PrintfConsole("Metal: Error creating compute pipeline state: %s\n%s\n", description.c_str(), reason.c_str());
    if (key.stageInputProgram == nullptr)
        entry.function = Ref<Function>(function);
    ComputePipelineState* state = entry.state.Get();
    m_ComputePipelines.emplace(key, std::move(entry));
    return state;
}

GfxComputeProgram* GfxDeviceMetal::CreateComputeProgram(const uint8_t* code, uint32_t size)
{
    // The source, then three threadgroup sizes.
    if (!GetGraphicsCaps().SupportsComputeShaders() || code == nullptr || size < 12)
        return nullptr;
    Ref<Library> library = Ref<Library>::Adopt(CompileMetalLibrary(reinterpret_cast<const char*>(code), size - 12, kMetalNoRemap));
    if (!library)
    {
        PrintfConsole("Metal: Failed to create compute library\n");
        return nullptr;
    }
    Ref<Function> function = Ref<Function>::Adopt(GetMetalFunction(*library, "computeMain"));
    if (!function)
    {
        PrintfConsole("Metal: Failed to get shader entry point\n");
        return nullptr;
    }
    metal::ComputePipelineKey key = metal::MakeComputePipelineKey();
    key.function = function.Get();
    ComputePipelineState* state = GetOrCreateComputePipelineState(key);
    if (state == nullptr)
        return nullptr;
    auto* program = VX_NEW(ComputeProgramMetal, kMemGfxDevice);
    program->state = Ref<ComputePipelineState>(state);
    std::memcpy(program->threads, code + size - 12, 12);
    const int32_t threads = int32_t(program->threads[0] * program->threads[1] * program->threads[2]);
    if (threads > int32_t(state->maxTotalThreadsPerThreadgroup()))
        PrintfConsole("%s", Format("Metal: Compute shader (%s) has %d threads in a threadgroup which is more than the supported max of %d in this device\n", "",
                                   threads, int32_t(state->maxTotalThreadsPerThreadgroup()))
                                .c_str());
    return reinterpret_cast<GfxComputeProgram*>(program);
}

void GfxDeviceMetal::DestroyComputeProgram(GfxComputeProgram** reference)
{
    if (reference == nullptr || *reference == nullptr)
        return;
    ComputeProgramMetal* program = AsComputeProgram(*reference);
    for (auto it = m_ComputePipelines.begin(); it != m_ComputePipelines.end();)
        it = it->second.state.Get() == program->state.Get() ? m_ComputePipelines.erase(it) : std::next(it);
    if (m_CurrentCompute == program)
        m_CurrentCompute = nullptr;
    if (m_LastComputeState == program->state.Get())
        m_LastComputeState = nullptr;
    VX_DELETE(program, kMemGfxDevice);
    *reference = nullptr;
}

void GfxDeviceMetal::SetComputeProgram(GfxComputeProgram* program)
{
    if (program == nullptr)
        return;
    FinishPendingRenderTargetWork(false);
    EndComputeEncoder(m_Context);
    EnsureCommandBuffer(m_Context);
    GetComputeEncoder(m_Context);
    InvalidateState();
    m_CurrentCompute = AsComputeProgram(program);
    m_LastComputeState = nullptr;
}

ComputeCommandEncoder* GfxDeviceMetal::PrepareDispatch(ComputeProgramMetal& program)
{
    ComputeCommandEncoder* encoder = GetEarlyComputeEncoder(m_Context);
    if (encoder != nullptr && program.state.Get() != m_LastComputeState)
    {
        encoder->setComputePipelineState(program.state.Get());
        m_LastComputeState = program.state.Get();
    }
    return encoder;
}

void GfxDeviceMetal::FinishDispatch()
{
    EndComputeEncoder(m_Context);
    // The next dispatch's encoder has no state yet, and none of the buffers the table remembers.
    m_LastComputeState = nullptr;
    m_BufferBindings.stages[kMetalStageCompute] = MetalBufferBindings::Stage();
}

void GfxDeviceMetal::UpdateComputeConstantBuffers(int32_t count, const uint32_t*, uint32_t, const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                  const int32_t* bindings)
{
    if (count <= 0 || sizes == nullptr || offsets == nullptr || bindings == nullptr)
        return;
    // The dispatch's buffers replace the render programs' ones; the next pass registers those again.
    bool registered = false;
    for (int32_t i = 0; i < count; ++i)
    {
        if (bindings[i] < 0)
            continue;
        if (!registered)
            m_ConstantBuffers.BeginRegistration();
        registered = true;
        m_ConstantBuffers.Add(MakeConstantBufferKey(uint32_t(i), sizes[i]), kConstantBufferOrdinary, kMetalConstantStageCompute, bindings[i]);
    }
    if (!registered)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (bindings[i] >= 0 && data != nullptr)
            m_ConstantBuffers.WriteKey(GetConstantScratch(), MakeConstantBufferKey(uint32_t(i), sizes[i]), data + offsets[i], sizes[i]);
    m_ConstantBuffers.Bind(*this, false, true);
}

void GfxDeviceMetal::UpdateComputeResources(const GfxComputeArgs* args)
{
    if (m_CurrentCompute == nullptr || args == nullptr)
        return;
    EnsureCommandBuffer(m_Context);
    ComputeCommandEncoder* encoder = PrepareDispatch(*m_CurrentCompute);
    if (encoder == nullptr)
        return;
    // Textures to sample (each with the sampler of its own slot), then the texture targets with
    // the level they write.
    m_TextureBindings.ClearStages(kMetalStageCompute, kMetalStageCompute);
    for (const GfxComputeTexture& t : args->textures)
        if (t.texture.m_ID != 0)
            m_TextureBindings.SetStageTexture(kMetalStageCompute, t.unit, t.unit,
                                              -1, TextureIdInRange(t.texture, "UpdateComputeResources") ? FindTextureEntry(t.texture) : nullptr);
    constexpr uint32_t kTextureTarget = 0x80000000u;
    for (const GfxComputeWriteTarget& target : args->targets)
        if ((target.binding & kTextureTarget) != 0)
        {
            const TextureID id{int32_t(target.id)};
            m_TextureBindings.SetStageTexture(kMetalStageCompute, int32_t(target.binding & ~kTextureTarget), -1, target.mipLevel,
                                              TextureIdInRange(id, "UpdateComputeResources") ? FindTextureEntry(id) : nullptr);
        }
    m_TextureBindings.BindStageForCompute(kMetalStageCompute, *encoder);

    // Buffers at their region, so the shader sees the counter word ahead of the data.
    const int32_t frame = MetalFrameCounter.load(std::memory_order_relaxed);
    auto bind = [&](uint32_t id, uint32_t binding, bool written) {
        BufferMetal* buffer = FindComputeBuffer(id);
        if (buffer == nullptr || !buffer->allocation.buffer)
            return;
        buffer->allocation.frame = frame;
        SetBufferBinding(kMetalStageCompute, binding, buffer->allocation.buffer.Get(), buffer->allocation.offset, false);
        if (buffer->hasCounter)
            buffer->lastGpuCounterWriter = m_Context.currentCommandBuffer;
        if (written)
        {
            buffer->writtenByGpu = true;
            buffer->lastGpuWriter = m_Context.currentCommandBuffer;
        }
    };
    for (const GfxComputeBufferBind& b : args->buffers)
        bind(b.buffer, b.binding, false);
    for (const GfxComputeWriteTarget& target : args->targets)
        if ((target.binding & kTextureTarget) == 0)
            bind(target.id, target.binding, true);
    FlushBufferBindings(kMetalStageCompute, kMetalStageCompute);
}

void GfxDeviceMetal::DispatchComputeProgram(GfxComputeProgram* programHandle, int32_t x, int32_t y, int32_t z)
{
    ComputeProgramMetal* program = AsComputeProgram(programHandle);
    if (program == nullptr)
        return;
    if (ComputeCommandEncoder* encoder = PrepareDispatch(*program))
        encoder->dispatchThreadgroups({uint32_t(x), uint32_t(y), uint32_t(z)}, {program->threads[0], program->threads[1], program->threads[2]});
    FinishDispatch();
}

void GfxDeviceMetal::DispatchComputeProgramIndirect(GfxComputeProgram* programHandle, uint32_t argsBuffer, uint32_t argsOffset)
{
    ComputeProgramMetal* program = AsComputeProgram(programHandle);
    BufferMetal* arguments = program != nullptr ? FindComputeBuffer(argsBuffer) : nullptr;
    if (arguments == nullptr || !arguments->allocation.buffer)
        return;
    // The GPU reads the counts when it runs: a write before then must move the buffer.
    arguments->allocation.frame = MetalFrameCounter.load(std::memory_order_relaxed);
    ComputeCommandEncoder* encoder = PrepareDispatch(*program);
    const std::array<uint32_t, 3> threads = {program->threads[0], program->threads[1], program->threads[2]};
    if (encoder != nullptr && GetGraphicsCaps().metal.hasIndirectDraws)
        encoder->dispatchThreadgroupsWithIndirectBuffer(arguments->allocation.buffer.Get(), arguments->allocation.offset + arguments->headerSize + argsOffset, threads);
    else if (encoder != nullptr)
    {
        // Read on the CPU: the three counts must lie inside the buffer's data.
        const uint64_t dataSize = arguments->allocation.size > arguments->headerSize ? arguments->allocation.size - arguments->headerSize : 0;
        const uint8_t* data = arguments->Data();
        uint32_t groups[3] = {};
        if (data != nullptr && uint64_t(argsOffset) + sizeof(groups) <= dataSize)
            std::memcpy(groups, data + argsOffset, sizeof(groups));
        else
            PrintfConsole("Metal: indirect arguments at offset %u lie outside their buffer of %llu bytes; the dispatch is skipped\n", argsOffset,
                          static_cast<unsigned long long>(dataSize));
        if (groups[0] != 0 || groups[1] != 0 || groups[2] != 0)
            encoder->dispatchThreadgroups({groups[0], groups[1], groups[2]}, threads);
    }
    FinishDispatch();
}
