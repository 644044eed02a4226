#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Tests/Fixtures/MetalPositionPrograms.h"

using namespace host::metal;

namespace
{
class MetalDrawsTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        ASSERT_TRUE(MakeDevice());
        color = metal->CreateRenderColorSurface(CreateTextureID(), 4, 4, 1, 1, 2, 0, 0);
        RenderTargetSetup setup{};
        setup.color[0] = color;
        setup.colorCount = 1;
        metal->SetRenderTargets(setup);
        MakeMetalPositionPrograms(*metal, programs);
        VertexChannelsInfo layout{};
        layout.channels[0] = {0, 0, 0, 3};
        declaration = metal->GetVertexDeclaration(layout);
        const float vertices[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        vertexBuffer = MakeBuffer(sizeof(vertices), 1, vertices);
        const uint16_t indices[8] = {0, 1, 2, 0, 2, 3, 0, 1};
        indexBuffer = MakeBuffer(sizeof(indices), 2, indices);
        metal->SetRasterState(metal->CreateRasterState(GfxRasterState{}));
        metal->SetDepthState(metal->CreateDepthState(GfxDepthState{}));
        metal->SetBlendState(metal->CreateBlendState(GfxBlendState{}));
    }
    GfxBuffer* MakeBuffer(uint32_t size, uint32_t target, const void* data)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        GfxBuffer* buffer = metal->CreateBuffer(desc);
        metal->UpdateBuffer(buffer, data, size);
        buffers.push_back(buffer);
        return buffer;
    }
    // The position programs, the vertex program with the parameters of the table.
    void InstallWithVertexParameters(const GpuProgramParamTable& table)
    {
        GpuProgram* installed[6] = {nullptr, programs[0], programs[1]};
        const GpuProgramParameters* params[6] = {nullptr, reinterpret_cast<const GpuProgramParameters*>(&table)};
        metal->SetShadersThreadable(installed, params, nullptr);
    }
    // Vertex parameters of one eye-index buffer at index 2.
    static GpuProgramParamTable EyeIndexTable()
    {
        GpuProgramParamTable table;
        table.constantBuffers = {NamedConstantBuffer("VexalStereoEyeIndex", 16, 2)};
        FinalizeParameterTable(table);
        return table;
    }
    void Install()
    {
        GpuProgram* installed[6] = {nullptr, programs[0], programs[1]};
        const GpuProgramParameters* params[6] = {};
        metal->SetShadersThreadable(installed, params, nullptr);
    }
    void Draw(uint32_t topology, uint32_t indexCount, uint32_t instances = 1, bool indexed = true)
    {
        GfxDrawArgs draw;
        draw.topology = topology;
        draw.indexCount = indexCount;
        draw.vertexCount = 4;
        draw.instanceCount = instances;
        GfxBuffer* streams[1] = {vertexBuffer};
        const uint32_t strides[1] = {12};
        metal->DrawBuffers(indexed ? indexBuffer : nullptr, 2, streams, strides, 1, &draw, 1, declaration);
    }
    std::vector<RecordedCommand> Run()
    {
        Ref<CommandBuffer> buffer = metal->GetContext().currentCommandBuffer;
        metal->FlushCommandsAndWait(WaitCompleted);
        return buffer ? buffer->RecordedCommands() : std::vector<RecordedCommand>{};
    }
    static std::vector<const RecordedCommand*> All(const std::vector<RecordedCommand>& commands, const std::string& name) { return AllCommands(commands, name); }
    static std::vector<float> Floats(const RecordedCommand& draw, uint32_t index, size_t count)
    {
        const auto& binding = draw.state.buffers[0].at(index);
        std::vector<float> out(count);
        std::memcpy(out.data(), static_cast<uint8_t*>(static_cast<Buffer*>(binding.object.Get())->contents()) + binding.offset, count * 4);
        return out;
    }
    void TearDown() override
    {
        if (metal != nullptr)
        {
            for (GfxBuffer* b : buffers)
                metal->DeleteBuffer(b);
            for (GpuProgram* p : programs)
                metal->DestroyGpuProgram(p);
            metal->DestroyRenderSurface(&color);
        }
        MetalDeviceTest::TearDown();
    }
    RenderSurfaceBase* color = nullptr;
    GpuProgram* programs[2] = {};
    VertexDeclaration* declaration = nullptr;
    GfxBuffer *vertexBuffer = nullptr, *indexBuffer = nullptr;
    std::vector<GfxBuffer*> buffers;
};

