#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

using namespace host::metal;

namespace
{
// Little-endian words then raw text: the envelope as the shader data stores it.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words, const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(w >> (8 * i)));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

const char kVertexSource[] = "struct In { float4 pos [[attribute(0)]]; half2 uv [[attribute(3)]]; };\n"
                             "vertex float4 vert(In v [[stage_in]]) { return v.pos; }\n";
const char kFragmentSource[] = "fragment half4 frag() { return half4(1); }\n";

class GpuProgramMetalTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        ASSERT_TRUE(MakeDevice());
    }
    GpuProgramMetal* Make(int32_t type, const std::vector<uint8_t>& bytes)
    {
        programs.push_back(CreateMetalGpuProgram(type, bytes.data(), bytes.size()));
        return programs.back();
    }
    // The envelope of version 2 with the name at 36 and the source after it.
    GpuProgramMetal* MakeFromSource(int32_t type, const std::string& entry, const std::string& source, uint32_t maxFactor = 0, uint32_t perGroup = 0)
    {
        const uint32_t sourceOffset = 36 + uint32_t(entry.size()) + 1;
        return Make(type, Bytes({kMetalProgramMagic, 36, 2, sourceOffset, 0, 0, maxFactor, perGroup, 0}, entry + std::string(1, '\0') + source));
    }
    void TearDown() override
    {
        for (GpuProgramMetal* p : programs)
            VX_DELETE(p, kMemGfxDevice);
        MetalDeviceTest::TearDown();
    }
    // One colour target of the format and sample count.
    static MetalRenderPassFormatKey Format(uint16_t color, uint16_t samples = 1)
    {
        MetalRenderPassFormatKey format{};
        format.words[0] = color;
        format.words[10] = uint16_t(samples | 1u << 8);
        return format;
    }
    std::vector<GpuProgramMetal*> programs;
};

TEST_F(GpuProgramMetalTest, EnvelopesReadTheirHeaderOrItsAbsence)
{
    // Without the magic: word 0 is the source offset and the name starts at 4.
    GpuProgramMetal* plain = Make(24, Bytes({9}, std::string("frag\0", 5) + kFragmentSource));
    EXPECT_TRUE(plain->IsSupported());
    EXPECT_EQ(plain->entryName, "frag");
    EXPECT_EQ(plain->header.version, 0u);
    EXPECT_EQ(plain->header.sourceOffset, 9u);
    EXPECT_EQ(plain->source.substr(0, 8), "fragment");
    EXPECT_EQ(plain->kind, 2);

    // Version 1: eight words, no tessellation buffer base even with a ninth word present.
    GpuProgramMetal* v1 = Make(23, Bytes({kMetalProgramMagic, 32, 1, 37, 1, 1, 8, 4}, std::string("vert\0", 5) + kVertexSource));
    EXPECT_TRUE(v1->IsSupported());
    EXPECT_EQ(v1->header.partitionMode, 1u);
    EXPECT_EQ(v1->header.maxTessellationFactor, 8u);
    EXPECT_EQ(v1->header.tessellationBufferBase, 0u);
    EXPECT_EQ(v1->kind, 1);

    // Version 2 reads word 8.
    GpuProgramMetal* v2 = Make(23, Bytes({kMetalProgramMagic, 36, 2, 41, 0, 0, 0, 0, 7}, std::string("vert\0", 5) + kVertexSource));
    EXPECT_EQ(v2->header.tessellationBufferBase, 7u);

    // A source offset at the size: a program without source that is still supported.
    const std::vector<uint8_t> atSize = Bytes({kMetalProgramMagic, 36, 2, 41, 0, 0, 0, 0, 0}, std::string("vert\0", 5));
    GpuProgramMetal* empty = Make(23, atSize);
    EXPECT_TRUE(empty->IsSupported());
    EXPECT_FALSE(empty->HasSource());
    EXPECT_FALSE(ConsoleStartsWith("Metal: "));
}

