#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Lighting/LightProbes.h"

Slot<ProxyVolumeRecordsSnapshotFunction> gProxyVolumeRecordsSnapshot("ProxyVolumeRecordsSnapshot");

SharedRendererScene::SharedRendererScene(MemLabelId label)
    : ThreadSharedObject<SharedRendererScene>(label), renderNodeQueue(label), commandBufferNodeQueue(label)
{
    reflectionProbes.m_ProbeBounds.set_memory_label(label);
    reflectionProbes.m_ProbeData.set_memory_label(label);
    reflectionProbes.m_Label = label;
}

// Jobs still reading the nodes finish before the queues release what the nodes hold.
SharedRendererScene::~SharedRendererScene()
{
    nodeLightProbeLists.Sync();
    renderNodeQueue.WaitForJobs();
    commandBufferNodeQueue.WaitForJobs();
    if (lightmapSharedData != nullptr && lightmapSharedDataOwner != nullptr)
        lightmapSharedDataOwner->ReleaseSharedLightmapData(lightmapSharedData);
}

void SharedRendererScene::CopySceneData()
{
    if (const ReflectionProbes* probes = GetReflectionProbesPtr())
    {
        const ReflectionProbesContext& source = probes->GetContext();
        Mutex::AutoLock lock(source.m_Mutex);
        reflectionProbes.m_ProbeBounds = source.m_ProbeBounds;
        reflectionProbes.m_ProbeData = source.m_ProbeData;
        reflectionProbes.m_DefaultReflectionData = source.m_DefaultReflectionData;
    }
    if (ProxyVolumeRecordsSnapshotFunction* copy = gProxyVolumeRecordsSnapshot.Get())
        copy(proxyVolumes);
    if (const SortingGroupManager* groups = GetSortingGroupManager())
        groups->CopyRecords(sortingGroups);
    if (ILightmapLightProbes* lightmaps = gLightmapLightProbes.Get())
    {
        lightmapSharedData = lightmaps->AcquireSharedLightmapData();
        lightmapSharedDataOwner = lightmapSharedData != nullptr ? lightmaps : nullptr;
        realtimeGIEnabled = lightmaps->IsRealtimeGIEnabled();
    }
}
