// The component: its stored form against bytes laid from the field table, the old intensity
// encoding, validation, registration while enabled, its box and its texture by mode.
#include <cmath>
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Camera/ReflectionProbes/Tests/ReflectionProbeTestSupport.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
StoredBytes LayProbe()
{
    StoredBytes b;
    b.UInt8(1).Pad();                                 // m_Enabled
    b.Int32(0).Int32(1).Int32(2).Int32(1);            // type cube, realtime, on request, individual faces
    b.Int32(256).Int32(3);                            // m_Resolution, m_UpdateFrequency
    b.Float(4).Float(5).Float(6);                     // m_BoxSize
    b.Float(1).Float(0).Float(-1);                    // m_BoxOffset
    b.Float(0.5f).Float(300).Float(40);               // near, far, shadow distance
    b.UInt32(2);                                      // m_ClearFlags
    b.Float(0.25f).Float(0.5f).Float(0.75f).Float(0); // m_BackGroundColor
    b.UInt32(0x33);                                   // m_CullingMask.m_Bits
    b.Float(2).Float(0.5f);                           // intensity, blend distance
    b.UInt8(0).UInt8(1).UInt8(1).UInt8(0);            // HDR, box projection, dynamic objects, occlusion
    b.UInt16(7).Pad();                                // m_Importance
    b.Int32(0).Int64(0);                              // m_CustomBakedTexture
    b.Int32(0).Int64(0);                              // m_BakedTexture
    return b;
}

TEST_F(ProbeTest, StoredFormReadsFromHandLaidBytesAndWritesThemBack)
{
    ReflectionProbe& p = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce, false);
    const StoredBytes stored = LayProbe();
    ASSERT_EQ(ReadObject(p, stored.bytes, kTransferSkipObjectLinks), stored.bytes.size());
    EXPECT_EQ(p.m_Mode, kReflectionProbeRealtime);
    EXPECT_EQ(p.m_RefreshMode, kReflectionProbeRefreshViaScripting);
    EXPECT_EQ(p.m_TimeSlicingMode, kReflectionProbeIndividualFaces);
    EXPECT_EQ(p.m_Resolution, 256);
    EXPECT_EQ(p.m_UpdateFrequency, 3);
    EXPECT_EQ(p.m_BoxSize, Vector3f(4, 5, 6));
    EXPECT_EQ(p.m_BoxOffset, Vector3f(1, 0, -1));
    EXPECT_FLOAT_EQ(p.m_FarClip, 300);
    EXPECT_FLOAT_EQ(p.m_ShadowDistance, 40);
    EXPECT_EQ(p.m_ClearFlags, 2u);
    EXPECT_FLOAT_EQ(p.m_BackGroundColor.b, 0.75f);
    EXPECT_EQ(p.m_CullingMask, 0x33u);
    EXPECT_FLOAT_EQ(p.m_IntensityMultiplier, 2);
    EXPECT_FALSE(p.m_HDR);
    EXPECT_TRUE(p.m_BoxProjection);
    EXPECT_TRUE(p.m_RenderDynamicObjects);
    EXPECT_FALSE(p.m_UseOcclusionCulling);
    EXPECT_EQ(p.m_Importance, 7);
    EXPECT_EQ(WriteObject(p, kTransferSkipObjectLinks), stored.bytes);
}

TEST_F(ProbeTest, TypeTreeCarriesTheVersionAndTheEnumFlags)
{
    ReflectionProbe& p = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce, false);
    TypeTree tree;
    BuildTypeTree(p, tree, kTransferSkipObjectLinks);
    EXPECT_EQ(tree.Root().GetNode()->m_Version, 2);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        const std::string name = child.Name();
        names.push_back(name);
        const bool enumField = name == "m_Type" || name == "m_Mode" || name == "m_RefreshMode" || name == "m_TimeSlicingMode" || name == "m_UpdateFrequency";
        EXPECT_EQ((child.GetNode()->m_MetaFlag & 0x800000) != 0, enumField) << name;
    }
    const std::vector<std::string> expected = {"m_Enabled", "m_Type", "m_Mode", "m_RefreshMode", "m_TimeSlicingMode", "m_Resolution",
                                               "m_UpdateFrequency", "m_BoxSize", "m_BoxOffset", "m_NearClip", "m_FarClip", "m_ShadowDistance",
                                               "m_ClearFlags", "m_BackGroundColor", "m_CullingMask", "m_IntensityMultiplier", "m_BlendDistance",
                                               "m_HDR", "m_BoxProjection", "m_RenderDynamicObjects", "m_UseOcclusionCulling", "m_Importance",
                                               "m_CustomBakedTexture", "m_BakedTexture"};
    EXPECT_EQ(std::vector<std::string>(names.end() - std::ptrdiff_t(expected.size()), names.end()), expected);
}