TEST_F(GpuProgramMetalTest, BrokenEnvelopesAreUnsupportedWithAMessageAndNothingRead)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"three bytes", {1, 2, 3}},
        {"header cut at 20 bytes", Bytes({kMetalProgramMagic, 36, 2, 40, 0}, "")},
        {"version 2 header of 32 bytes", Bytes({kMetalProgramMagic, 36, 2, 20, 0, 0, 0, 0}, "")},
        {"name offset past the end", Bytes({kMetalProgramMagic, 400, 2, 36, 0, 0, 0, 0, 0}, kFragmentSource)},
        {"name without its NUL", Bytes({kMetalProgramMagic, 40, 2, 36, 0, 0, 0, 0, 0}, "abcdefgh")},
    };
    for (const Case& c : cases)
    {
        console.clear();
        // A copy exactly as long as the case, so a read past it is a fault asan sees.
        std::vector<uint8_t> exact(c.bytes);
        GpuProgramMetal* program = Make(24, exact);
        EXPECT_FALSE(program->IsSupported()) << c.what;
        EXPECT_FALSE(program->HasSource()) << c.what;
        EXPECT_TRUE(ConsoleStartsWith("Metal: ")) << c.what;
    }
}

TEST_F(GpuProgramMetalTest, AMissingEntryIsUnsupportedAndCompilingFollowsTheSource)
{
    GpuProgramMetal* missing = MakeFromSource(24, "nothere", kFragmentSource);
    EXPECT_FALSE(missing->IsSupported());
    EXPECT_TRUE(ConsoleHas("Metal: Failed to get shader entry point 'nothere'\n"));

    // Fast math goes off for the word anywhere, a comment included; remap defines come first.
    const std::string source = std::string("// VEXAL_DISABLE_FASTMATH\n") + kFragmentSource;
    Ref<Library> plain = Ref<Library>::Adopt(CompileMetalLibrary(kFragmentSource, sizeof(kFragmentSource) - 1, kMetalNoRemap));
    Ref<Library> slow = Ref<Library>::Adopt(CompileMetalLibrary(source.data(), source.size(), kMetalNoRemap));
    ASSERT_TRUE(plain && slow);
    EXPECT_TRUE(plain->FastMathEnabled());
    EXPECT_FALSE(slow->FastMathEnabled());
    EXPECT_EQ(plain->Source(), kFragmentSource);
    // Input entries from the low word, output entries from the high word, lowest nibble first.
    Ref<Library> remapped = Ref<Library>::Adopt(CompileMetalLibrary(kFragmentSource, sizeof(kFragmentSource), 0x7654321012345670ull));
    ASSERT_TRUE(remapped);
    EXPECT_EQ(remapped->Source(), std::string("#define XLT_REMAP_I {0,7,6,5,4,3,2,1}\n#define XLT_REMAP_O {0,1,2,3,4,5,6,7}\n") + kFragmentSource);

    // A source without functions reports the error and then its text.
    console.clear();
    EXPECT_EQ(CompileMetalLibrary("float x;", 8, kMetalNoRemap), nullptr);
    EXPECT_TRUE(ConsoleHas("Compilation failed: the source declares no function\n\n\n"));
    EXPECT_TRUE(ConsoleHas("float x;\n"));
}

TEST_F(GpuProgramMetalTest, FunctionsAreCompiledOncePerRemapWord)
{
    GpuProgramMetal* fragment = MakeFromSource(24, "frag", kFragmentSource);
    Function* unremapped = fragment->GetFunction(kMetalNoRemap);
    ASSERT_NE(unremapped, nullptr);
    EXPECT_EQ(fragment->GetFunction(kMetalNoRemap), unremapped);
    Function* other = fragment->GetFunction(0x0123456701234576ull);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, unremapped);
    EXPECT_EQ(fragment->GetFunction(0x0123456701234576ull), other);
}

