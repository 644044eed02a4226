#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

Slot<IMaterialSharedData> gMaterialSharedData("IMaterialSharedData");
TestHook<LightProbeTetrahedronSearch> gLightProbeTetrahedronSearchHook;

namespace
{
uint32_t SheetHashWord(const ShaderPropertySheet* sheet) { return sheet != nullptr ? (sheet->GetContentHash() & 0x7FFFFFFFu) << 1 : 0; }
uint32_t SheetLayoutHash(const ShaderPropertySheet* sheet) { return sheet != nullptr ? sheet->GetLayoutHash() : 0; }

void FlattenMaterials(const BaseRenderer& renderer, PageAllocationCursor& cursor, RenderNode& node, bool mainThread)
{
    const int32_t count = renderer.GetMaterialCount();
    node.materialCount = count;
    node.materials = nullptr;
    if (count < 1)
        return;
    node.materials = static_cast<MaterialEntry*>(RenderNodePageAllocator::Allocate(cursor, sizeof(MaterialEntry) * size_t(count)));
    IMaterialSharedData* materials = gMaterialSharedData.Get();
    for (int32_t i = 0; i < count; ++i)
    {
        MaterialEntry& entry = node.materials[i];
        entry = MaterialEntry{nullptr, -1};
        if (materials == nullptr)
            continue;
        const int32_t id = renderer.GetMaterialID(i);
        // A job thread never waits for a material: one not ready yet is left empty.
        if (!mainThread && id != 0 && !materials->IsReady(id))
            continue;
        int32_t queue = -1;
        entry.sharedData = id != 0 ? materials->Acquire(id, mainThread, queue) : nullptr;
        entry.customRenderQueue = queue;
        if (entry.sharedData == nullptr)
        {
            entry.sharedData = materials->AcquireFallback();
            entry.customRenderQueue = -1;
        }
    }
}
} // namespace

void FlattenBasicData(const BaseRenderer& renderer, RenderNode& node, float lodFade, int32_t layer)
{
    node.batchingMeshKey = 0;
    node.typeValue = 0;
    node.lightProbeProxyVolumeIndex = -1;
    node.secondTypeValue = 0;
    node.forcedReflectionProbeIndex = -1;
    node.drawKind = 0;
    node.drawKey = 0;
    node.sortingFudge = 0.0f;
    node.lodMask = 0;
    node.transform = renderer.GetTransformInfo();
    node.rendererData = renderer.GetRendererData();
    node.nodeKind = kRendererRenderNode;
    node.lodFade = lodFade;
    node.layer = uint32_t(layer >= 0 ? layer : renderer.GetLayer());
    node.renderer = const_cast<BaseRenderer*>(&renderer);
}

void FlattenCustomProps(ShaderPropertySheet* const* sheets, int32_t count, PageAllocationCursor& cursor, RenderNode& node)
{
    if (count <= 1)
    {
        ShaderPropertySheet* sheet = count == 1 ? sheets[0] : nullptr;
        if (sheet != nullptr)
            sheet->AddRef();
        node.customProperties = sheet;
        node.customPropertiesHash = SheetHashWord(sheet);
        node.customPropertiesLayoutHash = SheetLayoutHash(sheet);
        return;
    }
    CustomPropsEntry* entries = static_cast<CustomPropsEntry*>(RenderNodePageAllocator::Allocate(cursor, sizeof(CustomPropsEntry) * size_t(count)));
    for (int32_t i = 0; i < count; ++i)
    {
        ShaderPropertySheet* sheet = sheets[i];
        if (sheet != nullptr)
            sheet->AddRef();
        entries[i] = CustomPropsEntry{sheet, SheetHashWord(sheet), SheetLayoutHash(sheet)};
    }
    node.customProperties = entries;
    node.customPropertiesHash = kCustomPropsArrayBit;
    node.customPropertiesLayoutHash = 0;
}

void ResetProbeData(RenderNode& node)
{
    node.rendererData.flags &= ~(kRendererReflectionProbeMask | kRendererLightProbeMask);
    node.lightProbeProxyVolumeIndex = -1;
    node.forcedReflectionProbeIndex = -1;
}

