// Projector nodes on the recording device: the matrices of the volume checked against points
// worked out from the settings, which queued nodes become targets, and the draw over them.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/ProjectorNode.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/SceneManager/SceneManager.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

Vector4f Apply(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector4f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3),
                    m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3));
}

// The projector below sits at (1, 2, 3) turned a quarter about y: it looks down world +x and
// its own +x points down world -z.
const Vector3f kPosition(1, 2, 3);
const Quaternionf kRotation = AxisAngleToQuaternion(Vector3f(0, 1, 0), kPi / 2);
Vector3f Ahead(float depth, float right = 0, float up = 0) { return kPosition + Vector3f(depth, up, -right); }

struct Drawn
{
    uint32_t layer;
    int32_t subMesh;
    uint32_t channels;
    Matrix4x4f projector;
};
std::vector<Drawn> s_Drawn;
void RecordDraw(const RenderNode& node, int32_t subMesh, void* pass)
{
    s_Drawn.push_back(Drawn{node.layer, subMesh, static_cast<MeshNodePass*>(pass)->channels, GetGfxDevice().GetBuiltinParamValues().matrices[11]});
}

class ProjectorNodeTest : public ShaderSystemTest
{
protected:
    void SetUp() override
    {
        SetUpWithoutStartUpNodes();
        ownsManager = GetRenderManagerPtr() == nullptr;
        CreateRenderManager();
        s_Drawn.clear();
    }
    void TearDown() override
    {
        // The targets' material entries borrow the references `held` owns.
        for (RenderNode& node : queue.nodes)
            if (node.nodeKind == kRendererRenderNode)
                node.materialCount = 0;
        ReleaseRenderNodes(queue, 0, uint32_t(queue.nodes.size()));
        queue.nodes.clear();
        queue.pageAllocator.ReleaseAll();
        for (SharedMaterialData* data : held)
            data->Release();
        if (ownsManager)
            DestroyRenderManager();
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DeleteObjectInternal(o);
        ShaderSystemTest::TearDown();
    }
    Material& MakeMaterial(int passes, bool ignoreProjector = false)
    {
        Shader* s = NewShader("Test/Projected");
        for (int i = 0; i < passes; ++i)
            AddPass(s, "P");
        Parse(s);
        s->GetShaderLabShader()->ignoreProjector = ignoreProjector;
        Material* m = Material::CreateMaterial(s, 0);
        made.push_back(m);
        return *m;
    }
    GameObject& MakeProjectorObject(uint32_t layer)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        t->SetPositionAndRotation(kPosition, kRotation);
        go->SetLayer(int(layer));
        objects.insert(objects.end(), {go->GetInstanceID(), t->GetInstanceID()});
        return *go;
    }
    // The camera the render manager renders with now; it goes with the test.
    Camera& MakeCurrentCamera()
    {
        GameObject* cameraObject = CreateObjectFromCode<GameObject>();
        Camera* camera = CreateObjectFromCode<Camera>();
        cameraObject->AddComponentInternal(camera);
        objects.insert(objects.end(), {cameraObject->GetInstanceID(), camera->GetInstanceID()});
        GetRenderManager().SetCurrentCamera(camera, nullptr);
        return *camera;
    }
    // A queued renderer node of unit size at `center`, drawn with `materials`.
    void AddTarget(const Vector3f& center, uint32_t layer, std::initializer_list<Material*> materials = {})
    {
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.layer = layer;
        node.transform.worldMatrix = Matrix4x4f().MakeTranslation(center);
        node.transform.worldAABB = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        node.drawCallback = &RecordDraw;
        node.materialCount = int32_t(materials.size());
        if (materials.size() > 0)
        {
            node.materials = static_cast<MaterialEntry*>(RenderNodePageAllocator::Allocate(cursor, sizeof(MaterialEntry) * materials.size()));
            int i = 0;
            for (Material* m : materials)
            {
                held.push_back(m->AcquireSharedMaterialData());
                node.materials[i++] = MaterialEntry{held.back(), -1};
            }
        }
        queue.nodes.push_back(node);
        queue.nodeCount = int32_t(queue.nodes.size());
    }
    int32_t AddNode(const ProjectorSettings& settings, const GameObject& object)
    {
        const int32_t index = int32_t(queue.nodes.size());
        queue.nodes.resize_uninitialized(queue.nodes.size() + 1);
        const int32_t added = AddProjectorNode(7, index, settings, object, queue, cursor);
        if (added == 0)
            queue.nodes.resize_uninitialized(queue.nodes.size() - 1);
        return added;
    }

    RenderNodeQueue queue{kMemTempJobAlloc};
    PageAllocationCursor cursor{queue.pageAllocator};
    std::vector<SharedMaterialData*> held;
    std::vector<int32_t> objects;
    bool ownsManager = false;
};
} // namespace