TEST_F(GpuProgramMetalTest, BlendEntriesAlphaToCoverageAndTargetsFollowTheTables)
{
    GpuProgramMetal* vertex = MakeFromSource(23, "vert", kVertexSource);
    GpuProgramMetal* fragment = MakeFromSource(24, "frag", kFragmentSource);
    fragment->label = "Custom/Tinted";
    metal::PipeKey key = metal::MakePipeKey();
    key.vertexProgram = vertex;
    key.fragmentProgram = fragment;
    key.remap = kMetalNoRemap;
    GfxBlendState desc;
    desc.alphaToCoverage = 1;
    const MetalBlendState* defaults = static_cast<const MetalBlendState*>(metal->CreateBlendState(desc));
    key.blendState = defaults;
    desc.targets[0].writeMask = 7;
    const MetalBlendState* masked = static_cast<const MetalBlendState*>(metal->CreateBlendState(desc));

    // The default entry leaves blending off, the mask full and coverage off at one sample.
    Ref<RenderPipelineState> off = Ref<RenderPipelineState>::Adopt(NewRenderPipelineStateObject(Gpu(), key, Format(80)));
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->Descriptor().colorAttachments[0].blendingEnabled);
    EXPECT_EQ(off->Descriptor().colorAttachments[0].writeMask, 15u);
    EXPECT_FALSE(off->Descriptor().alphaToCoverageEnabled);
    EXPECT_EQ(off->label(), "Custom/Tinted");
    EXPECT_EQ(off->vertexFunctionName(), "vert");

    // Write mask 7 enables blending with one/zero and the mask itself; four samples take coverage.
    key.blendState = masked;
    Ref<RenderPipelineState> on = Ref<RenderPipelineState>::Adopt(NewRenderPipelineStateObject(Gpu(), key, Format(80, 4)));
    ASSERT_TRUE(on);
    const RenderPipelineColorAttachmentDescriptor& a = on->Descriptor().colorAttachments[0];
    EXPECT_TRUE(a.blendingEnabled);
    EXPECT_EQ(a.writeMask, 7u);
    EXPECT_EQ(a.sourceRGBBlendFactor, 1u);
    EXPECT_EQ(a.destinationRGBBlendFactor, 0u);
    EXPECT_TRUE(on->Descriptor().alphaToCoverageEnabled);

    // Format 0 gets an attachment without blending; a format that cannot blend is reported.
    Ref<RenderPipelineState> none = Ref<RenderPipelineState>::Adopt(NewRenderPipelineStateObject(Gpu(), key, Format(0)));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->Descriptor().colorAttachments[0].blendingEnabled);
    Ref<RenderPipelineState> integer = Ref<RenderPipelineState>::Adopt(NewRenderPipelineStateObject(Gpu(), key, Format(73))); // RGBA8Uint
    ASSERT_TRUE(integer);
    EXPECT_FALSE(integer->Descriptor().colorAttachments[0].blendingEnabled);
    EXPECT_TRUE(ConsoleHas("Metal: Blending not supported for format 73\n"));

    // Engine factor 10 is one-minus-source-alpha (5), operation 4 is max, 20 falls back to add;
    // factor 11 and operation 36 are outside the tables and refuse the pipeline.
    desc.targets[0] = GfxRenderTargetBlend{};
    desc.targets[0].srcColor = 5;
    desc.targets[0].dstColor = 10;
    desc.targets[0].colorOp = 4;
    desc.targets[0].alphaOp = 20;
    key.blendState = static_cast<const MetalBlendState*>(metal->CreateBlendState(desc));
    Ref<RenderPipelineState> alpha = Ref<RenderPipelineState>::Adopt(NewRenderPipelineStateObject(Gpu(), key, Format(80)));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->Descriptor().colorAttachments[0].sourceRGBBlendFactor, 4u);
    EXPECT_EQ(alpha->Descriptor().colorAttachments[0].destinationRGBBlendFactor, 5u);
    EXPECT_EQ(alpha->Descriptor().colorAttachments[0].rgbBlendOperation, 4u);
    EXPECT_EQ(alpha->Descriptor().colorAttachments[0].alphaBlendOperation, 0u);
    for (auto bad : {std::pair<uint8_t, uint8_t>{11, 0}, std::pair<uint8_t, uint8_t>{1, 36}})
    {
        desc.targets[0].srcColor = bad.first;
        desc.targets[0].colorOp = bad.second;
        key.blendState = static_cast<const MetalBlendState*>(metal->CreateBlendState(desc));
        EXPECT_EQ(NewRenderPipelineStateObject(Gpu(), key, Format(80)), nullptr);
    }
}

