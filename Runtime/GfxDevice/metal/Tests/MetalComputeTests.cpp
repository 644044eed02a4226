#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

using namespace host::metal;

namespace
{
// The source text, then the threadgroup size as three words.
std::vector<uint8_t> ComputeCode(const std::string& source, uint32_t x, uint32_t y, uint32_t z)
{
    std::vector<uint8_t> code(source.begin(), source.end());
    const uint32_t threads[3] = {x, y, z};
    code.insert(code.end(), reinterpret_cast<const uint8_t*>(threads), reinterpret_cast<const uint8_t*>(threads) + 12);
    return code;
}
const char kKernel[] = "kernel void computeMain(uint3 id [[thread_position_in_grid]]) {}\n";

class MetalComputeTest : public MetalDeviceTest
{
protected:
    GfxComputeProgram* Make(const std::string& source, uint32_t x, uint32_t y, uint32_t z)
    {
        const std::vector<uint8_t> code = ComputeCode(source, x, y, z);
        return metal->CreateComputeProgram(code.data(), uint32_t(code.size()));
    }
    // Every command of the current and the early command buffer, after the GPU ran them.
    std::vector<RecordedCommand> Run() { return FlushAndCollectCommands(*metal); }
    static std::vector<const RecordedCommand*> All(const std::vector<RecordedCommand>& commands, const std::string& name) { return AllCommands(commands, name); }
};

TEST_F(MetalComputeTest, ProgramsComeFromComputeMainWithTheirThreadgroupChecked)
{
    DeviceProfile profile;
    profile.maxThreadsPerThreadgroup = 1024;
    ASSERT_TRUE(MakeDevice(profile));
    GfxComputeProgram* large = Make(kKernel, 32, 32, 2);
    ASSERT_NE(large, nullptr) << "still made";
    EXPECT_TRUE(ConsoleHas("Metal: Compute shader () has 2048 threads in a threadgroup which is more than the supported max of 1024 in this device\n"));
    EXPECT_EQ(Make("kernel void other() {}\n", 1, 1, 1), nullptr);
    EXPECT_TRUE(ConsoleHas("Metal: Failed to get shader entry point\n"));
    EXPECT_EQ(Make("struct Nothing {};\n", 1, 1, 1), nullptr);
    EXPECT_TRUE(ConsoleHas("Metal: Failed to create compute library\n"));
    const uint8_t tooShort[8] = {};
    EXPECT_EQ(metal->CreateComputeProgram(tooShort, sizeof(tooShort)), nullptr);

    GfxComputeProgram* small = Make(kKernel, 8, 8, 1);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(metal->GetComputePipelineCount(), 2u);
    metal->DestroyComputeProgram(&large);
    EXPECT_EQ(large, nullptr);
    EXPECT_EQ(metal->GetComputePipelineCount(), 1u) << "its pipeline leaves the map";
    metal->DestroyComputeProgram(&small);
    EXPECT_EQ(metal->GetComputePipelineCount(), 0u);
}

TEST_F(MetalComputeTest, EachDispatchEndsItsEncoderAndIndirectCountsAreReadInsideTheBuffer)
{
    ASSERT_TRUE(MakeDevice());
    GfxComputeProgram* program = Make(kKernel, 8, 8, 1);
    ASSERT_NE(program, nullptr);
    const uint32_t words[6] = {0, 0, 0, 2, 3, 1};
    GfxBuffer* arguments = MakeComputeBuffer(*metal, 55, words, sizeof(words));

    metal->SetComputeProgram(program);
    metal->DispatchComputeProgram(program, 4, 2, 1);
    metal->DispatchComputeProgram(program, 1, 1, 1);
    GetGraphicsCaps().metal.hasIndirectDraws = false;
    metal->DispatchComputeProgramIndirect(program, 55, 0);  // all zero: nothing
    metal->DispatchComputeProgramIndirect(program, 55, 12); // (2, 3, 1)
    metal->DispatchComputeProgramIndirect(program, 55, 16); // the third count would end past the buffer
    metal->DispatchComputeProgramIndirect(program, 56, 0);  // no such buffer
    GetGraphicsCaps().metal.hasIndirectDraws = true;
    metal->DispatchComputeProgramIndirect(program, 55, 12);
    const std::vector<RecordedCommand> commands = Run();
    const std::vector<const RecordedCommand*> dispatches = All(commands, "dispatchThreadgroups");
    // The first on the encoder the program opened, the rest on the early buffer's.
    std::vector<std::vector<int64_t>> groups;
    for (const RecordedCommand* d : dispatches)
        groups.push_back(d->args);
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<std::vector<int64_t>>{{1, 1, 1, 8, 8, 1}, {2, 3, 1, 8, 8, 1}, {4, 2, 1, 8, 8, 1}}));
    // Every dispatch ran on an encoder of its own, which got the state anew (the skipped ones too).
    EXPECT_EQ(All(commands, "setComputePipelineState").size(), 6u);
    const std::vector<const RecordedCommand*> gpu = All(commands, "dispatchThreadgroupsWithIndirectBuffer");
    ASSERT_EQ(gpu.size(), 1u);
    EXPECT_EQ(gpu[0]->args[0], int64_t(static_cast<BufferMetal*>(arguments)->allocation.offset) + 4 + 12) << "past the counter word";
    EXPECT_TRUE(ConsoleHas("Metal: indirect arguments at offset 16 lie outside their buffer of 24 bytes; the dispatch is skipped\n"));
    metal->DeleteBuffer(arguments);
    metal->DestroyComputeProgram(&program);
}

