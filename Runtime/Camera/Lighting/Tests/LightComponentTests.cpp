#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// A stored version-8 light after the behaviour's enabled byte, field by field from its table.
StoredBytes LayLight(int32_t flare)
{
    StoredBytes b;
    b.UInt8(1).Pad();                                     // m_Enabled
    b.Int32(0);                                           // m_Type: spot
    b.Float(1).Float(0.5f).Float(0.25f).Float(1);         // m_Color
    b.Float(2.5f).Float(12).Float(60).Float(4);           // m_Intensity, m_Range, m_SpotAngle, m_CookieSize
    b.Int32(2).Int32(1).Int32(512);                       // m_Shadows: m_Type, m_Resolution, m_CustomResolution
    b.Float(0.75f).Float(0.1f).Float(0.5f).Float(0.3f);   // m_Strength, m_Bias, m_NormalBias, m_NearPlane
    b.Int32(0).Int64(0);                                  // m_Cookie: none
    b.UInt8(1).Pad();                                     // m_DrawHalo
    b.Int32(3).Int32(1).Int32(1).Int32(1).UInt8(1).Pad(); // m_BakingOutput: indices, mixed, mode 1, baked
    b.Int32(flare).Int64(0);                              // m_Flare, in memory
    b.Int32(1);                                           // m_RenderMode: important
    b.UInt32(0xF0);                                       // m_CullingMask.m_Bits
    b.Int32(1).Int32(2);                                  // m_Lightmapping, m_LightShadowCasterMode
    b.Float(3).Float(0.5f);                               // m_AreaSize
    b.Float(0.8f).Float(5000);                            // m_BounceIntensity, m_ColorTemperature
    b.UInt8(1).Pad();                                     // m_UseColorTemperature
    return b;
}

TEST_F(LightTest, StoredFormReadsFromHandLaidBytesAndWritesThemBack)
{
    Light& flareStandIn = MakeLight(kLightPoint, Vector3f(0, 0, 0), false);
    const StoredBytes stored = LayLight(flareStandIn.GetInstanceID());
    Light& light = MakeLight(kLightPoint, Vector3f(0, 0, 0), false);
    ASSERT_EQ(ReadObject(light, stored.bytes, kTransferSkipObjectLinks), stored.bytes.size());
    const SharedLightData& d = light.GetLightData();
    EXPECT_EQ(d.type, kLightSpot);
    EXPECT_EQ(d.color.g, 0.5f);
    EXPECT_EQ(d.intensity, 2.5f);
    EXPECT_EQ(d.range, 12.0f);
    EXPECT_EQ(d.spotAngle, 60.0f);
    EXPECT_EQ(d.cookieSize, 4.0f);
    EXPECT_EQ(d.shadows.m_Type, 2);
    EXPECT_EQ(d.shadows.m_CustomResolution, 512);
    EXPECT_EQ(d.shadows.m_NearPlane, 0.3f);
    EXPECT_TRUE(d.drawHalo);
    EXPECT_EQ(d.bakingOutput.probeOcclusionLightIndex, 3);
    EXPECT_EQ(d.bakingOutput.lightmapBakeMode.mixedLightingMode, 1);
    EXPECT_TRUE(d.bakingOutput.isBaked);
    EXPECT_EQ(light.GetFlare(), flareStandIn.GetInstanceID());
    EXPECT_EQ(d.renderMode, 1);
    EXPECT_EQ(d.cullingMask, 0xF0u);
    EXPECT_EQ(d.lightmapping, 1);
    EXPECT_EQ(d.shadowCasterMode, 2);
    EXPECT_EQ(d.areaSize, Vector2f(3, 0.5f));
    EXPECT_EQ(d.bounceIntensity, 0.8f);
    EXPECT_EQ(d.colorTemperature, 5000.0f);
    EXPECT_TRUE(d.useColorTemperature);
    EXPECT_EQ(WriteObject(light, kTransferSkipObjectLinks), stored.bytes);
}

