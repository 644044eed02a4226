#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>
#include <deque>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/Rendering/ParticleMeshWriters.h"
#include "Runtime/ParticleSystem/Rendering/ParticleRenderNodes.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Rendering/ParticleTrailGeometry.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

namespace
{
// The sprite texture word after preparing the frames; it starts stale so that the clear shows.
uint32_t PreparedSpriteTexture(UVModule& uv)
{
    uint32_t id = 0xDEADu;
    uv.PrepareSpriteFrames(id);
    return id;
}
// Keeps the bytes of each compute buffer upload, which the recording device only logs.
class UploadKeepingDevice : public RecordingGfxDevice
{
public:
    std::map<uint32_t, std::vector<uint8_t>> computeBytes;
    void SetComputeBufferData(uint32_t id, const void* data, uint32_t size, uint32_t offset) override
    {
        std::vector<uint8_t>& bytes = computeBytes[id];
        bytes.resize(std::max<size_t>(bytes.size(), size_t(offset) + size));
        std::memcpy(bytes.data() + offset, data, size);
        RecordingGfxDevice::SetComputeBufferData(id, data, size, offset);
    }
    // Stencil states as records of their descriptions, and each state set with its reference.
    std::deque<GfxStencilState> stencilStates;
    std::vector<std::pair<const DeviceStencilState*, int32_t>> stencilSets;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        RecordingGfxDevice::CreateStencilState(state);
        stencilStates.push_back(state);
        return reinterpret_cast<DeviceStencilState*>(&stencilStates.back());
    }
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override
    {
        stencilSets.emplace_back(state, stencilRef);
        RecordingGfxDevice::SetStencilState(state, stencilRef);
    }
};

