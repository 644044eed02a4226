#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Camera/IntermediateRendererList.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/UI/CanvasBatchRenderer.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtil.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

using namespace UI;

namespace
{
class CanvasTest : public testing::Test
{
protected:
    RecordingGfxDevice device;
    std::vector<Object*> owned;

    void SetUp() override
    {
        Transform::InstallGameObjectHierarchy();
        SetGfxDevice(&device);
        InitializeJobSystem(2);
    }
    void TearDown() override
    {
        // As the engine destroys them: deactivated first, so components leave their managers.
        for (Object* o : owned)
            if (o->Is<GameObject>())
                static_cast<GameObject*>(o)->Deactivate(DeactivateForGameObjectDestroy);
        for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        {
            (*it)->CleanupBeforeDestroy();
            DeleteObjectInternal(*it);
        }
        StopJobQueues();
        CleanupJobSystem();
        SetGfxDevice(nullptr);
    }
    template <class T>
    T& Own(T* object)
    {
        owned.push_back(object);
        return *object;
    }
    RectTransform& MakeObject(Transform* parent = nullptr)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        owned.insert(owned.begin(), go);
        RectTransform& t = Own(CreateObjectFromCode<RectTransform>());
        go->AddComponentInternal(&t);
        go->Activate();
        if (parent != nullptr)
            t.SetParent(parent);
        return t;
    }
    template <class T>
    T& Add(Transform& t)
    {
        T& c = Own(CreateObjectFromCode<T>());
        t.GetGameObject().AddComponentInternal(&c);
        return c;
    }
    Canvas& MakeCanvas(int32_t mode, int16_t order = 0, Transform* parent = nullptr)
    {
        RectTransform& t = MakeObject(parent);
        Canvas& c = Own(CreateObjectFromCode<Canvas>());
        c.SetStoredRenderMode(mode);
        t.GetGameObject().AddComponentInternal(&c);
        c.SetSortingOrder(order);
        return c;
    }
    Mesh& MakeQuad(float x, float y, float size)
    {
        Mesh& mesh = Own(CreateObjectFromCode<Mesh>());
        const Vector3f positions[4] = {{x, y, 0}, {x + size, y, 0}, {x, y + size, 0}, {x + size, y + size, 0}};
        mesh.SetVertices(positions, 4);
        const uint32_t indices[6] = {0, 2, 1, 1, 2, 3};
        mesh.SetIndices(indices, 6, 0, kPrimitiveTriangles);
        return mesh;
    }
};
} // namespace

TEST_F(CanvasTest, ANewCanvasStartsInWorldSpace)
{
    Canvas& c = MakeCanvas(kRenderModeWorldSpace);
    EXPECT_EQ(c.GetRenderMode(), kRenderModeWorldSpace);
    EXPECT_EQ(c.GetScaleFactor(), 1.0f);
    EXPECT_EQ(c.GetReferencePixelsPerUnit(), 100.0f);
    EXPECT_TRUE(c.IsRootCanvas());
}

