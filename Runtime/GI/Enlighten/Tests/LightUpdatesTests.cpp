// Lights as realtime GI sends them: the sorted key sets and their difference, the light keys
// and their quantum, the records and payloads the kit holds by key, and the falloff table.
#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/LightFalloff.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIHashing.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/LightUpdates.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryMacros.h"

using namespace host::gi;

namespace
{
Hash128 Key(uint64_t a, uint64_t b = 0) { return Hash128(a, b); }

SharedLightData* NewLight(int32_t type, float x, float y, float z)
{
    SharedLightData* light = VX_NEW(SharedLightData, kMemDefault, kMemDefault);
    light->type = type;
    light->instanceID = 100 + type;
    light->localToWorld = Matrix4x4f::identity;
    light->localToWorld[12] = x;
    light->localToWorld[13] = y;
    light->localToWorld[14] = z;
    return light;
}

void Rotate90AboutY(Matrix4x4f& m)
{
    // x axis -> (0, 0, -1), z axis -> (1, 0, 0)
    m[0] = 0, m[1] = 0, m[2] = -1;
    m[8] = 1, m[9] = 0, m[10] = 0;
}

// An active light list holding its own reference to each light.
void Fill(ActiveLights& active, std::initializer_list<SharedLightData*> lights)
{
    active.Clear();
    for (SharedLightData* light : lights)
    {
        light->AddRef();
        ActiveLight record;
        record.lightData = light;
        active.lights.push_back(record);
    }
}

Geo::GeoGuid GuidOf(const Hash128& key) { return Geo::GeoGuid{key.hashData.u64[0], key.hashData.u64[1]}; }
} // namespace

TEST(SortedKeySetTest, SortsLazilyDropsDuplicatesAndDiffersByMergeWalk)
{
    SortedKeySet old(kMemTempAlloc), now(kMemTempAlloc);
    EXPECT_EQ(old.ContentHash(), Hash128());
    for (uint64_t k : {5, 1, 3, 3})
        old.Add(Key(k));
    for (uint64_t k : {4, 3, 1, 6})
        now.Add(Key(k));
    EXPECT_TRUE(old.NeedsSort());
    ASSERT_NE(old.Find(Key(3)), nullptr);
    EXPECT_EQ(old.size(), 3u);
    EXPECT_EQ(old.Find(Key(2)), nullptr);
    dynamic_array<Hash128> added(kMemTempAlloc), removed(kMemTempAlloc);
    EXPECT_EQ(Difference(old, now, added, removed), 3);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0], Key(4));
    EXPECT_EQ(added[1], Key(6));
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], Key(5));
    // Keys order by the first word, then the second, both unsigned.
    SortedKeySet order(kMemTempAlloc);
    order.Add(Key(1, 0));
    order.Add(Key(0, ~uint64_t(0)));
    order.Sort();
    EXPECT_EQ(order[0], Key(0, ~uint64_t(0)));

    SortedKeySet same(kMemTempAlloc);
    for (uint64_t k : {6, 1, 4, 3})
        same.Add(Key(k));
    added.clear();
    EXPECT_EQ(Difference(now, same, added, removed), 0);
    EXPECT_TRUE(added.empty());
}

TEST(SortedKeySetTest, RemoveKeysFillsHolesFromTheEndAndIgnoresMissingKeys)
{
    SortedKeyTable table(kMemTempAlloc);
    for (uint64_t k = 0; k < 600; ++k)
        table.Add(SortedKeyTableEntry{Key(k), Geo::GeoGuid{k, 1}});
    const Hash128 before = table.ContentHash();
    const Hash128 missing[] = {Key(9999)};
    table.RemoveKeys(missing, 1);
    EXPECT_EQ(table.ContentHash(), before);
    EXPECT_FALSE(table.NeedsSort());
    // More keys than fit on the stack.
    std::vector<Hash128> keys;
    for (uint64_t k = 0; k < 600; k += 1)
        if (k % 3 != 0)
            keys.push_back(Key(k));
    table.RemoveKeys(keys.data(), keys.size());
    EXPECT_EQ(table.size(), 200u);
    EXPECT_NE(table.Find(Key(300)), nullptr);
    EXPECT_EQ(table.Find(Key(301)), nullptr);
    EXPECT_EQ(table.Find(Key(597))->guid.A, 597u);
}

