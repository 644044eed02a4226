#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include <algorithm>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/CullStepServices.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeCulling.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeRendering.h"
#include "Runtime/Camera/ReflectionProbes/ScriptableReflectionSystem.h"
#include "Runtime/Camera/RenderSettingsServices.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/Word.h"


namespace
{
ReflectionProbes* s_ReflectionProbes = nullptr;

constexpr uint32_t kProbeHideFlags = 61;
constexpr int32_t kAllFaces = 63;
constexpr int32_t kReflectionProbeCameraKind = 16;
constexpr int32_t kLinearColorSpace = 1;
constexpr int32_t kRendererGLES = 8;
constexpr int32_t kDimension2D = 2;
constexpr int32_t kDimensionCube = 4;
constexpr int32_t kFilterTrilinear = 2;

int32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

int32_t ReflectionBounces()
{
    // 1 while no render settings are loaded.
    auto bounces = InstalledTableOrEmpty(gRenderSettingsServices).reflectionBounces;
    return bounces != nullptr ? bounces() : 1;
}

int32_t ActiveColorSpace()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player != nullptr ? player->GetActiveColorSpace() : 0;
}

RenderTexture* ResolveTarget(const ReflectionProbe& probe) { return dynamic_cast<RenderTexture*>(ResolveProbeTexture(probe.m_TargetTexture)); }

Texture* BlackCube()
{
    const BuiltinTextureSet& textures = GetBuiltinTextures();
    return reinterpret_cast<Texture*>(textures.blackCube);
}

uint32_t TextureIDOf(const Texture* texture) { return texture != nullptr ? uint32_t(texture->GetTextureID().m_ID) : 0u; }

void InvokeProbeEvent(ReflectionProbe& probe, int32_t event)
{
    const CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    if (table == nullptr || !table->reflectionProbe_CallReflectionProbeEvent)
        return;
    ScriptingInvocation invocation(table->reflectionProbe_CallReflectionProbeEvent);
    invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(&probe));
    invocation.arguments.AddInt(event);
    invocation.Invoke();
}

void InvokeSetDefaultReflection(int32_t textureInstanceID)
{
    const CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    if (table == nullptr || !table->reflectionProbe_CallSetDefaultReflection)
        return;
    ScriptingInvocation invocation(table->reflectionProbe_CallSetDefaultReflection);
    invocation.arguments.AddObject(ScriptingWrapperForInstanceID(textureInstanceID));
    invocation.Invoke();
}

bool ProbeUsesHDR(const ReflectionProbe& probe)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    return probe.m_HDR && device != nullptr && IsHalfOrFloatRenderTextureFormat(RenderTextureFormat(device->GetDefaultHDRRenderTextureFormat()));
}

bool UseMipMaps()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr && device->GetRenderer() == kRendererGLES)
        return caps.hasRenderTextureMipMaps && caps.hasMipMaxLevel;
    return caps.hasRenderTextureMipMaps;
}

void OnActiveSceneChanged(int32_t, int32_t)
{
    if (s_ReflectionProbes != nullptr)
        s_ReflectionProbes->ReleaseFreeRenderStates(true);
}

} // namespace

void TickReflectionProbesForFrame()
{
    if (s_ReflectionProbes != nullptr)
        TickRealtimeProbes();
}

// A renderer anchored at a cube probe's transform takes that probe.
bool AnchorReflectionProbe(Transform& anchor, int16_t& probeIndex, int16_t& importance)
{
    GameObject* go = anchor.GetGameObjectPtr();
    ReflectionProbe* probe = go != nullptr ? go->QueryComponent<ReflectionProbe>() : nullptr;
    if (probe == nullptr || s_ReflectionProbes == nullptr || !s_ReflectionProbes->IsRegistered(*probe) || probe->m_Type != kReflectionProbeTypeCube ||
        probe->m_ProbeDataIndex < 0)
        return false;
    probeIndex = int16_t(probe->m_ProbeDataIndex);
    importance = probe->m_Importance;
    return true;
}

namespace
{
template <class Container>
void RemoveEntriesOf(Container& updates, const ReflectionProbe* probe)
{
    updates.erase(std::remove_if(updates.begin(), updates.end(), [probe](const ReflectionProbeUpdate& u) { return u.probe == probe; }), updates.end());
}
} // namespace