// The dispatch reads its arguments when the GPU runs it: a write after it in the same frame
// must go to a fresh region, not over the counts the dispatch is still to read.
TEST_F(MetalComputeTest, AnIndirectDispatchKeepsItsArgumentsFromLaterWrites)
{
    ASSERT_TRUE(MakeDevice());
    GfxComputeProgram* program = Make(kKernel, 8, 8, 1);
    ASSERT_NE(program, nullptr);
    const uint32_t words[3] = {2, 3, 1};
    MetalFrameCounter = 1;
    GfxBuffer* arguments = MakeComputeBuffer(*metal, 57, words, sizeof(words));
    MetalFrameCounter = 8;
    MetalCompletedFrame = 7; // the upload's frame is long done
    metal->SetComputeProgram(program);
    metal->DispatchComputeProgramIndirect(program, 57, 0);
    ASSERT_TRUE(metal->GetContext().currentCommandBuffer);
    const std::vector<RecordedCommand> recorded = metal->GetContext().currentCommandBuffer->RecordedCommands();
    const std::vector<const RecordedCommand*> dispatch = All(recorded, "dispatchThreadgroupsWithIndirectBuffer");
    ASSERT_EQ(dispatch.size(), 1u);
    ASSERT_FALSE(dispatch[0]->objects.empty());
    const Ref<Object> read = dispatch[0]->objects[0];
    const uint32_t zero[3] = {0, 0, 0};
    metal->SetComputeBufferData(57, zero, sizeof(zero), 0);
    auto* buffer = static_cast<BufferMetal*>(arguments);
    EXPECT_NE(static_cast<Object*>(buffer->allocation.buffer.Get()), read.Get()) << "the write moved to a fresh region";
    uint32_t seen[3] = {};
    std::memcpy(seen, static_cast<const uint8_t*>(static_cast<Buffer*>(read.Get())->contents()) + 4, sizeof(seen));
    EXPECT_EQ(std::vector<uint32_t>(seen, seen + 3), (std::vector<uint32_t>{2, 3, 1}));
    Run();
    metal->DeleteBuffer(arguments);
    metal->DestroyComputeProgram(&program);
}

// A function that is no kernel makes no pipeline: the error is printed once, and the refusal is
// kept for the key, so the next look-up answers null without trying again.
TEST_F(MetalComputeTest, ARefusedPipelineIsReportedAndKeptForItsKey)
{
    ASSERT_TRUE(MakeDevice());
    const char source[] = "vertex float4 notAKernel() { return 0; }\n";
    Ref<Library> library = Ref<Library>::Adopt(CompileMetalLibrary(source, sizeof(source) - 1, kMetalNoRemap));
    ASSERT_TRUE(library);
    Ref<Function> function = Ref<Function>::Adopt(GetMetalFunction(*library, "notAKernel"));
    ASSERT_TRUE(function);
    metal::ComputePipelineKey key = metal::MakeComputePipelineKey();
    key.function = function.Get();
    EXPECT_EQ(metal->GetOrCreateComputePipelineState(key), nullptr);
    const std::string message = "Metal: Error creating compute pipeline state: Compute pipeline state creation failed\nFunction is not set or is not a kernel function\n";
    EXPECT_TRUE(ConsoleHas(message));
    EXPECT_EQ(metal->GetComputePipelineCount(), 1u);
    EXPECT_EQ(metal->GetOrCreateComputePipelineState(key), nullptr);
    EXPECT_EQ(metal->GetComputePipelineCount(), 1u);
    const std::vector<std::string> texts = ConsoleTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), message), 1);
}