TEST(LightKeyTest, KeysFollowHashedValuesAndIgnoreSmallMoves)
{
    SharedLightData* point = NewLight(kLightPoint, 1, 2, 3);
    const Hash128 key = ComputeLightKey(*point);
    point->localToWorld[12] += 0.0003f;
    EXPECT_EQ(ComputeLightKey(*point), key);
    point->localToWorld[12] += 0.002f;
    EXPECT_NE(ComputeLightKey(*point), key);

    SharedLightData* sun = NewLight(kLightDirectional, 0, 0, 0);
    const Hash128 sunKey = ComputeLightKey(*sun);
    sun->localToWorld[13] = 50.0f; // moved, not rotated
    EXPECT_EQ(ComputeLightKey(*sun), sunKey);
    Rotate90AboutY(sun->localToWorld);
    EXPECT_NE(ComputeLightKey(*sun), sunKey);

    const Hash128 baked = ComputeLightKey(*point);
    point->bakingOutput.isBaked = true;
    point->bakingOutput.lightmapBakeMode.lightmapBakeType = 1;
    EXPECT_NE(ComputeLightKey(*point), baked);
    // Saturated, not undefined, far beyond the int32 range and for NaN.
    point->localToWorld[12] = 1e12f;
    EXPECT_EQ(ComputeLightKey(*point), ComputeLightKey(*point));
    // Read at run time: a folded constant would hide an unchecked conversion.
    volatile float far = 1e12f, notANumber = std::nanf("");
    EXPECT_EQ(QuantizeForHash(far), INT32_MAX);
    EXPECT_EQ(QuantizeForHash(-far), INT32_MIN);
    EXPECT_EQ(QuantizeForHash(notANumber), 0);
    EXPECT_EQ(QuantizeForHash(-0.0012f), -0);
    point->Release();
    sun->Release();
}

TEST(LightRecordTest, SpotAnglesAndGammaColour)
{
    SharedLightData* spot = NewLight(kLightSpot, 0, 0, 0);
    spot->spotAngle = 90.0f;
    spot->color = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f);
    spot->intensity = 2.0f;
    spot->bounceIntensity = 0.5f;
    LightRecord record = MakeLightRecord(*spot);
    EXPECT_FLOAT_EQ(record.spotAngle, 3.14159265f / 2.0f);
    EXPECT_NEAR(record.innerSpotAngle, 2.0 * std::atan(0.71875), 1e-6);
    // Intensity x bounce = 1: the channels are only made linear.
    EXPECT_FLOAT_EQ(record.color[0], std::pow((0.5f + 0.055f) / 1.055f, 2.4f));
    EXPECT_FLOAT_EQ(record.color[1], std::pow((0.25f + 0.055f) / 1.055f, 2.4f));
    EXPECT_FLOAT_EQ(record.color[2], 1.0f);
    EXPECT_FLOAT_EQ(record.color[3], 0.5f);
    EXPECT_FLOAT_EQ(record.direction[2], 1.0f);
    SharedLightData* point = NewLight(kLightPoint, 0, 0, 0);
    point->bounceIntensity = 0.0f;
    record = MakeLightRecord(*point);
    EXPECT_EQ(record.direction[2], 0.0f);
    EXPECT_EQ(record.color[0], 0.0f);
    EXPECT_EQ(record.spotAngle, 0.0f);
    // I x B = 1.5: alpha scales with it; 0.5 x 1.5 = 0.75 takes the middle curve, 1.5 the power 2.2.
    spot->intensity = 3.0f;
    record = MakeLightRecord(*spot);
    EXPECT_FLOAT_EQ(record.color[0], std::pow((0.75f + 0.055f) / 1.055f, 2.4f));
    EXPECT_FLOAT_EQ(record.color[2], std::pow(1.5f, 2.2f));
    EXPECT_FLOAT_EQ(record.color[3], 0.75f);
    spot->Release();
    point->Release();
}

