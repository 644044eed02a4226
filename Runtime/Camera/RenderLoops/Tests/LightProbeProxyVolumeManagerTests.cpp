// The proxy-volume manager and its volumes: the frame update, boxes and grid sizes, dirty
// marking, the SH texture pairs and their filling from a hand-laid probe cloud, the records the
// passes bind, and how volumes join the list and are found by renderers.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Camera/Lighting/Tests/LightProbesTestSupport.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolume.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

void ExpectVector(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

struct FakeLightmaps : ILightmapLightProbes
{
    LightProbes* probes = nullptr;
    LightProbes* GetLightProbes() override { return probes; }
    float GetRealtimeProbeIntensity() override { return 1.0f; }
};

class ProxyVolumeTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        InitializeJobSystem(2);
        SetGfxDevice(&device);
        device.Caps().has3DTextures = true;
        device.Caps().npotSupport = 1;
        const GraphicsFormat format = GetGraphicsFormat(kTexFormatRGBAFloat, false);
        device.SetFormatSupported(format, kUsageSample, true);
        device.SetFormatSupported(format, kUsageLinear, true);
    }
    void TearDown() override
    {
        RendererTest::TearDown();
        SetGfxDevice(nullptr);
        manager.volumes.clear();
        manager.records.clear();
        manager.enabled = false; // the manager is the engine's own: the next test starts from none
        CleanupJobSystem();
    }

    // A volume on an active game object of its own.
    LightProbeProxyVolume& MakeVolume(const char* name = "volume")
    {
        GameObject& go = MakeGameObject(name, false);
        LightProbeProxyVolume& volume = Add<LightProbeProxyVolume>(go);
        go.Activate();
        return volume;
    }
    // A mesh renderer in the given light-probe usage below `parent`.
    MeshRenderer& AddRenderer(Transform& parent, Mesh& mesh, const Vector3f& localPosition, uint32_t usage = kLightProbeUsageProxyVolume)
    {
        MeshRenderer& renderer = MakeMeshRenderer("renderer", &mesh);
        TransformOf(renderer).SetParent(&parent, kLocalPositionStays);
        TransformOf(renderer).SetLocalPosition(localPosition);
        uint32_t& flags = renderer.GetWritableRendererData().flags;
        flags = (flags & ~kRendererLightProbeMask) | (usage << kRendererLightProbeShift);
        return renderer;
    }
    Transform& TransformOf(Vexal::Component& c) { return RendererTest::TransformOf(c); }
    void Update(LightProbeProxyVolume& volume, const ProxyVolumeSupport& support)
    {
        manager.enabled = support.lightProbeDataInUse && support.deviceSupported && support.tierEnabled;
        UpdateLightProbeProxyVolume(manager, volume, 0, support);
    }
    static float* Texels(Texture3D* texture) { return reinterpret_cast<float*>(texture->GetPixelData()); }

    LightProbeProxyVolumeManager& manager = GetLightProbeProxyVolumeManager();
    RecordingGfxDevice device;
    ProxyVolumeSupport off{false, true, true};
    ProxyVolumeSupport on{true, true, true};
};
} // namespace

