#include "Managed/Engine/RenderingHooks.h"
#include <mutex>

namespace VexalEngine::Experimental::Rendering
{
// ---- RenderPipelineManager ----
void RenderPipelineManager::PrepareRenderPipeline(vexrt::Object* asset)
{
    if (asset != currentAsset)
    {
        if (currentAsset)
            CleanupRenderPipeline();
        currentAsset = asset;
    }
    if (!currentAsset)
        return;
    if (currentPipeline && !IRenderPipeline::get_disposed(currentPipeline))
        return;
    currentPipeline = IRenderPipelineAsset::CreatePipeline(currentAsset);
}

void RenderPipelineManager::CleanupRenderPipeline()
{
    if (!currentAsset)
        return;
    IRenderPipelineAsset::DestroyCreatedInstances(currentAsset);
    currentAsset = nullptr;
    currentPipeline = nullptr;
    SupportedRenderingFeatures::set_active(SupportedRenderingFeatures::MakeDefault());
}

void RenderPipelineManager::DoRenderLoop_Internal(vexrt::Object* asset, vexrt::Array* cameras, void* renderContext)
{
    PrepareRenderPipeline(asset);
    if (currentPipeline)
        IRenderPipeline::Render(currentPipeline, renderContext, cameras);
}

// ---- SupportedRenderingFeatures ----
void SupportedRenderingFeatures::Ctor()
{
    reflectionProbeSupportFlags = 0;
    defaultMixedLightingModes = 0;
    mixedLightingModes = 7;
    lightmapBakeTypes = 7;
    lightmapsModes = 1;
    enlighten = true;
    lightProbeProxyVolumes = true;
    motionVectors = true;
    receiveShadows = true;
    rendererPriority = 0;
}

SupportedRenderingFeatures* SupportedRenderingFeatures::MakeDefault()
{
    auto* features = vexrt::New<SupportedRenderingFeatures>();
    features->Ctor();
    return features;
}

SupportedRenderingFeatures* SupportedRenderingFeatures::get_active()
{
    if (!active)
        active = MakeDefault();
    return active;
}

bool SupportedRenderingFeatures::IsMixedLightingModeSupported(int32_t mode)
{
    bool result = false;
    IsMixedLightingModeSupportedByRef(mode, &result);
    return result;
}

bool SupportedRenderingFeatures::IsLightmapBakeTypeSupported(int32_t bakeType)
{
    bool result = false;
    IsLightmapBakeTypeSupportedByRef(bakeType, &result);
    return result;
}

void SupportedRenderingFeatures::FallbackMixedLightingModeByRef(void* fallbackModePtr)
{
    SupportedRenderingFeatures* features = get_active();
    int32_t d = features->defaultMixedLightingModes;
    int32_t m = features->mixedLightingModes;
    int32_t mode;
    if (d != 0 && (m & d) == d)
        mode = d == 4 ? 2 : (d == 2 ? 1 : 0);
    else if (IsMixedLightingModeSupported(2))
        mode = 2;
    else if (IsMixedLightingModeSupported(1))
        mode = 1;
    else
        mode = 0;
    *static_cast<int32_t*>(fallbackModePtr) = mode;
}

void SupportedRenderingFeatures::IsMixedLightingModeSupportedByRef(int32_t mode, void* isSupportedPtr)
{
    bool* result = static_cast<bool*>(isSupportedPtr);
    // Mixed modes only exist where mixed baking does.
    if (!IsLightmapBakeTypeSupported(1))
    {
        *result = false;
        return;
    }
    int32_t m = get_active()->mixedLightingModes;
    switch (mode)
    {
        case 0: *result = (m & 1) != 0; break;
        case 1: *result = (m & 2) != 0; break;
        case 2: *result = (m & 4) != 0; break;
        default: *result = false; break;
    }
}

void SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* isSupportedPtr)
{
    bool* result = static_cast<bool*>(isSupportedPtr);
    SupportedRenderingFeatures* features = get_active();
    if (bakeType == 1 && (!IsLightmapBakeTypeSupported(2) || features->mixedLightingModes == 0))
    {
        *result = false;
        return;
    }
    *result = (bakeType & ~features->lightmapBakeTypes) == 0;
}

void SupportedRenderingFeatures::IsLightmapsModeSupportedByRef(int32_t mode, void* isSupportedPtr)
{
    *static_cast<bool*>(isSupportedPtr) = (mode & ~get_active()->lightmapsModes) == 0;
}

// ---- Reflection system settings ----
namespace
{
// A static class has no first instance to run its static constructor: the first use does.
void EnsureReflectionSettingsInitialized()
{
    static std::once_flag once;
    std::call_once(once, &ScriptableRuntimeReflectionSystemSettings::StaticCtor);
}
} // namespace

ScriptableRuntimeReflectionSystemWrapper* ScriptableRuntimeReflectionSystemSettings::get_Internal_ScriptableRuntimeReflectionSystemSettings_instance()
{
    EnsureReflectionSettingsInitialized();
    return instance;
}

void ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(vexrt::Object* system)
{
    EnsureReflectionSettingsInitialized();
    if (!instance)
        vexrt::RaiseNullReference();
    vexrt::Object* previous = instance->get_implementation();
    if (system != previous && previous)
        vexrt::IDisposable::Dispose(previous);
    instance->set_implementation(system);
}

} // namespace VexalEngine::Experimental::Rendering