TEST_F(CanvasTest, ScaleFactorIsClampedAndNaNIgnored)
{
    Canvas& c = MakeCanvas(kRenderModeWorldSpace);
    c.SetScaleFactor(0.0f);
    EXPECT_EQ(c.GetScaleFactor(), 0.0001f);
    c.SetScaleFactor(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(c.GetScaleFactor(), 0.0001f);
    c.SetScaleFactor(0.0005f);
    c.CheckConsistency();
    EXPECT_EQ(c.GetScaleFactor(), 0.001f);
}

TEST_F(CanvasTest, ACameraCanvasWithoutCameraCountsAsAnOverlay)
{
    Canvas& c = MakeCanvas(kRenderModeScreenSpaceCamera);
    EXPECT_EQ(c.GetStoredRenderMode(), kRenderModeScreenSpaceCamera);
    EXPECT_EQ(c.GetRenderMode(), kRenderModeScreenSpaceOverlay);
}

TEST_F(CanvasTest, AWorldCanvasAddedFirstFollowsTheOverlaysOnlyAfterSorting)
{
    CanvasManager manager;
    Canvas& world = MakeCanvas(kRenderModeWorldSpace);
    Canvas& five = MakeCanvas(kRenderModeScreenSpaceOverlay, 5);
    Canvas& minusThree = MakeCanvas(kRenderModeScreenSpaceOverlay, -3);
    manager.AddCanvas(world);
    manager.AddCanvas(five);       // nothing orders above 5: appended after the world canvas
    manager.AddCanvas(minusThree); // before the first of a greater order, whatever its mode
    EXPECT_EQ(manager.GetCanvases(), (std::vector<Canvas*>{&minusThree, &world, &five}));
    manager.SortCanvases();
    EXPECT_EQ(manager.GetCanvases(), (std::vector<Canvas*>{&minusThree, &five, &world}));
    Canvas unlisted(kMemBaseObject, CreationMode::Default);
    EXPECT_EQ(manager.GetRenderOrder(unlisted), 3);
    EXPECT_EQ(manager.GetRenderOrder(five), 1);
}

// Camera canvases sort far plane first; equal distances by instance ID.
TEST_F(CanvasTest, CameraCanvasesSortByFallingPlaneDistanceThenInstanceID)
{
    Camera& camera = Own(CreateObjectFromCode<Camera>());
    auto cameraCanvas = [&](float distance) -> Canvas& {
        Canvas& c = MakeCanvas(kRenderModeScreenSpaceCamera);
        c.SetStoredCamera(camera.GetInstanceID());
        c.SetStoredPlaneDistance(distance);
        return c;
    };
    Canvas& near = cameraCanvas(10);
    Canvas& far = cameraCanvas(100);
    Canvas& nearToo = cameraCanvas(10);
    ASSERT_EQ(near.GetRenderMode(), kRenderModeScreenSpaceCamera);
    Canvas* lowerID = near.GetInstanceID() < nearToo.GetInstanceID() ? &near : &nearToo;
    Canvas* higherID = lowerID == &near ? &nearToo : &near;
    CanvasManager manager;
    manager.AddCanvas(*higherID);
    manager.AddCanvas(*lowerID);
    manager.AddCanvas(far);
    manager.SortCanvases();
    EXPECT_EQ(manager.GetCanvases(), (std::vector<Canvas*>{&far, lowerID, higherID}));
}

TEST_F(CanvasTest, AddingInArrivalOrderInsertsBeforeTheFirstGreaterOrder)
{
    CanvasManager manager;
    Canvas& a = MakeCanvas(kRenderModeScreenSpaceOverlay, 5);
    Canvas& b = MakeCanvas(kRenderModeScreenSpaceOverlay, -3);
    Canvas& c = MakeCanvas(kRenderModeScreenSpaceOverlay, 5);
    manager.AddCanvas(a);
    manager.AddCanvas(b);
    manager.AddCanvas(c);
    manager.AddCanvas(a);
    EXPECT_EQ(manager.GetCanvases(), (std::vector<Canvas*>{&b, &a, &c}));
    manager.RemoveCanvas(b);
    manager.RemoveCanvas(b);
    EXPECT_EQ(manager.GetCanvases(), (std::vector<Canvas*>{&a, &c}));
}

TEST_F(CanvasTest, ANestedCanvasLivesInItsParentsListUntilItOverridesSorting)
{
    Canvas& root = MakeCanvas(kRenderModeScreenSpaceOverlay);
    Canvas& child = MakeCanvas(kRenderModeWorldSpace, 0, TransformOfComponent(root));
    child.UpdateParentCanvas();
    CanvasManager& manager = *GetCanvasManager();
    EXPECT_EQ(child.GetParentCanvas(), &root);
    EXPECT_EQ(root.GetNestedCanvases(), (std::vector<Canvas*>{&child}));
    EXPECT_EQ(manager.GetRenderOrder(child), int32_t(manager.GetCanvases().size()));
    EXPECT_EQ(child.GetRenderMode(), kRenderModeScreenSpaceOverlay) << "read from the root";
    child.SetSortingOrder(7);
    EXPECT_EQ(child.GetSortingOrder(), 0) << "a nested canvas without override sorting keeps its root's order";
    child.SetOverrideSorting(true);
    EXPECT_TRUE(root.GetNestedCanvases().empty());
    EXPECT_LT(manager.GetRenderOrder(child), int32_t(manager.GetCanvases().size()));
    child.SetSortingOrder(7);
    EXPECT_EQ(child.GetSortingOrder(), 7);
    child.SetOverrideSorting(false);
    EXPECT_EQ(root.GetNestedCanvases(), (std::vector<Canvas*>{&child}));
    root.SetEnabled(false);
    child.UpdateParentCanvas();
    EXPECT_EQ(child.GetParentCanvas(), &root) << "a disabled parent canvas on an active object still nests";
    root.SetEnabled(true);
}

TEST_F(CanvasTest, NestedReadsComeFromTheRootThePixelPerfectCanvasAndTheSortingCanvas)
{
    // Sorting layers "Back" (ID 11, value -1), "Default" (0), "Front" (ID 22, value 1).
    Object* previousTags = GetGlobalManagerPtr(kTagManagerSlot);
    TagManager& tags = Own(CreateObjectFromCode<TagManager>());
    dynamic_array<SortingLayerEntry> layers(kMemTempAlloc);
    layers.push_back(SortingLayerEntry{core::string("Back"), 11});
    layers.push_back(SortingLayerEntry{core::string("Default"), 0});
    layers.push_back(SortingLayerEntry{core::string("Front"), 22});
    tags.ApplyStoredSortingLayers(&layers);
    SetGlobalManager(kTagManagerSlot, &tags);

    Canvas& root = MakeCanvas(kRenderModeWorldSpace);
    Canvas& child = MakeCanvas(kRenderModeWorldSpace, 0, TransformOfComponent(root));
    child.UpdateParentCanvas();
    EXPECT_EQ(child.GetParentCanvas(), &root);

    root.SetStoredPixelPerfect(true);
    EXPECT_TRUE(child.GetPixelPerfect()) << "the root's, while the child does not override";
    child.SetStoredOverridePixelPerfect(true);
    EXPECT_FALSE(child.GetPixelPerfect()) << "its own once it overrides";

    child.SetReferencePixelsPerUnit(0.0f);
    EXPECT_EQ(root.GetReferencePixelsPerUnit(), 0.0001f);
    EXPECT_EQ(child.GetReferencePixelsPerUnit(), 0.0001f);

    root.SetSortingLayerID(22);
    EXPECT_EQ(root.GetSortingLayerID(), 22);
    EXPECT_EQ(root.GetSortingLayerValue(), 1);
    child.SetSortingLayerID(11);
    EXPECT_EQ(child.GetSortingLayerID(), 22) << "a nested canvas without override sorting keeps its root's layer";
    root.SetSortingLayerID(99);
    EXPECT_EQ(root.GetSortingLayerID(), 0) << "an unknown layer becomes the default";
    EXPECT_EQ(root.GetSortingLayerValue(), 0);

    Canvas& overlay = MakeCanvas(kRenderModeScreenSpaceOverlay);
    overlay.SetSortingLayerID(22);
    EXPECT_EQ(overlay.GetSortingLayerID(), 0) << "an overlay canvas has no sorting layer";

    SetGlobalManager(kTagManagerSlot, previousTags);
}

TEST_F(CanvasTest, AnOverlayRootCoversTheScreenInCanvasUnitsOfItsScaleFactor)
{
    struct Screen200x100 : ScreenManager
    {
        int32_t GetWidth() override { return 200; }
        int32_t GetHeight() override { return 100; }
    } screen;
    ScopedSlotInstall<ScreenManager> install(gScreenManagerInstance, &screen);
    Canvas& c = MakeCanvas(kRenderModeScreenSpaceOverlay);
    RectTransform& rect = *c.GetGameObject().QueryComponent<RectTransform>();
    rect.SetPosition(Vector3f(3.0f, 4.0f, 5.0f));
    rect.SetAnchorMin(Vector2f(1.0f, 1.0f));
    rect.SetAnchorMax(Vector2f(1.0f, 1.0f));
    rect.SetPivot(Vector2f(0.0f, 1.0f));
    c.SetScaleFactor(2.0f);
    EXPECT_EQ(rect.GetAnchorMin(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(rect.GetAnchorMax(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(rect.GetPivot(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(100.0f, 50.0f)) << "the screen's 200 x 100 pixels over the factor 2";
    EXPECT_EQ(rect.GetPosition(), Vector3f(100.0f, 50.0f, 0.0f)) << "centred on the screen";
    EXPECT_EQ(rect.GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f));
}

TEST_F(CanvasTest, StoredFormFollowsTheFieldTable)
{
    Canvas& c = MakeCanvas(kRenderModeWorldSpace);
    c.SetStoredAdditionalShaderChannels(9);
    const std::vector<uint8_t> bytes = WriteObject(c, kTransferSkipObjectLinks);
    const std::vector<uint8_t> expected = StoredBytes()
                                              .UInt8(1)
                                              .Pad() // m_Enabled
                                              .Int32(2)
                                              .Int32(0)
                                              .Int64(0) // m_Camera
                                              .Float(100.0f)
                                              .UInt8(0)
                                              .UInt8(1)
                                              .UInt8(0)
                                              .UInt8(0)
                                              .Float(0.0f)
                                              .Int32(9)
                                              .Int32(0)
                                              .UInt16(0)
                                              .UInt8(0)
                                              .bytes;
    EXPECT_EQ(bytes, expected);
}

TEST_F(CanvasTest, RecordsOfVersionTwoOrOlderLoadTheThreeOldChannels)
{
    // A world canvas at plane distance 42 with channels 9 stored, sorting order -3, display 2.
    const std::vector<uint8_t> laid = StoredBytes()
                                          .UInt8(1)
                                          .Pad() // m_Enabled
                                          .Int32(2)
                                          .Int32(0)
                                          .Int64(0) // m_Camera
                                          .Float(42.0f)
                                          .UInt8(1)
                                          .UInt8(1)
                                          .UInt8(0)
                                          .UInt8(0)
                                          .Float(0.25f)
                                          .Int32(9)
                                          .Int32(0)
                                          .UInt16(0xfffd)
                                          .UInt8(2)
                                          .bytes;
    const struct
    {
        int16_t version;
        int32_t channels;
    } rows[] = {{1, 25}, {2, 25}, {3, 9}};
    for (const auto& row : rows)
    {
        Canvas& c = MakeCanvas(kRenderModeScreenSpaceOverlay);
        TypeTree tree(kMemTempAlloc);
        GenerateTypeTree(c, tree, kTransferSkipObjectLinks);
        tree.GetNode(0).m_Version = row.version;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(laid.data(), laid.data() + laid.size());
        ReadObjectConverting(c, tree, bytes, kTransferSkipObjectLinks);
        EXPECT_EQ(c.GetAdditionalShaderChannels(), row.channels) << row.version;
        EXPECT_EQ(c.GetStoredRenderMode(), kRenderModeWorldSpace) << row.version;
        EXPECT_EQ(c.GetPlaneDistance(), 42.0f) << row.version;
        EXPECT_TRUE(c.GetPixelPerfect()) << row.version;
        EXPECT_EQ(c.GetSortingBucketNormalizedSize(), 0.25f) << row.version;
        EXPECT_EQ(c.GetSortingOrder(), -3) << row.version;
        EXPECT_EQ(c.GetTargetDisplay(), 2) << row.version;
    }
}

TEST_F(CanvasTest, InitialisingTheClassInstallsTheFiveHooksAndTheTwoSystems)
{
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    EXPECT_NE(table.canvasUpdate1.Get(), nullptr);
    EXPECT_NE(table.canvasUpdate2.Get(), nullptr);
    EXPECT_NE(table.canvasGeometry1.Get(), nullptr);
    EXPECT_NE(table.canvasGeometry2.Get(), nullptr);
    EXPECT_NE(table.afterCamerasPerDisplay.Get(), nullptr);
    EXPECT_NE(table.Slot(PlayerLoopSystem::EarlyUpdate_UpdateCanvasRectTransform), nullptr);
    EXPECT_NE(table.Slot(PlayerLoopSystem::PostLateUpdate_UpdateCanvasRectTransform), nullptr);
}

TEST_F(CanvasTest, RendererSettersMarkTheirBits)
{
    Canvas& canvas = MakeCanvas(kRenderModeWorldSpace);
    RectTransform& element = MakeObject(TransformOfComponent(canvas));
    CanvasRenderer& r = Add<CanvasRenderer>(element);
    Mesh& mesh = MakeQuad(0, 0, 10);
    struct Case
    {
        const char* what;
        void (*act)(CanvasRenderer& r, Mesh& mesh);
        uint16_t bits;
    };
    const Case cases[] = {
        {"mesh", [](CanvasRenderer& r, Mesh& m) { r.SetMesh(&m); }, 0x825},
        {"clear", [](CanvasRenderer& r, Mesh&) { r.Clear(); }, 0xc6d | 0x825},
        {"same colour again", [](CanvasRenderer& r, Mesh&) { r.SetColor(r.GetColor()); }, 0x840},
        {"material count", [](CanvasRenderer& r, Mesh&) { r.SetMaterialCount(2); }, 0x808},
        {"negative material count refused", [](CanvasRenderer& r, Mesh&) { r.SetMaterialCount(-1); }, 0},
        {"cull", [](CanvasRenderer& r, Mesh&) { r.SetCull(true); }, 0xa00},
        {"cull unchanged", [](CanvasRenderer& r, Mesh&) { r.SetCull(r.GetCull()); }, 0},
    };
    for (const Case& c : cases)
    {
        r.SyncToCanvas();
        const uint16_t before = r.GetDirtyMask();
        c.act(r, mesh);
        EXPECT_EQ(uint16_t(r.GetDirtyMask() & ~before), uint16_t(c.bits & ~before)) << c.what;
        EXPECT_EQ(r.GetDirtyMask() & c.bits, c.bits) << c.what;
    }
    r.EnableRectClipping(Rectf{1, 2, 3, 4});
    EXPECT_TRUE(r.GetDirtyMask() & 0x810);
}

TEST_F(CanvasTest, MaterialIndicesOutsideTheListAreRefused)
{
    Canvas& canvas = MakeCanvas(kRenderModeWorldSpace);
    CanvasRenderer& r = Add<CanvasRenderer>(MakeObject(TransformOfComponent(canvas)));
    r.SetMaterialCount(2);
    ScopedLogCapture log;
    r.SetMaterial(nullptr, -1);
    r.SetMaterial(nullptr, 2);
    EXPECT_EQ(log.Count("Failed setting material. Index is out of bounds."), 2);
    EXPECT_EQ(r.GetMaterialCount(), 2);
}

TEST_F(CanvasTest, AnOverlayCanvasRebuildsItsRenderersIntoOneBatch)
{
    Canvas& canvas = MakeCanvas(kRenderModeScreenSpaceOverlay);
    Material& material = Own(CreateObjectFromCode<Material>());
    RectTransform& first = MakeObject(TransformOfComponent(canvas));
    CanvasRenderer& a = Add<CanvasRenderer>(first);
    Mesh& quad = MakeQuad(0, 0, 10);
    a.SetMesh(&quad);
    a.SetMaterialCount(1);
    a.SetMaterial(&material, 0);
    CanvasManager::WillRenderCanvases();
    canvas.WaitForGeometryJobs();
    ASSERT_EQ(canvas.GetBatchData().batches.size(), 1u);
    EXPECT_EQ(canvas.GetBatchData().batches[0].material, material.GetInstanceID());
    EXPECT_EQ(canvas.GetBatchData().drawCalls[0].vertexCount, 4u);
    EXPECT_EQ(canvas.GetInstructionList().vertexTotal, 4);
    EXPECT_EQ(a.GetAbsoluteDepth(), 0);
    // A colour change rebuilds the batches, not the list.
    a.SetColor(ColorRGBAf(1, 0, 0, 0));
    CanvasManager::WillRenderCanvases();
    canvas.WaitForGeometryJobs();
    EXPECT_TRUE(canvas.GetBatchData().batches.empty()) << "an element of colour alpha 0 draws nothing";
}

namespace
{
// Batch renderers are made into the scene's one-frame list (no camera), as a camera's would be.
class CanvasBatchRendererTest : public CanvasTest
{
protected:
    bool ownsScene = false;
    void SetUp() override
    {
        CanvasTest::SetUp();
        if (GetRendererScenePtr() == nullptr)
        {
            CreateRendererScene();
            ownsScene = true;
        }
    }
    void TearDown() override
    {
        if (ownsScene)
            DestroyRendererScene();
        CanvasTest::TearDown();
    }
    static UIDrawCall CallWith(ShaderPropertySheet* sheet)
    {
        UIDrawCall call;
        call.properties = sheet;
        call.indexCount = 6;
        call.vertexCount = 4;
        return call;
    }
    // One quad under the canvas, batched by a rebuild.
    void RebuildWithOneQuad(Canvas& canvas)
    {
        Material& material = Own(CreateObjectFromCode<Material>());
        CanvasRenderer& r = Add<CanvasRenderer>(MakeObject(TransformOfComponent(canvas)));
        r.SetMesh(&MakeQuad(0, 0, 10));
        r.SetMaterialCount(1);
        r.SetMaterial(&material, 0);
        CanvasManager::WillRenderCanvases();
        canvas.WaitForGeometryJobs();
    }
};
} // namespace

TEST_F(CanvasBatchRendererTest, TwoRenderersShareTheCanvasPairAndDropItWithTheCanvas)
{
    Canvas& canvas = MakeCanvas(kRenderModeWorldSpace);
    CanvasBatchData& data = canvas.GetBatchData();
    EnsureCanvasBuffers(data, 4, 6, 0);
    UIBufferPair* pair = data.buffers;
    ShaderPropertySheet* sheet = VX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 0));
    CanvasBatchIntermediateRenderer* a = CanvasBatchIntermediateRenderer::Create(&canvas, pair, 0x19, Matrix4x4f::identity, 1, bounds, 0, 40, nullptr, false);
    CanvasBatchIntermediateRenderer* b = CanvasBatchIntermediateRenderer::Create(&canvas, pair, 0x19, Matrix4x4f::identity, 2, bounds, 0, 3, nullptr, true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->AddDrawCall(CallWith(sheet));
    EXPECT_EQ(pair->refCount, 3);
    EXPECT_EQ(sheet->GetRefCount(), 2);
    EXPECT_EQ(a->GetLayer(), 0) << "a layer of 32 or more is stored as 0";
    EXPECT_EQ(b->GetLayer(), 3);
    EXPECT_EQ(canvas.GetFirstBatchUser(), b);
    NotifyAndClearCanvasUsers(canvas);
    EXPECT_EQ(pair->refCount, 1);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    EXPECT_EQ(a->GetDrawCallCount(), 0u);
    EXPECT_EQ(canvas.GetFirstBatchUser(), nullptr);
    sheet->Release();
}

TEST_F(CanvasBatchRendererTest, RenderersCarryTheCullingMaskOfTheCanvassSceneAndOnlyTheMainStageDrawsOverlays)
{
    Canvas& canvas = MakeCanvas(kRenderModeScreenSpaceOverlay);
    EnsureCanvasBuffers(canvas.GetBatchData(), 4, 6, 0);
    canvas.GetBatchData().batches.resize_initialized(1);
    // Outside every scene the canvas's mask is all bits: not the main stage's, so no overlay.
    EXPECT_EQ(canvas.GetSceneCullingMask(), ~uint64_t(0));
    const size_t outside = device.Calls().size();
    canvas.RenderOverlay();
    EXPECT_EQ(device.Calls().size(), outside);
    canvas.GetBatchData().batches.clear();

    CreateRuntimeSceneManager();
    RuntimeScene* stage = GetRuntimeSceneManager()->CreateEmptyScene();
    stage->cullingMask = 0x10;
    ASSERT_EQ(canvas.GetSceneCullingMask(), 0x10u);
    IntermediateRendererList& list = GetRendererScenePtr()->GetIntermediateRenderers();
    const size_t before = list.size();
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 0));
    ASSERT_NE(CanvasBatchIntermediateRenderer::Create(&canvas, canvas.GetBatchData().buffers, 0x19, Matrix4x4f::identity, 1, bounds, 0, 0, nullptr, false), nullptr);
    ASSERT_NE(CanvasBatchIntermediateRenderer::Create(nullptr, nullptr, 0x19, Matrix4x4f::identity, 2, bounds, 0, 0, nullptr, false), nullptr);
    ASSERT_EQ(list.size(), before + 2);
    EXPECT_EQ(list.GetEntries()[before].sceneMask, 0x10u);
    EXPECT_EQ(list.GetEntries()[before + 1].sceneMask, uint64_t(1) << 63) << "without a canvas: the main stage";

    // An overlay canvas outside the main stage draws nothing, not even its batches' matrices.
    canvas.GetBatchData().batches.resize_initialized(1);
    const size_t calls = device.Calls().size();
    canvas.RenderOverlay();
    EXPECT_EQ(device.Calls().size(), calls);
    stage->cullingMask = uint64_t(1) << 63;
    canvas.RenderOverlay();
    EXPECT_GT(device.Calls().size(), calls) << "the main stage's canvas sets its overlay matrices";
    canvas.GetBatchData().batches.clear();
    NotifyAndClearCanvasUsers(canvas);
    // The canvas goes before the scene manager that holds its scene.
    TearDown();
    owned.clear();
    DestroyRuntimeSceneManager();
    SetUp();
}

// A world canvas seen by two cameras: one rebuild, then a batch renderer in each camera's list,
// both over the canvas's one buffer pair with the same draw call.
TEST_F(CanvasBatchRendererTest, AWorldCanvasSeenByTwoCamerasGivesEachItsOwnRendererOverOneRebuild)
{
    const bool ownsRenders = GetRenderManagerPtr() == nullptr;
    CreateRenderManager();
    Canvas& canvas = MakeCanvas(kRenderModeWorldSpace);
    RebuildWithOneQuad(canvas);
    ASSERT_EQ(canvas.GetBatchData().batches.size(), 1u);
    Camera& left = Own(CreateObjectFromCode<Camera>());
    Camera& right = Own(CreateObjectFromCode<Camera>());
    CanvasManager::EmitGeometryForCamera(&left);
    CanvasManager::EmitGeometryForCamera(&right);
    PerCameraIntermediateRenderers& lists = GetRenderManager().GetIntermediateRenderers();
    std::vector<CanvasBatchIntermediateRenderer*> made;
    for (Camera* camera : {&left, &right})
    {
        IntermediateRendererList* list = lists.Find(camera->GetInstanceID());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->size(), 1u);
        made.push_back(static_cast<CanvasBatchIntermediateRenderer*>(list->GetRenderer(0)));
        EXPECT_EQ(made.back()->GetDrawCallCount(), 1u);
    }
    EXPECT_NE(made[0], made[1]);
    EXPECT_EQ(made[0]->GetBuffers(), made[1]->GetBuffers());
    EXPECT_EQ(made[0]->GetBuffers(), canvas.GetBatchData().buffers);
    lists.Clear();
    if (ownsRenders)
        DestroyRenderManager();
}

// Batch renderers are blocks of their own pool: one freed by its list is the next one made.
TEST_F(CanvasBatchRendererTest, ABatchRendererSortsByItsSortingCanvasLayerValueAndOrder)
{
    const bool ownsRenders = GetRenderManagerPtr() == nullptr;
    CreateRenderManager();
    Canvas& canvas = MakeCanvas(kRenderModeWorldSpace, -2);
    RebuildWithOneQuad(canvas);
    Camera& camera = Own(CreateObjectFromCode<Camera>());
    CanvasManager::EmitGeometryForCamera(&camera);
    IntermediateRendererList* list = GetRenderManager().GetIntermediateRenderers().Find(camera.GetInstanceID());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    // Bits 44-63 set, the layer value 0 + 32768 in bits 16-31, the order -2 + 32768 in bits 0-15.
    EXPECT_EQ(list->GetRenderer(0)->GetSortingData(), 0xFFFFF00080007FFEull);
    GetRenderManager().GetIntermediateRenderers().Clear();
    if (ownsRenders)
        DestroyRenderManager();
}

TEST_F(CanvasBatchRendererTest, BatchRenderersComeFromTheirPoolAndGoBackToIt)
{
    FixedBlockAllocator* pool = GetCanvasBatchRendererPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetPageSize(), 65536u);
    EXPECT_GE(pool->GetBlockSize(), uint32_t(sizeof(CanvasBatchIntermediateRenderer)));
    IntermediateRendererList& list = GetRendererScenePtr()->GetIntermediateRenderers();
    const size_t before = list.size();
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 0));
    CanvasBatchIntermediateRenderer* first = CanvasBatchIntermediateRenderer::Create(nullptr, nullptr, 0x19, Matrix4x4f::identity, 1, bounds, 0, 0, nullptr, false);
    ASSERT_NE(first, nullptr);
    EXPECT_GE(pool->GetPageCount(), 1u);
    list.Truncate(before); // the list owns it: freed back to the pool
    CanvasBatchIntermediateRenderer* second = CanvasBatchIntermediateRenderer::Create(nullptr, nullptr, 0x19, Matrix4x4f::identity, 2, bounds, 0, 0, nullptr, false);
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    list.Truncate(before);
}

