#include "Runtime/ParticleSystem/Rendering/ParticleLights.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"

struct ParticleLightRecords
{
    SharedLightData* templateData = nullptr; // one reference held
    int32_t templateID = 0;
    // Each record holds the module's reference.
    dynamic_array<SharedLightData*> active{kMemParticles};
    dynamic_array<SharedLightData*> free{kMemParticles};
};

namespace
{
constexpr uint32_t kRangeCurveOffset = 0xAAA0982Au;
constexpr uint32_t kIntensityCurveOffset = 0x5B5B290Au;

// The last holder frees the record, under the label it carries.
void ReleaseRecord(SharedLightData* record) { record->Release(); }

void DropRecords(ParticleLightRecords& r)
{
    for (dynamic_array<SharedLightData*>* list : {&r.active, &r.free})
    {
        for (SharedLightData* record : *list)
            ReleaseRecord(record);
        list->clear();
    }
}

ParticleLightRecords& RecordsOf(LightsModule& module)
{
    if (module.records == nullptr)
        module.records = VX_NEW(ParticleLightRecords, kMemParticles);
    return *module.records;
}

// The lights of the particle systems whose renderers this camera's cull found visible.
void ProvideLights(int32_t lightType, ExtraLightOutput* out)
{
    if (out == nullptr || out->results == nullptr)
        return;
    // Light updates write the records without a lock: they end before the culling reads.
    if (ParticlesModule* particles = ParticlesModule::Get())
        particles->SyncAllJobs();
    const CullResults& results = *out->results;
    for (int32_t list = 0; list < kRendererListCount; ++list)
    {
        const SceneNode* nodes = results.parameters.renderers[list].nodes;
        const IndexList& visible = results.visibleLists[list];
        for (int32_t i = 0; nodes != nullptr && i < visible.size; ++i)
        {
            const SceneNode& node = nodes[visible[i]];
            if (node.renderer == nullptr || node.IsRemoved() || node.renderer->GetRendererType() != kRendererParticleSystem)
                continue;
            const ParticleSystemRenderer* renderer = dynamic_cast<const ParticleSystemRenderer*>(node.renderer);
            const GameObject* go = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
            const ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
            if (system != nullptr && system->GetModules().lights.enabled)
                AddVisibleLights(system->GetModules().lights, lightType, *out);
        }
    }
}

class ParticleLights : public IParticleLights
{
public:
    void UpdateTemplate(LightsModule& module) override
    {
        ParticleLightRecords& r = RecordsOf(module);
        if (r.templateData != nullptr)
            ReleaseRecord(r.templateData);
        r.templateData = nullptr;
        Light* light = static_cast<Light*>(module.light.Resolve());
        if (light != nullptr)
            r.templateData = light->AcquireLightData();
        const int32_t id = light != nullptr ? light->GetInstanceID() : 0;
        if (id != r.templateID)
        {
            DropRecords(r);
            r.templateID = id;
        }
        CallbackArrayBase<int32_t, ExtraLightOutput*>& providers = GlobalCallbacks::Get().extraLights;
        if (!providers.IsRegistered(&ProvideLights))
            providers.Register(&ProvideLights);
    }

    void ReclaimLights(LightsModule& module) override
    {
        if (module.records == nullptr)
            return;
        ParticleLightRecords& r = *module.records;
        size_t kept = 0;
        for (SharedLightData* record : r.active)
        {
            if (record->GetRefCount() == 1)
                r.free.push_back(record);
            else
                r.active[kept++] = record;
        }
        r.active.resize_uninitialized(kept);
    }

    float GetTemplateExtent(const LightsModule& module) override
    {
        const SharedLightData* t = module.records != nullptr ? module.records->templateData : nullptr;
        if (t == nullptr)
            return 1.0f;
        return t->GetEffectiveRange();
    }
    void Release(LightsModule& module) override
    {
        if (module.records == nullptr)
            return;
        ParticleLightRecords& r = *module.records;
        DropRecords(r);
        if (r.templateData != nullptr)
            ReleaseRecord(r.templateData);
        VX_DELETE(module.records, kMemParticles);
        module.records = nullptr;
    }

