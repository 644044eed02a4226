// Triggers: particles tested against up to six colliders of either physics world, and what
// being inside, outside, entering and leaving does to them.
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
float TriggerSize(const ParticleBuffer& p, size_t i)
{
    const ParticleFloats* sizes = p.hasCurrentSize ? p.currentSize : p.size;
    float s = sizes[0][i];
    if (p.hasSize3D)
        s = std::max(std::max(s, sizes[1][i]), sizes[2][i]);
    return s;
}

void KillParticle(ParticleBuffer& p, size_t i) { p.agePercent[i] = 100.0f; }
} // namespace

void TriggerModule::RaiseEvent(ParticleSystemUpdateData& data, ParticleBuffer& p, int32_t list, size_t particle)
{
    if (list >= 0)
        p.triggerLists[list].push_back(uint32_t(particle));
    const uint32_t triggers = data.subEmitterCount[kSubEmitterTrigger];
    if (triggers == 0)
        return;
    const float t = std::clamp(p.agePercent[particle] * 0.01f, 0.0f, 1.0f);
    const float age = t / p.invStartLifetime[particle];
    for (uint32_t e = 0; e < triggers; ++e)
    {
        EmissionState state = EventEmissionState(uint32_t(data.state->randomSeed) + p.randomSeed[particle]);
        TriggerSubEmitter(state, data, p, kSubEmitterTrigger, e, particle, 0.0f, age, t, t, 0.0f);
    }
}

