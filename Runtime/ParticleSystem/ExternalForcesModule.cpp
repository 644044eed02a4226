// External forces: which wind zones and force fields act on a system, and pushing its
// particles with each of them.
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IWind.h"
#include "Runtime/ParticleSystem/ForceFieldKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemForceField.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
float PulsedWindStrength(const WindZone& zone, float windTime)
{
    const float a = windTime * 3.1415927f * zone.windPulseFrequency;
    return zone.windMain * (1.0f + zone.windPulseMagnitude * 0.333f * (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)));
}

bool OnLayer(const GameObject& go, uint32_t mask) { return (mask & (1u << (go.GetLayer() % 32))) != 0; }

bool IsLive(ParticleSystemForceField& field)
{
    GameObject* go = field.GetGameObjectPtr();
    return go != nullptr && go->IsActiveInHierarchy() && field.GetEnabled();
}

// Refills the block's texel cache when its texture reference changed; a texture whose texels
// cannot be read leaves the cache empty.
void RefreshVectorFieldCache(ParticleSystemForceField& field)
{
    if (field.GetParametersBlock()->cachedVectorField == field.GetParametersBlock()->vectorField)
        return;
    ForceFieldParameters& p = field.EditParameters();
    p.cachedVectorField = p.vectorField;
    p.samples.resize_uninitialized(0);
    p.width = p.height = p.depth = 0;
    Texture3D* texture = PPtr<Texture3D>(p.vectorField).Get();
    if (texture == nullptr)
        return;
    const int32_t w = texture->GetDataWidth(), h = texture->GetDataHeight(), d = texture->GetDepth();
    const uint64_t n = uint64_t(std::max(w, 0)) * uint64_t(std::max(h, 0)) * uint64_t(std::max(d, 0));
    if (n == 0)
        return;
    p.samples.resize_uninitialized(size_t(n));
    if (!texture->GetPixels(p.samples.data(), 0))
    {
        p.samples.resize_uninitialized(0);
        return;
    }
    p.width = w, p.height = h, p.depth = d;
}

void AddForceFieldRecord(ParticleSystemForceField& field, ParticleSystemUpdateData& data)
{
    RefreshVectorFieldCache(field);
    ForceFieldRecord& record = data.forceFields.emplace_back();
    Transform* transform = field.GetGameObjectPtr()->QueryComponent<Transform>();
    record.worldMatrix = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    ForceFieldParameters* block = field.GetParametersBlock();
    record.shape = uint16_t(block->shape & 0xFFFF);
    record.windMode = 0;
    record.windStrength = record.windRadius = 0.0f;
    record.parameters = block;
    block->AddRef();
}

bool SphereTouchesBox(const Vector3f& centre, float radius, const Vector3f& boxCentre, const Vector3f& extents)
{
    float q = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        const float excess = std::max(std::fabs(centre[a] - boxCentre[a]) - extents[a], 0.0f);
        q += excess * excess;
    }
    return radius * radius > q;
}

void ToColumns(const Matrix4x4f& m, float out[4][3])
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            out[c][r] = m.Get(r, c);
}
} // namespace

