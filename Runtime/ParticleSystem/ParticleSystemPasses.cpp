// One sub-step over the live particles (modules, ageing, killing, integration), the emitter's
// transform state, the rigidbody it rides on, and the system's bounds.
#include <emmintrin.h>
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/ParticleSystem/ParticleLightsHook.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/PolynomialCurves.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
// Particles in ring-buffer mode 1 never die of age: they stop just below 100.
constexpr float kParticleAgeBelowDeath = 0x1.8ffffep+6f;

// Gravity, the cleared animated velocities, ageing and integration of [first, count) in one pass,
// with the operations of the separate passes; returns the first particle past its life, or count.
size_t StepAgeAndIntegrate(ParticleBuffer& p, size_t first, size_t count, float step, const Vector3f& gravity, float limit)
{
    float *vx = p.velocity[0].data(), *vy = p.velocity[1].data(), *vz = p.velocity[2].data();
    float *px = p.position[0].data(), *py = p.position[1].data(), *pz = p.position[2].data();
    float *ax = p.animatedVelocity[0].data(), *ay = p.animatedVelocity[1].data(), *az = p.animatedVelocity[2].data();
    float* age = p.agePercent.data();
    const float* inverseLifetime = p.invStartLifetime.data();
    const float scale = step * 100.0f;
    // An axis gravity leaves alone is not written.
    const bool pull[3] = {gravity.x != 0.0f, gravity.y != 0.0f, gravity.z != 0.0f};
    size_t firstDead = count;
    size_t i = first;
    const __m128 zero = _mm_setzero_ps(), step4 = _mm_set1_ps(step), scale4 = _mm_set1_ps(scale), limit4 = _mm_set1_ps(limit), death = _mm_set1_ps(100.0f);
    const __m128 g[3] = {_mm_set1_ps(gravity.x), _mm_set1_ps(gravity.y), _mm_set1_ps(gravity.z)};
    float* const velocity[3] = {vx, vy, vz};
    float* const position[3] = {px, py, pz};
    for (; i + 4 <= count; i += 4)
    {
        for (int a = 0; a < 3; ++a)
        {
            __m128 v = _mm_loadu_ps(velocity[a] + i);
            if (pull[a])
            {
                v = _mm_add_ps(v, g[a]);
                _mm_storeu_ps(velocity[a] + i, v);
            }
            // The animated velocity is the +0 just cleared.
            _mm_storeu_ps(position[a] + i, _mm_add_ps(_mm_loadu_ps(position[a] + i), _mm_mul_ps(_mm_add_ps(v, zero), step4)));
        }
        _mm_storeu_ps(ax + i, zero);
        _mm_storeu_ps(ay + i, zero);
        _mm_storeu_ps(az + i, zero);
        const __m128 a4 = _mm_min_ps(limit4, _mm_add_ps(_mm_loadu_ps(age + i), _mm_mul_ps(scale4, _mm_loadu_ps(inverseLifetime + i))));
        _mm_storeu_ps(age + i, a4);
        const int dead = _mm_movemask_ps(_mm_cmpgt_ps(a4, death));
        if (dead != 0 && firstDead == count)
            firstDead = i + size_t(__builtin_ctz(unsigned(dead)));
    }
    for (; i < count; ++i)
    {
        for (int a = 0; a < 3; ++a)
        {
            float v = velocity[a][i];
            if (pull[a])
                velocity[a][i] = v = v + gravity[a];
            position[a][i] += (v + 0.0f) * step;
        }
        ax[i] = ay[i] = az[i] = 0.0f;
        age[i] = std::min(age[i] + scale * inverseLifetime[i], limit);
        if (age[i] > 100.0f && firstDead == count)
            firstDead = i;
    }
    return firstDead;
}

float LargestValue(const MinMaxCurve& curve)
{
    const MinMaxRange range = GetValueRange(curve);
    return std::max(std::fabs(range.minimum), std::fabs(range.maximum));
}

bool KeepsTrails(const ParticleSystemModuleSet& modules, const ParticleBuffer& p)
{
    return modules.trail.enabled && modules.trail.mode == 0 && !modules.trail.dieWithParticles && p.hasTrailHistory;
}

