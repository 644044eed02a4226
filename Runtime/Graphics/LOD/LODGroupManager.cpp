#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Quality/LODGroupServices.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
LODGroupManager* s_Manager = nullptr;
int32_t s_ManagerSlots = 0;

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }
float BitsFloat(uint32_t u) { return std::bit_cast<float>(u); }

bool IsBillboardLevel(const LODGroupData& group, const LODLevel& last)
{
    if (last.levelRenderers.size() != 1 || !group.billboardLastLevel)
        return false;
    Object* renderer = Object::IDToPointer(last.levelRenderers[0]);
    return renderer != nullptr && renderer->Is<MeshRenderer>();
}

// Handled: the old state moved one step of an animated cross-fade.
bool AnimatedCrossFade(uint32_t marker, uint8_t bit, uint8_t& state, float& fade, float step)
{
    if (step <= 0.0f)
        return false;
    if (marker & 2u)
    {
        const uint8_t finer = uint8_t(bit >> 1);
        if (state == finer)
        {
            state = uint8_t(bit | finer);
            fade = 1.0f;
            return true;
        }
        if (state == uint8_t(bit | finer))
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                state = bit;
                fade = 0.0f;
            }
            return true;
        }
    }
    if (bit == 0x80)
        return false;
    const uint8_t coarser = uint8_t(bit << 1);
    if (state == coarser)
    {
        state = uint8_t(bit | coarser);
        fade = 0.0f;
        return true;
    }
    if (state == uint8_t(bit | coarser))
    {
        fade += step;
        if (fade >= 1.0f)
        {
            state = bit;
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

void GatherCameraLODData(int32_t cameraID, CullResults& results)
{
    LODGroupManager* manager = GetLODGroupManager();
    if (manager == nullptr)
        return;
    manager->CollectUnusedCameraData();
    manager->UpdateLODGroupTransforms();
    const TimeManager* time = GetTimeManagerPtr();
    const CameraLODView view = manager->GetCameraLODData(cameraID, results.parameters.lodParameters, time != nullptr ? time->GetDeltaTime() : 0.0f);
    results.lodData.push_back(LODDataArray{view.states, view.fades, view.count});
}

void RemoveCameraData(Camera& camera)
{
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->RemoveCameraLODData(camera.GetInstanceID());
}

void SetQuality(float lodBias, int32_t maximumLODLevel)
{
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->SetQuality(lodBias, maximumLODLevel);
}

const LODGroupServices kServices = {&SetQuality, &GatherCameraLODData, &RemoveCameraData, &LODFadeValue};

RuntimeInitCleanupNode s_LODGroupManagerNode;
void CreateLODGroupManager(void*)
{
    s_Manager = VX_NEW(LODGroupManager, kMemRenderer);
    gLODGroupServices.Install(&kServices);
}
void DestroyLODGroupManager(void*)
{
    gLODGroupServices.Uninstall(&kServices);
    VX_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_LODGroupManagerNode, CreateLODGroupManager, DestroyLODGroupManager, 0, nullptr);

LODGroupManager* GetLODGroupManager() { return s_Manager; }
int32_t GetLODGroupManagerSlotCount() { return s_ManagerSlots; }

// ---- the group's own queries ----

uint8_t LODGroupData::GetRendererLODMask(int32_t rendererID, int32_t& recordIndex) const
{
    recordIndex = managerIndex;
    uint8_t mask = 0;
    for (size_t i = 0; i < levels.size() && i < size_t(kMaximumLODLevels); ++i)
        if (std::find(levels[i].levelRenderers.begin(), levels[i].levelRenderers.end(), rendererID) != levels[i].levelRenderers.end())
            mask = uint8_t(mask | (1u << i));
    return mask;
}

void LODGroupData::RemoveRenderer(Renderer* renderer)
{
    for (size_t i = 0; i < renderers.size(); ++i)
        if (renderers[i] == renderer)
        {
            renderers.erase_swap_back(renderers.begin() + i);
            return;
        }
}

// ---- the manager ----

LODGroupManager::LODGroupManager(LODClock* clock) : m_Records(kMemRenderer), m_CameraData(kMemRenderer), m_FreeRecords(kMemRenderer), m_Clock(clock)
{
    m_ManagerSlot = s_ManagerSlots++;
    m_Records.push_back(LODGroupRecord{});
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchIfExists())
    {
        m_PositionSystem = dispatch->RegisterSystem("kSystemLODGroupPositionRotation", 3u);
        m_ScaleSystem = dispatch->RegisterSystem("kSystemLODGroupScale", 4u);
    }
}

LODGroupManager::~LODGroupManager()
{
    for (CameraLODData* data : m_CameraData)
        VX_DELETE(data, kMemRenderer);
    --s_ManagerSlots;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchIfExists())
    {
        if (m_ScaleSystem >= 0)
            dispatch->UnregisterSystem(m_ScaleSystem);
        if (m_PositionSystem >= 0)
            dispatch->UnregisterSystem(m_PositionSystem);
    }
}

