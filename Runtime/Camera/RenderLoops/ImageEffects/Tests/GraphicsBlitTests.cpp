// The blit path and the image-effect chain on the recording device: what is drawn, with which
// passes and properties, into which targets, and which temporaries the chain takes.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderLoops/GUI/GUITexture.h"
#include "Runtime/Camera/RenderLoops/ImageEffects/GraphicsBlit.h"
#include "Runtime/Camera/RenderLoops/ImageEffects/ImageEffects.h"
#include "Runtime/GfxDevice/Tests/RecordingDynamicVBO.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
class BlitTest : public RenderTargetShaderTest
{
protected:
    DynamicVBOMeshServices vbo;
    ScriptMapper* mapper = nullptr;
    ShaderStateContext context;

    void SetUp() override
    {
        RenderTargetShaderTest::SetUp();
        gGfxMeshServices.Replace(&vbo);
        mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::GetTypeStatic(), ScriptMapper::GetTypeStatic(), 0, kMemBaseObject,
                                                            CreationMode::Default));
        SetGlobalManager(kScriptMapperSlot, mapper);
        ResetBlitMaterials();
        // The names the start-up made went with the name registry the fixture restarted.
        ResolveBlitPropertyNames();
    }
    void TearDown() override
    {
        ResetBlitMaterials();
        SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
        SetGlobalManager(kScriptMapperSlot, nullptr);
        DeleteObjectInternal(mapper);
        gGfxMeshServices.Uninstall(&vbo);
        RenderTargetShaderTest::TearDown();
    }
    Shader* AddNamedShader(const char* name, int passes)
    {
        Shader* s = NewShader(name);
        AddProperty(s, "_MainTex", kSerializedPropertyTexture, 0);
        for (int i = 0; i < passes; ++i)
            AddPass(s, i == 0 ? "First" : "Second");
        Parse(s);
        mapper->AddShader(s, name);
        return s;
    }
    Material& MakeMaterial(const char* name, int passes)
    {
        Material* m = Material::CreateMaterial(AddNamedShader("Test/Blit", passes), 0);
        m->SetName(name);
        made.push_back(m);
        return *m;
    }
    int Draws() const
    {
        int n = 0;
        for (const std::string& call : vbo.vbo.calls)
            n += call.rfind("DrawChunk", 0) == 0;
        return n;
    }
    // The vertex programs each draw applied, in order.
    int AppliedPrograms() const { return device.Count("SetShaderPropertiesCopied"); }
};

struct QuadVertex
{
    float x, y, z, u, v;
};
} // namespace