ReflectionProbes::ReflectionProbes() { RebuildDefaultReflectionData(); }

ReflectionProbes::~ReflectionProbes()
{
    ReleaseFreeRenderStates(false);
    // The probes camera is the registry's own.
    if (Camera* camera = m_Camera != 0 ? dynamic_cast<Camera*>(Object::IDToPointer(m_Camera)) : nullptr)
        if (GameObject* go = camera->GetGameObjectPtr())
            DestroyObjectHighLevel(go);
    for (ReflectionProbeRenderState* state : m_RenderStates)
        VX_DELETE(state, kMemRenderer);
}

bool ReflectionProbes::IsRegistered(const ReflectionProbe& probe) const { return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end(); }

void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    m_Probes.push_back(&probe);
    InvokeProbeEvent(probe, 0);
}

void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    InvokeProbeEvent(probe, 1);
    probe.m_ProbeDataIndex = -1;
    auto it = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    if (it != m_Probes.end())
    {
        *it = m_Probes.back();
        m_Probes.pop_back();
    }
    RemoveEntriesOf(m_PendingUpdates, &probe);
    RemoveEntriesOf(m_UpdateQueue, &probe);
    if (probe.m_RenderState != nullptr && !probe.m_RenderState->free)
        probe.m_RenderState->free = true;
    probe.m_RenderState = nullptr;
}

void ReflectionProbes::ScheduleUpdate(int32_t kind, ReflectionProbe& probe, int32_t faceMask)
{
    if (!IsRegistered(probe))
        return;
    if (!m_CanScheduleUpdates)
    {
        WarningString(Format("Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.", probe.GetName()).c_str());
        return;
    }
    if (kind == kFullRefresh)
    {
        for (const ReflectionProbeUpdate& u : m_PendingUpdates)
            if (u.probe == &probe && u.kind == kFullRefresh)
                return;
        probe.m_RefreshPending = true;
        m_PendingUpdates.push_back({&probe, faceMask, kFullRefresh});
        return;
    }
    m_UpdateQueue.push_back({&probe, faceMask, kind});
}

int32_t ReflectionProbes::RequestRefresh(ReflectionProbe& probe, int32_t timeSlicingMode, int32_t targetTextureInstanceID, bool force)
{
    if (!IsRegistered(probe))
        WarningStringObject("Attempting to update a disabled Reflection Probe. Action will be ignored.", probe.GetInstanceID());
    if (probe.m_RefreshPending && !force)
        return probe.m_RenderId;
    probe.m_RefreshPending = false;
    // The working textures go back to the cache rather than staying in use with no owner.
    if (probe.m_RenderState != nullptr)
        probe.m_RenderState->free = true;
    probe.m_RenderState = nullptr;
    probe.m_TargetTexture = targetTextureInstanceID;
    probe.m_ProbeDataDirty = true;
    if (timeSlicingMode == kReflectionProbeNoTimeSlicing)
        ScheduleUpdate(kFullRefresh, probe, kAllFaces);
    else
    {
        if (timeSlicingMode == kReflectionProbeIndividualFaces)
            for (int32_t face = 0; face < 6; ++face)
                ScheduleUpdate(kRenderFaces, probe, 1 << face);
        else
            ScheduleUpdate(kRenderFaces, probe, kAllFaces);
        ScheduleUpdate(kFilterFirstMip, probe, kAllFaces);
        ScheduleUpdate(kFilterRemainingMipsAndFinish, probe, kAllFaces);
        probe.m_RefreshPending = true;
    }
    probe.m_RenderId = CurrentFrame();
    return probe.m_RenderId;
}