class ParticleGeometryJobTest : public RendererOnDeviceTest<UploadKeepingDevice>
{
protected:
    static void SetUpTestSuite() { SuiteJobSystem::Start(2); }
    static void TearDownTestSuite() { SuiteJobSystem::Stop(); }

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

TEST_F(ParticleGeometryJobTest, TheRenderRecordTakesItsSizeLimitsFlagsAndTheOldSheetFlip)
{
    ParticleSystemRenderer& renderer = MakeSystem("limits", 1);
    ParticleSystem& system = *renderer.GetParticleSystem();
    renderer.m_MinParticleSize = 0.1f;
    renderer.m_MaxParticleSize = 0.5f;
    system.GetRuntimeState().emitterScale = Vector3f(2, 1, 1);
    ParticleRenderContext c = Context();
    const struct
    {
        bool orthographic;
        float farClip;
        float minSlope, maxSlope, minOffset, maxOffset;
    } rows[] = {
        // Limits over the x scale 2: a = 0.05, b = 0.25; view width 10 at the far plane 100.
        {false, 100.0f, 0.05f * -10.0f / 100.0f, 0.25f * -10.0f / 100.0f, 0.0f, 0.0f},
        {true, 100.0f, 0.0f, 0.0f, 0.05f * 10.0f, 0.25f * 10.0f},
        // A far plane of 0 makes the slopes infinite: no minimum, no maximum.
        {false, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f},
    };
    for (const auto& row : rows)
    {
        c.orthographic = row.orthographic;
        c.farClip = row.farClip;
        ParticleSystemGeometryJob job;
        SetupParticleRenderData(renderer, system, c, job, false);
        const ParticleRenderData& d = job.renderData;
        EXPECT_FLOAT_EQ(d.minSizeSlope, row.minSlope) << row.orthographic << " " << row.farClip;
        EXPECT_FLOAT_EQ(d.maxSizeSlope, row.maxSlope) << row.orthographic << " " << row.farClip;
        EXPECT_FLOAT_EQ(d.minSizeOffset, row.minOffset) << row.orthographic << " " << row.farClip;
        EXPECT_FLOAT_EQ(d.maxSizeOffset, row.maxOffset) << row.orthographic << " " << row.farClip;
        EXPECT_EQ((d.flags & kParticleFlagOrthographic) != 0, row.orthographic);
    }

    // Local simulation: its columns serve local alignment only without scaling mode 0's hierarchy
    // off; the sheet's old flip values move to the renderer once and the flip flag follows.
    system.GetState().moveWithTransform = 0;
    UVModule& uv = system.GetModules().uv;
    uv.flipU = 0.5f;
    const struct
    {
        int32_t scalingMode;
        bool localColumns;
    } modes[] = {{0, true}, {1, false}};
    for (const auto& mode : modes)
    {
        system.GetState().scalingMode = mode.scalingMode;
        ParticleSystemGeometryJob job;
        SetupParticleRenderData(renderer, system, c, job, false);
        EXPECT_EQ((job.renderData.flags & kParticleFlagLocalColumns) != 0, mode.localColumns) << mode.scalingMode;
        EXPECT_NE(job.renderData.flags & kParticleFlagFlip, 0u);
    }
    EXPECT_EQ(renderer.m_Flip.x, 0.5f);
    EXPECT_EQ(renderer.m_Flip.y, 0.0f);
    EXPECT_EQ(uv.flipU, 0.0f);
}

TEST_F(ParticleGeometryJobTest, MeshModeGivesParticlesSpawnedAsBillboardsTheirRotationAxes)
{
    ParticleSystemRenderer& renderer = MakeSystem("axes", 5);
    ParticleSystem& system = *renderer.GetParticleSystem();
    const ParticleBuffer& p = system.GetParticles();
    ASSERT_FALSE(p.hasRotationAxis);
    ParticleSystemGeometryJob billboards;
    SetupParticleRenderData(renderer, system, Context(), billboards, false);
    EXPECT_FALSE(p.hasRotationAxis) << "billboards turn about the view";
    renderer.m_RenderMode = kParticleRenderMesh;
    ParticleSystemGeometryJob meshes;
    SetupParticleRenderData(renderer, system, Context(), meshes, false);
    ASSERT_TRUE(p.hasRotationAxis);
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
    {
        EXPECT_EQ(p.rotationAxis[0][i], 0.0f) << i;
        EXPECT_EQ(p.rotationAxis[1][i], 1.0f) << i;
        EXPECT_EQ(p.rotationAxis[2][i], 0.0f) << i;
    }
}

TEST_F(ParticleGeometryJobTest, TheTrailRecordTakesItsHeadSpaceShadowBiasAndRibbonWidth)
{
    ParticleSystemRenderer& renderer = MakeSystem("trail record", 1);
    ParticleSystem& system = *renderer.GetParticleSystem();
    TrailModule& trail = system.GetModules().trail;
    trail.worldSpace = true;
    trail.shadowBias = 0.3f;
    trail.sizeAffectsWidth = true;
    InitialModule& initial = system.GetModules().initial;
    initial.startSize.Reset(kMinMaxCurveScalar, 2.0f);
    initial.startSizeY.Reset(kMinMaxCurveScalar, 8.0f);
    initial.startSizeZ.Reset(kMinMaxCurveScalar, 1.0f);
    system.GetState().moveWithTransform = 0;
    const ParticleRenderContext c = Context();
    ParticleTrailJobData job;

    // Points of a local system stored in world space go straight to the camera only per particle.
    for (int32_t mode : {0, 1})
    {
        trail.mode = mode;
        SetupParticleTrailJob(job, system, renderer, c, false);
        EXPECT_EQ(job.headToWorld, mode == 0) << mode;
    }
    EXPECT_EQ(job.shadowBias, 0.0f) << "only shadow casters are biased";
    SetupParticleTrailJob(job, system, renderer, c, true);
    EXPECT_EQ(job.shadowBias, 0.3f);
    EXPECT_FLOAT_EQ(job.ribbonWidthFactor, 2.0f) << "the largest start size";

    // Per-axis sizes: the square root of x y for quads, the cube root of x y z for meshes.
    system.GetParticles().EnableSize3D();
    SetupParticleTrailJob(job, system, renderer, c, false);
    EXPECT_FLOAT_EQ(job.ribbonWidthFactor, 4.0f);
    renderer.m_RenderMode = kParticleRenderMesh;
    SetupParticleTrailJob(job, system, renderer, c, false);
    EXPECT_FLOAT_EQ(job.ribbonWidthFactor, std::cbrt(16.0f));
    job.particles = nullptr;
}

TEST_F(ParticleGeometryJobTest, NodesBatchByModeIndexWidthAndInstancingAndCarryTheSortingFudge)
{
    ParticleSystemRenderer& renderer = MakeSystem("node", 1);
    renderer.m_SortingFudge = 2.5f;
    const struct
    {
        uint16_t mode;
        int32_t indexFormat;
        bool instancing;
        uint32_t drawKind;
    } rows[] = {
        {kParticleRenderBillboard, 1, true, 1}, // quads always may batch
        {kParticleRenderMesh, 0, false, 1},     // 16-bit mesh indices
        {kParticleRenderMesh, 1, false, 0},     // 32-bit ones never batch
        {kParticleRenderMesh, 0, true, 13},     // instancing: may batch, procedural, 8
        {kParticleRenderMesh, 1, true, 12},
    };
    for (const auto& row : rows)
    {
        renderer.m_RenderMode = row.mode;
        renderer.m_EnableGPUInstancing = row.instancing;
        renderer.GetWritableFrameData().indexFormat = row.indexFormat;
        RenderNodeQueue queue(kMemTempJobAlloc);
        PageAllocationCursor cursor(queue.pageAllocator);
        queue.nodes.resize_uninitialized(1);
        std::memset(static_cast<void*>(queue.nodes.data()), 0, sizeof(RenderNode));
        AddRenderNodeArgs args{1.0f, 0, &cursor, nullptr};
        ASSERT_EQ(renderer.AddAsRenderNode(queue, args), 0);
        const RenderNode& node = queue.nodes[0];
        EXPECT_EQ(node.drawKind, row.drawKind) << row.mode << " " << row.indexFormat << " " << row.instancing;
        EXPECT_EQ(node.sortingFudge, 2.5f);
    }
}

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
    r.emitterScale = Vector3f(1, 3, 1);
    r.localToWorld.MakeScale(Vector3f(1, 3, 1));
    renderer.UpdateBoundsFromSystem(Matrix4x4f::identity, 0, 0, nullptr);
    EXPECT_EQ(renderer.GetTransformInfo().worldAABB.extent, Vector3f(3, 3, 3));
    r.emitterScale = Vector3f(2, 1, 1);
    r.localToWorld.MakeScale(Vector3f(2, 1, 1));
    renderer.m_RenderAlignment = kParticleAlignWorld;
    renderer.UpdateBoundsFromSystem(Matrix4x4f::identity, 0, 0, nullptr);
    EXPECT_EQ(renderer.GetTransformInfo().worldAABB.extent, Vector3f(2, 1, 1));
    EXPECT_EQ(renderer.GetTransformInfo().localAABB.extent, Vector3f(1, 1, 1));

