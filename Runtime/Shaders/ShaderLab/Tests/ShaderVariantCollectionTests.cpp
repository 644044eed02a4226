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
    ShaderVariantCollection collection;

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
        collection.GetShaders()[PPtr<Shader>(s->GetInstanceID())].push_back({Set(keywords), passType});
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
    collection.WarmUp();
    EXPECT_TRUE(collection.IsWarmedUp());
    EXPECT_EQ(Draws(), 2);
    EXPECT_EQ(mesh.vbo.calls.front(), "GetChunk(60, 3, 0, 0, 0)");
    ASSERT_EQ(mesh.vbo.released.size(), 1u);
    EXPECT_EQ(mesh.vbo.released[0].vertices, std::vector<uint8_t>(180, 0));
    EXPECT_EQ(device.Count("AddSetPassCallStat"), 2);
    // The frame it opened is closed, and the matrices are as they were.
    EXPECT_EQ(device.Table({"BeginFrame", "EndFrame"}), (std::vector<std::string>{"BeginFrame()", "EndFrame()"}));
    EXPECT_EQ(std::memcmp(device.GetViewMatrix().GetPtr(), view.GetPtr(), sizeof(Matrix4x4f)), 0);

    collection.WarmUp();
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
    collection.WarmUp();
    SetGlobalMaximumShaderLOD(previous);
    EXPECT_EQ(Draws(), 2);
}

TEST_F(WarmUpTest, InsideAFrameNoFrameIsOpenedAndWithoutGraphicsNothingIsDrawn)
{
    Shader* s = ShaderWith("Test/Frame", {0});
    List(s, 0);
    device.BeginFrame();
    device.ClearLog();
    collection.WarmUp();
    EXPECT_EQ(device.Table({"BeginFrame", "EndFrame"}), std::vector<std::string>{});
    EXPECT_EQ(Draws(), 1);
    device.EndFrame();

    ShaderVariantCollection headless;
    headless.GetShaders()[PPtr<Shader>(s->GetInstanceID())].push_back({Set(""), 0});
    device.SetRenderer(kGfxRendererNull);
    headless.WarmUp();
    EXPECT_TRUE(headless.IsWarmedUp());
    EXPECT_EQ(Draws(), 1);
}