// Whether a step needs nothing of the modules before ageing but the initial module's work,
// over every particle, in the plain ageing mode.
bool OnlyInitialModuleSteps(const ParticleSystemModuleSet& m, const ParticleSystemReadOnlyState& state, const ParticleBuffer& p, size_t first, size_t last)
{
    return first < last && last == p.GetParticleCount() && state.ringBufferMode == 0 && !p.hasSpeedModifier && !KeepsTrails(m, p) &&
           !m.externalForces.enabled && !m.rotation.enabled && !m.velocity.enabled && !m.noise.enabled && !m.inheritVelocity.enabled && !m.force.enabled &&
           !m.clampVelocity.enabled && !m.rotationBySpeed.enabled && !m.customData.enabled;
}
} // namespace

void ParticleSystem::UpdateParticles(ParticleSystemUpdateData& data, size_t first, size_t last, float step)
{
    ParticleSystem& system = *data.system;
    ParticleSystemModuleSet& modules = *system.m_Modules;
    Vector3f gravity;
    if (OnlyInitialModuleSteps(modules, *data.state, *system.m_Particles, first, last) &&
        modules.initial.GetUniformStepGravity(*data.state, *data.runtime, step, gravity))
    {
        // Each column is streamed through once rather than once per pass.
        if (modules.shape.enabled)
            modules.shape.UpdatePhases(data.runtime->playbackTime / data.state->lengthInSec, step);
        AgeKillAndIntegrate(data, first, step, &gravity);
    }
    else
    {
        UpdateModules(data, first, last, step, true);
        AgeKillAndIntegrate(data, first, step);
    }
    UpdateModulesPost(data, first, std::min(last, system.GetParticleCount()), step);
}

void ParticleSystem::UpdateModules(ParticleSystemUpdateData& data, size_t first, size_t last, float step, bool firstPass)
{
    ParticleSystem& system = *data.system;
    ParticleSystemModuleSet& modules = *system.m_Modules;
    if (firstPass && modules.shape.enabled)
        modules.shape.UpdatePhases(data.runtime->playbackTime / data.state->lengthInSec, step);
    if (first >= last)
        return;
    const bool rotating = modules.rotation.enabled || modules.rotationBySpeed.enabled;
    const ParticleSystemReadOnlyState& state = *data.state;
    const ParticleSystemRuntimeState& runtime = *data.runtime;
    ParticleBuffer& p = *system.m_Particles;
    const float dt[4] = {step, step, step, step};
    const float direction = modules.initial.randomizeRotationDirection;
    modules.initial.UpdateParticles(state, runtime, p, first, last, step, rotating);
    if (modules.externalForces.enabled)
        modules.externalForces.Update(data, p, first, last, dt);
    if (modules.rotation.enabled)
        modules.rotation.UpdateAngularVelocity(p, first, last, direction);
    if (modules.velocity.enabled)
        modules.velocity.Update(state, runtime, p, first, last, dt);
    if (modules.noise.enabled)
        modules.noise.Update(state, p, first, last, dt, firstPass, runtime.playbackTime);
    if (modules.inheritVelocity.enabled)
        modules.inheritVelocity.Update(state, runtime, p, first, last);
    if (modules.force.enabled)
        modules.force.Update(state, runtime, p, first, last, dt);
    if (modules.clampVelocity.enabled)
        modules.clampVelocity.Update(state, runtime, p, first, last, dt);
    if (modules.rotationBySpeed.enabled)
        modules.rotationBySpeed.Update(p, direction, first, last);
    if (modules.customData.enabled)
        modules.customData.Update(p, first, last);
}