TEST_F(MetalDrawsTest, TwoEqualDrawsSetThePipelineAndStateOnce)
{
    Install();
    Draw(0, 6);
    Draw(0, 6);
    const std::vector<RecordedCommand> commands = Run();
    EXPECT_EQ(All(commands, "setRenderPipelineState").size(), 1u);
    EXPECT_EQ(All(commands, "cullMode").size(), 1u);
    EXPECT_EQ(All(commands, "stencilReferenceValue").size(), 1u);
    const std::vector<const RecordedCommand*> draws = All(commands, "drawIndexedPrimitives");
    ASSERT_EQ(draws.size(), 2u);
    // The stream sits past the program's own buffers (none here), at index 0.
    ASSERT_EQ(draws[0]->state.buffers[0].count(0), 1u);
    EXPECT_EQ(metal->GetFrameStats().drawCalls, 2u);
    EXPECT_EQ(metal->GetFrameStats().triangles, 4u);
}

TEST_F(MetalDrawsTest, QuadsCountTrianglesAndAZeroInstanceCountDrawsOnce)
{
    Install();
    Draw(2, 8, 0);
    Draw(2, 8, 0, false); // no index buffer: four vertices
    metal->DrawProceduralIndexed(indexBuffer, 0, 6, 0);
    metal->DrawProceduralIndexed(nullptr, 0, 6, 1); // nothing without indices
    const std::vector<RecordedCommand> commands = Run();
    const std::vector<const RecordedCommand*> indexed = All(commands, "drawIndexedPrimitives");
    const std::vector<const RecordedCommand*> plain = All(commands, "drawPrimitives");
    ASSERT_EQ(indexed.size(), 2u);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(indexed[0]->args[0], 3); // triangles
    EXPECT_EQ(plain[0]->args[0], 3);
    EXPECT_EQ(indexed[1]->args[1], 6);
    EXPECT_EQ(indexed[1]->args[4], 1); // one instance
    // 8 quad indices are 4 triangles; 4 quad vertices 2; the procedural draw 2 more.
    EXPECT_EQ(metal->GetFrameStats().triangles, 8u);
    EXPECT_EQ(metal->GetFrameStats().vertices, 8u);
    EXPECT_EQ(MetalPrimitiveCount(1, 1), 0u);
    EXPECT_EQ(MetalPrimitiveCount(4, 0), 0u);
    EXPECT_EQ(MetalPrimitiveCount(3, 7), 3u);
    // Triangles, strip, quads, lines, line strip, points: the framework's type and the count of 10.
    const uint32_t types[6] = {3, 4, 3, 1, 2, 0}, counts[6] = {3, 8, 4, 5, 9, 10};
    for (uint32_t topology = 0; topology < 6; ++topology)
    {
        EXPECT_EQ(MetalPrimitiveType(topology), types[topology]) << topology;
        EXPECT_EQ(MetalPrimitiveCount(topology, 10), counts[topology]) << topology;
    }
}

TEST_F(MetalDrawsTest, WithoutADeclarationOrAPipelineNothingIsDrawnOrCounted)
{
    Install();
    GfxDrawArgs draw;
    draw.indexCount = 6;
    metal->DrawBuffers(indexBuffer, 2, &vertexBuffer, nullptr, 1, &draw, 1, nullptr);
    // No fragment program: no pipeline.
    GpuProgram* onlyVertex[6] = {nullptr, programs[0]};
    const GpuProgramParameters* params[6] = {};
    metal->SetShadersThreadable(onlyVertex, params, nullptr);
    Draw(0, 6);
    const std::vector<RecordedCommand> commands = Run();
    EXPECT_TRUE(All(commands, "drawIndexedPrimitives").empty());
    EXPECT_EQ(metal->GetFrameStats().drawCalls, 0u);
}

TEST_F(MetalDrawsTest, BindingsFlushAsOffsetsSinglesOrOneRange)
{
    metal->EnsureRenderPass();
    Ref<Buffer> a = Ref<Buffer>::Adopt(Gpu().newBufferWithLength(256, 0));
    Ref<Buffer> b = Ref<Buffer>::Adopt(Gpu().newBufferWithLength(256, 0));
    for (bool offsetSetter : {true, false})
    {
        GetGraphicsCaps().metal.hasSetVertexBufferOffset = offsetSetter;
        metal->InvalidateState();
        metal->SetBufferBinding(kMetalStageVertex, 2, a.Get(), 0, true);
        metal->SetBufferBinding(kMetalStageVertex, 2, a.Get(), 64, false); // offset only: flushed at once
    }
    metal->SetBufferBinding(kMetalStageVertex, 3, a.Get(), 0, false);
    metal->SetBufferBinding(kMetalStageVertex, 5, b.Get(), 16, false);
    metal->SetBufferBinding(kMetalStageVertex, 4, b.Get(), 32, false);
    metal->FlushBufferBindings(kMetalStageVertex, kMetalStageFragment);
    // Past the 31 slots: refused with one message.
    EXPECT_FALSE(metal->SetBufferBinding(kMetalStageFragment, 31, a.Get(), 0, true));
    EXPECT_FALSE(metal->SetBufferBinding(kMetalStageFragment, 40, a.Get(), 0, true));
    const std::vector<RecordedCommand> commands = Run();
    const std::vector<const RecordedCommand*> offsets = All(commands, "setVertexBufferOffset");
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[0]->args, (std::vector<int64_t>{2, 64}));
    const std::vector<const RecordedCommand*> singles = All(commands, "setVertexBuffer");
    ASSERT_EQ(singles.size(), 3u); // two first bindings, then the offset without the setter
    EXPECT_EQ(singles[2]->args, (std::vector<int64_t>{2, 64}));
    const std::vector<const RecordedCommand*> ranges = All(commands, "setVertexBuffers");
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0]->args, (std::vector<int64_t>{3, 3, 0, 32, 16}));
    int messages = 0;
    for (const std::string& text : ConsoleTexts())
        messages += text.rfind("Metal: buffer index", 0) == 0 ? 1 : 0;
    EXPECT_EQ(messages, 1);
}

