#include <cmath>
#include <cstring>
#include <functional>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCullingStep.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
// The stored layout of an older filter, with the mesh as "m_LodMesh".
struct OldFilter
{
    PPtr<Mesh> m_LodMesh;
    static const char* GetTypeString() { return "MeshFilter"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_LodMesh);
    }
};

void ExpectBox(const AABB& box, Vector3f center, Vector3f extent)
{
    EXPECT_NEAR(box.center.x, center.x, 1e-5f);
    EXPECT_NEAR(box.center.y, center.y, 1e-5f);
    EXPECT_NEAR(box.center.z, center.z, 1e-5f);
    EXPECT_NEAR(box.extent.x, extent.x, 1e-5f);
    EXPECT_NEAR(box.extent.y, extent.y, 1e-5f);
    EXPECT_NEAR(box.extent.z, extent.z, 1e-5f);
}
} // namespace

TEST_F(RendererTest, LocalBoundsCoverTheStaticBatchSliceClampedToTheMesh)
{
    Mesh& mesh = MakeMesh(6);
    MeshRenderer& r = MakeMeshRenderer("sliced", &mesh);
    ASSERT_EQ(r.GetCachedMesh(), &mesh);
    ExpectBox(r.GetLocalAABB(), Vector3f(3, 2.75f, 2.5f), Vector3f(3, 2.75f, 2.5f));

    // Submesh i spans (i, i, i) to (i + 1, i + 0.5, i).
    struct Case
    {
        uint16_t first, count;
        Vector3f center, extent;
    };
    const Case cases[] = {
        {3, 3, Vector3f(4.5f, 4.25f, 4), Vector3f(1.5f, 1.25f, 1)}, // submeshes 3-5
        {2, 1, Vector3f(2.5f, 2.25f, 2), Vector3f(0.5f, 0.25f, 0)}, // one submesh
        {4, 5, Vector3f(5, 4.75f, 4.5f), Vector3f(1, 0.75f, 0.5f)}, // past the end: 4-5
        {7, 2, Vector3f(3, 2.75f, 2.5f), Vector3f(3, 2.75f, 2.5f)}, // outside: the mesh's bounds
        {0xFFFF, 0xFFFF, Vector3f(3, 2.75f, 2.5f), Vector3f(3, 2.75f, 2.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        r.SetStaticBatchInfo(c.first, c.count);
        r.UpdateLocalBounds();
        ExpectBox(r.GetLocalAABB(), c.center, c.extent);
    }
}

TEST_F(RendererTest, WorldBoundsFollowAMovedRotatedScaledParent)
{
    Mesh& mesh = MakeMesh(1); // bounds centre (0.5, 0.25, 0), extents (0.5, 0.25, 0)
    GameObject& parent = MakeGameObject("parent");
    Transform& p = *parent.QueryComponent<Transform>();
    p.SetLocalPosition(Vector3f(10, 0, 0));
    p.SetLocalRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f))); // 90 degrees about z
    p.SetLocalScale(Vector3f(2, 3, 1));
    MeshRenderer& r = MakeMeshRenderer("child", &mesh);
    TransformOf(r).SetParent(&p, kLocalPositionStays);
    TransformOf(r).SetLocalPosition(Vector3f(1, 1, 0));
    Scene().UpdateAllRenderers();

    // Centre: (1.5, 1.25) scaled (3, 3.75), turned (-3.75, 3), moved (6.25, 3). Extents: the
    // turned scale has columns (0, 2, 0), (-3, 0, 0), (0, 0, 1): x 3 * 0.25, y 2 * 0.5.
    ExpectBox(r.GetTransformInfo().worldAABB, Vector3f(6.25f, 3, 0), Vector3f(0.75f, 1, 0));
    ExpectBox(Scene().GetBounds()[r.GetSceneHandle()], Vector3f(6.25f, 3, 0), Vector3f(0.75f, 1, 0));

    GetRendererUpdateTable().AdvanceRenderFrame();
    p.SetLocalPosition(Vector3f(0, 5, 0));
    EXPECT_FALSE(GetRendererUpdateTable().IsRendererUpToDate(r));
    Scene().UpdateAllRenderers();
    EXPECT_TRUE(GetRendererUpdateTable().IsRendererUpToDate(r));
    ExpectBox(Scene().GetBounds()[r.GetSceneHandle()], Vector3f(-3.75f, 8, 0), Vector3f(0.75f, 1, 0));
    // The previous matrix is the one of the frame before: the child's origin at 10 + (-3) and 0 + (-3).
    EXPECT_NEAR(r.GetTransformInfo().prevWorldMatrix.Get(0, 3), 7.0f, 1e-5f);
    EXPECT_NEAR(r.GetTransformInfo().worldMatrix.Get(0, 3), -3.0f, 1e-5f);
}