// The renderer child sits at local (1, 1, 0) of a volume at (10, 0, 0) scaled 2; its mesh spans
// (0, 0, 0) to (1, 0.5, 0). In volume space it covers (1, 1, 0) to (2, 1.5, 0); in the world
// (12, 2, 0) to (14, 3, 0).
TEST_F(ProxyVolumeTest, BoxesByModeFromTheRenderersBelowOrTheDefaultBoxes)
{
    struct Case
    {
        int32_t mode;
        bool renderers;
        Vector3f customSize;
        Vector3f center, extents, worldCenter, worldExtents;
        uint32_t resolution[3];
    };
    const Vector3f half(0.5f, 0.5f, 0.5f);
    const Case cases[] = {
        {0, true, Vector3f::infinity, {1.5f, 1.25f, 0}, {0.5f, 0.25f, 0}, {13, 2.5f, 0}, {1, 0.5f, 0}, {2, 1, 1}},
        {1, true, Vector3f::infinity, {13, 2.5f, 0}, {1, 0.5f, 0}, {13, 2.5f, 0}, {1, 0.5f, 0}, {2, 1, 1}},
        // The custom box takes the renderers' local box: centred on its origin.
        {2, true, Vector3f::infinity, {0, 0, 0}, {0.5f, 0.25f, 0}, {13, 2.5f, 0}, {1, 0.5f, 0}, {2, 1, 1}},
        {0, false, Vector3f::infinity, {0, 0, 0}, half, {10, 0, 0}, {1, 1, 1}, {2, 2, 2}},
        {1, false, Vector3f::infinity, {10, 0, 0}, half, {10, 0, 0}, half, {1, 1, 1}},
        {2, false, Vector3f::infinity, {0, 0, 0}, half, {10, 0, 0}, {1, 1, 1}, {2, 2, 2}},
        // A set custom size stays; scaled sizes 8, 4 and 12 (a tie between 8 and 16).
        {2, true, {4, 2, 6}, {0, 0, 0}, {2, 1, 3}, {10, 0, 0}, {4, 2, 6}, {8, 4, 16}},
    };
    Mesh& mesh = MakeMesh(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.renderers ? " with renderers" : " alone"));
        LightProbeProxyVolume& volume = MakeVolume();
        Transform& t = TransformOf(volume);
        t.SetLocalPosition(Vector3f(10, 0, 0));
        t.SetLocalScale(Vector3f(2, 2, 2));
        if (c.renderers)
        {
            AddRenderer(t, mesh, Vector3f(1, 1, 0));
            AddRenderer(t, mesh, Vector3f(40, 40, 40), 1);                        // blended probes: ignored
            MeshRenderer& hidden = AddRenderer(t, mesh, Vector3f(-40, -40, -40)); // inactive: ignored
            hidden.GetGameObject().Deactivate(DeactivateNormal);
        }
        volume.boundingBoxMode = c.mode;
        volume.customSize = c.customSize;
        Update(volume, off);
        ExpectVector(volume.bounds.center, c.center, "centre");
        ExpectVector(volume.bounds.extent, c.extents, "extents");
        ExpectVector(volume.lastWorldBounds.center, c.worldCenter, "world centre");
        ExpectVector(volume.lastWorldBounds.extent, c.worldExtents, "world extents");
        EXPECT_EQ(volume.resolution[0], c.resolution[0]);
        EXPECT_EQ(volume.resolution[1], c.resolution[1]);
        EXPECT_EQ(volume.resolution[2], c.resolution[2]);
        if (c.mode == 2 && c.customSize.x == kInf)
        {
            ExpectVector(volume.customSize, c.extents * 2.0f, "custom size filled");
            ExpectVector(volume.customOrigin, c.renderers ? Vector3f(1.5f, 1.25f, 0) : Vector3f::zero, "custom origin filled");
        }
    }
}

TEST(ProxyVolumeResolution, NearestPowerOfTwoTiesUp)
{
    struct Case
    {
        float size, density;
        uint32_t expected;
    };
    const Case cases[] = {
        {10, 0.5f, 4}, // n = 5 (5.5 truncated): 4
        {12, 0.5f, 8}, // n = 6: as far from 4 as from 8
        {0.4f, 1, 1},
        {1.4f, 1, 1},
        {1.6f, 1, 2},
        {3, 1, 4},
        {23, 1, 16},
        {40, 1, 32},
        {100, 1, 32},
        {10, 5, 8},        // density clamped to 1
        {1000, 0.001f, 8}, // density clamped to 0.01: n = 10
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAutomaticProxyVolumeResolution(c.size, c.density), c.expected) << c.size << " x " << c.density;
}

TEST_F(ProxyVolumeTest, CustomResolutionCountsSmallValuesAsOneAndStopsAt32)
{
    LightProbeProxyVolume& volume = MakeVolume();
    volume.resolutionMode = 1;
    volume.refreshMode = 2;
    const int32_t asked[3] = {40, 1, -3};
    std::copy(asked, asked + 3, volume.customResolution);
    Update(volume, off);
    EXPECT_EQ(volume.resolution[0], 32u);
    EXPECT_EQ(volume.resolution[1], 1u);
    EXPECT_EQ(volume.resolution[2], 1u);

    volume.dirty = false;
    Update(volume, ProxyVolumeSupport{false, true, true, false, false});
    EXPECT_FALSE(volume.dirty) << "asking for 40 again is no change once limited";
}