TEST_F(ProjectorNodeTest, PerspectiveMatricesPutTheAxisAtTheMiddleAndTheEdgeOfTheViewAtOne)
{
    ProjectorSettings s;
    s.nearClipPlane = 1.0f;
    s.farClipPlane = 11.0f;
    s.fieldOfView = 90.0f;
    s.aspectRatio = 2.0f;
    const ProjectorMatrices m = CalculateProjectorMatrices(s, kPosition, kRotation);

    const Vector4f middle = Apply(m.projector, Ahead(4));
    EXPECT_NEAR(middle.x / middle.w, 0.5f, 1e-5f);
    EXPECT_NEAR(middle.y / middle.w, 0.5f, 1e-5f);
    // tan 45 = 1: at depth 4 the view is 4 * aspect wide to each side and 4 high.
    const Vector4f corner = Apply(m.projector, Ahead(4, 8, 4));
    EXPECT_NEAR(corner.x / corner.w, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.y / corner.w, 1.0f, 1e-5f);
    EXPECT_NEAR(Apply(m.distance, Ahead(4, 3, -2)).x, 4.0f / 11.0f, 1e-5f);
    EXPECT_NEAR(Apply(m.clip, Ahead(6)).x, (6.0f - 1.0f) / 10.0f, 1e-5f);
    // Near and far planes of the volume at clip depths -1 and 1.
    const Vector4f nearPoint = Apply(m.viewProjection, Ahead(1)), farPoint = Apply(m.viewProjection, Ahead(11));
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-4f);
}

TEST_F(ProjectorNodeTest, OrthographicMatricesSpanTheSizeTimesTheAspect)
{
    ProjectorSettings s;
    s.orthographic = true;
    s.orthographicSize = 2.0f;
    s.aspectRatio = 1.5f;
    s.nearClipPlane = 0.0f;
    s.farClipPlane = 8.0f;
    const ProjectorMatrices m = CalculateProjectorMatrices(s, kPosition, kRotation);
    const Vector4f edge = Apply(m.projector, Ahead(5, -3, 2));
    EXPECT_NEAR(edge.x / edge.w, 0.0f, 1e-5f);
    EXPECT_NEAR(edge.y / edge.w, 1.0f, 1e-5f);
    EXPECT_NEAR(Apply(m.distance, Ahead(2)).x, 0.25f, 1e-5f);
}

// Targets are the queued nodes inside the volume whose layer is not ignored, in node order;
// the node holds one reference on the material until it is released.
TEST_F(ProjectorNodeTest, TheNodeTargetsTheQueuedNodesInsideTheVolumeOutsideTheIgnoredLayers)
{
    Material& material = MakeMaterial(2);
    GameObject& object = MakeProjectorObject(3);
    ProjectorSettings s;
    s.materialID = material.GetInstanceID();
    s.nearClipPlane = 1.0f;
    s.farClipPlane = 10.0f;
    s.ignoreLayers = 1u << 5;
    AddTarget(Ahead(5), 0);       // inside
    AddTarget(Ahead(-5), 1);      // behind
    AddTarget(Ahead(5, 0, 0), 5); // inside, ignored layer
    AddTarget(Ahead(20), 2);      // past far
    AddTarget(Ahead(9, 1), 4);    // inside

    SharedMaterialData* shared = material.AcquireSharedMaterialData();
    const int32_t before = shared->GetRefCount();
    ASSERT_EQ(AddNode(s, object), 1);
    const RenderNode& node = queue.nodes[5];
    EXPECT_EQ(node.nodeKind, uint32_t(kProjectorRenderNode));
    EXPECT_EQ(node.layer, 7u);
    const ProjectorNodeData& data = *static_cast<const ProjectorNodeData*>(node.nodeData);
    ASSERT_EQ(data.targetCount, 2);
    EXPECT_EQ(data.targets[0], 0);
    EXPECT_EQ(data.targets[1], 4);
    EXPECT_EQ(data.passCount, 2);
    EXPECT_EQ(shared->GetRefCount(), before + 1);
    ReleaseRenderNode(queue, 5);
    EXPECT_EQ(shared->GetRefCount(), before);
    shared->Release();

    s.ignoreLayers = ~0u;
    EXPECT_EQ(AddNode(s, object), 0) << "no target, no node";
    s.ignoreLayers = 0;
    s.materialID = 0;
    EXPECT_EQ(AddNode(s, object), 0) << "no material, no node";
}

