#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
RendererUpdateTable* s_Table = nullptr;

const char* const kKindNames[kRendererTypeCount] = {
    "Unknown",
    "MeshRenderer",
    "SkinnedMeshRenderer",
    "SpriteRenderer",
    "TilemapRenderer",
    "TrailRenderer",
    "LineRenderer",
    "ParticleSystemRenderer",
    "BillboardRenderer",
    "VFXRenderer",
    "SpriteMask",
    "SpriteShapeRenderer",
    "IntermediateRenderer",
    "QuadTreeBatchedNodeRenderer",
};

// Every change kind a renderer follows: position, rotation, scale and renderer marks.
constexpr uint32_t kRendererChangeKinds = 15;
} // namespace

RendererUpdateTable::RendererUpdateTable() = default;

RendererUpdateTable::~RendererUpdateTable()
{
    for (uint32_t kind = 0; kind < kRendererTypeCount; ++kind)
        UnregisterTransformChangeSystem(kind);
}

const char* RendererUpdateTable::GetKindName(uint32_t kind) { return kind < kRendererTypeCount ? kKindNames[kind] : ""; }

void RendererUpdateTable::RegisterTransformChangeSystem(uint32_t kind, uint64_t extraChangeBits, RendererTransformJobFunction* job,
                                                        RendererPrepareBatchFunction* prepare, RendererPrepareOneFunction* prepareOne,
                                                        RendererFinishBatchFunction* finish)
{
    if (kind >= kRendererTypeCount)
        return;
    Entry& entry = m_Entries[kind];
    entry.transformJob = job;
    entry.prepareBatch = prepare;
    entry.prepareOne = prepareOne;
    entry.finishBatch = finish;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    if (entry.systemIndex < 0)
        entry.systemIndex = dispatch.RegisterSystem(kKindNames[kind], kRendererChangeKinds);
    entry.changeMask = extraChangeBits | (entry.systemIndex >= 0 ? uint64_t(1) << entry.systemIndex : 0);
    entry.active = entry.systemIndex >= 0;
    RefreshInterestMask();
}

void RendererUpdateTable::UnregisterTransformChangeSystem(uint32_t kind)
{
    if (kind >= kRendererTypeCount || !m_Entries[kind].active)
        return;
    Entry& entry = m_Entries[kind];
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchIfExists())
        dispatch->UnregisterSystem(entry.systemIndex);
    entry = Entry();
    RefreshInterestMask();
}

void RendererUpdateTable::SetResetCallback(uint32_t kind, RendererResetFunction* reset)
{
    if (kind < kRendererTypeCount)
        m_Entries[kind].reset = reset;
}

void RendererUpdateTable::RefreshInterestMask()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchIfExists();
    m_InterestMask = dispatch != nullptr ? dispatch->GetSystemsInterestedIn(kTransformChangeRendererKind) : 0;
}

RendererUpdateJobHeader* RendererUpdateTable::PrepareBatch(Entry& entry, void* context)
{
    RendererUpdateJobHeader* data = entry.prepareBatch(context, 1);
    if (data != nullptr)
    {
        data->renderFrame = m_RenderFrame;
        data->systemBit = uint64_t(1) << entry.systemIndex;
    }
    return data;
}

void RendererUpdateTable::UpdateAllRendererKinds(void* context)
{
    // Every kind's data is ready before the first collection runs.
    RendererUpdateJobHeader* data[kRendererTypeCount] = {};
    for (uint32_t kind = 0; kind < kRendererTypeCount; ++kind)
        if (m_Entries[kind].active)
            data[kind] = PrepareBatch(m_Entries[kind], context);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    for (uint32_t kind = 0; kind < kRendererTypeCount; ++kind)
        if (m_Entries[kind].active)
            dispatch.CollectChangesInJobs(m_Entries[kind].changeMask, m_Entries[kind].transformJob, data[kind], nullptr);
    for (uint32_t kind = 0; kind < kRendererTypeCount; ++kind)
        if (m_Entries[kind].active)
            m_Entries[kind].finishBatch(data[kind], 1);
}

void RendererUpdateTable::UpdateRendererKind(uint32_t kind, void* context)
{
    if (kind >= kRendererTypeCount || !m_Entries[kind].active)
        return;
    Entry& entry = m_Entries[kind];
    RendererUpdateJobHeader* data = PrepareBatch(entry, context);
    GetTransformChangeDispatch().CollectChangesInJobs(entry.changeMask, entry.transformJob, data, nullptr);
    entry.finishBatch(data, 1);
}