void FlattenProbeData(int32_t probeAnchorID, int32_t& tetrahedronHint, int16_t proxyVolumeIndex, const LightProbeContext* lightProbes,
                      RenderNode& node)
{
    Transform* anchor = probeAnchorID != 0 ? dynamic_cast<Transform*>(Object::IDToPointer(probeAnchorID)) : nullptr;
    const ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get();
    ProbeSelection selection{node.transform.worldAABB, -1, -1};
    if (anchors != nullptr)
        selection = anchors->GetProbeSelection(anchor, node.transform.worldAABB);
    node.probeAnchorBounds = selection.bounds;
    node.forcedReflectionProbeIndex = selection.forcedProbeIndex;
    node.forcedReflectionProbeImportance = selection.forcedProbeImportance;
    node.lightProbeProxyVolumeIndex = proxyVolumeIndex;

    uint32_t usage = (node.rendererData.flags & kRendererLightProbeMask) >> kRendererLightProbeShift;
    if (usage == 0 || usage >= 5)
        return;
    if (usage == 2 && proxyVolumeIndex == -1)
    {
        // Without a volume the node blends probes itself; the renderer keeps its setting.
        usage = 1;
        node.rendererData.flags = (node.rendererData.flags & ~kRendererLightProbeMask) | (1u << kRendererLightProbeShift);
    }
    if (usage == 3)
    {
        node.lightProbeWeights = Vector4f(0, 0, 0, 0);
        node.lightProbeTetrahedronIndex = tetrahedronHint;
        node.lightProbeInterpolationValid = false;
        return;
    }
    const Vector3f position = anchor != nullptr && anchors != nullptr ? anchors->GetAnchorPosition(*anchor) : node.transform.worldAABB.center;
    LightProbeTetrahedronSearch* search = gLightProbeTetrahedronSearchHook.Resolve(&SearchLightProbeTetrahedron);
    int32_t tetrahedron = -1;
    Vector4f weights(0, 0, 0, 0);
    const bool found = search != nullptr && lightProbes != nullptr && search(*lightProbes, position, tetrahedronHint, weights, tetrahedron);
    node.lightProbeWeights = weights;
    node.lightProbeTetrahedronIndex = found ? tetrahedron : -1;
    node.lightProbeInterpolationValid = found;
    tetrahedronHint = node.lightProbeTetrahedronIndex;
}

void FlattenSharedMaterialData(const BaseRenderer& renderer, PageAllocationCursor& cursor, RenderNode& node)
{
    FlattenMaterials(renderer, cursor, node, true);
}

void FlattenSharedMaterialDataThreaded(const BaseRenderer& renderer, PageAllocationCursor& cursor, RenderNode& node)
{
    FlattenMaterials(renderer, cursor, node, false);
}

void ClearNodeDrawData(RenderNode& node)
{
    node.nodeData = nullptr;
    node.drawCallback = nullptr;
    node.secondDrawCallback = nullptr;
    node.batchDrawCallback = nullptr;
    node.cleanupCallback = nullptr;
    node.drawKind = 0;
    node.drawKey = 0;
}

bool AreMaterialsLoaded(const BaseRenderer& renderer)
{
    IMaterialSharedData* materials = gMaterialSharedData.Get();
    for (int32_t i = 0; i < renderer.GetMaterialCount(); ++i)
    {
        const int32_t id = renderer.GetMaterialID(i);
        if (id != 0 && (materials == nullptr || !materials->IsReady(id)))
            return false;
    }
    return true;
}

