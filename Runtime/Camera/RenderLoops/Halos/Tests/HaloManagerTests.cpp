// The halo records, the vertex builder's fade and strip, and one camera's draw on the
// recording device with the vertices read back from the transient buffer.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Camera/RenderLoops/Halos/HaloManager.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

namespace
{
Halo MakeHalo(float viewZ, float size, ColorRGBA32 color)
{
    return Halo{nullptr, Vector3f(0, 0, 0), Vector3f(1, 2, viewZ), color, size, 1, 1u, 1};
}

class HaloManagerTest : public ShaderSystemTest
{
protected:
    static void SetUpTestSuite()
    {
        SuiteJobSystem::Start(2);
    }
    static void TearDownTestSuite() { SuiteJobSystem::Stop(); }

    void SetUp() override
    {
        SetUpWithoutStartUpNodes();
        Transform::InstallGameObjectHierarchy();
        InstallMeshGfxServices();
        ResetSharedGeometryModeForTests();
        manager = new HaloManager();
    }
    void TearDown() override
    {
        delete manager;
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DeleteObjectInternal(*it);
        objects.clear();
        SetGlobalManager(kGraphicsSettingsSlot, nullptr);
        ReleaseAllSharedGeometry(device);
        UninstallMeshGfxServices();
        ShaderSystemTest::TearDown();
    }

    Transform& MakeTransform(const Vector3f& position)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        objects.insert(objects.end(), {go, t});
        t->SetPosition(position);
        return *t;
    }
    void MakeHaloMaterial()
    {
        Shader* shader = NewShader("Hidden/Internal-Halo");
        AddPass(shader, "P").m_Programs[1].m_SubPrograms[0].m_Channels.m_SourceMap = 1;
        Parse(shader);
        GraphicsSettings* settings = CreateObjectFromCode<GraphicsSettings>();
        made.push_back(settings);
        SetGlobalManager(kGraphicsSettingsSlot, settings);
        settings->GetBuiltinShaderSetting(kBuiltinShaderLightHalo).m_Shader = shader->GetInstanceID();
    }
    // A halo on its own transform, its size and colour set as a light would.
    int32_t AddAt(const Vector3f& position, float size, uint32_t layers = 1, ColorRGBA32 color = ColorRGBA32(200, 100, 50, 255))
    {
        const int32_t handle = manager->AddHalo(1);
        manager->SetHalo(handle, MakeTransform(position), color, layers, size);
        return handle;
    }
    std::vector<std::string> Draws() const { return device.Table({"DrawBuffers"}); }

    HaloManager* manager = nullptr;
    std::vector<Object*> objects;
};
} // namespace

TEST_F(HaloManagerTest, HandlesFollowTheLastRecordAndRestartFromOne)
{
    EXPECT_EQ(manager->AddHalo(1), 1);
    EXPECT_EQ(manager->AddHalo(1), 2);
    EXPECT_EQ(manager->AddHalo(1), 3);
    manager->RemoveHalo(3);
    EXPECT_EQ(manager->AddHalo(1), 3) << "the removed last handle comes back";
    manager->RemoveHalo(1);
    ASSERT_EQ(manager->GetHalos().size(), 2u);
    EXPECT_EQ(manager->GetHalos()[0].handle, 2) << "the rest keep their order";
    EXPECT_EQ(manager->GetHalos()[1].handle, 3);
    manager->SetHalo(99, MakeTransform(Vector3f(0, 0, 0)), ColorRGBA32(1, 2, 3, 4), 8, 5.0f);
    EXPECT_EQ(manager->GetHalos()[0].size, 1.0f) << "an unknown handle changes nothing";
    manager->RemoveHalo(2);
    manager->RemoveHalo(3);
    EXPECT_EQ(manager->AddHalo(1), 1);
}

TEST_F(HaloManagerTest, TheColourFadesWithinTwiceTheSizeOfTheCamera)
{
    struct Case
    {
        float viewZ;
        ColorRGBA32 expected;
    };
    // f = floor(z * -255 / s - 255 + 0.5) + 1 with s = 2; each channel becomes (c * f) >> 8.
    const Case cases[] = {
        {-2.0f, ColorRGBA32(0, 0, 0, 0)},        // exactly its size ahead: f = 1, 200 * 1 >> 8 = 0
        {-3.0f, ColorRGBA32(100, 50, 25, 128)},  // f = 129: 200 * 129 >> 8 = 100, 255 * 129 >> 8 = 128
        {-4.0f, ColorRGBA32(200, 100, 50, 255)}, // twice its size: unchanged
        {-9.0f, ColorRGBA32(200, 100, 50, 255)},
    };
    for (const Case& c : cases)
    {
        const Halo halo = MakeHalo(c.viewZ, 2.0f, ColorRGBA32(200, 100, 50, 255));
        HaloVertex v[kHaloVertexCount];
        BuildHaloVertices(&halo, 1, Vector3f(0, 0, 0), false, false, v);
        EXPECT_EQ(v[0].color.GetUInt32(), c.expected.GetUInt32()) << "z " << c.viewZ;
        EXPECT_EQ(v[20].color.GetUInt32(), c.expected.GetUInt32());
    }
}