bool ReflectionProbes::Update()
{
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        ReflectionProbe& probe = *m_Probes[i];
        if (probe.m_Mode == kReflectionProbeRealtime && probe.m_RefreshMode == kReflectionProbeRefreshEveryFrame)
            RequestRefresh(probe, probe.m_TimeSlicingMode, 0, false);
    }
    RefreshProbeData();

    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool allowed = quality != nullptr && quality->GetCurrent().realtimeReflectionProbes;
    m_RealtimeProbesAllowed = allowed ? 1 : 0;
    if (!allowed)
        return false;
    m_CanScheduleUpdates = false;
    // On-awake refreshes wait for the realtime GI output; without a GI system it is current.
    IEnlighten* enlighten = GetIEnlighten();
    for (size_t i = 0; i < m_PendingUpdates.size();)
    {
        const ReflectionProbeUpdate update = m_PendingUpdates[i];
        if (update.probe->m_RefreshMode == kReflectionProbeRefreshOnAwake && enlighten != nullptr && !enlighten->IsOutputUpToDate())
        {
            ++i;
            continue;
        }
        m_PendingUpdates.erase(m_PendingUpdates.begin() + i);
        ExecuteUpdate(update);
        // A whole refresh is a lot of work: hand it to the GPU before the next.
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->FlushCommands();
    }
    bool finished = false;
    if (!m_UpdateQueue.empty())
    {
        const ReflectionProbeUpdate update = m_UpdateQueue.front();
        m_UpdateQueue.pop_front();
        ExecuteUpdate(update);
        finished = update.kind == kFilterRemainingMipsAndFinish;
    }
    m_CanScheduleUpdates = true;
    return finished;
}

void ReflectionProbes::ExecuteUpdate(const ReflectionProbeUpdate& update)
{
    ReflectionProbe& probe = *update.probe;
    switch (update.kind)
    {
        case kRenderFaces: RenderFaces(probe, update.faceMask); break;
        case kFilterFirstMip: FilterMips(probe, 1, 1, false); break;
        case kFilterRemainingMipsAndFinish:
            FilterMips(probe, 2, -1, true);
            FinishRefresh(probe);
            break;
        case kFullRefresh:
            for (int32_t bounce = 0, bounces = ReflectionBounces(); bounce < bounces; ++bounce)
            {
                RenderFaces(probe, kAllFaces);
                FilterMips(probe, 1, 1, false);
                FilterMips(probe, 2, -1, true);
                FinishRefresh(probe);
            }
            break;
        default: break;
    }
}

void ReflectionProbes::RenderFaces(ReflectionProbe& probe, int32_t faceMask)
{
    const bool hideProbes = ReflectionBounces() == 1;
    if (hideProbes)
    {
        Mutex::AutoLock lock(m_Context.m_Mutex);
        const uint32_t black = TextureIDOf(BlackCube());
        const Vector4f decode = ProbeTextureDecodeValues(nullptr, 1.0f);
        for (ReflectionProbeData& data : m_Context.m_ProbeData)
        {
            data.textureID = black;
            data.hdrDecode = decode;
        }
    }
    if (probe.m_RenderState == nullptr)
        probe.m_RenderState = &GetRenderState(probe);
    RenderProbeFaces(*probe.m_RenderState, &probe, faceMask, probe.m_UseOcclusionCulling);
    if (hideProbes)
        RefreshProbeData();
}

void ReflectionProbes::FilterMips(ReflectionProbe& probe, int32_t firstMip, int32_t lastMip, bool finalPass)
{
    if (probe.m_RenderState == nullptr)
        probe.m_RenderState = &GetRenderState(probe);
    FilterProbeMips(*probe.m_RenderState, 1, kAllFaces, firstMip, lastMip, finalPass);
}

void ReflectionProbes::FinishRefresh(ReflectionProbe& probe)
{
    if (probe.m_RenderState == nullptr)
        probe.m_RenderState = &GetRenderState(probe);
    ReflectionProbeRenderState& state = *probe.m_RenderState;
    IReflectionProbeCubemaps* cubemaps = gReflectionProbeCubemaps.Get();
    if (RenderTexture* target = ResolveTarget(probe))
    {
        if (cubemaps != nullptr && state.texture1 != nullptr)
            cubemaps->CubemapBlend(*state.texture1, nullptr, *target, 1.0f);
        // Counted before the realtime texture goes, which a script may have passed as the target.
        target->IncrementChangeCount();
        if (probe.m_RealtimeTexture != nullptr)
            DestroyObjectHighLevel(probe.m_RealtimeTexture);
        probe.m_RealtimeTexture = nullptr;
    }
    else
    {
        if (probe.m_RealtimeTexture == nullptr)
            probe.m_RealtimeTexture = CreateProbeTexture(probe, UseMipMaps());
        if (probe.m_RealtimeTexture != nullptr)
        {
            if (cubemaps != nullptr && state.texture1 != nullptr)
                cubemaps->CubemapBlend(*state.texture1, nullptr, *probe.m_RealtimeTexture, 1.0f);
            probe.m_RealtimeTexture->IncrementChangeCount();
        }
    }
    probe.m_RealtimeTextureValid = true;
    probe.m_RefreshPending = false;
    probe.m_LastRefreshFrame = CurrentFrame();
    {
        Mutex::AutoLock lock(m_Context.m_Mutex);
        UpdateProbeData(probe, probe.m_ProbeDataIndex);
    }
    probe.m_ProbeDataDirty = false;
    state.free = true;
    probe.m_RenderState = nullptr;
}