void ParticleSystem::AgeKillAndIntegrate(ParticleSystemUpdateData& data, size_t first, float step, const Vector3f* gravity)
{
    ParticleSystem& system = *data.system;
    ParticleBuffer& p = *system.m_Particles;
    const ParticleSystemReadOnlyState& state = *data.state;
    const ParticleSystemModuleSet& modules = *system.m_Modules;
    size_t count = p.GetParticleCount();
    const int32_t ringMode = state.ringBufferMode;
    const size_t maxParticles = size_t(std::max(modules.initial.maxNumParticles, 0));

    float* age = p.agePercent.data();
    const float* inverseLifetime = p.invStartLifetime.data();
    const float limit = ringMode == 1 ? kParticleAgeBelowDeath : kParticleKilledAge;
    const float scale = step * 100.0f;
    // The first particle past its life, or count; kills start there.
    size_t firstDead = first;
    if (gravity != nullptr)
        firstDead = StepAgeAndIntegrate(p, first, count, step, *gravity, limit);
    else if (ringMode == 2)
    {
        const float loopEnd = 100.0f * state.ringBufferLoopRange.y, loopBack = 100.0f * (state.ringBufferLoopRange.y - state.ringBufferLoopRange.x);
        for (size_t i = first; i < count; ++i)
        {
            float a = age[i] + scale * inverseLifetime[i];
            if (i < maxParticles && a >= loopEnd)
                a -= loopBack;
            age[i] = std::min(a, limit);
        }
    }
    else
    {
        // Four at a time, the same operations per particle as the tail's (min with the limit
        // first keeps std::min's answer for a NaN age).
        size_t i = first;
        const __m128 scale4 = _mm_set1_ps(scale), limit4 = _mm_set1_ps(limit);
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps(age + i, _mm_min_ps(limit4, _mm_add_ps(_mm_loadu_ps(age + i), _mm_mul_ps(scale4, _mm_loadu_ps(inverseLifetime + i)))));
        for (; i < count; ++i)
            age[i] = std::min(age[i] + scale * inverseLifetime[i], limit);
    }

    const bool keepTrails = KeepsTrails(modules, p);
    if (keepTrails)
        for (size_t i = first; i < count; ++i)
            if (age[i] > 100.0f)
                for (int a = 0; a < 3; ++a)
                    p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;

    for (int a = 0; a < 3 && gravity == nullptr; ++a)
    {
        float* position = p.position[a].data();
        const float* velocity = p.velocity[a].data();
        const float* animated = p.animatedVelocity[a].data();
        const __m128 step4 = _mm_set1_ps(step);
        size_t i = first;
        if (p.hasSpeedModifier)
        {
            const float* modifier = p.speedModifier.data();
            for (; i + 4 <= count; i += 4)
            {
                const __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_loadu_ps(velocity + i), _mm_loadu_ps(animated + i)), step4), _mm_loadu_ps(modifier + i));
                _mm_storeu_ps(position + i, _mm_add_ps(_mm_loadu_ps(position + i), v));
            }
            for (; i < count; ++i)
                position[i] += (velocity[i] + animated[i]) * step * modifier[i];
        }
        else
        {
            for (; i + 4 <= count; i += 4)
            {
                const __m128 v = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(velocity + i), _mm_loadu_ps(animated + i)), step4);
                _mm_storeu_ps(position + i, _mm_add_ps(_mm_loadu_ps(position + i), v));
            }
            for (; i < count; ++i)
                position[i] += (velocity[i] + animated[i]) * step;
        }
    }

    if (ringMode != 1)
    {
        ParticleKillContext deaths;
        if (data.subEmitterCount[kSubEmitterDeath] > 0)
        {
            deaths.user = &data;
            deaths.triggerDeathSubEmitters = [](void* user, size_t slot) { TriggerDeathSubEmitters(*static_cast<ParticleSystemUpdateData*>(user), slot); };
        }
        if (ringMode == 0 && !keepTrails)
        {
            // The usual case, without the per-particle tests of the other modes.
            for (size_t i = firstDead; i < count;)
                if (age[i] > 100.0f)
                    p.KillParticle(&deaths, i, count);
                else
                    ++i;
        }
        else
            for (size_t i = first; i < count;)
            {
                const bool dead = age[i] > 100.0f && (ringMode == 0 || i >= maxParticles) && !(keepTrails && p.trails.count[i] > 0);
                if (dead)
                    p.KillParticle(&deaths, i, count);
                else
                    ++i;
            }
        p.Resize(count);
    }

    if (p.hasAngularVelocity)
        for (int a = p.hasRotation3D ? 0 : 2; a < 3; ++a)
            for (size_t i = first; i < count; ++i)
                p.rotation[a][i] += p.angularVelocity[a][i] * step;
}