// Without separate blending every target takes the first entry; with it each its own.
TEST_F(GpuProgramMetalTest, TargetsShareTheFirstBlendEntryUnlessBlendingIsSeparate)
{
    metal::PipeKey key = metal::MakePipeKey();
    key.vertexProgram = MakeFromSource(23, "vert", kVertexSource);
    key.fragmentProgram = MakeFromSource(24, "frag", kFragmentSource);
    key.remap = kMetalNoRemap;
    MetalRenderPassFormatKey format{};
    format.words[0] = format.words[1] = 80;
    format.words[10] = uint16_t(1 | 2u << 8);
    GfxBlendState desc;
    desc.targets[0].writeMask = 7;
    desc.targets[1].writeMask = 3;
    for (const bool separate : {false, true})
    {
        desc.separateTargetBlend = separate ? 1 : 0;
        key.blendState = static_cast<const MetalBlendState*>(metal->CreateBlendState(desc));
        Ref<RenderPipelineState> state = Ref<RenderPipelineState>::Adopt(NewRenderPipelineStateObject(Gpu(), key, format));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->Descriptor().colorAttachments[0].writeMask, 7u);
        EXPECT_EQ(state->Descriptor().colorAttachments[1].writeMask, separate ? 3u : 7u) << separate;
    }
}

TEST_F(GpuProgramMetalTest, VertexLayoutsComeFromTheDeclarationOrTheFunction)
{
    GpuProgramMetal* vertex = MakeFromSource(23, "vert", kVertexSource);
    GpuProgramMetal* fragment = MakeFromSource(24, "frag", kFragmentSource);
    vertex->channelMask = 0x5; // channels 0 and 2
    vertex->channelBindings[0] = 0;
    vertex->channelBindings[2] = 3;
    VertexChannelsInfo layout{};
    layout.channels[0] = {0, 0, 0, 3};  // float3 in stream 0
    layout.channels[2] = {1, 4, 2, 4};  // unorm8 x4 at 4 in stream 1
    layout.channels[5] = {0, 12, 0, 2}; // not read by the program
    metal::PipeKey key = metal::MakePipeKey();
    key.vertexProgram = vertex;
    key.fragmentProgram = fragment;
    key.vertexDeclaration = static_cast<VertexDeclarationMetal*>(metal->GetVertexDeclaration(layout));
    EXPECT_EQ(metal->GetVertexDeclaration(layout), key.vertexDeclaration);
    key.vertexBufferBase = 2;
    const uint8_t strides[4] = {12, 0, 255, 255};
    std::memcpy(key.streamStrides, strides, 4);
    Ref<RenderPipelineState> state = Ref<RenderPipelineState>::Adopt(NewRenderPipelineStateObject(Gpu(), key, Format(80)));
    ASSERT_TRUE(state);
    const VertexLayoutTables& v = state->VertexLayout();
    EXPECT_EQ(v.attributes[0].format, 30u); // Float3
    EXPECT_EQ(v.attributes[0].bufferIndex, 2u);
    EXPECT_EQ(v.attributes[3].format, 9u); // UChar4Normalized
    EXPECT_EQ(v.attributes[3].offset, 4u);
    EXPECT_EQ(v.attributes[3].bufferIndex, 3u);
    EXPECT_EQ(v.layouts[2].stride, 12u);
    EXPECT_EQ(v.layouts[2].stepFunction, 1u);
    // Stride 0: a constant layout of stride 16.
    EXPECT_EQ(v.layouts[3].stride, 16u);
    EXPECT_EQ(v.layouts[3].stepFunction, 0u);
    EXPECT_EQ(v.layouts[3].stepRate, 0u);

    // A channel outside the format table refuses the pipeline.
    layout.channels[2].format = 13;
    key.vertexDeclaration = static_cast<VertexDeclarationMetal*>(metal->GetVertexDeclaration(layout));
    EXPECT_EQ(NewRenderPipelineStateObject(Gpu(), key, Format(80)), nullptr);
    EXPECT_TRUE(ConsoleStartsWith("Metal: vertex channel 2"));

    // Without a declaration the function's inputs are constants in buffer 0.
    key.vertexDeclaration = nullptr;
    Ref<RenderPipelineState> constant = Ref<RenderPipelineState>::Adopt(NewRenderPipelineStateObject(Gpu(), key, Format(80)));
    ASSERT_TRUE(constant);
    EXPECT_EQ(constant->VertexLayout().attributes[0].format, 31u); // Float4
    EXPECT_EQ(constant->VertexLayout().attributes[3].format, 25u); // Half2
    EXPECT_EQ(constant->VertexLayout().layouts[0].stride, 16u);
    EXPECT_EQ(constant->VertexLayout().layouts[0].stepFunction, 0u);
}

