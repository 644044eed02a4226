// The decode material, its pass table, the blits and the composite quad on the recording device.
#include <gtest/gtest.h>
#include "Modules/Video/Platform/iOS/VideoDecodePasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderLoops/ImageEffects/GraphicsBlit.h"
#include "Runtime/GfxDevice/Tests/RecordingDynamicVBO.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"

namespace
{
const char* const kDecodePasses[] = {"YCbCr_TO_RGB1", "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA", "flip_rgba_to_RGBA", "Flip_RGBASplit_To_RGBA",
                                     "Flip_SemiPlanarYCbCr_To_RGB1", "Flip_SemiPlanarYCbCrA_To_RGBA", "Composite_RGBA_TO_RGBA"};

// The lines logged, without their line breaks.
std::vector<std::string> Lines(const ScopedLogCapture& log)
{
    std::vector<std::string> lines;
    for (const std::string& line : log.lines)
        lines.push_back(line.substr(0, line.find_last_not_of('\n') + 1));
    return lines;
}

class VideoDecodePassTest : public RenderTargetShaderTest
{
protected:
    DynamicVBOMeshServices vbo;
    ScriptMapper* mapper = nullptr;

    void SetUp() override
    {
        RenderTargetShaderTest::SetUp();
        gGfxMeshServices.Replace(&vbo);
        mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::GetTypeStatic(), ScriptMapper::GetTypeStatic(), 0, kMemBaseObject,
                                                            CreationMode::Default));
        SetGlobalManager(kScriptMapperSlot, mapper);
        ResetBlitMaterials();
        ResolveBlitPropertyNames();
    }
    void TearDown() override
    {
        ReleaseVideoDecodeMaterials();
        ResetBlitMaterials();
        SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
        SetGlobalManager(kScriptMapperSlot, nullptr);
        DeleteObjectInternal(mapper);
        gGfxMeshServices.Uninstall(&vbo);
        RenderTargetShaderTest::TearDown();
    }
    // "Hidden/VideoDecode" with the given passes, in order.
    Shader* AddDecodeShader(std::initializer_list<const char*> passes)
    {
        Shader* s = NewShader(kVideoDecodeShaderName);
        for (const char* texture : {"_MainTex", "_SecondTex", "_ThirdTex"})
            AddProperty(s, texture, kSerializedPropertyTexture, 0);
        for (const char* pass : passes)
            AddPass(s, pass);
        Parse(s);
        mapper->AddShader(s, kVideoDecodeShaderName);
        return s;
    }
    Shader* AddFullDecodeShader() { return AddDecodeShader({kDecodePasses[0], kDecodePasses[1], kDecodePasses[2], kDecodePasses[3], kDecodePasses[4], kDecodePasses[5], kDecodePasses[6], kDecodePasses[7]}); }
    int Draws() const
    {
        int n = 0;
        for (const std::string& call : vbo.vbo.calls)
            n += call.rfind("DrawChunk", 0) == 0;
        return n;
    }
};
} // namespace

TEST_F(VideoDecodePassTest, PassesAreFoundByNameInAnyLetterCase)
{
    AddFullDecodeShader();
    ScopedLogCapture log;
    for (int32_t kind = 0; kind < 7; ++kind)
    {
        SCOPED_TRACE(kind);
        const VideoDecodePassRef entry = GetVideoDecodePass(kind);
        EXPECT_EQ(entry.pass, kind);
        EXPECT_EQ(entry.material, GetVideoDecodeMaterial().material.Get());
    }
    for (int32_t kind : {7, 11, 12, 13, -1})
        EXPECT_EQ(GetVideoDecodePass(kind).pass, -1);
    EXPECT_EQ(GetCompositePass().pass, 7);
    EXPECT_TRUE(IsVideoDecodeShaderAvailable());
    EXPECT_TRUE(Lines(log).empty());
}

TEST_F(VideoDecodePassTest, AMissingShaderOrPassIsReportedOnceAndHasNoPass)
{
    {
        ScopedLogCapture log;
        EXPECT_FALSE(IsVideoDecodeShaderAvailable());
        PrewarmVideoDecodePasses();
        const std::vector<std::string> errors = Lines(log);
        ASSERT_EQ(errors.size(), 9u);
        EXPECT_EQ(errors[0], "Could not find material Hidden/VideoDecode");
        EXPECT_EQ(errors[1], "Could not find video decode shader pass YCbCr_TO_RGB1 in shader <not found>");
        EXPECT_EQ(errors[8], "Could not find video decode shader pass Composite_RGBA_TO_RGBA in shader <not found>");
        EXPECT_FALSE(BlitDecodePass(kVideoDecodeFlipRGBAToRGBA, nullptr, nullptr));
        EXPECT_FALSE(DrawCompositeQuad(nullptr, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1));
        EXPECT_EQ(Lines(log).size(), 9u);
    }
    ReleaseVideoDecodeMaterials();
    AddDecodeShader({kDecodePasses[0], kDecodePasses[7]});
    ScopedLogCapture log;
    EXPECT_TRUE(IsVideoDecodeShaderAvailable());
    EXPECT_EQ(GetVideoDecodePass(kVideoDecodeFlipRGBAToRGBA).pass, -1);
    const std::vector<std::string> errors = Lines(log);
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_EQ(errors[0], "Could not find video decode shader pass YCbCrA_TO_RGBAFull in shader Hidden/VideoDecode");
}

