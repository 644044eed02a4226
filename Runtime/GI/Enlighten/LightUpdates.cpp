#include "Runtime/GI/Enlighten/LightUpdates.h"
#include <cmath>
#include "Host/GI/UpdateManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightFalloff.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIHashing.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Math/Color.h"

using namespace host::gi;

namespace
{
constexpr float kPi = 3.14159265358979323846f;

void GraphicsLightFlags(bool& linear, bool& temperature)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    linear = settings != nullptr && settings->GetLightsUseLinearIntensity();
    temperature = settings != nullptr && settings->GetLightsUseColorTemperature();
}

// The matrix with its axes made unit length.
Matrix4x4f WithoutScale(const Matrix4x4f& m)
{
    Matrix4x4f out = m;
    for (int column = 0; column < 3; ++column)
    {
        float* axis = out.GetPtr() + column * 4;
        const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        if (length > 0.0f)
            for (int row = 0; row < 3; ++row)
                axis[row] /= length;
    }
    return out;
}

template <class T>
void Feed(Hash128& hash, const T& value)
{
    SpookyHash::Append(&value, sizeof(T), hash);
}

Geo::GeoGuid GuidOf(const Hash128& key) { return Geo::GeoGuid{key.hashData.u64[0], key.hashData.u64[1]}; }

void CopyVector(float out[4], const float in[3])
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 1.0f;
}
} // namespace

Hash128 ComputeLightHash(const SharedLightData& light)
{
    Hash128 hash;
    Feed(hash, light.type);
    Matrix4x4f matrix = WithoutScale(light.localToWorld);
    if (light.type == kLightDirectional)
    {
        matrix[12] = matrix[13] = matrix[14] = 0.0f;
        matrix[15] = 1.0f;
    }
    Feed(hash, HashQuantizedFloats(matrix.GetPtr(), 16));
    Feed(hash, light.GetEffectiveRange());
    Feed(hash, light.spotAngle);
    Feed(hash, light.renderValues.color);
    Feed(hash, light.bounceIntensity);
    Feed(hash, light.shadows.m_Type);
    Feed(hash, light.colorTemperature);
    bool linear = false, temperature = false;
    GraphicsLightFlags(linear, temperature);
    Feed(hash, linear);
    Feed(hash, temperature);
    Feed(hash, int32_t(0));
    Feed(hash, int32_t(0));
    Feed(hash, int64_t(0));
    return hash;
}

Hash128 ComputeLightKey(const SharedLightData& light)
{
    const Hash128 lightHash = ComputeLightHash(light);
    int32_t bake[2];
    light.GetEffectiveBakeMode(bake[0], bake[1]);
    Hash128 bakeHash;
    Feed(bakeHash, bake[0]);
    Feed(bakeHash, bake[1]);
    Hash128 key = lightHash;
    SpookyHash::Append(&bakeHash, sizeof(bakeHash), key);
    return key;
}

void FillLightRecord(LightRecord& record, const SharedLightData& light)
{
    record.type = light.type;
    const float* m = light.localToWorld.GetPtr();
    for (int i = 0; i < 3; ++i)
    {
        record.position[i] = m[12 + i];
        record.direction[i] = light.type == kLightPoint ? 0.0f : m[8 + i];
    }
    bool linear = false, temperature = false;
    GraphicsLightFlags(linear, temperature);
    const float bounce = light.bounceIntensity;
    if (linear)
    {
        const ColorRGBAf& c = light.finalColor;
        const float values[4] = {c.r, c.g, c.b, c.a};
        for (int i = 0; i < 4; ++i)
            record.color[i] = values[i] * bounce;
    }
    else
    {
        const float scale = light.intensity * bounce;
        record.color[0] = GammaToLinearSpace(light.color.r * scale);
        record.color[1] = GammaToLinearSpace(light.color.g * scale);
        record.color[2] = GammaToLinearSpace(light.color.b * scale);
        record.color[3] = light.color.a * scale;
    }
    record.range = light.GetEffectiveRange();
    if (light.type == kLightSpot)
    {
        record.spotAngle = (light.spotAngle / 360.0f * 2.0f) * kPi;
        const float half = light.spotAngle * 0.5f / 360.0f * 2.0f * kPi;
        record.innerSpotAngle = float(std::atan(0.71875 * std::tan(double(half)))) * 2.0f;
    }
    else
        record.spotAngle = record.innerSpotAngle = 0.0f;
    record.falloffValues = GetGIFalloffValues(light.giLightData);
}

LightRecord MakeLightRecord(const SharedLightData& light)
{
    LightRecord record;
    record.key = ComputeLightKey(light);
    record.instanceID = light.instanceID;
    FillLightRecord(record, light);
    return record;
}

int32_t CollectRealtimeLights(dynamic_array<Light*>& out)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return 0;
    int32_t added = 0;
    manager->ForEach([&](Light& light) {
        if (light.IsPersistent() || !light.GetEnabled() || !light.IsActive())
            return;
        const SharedLightData& data = light.GetLightData();
        int32_t bake[2];
        data.GetEffectiveBakeMode(bake[0], bake[1]);
        if (!(data.intensity > 0.0f) || bake[0] != 4)
            return;
        out.push_back(&light);
        ++added;
    });
    return added;
}