namespace
{
struct RunCleanup
{
    RenderNodeCleanupCallback* cleanup;
    RenderNodeRunCleanupCallback* run;
};
constexpr int32_t kRunCleanupCapacity = 8;
RunCleanup s_RunCleanups[kRunCleanupCapacity] = {};

RenderNodeRunCleanupCallback* FindRunCleanup(RenderNodeCleanupCallback* cleanup)
{
    for (const RunCleanup& entry : s_RunCleanups)
        if (entry.cleanup == cleanup)
            return entry.run;
    return nullptr;
}

// Nodes cleaned up by a run form at a time: few enough that the node records are still
// cached when their material and sheet references are dropped after it.
constexpr uint32_t kReleaseStretch = 64;

void ReleaseNodeMaterials(RenderNode& node)
{
    if (node.materials != nullptr)
        if (IMaterialSharedData* materials = gMaterialSharedData.Get())
            for (int32_t i = 0; i < node.materialCount; ++i)
                if (node.materials[i].sharedData != nullptr)
                    materials->Release(node.materials[i].sharedData);
}

void ReleaseNodeSheets(RenderNode& node)
{
    if (node.HasCustomPropsArray())
    {
        CustomPropsEntry* entries = static_cast<CustomPropsEntry*>(node.customProperties);
        for (int32_t i = 0; i < node.materialCount; ++i)
            if (entries[i].sheet != nullptr)
                entries[i].sheet->Release();
    }
    else if (node.customProperties != nullptr)
        static_cast<ShaderPropertySheet*>(node.customProperties)->Release();
}

void ReleaseNodeReferences(RenderNode& node)
{
    ReleaseNodeMaterials(node);
    ReleaseNodeSheets(node);
}

// Sheets are counted atomically and hold nothing of the render thread's, so a long queue drops
// its nodes' sheet references on jobs while the clean-ups run here; each sheet is a cold line.
constexpr uint32_t kMinimumNodesPerSheetJob = 512;

struct SheetReleaseJobs
{
    RenderNode* nodes;
    JobRange ranges[kMaxJobRangeCount];
};

void ReleaseSheetsJob(void* userData, unsigned index)
{
    const SheetReleaseJobs& jobs = *static_cast<const SheetReleaseJobs*>(userData);
    const JobRange& range = jobs.ranges[index];
    for (int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
        ReleaseNodeSheets(jobs.nodes[i]);
}
} // namespace

bool RegisterRenderNodeRunCleanup(RenderNodeCleanupCallback* cleanup, RenderNodeRunCleanupCallback* run)
{
    for (RunCleanup& entry : s_RunCleanups)
        if (entry.cleanup == cleanup || entry.cleanup == nullptr)
        {
            entry = RunCleanup{cleanup, run};
            return true;
        }
    return false;
}

void ReleaseRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.nodes[nodeIndex];
    if (node.cleanupCallback != nullptr)
        node.cleanupCallback(queue, nodeIndex);
    ReleaseNodeReferences(node);
}

void ReleaseRenderNodes(RenderNodeQueue& queue, uint32_t first, uint32_t count)
{
    RenderNode* nodes = queue.nodes.data();
    const uint32_t end = first + count;
    // From the main thread only: a job waiting on jobs of its own could hold up the workers.
    SheetReleaseJobs jobs{nodes + first, {}};
    JobFence fence;
    const int jobCount = count >= 2 * kMinimumNodesPerSheetJob && GetJobQueue() != nullptr && CurrentThreadIsMainThread()
                             ? ConfigureJobRanges(jobs.ranges, count, kMinimumNodesPerSheetJob)
                             : 0;
    if (jobCount > 1)
        ScheduleJobForEach(fence, &ReleaseSheetsJob, &jobs, uint32_t(jobCount));
    auto releaseReferences = [&](RenderNode& node) {
        if (fence.HasGroup())
            ReleaseNodeMaterials(node);
        else
            ReleaseNodeReferences(node);
    };
    for (uint32_t i = first; i < end;)
    {
        RenderNodeCleanupCallback* cleanup = nodes[i].cleanupCallback;
        RenderNodeRunCleanupCallback* run = cleanup != nullptr ? FindRunCleanup(cleanup) : nullptr;
        if (run == nullptr)
        {
            if (cleanup != nullptr)
                cleanup(queue, i);
            releaseReferences(nodes[i++]);
            continue;
        }
        const uint32_t limit = std::min(end, i + kReleaseStretch);
        uint32_t runEnd = i + 1;
        while (runEnd < limit && nodes[runEnd].cleanupCallback == cleanup)
            ++runEnd;
        run(queue, i, runEnd - i);
        for (; i < runEnd; ++i)
            releaseReferences(nodes[i]);
    }
    if (fence.HasGroup())
        SyncJobFence(fence);
}