TEST_F(MetalDrawsTest, WindingFollowsOddScaleInvertedProjectionAndUserBackface)
{
    Install();
    struct Case
    {
        bool oddNegative, invert, userBackface;
        int64_t winding; // 1 counter-clockwise
    };
    const Case cases[] = {{false, false, false, 0}, {true, false, false, 1}, {true, false, true, 0}, {true, true, false, 0}, {false, true, false, 1}, {false, false, true, 1}};
    for (const Case& c : cases)
    {
        metal->InvalidateState(); // which also turns user backface off
        metal->SetOddNegativeScale(c.oddNegative);
        metal->SetInvertProjectionMatrix(c.invert);
        metal->SetUserBackfaceMode(c.userBackface);
        MetalPipelineInfo info;
        ASSERT_TRUE(metal->ApplyRenderEncoderState(declaration, nullptr, 0, false, info));
    }
    const std::vector<RecordedCommand> commands = Run();
    const std::vector<const RecordedCommand*> windings = All(commands, "frontFacingWinding");
    ASSERT_EQ(windings.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(windings[i]->args[0], cases[i].winding) << i;

    // Inside one encoder a flip of the projection or a new global bias alone sets the raster
    // state again at the next draw.
    metal->SetInvertProjectionMatrix(false);
    MetalPipelineInfo info;
    ASSERT_TRUE(metal->ApplyRenderEncoderState(declaration, nullptr, 0, false, info));
    metal->SetInvertProjectionMatrix(true);
    ASSERT_TRUE(metal->ApplyRenderEncoderState(declaration, nullptr, 0, false, info));
    metal->SetGlobalDepthBias(2.0f, 0.0f);
    ASSERT_TRUE(metal->ApplyRenderEncoderState(declaration, nullptr, 0, false, info));
    const std::vector<RecordedCommand> again = Run();
    const std::vector<const RecordedCommand*> flipped = All(again, "frontFacingWinding");
    ASSERT_EQ(flipped.size(), 3u);
    EXPECT_EQ(flipped[0]->args[0], 0);
    EXPECT_EQ(flipped[1]->args[0], 1);
    const std::vector<const RecordedCommand*> biases = All(again, "depthBias");
    ASSERT_EQ(biases.size(), 3u);
    EXPECT_EQ(biases[2]->args[0], -2000);
    metal->SetInvertProjectionMatrix(false);
}
TEST_F(MetalDrawsTest, IndirectArgumentsAreReadInsideTheirBufferOrByTheGpu)
{
    Install();
    // Vertex count, instance count, first vertex; then a second set at 12.
    const uint32_t words[6] = {6, 2, 1, 3, 1, 0};
    GfxBuffer* arguments = MakeComputeBuffer(*metal, 77, words, sizeof(words));
    buffers.push_back(arguments);
    GetGraphicsCaps().metal.hasIndirectDraws = false;
    metal->DrawNullGeometryIndirect(0, 77, 0);
    metal->DrawNullGeometryIndirect(0, 77, 12);
    metal->DrawNullGeometryIndirect(0, 77, 13); // one byte past: the third word would end at 25
    metal->DrawNullGeometryIndirect(0, 78, 0);  // no such buffer
    // Procedural indexed draws leave their index count to the GPU even without indirect draws.
    metal->DrawProceduralIndexedIndirect(indexBuffer, 1, 77, 0);
    metal->DrawProceduralIndexedIndirect(nullptr, 1, 77, 0);
    metal->DrawProceduralIndexedIndirect(indexBuffer, 1, 78, 0);
    GetGraphicsCaps().metal.hasIndirectDraws = true;
    metal->DrawNullGeometryIndirect(0, 77, 0);
    const std::vector<RecordedCommand> commands = Run();
    const std::vector<const RecordedCommand*> draws = All(commands, "drawPrimitives");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->args, (std::vector<int64_t>{3, 1, 6, 2}));
    EXPECT_EQ(draws[1]->args, (std::vector<int64_t>{3, 0, 3, 1}));
    EXPECT_TRUE(ConsoleHas("Metal: indirect arguments at offset 13 lie outside their buffer of 24 bytes; the draw is skipped\n"));
    const std::vector<const RecordedCommand*> gpu = All(commands, "drawPrimitivesIndirect");
    ASSERT_EQ(gpu.size(), 1u);
    EXPECT_EQ(gpu[0]->args[0], 3);
    // Past the buffer's four-byte counter.
    EXPECT_EQ(gpu[0]->args[1], int64_t(static_cast<BufferMetal*>(arguments)->allocation.offset) + 4);
    const std::vector<const RecordedCommand*> procedural = All(commands, "drawIndexedPrimitivesIndirect");
    ASSERT_EQ(procedural.size(), 1u);
    // A strip of 16-bit indices from the index buffer's start.
    EXPECT_EQ(procedural[0]->args, (std::vector<int64_t>{4, 0, int64_t(static_cast<BufferMetal*>(indexBuffer)->allocation.offset),
                                                         int64_t(static_cast<BufferMetal*>(arguments)->allocation.offset) + 4}));
}