TEST_F(RendererTest, EveryMeshRendererOfAMovedObjectFollowsIt)
{
    Mesh& mesh = MakeMesh(1); // bounds centre (0.5, 0.25, 0), extents (0.5, 0.25, 0)
    MeshRenderer& first = MakeMeshRenderer("two renderers", &mesh);
    MeshRenderer& second = Add<MeshRenderer>(first.GetGameObject());
    Scene().UpdateAllRenderers();
    GetRendererUpdateTable().AdvanceRenderFrame();
    TransformOf(first).SetLocalPosition(Vector3f(4, 0, 0));
    Scene().UpdateAllRenderers();
    ExpectBox(first.GetTransformInfo().worldAABB, Vector3f(4.5f, 0.25f, 0), Vector3f(0.5f, 0.25f, 0));
    EXPECT_NEAR(first.GetTransformInfo().worldMatrix.Get(0, 3), 4.0f, 1e-5f);
    EXPECT_NEAR(second.GetTransformInfo().worldMatrix.Get(0, 3), 4.0f, 1e-5f) << "the second renderer of the object moved too";
}

TEST_F(RendererTest, ADeletedMeshLeavesZeroBoundsAndNoNode)
{
    Mesh& mesh = MakeMesh(2);
    MeshRenderer& r = MakeMeshRenderer("orphan", &mesh);
    ASSERT_NE(r.GetLocalAABB().extent.x, 0.0f);
    DeleteObjectInternal(&mesh);
    EXPECT_EQ(r.GetCachedMesh(), nullptr);
    ExpectBox(r.GetLocalAABB(), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.nodes.resize_initialized(1);
    PageAllocationCursor cursor;
    EXPECT_EQ(r.AddAsRenderNode(queue, AddRenderNodeArgs{0, 0, &cursor, nullptr}), -1);
}

TEST_F(RendererTest, TheFilterHandsItsMeshToTheRenderer)
{
    Mesh& first = MakeMesh(1);
    Mesh& second = MakeMesh(2);
    GameObject& go = MakeGameObject("filtered");
    MeshFilter& filter = Add<MeshFilter>(go);
    filter.SetMesh(first.GetInstanceID());
    // A renderer added later takes the filter's mesh when the addition is announced.
    auto* renderer = static_cast<MeshRenderer*>(AddComponent(go, MeshRenderer::GetTypeStatic()));
    ASSERT_NE(renderer, nullptr);
    objects.push_back(renderer->GetInstanceID());
    EXPECT_EQ(renderer->GetSharedMesh(), first.GetInstanceID());
    EXPECT_EQ(renderer->GetMaterialCount(), 1); // one empty slot once added
    filter.SetMesh(second.GetInstanceID());
    EXPECT_EQ(renderer->GetCachedMesh(), &second);
}

TEST_F(RendererTest, DestroyingTheGameObjectTakesTheMeshAwayFirst)
{
    Mesh& mesh = MakeMesh(1);
    MeshRenderer& r = MakeMeshRenderer("doomed", &mesh);
    GameObject& go = r.GetGameObject();
    MeshUserNode watcher; // the mesh's users list shows the renderer leaving before deletion
    mesh.AddUser(watcher);
    go.WillDestroyGameObject();
    EXPECT_EQ(r.GetSharedMesh(), 0);
    EXPECT_EQ(r.GetCachedMesh(), nullptr);
    watcher.Unlink();
}

TEST_F(RendererTest, AFilterStoredUnderTheOldNameLoadsItsMesh)
{
    Mesh& mesh = MakeMesh(1);
    OldFilter stored;
    stored.m_LodMesh.SetInstanceID(mesh.GetInstanceID());
    TypeTree tree;
    BuildTypeTree(stored, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(stored);
    MeshFilter* filter = CreateObjectFromCode<MeshFilter>();
    objects.push_back(filter->GetInstanceID());
    ReadConverting(*filter, tree, bytes.data(), bytes.size(), kTransferSkipObjectLinks);
    EXPECT_EQ(filter->GetMesh(), mesh.GetInstanceID());
}

TEST_F(RendererTest, TheStoredFormLaysTheRendererFieldsOutInOrder)
{
    MeshRenderer* r = CreateObjectFromCode<MeshRenderer>();
    objects.push_back(r->GetInstanceID());
    std::vector<uint8_t> expected = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                         // no game object: file ID 0, path ID 0
        1, 2, 0, 1, 0, 3, 2, 0,                                     // enabled, cast shadows, receive, occludee, motion vectors, light probes, reflection probes, pad
        4, 3, 2, 1,                                                 // rendering layer mask 0x01020304
        0xFE, 0xFF, 0xFF, 0xFF,                                     // priority -2
        5, 0, 0xFF, 0xFF,                                           // lightmap indices 5 and none
        0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, // (1, 1, 0, 0)
        0, 0, 0, 0x40, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,       // (2, 0.5, 0, 0)
        1, 0, 0, 0,                                                 // one material slot
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                         // empty
        3, 0, 1, 0,                                                 // static batch: first 3, count 1
    };
    expected.insert(expected.end(), 36, 0);               // batch root, probe anchor, volume override
    expected.insert(expected.end(), {7, 0, 0, 0});        // sorting layer ID
    expected.insert(expected.end(), {0xFF, 0xFF, 10, 0}); // layer value -1, order 10
    expected.insert(expected.end(), 12, 0);               // no additional streams
    ASSERT_EQ(expected.size(), 140u);

    ReadDirectBytes(*r, expected.data(), expected.size());
    const uint32_t flags = r->GetRendererData().flags;
    EXPECT_EQ(r->GetCastShadows(), 2u);
    EXPECT_EQ(flags & kRendererReceiveShadows, 0u);
    EXPECT_NE(flags & kRendererDynamicOccludee, 0u);
    EXPECT_EQ((flags & kRendererMotionVectorMask) >> kRendererMotionVectorShift, 0u);
    EXPECT_EQ(r->GetLightProbeUsage(), 3u);
    EXPECT_EQ((flags & kRendererReflectionProbeMask) >> kRendererReflectionProbeShift, 2u);
    EXPECT_EQ(flags & kRendererTypeMask, uint32_t(kRendererMesh));
    EXPECT_EQ(r->GetRendererData().renderingLayerMask, 0x01020304u);
    EXPECT_EQ(r->GetRendererData().rendererPriority, -2);
    EXPECT_EQ(r->GetRendererData().dynamicLightmapST.x, 2.0f);
    EXPECT_EQ(r->GetMaterialCount(), 1);
    EXPECT_EQ(r->GetStaticBatchFirstSubMesh(), 3);
    EXPECT_EQ(r->GetSortingLayer(), -1);
    EXPECT_EQ(r->GetSortingOrder(), 10);

    const dynamic_array<uint8_t> written = WriteDirectBytes(*r);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);
}

