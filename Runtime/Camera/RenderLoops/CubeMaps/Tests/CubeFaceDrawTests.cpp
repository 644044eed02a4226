// A cube face drawn on the recording device: the face made active and the quad's corner
// directions, read from the face table by hand; and the two cube filters drawn face by face,
// their targets, mips and sample levels worked out by hand from the filters' rules.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderLoops/CubeMaps/CubeFaceDraw.h"
#include "Runtime/Camera/RenderLoops/CubeMaps/CubemapFilters.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
class CubeFaceTest : public RenderTargetShaderTest
{
protected:
    ShaderStateContext context;
    void TearDown() override
    {
        SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
        RenderTargetShaderTest::TearDown();
    }
    Material* OnePassMaterial()
    {
        Shader* s = NewShader("Test/Cube");
        AddPass(s, "Face");
        Parse(s);
        Material* m = Material::CreateMaterial(s, 0);
        made.push_back(m);
        return m;
    }
};
} // namespace

TEST_F(CubeFaceTest, AFaceQuadCarriesItsCornerDirectionsInTheOrderC0C3C2C1)
{
    CubeFaceDrawState state;
    state.material = OnePassMaterial();
    device.ClearLog();
    DrawCubeFace(device, context, state, nullptr, 0, 2, 0.5f);
    // Face 2 (+Y): c0 (-1, 1, -1), c1 (1, 1, -1), c2 (1, 1, 1), c3 (-1, 1, 1).
    EXPECT_EQ(device.Table({"ImmediateBegin", "ImmediateTexCoord", "ImmediateVertex", "ImmediateEnd"}),
              (std::vector<std::string>{"ImmediateBegin(2, 17)", "ImmediateTexCoord(0, -1, 1, -1)", "ImmediateVertex(0, 0, 0.5)",
                                        "ImmediateTexCoord(0, -1, 1, 1)", "ImmediateVertex(0, 1, 0.5)", "ImmediateTexCoord(0, 1, 1, 1)",
                                        "ImmediateVertex(1, 1, 0.5)", "ImmediateTexCoord(0, 1, 1, -1)", "ImmediateVertex(1, 0, 0.5)", "ImmediateEnd()"}));
}

TEST_F(CubeFaceTest, AFaceOutsideTheCubeOrAPassThatDoesNotApplyDrawsNothing)
{
    CubeFaceDrawState state;
    state.material = OnePassMaterial();
    device.ClearLog();
    DrawCubeFace(device, context, state, nullptr, 0, 6, 1);
    state.pass = 3;
    DrawCubeFace(device, context, state, nullptr, 0, 0, 1);
    EXPECT_EQ(device.Count("ImmediateBegin"), 0);
}

namespace
{
// Each filter draw as "<target> m<mip> f<face> L<level>", read when the draw's values reach the device.
class CubeFilterTest : public CubeFaceTest
{
protected:
    ScriptMapper* mapper = nullptr;
    RenderTexture* source = nullptr;
    RenderTexture* partner = nullptr;
    std::vector<std::string> draws;