const RendererUpdateTable::Entry* RendererUpdateTable::EntryOf(const BaseRenderer& renderer) const
{
    const uint32_t kind = renderer.GetRendererType();
    return kind < kRendererTypeCount && m_Entries[kind].active ? &m_Entries[kind] : nullptr;
}

bool RendererUpdateTable::IsRendererUpToDate(const BaseRenderer& renderer) const
{
    const Entry* entry = EntryOf(renderer);
    const TransformAccess access = renderer.GetTransformAccessUnsynced();
    if (entry == nullptr || access.hierarchy == nullptr)
        return false;
    const TransformHierarchy& h = *access.hierarchy;
    if (((h.systemInterested[access.index] >> entry->systemIndex) & 1u) == 0)
        return false;
    return (h.systemChanged[access.index] & entry->changeMask) == 0;
}

void RendererUpdateTable::UpdateRendererNow(BaseRenderer& renderer, void* context)
{
    const Entry* entry = EntryOf(renderer);
    if (entry == nullptr || entry->prepareOne == nullptr || IsRendererUpToDate(renderer))
        return;
    const TransformAccess access = renderer.GetTransformAccessUnsynced();
    if (access.hierarchy == nullptr)
        return;
    SyncTransformHierarchyFence(access.hierarchy);
    RendererUpdateJobHeader* data = entry->prepareOne(context, renderer, 1);
    const uint64_t systemBit = uint64_t(1) << entry->systemIndex;
    if (data != nullptr)
    {
        data->renderFrame = m_RenderFrame;
        data->systemBit = systemBit;
        if (renderer.GetSceneHandle() == -1)
            data->target = nullptr;
    }
    uint64_t& changed = access.hierarchy->systemChanged[access.index];
    const uint64_t taken = changed & entry->changeMask;
    changed &= ~taken;
    const uint64_t mask = taken | systemBit;
    entry->transformJob(data, 0, &access, &mask, 1);
    entry->finishBatch(data, 1);
}

void RendererUpdateTable::MarkRendererChanged(BaseRenderer& renderer)
{
    TransformAccess access = renderer.GetTransformAccessUnsynced();
    if (access.hierarchy == nullptr)
        return;
    TransformHierarchy& h = *access.hierarchy;
    SyncTransformHierarchyFence(&h);
    const uint64_t bits = m_InterestMask & h.systemInterested[access.index];
    h.systemChanged[access.index] |= bits;
    h.combinedSystemChanged |= bits;
    TransformHierarchy* queued = &h;
    GetTransformChangeDispatch().QueueHierarchyChange(queued);
}

void RendererUpdateTable::SetRendererInterested(BaseRenderer& renderer)
{
    TransformAccess access = renderer.GetTransformAccessUnsynced();
    if (access.hierarchy == nullptr)
        return;
    if (const Entry* entry = EntryOf(renderer))
    {
        SyncTransformHierarchyFence(access.hierarchy);
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, entry->systemIndex, true);
    }
    MarkRendererChanged(renderer);
}

void RendererUpdateTable::ClearRendererInterested(BaseRenderer& renderer)
{
    TransformAccess access = renderer.GetTransformAccessUnsynced();
    const Entry* entry = EntryOf(renderer);
    if (access.hierarchy == nullptr || entry == nullptr)
        return;
    SyncTransformHierarchyFence(access.hierarchy);
    GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, entry->systemIndex, false);
}

void RendererUpdateTable::CallResetCallbacks(void* context)
{
    for (const Entry& entry : m_Entries)
        if (entry.reset != nullptr)
            entry.reset(context, m_RenderFrame);
}

namespace
{
// Below the renderer scene's node, so the table goes after the scene at shut-down.
RuntimeInitCleanupNode s_TableNode;
}
REGISTER_RUNTIME_INIT_CLEANUP(
    s_TableNode, [](void*) { GetRendererUpdateTable(); }, [](void*) { DestroyRendererUpdateTable(); }, -1, nullptr);

RendererUpdateTable& GetRendererUpdateTable()
{
    if (s_Table == nullptr)
    {
        s_Table = VX_NEW(RendererUpdateTable, kMemRenderer);
        // The renderer classes register their kinds in it once: it stays whichever start-up
        // scope is open.
        MarkRuntimeNodeInitialised(s_TableNode);
    }
    return *s_Table;
}

RendererUpdateTable* GetRendererUpdateTableIfExists() { return s_Table; }

void DestroyRendererUpdateTable()
{
    VX_DELETE(s_Table, kMemRenderer);
    s_Table = nullptr;
}