// ---- render nodes on the recording device ----

class MeshRendererDeviceTest : public RendererOnDeviceTest<>
{
protected:
    void SetUp() override
    {
        InitializeJobSystem(2); // job threads prepare the nodes
        RendererOnDeviceTest<>::SetUp();
    }
    void TearDown() override
    {
        RendererOnDeviceTest<>::TearDown();
        StopJobQueues();
        CleanupJobSystem();
    }
};

// ---- OnWillRenderObject during a cull ----
namespace
{
// Stands in for a script on every mesh renderer's game object.
std::function<void(MeshRenderer&)> s_OnWillRenderObject;
void ForwardWillRenderObject(void* receiver, int32_t, MessageData&)
{
    if (s_OnWillRenderObject)
        s_OnWillRenderObject(*static_cast<MeshRenderer*>(receiver));
}
void ObserveMeshes(BaseRenderer* const*, int32_t, const RendererViewContext*) {}

class WillRenderObjectTest : public MeshRendererDeviceTest
{
protected:
    void SetUp() override
    {
        MeshRendererDeviceTest::SetUp();
        GetMessageHandlerTable().RegisterHandler(MeshRenderer::GetTypeStatic(), kOnWillRenderObject, &ForwardWillRenderObject, nullptr);
        GetMessageHandlerTable().Build();
    }
    void TearDown() override
    {
        s_OnWillRenderObject = nullptr;
        Scene().ApplyPendingAddRemove();
        MeshRendererDeviceTest::TearDown();
    }
    MeshRenderer& MakeListening(const char* name, Mesh& mesh)
    {
        MeshRenderer& r = MakeMeshRenderer(name, &mesh);
        Scene().GetWritableNodes()[r.GetSceneHandle()].flags |= kSceneNodeWillRenderObject;
        return r;
    }
    // The scene's renderers culled with no planes: every one is visible.
    void CullAll(CullResults& results)
    {
        Scene().FillCullData(results.parameters);
        results.parameters.cullingPlaneCount = 0;
        results.AllocateVisibleLists();
        CullScene(results);
    }
};
} // namespace