void ParticleSystem::UpdateModulesPost(ParticleSystemUpdateData& data, size_t first, size_t last, float step)
{
    ParticleSystem& system = *data.system;
    ParticleBuffer& p = *system.m_Particles;
    ParticleSystemModuleSet& modules = *system.m_Modules;
    const float dt[4] = {step, step, step, step};
    if (modules.collision.enabled)
        modules.collision.Update(data, p, first, std::min(last, p.GetParticleCount()), dt);
    if (modules.trigger.enabled)
        modules.trigger.Update(data, p, first, std::min(last, p.GetParticleCount()), step);
    if (modules.lights.enabled)
        if (IParticleLights* lights = gParticleLights.Get())
            lights->UpdateLights(modules.lights, data, p, first, std::min(last, p.GetParticleCount()));
    if (modules.trail.enabled && modules.trail.mode == 0 && p.hasTrailHistory)
        modules.trail.Update(data, p, first, last, step);
    else if (p.hasTrailHistory)
        p.trails.ResetSlots(first, last);
    // The modules above read the sizes of the step before; the sub-emitters read this step's.
    if (system.NeedsSizesDuringUpdate())
        system.UpdateSizes(first, std::min(last, p.GetParticleCount()));
    SubModule::Update(data, p, first, std::min(last, p.GetParticleCount()), dt);
}

bool ParticleSystem::NeedsSizesDuringUpdate() const
{
    const ParticleSystemModuleSet& m = *m_Modules;
    const ClampVelocityModule& clamp = m.clampVelocity;
    if (clamp.enabled && clamp.multiplyDragByParticleSize && (clamp.drag.scalar != 0.0f || clamp.drag.minScalar != 0.0f))
        return true;
    return m.collision.enabled || (m.lights.enabled && m.lights.range) || (m.trail.enabled && m.trail.sizeAffectsWidth) || m.trigger.enabled;
}

void ParticleSystem::UpdateSizes(size_t first, size_t last)
{
    ParticleBuffer& p = *m_Particles;
    if (!p.hasCurrentSize || first >= last)
        return;
    const ParticleSystemModuleSet& m = *m_Modules;
    if (m.size.enabled)
        m.size.UpdateSize(p, first, last);
    if (m.sizeBySpeed.enabled)
        m.sizeBySpeed.Update(p, first, last, m.size.enabled);
    if (!m.size.enabled && !m.sizeBySpeed.enabled)
        for (int a = 0; a < (p.hasSize3D ? 3 : 1); ++a)
            std::copy(p.size[a].data() + first, p.size[a].data() + last, p.currentSize[a].data() + first);
    if (m.noise.enabled)
        m.noise.UpdateSize(p, m.size.enabled || m.sizeBySpeed.enabled, first, last);
}

void ParticleSystem::UpdateTransformState()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    UpdateTransformState(transform->GetTransformAccess());
}