template <int Version>
struct StoredIntensity
{
    float m_IntensityMultiplier = 0.5f;
    static const char* GetTypeString() { return "ReflectionProbe"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(Version);
        TRANSFER(m_IntensityMultiplier);
    }
};

TEST_F(ProbeTest, IntensityStoredByVersionOneIsReencodedToGamma)
{
    {
        StoredIntensity<1> old;
        TypeTree tree;
        BuildTypeTree(old, tree);
        ReflectionProbe& p = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce, false);
        ReadObjectConverting(p, tree, WriteDirectBytes(old));
        // 1.055 x 0.5^(1/2.4) - 0.055
        EXPECT_NEAR(p.m_IntensityMultiplier, 0.7354f, 1e-4f);
    }
    {
        StoredIntensity<2> current;
        TypeTree tree;
        BuildTypeTree(current, tree);
        ReflectionProbe& p = MakeProbe(Vector3f(2, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce, false);
        ReadObjectConverting(p, tree, WriteDirectBytes(current));
        EXPECT_EQ(p.m_IntensityMultiplier, 0.5f);
    }
    struct Case
    {
        float linear, gamma;
    };
    for (const Case& c : {Case{-1, 0}, Case{0.002f, 0.002f * 12.92f}, Case{1, 1}, Case{4, 1.8778618f}})
        EXPECT_NEAR(ReflectionProbeIntensityToGamma(c.linear), c.gamma, 1e-4f) << c.linear;
}

TEST_F(ProbeTest, ValidationClampsOutOfRangeSettings)
{
    ReflectionProbe& p = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce, false);
    p.m_Resolution = 1;
    p.m_UpdateFrequency = -4;
    p.m_NearClip = 0.001f;
    p.m_ShadowDistance = -3;
    p.m_FarClip = 0.005f;
    p.m_IntensityMultiplier = -1;
    p.m_BlendDistance = -2;
    p.m_Importance = -5;
    p.CheckConsistency();
    EXPECT_EQ(p.m_Resolution, 2);
    EXPECT_EQ(p.m_UpdateFrequency, 0);
    EXPECT_FLOAT_EQ(p.m_NearClip, 0.01f);
    EXPECT_EQ(p.m_ShadowDistance, 0.0f);
    EXPECT_FLOAT_EQ(p.m_FarClip, 0.01f + 0.00001f);
    EXPECT_EQ(p.m_IntensityMultiplier, 0.0f);
    EXPECT_EQ(p.m_BlendDistance, 0.0f);
    EXPECT_EQ(p.m_Importance, 0);
    p.m_Resolution = 3000;
    p.CheckConsistency();
    EXPECT_EQ(p.m_Resolution, 3000) << "the cubemap limits apply when the texture is made";
}

TEST_F(ProbeTest, ARealtimeProbeDropsHDRWithAWarningWhereTheDeviceCannotRenderIt)
{
    const GraphicsFormat hdr = GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(device.GetDefaultHDRRenderTextureFormat()), false);
    ReflectionProbe& baked = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce, false);
    ReflectionProbe& realtime = MakeProbe(Vector3f(2, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce, false);
    baked.m_HDR = realtime.m_HDR = true;
    const char* warning = "HDR Render Texture not supported, disabling HDR on reflection probe.";
    ScopedLogCapture log;
    device.SetFormatSupported(hdr, kUsageRender, true);
    realtime.InitAfterLoad(kInitAfterLoadDefault);
    EXPECT_TRUE(realtime.m_HDR);
    device.SetFormatSupported(hdr, kUsageRender, false);
    baked.InitAfterLoad(kInitAfterLoadDefault);
    EXPECT_TRUE(baked.m_HDR) << "only realtime probes render";
    EXPECT_EQ(log.Count(warning), 0);
    realtime.InitAfterLoad(kInitAfterLoadDefault);
    EXPECT_FALSE(realtime.m_HDR);
    EXPECT_EQ(log.Count(warning), 1);
}

