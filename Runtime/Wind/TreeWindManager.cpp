#include "Runtime/Wind/TreeWindManager.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Interfaces/IWind.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
TreeWindManager* s_TreeWind = nullptr;
FixedBlockAllocator* s_LocalWindPool = nullptr;
uint32_t s_FullLayoutHash = 0;
uint32_t s_ReducedLayoutHash = 0;

Vector3f DirectionalWind(const AABB& box, int32_t mode)
{
    IWind* wind = GetIWind();
    return wind ? wind->ComputeDirectionalWind(box, mode) : Vector3f(0, 0, 0);
}

void UpdateTreeWind()
{
    if (s_TreeWind)
        if (const TimeManager* time = GetTimeManagerPtr())
            s_TreeWind->Update(time->GetCurTime());
}

uint32_t LayoutHash(const TreeWindOutput* vectors, size_t count)
{
    ShaderPropertySheet sheet(kMemTerrain);
    sheet.SetFloat(ResolveFastPropertyName("_WindEnabled"), 0, 0);
    for (size_t i = 0; i < count; ++i)
        sheet.SetVector(ResolveFastPropertyName(kTreeWindOutputNames[vectors[i]]), Vector4f(0, 0, 0, 0), 0);
    sheet.ComputeHash();
    return sheet.GetLayoutHash();
}

RuntimeInitCleanupNode s_TreeWindNode;
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(
    s_TreeWindNode, [](void*) { CreateTreeWind(); }, [](void*) { DestroyTreeWind(); }, 1, nullptr);

void CreateTreeWind()
{
    if (s_TreeWind)
        return;
    s_LocalWindPool = VX_NEW(FixedBlockAllocator, kMemTerrain, kMemTerrain, uint32_t(sizeof(LocalWind)), uint32_t(20 * sizeof(LocalWind)), 16u);
    s_TreeWind = VX_NEW(TreeWindManager, kMemTerrain);
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_WindUpdate) = &UpdateTreeWind;

    TreeWindOutput all[kTreeWindOutputCount];
    for (int i = 0; i < kTreeWindOutputCount; ++i)
        all[i] = TreeWindOutput(i);
    const TreeWindOutput reduced[] = {kWindVector, kWindGlobal, kWindBranchAdherences};
    s_FullLayoutHash = LayoutHash(all, kTreeWindOutputCount);
    s_ReducedLayoutHash = LayoutHash(reduced, 3);
}

void DestroyTreeWind()
{
    PlayerLoopUpdateFunction*& slot = GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_WindUpdate);
    if (slot == &UpdateTreeWind)
        slot = nullptr;
    if (s_TreeWind)
        while (s_TreeWind->localWinds)
            DestroyLocalWind(s_TreeWind->localWinds);
    VX_DELETE(s_TreeWind, kMemTerrain);
    s_TreeWind = nullptr;
    VX_DELETE(s_LocalWindPool, kMemTerrain);
    s_LocalWindPool = nullptr;
}

void TreeWindManager::Update(double time)
{
    if (cachedGlobalWindTime != lastUpdateTime)
    {
        cachedGlobalWind = DirectionalWind(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 0);
        cachedGlobalWindTime = lastUpdateTime;
    }
    for (TreeWindEntry& tree : trees)
    {
        if (!tree.needsGlobalUpdate)
        {
            tree.wind->SetTime(time);
            continue;
        }
        tree.wind->SetTargetFromWind(cachedGlobalWind);
        tree.wind->Advance(true, time);
        tree.needsGlobalUpdate = false;
    }
    for (LocalWind* local = localWinds; local; local = local->next)
    {
        if (!local->needsUpdate)
        {
            local->wind.SetTime(time);
            continue;
        }
        local->wind.SetTargetFromWind(cachedGlobalWind + DirectionalWind(local->box, 1));
        local->wind.Advance(true, time);
        local->needsUpdate = false;
    }
    lastUpdateTime = time;
}

TreeWindManager* GetTreeWindManager() { return s_TreeWind; }
FixedBlockAllocator* GetLocalWindPool() { return s_LocalWindPool; }

LocalWind* CreateLocalWind(const TreeWindParameters& parameters, const AABB& box)
{
    if (!s_TreeWind || !s_LocalWindPool)
        return nullptr;
    void* block = s_LocalWindPool->Allocate();
    if (!block)
        return nullptr;
    LocalWind* local = new (block) LocalWind;
    local->box = box;
    local->wind = TreeWind(parameters);
    local->next = s_TreeWind->localWinds;
    s_TreeWind->localWinds = local;
    return local;
}

void DestroyLocalWind(LocalWind* localWind)
{
    if (!localWind || !s_TreeWind)
        return;
    for (LocalWind** link = &s_TreeWind->localWinds; *link; link = &(*link)->next)
        if (*link == localWind)
        {
            *link = localWind->next;
            break;
        }
    localWind->~LocalWind();
    s_LocalWindPool->Deallocate(localWind);
}

uint32_t GetTreeWindFullLayoutHash() { return s_FullLayoutHash; }
uint32_t GetTreeWindReducedLayoutHash() { return s_ReducedLayoutHash; }