TEST_F(WillRenderObjectTest, RenderersAnEarlierOneDestroysHearNothingAndMakeNoNodes)
{
    GetRendererTypeCallbacks(kRendererMesh).Register(&ObserveMeshes);
    Mesh& mesh = MakeMesh(1);
    std::vector<int32_t> order, heard;
    for (const char* name : {"a", "b", "c", "d"})
        order.push_back(MakeListening(name, mesh).GetInstanceID());
    // The first destroys the two after it in the cull's order, at once.
    s_OnWillRenderObject = [&](MeshRenderer& self) {
        heard.push_back(self.GetInstanceID());
        if (self.GetInstanceID() == order[0])
            for (size_t next : {1, 2})
                DestroyObjectHighLevel(Object::IDToPointer(order[next]));
    };
    const std::vector<int32_t> survivors{order[0], order[3]};

    CullResults results;
    CullAll(results);
    EXPECT_EQ(heard, survivors);
    std::vector<int32_t> observed;
    for (BaseRenderer* r : results.visibleRenderersByType[kRendererMesh])
        observed.push_back(static_cast<MeshRenderer*>(r)->GetInstanceID());
    EXPECT_EQ(observed, survivors) << "the per-type callbacks are not handed the destroyed ones";

    RenderNodeQueue queue(kMemTempJobAlloc);
    PrepareCullResultsRenderNodes(results, 0, queue, nullptr, 0);
    queue.WaitForJobs();
    std::vector<int32_t> drawn;
    for (int32_t i = 0; i < queue.nodeCount; ++i)
        drawn.push_back(queue.nodes[i].rendererInstanceID);
    EXPECT_EQ(drawn, survivors);
    GetRendererTypeCallbacks(kRendererMesh).Unregister(&ObserveMeshes);
}

TEST_F(WillRenderObjectTest, WhatOnWillRenderObjectMovesIsDrawnWhereItWasPut)
{
    Mesh& mesh = MakeMesh(1); // bounds centre (0.5, 0.25, 0)
    MeshRenderer& r = MakeListening("moved", mesh);
    s_OnWillRenderObject = [](MeshRenderer& self) { TransformOf(self).SetPosition(Vector3f(10, 0, 0)); };
    CullResults results;
    CullAll(results);
    const AABB& box = Scene().GetBounds()[r.GetSceneHandle()];
    EXPECT_NEAR(box.center.x, 10.5f, 1e-5f);
    EXPECT_NEAR(box.center.y, 0.25f, 1e-5f);
}