    // World simulation: the bounds are the world box, the local box comes back through world-to-local.
    system.GetState().moveWithTransform = 1;
    r.worldToLocal.MakeScale(Vector3f(0.5f, 0.5f, 0.5f));
    renderer.UpdateBoundsFromSystem(Matrix4x4f::identity, 0, 0, nullptr);
    EXPECT_EQ(renderer.GetTransformInfo().worldAABB.extent, Vector3f(1, 1, 1));
    EXPECT_EQ(renderer.GetTransformInfo().localAABB.extent, Vector3f(0.5f, 0.5f, 0.5f));
}

namespace
{
class ParticleSpriteSheetTest : public ParticleGeometryJobTest
{
protected:
    Texture2D& MakeTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = CreateObjectFromCode<Texture2D>();
        objects.push_back(texture->GetInstanceID());
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
        return *texture;
    }
    // A sprite of the texture (or of none), rect in texels, centred pivot unless given.
    int32_t MakeSprite(Texture2D* texture, Rectf rect, Vector2f pivot = Vector2f(0.5f, 0.5f), float downscale = 1.0f)
    {
        Sprite* sprite = CreateObjectFromCode<Sprite>();
        objects.push_back(sprite->GetInstanceID());
        sprite->GetRenderData().texture = texture;
        sprite->GetRenderData().textureRect = rect;
        sprite->GetRenderData().downscaleMultiplier = downscale;
        sprite->SetPivot(pivot);
        return sprite->GetInstanceID();
    }
    static void SetSprites(UVModule& uv, std::initializer_list<int32_t> ids)
    {
        uv.enabled = true;
        uv.mode = 1;
        uv.sprites.clear();
        for (int32_t id : ids)
            uv.sprites.push_back(UVModuleSprite{PPtr<Object>(id)});
    }
    static void ExpectRecord(const SpriteFrameRecord& r, std::vector<float> expected)
    {
        const float got[8] = {r.uMin, r.vMin, r.uMax, r.vMax, r.pivotOffsetX, r.pivotOffsetY, r.widthRatio, r.heightRatio};
        EXPECT_EQ(std::vector<float>(got, got + 8), expected);
    }
};
} // namespace