TEST_F(BlitTest, NothingIsDrawnWhenSourceIsTheDestinationOrBothAreAbsent)
{
    AddNamedShader("Hidden/BlitCopy", 1);
    RenderTexture* target = MakeTarget();
    device.ClearLog();
    GraphicsBlit(context, target, target, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
    GraphicsBlit(context, nullptr, nullptr, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
    EXPECT_EQ(Draws(), 0);
    EXPECT_EQ(device.Count("SetRenderTargetsImpl"), 0);
    EXPECT_EQ(device.Count("GrabIntoRenderTexture"), 0);
}

TEST_F(BlitTest, ABlitCopiesThroughTheCopyShaderWithTheSourceAsMainTexture)
{
    AddNamedShader("Hidden/BlitCopy", 1);
    RenderTexture* source = MakeTarget(32);
    RenderTexture* target = MakeTarget(64);
    std::vector<Vector4f> scaleOffsets;
    std::vector<int32_t> bound;
    const FastPropertyName st = ResolveFastPropertyName("_MainTex_ST");
    const FastPropertyName mainTex = ResolveFastPropertyName("_MainTex");
    device.SetCopiedSheetObserver([&](const ShaderPropertySheet& sheet) {
        const int v = sheet.FindPropertyIndex(st, kShaderPropVector);
        scaleOffsets.push_back(v >= 0 ? sheet.GetVector(v) : Vector4f(-9, -9, -9, -9));
        const int t = sheet.FindTexturePropertyOffset(mainTex);
        bound.push_back(t >= 0 ? sheet.GetValueAt<TexturePropertyValue>(t).textureID.m_ID : -1);
    });
    GraphicsBlit(context, source, target, 0, Vector2f(0.5f, 2), Vector2f(0.25f, 0), kBlitSetRenderTarget);

    EXPECT_EQ(GetActiveRenderTexture(0), target);
    ASSERT_EQ(Draws(), 1);
    ASSERT_EQ(scaleOffsets.size(), 1u);
    EXPECT_EQ(scaleOffsets[0].x, 0.5f);
    EXPECT_EQ(scaleOffsets[0].y, 2.0f);
    EXPECT_EQ(scaleOffsets[0].z, 0.25f);
    EXPECT_EQ(scaleOffsets[0].w, 0.0f);
    EXPECT_EQ(bound[0], source->GetTextureID().m_ID);

    // The quad: (0,0), (0,1), (1,1), (1,0) at depth 0.1 over the whole source.
    ASSERT_EQ(vbo.vbo.released.size(), 1u);
    const RecordingDynamicVBO::Chunk& chunk = vbo.vbo.released[0];
    ASSERT_EQ(chunk.vertexStride, 20u);
    ASSERT_EQ(chunk.vertices.size(), 80u);
    QuadVertex q[4];
    std::memcpy(q, chunk.vertices.data(), sizeof(q));
    const float expected[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}, {1, 0, 1, 0}};
    const bool flipped = source->GetTexelSize().y < 0;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(q[i].x, expected[i][0]) << i;
        EXPECT_EQ(q[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(q[i].z, 0.1f) << i;
        EXPECT_EQ(q[i].u, expected[i][2]) << i;
        EXPECT_EQ(q[i].v, flipped ? 1 - expected[i][3] : expected[i][3]) << i;
    }
}

TEST_F(BlitTest, ASourceTheCopyShaderWouldLeaveAsItIsIsCopiedAndAnyOtherIsDrawn)
{
    Shader* copy = NewShader("Hidden/BlitCopy");
    AddProperty(copy, "_MainTex", kSerializedPropertyTexture, 0);
    AddProperty(copy, "_Color", kSerializedPropertyColor, 1, 1, 1, 1);
    AddPass(copy, "Copy");
    Parse(copy);
    mapper->AddShader(copy, "Hidden/BlitCopy");
    device.Caps().copyTextureSupport = 31;
    RenderTexture* target = MakeTarget(64);
    struct Case
    {
        const char* what;
        int32_t size, mips, filter;
        float scaleY;
        bool copied;
    };
    const Case cases[] = {
        {"point", 64, 1, kTexFilterNearest, 1, true},
        {"bilinear", 64, 1, kTexFilterBilinear, 1, true},
        {"point, mips", 64, 7, kTexFilterNearest, 1, true},
        {"bilinear, mips", 64, 7, kTexFilterBilinear, 1, false},
        {"smaller", 32, 1, kTexFilterNearest, 1, false},
        {"upside down", 64, 1, kTexFilterNearest, -1, false},
    };
    for (const Case& c : cases)
    {
        Texture2D* source = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        made.push_back(source);
        ASSERT_TRUE(source->InitTexture(c.size, c.size, kTexFormatRGBA32, 0, 1, c.mips, nullptr, 2)) << c.what;
        source->SetFilterMode(c.filter);
        source->Apply(false, false);
        device.ClearLog();
        const int draws = Draws();
        GraphicsBlit(context, source, target, 0, Vector2f(1, c.scaleY), Vector2f(0, c.scaleY < 0 ? 1.0f : 0.0f), kBlitSetRenderTarget);
        EXPECT_EQ(device.Count("CopyTextureRegion"), c.copied ? 1 : 0) << c.what;
        EXPECT_EQ(Draws() - draws, c.copied ? 0 : 1) << c.what;
        EXPECT_EQ(GetActiveRenderTexture(0), target) << c.what;
    }

    // A like render texture copies until the copy material is tinted.
    RenderTexture* like = MakeTarget(64);
    for (const bool tinted : {false, true})
    {
        if (tinted)
            GetBlitMaterial(kBlitCopy)->SetColor(ResolveFastPropertyName("_Color"), ColorRGBAf(0.5f, 1, 1, 1));
        device.ClearLog();
        const int draws = Draws();
        GraphicsBlit(context, like, target, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
        EXPECT_EQ(device.Count("CopyTextureRegion"), tinted ? 0 : 1) << tinted;
        EXPECT_EQ(Draws() - draws, tinted ? 1 : 0) << tinted;
    }
}

TEST_F(BlitTest, PassMinusOneDrawsEveryPassAndAPassPastTheEndLogsAndDrawsNothing)
{
    Material& material = MakeMaterial("Two", 2);
    RenderTexture* source = MakeTarget(16);
    RenderTexture* target = MakeTarget(16);
    BlitWithMaterial(context, source, target, 0, material, -1, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_EQ(Draws(), 2);
    EXPECT_EQ(AppliedPrograms(), 2);

    vbo.vbo.calls.clear();
    device.ClearLog();
    ScopedLogCapture log;
    BlitWithMaterial(context, source, target, 0, material, 2, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_EQ(log.Count("Invalid pass number (2) for Graphics.Blit (Material \"Two\" with 2 passes)"), 1);
    EXPECT_EQ(Draws(), 0);
    EXPECT_EQ(device.Count("SetRenderTargetsImpl"), 0);

    BlitWithMaterial(context, source, target, 0, material, 1, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_EQ(Draws(), 1);
}

TEST_F(BlitTest, AMissingShaderLogsEachTimeUntilItArrives)
{
    RenderTexture* source = MakeTarget(16);
    RenderTexture* target = MakeTarget(16);
    {
        ScopedLogCapture log;
        GraphicsBlit(context, source, target, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
        GraphicsBlit(context, source, target, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
        EXPECT_EQ(log.Count("Unable to blit. Shader is not yet initialized!"), 2);
    }
    EXPECT_EQ(Draws(), 0);
    AddNamedShader("Hidden/BlitCopy", 1);
    GraphicsBlit(context, source, target, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(GetBlitMaterial(kBlitCopy), GetBlitMaterial(kBlitCopy));
}

TEST_F(BlitTest, WithoutASourceTheDestinationGrabsItsOwnSizeOfTheActiveTarget)
{
    RenderTexture* target = MakeTarget(48);
    device.ClearLog();
    GraphicsBlit(context, nullptr, target, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
    ASSERT_EQ(device.Count("GrabIntoRenderTexture"), 1);
    const std::vector<std::string> grabs = device.Table({"GrabIntoRenderTexture"});
    EXPECT_NE(grabs[0].find("0, 0, 48, 48)"), std::string::npos) << grabs[0];
    EXPECT_EQ(Draws(), 0);
}

// ---- the image-effect chain ----

namespace
{
struct EffectCall
{
    int effect;
    Object* source;
    Object* destination;
};
std::vector<EffectCall>* s_EffectCalls = nullptr;
template <int N>
void Effect(MonoBehaviour*, Object* source, Object* destination)
{
    s_EffectCalls->push_back(EffectCall{N, source, destination});
}

class ImageEffectChainTest : public BlitTest
{
protected:
    std::vector<EffectCall> calls;
    void SetUp() override
    {
        BlitTest::SetUp();
        s_EffectCalls = &calls;
        AddNamedShader("Hidden/BlitCopy", 1);
    }
    void TearDown() override
    {
        s_EffectCalls = nullptr;
        BlitTest::TearDown();
    }
    static ImageFilter Filter(ImageFilterCallback* callback, int32_t kind, bool toLDR = false)
    {
        return ImageFilter{nullptr, callback, uint8_t(toLDR ? 1 : 0), kind};
    }
};
} // namespace

TEST_F(ImageEffectChainTest, WithoutEffectsADistinctDestinationIsAPlainCopy)
{
    RenderTexture* source = MakeTarget(32);
    RenderTexture* target = MakeTarget(32);
    dynamic_array<ImageFilter> none(kMemTempAlloc);
    RenderImageFilters(context, source, target, none);
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(GetActiveRenderTexture(0), target);
    vbo.vbo.calls.clear();
    RenderImageFilters(context, target, target, none);
    EXPECT_EQ(Draws(), 0);
}

TEST_F(ImageEffectChainTest, EffectsRunInOrderThroughTemporariesIntoTheDestination)
{
    RenderTexture* source = MakeTarget(32);
    RenderTexture* target = MakeTarget(32);
    dynamic_array<ImageFilter> filters(kMemTempAlloc);
    filters.push_back(Filter(&Effect<1>, kImageFilterNormal));
    filters.push_back(Filter(&Effect<2>, kImageFilterNormal));
    RenderImageFilters(context, source, target, filters);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].effect, 1);
    EXPECT_EQ(calls[0].source, source);
    RenderTexture* temporary = static_cast<RenderTexture*>(calls[0].destination);
    ASSERT_NE(temporary, nullptr);
    EXPECT_NE(calls[0].destination, target);
    EXPECT_STREQ(temporary->GetName(), "ImageEffects Temp");
    EXPECT_EQ(temporary->GetDescriptor().antiAliasing, 1);
    EXPECT_EQ(temporary->GetDescriptor().depthFormat, 0);
    EXPECT_EQ(calls[1].effect, 2);
    EXPECT_EQ(calls[1].source, temporary);
    EXPECT_EQ(calls[1].destination, target);
    // The chain's own copy is not needed: no blit.
    EXPECT_EQ(Draws(), 0);
}

TEST_F(ImageEffectChainTest, AnInPlaceEffectWritesATemporaryThatIsBlittedBack)
{
    RenderTexture* target = MakeTarget(32);
    dynamic_array<ImageFilter> filters(kMemTempAlloc);
    filters.push_back(Filter(&Effect<1>, kImageFilterNormal));
    RenderImageFilters(context, target, target, filters);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].source, target);
    ASSERT_NE(calls[0].destination, nullptr);
    EXPECT_NE(calls[0].destination, target);
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(GetActiveRenderTexture(0), target);
}

TEST_F(ImageEffectChainTest, AnAfterScaleChainFirstCopiesTheSourceIntoAScreenTemporary)
{
    RenderTexture* source = MakeTarget(32);
    RenderTexture* target = MakeTarget(32);
    dynamic_array<ImageFilter> filters(kMemTempAlloc);
    filters.push_back(Filter(&Effect<1>, kImageFilterAfterScale));
    RenderImageFilters(context, source, target, filters);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].source, source);
    RenderTexture* copy = static_cast<RenderTexture*>(calls[0].source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDataWidth(), cameras.screen.width);
    EXPECT_EQ(copy->GetDataHeight(), cameras.screen.height);
    EXPECT_EQ(calls[0].destination, target);
    EXPECT_EQ(Draws(), 1);
}

// ---- GUI textures through a material ----

TEST_F(BlitTest, AGUITextureDrawsEachPassOfItsMaterialWithTheRectangleValues)
{
    ResolveGUITexturePropertyNames();
    Material& material = MakeMaterial("GUI", 2);
    RenderTexture* texture = MakeTarget(16);
    GUITextureDraw draw{};
    const float rect[4] = {4, 8, 20, 10}, source[4] = {0, 0, 1, 1};
    std::copy_n(rect, 4, draw.screenRect);
    std::copy_n(source, 4, draw.sourceRect);
    draw.color = ColorRGBA32(255, 255, 255, 255);
    draw.secondVector = Vector4f(100, 0, 0, 0); // a radius past half the shorter side
    draw.texture = texture;
    draw.material = &material;
    draw.pass = -1;
    DrawGUITexture(draw);
    EXPECT_EQ(Draws(), 2);
    ASSERT_EQ(vbo.vbo.released.size(), 1u);
    EXPECT_EQ(vbo.vbo.released[0].vertexStride, 24u);
    EXPECT_EQ(vbo.vbo.released[0].indices.size(), 6u);
    const ShaderPropertySheet& sheet = material.GetSharedMaterialData()->properties;
    const Vector4f r = sheet.GetVector(sheet.FindVectorPropertyIndex(ResolveFastPropertyName("_Rect")));
    EXPECT_EQ(r.x, 4.0f);
    EXPECT_EQ(r.z, 20.0f);
    const Vector4f radii = sheet.GetVector(sheet.FindVectorPropertyIndex(ResolveFastPropertyName("_CornerRadiuses")));
    EXPECT_EQ(radii.x, 5.0f);
    const Vector4f borders = sheet.GetVector(sheet.FindVectorPropertyIndex(ResolveFastPropertyName("_BorderWidths")));
    EXPECT_EQ(borders.x, 20.0f);
    EXPECT_EQ(borders.y, 10.0f);

    vbo.vbo.calls.clear();
    ScopedLogCapture log;
    draw.pass = 2;
    DrawGUITexture(draw);
    EXPECT_EQ(log.Count("Invalid pass number (2) for Graphics.DrawTexture. Material=GUI, npasses=2"), 1);
    EXPECT_EQ(Draws(), 0);
}