void ParticleSystem::UpdateTransformState(const TransformAccess& access)
{
    const TransformHierarchy& h = *access.hierarchy;
    const int32_t index = access.index;
    ParticleSystemRuntimeState& r = m_Runtime;
    r.transformRefreshPending = false;
    Vector3f position;
    Quaternionf rotation;
    GetWorldPositionAndRotation(h, index, position, rotation);
    auto lossyScale = [&] {
        Matrix3x3f m;
        GetWorldScaleMatrix(h, index, m);
        return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
    };
    switch (m_State->scalingMode)
    {
        case 1:
            r.emitterScale = h.localTransforms[index].GetScale();
            r.localToWorld.MakeTranslationRotationScale(position, rotation, r.emitterScale);
            r.shapeScale = Vector3f(1, 1, 1);
            break;
        case 2:
            r.localToWorld.MakeTranslationRotation(position, rotation);
            r.emitterScale = Vector3f(1, 1, 1);
            r.shapeScale = lossyScale();
            break;
        default:
            GetLocalToWorldMatrix(h, index, r.localToWorld);
            r.shapeScale = Vector3f(1, 1, 1);
            r.emitterScale = lossyScale();
            break;
    }
    const float length = Magnitude(rotation);
    r.emitterRotation = length > 0.0f ? rotation / length : Quaternionf(0, 0, 0, 0);
    r.emitterPosition = position;
    r.emissionMatrix = r.localToWorld;
    if (m_State->moveWithTransform == 2)
    {
        Object* object = Object::IDToPointer(m_State->moveWithCustomTransform.GetInstanceID());
        if (Transform* custom = dynamic_cast<Transform*>(object))
        {
            const Matrix4x4f emitter = r.localToWorld;
            r.localToWorld = custom->GetLocalToWorldMatrix();
            Matrix4x4f inverse;
            InvertMatrixAffine(r.localToWorld, inverse);
            MultiplyAffine3x4(inverse, emitter, r.emissionMatrix);
        }
    }
    InvertMatrixAffine(r.localToWorld, r.worldToLocal);
    const Quaternionf local = h.localTransforms[index].GetRotation();
    const float localLength = Magnitude(local);
    if (localLength > 0.0f)
        QuaternionToMatrix3x3(local / localLength, r.localRotation);
    else
        std::fill(r.localRotation.m_Data, r.localRotation.m_Data + 9, 0.0f);
}

// ---- transform-change and hierarchy interests ----

namespace
{
// Position, rotation and scale.
constexpr uint32_t kParticleTRSChangeKinds = 7;
int32_t s_TRSInterest = -1;
int32_t s_HierarchyInterest = -1;

int32_t TRSInterest()
{
    if (s_TRSInterest < 0)
        s_TRSInterest = GetTransformChangeDispatch().RegisterSystem("gParticleSystemTRSInterest", kParticleTRSChangeKinds);
    return s_TRSInterest;
}

int32_t HierarchyInterest()
{
    if (s_HierarchyInterest < 0)
        s_HierarchyInterest = GetTransformHierarchyChangeDispatch().RegisterSystem("gParticleSystemHierarchyInterest", kHierarchyChangeChildren,
                                                                                   &ParticleSystem::OnHierarchyChanged);
    return s_HierarchyInterest;
}

ParticleSystem* SystemOf(const Transform& transform)
{
    GameObject* go = transform.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

void SetPlayOnAwakeBelow(const Transform& transform, bool playOnAwake)
{
    for (Transform* child : transform.GetChildrenInternal())
    {
        if (ParticleSystem* system = SystemOf(*child))
            system->GetState().playOnAwake = playOnAwake;
        SetPlayOnAwakeBelow(*child, playOnAwake);
    }
}
} // namespace

void ParticleSystem::RegisterTransformInterests()
{
    TRSInterest();
    HierarchyInterest();
}

void ParticleSystem::ReleaseTransformInterests()
{
    if (s_TRSInterest >= 0)
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchIfExists())
            dispatch->UnregisterSystem(s_TRSInterest);
    s_TRSInterest = -1;
    if (s_HierarchyInterest >= 0)
        GetTransformHierarchyChangeDispatch().UnregisterSystem(s_HierarchyInterest);
    s_HierarchyInterest = -1;
}

uint64_t ParticleSystem::GetTRSInterestMask()
{
    const int32_t index = TRSInterest();
    return index >= 0 ? uint64_t(1) << index : 0;
}

bool ParticleSystem::HasTransformInterest() const
{
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr || s_HierarchyInterest < 0)
        return false;
    const TransformAccess access = transform->GetTransformAccessUnsynced();
    return access.hierarchy != nullptr && GetTransformHierarchyChangeDispatch().IsSystemInterested(*access.hierarchy, access.index, s_HierarchyInterest);
}

// The hierarchy bit says whether the interests are on; the TRS bit follows it.
void ParticleSystem::SetTransformInterests(bool on)
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    const int32_t trs = TRSInterest();
    const int32_t hierarchy = HierarchyInterest();
    if (transform == nullptr || trs < 0 || hierarchy < 0 || HasTransformInterest() == on)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, trs, on);
    GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, hierarchy, on);
}