TEST_F(CanvasBatchRendererTest, NodesNeedADrawCallAndAMaterialAndRestoreTheClipKeyword)
{
    Canvas& canvas = MakeCanvas(kRenderModeWorldSpace);
    EnsureCanvasBuffers(canvas.GetBatchData(), 4, 6, 0);
    Material& material = Own(CreateObjectFromCode<Material>());
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 0));
    CanvasBatchIntermediateRenderer* r = CanvasBatchIntermediateRenderer::Create(&canvas, canvas.GetBatchData().buffers, 0x19, Matrix4x4f::identity, 7,
                                                                                 bounds, material.GetInstanceID(), 0, nullptr, true);
    ASSERT_NE(r, nullptr);
    RenderNodeQueue queue{kMemTempJobAlloc};
    queue.nodes.resize_uninitialized(2);
    std::memset(static_cast<void*>(queue.nodes.data()), 0, sizeof(RenderNode) * 2);
    PageAllocationCursor cursor(queue.pageAllocator);
    EXPECT_EQ(r->AddAsRenderNode(queue, AddRenderNodeArgs{0, 0, &cursor, nullptr}), -1) << "no draw call, no node";
    ShaderPropertySheet* sheet = VX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    r->AddDrawCall(CallWith(sheet));
    EXPECT_FALSE(material.IsKeywordEnabled(kUIClipRectKeyword));
    EXPECT_EQ(r->AddAsRenderNode(queue, AddRenderNodeArgs{0, 1, &cursor, nullptr}), 1);
    EXPECT_FALSE(material.IsKeywordEnabled(kUIClipRectKeyword)) << "restored after the node captured the clipped variant";
    EXPECT_EQ(queue.nodes[1].drawKey, 7u);
    EXPECT_EQ(sheet->GetRefCount(), 3); // the caller's, the renderer's, the node's copy
    CleanupCanvasBatchNode(queue, 1);
    EXPECT_EQ(sheet->GetRefCount(), 2);
    sheet->Release();
}

