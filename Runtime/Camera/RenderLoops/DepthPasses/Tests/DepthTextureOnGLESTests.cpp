// A depth pass on the OpenGL ES device over the host's GL, with the game's own caster and
// depth-copy shaders: quads at known distances leave in the depth texture the device depth
// their projection gives, within one step of the 24-bit format; a transparent quad in front
// of them leaves nothing.
#include <gtest/gtest.h>
#include <optional>
#include <vector>
#include "Runtime/Camera/RenderLoops/DepthPasses/DepthPass.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/Tests/TestScene.h"
#include "Runtime/Camera/RenderLoops/Tests/GameShadersOnGLES.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

#ifdef VX_GAMEDATA_DIR
namespace
{
constexpr int kSize = 64;
constexpr int32_t kColorFormatFloat = 11; // four 32-bit float channels
constexpr float kNear = 1.0f, kFar = 3.0f;
constexpr double kDepthStep = 1.0 / 16777215.0;

// Each node is a quad facing the camera at its own distance: x from `left` to `right` and y
// from -1 to `top` in view units of the distance.
struct QuadPlacement
{
    float distance, left, right, top;
};
const QuadPlacement kQuads[] = {
    {1.5f, -1.0f, -0.25f, 1.0f}, // the left three eighths, window depth 0.5
    {2.0f, 0.25f, 1.0f, 1.0f},   // the right three eighths, window depth 0.75
    {1.2f, -1.0f, 1.0f, 1.0f},   // transparent, over everything
};

void DrawQuad(const RenderNode& node, int32_t, void*)
{
    const QuadPlacement& q = kQuads[node.layer];
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(Matrix4x4f::identity);
    const float d = q.distance;
    const float corners[4][2] = {{q.left, -1.0f}, {q.right, -1.0f}, {q.right, q.top}, {q.left, q.top}};
    device.ImmediateBegin(kImmediateQuads, 0);
    for (const auto& c : corners)
        device.ImmediateVertex(c[0] * d, c[1] * d, d);
    device.ImmediateEnd();
}

class DepthTextureOnGLES : public GameShadersOnGLES
{
protected:
    static void SetUpTestSuite() { SuiteJobSystem::Start(2); }
    static void TearDownTestSuite() { SuiteJobSystem::Stop(); }

    DepthTextureOnGLES() : GameShadersOnGLES(kSize) {}

    std::optional<TestScene> nodes;
    std::vector<SharedMaterialData*> materials;

    void SetUp() override
    {
        GameShadersOnGLES::SetUp();
        nodes.emplace();
    }
    void TearDown() override
    {
        nodes.reset();
        for (SharedMaterialData* m : materials)
            m->Release();
        GameShadersOnGLES::TearDown();
    }

    void AddNode(SharedMaterialData* material, int32_t queue)
    {
        const size_t i = size_t(nodes->scene->renderNodeQueue.nodeCount);
        nodes->Add({material}, kQuads[i].distance, &DrawQuad, queue).transform.worldAABB.extent = Vector3f(1, 1, 0);
    }
    RenderTexture* MakeTexture(int32_t colorFormat, int32_t depthFormat)
    {
        RenderTexture* t = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
        t->SetWidth(kSize);
        t->SetHeight(kSize);
        t->SetColorFormat(colorFormat);
        t->SetDepthFormat(depthFormat);
        EXPECT_TRUE(t->Create());
        targets.push_back(t);
        return t;
    }
};

// The window depth a point `distance` in front of the camera gets from the device projection:
// clip depth over w, from -1..1 to 0..1.
double DeviceDepth(const Matrix4x4f& deviceProjection, float distance)
{
    const double z = -double(distance);
    const double clipZ = double(deviceProjection.Get(2, 2)) * z + double(deviceProjection.Get(2, 3));
    const double clipW = double(deviceProjection.Get(3, 2)) * z + double(deviceProjection.Get(3, 3));
    return clipZ / clipW * 0.5 + 0.5;
}
} // namespace

TEST_F(DepthTextureOnGLES, QuadsOfKnownDistanceLeaveTheirDeviceDepth)
{
    Shader* caster = AddGameShader("Unlit/ColorCaster", "shaders/Unlit-ColorCaster/Unlit-ColorCaster.glsl", {"", "ShadowCaster"}, 4.0f, 1.0f);
    AddGameShader("Hidden/BlitCopyDepth", "shaders/BlitCopyDepth/BlitCopyDepth.glsl", {""}, 8.0f, 1.0f);
    Material* material = Material::CreateMaterial(caster, 0);
    made.push_back(material);
    materials.push_back(material->AcquireSharedMaterialData());
    AddNode(materials.back(), -1);
    AddNode(materials.back(), -1);
    AddNode(materials.back(), 3000);

    RenderTexture* depth = MakeTexture(kRTFormatDepth, 2);
    ASSERT_TRUE(depth->IsDepthTexture());
    SetActiveRenderTexture(depth, 0, -1, 0, 0);
    GfxDevice& gfx = *gles->device;
    gfx.SetViewport(RectInt{0, 0, kSize, kSize});
    gfx.Clear(kClearTargetDepth, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    Matrix4x4f projection, view;
    projection.MakePerspective(90.0f, 1.0f, kNear, kFar);
    view.MakeScale(Vector3f(1, 1, -1));
    gfx.SetProjectionMatrix(projection);
    gfx.SetViewMatrix(view);
    const Matrix4x4f deviceProjection = gfx.GetDeviceProjectionMatrix();
    RenderDepthPassAllNodes(*nodes->scene, ReplacementShaderInfo{}, false, context);

    // Copy the depth into floats and read them back.
    RenderTexture* copy = MakeTexture(kColorFormatFloat, 0);
    // Cleared to a value no depth takes, so that a pixel the copy misses shows.
    SetActiveRenderTexture(copy, 0, -1, 0, 0);
    gfx.Clear(kClearTargetColor, ColorRGBAf(-1, -1, -1, -1), 1.0f, 0);
    GraphicsBlit(context, depth, copy, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
    Texture2D* readback = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    made.push_back(readback);
    ASSERT_TRUE(readback->InitTexture(kSize, kSize, kTexFormatRGBAFloat, 0, 1, 1, nullptr, 2));
    SetActiveRenderTexture(copy, 0, -1, 0, 0);
    ASSERT_TRUE(readback->ReadPixels(0, 0, 0, kSize, kSize, 0, 0, false, false));

    auto read = [&](int x, int y) {
        ColorRGBAf pixel;
        EXPECT_TRUE(readback->GetPixels(x, y, 1, 1, 0, 0, &pixel));
        return double(pixel.r);
    };
    // The projection the shaders saw, through the window transform of OpenGL ES.
    const double left = DeviceDepth(deviceProjection, kQuads[0].distance), right = DeviceDepth(deviceProjection, kQuads[1].distance);
    EXPECT_LT(left, right);
    EXPECT_NEAR(read(kSize / 8, kSize / 2), left, kDepthStep) << "the transparent quad in front leaves no depth";
    EXPECT_NEAR(read(7 * kSize / 8, kSize / 2), right, kDepthStep);
    EXPECT_NEAR(read(kSize / 2, kSize / 2), 1.0, kDepthStep) << "the cleared depth between the quads";
}
#endif
