#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Tests/Fixtures/MetalPositionPrograms.h"

using namespace host::metal;

namespace
{
TEST(MetalConstantValues, HalvesRoundHalfTheLastBitUpAndKeepInfinitiesAndNaNs)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00},              // half of the last bit past the largest half
        {1.0f + 1.0f / 2048.0f, 0x3C01}, // exactly half a bit: up
        {1.0f + 1.0f / 4096.0f, 0x3C00}, // less than half: cut
        {std::ldexp(1.0f, -24), 0x0001}, // the smallest subnormal
        {std::ldexp(1.0f, -25), 0x0001}, // half of it rounds up
        {std::ldexp(1.0f, -26), 0x0000}, // a quarter is lost
        {std::ldexp(3.0f, -16), 0x0300}, // a subnormal: 3 x 2^-16 = 768 x 2^-24
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetalFloatToHalf(c.value), c.half) << c.value;
    const uint16_t nan = MetalFloatToHalf(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x100, 0);
}

TEST(MetalConstantValues, TypesConvertAsTheShaderReadsThem)
{
    const float values[3] = {2.5f, -3.7f, 0.0f};
    struct Case
    {
        int32_t type;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {2, {1, 1, 0}},                                              // bool
        {4, {2, 0, 0xFD, 0xFF, 0, 0}},                               // 16-bit, truncated toward zero
        {1, {2, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},       // 32-bit
        {3, {0x00, 0x41, 0x66, 0xC3, 0, 0}},                         // half: 2.5 = 0x4100, -3.7 ~ 0xC366
        {0, {0, 0, 0x20, 0x40, 0xCD, 0xCC, 0x6C, 0xC0, 0, 0, 0, 0}}, // float as it is
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out;
        ConvertMetalConstantValues(c.type, values, 3, out);
        EXPECT_EQ(out, c.bytes) << c.type;
    }
}

class MetalConstantBuffersTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        InitializeFastPropertyNames();
        ASSERT_TRUE(MakeDevice());
    }
    void TearDown() override
    {
        MetalDeviceTest::TearDown();
        CleanupFastPropertyNames();
    }
    static ConstantBuffer Cb(const char* name, int32_t size, int32_t binding, int32_t kind = kConstantBufferOrdinary)
    {
        ConstantBuffer buffer;
        buffer.nameId = ResolveFastPropertyName(name).index;
        buffer.size = size;
        buffer.binding = binding;
        buffer.kind = kind;
        return buffer;
    }
    static uint64_t Key(const char* name, uint32_t size) { return MakeConstantBufferKey(uint32_t(ResolveFastPropertyName(name).index), size); }
};

TEST_F(MetalConstantBuffersTest, GroupsLayOutOn64ByteStepsAndCopyBeforeAWriteAfterABind)
{
    GpuProgramParamTable vertex, fragment;
    vertex.constantBuffers = {Cb("A", 100, 0), Cb("B", 32, 1), Cb("I", 64, 2, kConstantBufferInstancing), Cb("VexalDrawCallInfo", 16, 3)};
    fragment.constantBuffers = {Cb("A", 100, 4)};
    MetalConstantBufferSet set;
    MetalScratchBuffer& scratch = metal->GetConstantScratch();
    set.BeginRegistration();
    set.Register(vertex, 0);
    set.Register(fragment, 1);
    ASSERT_EQ(set.Entries().size(), 4u) << "the fragment stage shares A";
    EXPECT_EQ(set.Entries()[0].bindIndex[1], 4);
    EXPECT_EQ(set.Entries()[1].group, 0);
    EXPECT_EQ(set.Entries()[2].group, 1);
    EXPECT_EQ(set.Entries()[3].group, 4);
    EXPECT_EQ(set.drawCallInfoEntry, 3);

    const uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(set.Write(scratch, set.Find(Key("B", 32)), 0, red, 4));
    EXPECT_EQ(set.Entries()[1].offset, 128u) << "100 bytes take two 64-byte steps";
    EXPECT_EQ(set.Group(0).totalSize, 192u);
    EXPECT_FALSE(set.Write(scratch, 1, 30, red, 4)) << "past the 32 bytes of B";
    EXPECT_FALSE(set.WriteKey(scratch, Key("Nope", 4), red, 4));

    set.Bind(*metal, false);
    EXPECT_EQ(set.Group(0).state, kMetalGroupBound);
    const uint8_t* bound = set.EntryData(1);
    EXPECT_FALSE(set.Write(scratch, 1, 0, red, 4)) << "the same small bytes again";
    const uint8_t green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(set.Write(scratch, 1, 0, green, 4));
    // The bound copy keeps red for the draws given it; the new copy has green and the rest.
    EXPECT_EQ(std::vector<uint8_t>(bound, bound + 4), std::vector<uint8_t>(red, red + 4));
    EXPECT_EQ(set.EntryData(1), bound + 192);
    EXPECT_EQ(std::vector<uint8_t>(set.EntryData(1), set.EntryData(1) + 4), std::vector<uint8_t>(green, green + 4));
    EXPECT_EQ(set.Group(0).state, kMetalGroupWritable);

    set.Bind(*metal, false);
    set.Invalidate();
    EXPECT_EQ(set.Group(0).state, kMetalGroupBoundBeforeInvalidate);
    set.Resize(Key("B", 32), Key("B", 48));
    EXPECT_EQ(set.Entries()[1].size, 48u);
    EXPECT_EQ(set.Group(0).state, kMetalGroupLayoutNeeded);
}