TEST_F(MetalDrawsTest, EachDrawKeepsItsWorldMatrixColourAndInstanceInfo)
{
    ScopedPropertyNames names;
    // "VGlobals": the world matrix at 0 and "_Color" at 64; the draw call info after it.
    GpuProgramParamTable table;
    table.constantBuffers = {NamedConstantBuffer("VGlobals", 80, 0), NamedConstantBuffer("VexalDrawCallInfo", 16, 1)};
    AddMatrixParam(table, "vexal_ObjectToWorld", 0, 0, kGpuValueFloat, 4, 4, 0, -1, 0, nullptr);
    AddVectorParam(table, "_Color", 64, 0, kGpuValueFloat, 4, 0, -1, nullptr);
    FinalizeParameterTable(table);
    // The value buffer by hand: no loose values; _Color (position 0, one element) in VGlobals;
    // an empty section for the draw call info; no textures, buffers or samplers.
    std::vector<uint32_t> words = {0xFFFF, 1u << 16 | 0};
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    for (float f : colour)
    {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        words.push_back(w);
    }
    words.insert(words.end(), {0xFFFF, 0xFFFF, 0, 0xFFFFFFFFu, 0});
    GpuProgram* installed[6] = {nullptr, programs[0], programs[1]};
    const GpuProgramParameters* params[6] = {nullptr, reinterpret_cast<const GpuProgramParameters*>(&table)};
    const uint8_t* values[6] = {nullptr, reinterpret_cast<const uint8_t*>(words.data())};
    metal->SetShadersThreadable(installed, params, values);
    EXPECT_EQ(metal->GetBuiltinMatrixSlot(0).stageMask, 1);

    Matrix4x4f world = Matrix4x4f::identity;
    world.GetPtr()[12] = 5; // a translation by 5 in x
    metal->SetWorldMatrix(world);
    Draw(0, 3, 0, false);
    world.GetPtr()[12] = 7;
    metal->SetWorldMatrix(world);
    Draw(0, 3, 3, false);
    const float newColour[4] = {1, 0, 0, 1};
    metal->UpdateConstantBuffer(MakeConstantBufferKey(uint32_t(ResolveFastPropertyName("VGlobals").index), 80), nullptr, 0); // nothing
    std::vector<uint8_t> whole(80, 0);
    std::memcpy(whole.data(), world.GetPtr(), 64);
    std::memcpy(whole.data() + 64, newColour, 16);
    metal->UpdateConstantBuffer(MakeConstantBufferKey(uint32_t(ResolveFastPropertyName("VGlobals").index), 80), whole.data(), 80);
    Draw(0, 3, 1, false);

    const std::vector<RecordedCommand> commands = Run();
    std::vector<const RecordedCommand*> draws;
    for (const RecordedCommand& c : commands)
        if (c.name == "drawPrimitives")
            draws.push_back(&c);
    ASSERT_EQ(draws.size(), 3u);
    const float x[3] = {5, 7, 7};
    const float* colours[3] = {colour, colour, newColour};
    for (size_t i = 0; i < 3; ++i)
    {
        const std::vector<float> globals = Floats(*draws[i], 0, 20);
        EXPECT_EQ(globals[0], 1.0f) << i;
        EXPECT_EQ(globals[12], x[i]) << i;
        EXPECT_EQ(std::vector<float>(globals.begin() + 16, globals.end()), std::vector<float>(colours[i], colours[i] + 4)) << i;
    }
    // Instance count 0 is drawn as one; the stream follows the program's two buffers.
    uint32_t info[4];
    std::memcpy(info, Floats(*draws[0], 1, 4).data(), 16);
    EXPECT_EQ(std::vector<uint32_t>(info, info + 4), (std::vector<uint32_t>{0, 1, 0, 0}));
    std::memcpy(info, Floats(*draws[1], 1, 4).data(), 16);
    EXPECT_EQ(info[1], 3u);
    EXPECT_EQ(draws[0]->state.buffers[0].count(2), 1u);
}