TEST_F(LightTest, TypeTreeNamesEveryFieldWithItsVersionsAndFlags)
{
    Light& light = MakeLight(kLightPoint, Vector3f(0, 0, 0), false);
    TypeTree tree;
    BuildTypeTree(light, tree, kTransferSkipObjectLinks);
    // The flags of the shared value forms come with them: the behaviour's enabled byte, colours
    // and vectors in flow style, the hidden halves of a reference.
    EXPECT_EQ(DescribeTree(tree), "Base:Light v8\n"
                                  " m_Enabled:UInt8 f101\n"
                                  " m_Type:int\n"
                                  " m_Color:ColorRGBA f200000\n  r:float f1\n  g:float f1\n  b:float f1\n  a:float f1\n"
                                  " m_Intensity:float\n m_Range:float\n m_SpotAngle:float\n m_CookieSize:float\n"
                                  " m_Shadows:ShadowSettings\n  m_Type:int\n  m_Resolution:int\n  m_CustomResolution:int\n"
                                  "  m_Strength:float\n  m_Bias:float\n  m_NormalBias:float\n  m_NearPlane:float\n"
                                  " m_Cookie:PPtr<Texture>\n  m_FileID:int f800001\n  m_PathID:SInt64 f800001\n"
                                  " m_DrawHalo:bool\n"
                                  " m_BakingOutput:LightBakingOutput v2\n  probeOcclusionLightIndex:int\n  occlusionMaskChannel:int\n"
                                  "  lightmapBakeMode:LightmapBakeMode\n   lightmapBakeType:int\n   mixedLightingMode:int\n  isBaked:bool\n"
                                  " m_Flare:PPtr<Flare>\n  m_FileID:int f800001\n  m_PathID:SInt64 f800001\n"
                                  " m_RenderMode:int\n"
                                  " m_CullingMask:BitField v2\n  m_Bits:unsigned int f400001\n"
                                  " m_Lightmapping:int\n m_LightShadowCasterMode:int\n"
                                  " m_AreaSize:Vector2f f200000\n  x:float f200000\n  y:float f200000\n"
                                  " m_BounceIntensity:float\n m_ColorTemperature:float\n m_UseColorTemperature:bool\n");
}

// Stored before version 3: no cookie size.
struct LightVersion1
{
    int32_t m_Type = kLightSpot;
    float m_Intensity = 0.5f;
    float m_SpotAngle = 40;
    static const char* GetTypeString() { return "Light"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_Type);
        TRANSFER(m_Intensity);
        TRANSFER(m_SpotAngle);
    }
};

// Version 6: the single lightmapped flag in place of the baking record.
struct LightVersion6
{
    float m_Intensity = 0.5f;
    bool m_ActuallyLightmapped = true;
    static const char* GetTypeString() { return "Light"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(6);
        TRANSFER(m_Intensity);
        TRANSFER(m_ActuallyLightmapped);
        transfer.Align();
    }
};

struct BakingOutputVersion1
{
    int32_t lightmapBakeMask = 0;
    static const char* GetTypeString() { return "LightBakingOutput"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(lightmapBakeMask);
    }
};
struct LightWithOldBaking
{
    BakingOutputVersion1 m_BakingOutput;
    static const char* GetTypeString() { return "Light"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(8);
        TRANSFER(m_BakingOutput);
    }
};