TEST_F(ParticleSpriteSheetTest, SpriteFramesComeFromTheSpritesRectsOnTheirTexture)
{
    Texture2D& sheet = MakeTexture(256, 128);
    Texture2D& other = MakeTexture(64, 64);
    const int32_t a = MakeSprite(&sheet, {0, 0, 64, 64}), b = MakeSprite(&sheet, {64, 0, 64, 32}), c = MakeSprite(&sheet, {128, 0, 32, 64});
    UVModule uv(kMemParticles);
    SetSprites(uv, {a, b, c});
    EXPECT_EQ(PreparedSpriteTexture(uv), uint32_t(sheet.GetTextureID().m_ID));
    ASSERT_EQ(uv.spriteFrames.size(), 3u);
    ExpectRecord(uv.spriteFrames[0], {0, 0, 0.25f, 0.5f, 0, 0, 1, 1});
    ExpectRecord(uv.spriteFrames[1], {0.25f, 0, 0.5f, 0.25f, 0, 0, 1, 0.5f});
    ExpectRecord(uv.spriteFrames[2], {0.5f, 0, 0.625f, 0.5f, 0, 0, 0.5f, 1});

    // Sprites on two textures all show the first.
    SetSprites(uv, {a, MakeSprite(&other, {64, 0, 64, 32}), c});
    PreparedSpriteTexture(uv);
    ASSERT_EQ(uv.spriteFrames.size(), 3u);
    for (const SpriteFrameRecord& r : uv.spriteFrames)
        ExpectRecord(r, {0, 0, 0.25f, 0.5f, 0, 0, 1, 1});

    // A first sprite without a texture: its render data decides the key, which is then 0.
    SetSprites(uv, {MakeSprite(nullptr, {0, 0, 8, 8}), b, c, sheet.GetInstanceID()});
    EXPECT_EQ(PreparedSpriteTexture(uv), 0u);
    ASSERT_EQ(uv.spriteFrames.size(), 2u);
    ExpectRecord(uv.spriteFrames[0], {0.25f, 0, 0.5f, 0.25f, 0, 0, 1, 0.5f});
    ExpectRecord(uv.spriteFrames[1], {0.25f, 0, 0.5f, 0.25f, 0, 0, 1, 0.5f});

    // The rect is scaled by the downscale multiplier; the pivot offsets are 0.5 minus the pivot.
    SetSprites(uv, {MakeSprite(&sheet, {16, 8, 32, 16}, Vector2f(0.25f, 1.0f), 2.0f), b});
    PreparedSpriteTexture(uv);
    ASSERT_EQ(uv.spriteFrames.size(), 2u);
    ExpectRecord(uv.spriteFrames[0], {0.125f, 0.125f, 0.375f, 0.375f, 0.25f, -0.5f, 1, 0.5f});
    ExpectRecord(uv.spriteFrames[1], {0.25f, 0, 0.5f, 0.25f, 0, 0, 1, 0.5f});
}

TEST_F(ParticleSpriteSheetTest, QuadsTakeTheSpriteFrameOfTheirSheetValue)
{
    Texture2D& sheet = MakeTexture(256, 128);
    ParticleSystemRenderer& renderer = MakeSystem("sprites", 3);
    ParticleSystem& system = *renderer.GetParticleSystem();
    SetSprites(system.GetModules().uv,
               {MakeSprite(&sheet, {0, 0, 64, 64}), MakeSprite(&sheet, {64, 0, 64, 32}), MakeSprite(&sheet, {128, 0, 32, 64})});
    // Ages 10, 50 and 90 of the default curve: 0.09999, 0.49995 and 0.89991 of three frames.
    const float ages[3] = {10, 50, 90};
    for (int i = 0; i < 3; ++i)
        system.GetParticles().agePercent[size_t(i)] = ages[i];
    BaseRenderer* nodes[1] = {&renderer};
    ParticleSystemRenderer::PrepareGeometryJobs(nodes, 1, Context());
    const ParticleRenderFrameData& frame = renderer.GetFrameData();
    EXPECT_EQ(frame.spriteTextureID, uint32_t(sheet.GetTextureID().m_ID));
    ASSERT_NE(frame.vertexBuffer.buffer, nullptr);
    const std::vector<uint8_t> vertices = Bytes(frame, frame.vertexBuffer);
    // The first corner of each quad is (uMin, vMax) of its frame; the UV follows position,
    // normal and colour.
    const float expected[3][2] = {{0.0f, 0.5f}, {0.25f, 0.25f}, {0.5f, 0.5f}};
    for (int i = 0; i < 3; ++i)
    {
        float uv[2];
        std::memcpy(uv, vertices.data() + frame.vertexOffset + size_t(i) * 4 * 36 + 28, 8);
        EXPECT_EQ(uv[0], expected[i][0]) << i;
        EXPECT_EQ(uv[1], expected[i][1]) << i;
    }
}