TEST_F(MeshRendererDeviceTest, AMeshChangedBeforePreparationIsDeferredAndDrawnTheSameFrame)
{
    Mesh& mesh = MakeMesh(2);
    MeshRenderer& r = MakeMeshRenderer("edited", &mesh);
    mesh.CreateMeshBuffers();
    // Edited after the last upload: a job thread may not upload, the main thread does.
    const uint32_t indices[6] = {0, 1, 2, 3, 4, 5};
    mesh.SetIndices(indices, 6, 1, kPrimitiveTriangles);
    ASSERT_NE(mesh.GetStateFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged), 0);

    const int32_t handle = r.GetSceneHandle();
    IndexList lists[kPrepareRenderNodeListCount];
    RendererCullData cullData[kPrepareRenderNodeListCount] = {};
    lists[kDynamicRenderers] = IndexList(const_cast<int32_t*>(&handle), 1, 1);
    cullData[kDynamicRenderers] = RendererCullData{Scene().GetBounds(), Scene().GetNodes(), Scene().GetRendererCount()};
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderNodePrepareHeader* h = PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, 0, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->jobCount, 1);
    PrepareRenderNodesEnd(h, nullptr, 0);
    ASSERT_EQ(queue.nodeCount, 1);
    // Only the main thread uploads, and it prepares only what the job handed over.
    EXPECT_EQ(mesh.GetStateFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged), 0);

    const RenderNode& node = queue.nodes[0];
    EXPECT_EQ(node.rendererInstanceID, r.GetInstanceID());
    EXPECT_EQ(node.batchingMeshKey, mesh.GetMeshID());
    EXPECT_EQ(node.drawKind, 3u);
    EXPECT_EQ(node.drawCallback, &MeshNodeDraw);
    device.ClearLog();
    MeshNodePass pass{1}; // positions
    node.drawCallback(node, 1, &pass);
    // Submesh 1 now holds six indices after submesh 0's three: bytes 6 to 18.
    const GfxDrawArgs expectedRange = mesh.GetSubMeshDrawRange(1, false);
    EXPECT_EQ(expectedRange.indexCount, 6u);
    EXPECT_EQ(expectedRange.firstIndexByte, 6u);
    ASSERT_EQ(device.Count("DrawBuffers"), 1);
    const std::vector<std::string> draws = device.Table({"DrawBuffers"});
    EXPECT_NE(draws[0].find("{0,6,6,"), std::string::npos) << draws[0];
}

TEST_F(RendererTest, AProbeAnchorChangedByALoadMovesOverOnce)
{
    const bool ownsAnchors = ReflectionProbeAnchorManager::Get() == nullptr;
    if (ownsAnchors)
        ReflectionProbeAnchorManager::Create();
    ReflectionProbeAnchorManager& anchors = *ReflectionProbeAnchorManager::Get();
    Transform& first = *MakeGameObject("first anchor").QueryComponent<Transform>();
    Transform& second = *MakeGameObject("second anchor").QueryComponent<Transform>();
    MeshRenderer& r = MakeMeshRenderer("anchored");
    r.SetProbeAnchor(first.GetInstanceID());
    ASSERT_NE(anchors.Find(first.GetInstanceID()), nullptr);
    EXPECT_EQ(anchors.Find(first.GetInstanceID())->referenceCount, 1u);

    // The stored form with the anchor reference (file ID word at byte 84) naming the second.
    dynamic_array<uint8_t> bytes = WriteDirectBytes(r);
    const int32_t secondID = second.GetInstanceID();
    std::memcpy(bytes.data() + 84, &secondID, 4);
    ReadDirectBytes(r, bytes.data(), bytes.size());
    EXPECT_EQ(r.GetProbeAnchor(), secondID);
    r.InitAfterLoad(kInitAfterLoadActivate);
    EXPECT_EQ(anchors.Find(first.GetInstanceID()), nullptr);
    ASSERT_NE(anchors.Find(secondID), nullptr);
    EXPECT_EQ(anchors.Find(secondID)->referenceCount, 1u);
    // Waking again (another activation) registers nothing twice.
    r.InitAfterLoad(kInitAfterLoadActivate);
    EXPECT_EQ(anchors.Find(secondID)->referenceCount, 1u);
    r.SetEnabled(false);
    EXPECT_EQ(anchors.Find(secondID), nullptr);
    if (ownsAnchors)
        ReflectionProbeAnchorManager::Destroy();
}

