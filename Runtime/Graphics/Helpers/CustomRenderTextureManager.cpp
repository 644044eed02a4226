#include "Runtime/Graphics/Helpers/CustomRenderTextureManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/ITextureSystem.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
CustomRenderTextureManager* s_Manager = nullptr;

constexpr const char* kPropertyNames[8] = {
    "CustomRenderTextureCenters",
    "CustomRenderTextureSizesAndRotations",
    "CustomRenderTexturePrimitiveIDs",
    "CustomRenderTextureParameters",
    "_CustomRenderTextureInfo",
    "_SelfTexture2D",
    "_SelfTexture3D",
    "_SelfTextureCube",
};

void UpdateStep(bool force)
{
    if (s_Manager != nullptr)
        s_Manager->UpdateCustomRenderTextures(force);
}

void Reinitialize()
{
    if (s_Manager != nullptr)
        s_Manager->ReinitializeCustomRenderTextures();
}
} // namespace

CustomRenderTextureManager::CustomRenderTextureManager()
{
    for (int i = 0; i < 8; ++i)
        m_PropertyIDs[i] = ResolveFastPropertyName(kPropertyNames[i]);
}

void CustomRenderTextureManager::InitializeBlitResources()
{
    m_Initialized = true;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    m_BlitMaterial = Material::CreateMaterial(shader, 61);
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 8;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        m_DepthState = device->CreateDepthState(depth);
}

void CustomRenderTextureManager::UpdateCustomRenderTextures(bool force)
{
    const TimeManager* time = GetTimeManagerPtr();
    const int32_t frame = time != nullptr ? time->GetFrameCount() : 0;
    if (frame == m_LastFrame && !force)
        return;
    m_LastFrame = frame;
    // A device that draws nothing makes them for the first texture to update or the first ask.
    if (!m_Initialized && (!GfxDeviceDrawsNothing() || HasTexturesToUpdate()))
        InitializeBlitResources();
    // Nothing creates custom render textures here, so the dependency, initialisation and update
    // lists have no entries to process; the step only settles their bookkeeping.
    m_Dependencies[0].clear();
    m_Dependencies[1].clear();
    m_RequestedUpdate.clear();
    m_PendingInitialization[0].clear();
    m_UpdateAllRequested = 0;
}

bool CustomRenderTextureManager::HasTexturesToUpdate() const
{
    return !m_PendingInitialization[0].empty() || !m_PendingInitialization[1].empty() || !m_PendingUpdate.empty() || !m_RequestedUpdate.empty();
}

Material* CustomRenderTextureManager::GetBlitMaterial()
{
    if (!m_Initialized && GfxDeviceDrawsNothing())
        InitializeBlitResources();
    return m_BlitMaterial;
}

const DeviceDepthState* CustomRenderTextureManager::GetDepthState()
{
    if (!m_Initialized && GfxDeviceDrawsNothing())
        InitializeBlitResources();
    return m_DepthState;
}

void CustomRenderTextureManager::ReinitializeCustomRenderTextures()
{
    // The previous material stays with the object system; put-off resources stay put off.
    if (m_Initialized || !GfxDeviceDrawsNothing())
        InitializeBlitResources();
}

void CreateCustomRenderTextureManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = VX_NEW(CustomRenderTextureManager, kMemRenderer);
    gUpdateCustomRenderTextures.Install(&UpdateStep);
    GlobalCallbacks::Get().graphicsResourcesReinitialized.Register(&Reinitialize);
}

void DestroyCustomRenderTextureManager()
{
    if (s_Manager == nullptr)
        return;
    GlobalCallbacks::Get().graphicsResourcesReinitialized.Unregister(&Reinitialize);
    gUpdateCustomRenderTextures.Uninstall(&UpdateStep);
    VX_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}

CustomRenderTextureManager* GetCustomRenderTextureManager() { return s_Manager; }

namespace
{
void CreateAtStartup(void*) { CreateCustomRenderTextureManager(); }
void DestroyAtShutdown(void*) { DestroyCustomRenderTextureManager(); }
RuntimeInitCleanupNode s_CustomRenderTextureNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_CustomRenderTextureNode, &CreateAtStartup, &DestroyAtShutdown, 0, nullptr);