TEST_F(MetalDrawsTest, TheEyeIndexIsWrittenAndGroupFourBoundAlone)
{
    ScopedPropertyNames names;
    const GpuProgramParamTable table = EyeIndexTable();
    InstallWithVertexParameters(table);
    const MetalConstantBufferSet& set = metal->GetConstantBuffers();
    ASSERT_GE(set.stereoEyeIndexEntry, 0);
    for (const auto& [eye, index] : std::vector<std::pair<int32_t, uint32_t>>{{1, 1}, {kStereoEyeNone, 0}, {0, 0}})
    {
        metal->StereoSelectEye(eye, true);
        uint32_t written = 99;
        std::memcpy(&written, set.EntryData(set.stereoEyeIndexEntry), 4);
        EXPECT_EQ(written, index) << eye;
        EXPECT_EQ(set.Group(4).state, kMetalGroupBound) << eye;
    }
    EXPECT_EQ(metal->GetBufferBindings().stages[kMetalStageVertex].buffers[2], set.Group(4).allocation.buffer.Get());
}
} // namespace

namespace
{
// The eye index each draw saw in its eye buffer (vertex buffer 2).
uint32_t EyeIndexOf(const RecordedCommand& draw)
{
    const auto& binding = draw.state.buffers[0].at(2);
    uint32_t eye = 99;
    std::memcpy(&eye, static_cast<uint8_t*>(static_cast<Buffer*>(binding.object.Get())->contents()) + binding.offset, 4);
    return eye;
}

// Indirect draws cannot double a GPU-read instance count: multi-pass and instanced stereo both
// draw once per eye the mask allows, each pass with its own eye index; draws without streams
// double their instances in instanced stereo instead.
TEST_F(MetalDrawsTest, IndirectDrawsMakeOnePassPerAllowedEye)
{
    ScopedPropertyNames names;
    const GpuProgramParamTable table = EyeIndexTable();
    const uint32_t words[4] = {3, 1, 0, 0};
    GfxBuffer* arguments = MakeComputeBuffer(*metal, 77, words, sizeof(words));
    buffers.push_back(arguments);
    GetGraphicsCaps().metal.hasIndirectDraws = true;
    struct Case
    {
        int32_t mode, mask;
        std::vector<uint32_t> eyes;
    };
    for (const Case& c : {Case{0, 3, {0}}, Case{1, 3, {0, 1}}, Case{2, 3, {0, 1}}, Case{1, 1, {0}}, Case{1, 2, {1}}})
    {
        metal->SetSinglePassStereo(c.mode);
        metal->SetActiveStereoEye(c.mask);
        InstallWithVertexParameters(table);
        metal->DrawNullGeometryIndirect(0, 77, 0);
        const std::vector<RecordedCommand> commands = Run();
        std::vector<uint32_t> eyes;
        for (const RecordedCommand* draw : All(commands, "drawPrimitivesIndirect"))
            eyes.push_back(EyeIndexOf(*draw));
        EXPECT_EQ(eyes, c.eyes) << c.mode << " " << c.mask;
        metal->SetSinglePassStereo(0);
    }
    metal->SetActiveStereoEye(3);
    for (const auto& [mode, draws, instances] : std::vector<std::tuple<int32_t, size_t, int64_t>>{{1, 2, 1}, {2, 1, 2}})
    {
        metal->SetSinglePassStereo(mode);
        InstallWithVertexParameters(table);
        metal->DrawNullGeometry(0, 3, 1);
        const std::vector<RecordedCommand> commands = Run();
        const std::vector<const RecordedCommand*> found = All(commands, "drawPrimitives");
        ASSERT_EQ(found.size(), draws) << mode;
        EXPECT_EQ(found[0]->args[3], instances) << mode;
        metal->SetSinglePassStereo(0);
    }
}
} // namespace