TEST_F(ProbeTest, AProbeIsRegisteredWhileEnabledAndGetsARecordAtTheNextRefresh)
{
    ReflectionProbe& card = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce, false);
    card.m_Type = kReflectionProbeTypeCard;
    ReflectionProbe& cube = MakeProbe(Vector3f(2, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce);
    card.GetGameObjectPtr()->Activate();
    EXPECT_EQ(registry->GetProbes().size(), 2u);
    registry->RefreshProbeData();
    // Card probes are offered to no renderer: they get no record.
    ASSERT_EQ(registry->GetContext().m_ProbeData.size(), 1u);
    EXPECT_EQ(cube.m_ProbeDataIndex, 0);
    const ReflectionProbeData& d = registry->GetContext().m_ProbeData[0];
    EXPECT_EQ(d.probeInstanceID, cube.GetInstanceID());
    EXPECT_EQ(d.importance, 1);
    EXPECT_EQ(d.layerMask, ~0u);
    EXPECT_EQ(d.textureInstanceID, 0);
    EXPECT_EQ(d.localToWorld.Get(0, 3), 2.0f);
    EXPECT_EQ(registry->GetContext().m_ProbeBounds[0].center, Vector3f(2, 0, 0));
    EXPECT_EQ(registry->GetContext().m_ProbeBounds[0].extent, Vector3f(5, 5, 5));
    cube.SetEnabled(false);
    EXPECT_EQ(cube.m_ProbeDataIndex, -1);
    ASSERT_EQ(registry->GetProbes().size(), 1u);
    EXPECT_EQ(registry->GetProbes()[0], &card);
}

TEST_F(ProbeTest, TheBoxFollowsThePositionInWorldAxesWhateverTheRotationAndScale)
{
    ReflectionProbe& p = MakeProbe(Vector3f(1, 2, 3), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce);
    Transform& t = *p.GetGameObjectPtr()->QueryComponent<Transform>();
    Quaternionf quarterTurn;
    QuaternionFromLookDirection(Vector3f(1, 0, 0), Vector3f(0, 1, 0), quarterTurn);
    t.SetRotation(quarterTurn);
    t.SetLocalScale(Vector3f(3, 3, 3));
    p.m_BoxOffset = Vector3f(1, 0, 0);
    p.m_BoxSize = Vector3f(-2, 4, 6);
    EXPECT_EQ(p.GetBoxCenter(), Vector3f(2, 2, 3));
    EXPECT_EQ(p.GetBoxExtents(), Vector3f(1, 2, 3));
}

TEST_F(ProbeTest, TheTextureComesFromTheModeAndAnUnknownModeSuppliesNone)
{
    ReflectionProbe& p = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce, false);
    p.m_BakedTexture = 11;
    p.m_CustomBakedTexture = 12;
    EXPECT_EQ(p.GetTextureInstanceID(), 11);
    p.m_Mode = kReflectionProbeCustom;
    EXPECT_EQ(p.GetTextureInstanceID(), 12);
    p.m_Mode = kReflectionProbeRealtime;
    EXPECT_EQ(p.GetTextureInstanceID(), 0) << "no finished realtime result yet";
    p.m_Mode = 7;
    ScopedLogCapture log;
    EXPECT_EQ(p.GetTextureInstanceID(), 0);
    EXPECT_EQ(log.Count("Unknown probe mode: 7"), 1);
}

TEST_F(ProbeTest, TheDefaultReflectionIsAnInfiniteBoxWithoutProjectionInBothSlots)
{
    RenderTexture* cube = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
    objects.push_back(cube->GetInstanceID());
    registry->SetDefaultReflection(cube->GetInstanceID(), 1.0f);
    const ReflectionProbeBlendData& d = registry->GetContext().m_DefaultReflectionData;
    for (const ReflectionProbeSlot& slot : d.probes)
    {
        EXPECT_EQ(slot.cubeTexture, uint32_t(cube->GetTextureID().m_ID));
        EXPECT_EQ(slot.boxCenter, Vector3f(0, 0, 0));
        EXPECT_TRUE(std::isinf(slot.boxExtents.x) && std::isinf(slot.boxExtents.y) && std::isinf(slot.boxExtents.z));
        EXPECT_EQ(slot.position, Vector4f(0, 0, 0, 0));
    }
    EXPECT_EQ(d.weight0, 0.0f);
    bool fallback = true;
    EXPECT_EQ(registry->GetDefaultReflectionTexture(fallback), cube);
    EXPECT_FALSE(fallback);
    registry->SetDefaultReflection(0, 1.0f);
    registry->GetDefaultReflectionTexture(fallback);
    EXPECT_TRUE(fallback) << "the black cube stands in";
}
} // namespace

TEST_F(ProbeTest, AProbesRecordCarriesTheCullingMaskOfItsScene)
{
    CreateRuntimeSceneManager();
    GetRuntimeSceneManager()->CreateEmptyScene()->cullingMask = 0x10;
    MakeProbe(Vector3f(0, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce);
    registry->RefreshProbeData();
    ASSERT_EQ(registry->GetContext().m_ProbeData.size(), 1u);
    EXPECT_EQ(registry->GetContext().m_ProbeData[0].sceneCullingMask, 0x10u);
    // The probe goes before the scene manager that holds its scene.
    TearDown();
    DestroyRuntimeSceneManager();
    SetUp();
}