TEST_F(ParticleGeometryJobTest, TrailsGetTheirOwnPassBufferAlsoWhenTheParticlesAreNotDrawn)
{
    // A ribbon of three particles in render mode None: no geometry job, a trail job of
    // 2 x 3 + 2 vertices. Then a billboard system whose particle 0 recorded one point:
    // its 6 trail vertices follow at the next 24-byte vertex.
    ParticleSystemRenderer& ribbon = MakeSystem("ribbon", 3);
    ribbon.m_RenderMode = kParticleRenderNone;
    TrailModule& ribbonTrail = ribbon.GetParticleSystem()->GetModules().trail;
    ribbonTrail.enabled = true;
    ribbonTrail.mode = 1;
    ParticleSystemRenderer& trailed = MakeSystem("trailed", 2);
    ParticleSystem& system = *trailed.GetParticleSystem();
    system.GetModules().trail.enabled = true;
    ParticleBuffer& p = system.GetParticles();
    p.EnableTrailHistory();
    p.trails.count[0] = 1;
    p.trails.start[0] = 0;
    p.trails.writeIndex[0] = 0;
    p.trails.Ring(0)[0] = TrailPoint{{0, 3, 0, 0}};

    BaseRenderer* nodes[2] = {&ribbon, &trailed};
    ParticleSystemRenderer::PrepareGeometryJobs(nodes, 2, Context());
    const ParticleRenderFrameData& a = ribbon.GetFrameData();
    const ParticleRenderFrameData& b = trailed.GetFrameData();
    EXPECT_EQ(a.vertexBuffer.buffer, nullptr) << "nothing but the trail";
    EXPECT_EQ(a.trailVertexCount, 8u);
    EXPECT_EQ(a.trailVertexOffset, 0u);
    EXPECT_FALSE(a.trailLit);
    EXPECT_EQ(b.trailVertexCount, 6u);
    EXPECT_EQ(b.trailVertexOffset, 8u * 24);
    ASSERT_NE(b.trailVertexBuffer.buffer, nullptr);
    EXPECT_EQ(a.trailVertexBuffer.buffer, b.trailVertexBuffer.buffer);
    EXPECT_EQ(a.trailJobFence, b.trailJobFence);

    int32_t fence = int32_t(b.trailJobFence);
    device.FinishGeometryJob(&fence);
    int32_t quads = int32_t(b.geometryJobFence);
    device.FinishGeometryJob(&quads); // the billboards' job writes into the device's buffers too
    const std::vector<uint8_t> bytes = NullGfxDevice::BufferBytes(ResolveSharedBufferRef(b.trailVertexBuffer));
    ASSERT_GE(bytes.size(), size_t(b.trailVertexOffset) + 6 * 24);
    // The ribbon's oldest particle first (all of age 1 %: any of them), the trail's head on
    // particle 0 at the origin and its recorded point at y = 3, half a unit to either side.
    float head[3], tail[3];
    std::memcpy(head, bytes.data() + b.trailVertexOffset, 12);
    std::memcpy(tail, bytes.data() + b.trailVertexOffset + 5 * 24, 12);
    EXPECT_NEAR(std::fabs(head[0]), 0.5f, 1e-5f);
    EXPECT_NEAR(head[1], 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(tail[0]), 0.5f, 1e-5f);
    EXPECT_NEAR(tail[1], 3.0f, 1e-5f);
    EXPECT_EQ(head[0], -tail[0]) << "the strip opens on side A and closes on side B";
}

TEST_F(ParticleGeometryJobTest, MeshParticlesAfterQuadsTakeTheirOwnIndicesAtRoundedOffsets)
{
    // Five quads of 36-byte vertices (20 vertices, 720 bytes), then two particles of a
    // three-vertex mesh with position, colour and one texture channel: 24-byte vertices from
    // 720 (a multiple of 24), six 16-bit indices at the start of the index buffer, before the
    // shared quad block.
    ParticleSystemRenderer& quads = MakeSystem("quads", 5);
    ParticleSystemRenderer& meshes = MakeSystem("meshes", 2);
    Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
    objects.push_back(mesh->GetInstanceID());
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    const float uvs[6] = {0, 0, 1, 0, 0, 1};
    mesh->SetUVs(0, uvs, 2, 3);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, 0));
    meshes.m_RenderMode = kParticleRenderMesh;
    meshes.m_Mesh[0] = PPtr<Mesh>(mesh->GetInstanceID());
    meshes.UpdateCachedMeshes();
    meshes.m_ActiveStreamsHash = 0;
    meshes.m_RenderAlignment = kParticleAlignWorld;
    BaseRenderer* nodes[2] = {&quads, &meshes};
    ParticleSystemRenderer::PrepareGeometryJobs(nodes, 2, Context());

    const ParticleRenderFrameData& q = quads.GetFrameData();
    const ParticleRenderFrameData& m = meshes.GetFrameData();
    EXPECT_EQ(m.vertexStride, 24u);
    EXPECT_EQ(m.meshCount, 1);
    EXPECT_EQ(m.totalVertexCount, 6u);
    EXPECT_EQ(m.totalIndexCount, 6u);
    EXPECT_EQ(m.vertexOffset, 8u * 4 * 36) << "after the eight quads the five particles round up to";
    EXPECT_EQ(m.indexOffset, 0u);
    EXPECT_EQ(q.indexOffset, 12u) << "the quad block follows the mesh indices";
    ASSERT_NE(m.vertexBuffer.buffer, nullptr);
    const std::vector<uint8_t> vertices = Bytes(m, m.vertexBuffer);
    // Particle 1 sits at x = 1: its second vertex at (2, 0, 0) with uv (1, 0).
    float v[3], uv[2];
    std::memcpy(v, vertices.data() + m.vertexOffset + 4 * 24, 12);
    std::memcpy(uv, vertices.data() + m.vertexOffset + 4 * 24 + 16, 8);
    EXPECT_NEAR(v[0], 2.0f, 1e-5f);
    EXPECT_NEAR(v[1], 0.0f, 1e-5f);
    EXPECT_EQ(uv[0], 1.0f);
    const std::vector<uint8_t> indices = Bytes(m, m.indexBuffer);
    uint16_t idx[6];
    std::memcpy(idx, indices.data(), 12);
    EXPECT_EQ(std::vector<uint16_t>(idx, idx + 6), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
}

