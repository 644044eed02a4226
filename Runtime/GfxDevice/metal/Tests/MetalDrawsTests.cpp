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
    void Install()
    {
        GpuProgram* installed[6] = {programs[0], programs[1]};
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
    static std::vector<const RecordedCommand*> All(const std::vector<RecordedCommand>& commands, const std::string& name)
    {
        std::vector<const RecordedCommand*> found;
        for (const RecordedCommand& c : commands)
            if (c.name == name)
                found.push_back(&c);
        return found;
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
}

TEST_F(MetalDrawsTest, WithoutADeclarationOrAPipelineNothingIsDrawnOrCounted)
{
    Install();
    GfxDrawArgs draw;
    draw.indexCount = 6;
    metal->DrawBuffers(indexBuffer, 2, &vertexBuffer, nullptr, 1, &draw, 1, nullptr);
    // No fragment program: no pipeline.
    GpuProgram* onlyVertex[6] = {programs[0]};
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
}
TEST_F(MetalDrawsTest, IndirectArgumentsAreReadInsideTheirBufferOrByTheGpu)
{
    Install();
    // Vertex count, instance count, first vertex; then a second set at 12.
    const uint32_t words[6] = {6, 2, 1, 3, 1, 0};
    GfxBufferDesc desc;
    desc.size = sizeof(words);
    desc.target = 0x10; // a compute buffer
    desc.computeBufferId = 77;
    GfxBuffer* arguments = metal->CreateBuffer(desc);
    metal->UpdateBuffer(arguments, words, sizeof(words));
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
} // namespace