double LODGroupManager::Now() const { return m_Clock != nullptr ? m_Clock() : GetTimeSinceStartup(); }

int32_t LODGroupManager::AddRecord(LODGroupData& group)
{
    const bool reuse = !m_FreeRecords.empty();
    const int32_t index = reuse ? m_FreeRecords.back() : int32_t(m_Records.size());
    if (reuse)
        m_FreeRecords.pop_back();
    else
        m_Records.push_back(LODGroupRecord{});
    m_Records[index] = LODGroupRecord{};
    m_Records[index].group = &group;
    group.managerIndex = index;
    // The group's transform reports its moves and scales to the two systems.
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchIfExists();
    Transform* transform = group.gameObject != nullptr ? group.gameObject->QueryComponent<Transform>() : nullptr;
    if (dispatch != nullptr && transform != nullptr && m_PositionSystem >= 0 && m_ScaleSystem >= 0)
    {
        const TransformAccess access = transform->GetTransformAccess();
        dispatch->SetSystemInterested(*access.hierarchy, access.index, m_PositionSystem, true);
        dispatch->SetSystemInterested(*access.hierarchy, access.index, m_ScaleSystem, true);
    }
    for (CameraLODData* data : m_CameraData)
    {
        if (reuse)
        {
            data->states[index] = 0;
            data->fades[index] = 0.0f;
        }
        else
        {
            data->states.push_back(0);
            data->fades.push_back(0.0f);
        }
    }
    return index;
}

void LODGroupManager::RemoveRecord(int32_t recordIndex)
{
    if (recordIndex <= 0 || size_t(recordIndex) >= m_Records.size() || m_Records[recordIndex].group == nullptr)
        return;
    LODGroupRecord& r = m_Records[recordIndex];
    r.group->managerIndex = 0;
    r = LODGroupRecord{};
    for (CameraLODData* data : m_CameraData)
    {
        data->states[recordIndex] = 0;
        data->fades[recordIndex] = 0.0f;
    }
    m_FreeRecords.push_back(recordIndex);
}

void LODGroupManager::UpdateLODGroupParameters(int32_t recordIndex, LODGroupData& group, const Vector3f& worldPoint, float worldSize)
{
    if (recordIndex <= 0 || size_t(recordIndex) >= m_Records.size())
        return;
    LODGroupRecord& r = m_Records[recordIndex];
    const int32_t count = int32_t(std::min(group.levels.size(), size_t(kMaximumLODLevels)));
    r.worldReferencePoint = worldPoint;
    r.worldSize = worldSize;
    r.group = &group;
    r.maximumDistance = 0.0f;
    r.levelCount = count;
    std::memset(r.distances, 0, sizeof(r.distances));
    std::memset(r.fades, 0, sizeof(r.fades));
    const bool billboard = count > 0 && IsBillboardLevel(group, group.levels[count - 1]);
    int32_t blended = 0;
    if (group.fadeMode == kLODFadeInLevelBlending)
        blended = count < 2 ? 0 : (billboard ? count - 2 : count - 1);
    const float s = worldSize;
    for (int32_t i = 0; i < count; ++i)
    {
        const LODLevel& level = group.levels[i];
        const float d = s / level.relativeHeight;
        r.distances[i] = d;
        r.maximumDistance = std::max(r.maximumDistance, d);
        if (std::fabs(s) <= 1e-6f)
            continue;
        if (i < blended || group.fadeMode == kLODFadeNone)
        {
            if (i < blended)
                r.fades[i] = kLODFadeInLevelBlend;
            continue;
        }
        if (group.animateCrossFading)
        {
            r.fades[i] = i > blended ? kLODFadeAnimatedLater : kLODFadeAnimatedFirst;
            if (i >= 7)
            {
                if (!level.levelRenderers.empty())
                    WarningStringObject(Format("Cross-fading from LOD%d to Culled is disabled.", i).c_str(), group.instanceID);
                return;
            }
            continue;
        }
        if (i > 6)
        {
            if (!level.levelRenderers.empty())
                WarningStringObject(Format("Cross-fading from LOD%d to Culled is disabled.", i).c_str(), group.instanceID);
            return;
        }
        if (level.fadeWidth <= 1e-5f)
            continue;
        const float h = level.relativeHeight, previous = i == 0 ? 1.0f : group.levels[i - 1].relativeHeight;
        const float startHeight = h + level.fadeWidth * (previous - h);
        r.fades[i] = FloatBits(std::max(0.0f, d - s / startHeight));
    }
}

