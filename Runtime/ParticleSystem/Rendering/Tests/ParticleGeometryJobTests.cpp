#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

namespace
{
class ParticleGeometryJobTest : public RendererTest
{
protected:
    RecordingGfxDevice device;

    static void SetUpTestSuite() { SuiteJobSystem::Start(2); }
    static void TearDownTestSuite() { SuiteJobSystem::Stop(); }

    void SetUp() override
    {
        RendererTest::SetUp();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InstallMeshGfxServices();
        ResetSharedGeometryModeForTests();
    }
    void TearDown() override
    {
        ReleaseAllSharedGeometry(device);
        UninstallMeshGfxServices();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        RendererTest::TearDown();
    }

    // A renderer over a stopped system holding `count` particles of size 1 along x.
    ParticleSystemRenderer& MakeSystem(const char* name, size_t count)
    {
        GameObject& go = MakeGameObject(name);
        ParticleSystem& system = Add<ParticleSystem>(go);
        ParticleSystemRenderer& renderer = Add<ParticleSystemRenderer>(go);
        renderer.ResetToDefaults();
        ParticleBuffer& p = system.GetParticles();
        p.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            for (int a = 0; a < 3; ++a)
                p.position[a][i] = p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;
            p.position[0][i] = float(i);
            p.rotation[2][i] = 0.0f;
            p.size[0][i] = 1.0f;
            p.color[i] = 0xFFFFFFFFu;
            p.randomSeed[i] = uint32_t(i);
            p.agePercent[i] = 1.0f;
            p.invStartLifetime[i] = 1.0f;
        }
        return renderer;
    }

    static ParticleRenderContext Context()
    {
        ParticleRenderContext c{};
        c.worldToCamera = c.sortView = Matrix4x4f::identity;
        c.cameraRotation = Quaternionf(0, 0, 0, 1);
        c.viewWidthAtFar = 10.0f;
        c.nearClip = 0.3f;
        c.farClip = 100.0f;
        c.orthographic = true;
        return c;
    }

    std::vector<uint8_t> Bytes(const ParticleRenderFrameData& frame, const DynamicBufferRef& buffer)
    {
        int32_t fence = int32_t(frame.geometryJobFence);
        device.FinishGeometryJob(&fence);
        return NullGfxDevice::BufferBytes(ResolveSharedBufferRef(buffer));
    }
};
} // namespace

TEST_F(ParticleGeometryJobTest, RenderersShareThePassBuffersByRunningTotalsAndOneQuadIndexBlock)
{
    ParticleSystemRenderer& five = MakeSystem("five", 5);
    ParticleSystemRenderer& forty = MakeSystem("forty", 40);
    forty.m_SortMode = 7; // stored as read, drawn unsorted: no sort entry is read unfilled
    BaseRenderer* nodes[2] = {&five, &forty};
    ParticleSystemRenderer::PrepareGeometryJobs(nodes, 2, Context());

    const ParticleRenderFrameData& a = five.GetFrameData();
    const ParticleRenderFrameData& b = forty.GetFrameData();
    EXPECT_EQ(a.particleCount, 5u);
    EXPECT_EQ(a.vertexStride, 36u);
    EXPECT_EQ(a.vertexOffset, 0u);
    EXPECT_EQ(b.vertexOffset, 8u * 4 * 36) << "five particles take two whole groups";
    EXPECT_EQ(a.indexOffset, b.indexOffset) << "one shared quad block";
    EXPECT_EQ(a.geometryJobFence, b.geometryJobFence);
    ASSERT_NE(a.vertexBuffer.buffer, nullptr);
    ASSERT_NE(a.indexBuffer.buffer, nullptr);

    const std::vector<uint8_t> vertices = Bytes(a, a.vertexBuffer);
    ASSERT_GE(vertices.size(), size_t(b.vertexOffset) + 40 * 4 * 36);
    // The second system's particle 3, in store order: its top-left corner at (2.5, 0.5).
    float corner[3];
    std::memcpy(corner, vertices.data() + b.vertexOffset + 3 * 4 * 36, 12);
    EXPECT_NEAR(corner[0], 2.5f, 1e-6f);
    EXPECT_NEAR(corner[1], 0.5f, 1e-6f);
    const std::vector<uint8_t> indices = Bytes(a, a.indexBuffer);
    ASSERT_GE(indices.size(), size_t(a.indexOffset) + 240 * 2);
    uint16_t last[6];
    std::memcpy(last, indices.data() + a.indexOffset + 39 * 12, 12);
    EXPECT_EQ(std::vector<uint16_t>(last, last + 6), (std::vector<uint16_t>{156, 157, 158, 156, 158, 159})) << "40 quads, the last at vertex 156";
}

TEST_F(ParticleGeometryJobTest, ARendererWithoutParticlesOrWithAModePastNoneSchedulesNothing)
{
    ParticleSystemRenderer& empty = MakeSystem("empty", 0);
    ParticleSystemRenderer& odd = MakeSystem("odd", 4);
    odd.m_RenderMode = 9; // stored as read, drawn as None
    BaseRenderer* nodes[2] = {&empty, &odd};
    ParticleSystemRenderer::PrepareGeometryJobs(nodes, 2, Context());
    EXPECT_EQ(empty.GetFrameData().particleCount, 0u);
    EXPECT_EQ(empty.GetFrameData().vertexBuffer.buffer, nullptr);
    EXPECT_EQ(odd.GetFrameData().particleCount, 4u);
    EXPECT_EQ(odd.GetFrameData().vertexBuffer.buffer, nullptr) << "no job";
    EXPECT_NE(empty.m_ActiveStreamsHash, 0u) << "the layout is built even without particles";
}

TEST_F(ParticleGeometryJobTest, ViewAlignedBoundsTakeTheLargestScaleOnEveryAxis)
{
    ParticleSystemRenderer& renderer = MakeSystem("scaled", 1);
    ParticleSystem& system = *renderer.GetParticleSystem();
    ParticleSystemRuntimeState& r = system.GetRuntimeState();
    r.boundsMin = Vector3f(-1, -1, -1);
    r.boundsMax = Vector3f(1, 1, 1);
    r.emitterScale = Vector3f(2, 1, 1);
    r.localToWorld.MakeScale(Vector3f(2, 1, 1));
    renderer.UpdateBoundsFromSystem(Matrix4x4f::identity, 0, 0, nullptr);
    EXPECT_EQ(renderer.GetTransformInfo().worldAABB.extent, Vector3f(2, 2, 2));
    renderer.m_RenderAlignment = kParticleAlignWorld;
    renderer.UpdateBoundsFromSystem(Matrix4x4f::identity, 0, 0, nullptr);
    EXPECT_EQ(renderer.GetTransformInfo().worldAABB.extent, Vector3f(2, 1, 1));
    EXPECT_EQ(renderer.GetTransformInfo().localAABB.extent, Vector3f(1, 1, 1));
}