void ParticleSystem::OnHierarchyChanged(const TransformAccess* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const Transform* transform = pairs[i].hierarchy->transforms[pairs[i].index];
        if (ParticleSystem* system = transform != nullptr ? SystemOf(*transform) : nullptr)
            SetPlayOnAwakeRecursive(*system, system->m_State->playOnAwake);
    }
}

void ParticleSystem::SetPlayOnAwakeRecursive(ParticleSystem& system, bool playOnAwake)
{
    system.m_State->playOnAwake = playOnAwake;
    GameObject* go = system.GetGameObjectPtr();
    if (const Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        SetPlayOnAwakeBelow(*transform, playOnAwake);
}

int32_t ParticleSystem::GetTransformSource() const
{
    const ShapeModule& shape = m_Modules->shape;
    // Mesh, skinned mesh and sprite renderer shapes emit from another object's transform.
    if (shape.enabled && (shape.type == 13 || shape.type == 14 || shape.type == 20))
        return 1;
    return m_State->moveWithTransform == 2 ? 2 : 0;
}

void ParticleSystem::RefreshTransforms(const dynamic_array<ParticleSystem*>& systems)
{
    IParticleSystemRenderer* renderer = gParticleSystemRenderer.Get();
    for (ParticleSystem* system : systems)
    {
        ParticleSystemRuntimeState& r = system->m_Runtime;
        // The renderer's transform pass follows only a system with a renderer and the interest on.
        const bool followed = renderer != nullptr && system->GetTransformSource() == 0 && system->HasTransformInterest() && renderer->HasRenderer(*system);
        if (!followed || r.resetPreviousPosition || r.rendererRefreshPending || r.transformRefreshPending)
            system->UpdateTransformState();
        if (r.rendererRefreshPending)
            r.rendererRefreshPending = false;
    }
}

namespace
{
// The game object's transform or the nearest ancestor's whose object has a component of the type.
Transform* NearestHolder(Transform* transform, const RuntimeTypeInfo* type, Vexal::Component*& component)
{
    for (; transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        component = owner != nullptr ? owner->QueryComponentByType(type) : nullptr;
        if (component != nullptr)
            return transform;
    }
    return nullptr;
}
} // namespace

void ParticleSystem::UpdateRigidbodyState()
{
    ParticleSystemRuntimeState& r = m_Runtime;
    bool found = false;
    if (IsWorldPlaying() && m_State->useRigidbodyForVelocity)
    {
        GameObject* go = GetGameObjectPtr();
        Transform* own = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
        Vexal::Component* body = nullptr;
        Vector3f velocity(0.0f, 0.0f, 0.0f);
        bool moving = false;
        // A 3D body anywhere above wins over a 2D one; a kinematic body gives no sample.
        IPhysics* physics = GetIPhysics();
        Transform* holder = physics != nullptr ? NearestHolder(own, &TypeRecords::Rigidbody, body) : nullptr;
        if (holder != nullptr)
        {
            Rigidbody& rigidbody = *reinterpret_cast<Rigidbody*>(body);
            moving = !physics->IsBodyKinematic(rigidbody);
            if (moving)
                velocity = physics->GetBodyVelocity(rigidbody);
        }
        else if (IPhysics2D* physics2D = GetIPhysics2D(); physics2D != nullptr && (holder = NearestHolder(own, &TypeRecords::Rigidbody2D, body)) != nullptr)
        {
            Rigidbody2D& rigidbody = *reinterpret_cast<Rigidbody2D*>(body);
            moving = !physics2D->IsRigidbodyKinematic(rigidbody);
            if (moving)
            {
                const Vector2f planar = physics2D->GetRigidbodyVelocity(rigidbody);
                velocity = Vector3f(planar.x, planar.y, 0.0f);
            }
        }
        if (moving)
        {
            const Vector3f position = holder->GetLocalToWorldMatrix().GetPosition();
            r.rigidbodyVelocity = velocity;
            r.rigidbodyPreviousPosition = r.rigidbodyValid && !r.resetPreviousPosition ? r.rigidbodyPosition : position;
            r.rigidbodyPosition = position;
            found = true;
        }
    }
    r.rigidbodyValid = found;
    if (m_Modules->inheritVelocity.StoresVelocityAtBirth())
        m_Particles->EnableEmitterVelocityAtBirth();
}

void ParticleSystem::UpdateBounds()
{
    ParticleSystemRuntimeState& r = m_Runtime;
    ParticleBuffer& p = *m_Particles;
    const size_t count = p.GetParticleCount();
    const ParticleSystemModuleSet& m = *m_Modules;
    const ParticleRendererBoundsSettings& drawn = r.rendererBounds;
    const bool hasRenderer = r.hasRendererBounds;
    const bool stretched = hasRenderer && drawn.renderMode == 1;
    Vector3f lo, hi;
    if (!r.isProcedural || r.externalEmission)
    {
        if (count > 0)
        {
            for (int a = 0; a < 3; ++a)
            {
                const float* column = p.position[a].data();
                float mn = column[0], mx = column[0];
                for (size_t i = 1; i < count; ++i)
                {
                    mn = std::min(mn, column[i]);
                    mx = std::max(mx, column[i]);
                }
                lo[a] = mn;
                hi[a] = mx;
            }
            auto include = [&](const Vector3f& v) {
                for (int a = 0; a < 3; ++a)
                {
                    lo[a] = std::min(lo[a], v[a]);
                    hi[a] = std::max(hi[a], v[a]);
                }
            };
            // A stretched particle reaches back along its velocity.
            if (stretched)
            {
                const ParticleFloats* sizes = p.hasCurrentSize ? p.currentSize : p.size;
                for (size_t i = 0; i < count; ++i)
                {
                    const Vector3f v(p.velocity[0][i] + p.animatedVelocity[0][i], p.velocity[1][i] + p.animatedVelocity[1][i],
                                     p.velocity[2][i] + p.animatedVelocity[2][i]);
                    const float speed2 = Dot(v, v);
                    const float factor = speed2 < 1e-30f ? drawn.velocityScale : drawn.velocityScale + sizes[0][i] * drawn.lengthScale / std::sqrt(speed2);
                    include(Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]) - v * factor);
                }
            }
            // Per-particle trails reach to their newest point.
            const TrailModule& trail = m.trail;
            if (trail.enabled && trail.mode == 0 && p.hasTrailHistory)
            {
                const bool toLocal = trail.worldSpace && m_State->moveWithTransform != 1;
                for (size_t i = 0; i < count; ++i)
                {
                    if (p.trails.count[i] == 0)
                        continue;
                    const float* newest = p.trails.Ring(i)[p.trails.writeIndex[i]].values;
                    const Vector3f point(newest[0], newest[1], newest[2]);
                    include(toLocal ? r.worldToLocal.MultiplyPoint3(point) : point);
                }
            }
        }
        else
        {
            const Vector3f centre = m_State->moveWithTransform == 1 ? r.emitterPosition : Vector3f(0, 0, 0);
            lo = centre - Vector3f(0.00001f, 0.00001f, 0.00001f);
            hi = centre + Vector3f(0.00001f, 0.00001f, 0.00001f);
        }
    }
    else
    {
        const MinMaxRange lifetimes = GetValueRange(m.initial.startLifetime);
        const MinMaxRange speeds = GetValueRange(m.initial.startSpeed);
        const float lifetime = std::max(lifetimes.maximum, 0.0f);
        const float z0 = std::min({0.0f, speeds.minimum * lifetime, speeds.maximum * lifetime});
        const float z1 = std::max({0.0f, speeds.minimum * lifetime, speeds.maximum * lifetime});
        lo = Vector3f(0, 0, z0);
        hi = Vector3f(0, 0, z1);
        if (m.shape.enabled)
        {
            float distances[2] = {std::min(speeds.minimum, speeds.maximum) * lifetime, std::max(speeds.minimum, speeds.maximum) * lifetime};
            m.shape.CalculateShapeBounds(lo, hi, r.shapeScale, distances);
        }
        auto widen = [&](const Vector3f& low, const Vector3f& high) {
            for (int a = 0; a < 3; ++a)
            {
                lo[a] += std::min(low[a], 0.0f);
                hi[a] += std::max(high[a], 0.0f);
            }
        };
        Vector3f low, high;
        if (m.velocity.enabled)
        {
            m.velocity.CalculateProceduralBounds(low, high, r.worldToLocal, lifetime);
            widen(low, high);
        }
        if (m.force.enabled)
        {
            m.force.GetDisplacementBounds(low, high, m_State->moveWithTransform == 1, r.worldToLocal, lifetime);
            widen(low, high);
        }
        Vector3f fall = m.initial.GetGravity(*m_State) * (LargestValue(m.initial.gravityModifier) * 0.5f * lifetime * lifetime);
        if (m_State->moveWithTransform != 1)
            fall = r.worldToLocal.MultiplyVector3(fall);
        for (int a = 0; a < 3; ++a)
        {
            lo[a] += std::min(fall[a], 0.0f);
            hi[a] += std::max(fall[a], 0.0f);
        }
        if (stretched)
        {
            const float smax = speeds.maximum;
            float reach = std::fabs(drawn.velocityScale);
            if (smax > 1e-6f)
                reach += std::fabs(drawn.lengthScale) * LargestValue(m.initial.startSize) / smax;
            const Vector3f grow(smax * reach, smax * reach, smax * reach);
            lo -= grow;
            hi += grow;
        }
    }
    if (count == 0 && (!r.isProcedural || r.externalEmission))
    {
        r.boundsMin = lo;
        r.boundsMax = hi;
        return;
    }
    // Room for the particles' own size: per axis the largest size, times twice the meshes'
    // extent along it for mesh particles.
    float modules = 1.0f;
    if (m.size.enabled)
        modules *= LargestValue(m.size.curve);
    if (m.sizeBySpeed.enabled)
        modules *= LargestValue(m.sizeBySpeed.curve);
    const bool meshes = hasRenderer && drawn.renderMode == 4 && drawn.hasMeshBounds;
    const float widest = meshes ? 2.0f * std::max({drawn.meshExtent.x, drawn.meshExtent.y, drawn.meshExtent.z}) : 1.0f;
    float size = LargestValue(m.initial.startSize) * modules * (meshes && m.initial.size3D ? 2.0f * drawn.meshExtent.x : widest);
    if (m.initial.size3D)
        size = std::max({size, LargestValue(m.initial.startSizeY) * modules * (meshes ? 2.0f * drawn.meshExtent.y : 1.0f),
                         LargestValue(m.initial.startSizeZ) * modules * (meshes ? 2.0f * drawn.meshExtent.z : 1.0f)});
    float margin = std::max(size, r.largestExternalSize);
    // A pivot moves the particle off its position by up to its size.
    if (hasRenderer)
    {
        const float pivot = margin * std::max({std::fabs(drawn.pivot.x), std::fabs(drawn.pivot.y), std::fabs(drawn.pivot.z)});
        lo -= Vector3f(pivot, pivot, pivot);
        hi += Vector3f(pivot, pivot, pivot);
    }
    if (m.lights.enabled)
    {
        const IParticleLights* lights = gParticleLights.Get();
        margin *= (lights != nullptr ? const_cast<IParticleLights*>(lights)->GetTemplateExtent(m.lights) : 1.0f) * LargestValue(m.lights.rangeCurve);
    }
    margin *= 0.71f;
    if (m_State->scalingMode == 1)
        margin *= std::max({r.emitterScale.x, r.emitterScale.y, r.emitterScale.z});
    const UVModule& uv = m.uv;
    if (uv.enabled && uv.mode == 1 && uv.spriteFrames.size() > 1)
    {
        float ratio = 1.0f;
        for (size_t k = 1; k < uv.spriteFrames.size(); ++k)
            ratio = std::max({ratio, uv.spriteFrames[k].widthRatio, uv.spriteFrames[k].heightRatio});
        margin *= ratio;
    }
    const Vector3f grow(margin, margin, margin);
    r.boundsMin = lo - grow;
    r.boundsMax = hi + grow;
}