namespace
{
// A triangle patch of three control points (a float3 each, 16 bytes) with one float4 of patch
// data, and its kernel.
const char kPatchSource[] = "struct CP { float3 pos [[attribute(0)]]; };\n"
                            "struct PatchIn { float4 colour [[attribute(1)]]; patch_control_point<CP> points; };\n"
                            "[[patch(triangle, 3)]] vertex float4 domain(PatchIn p [[stage_in]], patch_control_point<CP> cp) { return 0; }\n"
                            "kernel void patchKernel() {}\n";

class MetalTessellationTest : public MetalDrawsTest
{
protected:
    void SetUp() override
    {
        MetalDrawsTest::SetUp();
        GetGraphicsCaps().metal.isFamily3v2 = true;
        const std::vector<uint8_t> envelope = MetalProgramEnvelope("domain", kPatchSource);
        GpuProgramCreateInfo info;
        info.channelMask = 1;
        info.channelBindings[0] = 0;
        info.code = envelope.data();
        info.codeSize = envelope.size();
        patch = static_cast<GpuProgramMetal*>(metal->CreateGpuProgram(23, nullptr, &info));
        ASSERT_NE(patch, nullptr);
        GpuProgram* installed[6] = {nullptr, patch, programs[1]};
        const GpuProgramParameters* params[6] = {};
        metal->SetShadersThreadable(installed, params, nullptr);
    }
    void TearDown() override
    {
        if (metal != nullptr && patch != nullptr)
            metal->DestroyGpuProgram(patch);
        MetalDrawsTest::TearDown();
    }
    // Six indices: two patches.
    std::vector<RecordedCommand> DrawTwoPatches(uint32_t instances)
    {
        Draw(0, 6, instances);
        return FlushAndCollectCommands(*metal);
    }
    GpuProgramMetal* patch = nullptr;
};

TEST_F(MetalTessellationTest, TheKernelWritesThePatchesTheRenderEncoderDraws)
{
    ASSERT_TRUE(patch->patchKernel);
    const std::vector<RecordedCommand> commands = DrawTwoPatches(3);
    const std::vector<const RecordedCommand*> dispatches = All(commands, "dispatchThreadgroups");
    ASSERT_EQ(dispatches.size(), 1u);
    // Ten patches a group of 3 x 10 threads: one group per instance row.
    EXPECT_EQ(dispatches[0]->args, (std::vector<int64_t>{1, 3, 1, 30, 1, 1}));
    const std::vector<const RecordedCommand*> regions = All(commands, "setStageInRegion");
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0]->args, (std::vector<int64_t>{0, 0, 0, 6, 3, 1}));
    const std::vector<const RecordedCommand*> patches = All(commands, "drawPatches");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0]->args, (std::vector<int64_t>{3, 0, 6, 0, 1, 0}));
    EXPECT_EQ(patches[0]->state.values.at("tessellationFactorScale"), 1000);
    // Per-patch factors: 2 patches x 3 instances x 8 bytes, no instance stride.
    const std::vector<const RecordedCommand*> factors = All(commands, "setTessellationFactorBuffer");
    ASSERT_EQ(factors.size(), 1u);
    EXPECT_EQ(factors[0]->args[1], 0);
    // The patches read the kernel's outputs: control points at the first vertex buffer, the
    // patch data at the next, where the kernel wrote them.
    const BoundState& kernel = dispatches[0]->state;
    const BoundState& render = patches[0]->state;
    ASSERT_TRUE(kernel.buffers[0].count(0) && kernel.buffers[0].count(1)) << kernel.buffers[0].size();
    ASSERT_TRUE(render.buffers[0].count(0) && render.buffers[0].count(1)) << render.buffers[0].size();
    EXPECT_EQ(kernel.buffers[0].at(0).object.Get(), render.buffers[0].at(0).object.Get());
    EXPECT_EQ(kernel.buffers[0].at(0).offset, render.buffers[0].at(0).offset);
    EXPECT_EQ(kernel.buffers[0].at(1).offset, render.buffers[0].at(1).offset);
    // Then the factors (2), the patch parameters (3), the indices (4) and the stream as stage
    // input (5).
    ASSERT_TRUE(kernel.buffers[0].count(3) && kernel.buffers[0].count(4) && kernel.buffers[0].count(5));
    EXPECT_EQ(kernel.buffers[0].at(4).object.Get(), static_cast<BufferMetal*>(indexBuffer)->allocation.buffer.Get());
    const auto& parameters = kernel.buffers[0].at(3);
    uint32_t patchCount = 0;
    uint16_t pointCount = 0;
    std::memcpy(&patchCount, static_cast<uint8_t*>(static_cast<Buffer*>(parameters.object.Get())->contents()) + parameters.offset, 4);
    std::memcpy(&pointCount, static_cast<uint8_t*>(static_cast<Buffer*>(parameters.object.Get())->contents()) + parameters.offset + 4, 2);
    EXPECT_EQ(patchCount, 2u);
    EXPECT_EQ(pointCount, 3u);
    EXPECT_EQ(kernel.buffers[0].at(5).object.Get(), static_cast<BufferMetal*>(vertexBuffer)->allocation.buffer.Get());
    EXPECT_EQ(All(commands, "drawIndexedPrimitives").size(), 0u);
    EXPECT_EQ(metal->GetFrameStats().drawCalls, 1u);
    EXPECT_EQ(metal->GetFrameStats().triangles, 6u);
}