namespace
{
class ParticleInstancingTest : public ParticleGeometryJobTest
{
protected:
    void SetUp() override
    {
        ParticleGeometryJobTest::SetUp();
        device.Caps().shaderCaps |= GraphicsCaps::kShaderCapsInstancing | GraphicsCaps::kShaderCapsCompute;
    }
    // A material whose shader's one pass has a procedural-instancing variant, or none: the
    // shader takes the runtime form it is made with, and owns it from then on.
    Material& MakeMaterial(bool procedural)
    {
        ShaderLabShader* runtime = VX_NEW(ShaderLabShader, kMemShader);
        ShaderLabSubShader* sub = VX_NEW(ShaderLabSubShader, kMemShader);
        ShaderLabPass* pass = VX_NEW(ShaderLabPass, kMemShader, kShaderLabPassNormal);
        pass->hasProceduralInstancingVariant = procedural;
        sub->passes.push_back(pass);
        runtime->subShaders.push_back(sub);
        ShaderLabShader* saved = GetDefaultShaderLabShader();
        SetDefaultShaderLabShader(runtime);
        Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
        SetDefaultShaderLabShader(saved);
        objects.push_back(shader->GetInstanceID());
        Material* material = Material::CreateMaterial(shader, 0);
        objects.push_back(material->GetInstanceID());
        return *material;
    }
    Mesh& MakeMesh(int vertices)
    {
        Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
        objects.push_back(mesh->GetInstanceID());
        std::vector<Vector3f> positions(size_t(vertices), Vector3f(0, 0, 0));
        std::vector<uint32_t> indices(static_cast<size_t>(vertices));
        for (int k = 0; k < vertices; ++k)
            indices[size_t(k)] = uint32_t(k);
        mesh->SetVertices(positions.data(), uint32_t(vertices));
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(vertices), 0, 0));
        return *mesh;
    }
    ParticleSystemRenderer& MakeInstanced(const char* name, size_t count, std::initializer_list<Mesh*> meshes)
    {
        ParticleSystemRenderer& renderer = MakeSystem(name, count);
        renderer.m_RenderMode = kParticleRenderMesh;
        renderer.m_RenderAlignment = kParticleAlignWorld;
        int k = 0;
        for (Mesh* mesh : meshes)
            renderer.m_Mesh[k++] = PPtr<Mesh>(mesh->GetInstanceID());
        renderer.UpdateCachedMeshes();
        renderer.SetMaterialCount(1);
        renderer.SetParticleMaterialInstanceID(MakeMaterial(true).GetInstanceID(), 0);
        return renderer;
    }
};
} // namespace

TEST_F(ParticleInstancingTest, InstancingNeedsTheRequestTheDeviceAndAProceduralPassOfTheFirstMaterial)
{
    Mesh& mesh = MakeMesh(3);
    ParticleSystemRenderer& renderer = MakeInstanced("instanced", 1, {&mesh});
    EXPECT_TRUE(renderer.CanUseGPUInstancing());
    renderer.m_EnableGPUInstancing = false;
    EXPECT_FALSE(renderer.CanUseGPUInstancing()) << "not asked for";
    renderer.m_EnableGPUInstancing = true;
    device.Caps().shaderCaps &= ~uint32_t(GraphicsCaps::kShaderCapsInstancing);
    EXPECT_FALSE(renderer.CanUseGPUInstancing()) << "a device that does not instance";
    device.Caps().shaderCaps |= GraphicsCaps::kShaderCapsInstancing;
    renderer.SetParticleMaterialInstanceID(MakeMaterial(false).GetInstanceID(), 0);
    EXPECT_FALSE(renderer.CanUseGPUInstancing()) << "no pass reads instance data";
    renderer.SetParticleMaterialInstanceID(0, 0);
    EXPECT_FALSE(renderer.CanUseGPUInstancing()) << "no material";

    // The instanced layout: position, colour and frame index; records of 48 + 4 + 4 bytes.
    renderer.SetParticleMaterialInstanceID(MakeMaterial(true).GetInstanceID(), 0);
    renderer.UpdateVertexLayout();
    EXPECT_TRUE(renderer.IsLayoutInstanced());
    EXPECT_EQ(std::vector<uint8_t>(renderer.m_ActiveVertexStreams, renderer.m_ActiveVertexStreams + 4), (std::vector<uint8_t>{0, 3, 9, kParticleStreamEnd}));
}