    void SetUp() override
    {
        CubeFaceTest::SetUp();
        mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::GetTypeStatic(), ScriptMapper::GetTypeStatic(), 0, kMemBaseObject,
                                                            CreationMode::Default));
        SetGlobalManager(kScriptMapperSlot, mapper);
        ResetCubemapFilterMaterials();
        source = MakeCube(16, true);
        partner = MakeCube(16, true);
        device.SetCopiedSheetObserver([this](const ShaderPropertySheet& sheet) {
            const RenderTexture* target = GetActiveRenderTexture(0);
            const int level = sheet.FindFloatPropertyOffset(ResolveFastPropertyName("_Level"));
            char text[64];
            std::snprintf(text, sizeof(text), "%s m%d f%d L%.4f", target == source ? "src" : target == partner ? "dst"
                                                                                                               : "other",
                          device.GetActiveMipLevel(), device.GetActiveCubeFace(), level >= 0 ? sheet.GetValueAt<float>(level) : -99.0f);
            draws.push_back(text);
        });
    }
    void TearDown() override
    {
        device.SetCopiedSheetObserver(nullptr);
        ResetCubemapFilterMaterials();
        SetGlobalManager(kScriptMapperSlot, nullptr);
        DeleteObjectInternal(mapper);
        CubeFaceTest::TearDown();
    }
    void AddFilterShaders(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            Shader* s = NewShader(name);
            AddPass(s, "Filter");
            Parse(s);
            mapper->AddShader(s, name);
        }
    }
    RenderTexture* MakeCube(int32_t size, bool mips, bool autoMips = false)
    {
        RenderTexture* t = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
        t->SetDimension(4);
        t->SetWidth(size);
        t->SetHeight(size);
        t->SetMipMap(mips);
        t->SetAutoGenerateMips(autoMips);
        t->Create();
        targets.push_back(t);
        return t;
    }
    // The six faces of one mip of one target, in face order.
    static std::vector<std::string> Faces(const char* target, int mip, const char* level)
    {
        std::vector<std::string> faces;
        for (int face = 0; face < 6; ++face)
            faces.push_back(std::string(target) + " m" + std::to_string(mip) + " f" + std::to_string(face) + " L" + level);
        return faces;
    }
    static void Append(std::vector<std::string>& to, const std::vector<std::string>& more) { to.insert(to.end(), more.begin(), more.end()); }
    std::vector<std::string> TakeDraws()
    {
        std::vector<std::string> taken;
        taken.swap(draws);
        return taken;
    }
};
} // namespace

TEST_F(CubeFilterTest, ABlendDrawsEveryFaceOfEveryMipWithItsLevelAndAClampedFactor)
{
    AddFilterShaders({"Hidden/CubeBlend"});
    RenderTexture* a = MakeCube(16, false);
    ASSERT_TRUE(CubemapBlend(*a, nullptr, *partner, 2.0f));
    std::vector<std::string> expected;
    for (int mip = 0; mip < 5; ++mip) // 16, 8, 4, 2, 1
        Append(expected, Faces("dst", mip, (std::to_string(mip) + ".0000").c_str()));
    EXPECT_EQ(TakeDraws(), expected);
    EXPECT_EQ(device.Count("ImmediateBegin"), 30);

    // The factor reaches the shader clamped; a destination that makes its own mips gets mip 0 only.
    float factor = -1;
    device.SetCopiedSheetObserver([&factor](const ShaderPropertySheet& sheet) {
        factor = sheet.GetValueAt<float>(sheet.FindFloatPropertyOffset(ResolveFastPropertyName("_value")));
    });
    device.ClearLog();
    ASSERT_TRUE(CubemapBlend(*a, partner, *MakeCube(16, true, true), -3.0f));
    EXPECT_EQ(factor, 0.0f);
    EXPECT_EQ(device.Count("ImmediateBegin"), 6);
}

TEST_F(CubeFilterTest, WithoutItsShadersABlendFailsAndAConvolutionAnswersMinusOne)
{
    EXPECT_FALSE(CubemapBlend(*source, nullptr, *partner, 1.0f));
    AddFilterShaders({"Hidden/CubeCopy"});
    EXPECT_EQ(CubemapConvolve(source, partner, 1, 63, 1, 1, false), -1);
    AddFilterShaders({"Hidden/CubeBlur"});
    EXPECT_EQ(CubemapConvolve(source, nullptr, 1, 63, 1, 1, false), -1);
    EXPECT_EQ(device.Count("ImmediateBegin"), 0);
}