    void UpdateLights(LightsModule& module, const ParticleSystemUpdateData& data, const ParticleBuffer& p, size_t first, size_t end) override
    {
        ReclaimLights(module);
        if (module.records == nullptr || module.records->templateData == nullptr || !p.hasLightFlags)
            return;
        ParticleLightRecords& r = *module.records;
        const SharedLightData& templateData = *r.templateData;
        const ParticleSystem& system = *data.system;
        const ParticleSystemModuleSet& modules = system.GetModules();
        const bool world = data.state->moveWithTransform == 1;
        const Matrix4x4f& m = world ? Matrix4x4f::identity : data.runtime->localToWorld;
        const Vector3f es = data.runtime->emitterScale;
        const float scale = std::max(1e-5f, std::cbrt(std::fabs(es.x * es.y * es.z)));
        const ParticleSystemRenderer* renderer =
            system.GetGameObjectPtr() != nullptr ? system.GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>() : nullptr;
        const bool meshes = renderer != nullptr && renderer->m_RenderMode == kParticleRenderMesh;
        const ParticleFloats* sizes = p.hasCurrentSize ? p.currentSize : p.size;
        size_t reused = 0; // taken from the front of the free list
        for (size_t i = first; i < end; ++i)
        {
            if (!p.lightFlags.Get(i))
                continue;
            SharedLightData* record = nullptr;
            if (reused < r.free.size())
                record = r.free[reused++];
            else
            {
                record = VX_NEW(SharedLightData, kMemParticles, templateData);
                record->label = kMemParticles;
                record->refCount.store(1, std::memory_order_relaxed);
            }
            r.active.push_back(record);

            const Vector3f position = m.MultiplyPoint3(Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]));
            Matrix4x4f placed;
            if (templateData.type == kLightPoint)
                placed.MakeTranslation(position);
            else
            {
                Vector3f travel(p.velocity[0][i] + p.animatedVelocity[0][i], p.velocity[1][i] + p.animatedVelocity[1][i],
                                p.velocity[2][i] + p.animatedVelocity[2][i]);
                const float length = Magnitude(travel);
                travel = length > 1e-5f ? travel / length : Vector3f(1, 0, 0);
                const Vector3f forward = Normalize(m.MultiplyVector3(travel));
                Vector3f up(0, 1, 0);
                if (std::fabs(Dot(forward, up)) > 0.9999f)
                    up = Vector3f(1, 0, 0);
                const Vector3f right = Normalize(Cross(up, forward));
                placed.SetAxesAndPosition(position, right, Cross(forward, right), forward);
            }
            record->localToWorld = placed;
            InvertMatrixAffine(placed, record->worldToLocal);

            ParticleRecord particle;
            p.CopyToArray(&particle, 1, i);
            const float age = particle.startLifetime != 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
            const float rangeFactor = module.rangeCurve.Evaluate(age, ParticleRandomValue(particle.randomSeed, kRangeCurveOffset));
            const float intensityFactor = module.intensityCurve.Evaluate(age, ParticleRandomValue(particle.randomSeed, kIntensityCurveOffset));
            uint32_t color = particle.color;
            if (module.color || module.intensity)
            {
                if (modules.color.enabled)
                    modules.color.EvaluateParticle(particle, color);
                if (modules.colorBySpeed.enabled)
                    modules.colorBySpeed.Evaluate4(particle, color);
            }
            const auto channel = [color](int shift) { return float((color >> shift) & 0xFFu) / 255.0f; };
            record->color = module.color ? ColorRGBAf(channel(0), channel(8), channel(16), channel(24)) : templateData.color;
            record->intensity = intensityFactor * templateData.intensity * (module.intensity ? channel(24) : 1.0f);
            float base = IsAreaLight(templateData.type) ? templateData.areaRange : templateData.range;
            if (module.range)
            {
                float size = sizes[0][i];
                if (p.hasSize3D)
                    size = meshes ? std::cbrt(sizes[0][i] * sizes[1][i] * sizes[2][i]) : std::sqrt(sizes[0][i] * sizes[1][i]);
                base *= size;
            }
            record->range = scale * rangeFactor * base;
            if (IsAreaLight(templateData.type))
                record->areaRange = record->range;
            // Settings that follow the template every frame.
            record->type = templateData.type;
            record->cullingMask = templateData.cullingMask;
            record->spotAngle = templateData.spotAngle;
            record->shadows = templateData.shadows;
            record->cookie = templateData.cookie;
            record->hasCookie = templateData.hasCookie;
            record->drawHalo = templateData.drawHalo;
            record->colorTemperature = templateData.colorTemperature;
            record->useColorTemperature = templateData.useColorTemperature;
            record->bounceIntensity = templateData.bounceIntensity;
            record->renderMode = templateData.renderMode;
            record->bakingOutput = templateData.bakingOutput;
        }
        r.free.erase(r.free.begin(), r.free.begin() + reused);
    }
};

ParticleLights gParticleLightsService;
} // namespace

void InstallParticleLights() { gParticleLights.Install(&gParticleLightsService); }

void UninstallParticleLights()
{
    gParticleLights.Uninstall(&gParticleLightsService);
    CallbackArrayBase<int32_t, ExtraLightOutput*>& providers = GlobalCallbacks::Get().extraLights;
    if (providers.IsRegistered(&ProvideLights))
        providers.Unregister(&ProvideLights);
}

void AddVisibleLights(const LightsModule& module, int32_t lightType, ExtraLightOutput& out)
{
    const ParticleLightRecords* r = module.records;
    if (out.results == nullptr || out.context == nullptr)
        return;
    const LightCullingContext& camera = *out.context;
    if (r == nullptr || r->templateData == nullptr || r->templateData->type != lightType || !LightCulling::IsLightCullable(*r->templateData, camera.cullingMask))
        return;
    const SceneCullingParameters& view = out.results->parameters;
    const size_t examined = std::min(r->active.size(), size_t(std::max(module.maxLights, 0)));
    for (size_t k = 0; k < examined; ++k)
    {
        SharedLightData& record = *r->active[k];
        if (record.GetEffectiveRange() < 1e-6f || record.intensity < 1e-6f)
            continue;
        record.Precalc();
        ActiveLight entry;
        if (LightCulling::ComputeLightVisibility(record, view.cullingPlanes, view.cullingPlaneCount, camera, entry))
            out.lights.push_back(entry); // the culling takes its own reference
    }
}

size_t GetActiveLightCount(const LightsModule& module) { return module.records != nullptr ? module.records->active.size() : 0; }

const SharedLightData* GetActiveLight(const LightsModule& module, size_t index) { return module.records->active[index]; }
