// The skybox on the recording device: box faces one per pass, the sphere for other shaders,
// the matrices it draws with and the sun values it leaves for the skybox shaders.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Skybox.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"

namespace
{
// Keeps the matrices it is given, for the test to read after the draw restored them.
class MatrixRecordingDevice : public RecordingGfxDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& m) override
    {
        worlds.push_back(m);
        RecordingGfxDevice::SetWorldMatrix(m);
    }
    void SetProjectionMatrix(const Matrix4x4f& m) override
    {
        projections.push_back(m);
        RecordingGfxDevice::SetProjectionMatrix(m);
    }
    // The view-projection built-in the shaders read, at each draw.
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                     const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration) override
    {
        drawnViewProjections.push_back(GetBuiltinParamValues().matrices[kBuiltinMatrixViewProjection]);
        RecordingGfxDevice::DrawBuffers(indexBuffer, indexFormat, vertexBuffers, strides, streamCount, draws, drawCount, declaration);
    }
    std::vector<Matrix4x4f> worlds, projections, drawnViewProjections;
};

class SkyboxTest : public ShaderSystemTest
{
protected:
    void SetUp() override
    {
        ShaderSystemTest::SetUp();
        recorder.SetRenderer(kGfxRendererMetal);
        SetGfxDevice(&recorder);
        SetRealGfxDevice(&recorder);
        Transform::InstallGameObjectHierarchy();
    }
    void TearDown() override
    {
        Skybox::ReleaseBuffers();
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DeleteObjectInternal(o);
        ShaderSystemTest::TearDown();
    }
    // A material whose shader has one pass of each light mode given.
    Material& MakeMaterial(std::initializer_list<int> passTypes, int failingPass = -1)
    {
        Shader* s = NewShader("Test/Sky");
        int index = 0;
        for (int type : passTypes)
        {
            (void)type;
            SerializedPass& pass = AddPass(s, "P");
            if (index++ == failingPass)
                for (SerializedSubProgram& variant : pass.m_Programs[1].m_SubPrograms)
                    variant.m_Code.resize_filled(4, uint8_t('x'));
        }
        Parse(s);
        size_t next = 0;
        const std::vector<int> types(passTypes);
        for (ShaderLabPass* pass : s->GetShaderLabShader()->subShaders[0]->passes)
            pass->passType = types[next++];
        Material* m = Material::CreateMaterial(s, 0);
        made.push_back(m);
        return *m;
    }
    Camera& MakeCamera(const Vector3f& position)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        t->SetPosition(position);
        Camera* c = CreateObjectFromCode<Camera>();
        go->AddComponentInternal(c);
        objects.insert(objects.end(), {go->GetInstanceID(), t->GetInstanceID(), c->GetInstanceID()});
        return *c;
    }
    std::vector<std::string> DrawRanges() const
    {
        std::vector<std::string> ranges;
        for (const GfxCall& call : recorder.Calls())
            if (call.name == "DrawBuffers")
                ranges.push_back(call.args[5]);
        return ranges;
    }

    MatrixRecordingDevice recorder;
    SizedScreen screen;
    ScopedSlotInstall<ScreenManager> installScreen{gScreenManagerInstance, &screen};
    std::vector<int32_t> objects;
};
} // namespace

TEST(SkyboxGeometry, BoxFacesAreTwoTrianglesEachInTheTableOrder)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    Skybox::GenerateBoxVertices(bytes);
    ASSERT_EQ(bytes.size(), 864u);
    auto vertex = [&](int i, float* position, uint32_t& color, float* uv) {
        std::memcpy(position, bytes.data() + 24 * i, 12);
        std::memcpy(&color, bytes.data() + 24 * i + 12, 4);
        std::memcpy(uv, bytes.data() + 24 * i + 16, 8);
    };
    float p[3], uv[2];
    uint32_t color;
    // Face 0 (+z): (TL, TR, BR) then (TL, BR, BL); TL (-1, 1, 1) at uv (0, 1).
    vertex(0, p, color, uv);
    EXPECT_EQ(p[0], -1.0f);
    EXPECT_EQ(p[1], 1.0f);
    EXPECT_EQ(p[2], 1.0f);
    EXPECT_EQ(uv[1], 1.0f);
    EXPECT_EQ(color, 0xFFFFFFFFu);
    vertex(5, p, color, uv); // BL (-1, -1, 1), uv (0, 0)
    EXPECT_EQ(p[1], -1.0f);
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_EQ(uv[1], 0.0f);
    // Face 3 (-x) starts at vertex 18 with TL (-1, 1, -1); face 5 (-y) ends with BL (-1, -1, -1).
    vertex(18, p, color, uv);
    EXPECT_EQ(p[0], -1.0f);
    EXPECT_EQ(p[2], -1.0f);
    vertex(35, p, color, uv);
    EXPECT_EQ(p[0], -1.0f);
    EXPECT_EQ(p[1], -1.0f);
    EXPECT_EQ(p[2], -1.0f);
}

