#include "Runtime/Graphics/Lightmap/LightmapSceneMerging.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* SceneName(int32_t handle)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    RuntimeScene* scene = manager != nullptr ? manager->GetSceneByHandle(handle) : nullptr;
    return scene != nullptr ? scene->name.c_str() : "";
}

LightmapSettings* SceneLightmapSettings(int32_t handle)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    RuntimeScene* scene = manager != nullptr ? manager->GetSceneByHandle(handle) : nullptr;
    Object* own = scene != nullptr ? scene->GetLevelManager(kLightmapSettingsSlot) : nullptr;
    return own != nullptr && own->Is<LightmapSettings>() ? static_cast<LightmapSettings*>(own) : nullptr;
}

// Stored indices are followed later; a mapping that breaks them is dropped whole.
void DropInconsistentMapping(LightmapSettings& settings, int32_t handle)
{
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    if (mapping.IsConsistent())
        return;
    ErrorString(Format("The realtime GI scene mapping of scene '%s' refers to records it does not have; it was emptied.", SceneName(handle)).c_str());
    mapping.Clear();
}

RuntimeInitCleanupNode s_LightmapMergingNode;
void RegisterLightmapMerging(void*)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneUnloaded.Register(&OnLightmapSceneUnloaded);
    callbacks.sceneObjectsWoken.Register(&OnLightmapSceneLoaded);
    callbacks.activeSceneChanged.Register(&OnLightmapActiveSceneChanged);
}
void UnregisterLightmapMerging(void*)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.activeSceneChanged.Unregister(&OnLightmapActiveSceneChanged);
    callbacks.sceneObjectsWoken.Unregister(&OnLightmapSceneLoaded);
    callbacks.sceneUnloaded.Unregister(&OnLightmapSceneUnloaded);
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_LightmapMergingNode, RegisterLightmapMerging, UnregisterLightmapMerging, 0, nullptr);

uint16_t ShiftLightmapIndex(uint16_t index, LightmapIndexShift shift)
{
    if (shift.from < 0 || index < uint32_t(shift.from) || index >= kLightmapIndexNotBaked)
        return index;
    return uint16_t(index + shift.delta);
}

void ShiftRendererLightmapIndices(const dynamic_array<Renderer*>& renderers, LightmapIndexShift baked, LightmapIndexShift realtime)
{
    if (baked.delta == 0 && realtime.delta == 0)
        return;
    for (Renderer* renderer : renderers)
    {
        RendererData& data = renderer->GetWritableRendererData();
        data.lightmapIndex = ShiftLightmapIndex(data.lightmapIndex, baked);
        data.dynamicLightmapIndex = ShiftLightmapIndex(data.dynamicLightmapIndex, realtime);
    }
}

void CollectSceneRenderers(dynamic_array<Renderer*>& out)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(Renderer::GetTypeStatic(), objects, false);
    for (Object* object : objects)
        if (!object->IsPersistent())
            out.push_back(static_cast<Renderer*>(object));
}

void OnLightmapSceneLoaded(int32_t sceneHandle, PostLoadQueue* loaded, int32_t loadMode)
{
    LightmapSettings* scene = nullptr;
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    if (loaded != nullptr)
        for (int bucket = 0; bucket < kPostLoadBucketCount; ++bucket)
            for (const PostLoadQueue::Entry& entry : loaded->GetBucketEntries(bucket))
            {
                Object* object = Object::IDToPointer(entry.instanceID);
                if (object == nullptr)
                    continue;
                if (scene == nullptr && object->Is<LightmapSettings>())
                    scene = static_cast<LightmapSettings*>(object);
                else if (object->Is<Renderer>())
                    renderers.push_back(static_cast<Renderer*>(object));
            }
    if (scene == nullptr)
        scene = SceneLightmapSettings(sceneHandle);
    if (scene != nullptr)
        DropInconsistentMapping(*scene, sceneHandle);
    // The scene's GI data is read before its mapping joins the merged one; a scene without GI
    // data reads nothing and still ends realtime GI's wait for it.
    if (IEnlighten* enlighten = GetIEnlighten())
    {
        core::string folder;
        enlighten->GetSceneDataFolder(sceneHandle, folder);
        const EnlightenSceneMapping none;
        enlighten->LoadSceneData(sceneHandle, folder.c_str(), scene != nullptr ? scene->GetEnlightenSceneMapping() : none);
    }
    LightmapSettings* active = GetLightmapSettings();

    if ((loadMode == kSceneLoadSingle || loadMode == kSceneLoadFirst) && active != nullptr)
        active->ResetSceneRanges(sceneHandle);
    else if (loadMode == kSceneLoadAdditive && scene != nullptr && active != nullptr && scene != active)
    {
        const EnlightenSceneMapping& mapping = scene->GetEnlightenSceneMapping();
        if (!scene->GetLightmaps().empty() || mapping.HasSystemsOrProbesets())
        {
            if (scene->GetLightmapsMode() != active->GetLightmapsMode())
            {
                const char* current = GetLightmapsModeName(active->GetLightmapsMode());
                WarningString(Format("The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.", current,
                                     GetLightmapsModeName(scene->GetLightmapsMode()), current)
                                  .c_str());
            }
            const int32_t lightmapCount = int32_t(active->GetLightmaps().size());
            const int32_t atlasCount = active->GetEnlightenSceneMapping().GetSystemAtlasCount();
            // The limit is tested before anything moves: refused lightmaps leave the scene's
            // renderers without baked lightmaps rather than pointing past the real ones.
            if (active->AppendLightmaps(sceneHandle, scene->GetLightmaps()))
                ShiftRendererLightmapIndices(renderers, LightmapIndexShift{0, lightmapCount}, LightmapIndexShift{0, atlasCount});
            else
            {
                ShiftRendererLightmapIndices(renderers, LightmapIndexShift{}, LightmapIndexShift{0, atlasCount});
                for (Renderer* renderer : renderers)
                    if (renderer->GetWritableRendererData().lightmapIndex < kLightmapIndexNotBaked)
                        renderer->GetWritableRendererData().lightmapIndex = kNoLightmap;
            }
            if (mapping.HasSystemsOrProbesets())
                active->GetEnlightenSceneMapping().Append(sceneHandle, mapping);
        }
        if (Object* probes = scene->GetLightProbes(); probes != nullptr && scene->HasLightProbes())
            active->SetLightProbes(probes);
    }
    if (IEnlighten* enlighten = GetIEnlighten())
        enlighten->OnSceneLoaded(sceneHandle);
}

void OnLightmapSceneUnloaded(int32_t sceneHandle)
{
    LightmapSettings* active = GetLightmapSettings();
    if (active == nullptr)
        return;
    EnlightenSceneMapping& mapping = active->GetEnlightenSceneMapping();
    LightmapIndexShift realtime;
    const int32_t range = mapping.FindSceneRange(sceneHandle);
    if (range >= 0)
    {
        realtime = mapping.RemoveScene(range);
        if (IEnlighten* enlighten = GetIEnlighten())
            enlighten->UpdateSceneMapping(sceneHandle, "", mapping);
    }
    const LightmapIndexShift baked = active->RemoveLightmaps(sceneHandle);
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    CollectSceneRenderers(renderers);
    ShiftRendererLightmapIndices(renderers, baked, realtime);
}

void OnLightmapActiveSceneChanged(int32_t previousScene, int32_t newScene)
{
    LightmapSettings* next = SceneLightmapSettings(newScene);
    LightmapSettings* previous = SceneLightmapSettings(previousScene);
    if (next != nullptr && previous != nullptr)
        next->CopyFrom(*previous);
}