// The mesh cache keeps, in slot order, the meshes it can draw: an unreadable mesh is warned about
// and dropped from the list, a mesh of two sub-meshes is refused with an error but stays listed.
TEST_F(ParticleInstancingTest, TheMeshCacheKeepsReadableMeshesOfOneSubMesh)
{
    Mesh& a = MakeMesh(3);
    Mesh& hidden = MakeMesh(3);
    hidden.SetIsReadable(false);
    hidden.SetKeepVertices(false);
    hidden.SetName("hidden");
    Mesh& split = MakeMesh(6);
    split.SetSubMeshCount(2);
    Mesh& d = MakeMesh(6);
    ParticleSystemRenderer& renderer = MakeSystem("meshes", 1);
    renderer.SetName("sparks");
    Mesh* slots[4] = {&a, &hidden, &split, &d};
    for (int k = 0; k < 4; ++k)
        renderer.m_Mesh[k] = PPtr<Mesh>(slots[k]->GetInstanceID());
    ScopedLogCapture log;
    renderer.UpdateCachedMeshes();
    EXPECT_EQ(log.Count("No mesh data available for mesh hidden on particle system sparks. Make sure Read/Write Enabled is set in the importer to work on the "
                        "particle system renderer"),
              1);
    EXPECT_EQ(log.Count("Particle system meshes will only work with exactly one (1) sub mesh"), 1);
    EXPECT_EQ(renderer.m_CachedMeshes[0], &a);
    EXPECT_EQ(renderer.m_CachedMeshes[1], &d);
    EXPECT_EQ(renderer.m_CachedMeshes[2], nullptr);
    EXPECT_EQ(renderer.m_CachedMeshes[3], nullptr);
    EXPECT_EQ(renderer.GetMeshCount(), 3) << "the unreadable mesh's reference is cleared";
}

TEST_F(ParticleInstancingTest, TheInstanceBufferGrowsInStepsOf32AndIsKeptWhileLargeEnough)
{
    Mesh& mesh = MakeMesh(3);
    ParticleSystemRenderer& renderer = MakeInstanced("instanced", 65, {&mesh});
    renderer.UpdateVertexLayout();
    ParticleSystem& system = *renderer.GetParticleSystem();
    ParticleBuffer& p = system.GetParticles();
    auto setup = [&](size_t count) {
        p.Resize(count);
        ParticleMeshList list;
        GatherParticleMeshData(renderer, list, p, 0, true);
        ParticleRendererSettings settings;
        settings.CopyFrom(renderer);
        renderer.SetupInstanceData(list, p, system, ParticleRenderData{}, settings);
        EXPECT_EQ(list.instanceStride, 56u);
        EXPECT_EQ(settings.m_CustomBlockSize, 4u) << "the frame index is the one extra stream";
        EXPECT_EQ(list.meshes[0].instanceCount, int32_t(count));
        ReleaseParticleMeshList(list);
        return renderer.GetInstanceBuffer();
    };
    ComputeBuffer* first = setup(64);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetCount(), 64u);
    EXPECT_EQ(first->GetStride(), 56u);
    EXPECT_EQ(setup(60), first) << "60 particles fit the 64 elements";
    ComputeBuffer* grown = setup(65);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->GetCount(), 96u);
}