bool SendLightToUpdateManager(const LightRecord& record, Enlighten::CpuUpdateManager* manager)
{
    if (manager == nullptr)
        return false;
    const Geo::GeoGuid id = GuidOf(record.key);
    switch (record.type)
    {
        case kLightSpot:
        {
            Enlighten::Spotlight spot;
            CopyVector(spot.m_Position, record.position);
            CopyVector(spot.m_Direction, record.direction);
            std::copy(record.color, record.color + 4, spot.m_Color);
            spot.m_Range = record.range;
            spot.m_SpotAngle = record.spotAngle;
            spot.m_InnerSpotAngle = record.innerSpotAngle;
            spot.m_Falloff = record.falloffValues;
            manager->EnqueueCommand(Enlighten::UpdateLightCommandGeneric<Enlighten::Spotlight>(spot, id, 0, 1));
            return true;
        }
        case kLightDirectional:
        {
            Enlighten::DirectionalLight directional;
            CopyVector(directional.m_Direction, record.direction);
            std::copy(record.color, record.color + 4, directional.m_Color);
            manager->EnqueueCommand(Enlighten::UpdateLightCommandGeneric<Enlighten::DirectionalLight>(directional, id, 1, 1));
            return true;
        }
        case kLightPoint:
        {
            Enlighten::PointLight point;
            CopyVector(point.m_Position, record.position);
            std::copy(record.color, record.color + 4, point.m_Color);
            point.m_Range = record.range;
            point.m_Falloff = record.falloffValues;
            manager->EnqueueCommand(Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>(point, id, 0, 1));
            return true;
        }
        default: return false;
    }
}

bool HeldLightRecords::Matches(const ActiveLights& lights, bool linearIntensity, bool colorTemperature) const
{
    if (!m_Held || linearIntensity != m_LinearIntensity || colorTemperature != m_ColorTemperature || lights.lights.size() != m_Records.size())
        return false;
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (lights.lights[i].lightData != m_Records[i])
            return false;
    return true;
}

void HeldLightRecords::Hold(const ActiveLights& lights, bool linearIntensity, bool colorTemperature)
{
    Clear();
    for (const ActiveLight& active : lights.lights)
    {
        if (active.lightData != nullptr)
            active.lightData->AddRef();
        m_Records.push_back(active.lightData);
    }
    m_LinearIntensity = linearIntensity;
    m_ColorTemperature = colorTemperature;
    m_Held = true;
}

void HeldLightRecords::Clear()
{
    for (SharedLightData* record : m_Records)
        if (record != nullptr)
            record->Release();
    m_Records.clear();
    m_Held = false;
}

void EnlightenRuntimeManager::SetVisibleLights(const ActiveLights& lights)
{
    // The culls of a still frame hand in the same records: the set stands, and so does its
    // cached content hash, which the light update compares.
    bool linear = false, temperature = false;
    GraphicsLightFlags(linear, temperature);
    if (m_HeldVisibleLights.Matches(lights, linear, temperature))
        return;
    m_VisibleBounceLights.Clear();
    for (const ActiveLight& active : lights.lights)
    {
        const SharedLightData* light = active.lightData;
        if (light == nullptr || light->bounceIntensity == 0.0f)
            continue;
        LightRecord record;
        record.key = ComputeLightKey(*light);
        record.instanceID = light->instanceID;
        FillLightRecord(record, *light);
        m_VisibleBounceLights.Add(record);
    }
    // One sort keeps the first record of each key, as a look-up before each addition would.
    m_VisibleBounceLights.Sort();
    m_HeldVisibleLights.Hold(lights, linear, temperature);
}

void EnlightenRuntimeManager::UpdateLights()
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    if (GISettings::IsRealtimeGIEnabled(GetGISettings()))
        CollectRealtimeLights(lights);
    // Without realtime lights the new set is the visible-bounce set, whose hash is cached: an
    // unchanged frame costs one comparison.
    if (lights.empty() && m_SentLights.ContentHash() == m_VisibleBounceLights.ContentHash())
        return;
    LightRecordSet now(kMemTempAlloc);
    for (Light* light : lights)
    {
        light->EnsureTransformUpToDate();
        now.Add(MakeLightRecord(light->GetLightData()));
    }
    m_VisibleBounceLights.Sort();
    for (const LightRecord& record : m_VisibleBounceLights)
        now.Add(record);
    LightChanges changes;
    if (Difference(m_SentLights, now, changes.added, changes.removed) != 0)
        ApplyLightChanges(changes);
}

void EnlightenRuntimeManager::ApplyLightChanges(const LightChanges& changes)
{
    // Keys live on the stack while they fit in about 2000 bytes.
    constexpr size_t kOnStack = 124;
    Hash128 local[kOnStack];
    dynamic_array<Hash128> heap(kMemTempAlloc);
    Hash128* keys = local;
    if (changes.removed.size() > kOnStack)
    {
        heap.resize_initialized(changes.removed.size());
        keys = heap.data();
    }
    for (size_t i = 0; i < changes.removed.size(); ++i)
        keys[i] = changes.removed[i].key;
    for (size_t i = 0; i < changes.removed.size(); ++i)
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveLight(GuidOf(keys[i]));
    m_SentLights.RemoveKeys(keys, changes.removed.size());
    for (const LightRecord& record : changes.added)
    {
        m_SentLights.Add(record);
        SendLightToUpdateManager(record, static_cast<Enlighten::CpuUpdateManager*>(m_UpdateManager));
    }
}

VexalInputLightFalloffTable*& EnlightenRuntimeManager::GetLightFalloffTable()
{
    if (m_LightFalloffTable == nullptr)
        m_LightFalloffTable = VexalInputLightFalloffTable::Create();
    return m_LightFalloffTable;
}