TEST_F(LightTest, OldStoredFormsAreUpgraded)
{
    {
        LightVersion1 old;
        TypeTree tree;
        BuildTypeTree(old, tree);
        Light& light = MakeLight(kLightPoint, Vector3f(0, 0, 0), false);
        ReadObjectConverting(light, tree, WriteDirectBytes(old));
        const SharedLightData& d = light.GetLightData();
        EXPECT_EQ(d.cookieSize, 80.0f) << "twice the spot angle";
        EXPECT_EQ(d.intensity, 1.0f) << "doubled before version 6";
        EXPECT_EQ(d.bakingOutput.lightmapBakeMode.lightmapBakeType, 4);
        EXPECT_FALSE(d.bakingOutput.isBaked);
        EXPECT_EQ(d.colorTemperature, 6570.0f);
    }
    {
        LightVersion6 old;
        TypeTree tree;
        BuildTypeTree(old, tree);
        Light& light = MakeLight(kLightPoint, Vector3f(0, 0, 0), false);
        light.Modify([](SharedLightData& d) { d.useColorTemperature = true; });
        ReadObjectConverting(light, tree, WriteDirectBytes(old));
        const SharedLightData& d = light.GetLightData();
        EXPECT_EQ(d.bakingOutput.lightmapBakeMode.lightmapBakeType, 2);
        EXPECT_TRUE(d.bakingOutput.isBaked);
        EXPECT_EQ(d.bakingOutput.probeOcclusionLightIndex, -1);
        EXPECT_EQ(d.intensity, 0.5f) << "version 6 is not doubled";
        EXPECT_FALSE(d.useColorTemperature);
    }
    struct MaskCase
    {
        int32_t mask, bakeType, mixedMode;
        bool baked;
    };
    const MaskCase masks[] = {{1 | (1 << 17), 1, 0, true}, {1, 4, 2, true}, {2 | 4, 2, 2, true}, {4, 1, 1, true}, {8, 1, 2, true}, {16, 4, 2, false}};
    for (const MaskCase& c : masks)
    {
        LightWithOldBaking old;
        old.m_BakingOutput.lightmapBakeMask = c.mask;
        TypeTree tree;
        BuildTypeTree(old, tree);
        Light& light = MakeLight(kLightPoint, Vector3f(0, 0, 0), false);
        ReadObjectConverting(light, tree, WriteDirectBytes(old));
        const LightBakingOutput& b = light.GetLightData().bakingOutput;
        EXPECT_EQ(b.lightmapBakeMode.lightmapBakeType, c.bakeType) << c.mask;
        EXPECT_EQ(b.lightmapBakeMode.mixedLightingMode, c.mixedMode) << c.mask;
        EXPECT_EQ(b.isBaked, c.baked) << c.mask;
        EXPECT_EQ(b.occlusionMaskChannel, -1);
    }
}

