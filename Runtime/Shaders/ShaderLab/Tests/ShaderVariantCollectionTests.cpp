#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/GfxDevice/Tests/RecordingDynamicVBO.h"
#include "Runtime/Shaders/ShaderLab/ShaderVariantCollection.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"

namespace
{
class WarmUpTest : public ShaderSystemTest
{
protected:
    DynamicVBOMeshServices mesh;
    ScopedSlotInstall<IGfxMeshServices> meshInstall{gGfxMeshServices, &mesh};
    ShaderVariantCollection* listed = nullptr;

    void SetUp() override
    {
        ShaderSystemTest::SetUp();
        listed = &NewCollection();
    }
    ShaderVariantCollection& NewCollection()
    {
        ShaderVariantCollection* c = CreateObjectFromCode<ShaderVariantCollection>();
        made.push_back(c);
        return *c;
    }
    ShaderVariantCollection& collection() { return *listed; }

    // A shader whose sub-shaders hold passes of the given pass types (-1 ends a sub-shader).
    Shader* ShaderWith(const char* name, std::initializer_list<int> passTypes, std::initializer_list<int> lods = {})
    {
        Shader* s = NewShader(name);
        int subShader = 0;
        std::vector<int> types;
        for (int type : passTypes)
        {
            if (type < 0)
                ++subShader;
            else
                AddPass(s, "P", subShader), types.push_back(type);
        }
        int i = 0;
        for (int lod : lods)
            s->GetParsedForm()->m_SubShaders[size_t(i++)].m_LOD = lod;
        Parse(s);
        size_t next = 0;
        for (ShaderLabSubShader* sub : s->GetShaderLabShader()->subShaders)
            for (ShaderLabPass* pass : sub->passes)
                pass->passType = types[next++];
        return s;
    }
    void List(Shader* s, int passType, const char* keywords = "")
    {
        collection().GetShaders()[PPtr<Shader>(s->GetInstanceID())].push_back({Set(keywords), passType});
    }
    int Draws() const { return int(std::count(mesh.vbo.calls.begin(), mesh.vbo.calls.end(), "DrawChunk(null)")); }
};
} // namespace

TEST_F(WarmUpTest, EachMatchingPassIsAppliedAndDrawnOnceAndOnlyTheFirstTime)
{
    Shader* s = ShaderWith("Test/Warm", {3, 3, 5});
    List(s, 3);
    List(s, 7); // matches no pass
    device.SetWorldMatrix(Matrix4x4f::identity);
    Matrix4x4f view = Matrix4x4f::identity;
    view.GetPtr()[12] = 5.0f;
    device.SetViewMatrix(view);
    collection().WarmUp();
    EXPECT_TRUE(collection().IsWarmedUp());
    EXPECT_EQ(Draws(), 2);
    EXPECT_EQ(mesh.vbo.calls.front(), "GetChunk(60, 3, 0, 0, 0)");
    ASSERT_EQ(mesh.vbo.released.size(), 1u);
    EXPECT_EQ(mesh.vbo.released[0].vertices, std::vector<uint8_t>(180, 0));
    EXPECT_EQ(device.Count("AddSetPassCallStat"), 2);
    // The frame it opened is closed, and the matrices are as they were.
    EXPECT_EQ(device.Table({"BeginFrame", "EndFrame"}), (std::vector<std::string>{"BeginFrame()", "EndFrame()"}));
    EXPECT_EQ(std::memcmp(device.GetViewMatrix().GetPtr(), view.GetPtr(), sizeof(Matrix4x4f)), 0);

    collection().WarmUp();
    EXPECT_EQ(Draws(), 2);
}

TEST_F(WarmUpTest, SubShadersAboveTheLodLimitAndPassTypesPastFourteenAreSkipped)
{
    // A sub-shader at the limit itself is warmed up.
    Shader* s = ShaderWith("Test/Lod", {4, -1, 4, -1, 4}, {100, 200, 300});
    List(s, 4);
    List(s, 15);
    const int32_t previous = GetGlobalMaximumShaderLOD();
    SetGlobalMaximumShaderLOD(200);
    collection().WarmUp();
    SetGlobalMaximumShaderLOD(previous);
    EXPECT_EQ(Draws(), 2);
}

