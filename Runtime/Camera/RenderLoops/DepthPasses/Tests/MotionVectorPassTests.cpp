// The motion-vector pass on the recording device with the engine's temporary pool: the texture
// it asks for, the objects its object step draws, and the camera's matrices rolled over.
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/MotionVectorPass.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/Tests/TestScene.h"
#include "Runtime/Camera/RenderLoops/Tests/RecordedNodeDraws.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

namespace
{
using namespace recorded_draws;
constexpr int32_t kFrame = 7;

// The camera targets over the engine's pool; the camera renders to the back buffer.
struct PoolTargets : FakeRenderTextures
{
    std::vector<RenderTextureDescriptor> asked;
    Object* GetTemporary(const RenderTextureDescriptor& d) override
    {
        asked.push_back(d);
        return GetRenderBufferManager()->GetTextures().GetTempBuffer(d);
    }
    void ReleaseTemporary(Object& t) override { GetRenderBufferManager()->GetTextures().ReleaseTempBuffer(static_cast<RenderTexture*>(&t)); }
};

class MotionVectorPassTest : public RenderTargetShaderTest
{
protected:
    static void SetUpTestSuite() { SuiteJobSystem::Start(2); }
    static void TearDownTestSuite() { SuiteJobSystem::Stop(); }

    void SetUp() override
    {
        RenderTargetShaderTest::SetUp();
        Transform::InstallGameObjectHierarchy();
        s_Draws.clear();
        nodes.emplace();
        // The built-in shader: an object pass for motion vectors and the two camera passes.
        motionShader = NewShader("Test/MotionVectors");
        SerializedPass& objects = AddPass(motionShader, "Objects");
        objects.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LightMode")] = ShaderTagRegistry::Intern("MotionVectors");
        AddPass(motionShader, "Camera");
        AddPass(motionShader, "CameraWithDepth");
        Parse(motionShader);
        GraphicsSettings* settings = CreateObjectFromCode<GraphicsSettings>();
        made.push_back(settings);
        SetGlobalManager(kGraphicsSettingsSlot, settings);
        settings->GetBuiltinShaderSetting(kBuiltinShaderMotionVectors).m_Shader = motionShader->GetInstanceID();

        Shader* plain = NewShader("Test/Plain");
        AddPass(plain, "Colour");
        Parse(plain);
        Material* m = Material::CreateMaterial(plain, 0);
        made.push_back(m);
        material = m->AcquireSharedMaterialData();

        GameObject* go = CreateObjectFromCode<GameObject>();
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        camera = CreateObjectFromCode<Camera>();
        go->AddComponentInternal(camera);
        cameraObjects = {camera, t, go};
        go->Activate();
    }
    void TearDown() override
    {
        for (Object* o : cameraObjects)
            DeleteObjectInternal(o);
        nodes.reset();
        material->Release();
        ResetMotionVectorMaterial();
        SetGlobalManager(kGraphicsSettingsSlot, nullptr);
        RenderTargetShaderTest::TearDown();
    }

    // A node of motion-vector mode `mode` whose x translation moved by `moved` this frame.
    void AddObject(uint32_t mode, float moved, RenderLoopContext& context)
    {
        const int32_t i = nodes->scene->renderNodeQueue.nodeCount;
        RenderNode& n = nodes->Add({material}, 5.0f, &DrawOne);
        n.transform.worldMatrix[12] = moved;
        n.transform.frameStamp = kFrame;
        n.rendererData.flags = mode << kRendererMotionVectorShift;
        RenderObjectData o{};
        o.shader = material->shader;
        o.nodeIndex = i;
        o.renderQueue = 2000;
        context.opaqueObjects.push_back(o);
    }
    std::set<int> DrawnLayers() const
    {
        std::set<int> layers;
        for (const std::string& line : s_Draws)
            layers.insert(std::stoi(line.substr(line.find(' ') + 1)));
        return layers;
    }

    PoolTargets targets;
    ScopedTestHook<ICameraTargets> installTargets{gCameraTargetsHook, &targets};
    SizedScreen screen;
    ScopedSlotInstall<ScreenManager> installScreen{gScreenManagerInstance, &screen};
    Shader* motionShader = nullptr;
    SharedMaterialData* material = nullptr;
    Camera* camera = nullptr;
    std::vector<Object*> cameraObjects;
    std::optional<TestScene> nodes;
};

TEST_F(MotionVectorPassTest, MovingAndForcedObjectsDrawAndThePreviousMatricesRollOver)
{
    RenderLoopContext* context = CreateRenderLoopContext(camera, *nodes->scene, camera->GetRenderLoop().context);
    context->cameraState = camera->GetState();
    context->cameraState.m_DepthTextureMode = kDepthTextureDepth | kDepthTextureMotionVectors;
    context->transformUpdateFrame = kFrame;
    AddObject(kMotionVectorsCamera, 1.0f, *context);    // 0: camera motion only
    AddObject(kMotionVectorsObject, 0.0f, *context);    // 1: static
    AddObject(kMotionVectorsObject, 0.5f, *context);    // 2: moved
    AddObject(kMotionVectorsForceNone, 0.0f, *context); // 3: forced to no motion
    camera->GetCameraTransform()->SetPosition(Vector3f(1, 2, 3));
    const Matrix4x4f before = camera->GetPreviousViewProjection(kCameraEyeNone);
    {
        CameraStackScope stack(*camera);
        RenderMotionVectors(*context);
        // The pass's hidden material goes with the test's objects.
        made.push_back(PrepareMotionVectors(*context).material);
        ASSERT_EQ(targets.asked.size(), 1u);
        EXPECT_EQ(targets.asked[0].colorFormat, 13) << "two half channels";
        EXPECT_EQ(targets.asked[0].depthFormat, 2) << "a camera without a target texture gets a depth of its own";
        EXPECT_EQ(DrawnLayers(), (std::set<int>{2, 3}));
    }
    const Matrix4x4f current = GetNonJitteredViewProjection(*camera, kCameraEyeNone);
    const Matrix4x4f& previous = camera->GetPreviousViewProjection(kCameraEyeNone);
    bool changed = false;
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(previous[i], current[i]) << i;
        changed = changed || before[i] != previous[i];
    }
    EXPECT_TRUE(changed) << "the camera moved since its matrices were last stored";
    ReleaseRenderLoopContext(camera->GetRenderLoop().context);
}
} // namespace