// The kernel reads the draw's vertex stream as stage input: the position channel at the first
// buffer after its own, one thread per index when the draw is indexed (the indices just before
// the stream), per vertex otherwise; the kernel's label names the pipeline.
TEST_F(MetalTessellationTest, TheKernelPipelineReadsTheStreamAsStageInput)
{
    GetGraphicsCaps().metal.hasSetLabel = true;
    metal->SetGpuProgramName(patch, "Patches");
    struct Case
    {
        bool indexed;
        uint32_t streamBuffer, stepFunction, indexBufferIndex;
    };
    for (const Case& c : {Case{true, 5, kStepFunctionThreadPositionInGridXIndexed, 4}, Case{false, 4, kStepFunctionThreadPositionInGridX, 0}})
    {
        Draw(0, 6, 1, c.indexed);
        const std::vector<RecordedCommand> commands = FlushAndCollectCommands(*metal);
        const std::vector<const RecordedCommand*> dispatches = All(commands, "dispatchThreadgroups");
        ASSERT_EQ(dispatches.size(), 1u) << c.indexed;
        const auto* kernel = dynamic_cast<const ComputePipelineState*>(dispatches[0]->state.pipelineState.Get());
        ASSERT_NE(kernel, nullptr) << c.indexed;
        ASSERT_TRUE(kernel->HasStageInput()) << c.indexed;
        EXPECT_EQ(kernel->label(), "Patches");
        const StageInputSettings& input = kernel->StageInput();
        constexpr uint32_t kFloat3 = 30;
        EXPECT_EQ(input.attributes[0].format, kFloat3) << c.indexed;
        EXPECT_EQ(input.attributes[0].offset, 0u) << c.indexed;
        EXPECT_EQ(input.attributes[0].bufferIndex, c.streamBuffer) << c.indexed;
        EXPECT_EQ(input.layouts[c.streamBuffer].stride, 12u) << c.indexed;
        EXPECT_EQ(input.layouts[c.streamBuffer].stepFunction, c.stepFunction) << c.indexed;
        EXPECT_EQ(input.layouts[c.streamBuffer].stepRate, 1u) << c.indexed;
        EXPECT_EQ(input.indexType, kIndexTypeUInt16) << c.indexed;
        EXPECT_EQ(input.indexBufferIndex, c.indexBufferIndex) << c.indexed;
    }
}

// Before compute pipeline descriptors the kernel is made from its function alone.
TEST_F(MetalTessellationTest, WithoutComputePipelineDescriptorsTheKernelHasNoStageInput)
{
    GetGraphicsCaps().metal.hasComputePipelineDescriptor = false;
    Draw(0, 6, 1);
    const std::vector<RecordedCommand> commands = FlushAndCollectCommands(*metal);
    const std::vector<const RecordedCommand*> dispatches = All(commands, "dispatchThreadgroups");
    ASSERT_EQ(dispatches.size(), 1u);
    const auto* kernel = dynamic_cast<const ComputePipelineState*>(dispatches[0]->state.pipelineState.Get());
    ASSERT_NE(kernel, nullptr);
    EXPECT_FALSE(kernel->HasStageInput());
}

// Wireframe draws the patches as lines; solid with wireframe draws them twice, the second time
// as lines through another pipeline (the overlay's blend), and both go back to solid after.
TEST_F(MetalTessellationTest, FillModesDrawLinesOrASecondOverlayPass)
{
    struct Case
    {
        uint8_t fillMode;
        std::vector<int64_t> fills;
    };
    for (const Case& c : {Case{kMetalFillSolid, {0}}, Case{kMetalFillWireframe, {1}}, Case{kMetalFillSolidWithWireframe, {0, 1}}})
    {
        patch->fillMode = c.fillMode;
        metal->SetShadersThreadable(std::array<GpuProgram*, 6>{nullptr, patch, programs[1]}.data(), std::array<const GpuProgramParameters*, 6>{}.data(), nullptr);
        const std::vector<RecordedCommand> commands = DrawTwoPatches(1);
        std::vector<int64_t> fills;
        std::set<const Object*> pipelines;
        for (const RecordedCommand* draw : All(commands, "drawPatches"))
        {
            fills.push_back(draw->state.values.count("triangleFillMode") ? draw->state.values.at("triangleFillMode") : 0);
            pipelines.insert(draw->state.pipelineState.Get());
        }
        EXPECT_EQ(fills, c.fills) << int(c.fillMode);
        EXPECT_EQ(pipelines.size(), c.fills.size()) << int(c.fillMode);
        EXPECT_FALSE(metal->GetWireframe()) << int(c.fillMode);
        EXPECT_EQ(metal->GetCurrentBlendState()->desc.targets[0].srcColor, 1) << "the blend state is restored";
        const std::vector<const RecordedCommand*> fillCalls = All(commands, "triangleFillMode");
        ASSERT_FALSE(fillCalls.empty());
        EXPECT_EQ(fillCalls.back()->args[0], 0) << int(c.fillMode);
    }
}
} // namespace