TEST_F(WarmUpTest, InsideAFrameNoFrameIsOpenedAndWithoutGraphicsNothingIsDrawn)
{
    Shader* s = ShaderWith("Test/Frame", {0});
    List(s, 0);
    device.BeginFrame();
    device.ClearLog();
    collection().WarmUp();
    EXPECT_EQ(device.Table({"BeginFrame", "EndFrame"}), std::vector<std::string>{});
    EXPECT_EQ(Draws(), 1);
    device.EndFrame();

    ShaderVariantCollection& headless = NewCollection();
    headless.GetShaders()[PPtr<Shader>(s->GetInstanceID())].push_back({Set(""), 0});
    device.SetRenderer(kGfxRendererNull);
    headless.WarmUp();
    EXPECT_TRUE(headless.IsWarmedUp());
    EXPECT_EQ(Draws(), 1);
}

// An instancing variant is drawn once per instance-count step of 32 up to what its programs'
// per-instance arrays hold (100 here: 32, 64, 96, 100), then the count goes back to 0; its
// plain sibling, and the same variant on a device without instancing, draw once.
TEST_F(WarmUpTest, AnInstancingVariantIsDrawnOncePerInstanceCountStep)
{
    Shader* s = NewShader("Test/Instanced");
    SerializedPass& pass = AddPass(s, "P");
    pass.m_HasInstancingVariant = true;
    AddVariant(pass, 1, "INSTANCING_ON");
    ShaderLab::ConstantBuffer& cb = pass.m_Programs[1].m_SubPrograms.back().m_ConstantBuffers.emplace_back();
    cb.m_Name = "VexalInstancing_PerDraw0";
    cb.m_Size = 100 * 16;
    ShaderLab::StructParameter& perInstance = cb.m_StructParams.emplace_back();
    perInstance.m_Name = "vexal_Builtins0Array";
    perInstance.m_Index = 0;
    perInstance.m_ArraySize = 100;
    perInstance.m_StructSize = 16;
    ShaderLab::VectorParameter& fade = perInstance.m_VectorMembers.emplace_back();
    fade.m_Name = "vexal_LODFadeArray";
    fade.m_Index = 0;
    fade.m_Dim = 2;
    Parse(s);
    const int passType = s->GetShaderLabShader()->subShaders[0]->passes[0]->passType;
    List(s, passType, "INSTANCING_ON");
    List(s, passType);

    const uint32_t previousFlags = InstancingSupportFlags;
    InstancingSupportFlags = kInstancingSupported;
    collection().WarmUp();
    EXPECT_EQ(Draws(), 5);
    std::vector<uint32_t> counts;
    for (const RecordingGfxDevice::ConstantBufferSwitch& change : device.ConstantBufferSwitches())
        counts.push_back(change.arraySize);
    EXPECT_EQ(counts, (std::vector<uint32_t>{32, 64, 96, 100, 0}));

    InstancingSupportFlags = 0;
    ShaderVariantCollection& unsupported = NewCollection();
    unsupported.GetShaders()[PPtr<Shader>(s->GetInstanceID())].push_back({Set("INSTANCING_ON"), passType});
    unsupported.WarmUp();
    InstancingSupportFlags = previousFlags;
    EXPECT_EQ(Draws(), 6);
    EXPECT_EQ(device.ConstantBufferSwitches().size(), counts.size());
}