TEST_F(MetalComputeTest, RandomWriteSlotsHoldOneKindAndRefuseIndicesPastEight)
{
    ASSERT_TRUE(MakeDevice());
    EXPECT_FALSE(metal->HasActiveRandomWriteTarget());
    metal->SetRandomWriteTargetTexture(3, TextureID{12});
    metal->SetRandomWriteTargetBuffer(3, 77);
    EXPECT_EQ(metal->GetRandomWriteTexture(3).m_ID, 0);
    EXPECT_EQ(metal->GetRandomWriteBuffer(3), 77u);
    EXPECT_TRUE(metal->HasActiveRandomWriteTarget());
    metal->SetRandomWriteTargetTexture(8, TextureID{12});
    metal->SetRandomWriteTargetBuffer(-1, 5);
    EXPECT_EQ(metal->GetRandomWriteHighest(), 3);
    size_t warnings = 0;
    for (const CapturedWrite& w : writes)
        warnings += w.type == LogType_Warning && w.text.find("Random write target index out of bounds") != std::string::npos;
    EXPECT_EQ(warnings, 2u);
    metal->ClearRandomWriteTargets();
    EXPECT_FALSE(metal->HasActiveRandomWriteTarget());
}
} // namespace

namespace
{
// What the dispatch sees: a sampled texture id without a texture (the default one stands in),
// a buffer read at binding 2 and one written at 5, each at its region with the counter word;
// ids of no buffer are skipped, and without a program nothing is bound.
TEST_F(MetalComputeTest, ComputeResourcesAreBoundForTheDispatchAndWrittenBuffersMarked)
{
    ASSERT_TRUE(MakeDevice());
    GfxComputeArgs args;
    args.textures = {GfxComputeTexture{TextureID{0}, 1}, GfxComputeTexture{TextureID{7}, 3}};
    args.buffers = {GfxComputeBufferBind{55, 2}, GfxComputeBufferBind{99, 4}};
    args.targets = {GfxComputeWriteTarget{56, 5}};
    metal->UpdateComputeResources(&args); // no program yet
    EXPECT_FALSE(metal->GetContext().computeEncoder);

    GfxComputeProgram* program = Make(kKernel, 4, 1, 1);
    ASSERT_NE(program, nullptr);
    const uint32_t words[4] = {1, 2, 3, 4};
    auto* read = static_cast<BufferMetal*>(MakeComputeBuffer(*metal, 55, words, sizeof(words)));
    auto* written = static_cast<BufferMetal*>(MakeComputeBuffer(*metal, 56, words, sizeof(words)));
    metal->SetComputeProgram(program);
    metal->UpdateComputeResources(&args);
    metal->DispatchComputeProgram(program, 2, 1, 1);
    EXPECT_FALSE(read->writtenByGpu);
    EXPECT_TRUE(written->writtenByGpu);
    const std::vector<RecordedCommand> commands = Run();
    const std::vector<const RecordedCommand*> dispatches = All(commands, "dispatchThreadgroups");
    ASSERT_EQ(dispatches.size(), 1u);
    const BoundState& state = dispatches[0]->state;
    EXPECT_TRUE(state.pipelineState);
    // One range call binds 2 to 5; nothing is bound for the missing id at 4.
    ASSERT_TRUE(state.buffers[0].count(2) && state.buffers[0].count(5));
    EXPECT_TRUE(!state.buffers[0].count(4) || !state.buffers[0].at(4).object);
    EXPECT_EQ(state.buffers[0].at(2).object.Get(), read->allocation.buffer.Get());
    EXPECT_EQ(state.buffers[0].at(2).offset, read->allocation.offset);
    EXPECT_EQ(state.buffers[0].at(5).object.Get(), written->allocation.buffer.Get());
    ASSERT_EQ(state.textures[0].size(), 1u);
    EXPECT_TRUE(state.textures[0].count(3));
    EXPECT_TRUE(state.samplers[0].count(3));
    metal->DeleteBuffer(read);
    metal->DeleteBuffer(written);
    metal->DestroyComputeProgram(&program);
}
} // namespace