TEST_F(CanvasBatchRendererTest, BoundsWithAnInfinityGiveZeroWorldBounds)
{
    const float inf = std::numeric_limits<float>::infinity();
    CanvasBatchIntermediateRenderer* r =
        CanvasBatchIntermediateRenderer::Create(nullptr, nullptr, 0x19, Matrix4x4f::identity, 0, AABB(Vector3f(0, 0, 0), Vector3f(inf, 1, 0)), 0, 0, nullptr, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetTransformInfo().worldAABB.extent.x, 0.0f);
}

TEST_F(CanvasTest, APopInstructionDoublesTheContributionAndCullingRemovesIt)
{
    Canvas& canvas = MakeCanvas(kRenderModeWorldSpace);
    Material& material = Own(CreateObjectFromCode<Material>());
    CanvasRenderer& r = Add<CanvasRenderer>(MakeObject(TransformOfComponent(canvas)));
    Mesh& mesh = Own(CreateObjectFromCode<Mesh>());
    const Vector3f positions[8] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}, {3, 1, 0}};
    mesh.SetVertices(positions, 8);
    mesh.SetSubMeshCount(2);
    const uint32_t first[6] = {0, 2, 1, 1, 2, 3}, second[6] = {4, 6, 5, 5, 6, 7};
    mesh.SetIndices(first, 6, 0, kPrimitiveTriangles);
    mesh.SetIndices(second, 6, 1, kPrimitiveTriangles);
    r.SetMesh(&mesh);
    r.SetMaterialCount(2);
    r.SetMaterial(&material, 0);
    r.SetMaterial(&material, 1);
    r.SetPopMaterialCount(1);
    r.SetPopMaterial(&material, 0);
    r.SetHasPopInstruction(true);
    CanvasManager::WillRenderCanvases();
    canvas.WaitForGeometryJobs();
    ASSERT_TRUE(r.GetPopSlot().IsRegistered());
    EXPECT_EQ(canvas.GetInstructionList().vertexTotal, 16);
    EXPECT_EQ(canvas.GetInstructionList().sources.size(), 2u);
    // Two ranges from the main slot, one from the pop slot's single material.
    ASSERT_EQ(canvas.GetBatchData().drawCallsInUse, 1);
    EXPECT_EQ(canvas.GetBatchData().drawCalls[0].vertexCount, 12u);
    r.SetCull(true);
    CanvasManager::WillRenderCanvases();
    canvas.WaitForGeometryJobs();
    EXPECT_EQ(canvas.GetInstructionList().vertexTotal, 0);
    EXPECT_TRUE(canvas.GetBatchData().batches.empty());
}