TEST_F(GpuProgramMetalTest, APatchFunctionWithThreeControlPointsGetsTheDefaults)
{
    GetGraphicsCaps().metal.isFamily3v2 = true;
    const char source[] = "struct CP { float3 pos [[attribute(0)]]; half2 uv [[attribute(1)]]; };\n"
                          "struct PatchIn { float4 colour [[attribute(2)]]; patch_control_point<CP> points; };\n"
                          "[[patch(triangle, 3)]] vertex float4 domain(PatchIn p [[stage_in]], patch_control_point<CP> cp) { return 0; }\n"
                          "kernel void patchKernel() {}\n";
    GpuProgramMetal* vertex = MakeFromSource(23, "domain", source);
    GpuProgramMetal* fragment = MakeFromSource(24, "frag", kFragmentSource);
    ASSERT_TRUE(vertex->IsSupported());
    EXPECT_EQ(vertex->patchType, 1u);
    EXPECT_EQ(vertex->patchControlPointCount, 3);
    EXPECT_EQ(vertex->header.patchesPerThreadgroup, 10u);
    EXPECT_EQ(vertex->header.maxTessellationFactor, 64u);
    EXPECT_EQ(vertex->factorStepFunction, 1u);
    ASSERT_TRUE(vertex->patchKernel);
    metal->InstallProgram(0, vertex, nullptr);
    EXPECT_TRUE(metal->IsShaderActive(4));
    EXPECT_TRUE(metal->IsShaderActive(5));
    EXPECT_FALSE(metal->IsShaderActive(1));
    metal->InstallProgram(0, nullptr, nullptr);

    metal::PipeKey key = metal::MakePipeKey();
    key.vertexProgram = vertex;
    key.fragmentProgram = fragment;
    key.tessellated = 1;
    key.vertexBufferBase = 4;
    Ref<RenderPipelineState> state = Ref<RenderPipelineState>::Adopt(NewRenderPipelineStateObject(Gpu(), key, Format(80)));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->Descriptor().maxTessellationFactor, 16u);
    EXPECT_EQ(state->Descriptor().tessellationFactorStepFunction, 1u);
    // Control points: float3 at 0 (16 bytes), half2 at 16; stride 32 rounded to the largest.
    const VertexLayoutTables& v = state->VertexLayout();
    EXPECT_EQ(v.attributes[0].format, 30u);
    EXPECT_EQ(v.attributes[1].format, 25u);
    EXPECT_EQ(v.attributes[1].offset, 16u);
    EXPECT_EQ(v.attributes[1].bufferIndex, 4u);
    EXPECT_EQ(v.layouts[4].stride, 32u);
    EXPECT_EQ(v.layouts[4].stepFunction, 4u);
    EXPECT_EQ(v.attributes[2].bufferIndex, 5u);
    EXPECT_EQ(v.layouts[5].stride, 16u);
    EXPECT_EQ(v.layouts[5].stepFunction, 3u);
    EXPECT_EQ(vertex->controlPointStride, 32u);
    EXPECT_EQ(vertex->patchDataStride, 16u);

    // Odd header factors round up to even.
    GpuProgramMetal* odd = MakeFromSource(23, "domain", source, 7, 2);
    EXPECT_EQ(odd->header.maxTessellationFactor, 8u);
    EXPECT_EQ(odd->header.patchesPerThreadgroup, 2u);
}