namespace
{
// Each dispatch ends its encoder: the next one, without a new SetComputeProgram, binds its
// resources again on the new encoder rather than trusting what the last encoder had.
TEST_F(MetalComputeTest, ASecondDispatchBindsItsResourcesOnItsOwnEncoder)
{
    ASSERT_TRUE(MakeDevice());
    GfxComputeProgram* program = Make(kKernel, 4, 1, 1);
    ASSERT_NE(program, nullptr);
    const uint32_t words[4] = {1, 2, 3, 4};
    auto* first = static_cast<BufferMetal*>(MakeComputeBuffer(*metal, 61, words, sizeof(words)));
    auto* second = static_cast<BufferMetal*>(MakeComputeBuffer(*metal, 62, words, sizeof(words)));
    metal->SetComputeProgram(program);
    GfxComputeArgs args;
    args.buffers = {GfxComputeBufferBind{61, 0}, GfxComputeBufferBind{62, 1}};
    metal->UpdateComputeResources(&args);
    metal->DispatchComputeProgram(program, 1, 1, 1);
    args.buffers = {GfxComputeBufferBind{61, 0}};
    metal->UpdateComputeResources(&args);
    metal->DispatchComputeProgram(program, 2, 1, 1);
    const std::vector<RecordedCommand> commands = Run();
    const std::vector<const RecordedCommand*> dispatches = All(commands, "dispatchThreadgroups");
    ASSERT_EQ(dispatches.size(), 2u);
    for (const RecordedCommand* d : dispatches)
    {
        const BoundState& state = d->state;
        EXPECT_TRUE(state.pipelineState) << d->args[0];
        ASSERT_TRUE(state.buffers[0].count(0)) << d->args[0];
        EXPECT_EQ(state.buffers[0].at(0).object.Get(), first->allocation.buffer.Get()) << d->args[0];
    }
    metal->DeleteBuffer(first);
    metal->DeleteBuffer(second);
    metal->DestroyComputeProgram(&program);
}

// Two constant buffers of a dispatch (the second unbound, bind point -1) and a third at index 0:
// the dispatch sees each bound buffer's bytes at its bind point on the compute stage.
TEST_F(MetalComputeTest, ComputeConstantBuffersAreBoundAtTheComputeStage)
{
    ASSERT_TRUE(MakeDevice());
    GfxComputeProgram* program = Make(kKernel, 4, 1, 1);
    ASSERT_NE(program, nullptr);
    std::vector<uint8_t> data(96);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i + 1);
    const uint32_t sizes[3] = {16, 32, 48};
    const uint32_t offsets[3] = {0, 16, 48};
    const int32_t bindings[3] = {3, -1, 0};
    metal->SetComputeProgram(program);
    metal->UpdateComputeConstantBuffers(0, nullptr, 0, data.data(), sizes, offsets, bindings); // nothing
    metal->UpdateComputeConstantBuffers(3, nullptr, 0, data.data(), sizes, offsets, bindings);
    EXPECT_EQ(metal->GetConstantBuffers().Entries().size(), 2u) << "the unbound one is not registered";
    GfxComputeArgs args;
    metal->UpdateComputeResources(&args);
    metal->DispatchComputeProgram(program, 1, 1, 1);
    const std::vector<RecordedCommand> commands = Run();
    const std::vector<const RecordedCommand*> dispatches = All(commands, "dispatchThreadgroups");
    ASSERT_EQ(dispatches.size(), 1u);
    const auto& bound = dispatches[0]->state.buffers[0];
    const auto bytesAt = [&](uint32_t index, size_t size) {
        const auto& binding = bound.at(index);
        const uint8_t* at = static_cast<const uint8_t*>(static_cast<Buffer*>(binding.object.Get())->contents()) + binding.offset;
        return std::vector<uint8_t>(at, at + size);
    };
    ASSERT_TRUE(bound.count(3) && bound.count(0));
    EXPECT_EQ(bytesAt(3, 16), std::vector<uint8_t>(data.begin(), data.begin() + 16));
    EXPECT_EQ(bytesAt(0, 48), std::vector<uint8_t>(data.begin() + 48, data.end()));
    EXPECT_EQ(bound.at(3).offset % 64, 0u);
    EXPECT_FALSE(bound.count(1) && bound.at(1).object) << "index 1 holds nothing";
    metal->DestroyComputeProgram(&program);
}
} // namespace