TEST_F(VideoDecodePassTest, PassesAskedForBeforeTheShaderLoadsAreFoundOnceItHas)
{
    {
        ScopedLogCapture log;
        PrewarmVideoDecodePasses();
        EXPECT_FALSE(IsVideoDecodeShaderAvailable());
        EXPECT_EQ(GetCompositePass().pass, -1);
        EXPECT_EQ(Lines(log).size(), 9u); // asking again while it is missing repeats nothing
    }
    AddFullDecodeShader();
    ScopedLogCapture log;
    EXPECT_TRUE(IsVideoDecodeShaderAvailable());
    EXPECT_EQ(GetVideoDecodePass(kVideoDecodeFlipRGBAToRGBA).pass, 3);
    EXPECT_EQ(GetVideoDecodePass(kVideoDecodeFlipRGBAToRGBA).material, GetVideoDecodeMaterial().material.Get());
    EXPECT_EQ(GetCompositePass().pass, 7);
    EXPECT_NE(GetCompositePass().material, nullptr);
    EXPECT_TRUE(Lines(log).empty());
}

TEST_F(VideoDecodePassTest, ABlitRunsTheKindsPassIntoTheDestinationAndRestoresTheTarget)
{
    AddFullDecodeShader();
    RenderTexture* source = MakeTarget(32);
    RenderTexture* destination = MakeTarget(64);
    RenderTexture* before = MakeTarget(16);
    SetActiveRenderTexture(before, 0, -1, 0, 0);
    Material& material = *GetVideoDecodeMaterial().material.Get();
    const FastPropertyName alpha = ResolveFastPropertyName("_AlphaParam");
    const FastPropertyName third = ResolveFastPropertyName("_ThirdTex");
    material.SetFloat(alpha, 0.25f);
    device.ClearLog();

    // No pass: nothing drawn, the material untouched.
    for (int32_t kind = 7; kind < kVideoDecodeKindCount; ++kind)
        EXPECT_FALSE(BlitDecodePassWithPlanes(kind, source, source, source, destination));
    EXPECT_EQ(Draws(), 0);
    EXPECT_EQ(material.GetFloat(alpha), 0.25f);

    ASSERT_TRUE(BlitDecodePassWithPlanes(kVideoDecodeYCbCrToRGB1, source, before, destination, destination));
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(material.GetFloat(alpha), 1.0f);
    EXPECT_EQ(material.GetTexture(third), destination);
    EXPECT_EQ(GetActiveRenderTexture(0), before);

    ASSERT_TRUE(BlitDecodePass(kVideoDecodeFlipRGBASplitToRGBA, source, destination));
    EXPECT_EQ(Draws(), 2);
}

TEST_F(VideoDecodePassTest, TheCompositeQuadKeepsOneEyeOfAStereoFrame)
{
    AddFullDecodeShader();
    RenderTexture* frame = MakeTarget(32);
    Material& material = *GetVideoDecodeMaterial().material.Get();
    const FastPropertyName offset = ResolveFastPropertyName("_RightEyeUVOffset");
    const FastPropertyName mainTex = ResolveFastPropertyName("_MainTex");
    const struct
    {
        int32_t layout;
        float s1, t0;
        ColorRGBAf offset;
    } cases[] = {
        {0, 1, 0, {0, 0, 0, 0}},
        {kVideoLayoutSideBySide, 0.5f, 0, {0.5f, 0, 0, 0}},
        {kVideoLayoutOverUnder, 1, 0.5f, {0, -0.5f, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layout);
        device.ClearLog();
        ASSERT_TRUE(DrawCompositeQuad(frame, c.layout, -1, -2, 3, 4, 0.5f, 0, 0, 1, 1, 0.75f));
        using gfx_recording::Arg;
        const std::vector<std::string> expected = {
            "ImmediateColor(1, 1, 1, 1)",
            "ImmediateTexCoordAll(0, " + Arg(c.t0) + ", 0)",
            "ImmediateVertex(-1, -2, 0.5)",
            "ImmediateTexCoordAll(0, 1, 0)",
            "ImmediateVertex(-1, 4, 0.5)",
            "ImmediateTexCoordAll(" + Arg(c.s1) + ", 1, 0)",
            "ImmediateVertex(3, 4, 0.5)",
            "ImmediateTexCoordAll(" + Arg(c.s1) + ", " + Arg(c.t0) + ", 0)",
            "ImmediateVertex(3, -2, 0.5)",
            "ImmediateEnd()",
        };
        EXPECT_EQ(device.Table({"ImmediateColor", "ImmediateTexCoordAll", "ImmediateVertex", "ImmediateEnd"}), expected);
        ASSERT_EQ(device.Count("ImmediateBegin"), 1);
        EXPECT_EQ(device.Table({"ImmediateBegin"})[0].rfind("ImmediateBegin(2, ", 0), 0u);
        const ColorRGBAf o = material.GetColor(offset);
        EXPECT_EQ(o.r, c.offset.r);
        EXPECT_EQ(o.g, c.offset.g);
        EXPECT_EQ(material.GetFloat(ResolveFastPropertyName("_AlphaParam")), 0.75f);
        EXPECT_EQ(material.GetTexture(mainTex), nullptr);
    }
}

TEST_F(VideoDecodePassTest, ReleasingTheMaterialsBuildsThemAgainOnTheNextUse)
{
    AddFullDecodeShader();
    PrewarmVideoDecodePasses();
    Material* first = GetVideoDecodePass(kVideoDecodeYCbCrToRGB1).material;
    ASSERT_NE(first, nullptr);
    const int32_t firstID = first->GetInstanceID();
    ReleaseVideoDecodeMaterials();
    EXPECT_EQ(PPtr<Material>(firstID).Get(), nullptr);
    Material* second = GetVideoDecodePass(kVideoDecodeYCbCrToRGB1).material;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetInstanceID(), firstID);
    EXPECT_EQ(GetCompositePass().material, second);
}