TEST_F(ProxyVolumeTest, MovementAndNewGridSizesMarkDirtyOnlyInAutomaticRefreshOrOutsidePlay)
{
    struct Case
    {
        int32_t refreshMode;
        bool playing;
        bool marks;
    };
    const Case cases[] = {{0, true, true}, {1, true, false}, {2, true, false}, {1, false, true}, {2, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "refresh " << c.refreshMode << (c.playing ? " playing" : " stopped"));
        LightProbeProxyVolume& volume = MakeVolume();
        volume.refreshMode = c.refreshMode;
        ProxyVolumeSupport support = off;
        support.worldPlaying = c.playing;
        Update(volume, support);
        volume.dirty = false;
        Update(volume, support);
        EXPECT_FALSE(volume.dirty) << "nothing changed";

        TransformOf(volume).SetLocalPosition(Vector3f(0, 3, 0));
        Update(volume, support);
        EXPECT_EQ(volume.dirty, c.marks) << "moved";

        volume.dirty = false;
        volume.resolutionMode = 1; // the custom 4 x 4 x 4 in place of 1 x 1 x 1; the box stays
        Update(volume, support);
        EXPECT_EQ(volume.resolution[0], 4u);
        EXPECT_EQ(volume.dirty, c.marks) << "new grid size";
    }
}

TEST_F(ProxyVolumeTest, TexturePairsAreSizedToTheGridAndRemadeWhenItChanges)
{
    LightProbeProxyVolume& volume = MakeVolume();
    volume.boundingBoxMode = kProxyVolumeBoundsCustom;
    volume.customSize = Vector3f(1, 1, 1);
    volume.resolutionMode = 1;
    const int32_t grid[3] = {2, 4, 8};
    std::copy(grid, grid + 3, volume.customResolution);
    Update(volume, on);

    const int32_t first[2] = {volume.shTextures[0], volume.shTextures[1]};
    for (int slot = 0; slot < 2; ++slot)
    {
        SCOPED_TRACE(slot);
        Texture3D* t = volume.ResolveSHTexture(slot);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->GetName(), "LPPV_CombinedSHCoefficients");
        EXPECT_EQ(t->GetDataWidth(), 8);
        EXPECT_EQ(t->GetDataHeight(), 4);
        EXPECT_EQ(t->GetDepth(), 8);
        EXPECT_EQ(int(t->GetTextureFormat()), 20);
        EXPECT_EQ(t->GetMipmapCount(), 1);
        EXPECT_EQ(t->GetHideFlags(), 61u);
        EXPECT_EQ(t->GetSettings().m_FilterMode, 1);
        EXPECT_EQ(t->GetSettings().m_Aniso, 0);
        EXPECT_EQ(t->GetSettings().m_WrapU, 1);
        EXPECT_EQ(t->GetSettings().m_WrapV, 1);
        EXPECT_EQ(t->GetSettings().m_WrapW, 1);
    }
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(volume.shTextures[2], 0) << "no realtime pair unless needed";
    EXPECT_EQ(volume.shTextures[3], 0);
    EXPECT_FALSE(volume.dirty);
    EXPECT_EQ(device.Count("UploadTexture3D"), 1) << "only the current texture is uploaded";

    volume.dirty = true;
    Update(volume, on);
    EXPECT_EQ(volume.shTextures[0], first[0]) << "same grid: the pair is kept";
    EXPECT_EQ(volume.shTextures[1], first[1]);

    volume.customResolution[0] = 4;
    Update(volume, on);
    EXPECT_EQ(Object::IDToPointer(first[0]), nullptr) << "the old pair is destroyed";
    EXPECT_EQ(Object::IDToPointer(first[1]), nullptr);
    ASSERT_NE(volume.GetCurrentCombinedTexture(), nullptr);
    EXPECT_EQ(volume.GetCurrentCombinedTexture()->GetDataWidth(), 16);
}