TEST_F(GpuProgramMetalTest, PipelinesAreMadeOncePerKeyAndGoWithTheirProgram)
{
    GpuProgramMetal* vertex = MakeFromSource(23, "vert", kVertexSource);
    GpuProgramMetal* fragment = MakeFromSource(24, "frag", kFragmentSource);
    metal::PipeKey key = metal::MakePipeKey();
    key.vertexProgram = vertex;
    key.fragmentProgram = fragment;
    key.remap = kMetalNoRemap;
    key.renderPassFormatId = metal->GetRenderPassFormatId(Format(80));
    RenderPipelineState* first = metal->GetOrCreateRenderPipelineState(key);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->colorPixelFormat(0), 80u);
    EXPECT_EQ(metal->GetOrCreateRenderPipelineState(key), first);
    key.renderPassFormatId = metal->GetRenderPassFormatId(Format(70));
    RenderPipelineState* second = metal->GetOrCreateRenderPipelineState(key);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(vertex->pipelines.Size(), 2u);
    // No fragment program: refused and remembered.
    key.fragmentProgram = nullptr;
    EXPECT_EQ(metal->GetOrCreateRenderPipelineState(key), nullptr);
    EXPECT_EQ(vertex->pipelines.Size(), 3u);
}

TEST_F(GpuProgramMetalTest, TheDeviceMakesProgramsNamesThemAndClearsEveryStageOnDestroy)
{
    GpuProgramCreateInfo info;
    info.channelMask = 0x3;
    info.channelBindings[1] = 5;
    const std::vector<uint8_t> envelope = Bytes({kMetalProgramMagic, 36, 2, 41, 0, 0, 0, 0, 0}, std::string("frag\0", 5) + kFragmentSource);
    info.code = envelope.data();
    info.codeSize = envelope.size();
    GpuProgram* program = metal->CreateGpuProgram(24, nullptr, &info);
    auto* made = dynamic_cast<GpuProgramMetal*>(program);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsSupported());
    EXPECT_EQ(made->channelMask, 0x3);
    EXPECT_EQ(made->channelBindings[1], 5);
    metal->SetGpuProgramName(program, "Hidden/Thing");
    EXPECT_EQ(made->label, "Hidden/Thing");

    // A code-less vertex program is the stand-in, which keeps no name.
    GpuProgramCreateInfo empty;
    GpuProgram* dummy = metal->CreateGpuProgram(23, nullptr, &empty);
    ASSERT_NE(dynamic_cast<GpuProgramDummyMetal*>(dummy), nullptr);
    metal->SetGpuProgramName(dummy, "ignored");
    metal->DestroyGpuProgram(dummy);

    metal->InstallProgram(1, program, &info);
    metal->InstallProgram(3, program, &info);
    EXPECT_TRUE(metal->IsShaderActive(1));
    metal->DestroyGpuProgram(program);
    EXPECT_EQ(metal->GetInstalledProgram(1), nullptr);
    EXPECT_EQ(metal->GetInstalledProgram(3), nullptr);
    EXPECT_FALSE(metal->IsShaderActive(1));
}
} // namespace