TEST(SkyboxGeometry, TheSphereIsUnitTrianglesDenserAtTheHorizon)
{
    dynamic_array<Vector3f> corners(kMemTempAlloc);
    Skybox::GenerateSphereCorners(corners);
    ASSERT_EQ(corners.size() % 3, 0u);
    // Three uniform passes give 8 x 4^3 triangles; the horizon passes only add.
    EXPECT_GT(corners.size(), 512u * 3u);
    size_t near = 0, far = 0;
    for (const Vector3f& c : corners)
    {
        EXPECT_NEAR(Magnitude(c), 1.0f, 1e-5f);
        (std::fabs(c.y) < 0.25f ? near : far) += 1;
    }
    EXPECT_GT(near, far / 2) << "the band |y| < 0.25 covers a quarter of the sphere's height but gets more corners";
}

TEST(SkyboxGeometry, CubeFaceBasisIsRightHandedPerFace)
{
    // right x up = forward = -back for every face, and forward is the face's axis.
    const Vector3f axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f)
    {
        const CubeFaceBasis& b = kCubeFaceBasis[f];
        EXPECT_EQ(b.back * -1.0f, axes[f]) << f;
        EXPECT_EQ(Cross(b.right, b.up), b.back) << f;
    }
}

TEST_F(SkyboxTest, ASixPassMaterialDrawsOneFacePerPass)
{
    Material& material = MakeMaterial({0, 0, 0, 0, 0, 0});
    Skybox::Draw(&material, MakeCamera(Vector3f(1, 2, 3)));
    const std::vector<std::string> expected = {"{0,0,0,0,0,6,1}", "{0,0,0,0,6,6,1}", "{0,0,0,0,12,6,1}",
                                               "{0,0,0,0,18,6,1}", "{0,0,0,0,24,6,1}", "{0,0,0,0,30,6,1}"};
    EXPECT_EQ(DrawRanges(), expected);
}

TEST_F(SkyboxTest, APassThatCannotApplyIsSkippedAndTheOthersDraw)
{
    Material& material = MakeMaterial({0, 0, 0, 0, 0, 0}, 2);
    Skybox::Draw(&material, MakeCamera(Vector3f(0, 0, 0)));
    const std::vector<std::string> ranges = DrawRanges();
    EXPECT_EQ(ranges.size(), 5u);
    EXPECT_EQ(std::count(ranges.begin(), ranges.end(), "{0,0,0,0,12,6,1}"), 0) << "face 2 is skipped";
}

TEST_F(SkyboxTest, OtherMaterialsDrawTheSphereWithEveryAmbientPass)
{
    dynamic_array<Vector3f> corners(kMemTempAlloc);
    Skybox::GenerateSphereCorners(corners);
    const std::string whole = "{0,0,0,0,0," + std::to_string(corners.size()) + ",1}";

    Material& one = MakeMaterial({kLightModeAlways});
    Skybox::Draw(&one, MakeCamera(Vector3f(0, 0, 0)));
    EXPECT_EQ(DrawRanges(), std::vector<std::string>{whole});

    // Always, vertex and forward-base passes draw; a shadow caster does not.
    recorder.ClearLog();
    Material& mixed = MakeMaterial({kLightModeAlways, kLightModeShadowCaster, kLightModeForwardBase, kLightModeVertex, kLightModeForwardAdd});
    Skybox::Draw(&mixed, MakeCamera(Vector3f(0, 0, 0)));
    EXPECT_EQ(DrawRanges().size(), 3u);
    EXPECT_EQ(recorder.Count("CreateBuffer"), 0) << "the sphere is built once";

    recorder.ClearLog();
    Skybox::Draw(nullptr, MakeCamera(Vector3f(0, 0, 0)));
    EXPECT_EQ(recorder.Calls().size(), 0u) << "no material, nothing";
}