TEST_F(CubeFilterTest, TheProbesTwoFilterStagesPingPongTheMipsThenResampleThemByRoughness)
{
    AddFilterShaders({"Hidden/CubeCopy", "Hidden/CubeBlur"});
    // Stage one: mip 1 blurred from the source's mip 0 into the partner, then copied back.
    EXPECT_EQ(CubemapConvolve(source, partner, 1, 63, 1, 1, false), 0) << "the chain stopped at a mip of 8";
    std::vector<std::string> first = Faces("dst", 1, "0.0000");
    Append(first, Faces("src", 1, "1.0000"));
    EXPECT_EQ(TakeDraws(), first);
    // Each draw lies 2^-16 nearer than the one before, from 1 - 2^-16.
    const std::vector<std::string> vertices = device.Table({"ImmediateVertex"});
    ASSERT_EQ(vertices.size(), 48u);
    EXPECT_EQ(vertices[0], "ImmediateVertex(0, 0, 0.999985)");
    EXPECT_EQ(vertices[4], "ImmediateVertex(0, 0, 0.999969)");
    EXPECT_EQ(vertices[47], "ImmediateVertex(1, 0, 0.999817)");

    // Stage two: mips 2 to 4 alternate between the cubes, the level below being the one read.
    EXPECT_EQ(CubemapConvolve(source, partner, 1, 63, 2, -1, true), 1) << "bit 5 of the face mask";
    std::vector<std::string> second = Faces("src", 2, "1.0000");
    Append(second, Faces("dst", 3, "2.0000"));
    Append(second, Faces("src", 4, "3.0000"));
    // The final copy: the source's own mips 0 and 1 and its even mip 2 into the partner ...
    for (int mip = 0; mip < 3; ++mip)
        Append(second, Faces("dst", mip, (std::to_string(mip) + ".0000").c_str()));
    // ... then every mip back into the source, sampled at the level of its roughness r = mip / 6:
    // radius I = r^1.9 x 16 x 2 is 1.0633, 3.9685 and 8.5742 for mips 1 to 3, the levels
    // (J - 1) + (I - 2^J) / 2^J with J = 0, 1, 3; the 1 x 1 mip reads level 7.
    Append(second, Faces("src", 1, "-0.9367"));
    Append(second, Faces("src", 2, "0.9842"));
    Append(second, Faces("src", 3, "2.0718"));
    Append(second, Faces("src", 4, "7.0000"));
    EXPECT_EQ(TakeDraws(), second);
    EXPECT_EQ(source->GetSettings().m_FilterMode, kTexFilterTrilinear) << "once filtered";
    EXPECT_EQ(partner->GetSettings().m_FilterMode, kTexFilterTrilinear);
}

TEST_F(CubeFilterTest, WithoutTheFinalCopyTheOddMipsComeBackAndTheLastOneDecidesTheAnswer)
{
    AddFilterShaders({"Hidden/CubeCopy", "Hidden/CubeBlur"});
    RenderTexture* small = MakeCube(8, true);
    source = small;
    // Mips of 4, 2 and 1: the last copied back is the 1 x 1 one, so bit 5 of the mask answers.
    EXPECT_EQ(CubemapConvolve(small, partner, 0, 1, 1, -1, false), 0);
    EXPECT_EQ(TakeDraws(), (std::vector<std::string>{"dst m1 f0 L0.0000", "src m2 f0 L1.0000", "dst m3 f0 L2.0000", "src m1 f0 L1.0000",
                                                     "src m3 f0 L3.0000"}));
    EXPECT_EQ(CubemapConvolve(small, partner, 0, 1 | 32, 1, -1, false), 1);
    EXPECT_EQ(small->GetSettings().m_FilterMode, kTexFilterTrilinear);
    // Up to mip 2 only: the last copy is of a mip of 4.
    EXPECT_EQ(CubemapConvolve(small, partner, 0, 1 | 32, 1, 2, false), 0);
    TakeDraws();
    // One cube as both: blurred in place, nothing copied back, 0.
    EXPECT_EQ(CubemapConvolve(small, small, 0, 63, 1, -1, false), 0);
    EXPECT_EQ(TakeDraws().size(), 18u);
}