TEST_F(HaloManagerTest, OneHaloIsAStripOfTwentyOneVerticesInViewSpace)
{
    const Halo halo = MakeHalo(-10.0f, 2.0f, ColorRGBA32(10, 20, 30, 40));
    HaloVertex v[kHaloVertexCount];
    BuildHaloVertices(&halo, 1, Vector3f(0, 0, 0), false, false, v);
    const Vector3f centre(1, 2, -10.0f + 0.333f * 2.0f);
    const float rim[9][4] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0}, {0, -1, 0.5f, 0}, {1, -1, 1, 0}, {1, 0, 1, 0.5f}, {1, 1, 1, 1}, {0, 1, 0.5f, 1}, {-1, 1, 0, 1}, {-1, 0, 0, 0.5f}};
    // C, C, R1, then C, Rk for the other eight, then C, C.
    const int rimAt[9] = {2, 4, 6, 8, 10, 12, 14, 16, 18};
    for (int i : {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20})
    {
        EXPECT_EQ(v[i].position, centre) << i;
        EXPECT_EQ(v[i].uv, Vector2f(0.5f, 0.5f)) << i;
    }
    for (int k = 0; k < 9; ++k)
    {
        const HaloVertex& r = v[rimAt[k]];
        EXPECT_EQ(r.position, Vector3f(1 + rim[k][0] * 2, 2 + rim[k][1] * 2, -10.0f)) << k;
        EXPECT_EQ(r.uv, Vector2f(rim[k][2], rim[k][3])) << k;
        EXPECT_EQ(r.color.GetUInt32(), ColorRGBA32(10, 20, 30, 40).GetUInt32());
    }
}

TEST_F(HaloManagerTest, SixtyFiveVisibleHalosMakeTwoChunksInOneDraw)
{
    MakeHaloMaterial();
    for (int i = 0; i < 65; ++i)
        AddAt(Vector3f(float(i), 0, -10), 1.0f);
    AddAt(Vector3f(0, 0, 5), 1.0f);            // behind the camera
    AddAt(Vector3f(0, 0, -0.5f), 1.0f);        // less than its size ahead
    AddAt(Vector3f(0, 0, -10), 1.0f, 1u << 4); // a layer the camera leaves out
    HaloCameraView camera;
    camera.cullingMask = 1;
    ShaderStateContext context;
    // The camera at the origin looking down -z: world and view space agree.
    manager->RenderHalos(nullptr, context, Matrix4x4f::identity, camera);
    // {topology, firstIndexByte, indexCount, baseVertex, firstVertex, vertexCount, instances} of the first range.
    const std::string strip = std::to_string(kPrimitiveTriangleStrip);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_NE(Draws()[0].find("{" + strip + ",0,0,0,0,1344,"), std::string::npos) << Draws()[0];
    EXPECT_NE(Draws()[0].find(", 2, "), std::string::npos) << "two ranges: " << Draws()[0];
    EXPECT_EQ(device.Count("SetViewMatrix"), 2) << "identity for the view-space vertices, then the saved one back";

    // One visible halo: a partial chunk of 21.
    for (int i = 0; i < 65; ++i)
        manager->RemoveHalo(i + 1);
    device.ClearLog();
    manager->RenderHalos(nullptr, context, Matrix4x4f::identity, camera);
    EXPECT_TRUE(Draws().empty()) << "nothing visible, nothing drawn";
    AddAt(Vector3f(3, 0, -10), 1.0f);
    manager->RenderHalos(nullptr, context, Matrix4x4f::identity, camera);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_NE(Draws()[0].find("{" + strip + ",0,0,0,0,21,"), std::string::npos) << Draws()[0];
}

TEST_F(HaloManagerTest, AReplacementShaderDrawsNoHalos)
{
    MakeHaloMaterial();
    AddAt(Vector3f(0, 0, -10), 1.0f);
    CullResults results;
    results.replacementShader = 7;
    EXPECT_FALSE(manager->HasHalos(&results));
    ShaderStateContext context;
    manager->RenderHalos(&results, context, Matrix4x4f::identity, HaloCameraView());
    EXPECT_TRUE(Draws().empty());
    results.replacementShader = 0;
    EXPECT_TRUE(manager->HasHalos(&results));
    manager->RenderHalos(&results, context, Matrix4x4f::identity, HaloCameraView());
    EXPECT_EQ(Draws().size(), 1u);
}

namespace
{
class LightHaloTest : public LightTest
{
protected:
    HaloManager manager;
    static inline IHaloManager* s_Manager = nullptr;
    ScopedTableEdit<HaloServices> slot{gHaloServices, [this](HaloServices& services) {
                                           s_Manager = &manager;
                                           services.manager = [] { return s_Manager; };
                                       }};
};
} // namespace

TEST_F(LightHaloTest, ALightWithItsHaloOnKeepsOneRecordOnItsTransform)
{
    Light& light = MakeLight(kLightPoint, Vector3f(1, 2, 3), true, 4);
    light.SetDrawHalo(true);
    ASSERT_EQ(manager.GetHalos().size(), 1u);
    const Halo& halo = manager.GetHalos()[0];
    EXPECT_EQ(halo.handle, light.GetHaloHandle());
    EXPECT_EQ(halo.transform, &TransformOf(light));
    EXPECT_EQ(halo.layerMask, 1u << 4);
    EXPECT_FLOAT_EQ(halo.size, 0.5f * 10.0f) << "the default strength times the range";
    EXPECT_EQ(halo.hierarchySystem, 1) << "lights use system 1";
    const TransformAccess a = TransformOf(light).GetTransformAccess();
    EXPECT_TRUE(GetTransformHierarchyChangeDispatch().IsSystemInterested(*a.hierarchy, a.index, manager.GetHierarchySystem(1)));

    light.SetRange(4);
    ASSERT_EQ(manager.GetHalos().size(), 1u) << "changes update the one record";
    EXPECT_FLOAT_EQ(manager.GetHalos()[0].size, 2.0f);
    light.SetEnabled(false);
    EXPECT_TRUE(manager.GetHalos().empty());
    EXPECT_FALSE(GetTransformHierarchyChangeDispatch().IsSystemInterested(*a.hierarchy, a.index, manager.GetHierarchySystem(1)))
        << "the transform is let go with the record";
}