// Probes over the corner tetrahedron (1, 2, 3 | 0) of the probe cloud: at p = (x, y, z) the
// weights are x, y, z for probes 1, 2, 3 and 1 - x - y - z for probe 0. Baked coefficient k of
// channel c of probe p is 1000 p + 100 c + k, so the blend is S + 100 c + k with
// S = 1000 (x + 2 y + 3 z); the realtime coefficient k is 10000 + k on every probe. Probe p holds
// occlusion 0.5 on shadow-mask channel p, so channel p blends to 0.5 x its weight.
TEST_F(ProxyVolumeTest, ProbesWriteTheirCoefficientsAndOcclusionIntoTheirFourTexels)
{
    using namespace probe_fixture;
    LightProbes* probes = CreateObjectFromCode<LightProbes>();
    objects.push_back(probes->GetInstanceID());
    dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc), realtime(kMemTempAlloc);
    baked.resize_initialized(5);
    realtime.resize_initialized(5);
    dynamic_array<LightProbeOcclusion> occlusion(kMemTempAlloc);
    occlusion.resize_initialized(5);
    for (int p = 0; p < 5; ++p)
    {
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 9; ++k)
            {
                baked[p].Get(c, k) = float(1000 * p + 100 * c + k);
                realtime[p].Get(c, k) = float(10000 + k);
            }
        occlusion[p].m_ProbeOcclusionLightIndex[0] = p;
        occlusion[p].m_Occlusion[0] = 0.5f;
        occlusion[p].m_OcclusionMaskChannel[0] = int8_t(p < 4 ? p : -1);
    }
    probes->SetBakedData(MakeData(), baked, occlusion);
    probes->SetRealtimeCoefficients(&realtime);
    FakeLightmaps lightmaps;
    lightmaps.probes = probes;
    ScopedSlotInstall<ILightmapLightProbes> install(gLightmapLightProbes, &lightmaps);

    // A custom box of 0.2 x 0.1 x 0.1 about (0.2, 0.2, 0.2) with two samples along x: widened
    // to 0.4, its samples sit on the faces, at x = 0.1 and 0.3.
    LightProbeProxyVolume& volume = MakeVolume();
    volume.boundingBoxMode = kProxyVolumeBoundsCustom;
    volume.customSize = Vector3f(0.2f, 0.1f, 0.1f);
    volume.customOrigin = Vector3f(0.2f, 0.2f, 0.2f);
    volume.resolutionMode = 1;
    const int32_t grid[3] = {2, 1, 1};
    std::copy(grid, grid + 3, volume.customResolution);
    ProxyVolumeSupport support = on;
    support.realtimeTexturesNeeded = true;
    Update(volume, support);

    Texture3D* combined = volume.GetCurrentCombinedTexture();
    Texture3D* realtimeTexture = volume.GetCurrentRealtimeTexture();
    ASSERT_NE(combined, nullptr);
    ASSERT_NE(realtimeTexture, nullptr);
    EXPECT_STREQ(realtimeTexture->GetName(), "LPPV_RealtimeSHCoefficients");
    EXPECT_EQ(combined->GetDataWidth(), 8);
    const float* c = Texels(combined);
    const float* r = Texels(realtimeTexture);
    const Vector3f positions[2] = {{0.1f, 0.2f, 0.2f}, {0.3f, 0.2f, 0.2f}};
    for (int x = 0; x < 2; ++x)
    {
        SCOPED_TRACE(testing::Message() << "probe " << x);
        const Vector3f& p = positions[x];
        const float s = 1000.0f * (p.x + 2 * p.y + 3 * p.z);
        for (int channel = 0; channel < 3; ++channel)
        {
            const float* texel = c + 4 * (channel * 2 + x);
            const float base = s + 100.0f * channel;
            EXPECT_NEAR(texel[0], base + 3 + 10003, 0.02f);
            EXPECT_NEAR(texel[1], base + 1 + 10001, 0.02f);
            EXPECT_NEAR(texel[2], base + 2 + 10002, 0.02f);
            EXPECT_NEAR(texel[3], -12.0f, 0.02f) << "coefficient 0 minus coefficient 6";
            const float* rt = r + 4 * (channel * 2 + x);
            EXPECT_NEAR(rt[0], 10003, 0.02f);
            EXPECT_NEAR(rt[1], 10001, 0.02f);
            EXPECT_NEAR(rt[2], 10002, 0.02f);
            EXPECT_NEAR(rt[3], -6.0f, 0.02f);
        }
        const float expectedOcclusion[4] = {0.5f * (1 - p.x - p.y - p.z), 0.5f * p.x, 0.5f * p.y, 0.5f * p.z};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(c[4 * (6 + x) + k], expectedOcclusion[k], 1e-5f) << "occlusion " << k;
            EXPECT_NEAR(r[4 * (6 + x) + k], expectedOcclusion[k], 1e-5f) << "realtime occlusion " << k;
        }
    }
    const ProxyVolumeRecord record = MakeProxyVolumeRecord(volume);
    EXPECT_EQ(record.textureA, uint32_t(combined->GetTextureID().m_ID));
    EXPECT_EQ(record.textureB, uint32_t(realtimeTexture->GetTextureID().m_ID));
    probes->SetRealtimeCoefficients(nullptr);
}