TEST_F(SkyboxTest, DrawsFarAwayAtTheCameraWithTheFarPlaneAtInfinity)
{
    Material& material = MakeMaterial({0});
    Camera& camera = MakeCamera(Vector3f(1, 2, 3));
    camera.SetFar(1000);
    camera.SetNear(0.5f);
    recorder.SetViewMatrix(Matrix4x4f::identity);
    const Matrix4x4f worldBefore = recorder.GetWorldMatrix();
    Skybox::Draw(&material, camera);
    ASSERT_EQ(recorder.worlds.size(), 2u) << "set, then restored";
    const Matrix4x4f& world = recorder.worlds[0];
    EXPECT_EQ(world.Get(0, 0), 10000.0f);
    EXPECT_EQ(world.Get(2, 2), 10000.0f);
    EXPECT_EQ(world.Get(1, 3), 2.0f);
    EXPECT_EQ(std::memcmp(&recorder.worlds[1], &worldBefore, sizeof(Matrix4x4f)), 0);

    ASSERT_EQ(recorder.projections.size(), 2u);
    const Matrix4x4f& p = recorder.projections[0];
    const float e = 1e-6f * GetGraphicsCaps().infiniteProjectionEpsilonScale, zNear = 0.005f;
    EXPECT_EQ(p.Get(2, 2), e - 1.0f);
    EXPECT_EQ(p.Get(3, 2), -1.0f);
    EXPECT_FLOAT_EQ(p.Get(2, 3), zNear * (e - 2.0f));
    // A box corner 10000 x sqrt(3) ahead still lies inside the depth range.
    // What the shaders draw with is the new projection times the view.
    ASSERT_EQ(recorder.drawnViewProjections.size(), 1u);
    EXPECT_EQ(recorder.drawnViewProjections[0].Get(3, 2), -1.0f) << "the w row of the far-at-infinity projection (the view is the identity)";
    const float d = 10000.0f * std::sqrt(3.0f);
    const float clipZ = p.Get(2, 2) * -d + p.Get(2, 3), clipW = p.Get(3, 2) * -d;
    EXPECT_LT(clipZ / clipW, 1.0f);
    EXPECT_GT(clipZ / clipW, -1.0f);
}

TEST_F(SkyboxTest, WithoutASunTheShadersSeeNoLightFromBelow)
{
    Material& material = MakeMaterial({0});
    BuiltinParamValues& builtins = recorder.GetBuiltinParamValues();
    builtins.vectors[34] = Vector4f(1, 1, 1, 1);
    builtins.vectors[35] = Vector4f(1, 1, 1, 1);
    builtins.vectors[68] = Vector4f(1, 1, 1, 1);
    GetRenderPassContext().keywords.Enable(16);
    GetRenderPassContext().keywords.Enable(21);
    Skybox::Draw(&material, MakeCamera(Vector3f(0, 0, 0)));
    EXPECT_EQ(builtins.vectors[34], Vector4f(0, 0, -1, 0)) << "_WorldSpaceLightPos0";
    EXPECT_EQ(builtins.vectors[35], Vector4f(0, 0, 0, 0)) << "_LightColor0";
    EXPECT_EQ(builtins.vectors[68], Vector4f(0, 0, 0, 0)) << "vexal_SHAr";
    EXPECT_EQ(builtins.vectors[32].x, 0.0f) << "no vertex lights";
    EXPECT_FALSE(GetRenderPassContext().keywords.IsEnabled(16)) << "LIGHTPROBE_SH";
    EXPECT_FALSE(GetRenderPassContext().keywords.IsEnabled(21)) << "VERTEXLIGHT_ON";
}