ReflectionProbeRenderState& ReflectionProbes::GetRenderState(ReflectionProbe& probe)
{
    // Any constant per device serves; both back ends have one device context.
    const uint64_t context = 0;
    const RenderTexture* target = ResolveTarget(probe);
    const int32_t size = target != nullptr ? target->GetDataWidth() : probe.m_Resolution;
    const uint8_t hdr = ProbeUsesHDR(probe) ? 1 : 0;
    const int32_t colorSpace = ActiveColorSpace();
    const uint8_t srgb = !hdr && colorSpace == kLinearColorSpace ? 1 : 0;
    Hash128 key;
    SpookyHash::Append(&context, sizeof(context), key);
    SpookyHash::Append(&probe.m_Type, sizeof(probe.m_Type), key);
    SpookyHash::Append(&size, sizeof(size), key);
    SpookyHash::Append(&hdr, sizeof(hdr), key);
    SpookyHash::Append(&colorSpace, sizeof(colorSpace), key);
    SpookyHash::Append(&srgb, sizeof(srgb), key);
    for (ReflectionProbeRenderState* state : m_RenderStates)
        if (state->free && state->key == key)
        {
            state->free = false;
            return *state;
        }
    ReflectionProbeRenderState* state = VX_NEW(ReflectionProbeRenderState, kMemRenderer);
    state->key = key;
    state->free = false;
    state->ownsTextures = true;
    const bool mips = UseMipMaps();
    state->texture1 = CreateProbeTexture(probe, mips);
    state->texture2 = CreateProbeTexture(probe, mips);
    m_RenderStates.push_back(state);
    return *state;
}