TEST_F(MeshRendererDeviceTest, AMeshDrawnWithAMatrixDrawsEverySubmeshAndRestoresTheWorld)
{
    Mesh& mesh = MakeMesh(2);
    mesh.CreateMeshBuffers();
    Matrix4x4f before = Matrix4x4f::identity;
    before.Get(0, 3) = 4;
    device.SetWorldMatrix(before);
    Matrix4x4f object = Matrix4x4f::identity;
    object.Get(1, 3) = 9;
    device.ClearLog();
    DrawMeshWithMatrix(1, mesh, -1, object);
    // Each submesh holds one triangle: bytes 0 and 6.
    const std::vector<std::string> draws = device.Table({"DrawBuffers"});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].find("{0,0,3,"), std::string::npos) << draws[0];
    EXPECT_NE(draws[1].find("{0,6,3,"), std::string::npos) << draws[1];
    EXPECT_EQ(device.Count("SetWorldMatrixAndType"), 1);
    EXPECT_EQ(device.GetWorldMatrix().Get(0, 3), 4.0f);
    EXPECT_EQ(device.GetWorldMatrix().Get(1, 3), 0.0f);

    // A submesh past the last (or negative, compared unsigned) draws the last one.
    device.ClearLog();
    MeshDrawBuffers buffers;
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, 1));
    DrawMeshSubmesh(buffers, mesh, 7);
    DrawMeshSubmesh(buffers, mesh, -3);
    const std::vector<std::string> clamped = device.Table({"DrawBuffers"});
    ASSERT_EQ(clamped.size(), 2u);
    EXPECT_NE(clamped[0].find("{0,6,3,"), std::string::npos) << clamped[0];
    EXPECT_NE(clamped[1].find("{0,6,3,"), std::string::npos) << clamped[1];
}

TEST_F(RendererTest, APrimitiveIsAFilterAndARendererInThatOrderAndWithoutThePhysicsModuleNoCollider)
{
    GameObject* cube = CreatePrimitive(kPrimitiveCube);
    ASSERT_NE(cube, nullptr) << "the mesh renderer's class set-up installs the factory";
    objects.insert(objects.begin(), cube->GetInstanceID());
    EXPECT_STREQ(cube->GetName(), "Cube");
    ASSERT_EQ(cube->GetComponentCount(), 3); // transform, filter, renderer
    EXPECT_NE(dynamic_cast<MeshFilter*>(cube->GetComponentPtrAtIndex(1)), nullptr);
    auto* renderer = dynamic_cast<MeshRenderer*>(cube->GetComponentPtrAtIndex(2));
    ASSERT_NE(renderer, nullptr);
    Material* fallback = Material::GetDefaultMaterial();
    ASSERT_EQ(renderer->GetMaterialCount(), fallback ? 1 : 0);
    if (fallback)
    {
        EXPECT_EQ(renderer->GetMaterialInstanceID(0), fallback->GetInstanceID());
    }
    for (int32_t i = 1; i < cube->GetComponentCount(); ++i)
        objects.push_back(cube->GetComponentPtrAtIndex(i)->GetInstanceID());
    objects.push_back(cube->GetComponentPtrAtIndex(0)->GetInstanceID());
    EXPECT_EQ(CreatePrimitive(6), nullptr);
}
