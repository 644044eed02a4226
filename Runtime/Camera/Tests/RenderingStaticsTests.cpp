#include <gtest/gtest.h>
#include <string>
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Terrain/TerrainStatics.h"
#include "Runtime/VFX/VFXBufferDesc.h"
#include "Runtime/Wind/TreeWindManager.h"
#include "Runtime/Wind/WindManager.h"
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
class RenderingStaticsStartup : public testing::Test
{
protected:
    // The start-up of the name registries these units use, then of the units themselves.
    static void SetUpTestSuite()
    {
        InitializeFastPropertyNames();
        ShaderKeywordRegistry::Initialize();
        ShaderTagRegistry::Initialize();
        StartUp();
    }
    static void StartUp()
    {
        CreateWindManager();
        CreateTreeWind();
        CreateTerrainStatics();
        CreateVFXStatics();
    }
    static void TearDownTestSuite() { ShutDown(); }
    static void ShutDown()
    {
        DestroyVFXStatics();
        DestroyTerrainStatics();
        DestroyTreeWind();
        DestroyWindManager();
    }
};

TEST_F(RenderingStaticsStartup, TheWindManagerIsTheWindInterfaceAndAnswersZero)
{
    WindManager* manager = GetWindManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetIWind(), manager);
    EXPECT_TRUE(manager->GetWindZones().empty()) << "no wind-zone component registers in this player";
    const Vector4f force = manager->ComputeWindForce(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    EXPECT_EQ(force.x + force.y + force.z + force.w, 0.0f);
}

TEST_F(RenderingStaticsStartup, TreeWindRunsEachFrameFromItsPlayerLoopSlot)
{
    ASSERT_NE(GetTreeWindManager(), nullptr);
    EXPECT_NE(GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_WindUpdate), nullptr);
    EXPECT_STREQ(GetPlayerLoopSystemName(PlayerLoopSystem::PreUpdate_WindUpdate), "WindUpdate");

    // The two property sets of the tree shaders, named here as the shaders name them.
    const char* const vectors[] = {"_SV_WindVector", "_SV_WindGlobal", "_SV_WindBranch", "_SV_WindBranchTwitch", "_SV_WindBranchWhip",
                                   "_SV_WindBranchAnchor", "_SV_WindBranchAdherences", "_SV_WindTurbulences", "_SV_WindLeaf1Ripple",
                                   "_SV_WindLeaf1Tumble", "_SV_WindLeaf1Twitch", "_SV_WindLeaf2Ripple", "_SV_WindLeaf2Tumble",
                                   "_SV_WindLeaf2Twitch", "_SV_WindFrondRipple"};
    auto layoutHash = [](std::initializer_list<const char*> names) {
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetFloat(ResolveFastPropertyName("_WindEnabled"), 0, 1);
        for (const char* name : names)
            sheet.SetVector(ResolveFastPropertyName(name), Vector4f(1, 2, 3, 4), 0);
        sheet.ComputeHash();
        return sheet.GetLayoutHash();
    };
    ShaderPropertySheet full(kMemTempAlloc);
    full.SetFloat(ResolveFastPropertyName("_WindEnabled"), 0, 1);
    for (const char* name : vectors)
        full.SetVector(ResolveFastPropertyName(name), Vector4f(0, 0, 0, 0), 0);
    full.ComputeHash();
    EXPECT_EQ(GetTreeWindFullLayoutHash(), full.GetLayoutHash());
    EXPECT_EQ(GetTreeWindReducedLayoutHash(), layoutHash({"_SV_WindVector", "_SV_WindGlobal", "_SV_WindBranchAdherences"}));
    EXPECT_NE(GetTreeWindFullLayoutHash(), GetTreeWindReducedLayoutHash());
}

TEST_F(RenderingStaticsStartup, LocalWindsComeFromTheirPool)
{
    FixedBlockAllocator* pool = GetLocalWindPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetBlockSize(), sizeof(LocalWind));
    EXPECT_EQ(pool->GetPageSize(), (20 * sizeof(LocalWind) + 4095) / 4096 * 4096) << "twenty blocks, rounded up to whole pages";

    TreeWindParameters parameters{};
    parameters.strengthResponse = 3;
    LocalWind* local = CreateLocalWind(parameters, AABB(Vector3f(1, 2, 3), Vector3f(4, 4, 4)));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(local) % 16, 0u);
    EXPECT_EQ(GetTreeWindManager()->localWinds, local);
    EXPECT_EQ(local->wind.params.strengthResponse, 3.0f);
    EXPECT_EQ(local->wind.lastTime, -1.0);
    DestroyLocalWind(local);
    EXPECT_EQ(GetTreeWindManager()->localWinds, nullptr);
}