// An element is flat while its canvas bounds stay within 0.001 of the canvas plane; beyond
// that it is a barrier to sorting.
TEST_F(CanvasTest, AnElementReachingPastAThousandthOutOfThePlaneIsNotFlat)
{
    const struct
    {
        float z;
        uint8_t flat;
    } cases[] = {{0.0005f, 1}, {-0.001f, 1}, {0.002f, 0}, {-0.002f, 0}};
    for (const auto& c : cases)
    {
        Canvas& canvas = MakeCanvas(kRenderModeWorldSpace);
        Material& material = Own(CreateObjectFromCode<Material>());
        CanvasRenderer& r = Add<CanvasRenderer>(MakeObject(TransformOfComponent(canvas)));
        Mesh& mesh = Own(CreateObjectFromCode<Mesh>());
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, c.z}};
        mesh.SetVertices(positions, 4);
        const uint32_t indices[6] = {0, 2, 1, 1, 2, 3};
        mesh.SetIndices(indices, 6, 0, kPrimitiveTriangles);
        r.SetMesh(&mesh);
        r.SetMaterialCount(1);
        r.SetMaterial(&material, 0);
        CanvasManager::WillRenderCanvases();
        canvas.WaitForGeometryJobs();
        ASSERT_EQ(canvas.GetInstructionList().sources.size(), 1u) << c.z;
        EXPECT_EQ(canvas.GetInstructionList().sources[0].flat, c.flat) << c.z;
    }
}