void TriggerModule::Update(ParticleSystemUpdateData& data, ParticleBuffer& p, size_t first, size_t end, float step) const
{
    p.triggerLists[kTriggerListInside].clear();
    p.triggerLists[kTriggerListOutside].clear();
    if (first >= end || (inside == kTriggerIgnore && outside == kTriggerIgnore && enter == kTriggerIgnore && exit == kTriggerIgnore))
        return;
    const bool keepsState = enter == kTriggerCallback || exit != kTriggerIgnore;
    p.SetTriggerFlagsEnabled(keepsState);

    // One collider per shape: the first 3D or 2D collider of the shape's game object.
    dynamic_array<Collider*> colliders3D(kMemTempJobAlloc);
    dynamic_array<int32_t> colliders2D(kMemTempJobAlloc);
    for (const PPtr<Vexal::Component>& shape : collisionShapes)
    {
        Vexal::Component* component = shape.Get();
        GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        for (int c = 0; c < go->GetComponentCount(); ++c)
        {
            Vexal::Component* candidate = go->GetComponentPtrAtIndex(c);
            const RuntimeTypeInfo* type = candidate->GetRuntimeType();
            if (type->IsDerivedFrom(&TypeRecords::Collider))
            {
                // A 3D collider is a component first: the same address.
                colliders3D.push_back(reinterpret_cast<Collider*>(candidate));
                break;
            }
            if (type->IsDerivedFrom(&TypeRecords::Collider2D))
            {
                colliders2D.push_back(candidate->GetInstanceID());
                break;
            }
        }
    }

    if (colliders3D.empty() && colliders2D.empty())
    {
        // Nothing left to be inside: whoever was inside leaves, once.
        if (exit != kTriggerIgnore && keepsState)
            for (size_t i = 0; i < end; ++i)
                if (p.triggerFlags.Get(i))
                {
                    if (exit == kTriggerCallback)
                        p.triggerLists[kTriggerListExit].push_back(uint32_t(i));
                    else
                        KillParticle(p, i);
                }
        for (size_t i = 0; i < end; ++i)
            p.triggerFlags.Set(i, false);
        return;
    }

    const size_t count = end - first;
    const size_t groups = (count + 3) / 4;
    const bool local = data.state->moveWithTransform != 1;
    const Matrix4x4f& toWorld = data.runtime->localToWorld;
    dynamic_array<TriggerQueryGroup> query(kMemTempJobAlloc);
    query.resize_uninitialized(groups);
    for (size_t g = 0; g < groups; ++g)
    {
        TriggerQueryGroup& group = query[g];
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t i = first + g * 4 + size_t(lane);
            group.result[lane] = 0;
            if (i >= end)
            {
                // Spare places repeat the group's first particle; their results are never read.
                group.index[lane] = int32_t(end);
                for (int a = 0; a < 3; ++a)
                    group.previous[a][lane] = group.previous[a][0], group.current[a][lane] = group.current[a][0];
                group.radius[lane] = group.radius[0];
                continue;
            }
            Vector3f current(p.position[0][i], p.position[1][i], p.position[2][i]);
            Vector3f previous = current - Vector3f(p.velocity[0][i] + p.animatedVelocity[0][i], p.velocity[1][i] + p.animatedVelocity[1][i],
                                                   p.velocity[2][i] + p.animatedVelocity[2][i]) *
                                              step;
            if (local)
            {
                current = toWorld.MultiplyPoint3(current);
                previous = toWorld.MultiplyPoint3(previous);
            }
            group.index[lane] = int32_t(i);
            for (int a = 0; a < 3; ++a)
                group.previous[a][lane] = previous[a], group.current[a][lane] = current[a];
            group.radius[lane] = TriggerSize(p, i) * 0.5f * radiusScale;
        }
    }
    if (!colliders3D.empty())
        if (IRaycast* raycast = GetIRaycast())
        {
            dynamic_array<ParticleOverlapPacket> packets(kMemTempJobAlloc);
            packets.resize_uninitialized(groups);
            for (size_t g = 0; g < groups; ++g)
                for (int lane = 0; lane < 4; ++lane)
                {
                    ParticleOverlapPacket& o = packets[g];
                    const TriggerQueryGroup& q = query[g];
                    o.index[lane] = q.index[lane];
                    o.startX[lane] = q.previous[0][lane], o.startY[lane] = q.previous[1][lane], o.startZ[lane] = q.previous[2][lane];
                    o.endX[lane] = q.current[0][lane], o.endY[lane] = q.current[1][lane], o.endZ[lane] = q.current[2][lane];
                    o.radius[lane] = q.radius[lane];
                    o.result[lane] = 0;
                }
            raycast->BatchParticleOverlap(packets, colliders3D.data(), uint32_t(colliders3D.size()));
            for (size_t g = 0; g < groups; ++g)
                for (int lane = 0; lane < 4; ++lane)
                    query[g].result[lane] |= packets[g].result[lane] != 0 ? 1u : 0u;
        }
    if (!colliders2D.empty())
        if (IPhysics2D* physics2D = GetIPhysics2D())
        {
            dynamic_array<ParticleTestBlock2D> blocks(kMemTempJobAlloc);
            blocks.resize_uninitialized(groups);
            for (size_t g = 0; g < groups; ++g)
                for (int lane = 0; lane < 4; ++lane)
                {
                    ParticleTestBlock2D& b = blocks[g];
                    const TriggerQueryGroup& q = query[g];
                    b.index[lane] = q.index[lane];
                    b.ax[lane] = q.previous[0][lane], b.ay[lane] = q.previous[1][lane], b.az[lane] = q.previous[2][lane];
                    b.bx[lane] = q.current[0][lane], b.by[lane] = q.current[1][lane], b.bz[lane] = q.current[2][lane];
                    b.extra[lane] = 0;
                    b.result[lane] = 0;
                }
            physics2D->ParticleOverlapQuery(blocks.data(), int32_t(count), colliders2D.data(), int32_t(colliders2D.size()));
            for (size_t g = 0; g < groups; ++g)
                for (int lane = 0; lane < 4; ++lane)
                    query[g].result[lane] |= uint32_t(blocks[g].result[lane]) & 1u;
        }

    dynamic_array<uint8_t> isInside(kMemTempJobAlloc);
    isInside.resize_uninitialized(count);
    for (size_t k = 0; k < count; ++k)
        isInside[k] = uint8_t(query[k / 4].result[k % 4] & 1u);
    auto each = [&](bool wantInside, auto act) {
        for (size_t k = 0; k < count; ++k)
            if ((isInside[k] != 0) == wantInside)
                act(first + k);
    };
    if (inside == kTriggerCallback)
        each(true, [&](size_t i) { RaiseEvent(data, p, kTriggerListInside, i); });
    if (outside == kTriggerCallback)
        each(false, [&](size_t i) { RaiseEvent(data, p, kTriggerListOutside, i); });
    if (enter == kTriggerCallback)
        each(true, [&](size_t i) {
            if (!p.triggerFlags.Get(i))
                RaiseEvent(data, p, kTriggerListEnter, i);
        });
    if (exit == kTriggerCallback)
        each(false, [&](size_t i) {
            if (p.triggerFlags.Get(i))
                RaiseEvent(data, p, kTriggerListExit, i);
        });
    if (exit == kTriggerKill)
        each(false, [&](size_t i) {
            if (p.triggerFlags.Get(i))
            {
                KillParticle(p, i);
                RaiseEvent(data, p, -1, i);
            }
        });
    if (keepsState)
        for (size_t k = 0; k < count; ++k)
            p.triggerFlags.Set(first + k, isInside[k] != 0);
    if (inside == kTriggerKill || enter == kTriggerKill)
        each(true, [&](size_t i) {
            KillParticle(p, i);
            RaiseEvent(data, p, -1, i);
        });
    if (outside == kTriggerKill)
        each(false, [&](size_t i) {
            KillParticle(p, i);
            RaiseEvent(data, p, -1, i);
        });
}