namespace
{
// Two shaders' entries, lower instance ID first as the map keeps them: name, then per entry
// the shader reference (in memory) and its variants, each keyword names and a pass type.
StoredBytes LayCollection(int32_t first, int32_t second)
{
    StoredBytes b;
    b.String("Level shaders");
    b.Int32(2);
    b.Int32(first).Int64(0).Int32(2);
    b.String("FOG_LINEAR SHADOWS_DEPTH").Int32(4);
    b.String("").Int32(8);
    b.Int32(second).Int64(0).Int32(1);
    b.String("LEVEL_GLOW").Int32(0);
    return b;
}

TEST_F(WarmUpTest, StoredFormReadsKeywordsByNameFromHandLaidBytesAndWritesThemBack)
{
    const int32_t a = NewShader("Test/A")->GetInstanceID(), b = NewShader("Test/B")->GetInstanceID();
    const StoredBytes stored = LayCollection(std::min(a, b), std::max(a, b));
    ShaderVariantCollection& c = collection();
    ASSERT_EQ(ReadObject(c, stored.bytes, kTransferSkipObjectLinks), stored.bytes.size());
    EXPECT_STREQ(c.GetName(), "Level shaders");
    ASSERT_EQ(c.GetShaders().size(), 2u);
    const auto& low = c.GetShaders()[PPtr<Shader>(std::min(a, b))];
    ASSERT_EQ(low.size(), 2u);
    EXPECT_EQ(low[0].keywords.Count(), 2);
    EXPECT_TRUE(low[0].keywords.IsEnabled(17)) << "FOG_LINEAR";
    EXPECT_TRUE(low[0].keywords.IsEnabled(kKeywordShadowsDepth));
    EXPECT_EQ(low[0].passType, 4);
    EXPECT_TRUE(low[1].keywords.IsEmpty());
    EXPECT_EQ(low[1].passType, 8);
    const auto& high = c.GetShaders()[PPtr<Shader>(std::max(a, b))];
    ASSERT_EQ(high.size(), 1u);
    EXPECT_EQ(high[0].keywords, Set("LEVEL_GLOW")) << "a keyword new to the registry is registered";
    EXPECT_FALSE(c.IsWarmedUp());
    EXPECT_EQ(WriteObject(c, kTransferSkipObjectLinks), stored.bytes);
}

TEST_F(WarmUpTest, AShaderStoredTwiceKeepsTheVariantsOfBothEntries)
{
    const int32_t a = NewShader("Test/Twice")->GetInstanceID();
    StoredBytes b;
    b.String("").Int32(2);
    b.Int32(a).Int64(0).Int32(1).String("FOG_EXP").Int32(1);
    b.Int32(a).Int64(0).Int32(1).String("").Int32(2);
    ShaderVariantCollection& c = collection();
    ASSERT_EQ(ReadObject(c, b.bytes, kTransferSkipObjectLinks), b.bytes.size());
    const auto& variants = c.GetShaders()[PPtr<Shader>(a)];
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[0].passType, 1);
    EXPECT_EQ(variants[1].passType, 2);
}

TEST_F(WarmUpTest, StartUpWarmsThePreloadedCollectionsAndPassesOverWhatIsNoCollection)
{
    Shader* s = ShaderWith("Test/Preloaded", {3, 5});
    List(s, 3);
    ShaderVariantCollection& other = NewCollection();
    other.GetShaders()[PPtr<Shader>(s->GetInstanceID())].push_back({Set(""), 5});
    ShaderVariantCollection& unlisted = NewCollection();
    unlisted.GetShaders()[PPtr<Shader>(s->GetInstanceID())].push_back({Set(""), 3});
    GraphicsSettings* settings = CreateObjectFromCode<GraphicsSettings>();
    made.push_back(settings);
    settings->GetPreloadedShaders() = {collection().GetInstanceID(), 0, s->GetInstanceID(), other.GetInstanceID()};
    SetGlobalManager(kGraphicsSettingsSlot, settings);
    GlobalCallbacks::Get().afterGraphicsInitialized.Invoke();
    SetGlobalManager(kGraphicsSettingsSlot, nullptr);
    EXPECT_TRUE(collection().IsWarmedUp());
    EXPECT_TRUE(other.IsWarmedUp());
    EXPECT_FALSE(unlisted.IsWarmedUp());
    EXPECT_EQ(Draws(), 2);
}
} // namespace