TEST_F(CanvasTest, OverlayPointTestsCountTheBorderAsInside)
{
    RectTransform& rect = MakeObject();
    rect.SetSizeDelta(Vector2f(10.0f, 10.0f)); // centred on its pivot: -5..5
    EXPECT_TRUE(RectTransformUtility::PointInRectangle(Vector2f(0.0f, 0.0f), &rect, nullptr));
    EXPECT_TRUE(RectTransformUtility::PointInRectangle(Vector2f(5.0f, 2.0f), &rect, nullptr));
    EXPECT_TRUE(RectTransformUtility::PointInRectangle(Vector2f(-5.0f, -5.0f), &rect, nullptr));
    EXPECT_FALSE(RectTransformUtility::PointInRectangle(Vector2f(5.001f, 2.0f), &rect, nullptr));
    EXPECT_FALSE(RectTransformUtility::PointInRectangle(Vector2f(0.0f, 0.0f), nullptr, nullptr));
    // Far beyond each side, and just inside each edge.
    const struct
    {
        Vector2f point;
        bool inside;
    } cases[] = {{{50.0f, 0.0f}, false}, {{-50.0f, 0.0f}, false}, {{0.0f, 50.0f}, false}, {{0.0f, -50.0f}, false}, {{4.99f, 0.0f}, true}, {{-4.99f, 0.0f}, true}, {{0.0f, 4.99f}, true}, {{0.0f, -4.99f}, true}, {{50.0f, 50.0f}, false}, {{-4.99f, 4.99f}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(RectTransformUtility::PointInRectangle(c.point, &rect, nullptr), c.inside) << c.point.x << ", " << c.point.y;

    // Turned an eighth about z: a diamond reaching 5 * sqrt(2) along the axes.
    rect.SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.38268343f, 0.92387953f));
    EXPECT_TRUE(RectTransformUtility::PointInRectangle(Vector2f(7.0f, 0.0f), &rect, nullptr));
    EXPECT_TRUE(RectTransformUtility::PointInRectangle(Vector2f(-3.5f, -3.5f), &rect, nullptr));
    EXPECT_FALSE(RectTransformUtility::PointInRectangle(Vector2f(4.5f, 4.5f), &rect, nullptr)); // a corner of the square it was
    EXPECT_FALSE(RectTransformUtility::PointInRectangle(Vector2f(7.2f, 0.0f), &rect, nullptr));
}