void ExternalForcesModule::PrepareForceFields(ParticleSystemUpdateData& data) const
{
    IWind* wind = GetIWind();
    const WindZoneList* zones = wind != nullptr ? &wind->GetWindZones() : nullptr;
    if (TimeManager* time = GetTimeManagerPtr())
        data.windTime = float(time->GetTimeSinceLevelLoad());
    if (data.forceFields.capacity() < influenceList.size())
        data.forceFields.reserve(influenceList.size());

    if (influenceFilter != kInfluenceList && influenceMask != 0)
    {
        if (zones != nullptr)
            for (const WindZone* zone = zones->head.next; zone != &zones->head; zone = zone->next)
            {
                if ((zone->layerMask & influenceMask) == 0 || !zone->active)
                    continue;
                ForceFieldRecord& record = data.forceFields.emplace_back();
                record.worldMatrix = zone->localToWorld;
                record.shape = ForceFieldRecord::kWind;
                record.windMode = uint16_t(zone->mode);
                record.windRadius = zone->radius;
                record.windStrength = PulsedWindStrength(*zone, data.windTime);
                record.parameters = nullptr;
            }
        if (ForceFieldList* fields = GetForceFieldList())
            for (ParticleSystemForceField* field : *fields)
                if (IsLive(*field) && OnLayer(*field->GetGameObjectPtr(), influenceMask))
                    AddForceFieldRecord(*field, data);
    }
    if (influenceFilter == kInfluenceLayerMask)
        return;
    // Listed fields in list order, each once: the lerps and the drag depend on that order.
    dynamic_array<ParticleSystemForceField*> listed(kMemTempAlloc);
    for (const PPtr<ParticleSystemForceField>& entry : influenceList)
    {
        ParticleSystemForceField* field = entry.Get();
        if (field == nullptr || !IsLive(*field))
            continue;
        if (influenceFilter == kInfluenceLayerMaskAndList && OnLayer(*field->GetGameObjectPtr(), influenceMask))
            continue;
        if (std::find(listed.begin(), listed.end(), field) == listed.end())
            listed.push_back(field);
    }
    for (ParticleSystemForceField* field : listed)
        AddForceFieldRecord(*field, data);
}

void ExternalForcesModule::Update(const ParticleSystemUpdateData& data, ParticleBuffer& particles, size_t first, size_t end, const float deltaTimes[4]) const
{
    if (!(multiplier > 0.0f) || first >= end || data.forceFields.empty())
        return;
    const bool world = data.state->moveWithTransform == 1;
    const Matrix4x4f& L = world ? Matrix4x4f::identity : data.runtime->localToWorld;
    const Matrix4x4f& W = world ? Matrix4x4f::identity : data.runtime->worldToLocal;
    AABB bounds;
    data.system->GetWorldBounds(bounds);
    const float multipliers[4] = {multiplier, multiplier, multiplier, multiplier};
    for (const ForceFieldRecord& record : data.forceFields)
    {
        if (record.shape == ForceFieldRecord::kWind)
        {
            float s[4];
            for (int k = 0; k < 4; ++k)
                s[k] = deltaTimes[k] * (record.windStrength * multiplier);
            const Vector3f origin = record.worldMatrix.GetPosition();
            if (record.windMode == 0)
            {
                const Vector3f axis = W.MultiplyVector3(record.worldMatrix.GetAxisZ());
                const float a[3] = {axis.x, axis.y, axis.z};
                ApplyDirectionalWind(particles, first, end, a, s);
            }
            else if (record.windMode == 1 && SphereTouchesBox(origin, record.windRadius, bounds.center, bounds.extent))
            {
                const Vector3f centre = W.MultiplyPoint3(origin);
                const float c[3] = {centre.x, centre.y, centre.z};
                ApplySphericalWind(particles, first, end, c, s, record.windRadius);
            }
            continue;
        }
        const ForceFieldParameters& field = *record.parameters;
        Matrix4x4f inverse;
        if (!InvertMatrixAffine(record.worldMatrix, inverse))
            inverse = Matrix4x4f(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        Matrix4x4f toField, fromField;
        MultiplyAffine3x4(inverse, L, toField);
        MultiplyAffine3x4(W, record.worldMatrix, fromField);
        const Vector3f scale = record.worldMatrix.GetAxisScales();
        const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
        if (!SphereTouchesBox(record.worldMatrix.GetPosition(), field.endRange * largest, bounds.center, bounds.extent))
            continue;
        ForceFieldSpace space;
        ToColumns(toField, space.toField);
        ToColumns(fromField, space.fromField);
        ApplyForceFieldOfShape(record.shape, particles, first, end, space, field, deltaTimes, multipliers);
    }
}

void ExternalForcesModule::ReleaseForceFields(ParticleSystemUpdateData& data)
{
    for (const ForceFieldRecord& record : data.forceFields)
        if (record.shape != ForceFieldRecord::kWind && record.parameters != nullptr)
            ForceFieldParameters::Release(record.parameters);
    data.forceFields.clear();
}