// 8 x 4 x 4 = 128 probes: two jobs. Without probe data every SH texel is zero and every
// occlusion texel one; the filler's 0xCD bytes would show anywhere a job skipped.
TEST_F(ProxyVolumeTest, WithoutProbeDataEveryProbeOfEveryJobGetsEmptyLighting)
{
    LightProbeProxyVolume& volume = MakeVolume();
    volume.resolutionMode = 1;
    const int32_t grid[3] = {8, 4, 4};
    std::copy(grid, grid + 3, volume.customResolution);
    Update(volume, on);
    Texture3D* texture = volume.GetCurrentCombinedTexture();
    ASSERT_NE(texture, nullptr);
    const float* texels = Texels(texture);
    int wrong = 0;
    for (uint32_t row = 0; row < 4 * 4; ++row)
        for (uint32_t b = 0; b < 4; ++b)
            for (uint32_t x = 0; x < 8; ++x)
                for (int k = 0; k < 4; ++k)
                    wrong += texels[4 * (row * 32 + b * 8 + x) + k] != (b == 3 ? 1.0f : 0.0f);
    EXPECT_EQ(wrong, 0);
}

TEST_F(ProxyVolumeTest, RecordsCarryTheTexturesBoxAndMatrixOrTheDefault)
{
    LightProbeProxyVolume& volume = MakeVolume();
    TransformOf(volume).SetLocalPosition(Vector3f(10, 0, 0));
    volume.boundingBoxMode = kProxyVolumeBoundsCustom;
    volume.customSize = Vector3f(2, 2, 2);
    volume.customOrigin = Vector3f(1, 2, 3);
    volume.resolutionMode = 1;
    volume.qualityMode = 0;
    const int32_t grid[3] = {4, 1, 2};
    std::copy(grid, grid + 3, volume.customResolution);

    Update(volume, off);
    ProxyVolumeRecord record = MakeProxyVolumeRecord(volume);
    EXPECT_EQ(record.textureA, GetBuiltinDefaultTextureID(3)) << "no texture yet: the default record";
    EXPECT_EQ(record.textureB, GetBuiltinDefaultTextureID(3));
    EXPECT_EQ(record.parameter, 1.0f);
    ExpectVector(record.center, Vector3f::zero, "default centre");
    EXPECT_TRUE(std::isinf(record.halfSize.x) && std::isinf(record.halfSize.y) && std::isinf(record.halfSize.z));
    EXPECT_TRUE(CompareApproximately(record.worldToObject, Matrix4x4f::identity, 0));
    EXPECT_EQ(record.halfResolution, 1);
    EXPECT_EQ(record.probeFallback, 1);

    Update(volume, on);
    record = MakeProxyVolumeRecord(volume);
    EXPECT_EQ(record.textureA, uint32_t(volume.GetCurrentCombinedTexture()->GetTextureID().m_ID));
    EXPECT_EQ(record.textureB, GetBuiltinDefaultTextureID(3)) << "no realtime texture";
    EXPECT_FLOAT_EQ(record.parameter, 1.0f / 16);
    ExpectVector(record.halfSize, Vector3f(4.0f / 3, 1, 2), "widened by n / (n - 1)");
    ExpectVector(record.worldToObject.MultiplyPoint3(Vector3f(11, 2, 3)), Vector3f::zero, "the custom origin maps to 0");
    EXPECT_EQ(record.halfResolution, 1) << "custom boxes are local";
    EXPECT_EQ(record.probeFallback, 0) << "quality mode 0";

    volume.cellCentred = true;
    volume.boundingBoxMode = kProxyVolumeBoundsAutomaticWorld;
    volume.qualityMode = 1;
    record = MakeProxyVolumeRecord(volume);
    ExpectVector(record.halfSize, volume.bounds.extent, "cell-centred: not widened");
    EXPECT_EQ(record.halfResolution, 0);
    EXPECT_EQ(record.probeFallback, 1);
}