TEST_F(ProjectorNodeTest, OnlyRendererNodesAreTargetsAndTheNodeDrawsAtItsMaterialsQueue)
{
    Material& material = MakeMaterial(1);
    GameObject& object = MakeProjectorObject(3);
    ProjectorSettings s;
    s.materialID = material.GetInstanceID();
    s.nearClipPlane = 1.0f;
    s.farClipPlane = 10.0f;
    AddTarget(Ahead(5), 0);
    // Another projector's node inside the volume, after the renderer nodes.
    AddTarget(Ahead(6), 1);
    queue.nodes[1].nodeKind = kProjectorRenderNode;
    queue.nodeCount = 1;
    material.SetCustomRenderQueue(2600);
    ASSERT_EQ(AddNode(s, object), 1);
    const ProjectorNodeData& data = *static_cast<const ProjectorNodeData*>(queue.nodes[2].nodeData);
    ASSERT_EQ(data.targetCount, 1);
    EXPECT_EQ(data.targets[0], 0);
    EXPECT_EQ(queue.GetCallbackNodeQueue(2), 2600);
    // Without a queue of its own the material draws at its shader's.
    material.SetCustomRenderQueue(-1);
    ASSERT_EQ(AddNode(s, object), 1);
    EXPECT_EQ(queue.GetCallbackNodeQueue(3), material.GetShader()->GetShaderLabShader()->renderQueue);
    EXPECT_EQ(queue.GetCallbackNodeEnd(), 4);
}

TEST_F(ProjectorNodeTest, TheCurrentCameraMustSeeTheProjectorsLayerWithoutAReplacementShader)
{
    Material& material = MakeMaterial(1);
    GameObject& object = MakeProjectorObject(3);
    ProjectorSettings s;
    s.materialID = material.GetInstanceID();
    AddTarget(Ahead(5), 0);
    Camera& camera = MakeCurrentCamera();
    camera.SetCullingMask(~(1u << 3));
    EXPECT_EQ(AddNode(s, object), 0);
    camera.SetCullingMask(1u << 3);
    EXPECT_EQ(AddNode(s, object), 1);
    GetRenderManager().SetCurrentCamera(nullptr, nullptr);
}

// The camera's scene mask is met against the projector's own scene's.
TEST_F(ProjectorNodeTest, TheCurrentCameraMustSeeTheProjectorsScene)
{
    CreateRuntimeSceneManager();
    RuntimeScene* stage = GetRuntimeSceneManager()->CreateEmptyScene();
    stage->cullingMask = 0x10;
    Material& material = MakeMaterial(1);
    GameObject& object = MakeProjectorObject(3);
    ASSERT_EQ(GetSceneCullingMask(object.GetSceneHandle()), 0x10u);
    ProjectorSettings s;
    s.materialID = material.GetInstanceID();
    AddTarget(Ahead(5), 0);
    MakeCurrentCamera();
    EXPECT_EQ(AddNode(s, object), 0); // the camera sees the default scene mask only
    stage->cullingMask = 0x10 | kDefaultSceneCullingMask;
    EXPECT_EQ(AddNode(s, object), 1);
    GetRenderManager().SetCurrentCamera(nullptr, nullptr);
    TearDown();
    DestroyRuntimeSceneManager();
    SetUp();
}

// Each target is drawn once per pass for every material slot whose shader takes projectors,
// with the projector matrix times its world matrix; the view and projection come back.
TEST_F(ProjectorNodeTest, TheDrawCoversEachTargetPerPassAndSlotAndRestoresTheMatrices)
{
    Material& material = MakeMaterial(2);
    Material& plain = MakeMaterial(1);
    Material& refusing = MakeMaterial(1, true);
    GameObject& object = MakeProjectorObject(0);
    ProjectorSettings s;
    s.materialID = material.GetInstanceID();
    AddTarget(Ahead(5), 0, {&plain, &refusing, &plain});
    AddTarget(Ahead(6), 1);
    ASSERT_EQ(AddNode(s, object), 1);
    const Matrix4x4f view = Matrix4x4f().MakeTranslation(Vector3f(0, 0, -4));
    const Matrix4x4f projection = Matrix4x4f().MakePerspective(60, 1, 0.3f, 100);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);

    ShaderStateContext context;
    const RenderNode& node = queue.nodes[2];
    node.drawCallback(node, 0, &context);

    // Target 0 has slots 0 and 2 drawn in each of the two passes; target 1 has no materials.
    ASSERT_EQ(s_Drawn.size(), 4u);
    const int32_t subMeshes[] = {0, 2, 0, 2};
    for (size_t i = 0; i < s_Drawn.size(); ++i)
    {
        EXPECT_EQ(s_Drawn[i].layer, 0u);
        EXPECT_EQ(s_Drawn[i].subMesh, subMeshes[i]);
    }
    const ProjectorMatrices m = CalculateProjectorMatrices(s, kPosition, kRotation);
    // The target's origin is its centre: the matrix the pass sees maps it to the middle.
    const Vector4f middle = Apply(s_Drawn[0].projector, Vector3f(0, 0, 0));
    EXPECT_NEAR(middle.x / middle.w, 0.5f, 1e-5f);
    const Vector4f direct = Apply(m.projector, Ahead(5, 1, 0));
    const Vector4f viaWorld = Apply(s_Drawn[0].projector, Vector3f(0, 0, -1));
    EXPECT_NEAR(viaWorld.x / viaWorld.w, direct.x / direct.w, 1e-5f);
    EXPECT_TRUE(CompareApproximately(device.GetViewMatrix(), view, 0));
    EXPECT_TRUE(CompareApproximately(device.GetProjectionMatrix(), projection, 0));
}