RenderTexture* ReflectionProbes::CreateProbeTexture(ReflectionProbe& probe, bool useMips)
{
    const bool hdr = ProbeUsesHDR(probe);
    GfxDevice* device = GetUncheckedGfxDevice();
    const int32_t format = device == nullptr ? kRTFormatARGB32 : hdr ? device->GetDefaultHDRRenderTextureFormat()
                                                                     : device->GetDefaultRenderTextureFormat();
    int32_t size = probe.m_Resolution;
    if (const RenderTexture* target = ResolveTarget(probe))
    {
        size = target->GetDataWidth();
        useMips = useMips && target->HasMipMap();
    }
    if (size <= 15)
    {
        WarningString(Format("The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                             GetMinCubemapResolution(), probe.GetName())
                          .c_str());
        size = GetMinCubemapResolution();
    }
    else if (size > GetMaxCubemapResolution())
    {
        WarningString(Format("The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                             GetMaxCubemapResolution(), probe.GetName())
                          .c_str());
        size = GetMaxCubemapResolution();
    }
    RenderTexture* texture = static_cast<RenderTexture*>(ProduceObjectOfClass<RenderTexture>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(texture);
    texture->ResetToDefaults();
    texture->SetHideFlags(kProbeHideFlags);
    texture->SetName(probe.GetName());
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetColorFormat(format);
    texture->SetDepthFormat(0);
    texture->SetDimension(probe.m_Type == kReflectionProbeTypeCube ? kDimensionCube : kDimension2D);
    texture->SetSRGB(!hdr && ActiveColorSpace() == kLinearColorSpace);
    texture->SetMipMap(useMips);
    texture->SetAutoGenerateMips(false);
    if (useMips)
        texture->SetFilterMode(kFilterTrilinear);
    texture->SetAnisoLevel(0);
    texture->Create();
    texture->InitAfterLoad(kInitAfterLoadInstantiate);
    return texture;
}

namespace
{
void RefreshActiveDefaultReflection()
{
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->RefreshDefaultReflectionData();
}
} // namespace

void ReflectionProbes::RefreshDefaultReflectionData()
{
    Mutex::AutoLock lock(m_Context.m_Mutex);
    RebuildDefaultReflectionData();
}

void ReflectionProbes::RebuildDefaultReflectionData()
{
    // The black cube a missing texture falls back to waits, on a device that draws nothing, for
    // the built-in textures: the slots hold no texture until they are made.
    bool fallback = ResolveProbeTexture(m_DefaultReflectionTexture) == nullptr;
    const Texture* texture = nullptr;
    if (fallback && AreBuiltinTexturesPutOff())
        WhenBuiltinTexturesExist(&RefreshActiveDefaultReflection);
    else
        texture = GetDefaultReflectionTexture(fallback);
    ReflectionProbeSlot slot{};
    const float inf = std::numeric_limits<float>::infinity();
    slot.boxCenter = Vector3f(0, 0, 0);
    slot.boxExtents = Vector3f(inf, inf, inf);
    slot.cubeTexture = TextureIDOf(texture);
    slot.hdrDecode = GetDefaultReflectionHDRDecodeValues(fallback ? nullptr : texture);
    slot.position = Vector4f(0, 0, 0, 0);
    m_Context.m_DefaultReflectionData.probes[0] = slot;
    m_Context.m_DefaultReflectionData.probes[1] = slot;
    m_Context.m_DefaultReflectionData.weight0 = 0.0f;
}

void ReflectionProbes::RefreshProbeData()
{
    Mutex::AutoLock lock(m_Context.m_Mutex);
    m_Context.m_ProbeBounds.clear();
    m_Context.m_ProbeData.clear();
    m_Context.m_ProbeBounds.reserve(m_Probes.size());
    m_Context.m_ProbeData.reserve(m_Probes.size());
    RebuildDefaultReflectionData();
    int64_t next = 0;
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->m_Type != kReflectionProbeTypeCube)
        {
            probe->m_ProbeDataIndex = 0;
            continue;
        }
        const int64_t index = next++;
        m_Context.m_ProbeBounds.push_back(AABB());
        m_Context.m_ProbeData.push_back(ReflectionProbeData{});
        UpdateProbeData(*probe, index);
    }
}

void ReflectionProbes::UpdateProbeData(ReflectionProbe& probe, int64_t index)
{
    if (index == -1)
        return;
    probe.m_ProbeDataIndex = index;
    if (probe.m_Type != kReflectionProbeTypeCube || index >= int64_t(m_Context.m_ProbeData.size()))
        return;
    m_Context.m_ProbeBounds[size_t(index)] = probe.GetWorldBounds();
    FillProbeData(probe, m_Context.m_ProbeData[size_t(index)]);
}

void ReflectionProbes::FillProbeData(ReflectionProbe& probe, ReflectionProbeData& data)
{
    const int32_t textureInstanceID = probe.GetTextureInstanceID();
    const Texture* texture = ResolveProbeTexture(textureInstanceID);
    data.textureID = TextureIDOf(texture != nullptr ? texture : BlackCube());
    data.hdrDecode = probe.GetHDRDecodeValues();
    data.boxOffset = probe.m_BoxOffset;
    data.blendDistance = probe.m_BlendDistance;
    Transform* transform = probe.GetGameObjectPtr() != nullptr ? probe.GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    data.localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    data.importance = probe.m_Importance;
    data.textureInstanceID = texture != nullptr ? textureInstanceID : 0;
    data.boxProjection = probe.m_BoxProjection;
    const ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get();
    data.isAnchor = anchors != nullptr && transform != nullptr && anchors->IsAnchor(*transform);
    data.probeInstanceID = probe.GetInstanceID();
    data.sceneCullingMask = GetSceneCullingMask(probe.GetGameObjectPtr());
    data.layerMask = probe.m_CullingMask;
}

void ReflectionProbes::SetDefaultReflection(int32_t textureInstanceID, float intensity)
{
    m_DefaultReflectionTexture = textureInstanceID;
    m_DefaultReflectionIntensity = intensity;
    RefreshProbeData();
    InvokeSetDefaultReflection(textureInstanceID);
}

Texture* ReflectionProbes::GetDefaultReflectionTexture(bool& usedFallback) const
{
    usedFallback = false;
    if (Texture* texture = ResolveProbeTexture(m_DefaultReflectionTexture))
        return texture;
    usedFallback = true;
    return BlackCube();
}

Vector4f ReflectionProbes::GetDefaultReflectionHDRDecodeValues(const Texture* texture) const { return ProbeTextureDecodeValues(texture, m_DefaultReflectionIntensity); }

Camera* ReflectionProbes::GetReflectionProbesCamera()
{
    if (Camera* camera = m_Camera != 0 ? dynamic_cast<Camera*>(Object::IDToPointer(m_Camera)) : nullptr)
        return camera;
    const char* const classes[] = {"Camera", nullptr};
    GameObject& go = CreateGameObjectWithHideFlags("Reflection Probes Camera", true, kProbeHideFlags, classes);
    Camera* camera = go.QueryComponent<Camera>();
    if (camera == nullptr)
        return nullptr;
    m_Camera = camera->GetInstanceID();
    camera->SetEnabled(false);
    camera->SetCameraKind(kReflectionProbeCameraKind);
    return camera;
}

void ReflectionProbes::ReleaseRealtimeTexture(ReflectionProbe& probe)
{
    if (probe.m_RealtimeTexture != nullptr)
        DestroyObjectHighLevel(probe.m_RealtimeTexture);
    probe.m_RealtimeTextureValid = false;
    probe.m_RealtimeTexture = nullptr;
    probe.m_RenderState = nullptr;
    const int64_t index = probe.m_ProbeDataIndex;
    if (index < 0 || probe.m_Type != kReflectionProbeTypeCube || index >= int64_t(m_Context.m_ProbeData.size()))
        return;
    Mutex::AutoLock lock(m_Context.m_Mutex);
    ReflectionProbeData& data = m_Context.m_ProbeData[size_t(index)];
    const int32_t textureInstanceID = probe.GetTextureInstanceID();
    const Texture* texture = ResolveProbeTexture(textureInstanceID);
    data.textureID = TextureIDOf(texture != nullptr ? texture : BlackCube());
    data.textureInstanceID = texture != nullptr ? textureInstanceID : 0;
    data.hdrDecode = probe.GetHDRDecodeValues();
}

void ReflectionProbes::ReleaseFreeRenderStates(bool destroyTextures)
{
    size_t kept = 0;
    for (ReflectionProbeRenderState* state : m_RenderStates)
    {
        if (!state->free)
        {
            m_RenderStates[kept++] = state;
            continue;
        }
        if (destroyTextures && state->ownsTextures)
            for (RenderTexture* texture : {state->texture1, state->texture2})
                if (texture != nullptr)
                    DestroyObjectHighLevel(texture);
        VX_DELETE(state, kMemRenderer);
    }
    m_RenderStates.resize_uninitialized(kept);
}

ReflectionProbes* GetReflectionProbesPtr() { return s_ReflectionProbes; }
ReflectionProbes& GetReflectionProbes() { return *s_ReflectionProbes; }

void InitializeReflectionProbes()
{
    if (s_ReflectionProbes != nullptr)
        return;
    s_ReflectionProbes = VX_NEW(ReflectionProbes, kMemNewDelete);
    ScriptableReflectionSystem::Register();
    GlobalCallbacks::Get().activeSceneChanged.Register(&OnActiveSceneChanged);
    ReflectionProbeAnchorManager::Create();
    GetCullSteps().sceneReflectionProbes = &CullSceneReflectionProbes;
}

void CleanupReflectionProbes()
{
    if (s_ReflectionProbes == nullptr)
        return;
    ClearOwnEntry(GetCullSteps().sceneReflectionProbes, &CullSceneReflectionProbes);
    VX_DELETE(s_ReflectionProbes, kMemNewDelete);
    s_ReflectionProbes = nullptr;
    ScriptableReflectionSystem::Unregister();
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&OnActiveSceneChanged);
    ReflectionProbeAnchorManager::Destroy();
}

bool TickRealtimeProbes() { return ScriptableReflectionSystem::TickRealtimeProbes(ScriptableReflectionSystem::GetInstance()); }