TEST_F(ProxyVolumeTest, TexturesAlternateAndAreRebuiltOnlyWhenNeeded)
{
    LightProbeProxyVolume& volume = MakeVolume();
    volume.refreshMode = 2;
    Update(volume, on);
    ASSERT_EQ(volume.currentTexture, 1u) << "the first build flips to the second texture";
    EXPECT_EQ(MakeProxyVolumeRecord(volume).textureA, uint32_t(volume.ResolveSHTexture(1)->GetTextureID().m_ID));
    const int uploads = device.Count("UploadTexture3D");

    Update(volume, on);
    EXPECT_EQ(volume.currentTexture, 1u) << "clean: nothing rebuilt";
    EXPECT_EQ(device.Count("UploadTexture3D"), uploads);

    volume.dirty = true;
    Update(volume, on);
    EXPECT_EQ(volume.currentTexture, 0u);
    EXPECT_EQ(MakeProxyVolumeRecord(volume).textureA, uint32_t(volume.ResolveSHTexture(0)->GetTextureID().m_ID));

    ProxyVolumeSupport realtime = on;
    realtime.realtimeTexturesNeeded = true;
    Update(volume, realtime);
    EXPECT_EQ(volume.currentTexture, 1u) << "the realtime pair became needed";
    EXPECT_NE(volume.GetCurrentRealtimeTexture(), nullptr);
    Update(volume, realtime);
    EXPECT_EQ(volume.currentTexture, 1u);
    const int32_t realtimeID = volume.shTextures[2];
    Update(volume, on);
    EXPECT_EQ(volume.shTextures[2], 0) << "no longer needed: destroyed";
    EXPECT_EQ(Object::IDToPointer(realtimeID), nullptr);

    volume.refreshMode = kProxyVolumeRefreshEveryUpdate;
    const uint32_t before = volume.currentTexture;
    Update(volume, on);
    EXPECT_NE(volume.currentTexture, before) << "refresh mode 1 rebuilds every update";
}

TEST_F(ProxyVolumeTest, ATextureThatCannotBeMadeIsTriedAgain)
{
    device.Caps().npotSupport = 0;
    LightProbeProxyVolume& volume = MakeVolume();
    volume.resolutionMode = 1;
    const int32_t grid[3] = {3, 1, 1}; // 12 texels wide
    std::copy(grid, grid + 3, volume.customResolution);
    ScopedLogCapture log;
    Update(volume, on);
    EXPECT_EQ(log.Count("NPOT Texture3D is not supported (12x1x1)"), 2) << "both of the pair";
    EXPECT_EQ(volume.shTextures[0], 0);
    EXPECT_EQ(volume.shTextures[1], 0);
    EXPECT_TRUE(volume.dirty);
    EXPECT_EQ(MakeProxyVolumeRecord(volume).textureA, GetBuiltinDefaultTextureID(3));

    device.Caps().npotSupport = 1;
    Update(volume, on);
    ASSERT_NE(volume.GetCurrentCombinedTexture(), nullptr);
    EXPECT_EQ(volume.GetCurrentCombinedTexture()->GetDataWidth(), 12);
    EXPECT_FALSE(volume.dirty);
}