TEST_F(RenderingStaticsStartup, TerrainUnitsResolveTheirPropertyNamesInOrder)
{
    const struct
    {
        TerrainUnit unit;
        size_t count;
        const char* first;
        const char* last;
    } units[] = {
        {kTerrainUnitGrassAndTreeWind, 25, "_Cutoff", "_WindEnabled"},
        {kTerrainUnitQuadTreeAndBillboards, 7, "_TerrainTreeLightDirections", "_TreeBillboardDistances"},
        {kTerrainUnitBatchedPatches, 17, "_MainTex", "_GlobalWindTime"},
    };
    for (const auto& u : units)
    {
        ASSERT_EQ(GetTerrainUnitPropertyCount(u.unit), u.count);
        EXPECT_STREQ(GetTerrainUnitPropertyName(u.unit, 0), u.first);
        EXPECT_STREQ(GetTerrainUnitPropertyName(u.unit, u.count - 1), u.last);
        for (size_t i = 0; i < u.count; ++i)
            EXPECT_EQ(GetTerrainUnitPropertyID(u.unit, i), ResolveFastPropertyName(GetTerrainUnitPropertyName(u.unit, i))) << i;
    }
    // The second copies name the same properties.
    EXPECT_EQ(GetTerrainUnitPropertyID(kTerrainUnitBatchedPatches, 11), GetTerrainUnitPropertyID(kTerrainUnitBatchedPatches, 0));
    EXPECT_EQ(GetTerrainUnitPropertyID(kTerrainUnitBatchedPatches, 15), GetTerrainUnitPropertyID(kTerrainUnitBatchedPatches, 13));
}

TEST_F(RenderingStaticsStartup, TerrainPoolsMaterialStaticsAndPatchSlotsExist)
{
    ASSERT_NE(GetQuadTreeNodeRendererPool(), nullptr);
    EXPECT_EQ(GetQuadTreeNodeRendererPool()->GetPageSize(), 4096u) << "3600 bytes asked";
    ASSERT_NE(GetQuadTreeBatchedNodeRendererPool(), nullptr);
    EXPECT_EQ(GetQuadTreeBatchedNodeRendererPool()->GetPageSize() % 4096, 0u);
    EXPECT_GE(GetQuadTreeBatchedNodeRendererPool()->GetBlocksPerPage(), 50u);

    const TerrainMaterialStatics* statics = GetTerrainMaterialStatics();
    ASSERT_NE(statics, nullptr);
    EXPECT_EQ(statics->control, ResolveFastPropertyName("_Control"));
    EXPECT_EQ(statics->dstBlend, ResolveFastPropertyName("_DstBlend"));
    EXPECT_STREQ(ShaderKeywordRegistry::GetName(statics->normalMapKeyword), "_NORMALMAP");
    EXPECT_STREQ(ShaderKeywordRegistry::GetName(statics->maskMapKeyword), "_MASKMAP");
    EXPECT_EQ(std::string(ShaderTagRegistry::GetName(statics->splatCountTag).c_str()), "SplatCount");
    EXPECT_EQ(std::string(ShaderTagRegistry::GetName(statics->sizeTag).c_str()), "Size");
    for (const dynamic_array<uint8_t>& cache : statics->caches)
        EXPECT_TRUE(cache.empty());

    for (size_t i = 0; i < kTerrainPatchBufferSlotCount; ++i)
    {
        const TerrainPatchBufferSlot* slot = GetTerrainPatchBufferSlot(i);
        ASSERT_NE(slot, nullptr) << i;
        EXPECT_EQ(slot->count, 0u);
        EXPECT_EQ(slot->buffer, nullptr);
    }
    EXPECT_EQ(GetTerrainPatchBufferSlot(kTerrainPatchBufferSlotCount), nullptr);
}

TEST_F(RenderingStaticsStartup, VisualEffectAndHandleStaticsHoldTheirUnsetValues)
{
    const VFXStatics& vfx = GetVFXStatics();
    for (const FastPropertyName& unset : vfx.unset)
        EXPECT_EQ(unset.index, -1);
    EXPECT_EQ(vfx.onPlay, ResolveFastPropertyName("OnPlay"));
    EXPECT_EQ(vfx.onStop, ResolveFastPropertyName("OnStop"));
    EXPECT_NE(vfx.onPlay, vfx.onStop);
    ASSERT_NE(GetEmptyVFXCPUBufferDesc(), nullptr);
    EXPECT_TRUE(GetEmptyVFXCPUBufferDesc()->GetData().empty());
    EXPECT_TRUE(GetEmptyVFXCPUBufferDesc()->GetElements().empty());
    ASSERT_NE(GetVFXRecordLists(), nullptr);
    EXPECT_TRUE(GetVFXRecordLists()->events.empty());
    for (int i = 0; i < kUnitHandleCount; ++i)
        EXPECT_EQ(GetUnitHandle(i), -1) << i;
}
TEST_F(RenderingStaticsStartup, ShutDownReleasesEveryStaticAndLeavesTheSlotsEmpty)
{
    // A patch buffer someone filled goes back under the vertex-data label.
    TerrainPatchBufferSlot* slot = GetTerrainPatchBufferSlot(3);
    ASSERT_NE(slot, nullptr);
    slot->buffer = VX_MALLOC(kMemVertexData, 256);
    slot->count = 1;
    ShutDown();
    EXPECT_EQ(GetWindManager(), nullptr);
    EXPECT_EQ(GetIWind(), nullptr);
    EXPECT_EQ(GetTreeWindManager(), nullptr);
    EXPECT_EQ(GetLocalWindPool(), nullptr);
    EXPECT_EQ(GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_WindUpdate), nullptr);
    EXPECT_EQ(GetQuadTreeNodeRendererPool(), nullptr);
    EXPECT_EQ(GetTerrainMaterialStatics(), nullptr);
    EXPECT_EQ(GetTerrainPatchBufferSlot(3), nullptr);
    EXPECT_EQ(GetEmptyVFXCPUBufferDesc(), nullptr);
    StartUp(); // the suite's other cases, in whatever order, find the statics up
}
} // namespace