TEST_F(LightTest, ActiveLightsAreListedInOrderAndFollowTheirTransforms)
{
    Light& a = MakeLight(kLightPoint);
    Light& b = MakeLight(kLightPoint);
    LightManager& manager = GetLightManager();
    auto order = [&] {
        std::vector<Light*> seen;
        manager.ForEach([&](Light& l) {
            if (&l == &a || &l == &b)
                seen.push_back(&l);
        });
        return seen;
    };
    EXPECT_EQ(order(), (std::vector<Light*>{&a, &b}));
    manager.AddLight(a);
    EXPECT_EQ(order(), (std::vector<Light*>{&b, &a})) << "adding again moves to the end, once";

    Light& hidden = MakeLight(kLightPoint, Vector3f(0, 0, 0), false);
    EXPECT_FALSE(manager.IsLightTransformUpToDate(hidden)) << "a light not listed is never up to date";

    manager.UpdateChangedLights();
    EXPECT_TRUE(manager.IsLightTransformUpToDate(a));
    TransformOf(a).SetPosition(Vector3f(4, 5, 6));
    EXPECT_FALSE(manager.IsLightTransformUpToDate(a));
    EXPECT_TRUE(manager.IsLightTransformUpToDate(b));
    a.EnsureTransformUpToDate();
    EXPECT_TRUE(manager.IsLightTransformUpToDate(a));
    EXPECT_EQ(a.GetLightData().GetPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(a.GetLightData().renderValues.position, Vector4f(4, 5, 6, 1));

    b.SetEnabled(false);
    EXPECT_EQ(order(), (std::vector<Light*>{&a}));
}

struct RecordingHalos : IHaloManager
{
    int32_t next = 1;
    std::vector<std::string> calls;
    ColorRGBA32 color;
    float size = 0;
    int32_t AddHalo() override
    {
        calls.push_back("add");
        return next++;
    }
    void UpdateHalo(int32_t handle, Transform&, const ColorRGBA32& c, uint32_t layerMask, Light&, float s) override
    {
        calls.push_back("update " + std::to_string(handle) + " " + std::to_string(layerMask));
        color = c;
        size = s;
    }
    void DeleteHalo(int32_t handle) override { calls.push_back("delete " + std::to_string(handle)); }
};

struct RecordingFlares : IFlareManager
{
    std::vector<std::string> calls;
    int32_t AddFlare() override
    {
        calls.push_back("add");
        return 0;
    }
    void UpdateFlare(int32_t slot, int32_t, Transform&, bool directional, const ColorRGBAf&, uint32_t, uint32_t ignored, float, float) override
    {
        calls.push_back("update " + std::to_string(slot) + (directional ? " directional" : "") + " ignoring " + std::to_string(ignored));
    }
    void DeleteFlare(int32_t slot) override { calls.push_back("delete " + std::to_string(slot)); }
};

TEST_F(LightTest, HalosAndFlaresFollowTheLight)
{
    RecordingHalos halos;
    RecordingFlares flares;
    static IHaloManager* s_Halos;
    static IFlareManager* s_Flares;
    s_Halos = &halos;
    s_Flares = &flares;
    ScopedTableEdit<HaloServices> haloSlot(gHaloServices, [](HaloServices& s) { s.manager = [] { return s_Halos; }; });
    ScopedTableEdit<FlareServices> flareSlot(gFlareServices, [](FlareServices& s) { s.manager = [] { return s_Flares; }; });
    Light& light = MakeLight(kLightPoint, Vector3f(0, 0, 0), true, 3);
    light.SetDrawHalo(true);
    EXPECT_EQ(halos.calls, (std::vector<std::string>{"add", "update 1 8"}));
    // Colour 1 times the gamma form of the default strength 0.5.
    const uint8_t expected = uint8_t(std::min(LinearToGammaSpace(0.5f), 1.0f) * 255.0f + 0.5f);
    EXPECT_EQ(halos.color.r, expected);
    EXPECT_FLOAT_EQ(halos.size, 0.5f * 10.0f);
    // A light's own colour comes back in gamma space: (0.5, 0.25) is not darkened to its linear form.
    light.SetColor(ColorRGBAf(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(halos.color.g, uint8_t(0.5f * LinearToGammaSpace(0.5f) * 255.0f + 0.5f));
    EXPECT_EQ(halos.color.b, uint8_t(0.25f * LinearToGammaSpace(0.5f) * 255.0f + 0.5f));
    light.SetEnabled(false);
    EXPECT_EQ(halos.calls.back(), "delete 1");
    EXPECT_EQ(light.GetHaloHandle(), 0);

    light.SetEnabled(true);
    Light& flare = MakeLight(kLightPoint, Vector3f(0, 0, 0), false); // any live object stands for the asset
    light.SetType(kLightDirectional);
    light.SetFlare(flare.GetInstanceID());
    EXPECT_EQ(flares.calls.back(), "update 0 directional ignoring 6");
    light.SetFlare(0);
    EXPECT_EQ(flares.calls.back(), "delete 0");
    EXPECT_EQ(light.GetFlareHandle(), -1);
}
} // namespace

namespace
{
TEST_F(LightTest, RemappingVisitsCookieAndFlareAndKeepsAHeldRecord)
{
    Light& light = MakeLight(kLightSpot, Vector3f(0, 0, 0), false);
    light.Modify([](SharedLightData& d) { d.cookie = 70; });
    light.SetFlare(80);
    SharedLightData* job = light.AcquireLightData();
    RecordingRemap functor;
    functor.replace = {{70, 71}, {80, 81}};
    ReferenceRemapTransfer remap(kTransferSkipObjectLinks, true);
    remap.SetGenerateIDFunctor(&functor);
    ASSERT_TRUE(RunObjectTransfer(light, remap));
    EXPECT_EQ(functor.seenIDs, (std::vector<int32_t>{70, 80}));
    EXPECT_EQ(light.GetLightData().cookie, 71);
    EXPECT_EQ(light.GetFlare(), 81);
    EXPECT_EQ(job->cookie, 70) << "the held record is not written";
    job->Release();
}
} // namespace