TEST_F(CanvasTest, PixelSnappingFollowsThePixelPerfectCanvasScale)
{
    Canvas& canvas = MakeCanvas(kRenderModeScreenSpaceOverlay);
    canvas.SetStoredPixelPerfect(true);
    canvas.SetScaleFactor(2.0f);
    Transform* own = TransformOfComponent(canvas);
    const Vector2f snapped = RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 4.74f), own, &canvas);
    EXPECT_NEAR(snapped.x, 10.5f, 1e-5f);
    EXPECT_NEAR(snapped.y, 4.5f, 1e-5f);
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 4.74f), own, nullptr), Vector2f(10.3f, 4.74f));
    // An element of zero scale has no inverse: the point stays as it is.
    RectTransform& flat = MakeObject(own);
    flat.SetLocalScale(Vector3f(0.0f, 1.0f, 1.0f));
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 4.74f), &flat, &canvas), Vector2f(10.3f, 4.74f));
    canvas.SetStoredPixelPerfect(false);
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 4.74f), own, &canvas), Vector2f(10.3f, 4.74f));
    Canvas& world = MakeCanvas(kRenderModeWorldSpace);
    world.SetStoredPixelPerfect(true);
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 4.74f), TransformOfComponent(world), &world), Vector2f(10.3f, 4.74f));
}