// Only enabled, active, non-persistent lights with an intensity above 0 and realtime as their
// effective bake type count, in the light manager's order.
using RealtimeLightsTest = LightTest;
TEST_F(RealtimeLightsTest, CollectingTakesOnlyLiveRealtimeLightsWithIntensity)
{
    Light& counted = MakeLight(kLightPoint);
    MakeLight(kLightPoint).SetIntensity(0.0f);
    Light& disabled = MakeLight(kLightSpot);
    disabled.SetEnabled(false);
    MakeLight(kLightPoint, Vector3f(0, 0, 0), false); // its game object is not active
    LightBakingOutput baked;
    baked.isBaked = true;
    baked.lightmapBakeMode.lightmapBakeType = 1;
    MakeLight(kLightDirectional).SetBakingOutput(baked);
    Light& persistent = MakeLight(kLightPoint);
    persistent.SetIsPersistent(true);
    Light& second = MakeLight(kLightDirectional);
    dynamic_array<Light*> lights(kMemTempAlloc);
    lights.push_back(nullptr); // what the list held before stays
    EXPECT_EQ(CollectRealtimeLights(lights), 2);
    ASSERT_EQ(lights.size(), 3u);
    std::set<Light*> found(lights.begin() + 1, lights.end());
    EXPECT_EQ(found, (std::set<Light*>{&counted, &second}));
    persistent.SetIsPersistent(false);
}

TEST(LightFalloffTableTest, TheSharedTableHoldsTheSixteenValues)
{
    const float expected[16] = {0, 0, 0.07932011f, 0.12280703f, 0.16918428f, 0.21875001f, 0.27184466f, 0.32885903f,
                                0.39024389f, 0.45652175f, 0.52830189f, 0.60629922f, 0.69135803f, 0.78448272f, 0.88687778f, 1.0f};
    EnlightenRuntimeManager manager;
    VexalInputLightFalloffTable*& slot = manager.GetLightFalloffTable();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(&manager.GetLightFalloffTable(), &slot);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(slot->GetValues()[i], expected[i], 1e-6f) << i;
    GILightData light;
    InitGILightData(light);
    VexalInputLightFalloffTable::Store(light.falloff, slot);
    EXPECT_EQ(slot->GetCount(), 2);
    ReleaseGIFalloffTable(light);
    EXPECT_EQ(slot->GetCount(), 1);
}

class LightUpdateTest : public testing::Test
{
protected:
    EnlightenRuntimeManager manager;
    ActiveLights active;
    SharedLightData* point = NewLight(kLightPoint, 1, 2, 3);
    SharedLightData* spot = NewLight(kLightSpot, 4, 5, 6);
    SharedLightData* sun = NewLight(kLightDirectional, 0, 0, 0);
    SharedLightData* area = NewLight(kLightRectangle, 0, 0, 0);

    void SetUp() override
    {
        for (SharedLightData* light : {point, spot})
            VexalInputLightFalloffTable::Store(light->giLightData.falloff, manager.GetLightFalloffTable());
        spot->spotAngle = 90.0f;
        point->range = 7.0f;
        manager.GetUpdateManager();
    }
    void TearDown() override
    {
        active.Clear();
        for (SharedLightData* light : {point, spot, sun, area})
        {
            ReleaseGIFalloffTable(light->giLightData);
            light->Release();
        }
    }
    // A light changes as the Light component changes it: a record someone else holds (a cull,
    // realtime GI) is copied first, and the copy takes the change.
    static void Unshare(SharedLightData*& light)
    {
        if (light->GetRefCount() == 1)
            return;
        SharedLightData* copy = VX_NEW(SharedLightData, kMemDefault, *light);
        light->Release();
        light = copy;
    }
    // A frame's light update, once the kit has executed it.
    void UpdateLights()
    {
        manager.SetVisibleLights(active);
        manager.UpdateLights();
        manager.GetUpdateManager()->FlushCommands();
    }
    const Enlighten::StoredLight* KitLight(const SharedLightData* light) { return manager.GetUpdateManager()->FindLight(GuidOf(ComputeLightKey(*light))); }
};