void LODGroupManager::UpdateLODGroupTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchIfExists();
    if (dispatch == nullptr || m_Records.size() <= 1)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    auto groupOf = [&](const TransformAccess& access) -> LODGroupData* {
        Transform* t = access.hierarchy->transforms[access.index];
        GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
        for (size_t i = 1; i < m_Records.size() && go != nullptr; ++i)
            if (m_Records[i].group != nullptr && m_Records[i].group->gameObject == go)
                return m_Records[i].group;
        return nullptr;
    };
    if (m_PositionSystem >= 0)
    {
        dispatch->GetAndClearChangedTransforms(m_PositionSystem, changed);
        for (const TransformAccess& access : changed)
            if (LODGroupData* group = groupOf(access))
                m_Records[group->managerIndex].worldReferencePoint = access.hierarchy->transforms[access.index]->TransformPoint(group->referencePoint);
    }
    if (m_ScaleSystem >= 0)
    {
        changed.clear();
        dispatch->GetAndClearChangedTransforms(m_ScaleSystem, changed);
        for (const TransformAccess& access : changed)
            if (LODGroupData* group = groupOf(access))
            {
                Transform& t = *access.hierarchy->transforms[access.index];
                const Vector3f scale = t.GetWorldScaleLossy();
                const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
                UpdateLODGroupParameters(group->managerIndex, *group, t.TransformPoint(group->referencePoint), group->size * largest);
            }
    }
}

CameraLODView LODGroupManager::GetCameraLODData(int32_t cameraID, const LODParameters& parameters, float deltaTime)
{
    CameraLODData* data = nullptr;
    for (CameraLODData* d : m_CameraData)
        if (d->cameraID == cameraID)
            data = d;
    const double now = Now();
    if (data == nullptr)
    {
        data = VX_NEW(CameraLODData, kMemRenderer);
        data->cameraID = cameraID;
        data->lastUpdate = now - 1.0;
        data->states.resize_initialized(m_Records.size(), 0);
        data->fades.resize_initialized(m_Records.size(), 0.0f);
        m_CameraData.push_back(data);
    }
    if (now - data->lastUpdate > 0.001 || now < data->lastUpdate)
    {
        data->lastUpdate = now;
        ComputeCameraLODs(parameters, data->states.data(), data->fades.data(), deltaTime);
    }
    return CameraLODView{data->states.data(), data->fades.data(), int32_t(data->states.size())};
}

void LODGroupManager::ComputeCameraLODs(const LODParameters& parameters, uint8_t* states, float* fades, float deltaTime) const
{
    const float a = parameters.orthographic ? parameters.orthoSize : std::tan(parameters.fieldOfView / 360.0f * 2.0f * 3.1415927f * 0.5f);
    const float k = 2.0f * a / m_LODBias;
    // The quality settings keep the level within 0 to 7; a stray value must not index or shift past them.
    const int32_t start = std::clamp(m_MaximumLODLevel, 0, 7);
    const uint8_t startBit = uint8_t(1u << start);
    const float step = deltaTime / m_FadeDuration;
    fades[0] = 0.0f;
    const float k2 = k * k;
    const Vector3f camera = parameters.cameraPosition;
    const size_t count = m_Records.size();
    for (size_t i = 1; i < count; ++i)
    {
        const LODGroupRecord& r = m_Records[i];
        float distance = k;
        if (!parameters.orthographic)
        {
            const Vector3f d = r.worldReferencePoint - camera;
            distance = std::sqrt(k2 * (d.x * d.x + d.y * d.y + d.z * d.z));
        }
        ComputeLODState(r, start, startBit, states[i], fades[i], distance, step);
    }
}