TEST_F(ProxyVolumeTest, VolumesJoinTheListWhileEnabledAndRenderersFindThem)
{
    LightProbeProxyVolume& a = MakeVolume("a");
    LightProbeProxyVolume& b = MakeVolume("b");
    ASSERT_EQ(manager.volumes.size(), 2u);
    b.SetEnabled(false);
    ASSERT_EQ(manager.volumes.size(), 1u);
    b.SetEnabled(true);
    ASSERT_EQ(manager.volumes.size(), 2u);
    EXPECT_EQ(manager.volumes[1], &b);

    UpdateLightProbeProxyVolumes(manager, on);
    ASSERT_EQ(manager.records.size(), 2u);
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(b.index, 1);
    EXPECT_EQ(manager.records[1].textureA, uint32_t(b.GetCurrentCombinedTexture()->GetTextureID().m_ID));

    const uint32_t proxyMode = kLightProbeUsageProxyVolume << kRendererLightProbeShift;
    const uint32_t blendMode = 1u << kRendererLightProbeShift;
    const int32_t aID = a.GetGameObject().GetInstanceID(), bID = b.GetGameObject().GetInstanceID();
    EXPECT_EQ(GetRendererVolumeIndex(manager, proxyMode, bID, 0), 1);
    EXPECT_EQ(GetRendererVolumeIndex(manager, proxyMode, 12345, aID), 0) << "the override object's volume";
    EXPECT_EQ(GetRendererVolumeIndex(manager, proxyMode, 12345, 0), -1) << "neither: the default record";
    EXPECT_EQ(GetRendererVolumeIndex(manager, blendMode, bID, 0), -1) << "not in proxy-volume mode";
    UpdateLightProbeProxyVolumes(manager, ProxyVolumeSupport{true, true, false}); // "enableLPPV" off
    EXPECT_EQ(GetRendererVolumeIndex(manager, proxyMode, bID, 0), -1);

    const int32_t textures[2] = {b.shTextures[0], b.shTextures[1]};
    DeleteObjectInternal(&b);
    ASSERT_EQ(manager.volumes.size(), 1u) << "a destroyed volume leaves the list";
    EXPECT_EQ(Object::IDToPointer(textures[0]), nullptr) << "with its textures";
    EXPECT_EQ(Object::IDToPointer(textures[1]), nullptr);
}

TEST_F(ProxyVolumeTest, WithoutVolumesTheUpdateLeavesEverythingAlone)
{
    ProxyVolumeRecord stale;
    InitDefaultProxyVolumeRecord(stale);
    stale.textureA = 9;
    manager.records.push_back(stale);
    UpdateLightProbeProxyVolumes(manager, on);
    ASSERT_EQ(manager.records.size(), 1u);
    EXPECT_EQ(manager.records[0].textureA, 9u);
    EXPECT_FALSE(manager.enabled);
}

TEST_F(ProxyVolumeTest, ProbeChangesMarkAutomaticVolumesOrAllOutsidePlay)
{
    LightProbeProxyVolume* volumes[3] = {&MakeVolume(), &MakeVolume(), &MakeVolume()};
    for (int i = 0; i < 3; ++i)
    {
        volumes[i]->refreshMode = i;
        volumes[i]->dirty = false;
    }
    OnLightProbeProxyVolumeProbesChanged(manager, true);
    EXPECT_TRUE(volumes[0]->dirty);
    EXPECT_FALSE(volumes[1]->dirty);
    EXPECT_FALSE(volumes[2]->dirty);

    OnLightProbeProxyVolumeProbesChanged(manager, false);
    EXPECT_TRUE(volumes[1]->dirty && volumes[2]->dirty) << "outside play every volume";

    for (LightProbeProxyVolume* v : volumes)
        v->dirty = false;
    CreateLightProbeProxyVolumeManager();
    GlobalCallbacks::Get().lightProbesChanged.Invoke();
    EXPECT_TRUE(volumes[0]->dirty) << "the manager follows the light-probe data";
    DestroyLightProbeProxyVolumeManager();
    EXPECT_TRUE(manager.volumes.empty());
}