TEST_F(LightUpdateTest, LightsReachTheKitByKeyWithTheirPayloads)
{
    Fill(active, {point, spot, sun, area, point});
    UpdateLights();
    EXPECT_EQ(manager.GetSentLights().size(), 4u);
    EXPECT_EQ(manager.GetUpdateManager()->GetLightCount(), 3u); // area lights are never sent
    const Enlighten::StoredLight* p = KitLight(point);
    ASSERT_NE(p, nullptr);
    const auto* payload = reinterpret_cast<const Enlighten::PointLight*>(p->m_Payload);
    EXPECT_EQ(payload->m_Type, Enlighten::kPointLightKind);
    EXPECT_EQ(payload->m_Position[2], 3.0f);
    EXPECT_EQ(payload->m_Position[3], 1.0f);
    EXPECT_EQ(payload->m_Range, 7.0f);
    EXPECT_EQ(payload->m_Falloff, manager.GetLightFalloffTable()->GetValues());
    EXPECT_EQ(p->m_Flags[0], 0);
    EXPECT_EQ(p->m_Values[1], 1);
    const auto* s = reinterpret_cast<const Enlighten::Spotlight*>(KitLight(spot)->m_Payload);
    EXPECT_FLOAT_EQ(s->m_SpotAngle, 3.14159265f / 2.0f);
    EXPECT_NEAR(s->m_InnerSpotAngle, 1.2464f, 1e-4f);
    const Enlighten::StoredLight* d = KitLight(sun);
    EXPECT_EQ(d->m_Flags[0], 1);
    EXPECT_EQ(reinterpret_cast<const Enlighten::DirectionalLight*>(d->m_Payload)->m_Value, -1);
}

TEST_F(LightUpdateTest, OnlyChangedLightsAreReplacedAndGoneLightsRemoved)
{
    Fill(active, {point, spot});
    UpdateLights();
    const Hash128 sent = manager.GetSentLights().ContentHash();
    Unshare(point);
    point->localToWorld[13] += 0.0002f; // below the quantum
    Fill(active, {point, spot});
    UpdateLights();
    EXPECT_EQ(manager.GetSentLights().ContentHash(), sent);
    const Hash128 oldKey = ComputeLightKey(*spot);
    Unshare(spot);
    Rotate90AboutY(spot->localToWorld);
    Fill(active, {point, spot});
    UpdateLights();
    EXPECT_EQ(manager.GetUpdateManager()->FindLight(GuidOf(oldKey)), nullptr);
    ASSERT_NE(KitLight(spot), nullptr);
    EXPECT_EQ(reinterpret_cast<const Enlighten::Spotlight*>(KitLight(spot)->m_Payload)->m_Direction[0], 1.0f);
    // A light no camera sees any more, or seen without bounce, leaves the kit.
    Unshare(spot);
    spot->bounceIntensity = 0.0f;
    Fill(active, {point, spot});
    UpdateLights();
    EXPECT_EQ(manager.GetUpdateManager()->GetLightCount(), 1u);
    Fill(active, {});
    UpdateLights();
    EXPECT_EQ(manager.GetUpdateManager()->GetLightCount(), 0u);
    EXPECT_TRUE(manager.GetSentLights().empty());
    EXPECT_EQ(manager.GetSentLights().ContentHash(), Hash128());
}

// A still frame's culls hand in the records they handed in before: realtime GI holds them, so a
// change to a light would have copied its record, and the set made from them stands without
// working out a key again (a write into a held record, which no light makes, goes unseen).
TEST_F(LightUpdateTest, TheSameRecordsAgainKeepTheVisibleSetAsItWas)
{
    Fill(active, {point, spot, point});
    UpdateLights();
    ASSERT_EQ(manager.GetVisibleBounceLights().size(), 2u) << "the second point record is the same light";
    EXPECT_GT(point->GetRefCount(), 2) << "held by realtime GI as well as by the test and the cull";
    const Hash128 visible = manager.GetVisibleBounceLights().ContentHash();
    spot->bounceIntensity = 0.0f;
    UpdateLights();
    EXPECT_EQ(manager.GetVisibleBounceLights().ContentHash(), visible);
    EXPECT_EQ(manager.GetUpdateManager()->GetLightCount(), 2u);
    // Another list of the same records is another cull.
    Fill(active, {point});
    UpdateLights();
    EXPECT_EQ(manager.GetVisibleBounceLights().size(), 1u);
    // Clearing the systems lets the records go.
    const int32_t held = point->GetRefCount();
    manager.RecreateUpdateManager();
    EXPECT_EQ(point->GetRefCount(), held - 1);
}

TEST_F(LightUpdateTest, RecreatingTheUpdateManagerSendsEveryLightAgain)
{
    Fill(active, {point, sun});
    UpdateLights();
    manager.RecreateUpdateManager();
    EXPECT_TRUE(manager.GetSentLights().empty());
    EXPECT_EQ(manager.GetUpdateManager()->GetLightCount(), 0u);
    UpdateLights();
    EXPECT_EQ(manager.GetUpdateManager()->GetLightCount(), 2u);
}