class MetalConstantDrawsTest : public MetalConstantBuffersTest
{
protected:
    void SetUp() override
    {
        MetalConstantBuffersTest::SetUp();
        color = metal->CreateRenderColorSurface(CreateTextureID(), 4, 4, 1, 1, 2, 0, 0);
        RenderTargetSetup setup{};
        setup.color[0] = color;
        setup.colorCount = 1;
        metal->SetRenderTargets(setup);
        MakeMetalPositionPrograms(*metal, programs);
        VertexChannelsInfo layout{};
        layout.channels[0] = {0, 0, 0, 3};
        declaration = metal->GetVertexDeclaration(layout);
        GfxBufferDesc desc;
        desc.size = 36;
        desc.target = 1;
        vertexBuffer = metal->CreateBuffer(desc);
        const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        metal->UpdateBuffer(vertexBuffer, vertices, sizeof(vertices));
        metal->SetRasterState(metal->CreateRasterState(GfxRasterState{}));
        metal->SetDepthState(metal->CreateDepthState(GfxDepthState{}));
        metal->SetBlendState(metal->CreateBlendState(GfxBlendState{}));
    }
    void TearDown() override
    {
        if (metal != nullptr)
        {
            metal->DeleteBuffer(vertexBuffer);
            for (GpuProgram* p : programs)
                metal->DestroyGpuProgram(p);
            metal->DestroyRenderSurface(&color);
        }
        MetalConstantBuffersTest::TearDown();
    }
    void Draw(uint32_t instances = 1)
    {
        GfxDrawArgs draw;
        draw.vertexCount = 3;
        draw.instanceCount = instances;
        const uint32_t stride = 12;
        metal->DrawBuffers(nullptr, 2, &vertexBuffer, &stride, 1, &draw, 1, declaration);
    }
    std::vector<RecordedCommand> Run()
    {
        Ref<CommandBuffer> buffer = metal->GetContext().currentCommandBuffer;
        metal->FlushCommandsAndWait(WaitCompleted);
        return buffer ? buffer->RecordedCommands() : std::vector<RecordedCommand>{};
    }
    static std::vector<float> Floats(const RecordedCommand& draw, uint32_t index, size_t count)
    {
        const auto& binding = draw.state.buffers[0].at(index);
        std::vector<float> out(count);
        std::memcpy(out.data(), static_cast<uint8_t*>(static_cast<Buffer*>(binding.object.Get())->contents()) + binding.offset, count * 4);
        return out;
    }
    RenderSurfaceBase* color = nullptr;
    GpuProgram* programs[2] = {};
    VertexDeclaration* declaration = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
};

TEST_F(MetalConstantDrawsTest, EachDrawKeepsItsWorldMatrixColourAndInstanceInfo)
{
    // "VGlobals": the world matrix at 0 and "_Color" at 64; the draw call info after it.
    GpuProgramParamTable table;
    table.constantBuffers = {Cb("VGlobals", 80, 0), Cb("VexalDrawCallInfo", 16, 1)};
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
    GpuProgram* installed[6] = {programs[0], programs[1]};
    const GpuProgramParameters* params[6] = {reinterpret_cast<const GpuProgramParameters*>(&table)};
    const uint8_t* values[6] = {reinterpret_cast<const uint8_t*>(words.data())};
    metal->SetShadersThreadable(installed, params, values);
    EXPECT_EQ(metal->GetBuiltinMatrixSlot(0).stageMask, 1);

    Matrix4x4f world = Matrix4x4f::identity;
    world.GetPtr()[12] = 5; // a translation by 5 in x
    metal->SetWorldMatrix(world);
    Draw(0);
    world.GetPtr()[12] = 7;
    metal->SetWorldMatrix(world);
    Draw(3);
    const float newColour[4] = {1, 0, 0, 1};
    metal->UpdateConstantBuffer(MakeConstantBufferKey(uint32_t(ResolveFastPropertyName("VGlobals").index), 80), nullptr, 0); // nothing
    std::vector<uint8_t> whole(80, 0);
    std::memcpy(whole.data(), world.GetPtr(), 64);
    std::memcpy(whole.data() + 64, newColour, 16);
    metal->UpdateConstantBuffer(MakeConstantBufferKey(uint32_t(ResolveFastPropertyName("VGlobals").index), 80), whole.data(), 80);
    Draw();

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

TEST_F(MetalConstantDrawsTest, TheEyeIndexIsWrittenAndGroupFourBoundAlone)
{
    GpuProgramParamTable table;
    table.constantBuffers = {Cb("VexalStereoEyeIndex", 16, 2)};
    FinalizeParameterTable(table);
    GpuProgram* installed[6] = {programs[0], programs[1]};
    const GpuProgramParameters* params[6] = {reinterpret_cast<const GpuProgramParameters*>(&table)};
    metal->SetShadersThreadable(installed, params, nullptr);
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