void ComputeLODState(const LODGroupRecord& record, int32_t startLevel, uint8_t startBit, uint8_t& state, float& fade, float x, float step)
{
    if (record.forcedMask != 0)
    {
        state = record.forcedMask;
        fade = 0.0f;
        return;
    }
    const int32_t count = record.levelCount;
    if (count <= startLevel || !(x < record.maximumDistance))
    {
        if (count >= 1 && count <= 7 && (record.fades[count - 1] & ~2u) == kLODFadeAnimatedFirst)
        {
            const uint8_t q = uint8_t(1u << count);
            const uint8_t last = uint8_t(q >> 1);
            if (step <= 0.0f)
            {
                state = q;
                fade = 0.0f;
            }
            else if (state == last)
            {
                state = uint8_t(q | last);
                fade = 1.0f;
            }
            else if (state == uint8_t(q | last))
            {
                fade -= step;
                if (fade <= 0.0f)
                {
                    state = q;
                    fade = 0.0f;
                }
            }
            else
            {
                state = q;
                fade = 0.0f;
            }
            return;
        }
        state = 0;
        fade = 0.0f;
        return;
    }
    int32_t a = startLevel;
    while (a < count && !(x < record.distances[a]))
        ++a;
    if (a >= count)
    {
        state = 0;
        fade = 0.0f;
        return;
    }
    const uint8_t b = uint8_t(startBit << (a - startLevel));
    const uint32_t w = record.fades[a];
    if (w != 0 && (w & 0x80000000u) == 0)
    {
        const float band = BitsFloat(w);
        const float toSwitch = record.distances[a] - x;
        if (toSwitch < band)
        {
            state = uint8_t(b | (b << 1));
            fade = toSwitch / band;
        }
        else
        {
            state = b;
            fade = 0.0f;
        }
        return;
    }
    if (w == kLODFadeInLevelBlend)
    {
        state = b;
        const float lower = a == 0 ? record.worldSize : record.distances[a - 1];
        fade = (x - lower) / (record.distances[a] - lower);
        return;
    }
    if ((w == kLODFadeAnimatedFirst || w == kLODFadeAnimatedLater) && AnimatedCrossFade(w, b, state, fade, step))
        return;
    state = b;
    fade = 0.0f;
}

float LODFadeValue(uint8_t rendererMask, uint8_t state, float fade)
{
    const int bits = std::popcount(uint32_t(state));
    if (bits == 1)
        return std::min(-fade, 0.0f);
    if ((state & ~rendererMask) == 0 || bits > 2)
        return 0.0f;
    float f = fade;
    if (f <= 0.5f)
        f = f < 0.001f ? 0.001f : std::min(f, 0.499f);
    else
        f = f < 0.501f ? 0.501f : std::min(f, 0.999f);
    return (state & (rendererMask >> 1)) != 0 ? 1.0f - f : f;
}

void LODGroupManager::CollectUnusedCameraData()
{
    const double now = Now();
    for (size_t i = 0; i < m_CameraData.size();)
    {
        if (now - m_CameraData[i]->lastUpdate > double(m_FadeDuration))
        {
            VX_DELETE(m_CameraData[i], kMemRenderer);
            m_CameraData[i] = m_CameraData.back();
            m_CameraData.pop_back();
            continue;
        }
        ++i;
    }
}

void LODGroupManager::RemoveCameraLODData(int32_t cameraID)
{
    for (size_t i = 0; i < m_CameraData.size(); ++i)
        if (m_CameraData[i]->cameraID == cameraID)
        {
            VX_DELETE(m_CameraData[i], kMemRenderer);
            m_CameraData[i] = m_CameraData.back();
            m_CameraData.pop_back();
            return;
        }
}