namespace
{
// Three draws: the first and the last with the position programs, the middle one with a
// material that has no vertex layout (its state cannot be applied). Each draw's per-draw block
// holds its number + 1 and goes to vertex buffer 5; the last draw has an odd negative scale.
TEST_F(MetalDrawsTest, ABatchDrawsEachDrawWithItsOwnRecordsAndPassesOverOneItCannotDraw)
{
    Install();
    MetalBatchMaterial material;
    material.vertexProgram = programs[0];
    material.fragmentProgram = programs[1];
    material.declaration = declaration;
    material.streams[0] = vertexBuffer;
    material.strides[0] = 12;
    material.streamCount = 1;
    material.indexBuffer = indexBuffer;
    MetalBatchMaterial broken = material;
    broken.declaration = nullptr;

    MetalDrawBatch batch;
    batch.materials = {material, broken, material};
    batch.draws.resize(3);
    for (MetalBatchDraw& draw : batch.draws)
    {
        draw.flags = kMetalBatchDrawNextMaterial;
        draw.rangeCount = 1;
    }
    batch.draws[2].flags |= kMetalBatchDrawOddNegativeScale;
    batch.ranges.resize(3);
    for (size_t i = 0; i < 3; ++i)
        batch.ranges[i].indexCount = i == 0 ? 6 : i == 1 ? 8
                                                         : 3;
    batch.perDrawSize = 16;
    for (uint8_t block = 1; block <= 3; ++block)
        batch.perDrawData.insert(batch.perDrawData.end(), 16, block);
    batch.bindings = (1u << 25) | (5u << 4);
    metal->DrawBuffersBatched(batch);

    const std::vector<RecordedCommand> commands = Run();
    const std::vector<const RecordedCommand*> draws = All(commands, "drawIndexedPrimitives");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->args[1], 6);
    EXPECT_EQ(draws[1]->args[1], 3) << "the last draw's own range";
    const auto block = [](const RecordedCommand& draw) {
        const auto& binding = draw.state.buffers[0].at(5);
        return std::vector<uint8_t>(static_cast<uint8_t*>(static_cast<Buffer*>(binding.object.Get())->contents()) + binding.offset,
                                    static_cast<uint8_t*>(static_cast<Buffer*>(binding.object.Get())->contents()) + binding.offset + 16);
    };
    EXPECT_EQ(block(*draws[0]), std::vector<uint8_t>(16, 1));
    EXPECT_EQ(block(*draws[1]), std::vector<uint8_t>(16, 3)) << "the last draw's own block";
    EXPECT_EQ(draws[0]->state.values.at("frontFacingWinding"), 0);
    EXPECT_EQ(draws[1]->state.values.at("frontFacingWinding"), 1);
    EXPECT_EQ(metal->GetFrameStats().drawCalls, 2u);

    // Blocks the batch does not hold skip it whole.
    batch.perDrawData.resize(20);
    metal->DrawBuffersBatched(batch);
    const std::vector<RecordedCommand> refused = Run();
    EXPECT_TRUE(All(refused, "drawIndexedPrimitives").empty());
    EXPECT_TRUE(ConsoleHas("Metal: a batch of 3 draws has no room for its per-draw data; the batch is skipped\n"));
}
} // namespace

namespace
{
// A viewport or scissor set inside a pass reaches the open encoder at once, in the target's
// device rows (the back buffer's run top down); disabling the scissor opens it to the whole
// target; a forced cull mode is set again at the next draw.
TEST_F(MetalDrawsTest, ViewportScissorAndForcedCullReachTheOpenEncoder)
{
    Install();
    Draw(0, 6);
    color->isBackBuffer = 1;
    metal->SetViewport(RectInt{0, 1, 2, 1});
    EXPECT_EQ(metal->GetViewport(), (RectInt{0, 1, 2, 1}));
    metal->SetScissorRect(RectInt{1, 0, 3, 1});
    color->isBackBuffer = 0;
    metal->SetForceCullMode(0);
    Draw(0, 6);
    metal->DisableScissor();
    EXPECT_FALSE(metal->IsScissorEnabled());
    const std::vector<RecordedCommand> commands = Run();
    const std::vector<const RecordedCommand*> draws = All(commands, "drawIndexedPrimitives");
    ASSERT_EQ(draws.size(), 2u);
    const auto& second = draws[1]->state.values;
    // Row 1 of a 4-row target counted from the bottom is row 2 from the top.
    EXPECT_EQ(second.at("viewport.y"), 2);
    EXPECT_EQ(second.at("viewport.height"), 1);
    EXPECT_EQ(second.at("scissor.y"), 3);
    EXPECT_EQ(second.at("scissor.width"), 3);
    EXPECT_EQ(second.at("cullMode"), 0);
    EXPECT_EQ(All(commands, "cullMode").size(), 2u);
    const std::vector<const RecordedCommand*> scissors = All(commands, "setScissorRect");
    ASSERT_FALSE(scissors.empty());
    EXPECT_EQ(scissors.back()->args, (std::vector<int64_t>{0, 0, 4, 4})) << "the whole target after DisableScissor";
}
} // namespace