TEST_F(ParticleInstancingTest, AnInstancedRendererUploadsOneRecordPerParticleAndDrawsEachMeshFromItsBaseInstance)
{
    Mesh& a = MakeMesh(3);
    Mesh& b = MakeMesh(6);
    ParticleSystemRenderer& renderer = MakeInstanced("instanced", 16, {&a, &b});
    BaseRenderer* nodes[1] = {&renderer};
    ParticleSystemRenderer::PrepareGeometryJobs(nodes, 1, Context());
    const ParticleRenderFrameData& frame = renderer.GetFrameData();
    ASSERT_TRUE(frame.useInstancing);
    EXPECT_EQ(frame.totalIndexCount, 0u) << "nothing baked into the pass buffers";
    const ParticleInstanceDraw& draw = frame.instancing;
    ASSERT_NE(draw.instanceBuffer, nullptr);
    EXPECT_EQ(draw.meshCount, 2);
    ASSERT_GT(draw.instanceCounts[0], 0);
    ASSERT_GT(draw.instanceCounts[1], 0);
    EXPECT_EQ(draw.instanceCounts[0] + draw.instanceCounts[1], 16);

    // Drawing waits for the instance job, whose bytes then reach the buffer.
    ParticleNodeData data{frame, kParticleRenderMesh};
    RenderNode node{};
    node.nodeData = &data;
    const RenderNode* list[1] = {&node};
    const RenderNodeBatchEntry entry{0, 0};
    std::vector<float> bases;
    std::vector<uint32_t> handles;
    device.SetCopiedSheetObserver([&](const ShaderPropertySheet& sheet) {
        const int base = sheet.FindPropertyIndex(ResolveFastPropertyName("vexal_BaseInstanceID"), kShaderPropFloat);
        if (base >= 0)
            bases.push_back(sheet.GetFloat(base));
    });
    device.ClearLog();
    DrawParticleNodeList(device, list, &entry, 1, 1, true, 0);
    EXPECT_EQ(bases, (std::vector<float>{0.5f, float(draw.instanceCounts[0]) + 0.5f}));
    const std::vector<std::string> draws = device.Table({"DrawBuffers"});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].find("," + std::to_string(draw.instanceCounts[0]) + "}"), std::string::npos) << draws[0];
    EXPECT_NE(draws[1].find("," + std::to_string(draw.instanceCounts[1]) + "}"), std::string::npos) << draws[1];

    const std::vector<uint8_t>& bytes = device.computeBytes[draw.instanceBuffer->GetBufferID()];
    ASSERT_EQ(bytes.size(), 16u * 56);
    // Particle i sits at x = i: mesh 0's run first, then mesh 1's, each in store order.
    ParticleMeshList picks;
    picks.meshCount = 2;
    int32_t next[2] = {0, draw.instanceCounts[0]};
    for (size_t i = 0; i < 16; ++i)
    {
        const int32_t k = ChooseParticleMeshIndex(picks, renderer.GetParticleSystem()->GetParticles(), i);
        float t[3];
        std::memcpy(t, bytes.data() + size_t(next[k]++) * 56 + 36, 12);
        EXPECT_EQ(std::vector<float>(t, t + 3), (std::vector<float>{float(i), 0, 0})) << i;
    }
}

TEST_F(ParticleGeometryJobTest, MaskDrawsSetTheStencilStatesMadeWithTheDeviceUntilItsCleanUp)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.gfxDeviceInitialized.Invoke();
    ASSERT_EQ(device.stencilStates.size(), 3u);
    // Entry i is mask interaction i: off, then visible inside (1 <= stored) and outside (1 > stored).
    const GfxStencilState* made[3];
    for (size_t i = 0; i < 3; ++i)
        made[i] = reinterpret_cast<const GfxStencilState*>(GetMaskStencilState(int32_t(i)));
    ASSERT_EQ(made[0], &device.stencilStates[0]);
    EXPECT_EQ(made[0]->enabled, 0);
    for (int i = 1; i < 3; ++i)
    {
        ASSERT_EQ(made[i], &device.stencilStates[size_t(i)]);
        EXPECT_EQ(made[i]->enabled, 1);
        EXPECT_EQ(made[i]->readMask, 255);
        EXPECT_EQ(made[i]->writeMask, 0);
        const uint8_t face[4] = {uint8_t(i == 1 ? 4 : 5), 0, 0, 0};
        EXPECT_EQ(std::vector<uint8_t>(made[i]->front, made[i]->front + 4), std::vector<uint8_t>(face, face + 4));
        EXPECT_EQ(std::vector<uint8_t>(made[i]->back, made[i]->back + 4), std::vector<uint8_t>(face, face + 4));
    }

    // A batch with nothing to draw still sets its variant's state, and makes none of its own.
    RenderNode node{};
    const RenderNode* list[1] = {&node};
    const RenderNodeBatchEntry entry{0, 0};
    for (int mask : {0, 1, 2})
        DrawParticleNodeList(device, list, &entry, 1, 1, false, mask);
    EXPECT_EQ(device.stencilStates.size(), 3u);
    using Set = std::pair<const DeviceStencilState*, int32_t>;
    EXPECT_EQ(device.stencilSets, (std::vector<Set>{{GetMaskStencilState(1), 1}, {GetMaskStencilState(2), 1}})) << "variant 0 sets no state";

    callbacks.gfxDeviceCleanup.Invoke();
    device.stencilSets.clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GetMaskStencilState(i), nullptr) << i;
    DrawParticleNodeList(device, list, &entry, 1, 1, false, 2);
    EXPECT_EQ(device.stencilSets, (std::vector<Set>{{nullptr, 1}})) << "with no device the variant passes no state";
    callbacks.gfxDeviceInitialized.Invoke();
    EXPECT_EQ(GetMaskStencilState(2), reinterpret_cast<const DeviceStencilState*>(&device.stencilStates[5])) << "a new device makes them again";
    callbacks.gfxDeviceCleanup.Invoke();
}
