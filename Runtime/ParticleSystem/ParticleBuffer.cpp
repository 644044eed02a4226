#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"

// ---- bits and trails ----

void ParticleBits::Grow(size_t bits)
{
    if (bits <= bitCount)
        return;
    const size_t oldWords = words.size();
    words.resize_uninitialized((bits + 31) / 32);
    std::fill(words.begin() + oldWords, words.end(), 0u);
    // Bits past the old count in its last word may hold stale values from a shrink.
    for (size_t i = bitCount; i < std::min(bits, oldWords * 32); ++i)
        Set(i, false);
    bitCount = bits;
}

void ParticleBits::Free()
{
    words.clear();
    words.shrink_to_fit();
    bitCount = 0;
}

void ParticleBits::Set(size_t i, bool on)
{
    const uint32_t mask = 1u << (i & 31);
    words[i >> 5] = on ? (words[i >> 5] | mask) : (words[i >> 5] & ~mask);
}

void TrailHistory::ResetSlots(size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
    {
        writeIndex[i] = ringLength - 1;
        start[i] = 0;
        count[i] = 0;
    }
}

void TrailHistory::Reserve(size_t newCapacity, uint64_t length)
{
    length = std::max<uint64_t>(std::max<uint64_t>(length, kDefaultRingLength), ringLength);
    const bool grows = newCapacity > capacity;
    if (!grows && length == ringLength)
        return;
    const size_t oldCapacity = capacity;
    if (grows)
    {
        writeIndex.resize_uninitialized(newCapacity);
        start.resize_uninitialized(newCapacity);
        count.resize_uninitialized(newCapacity);
        for (size_t i = oldCapacity; i < newCapacity; ++i)
        {
            writeIndex[i] = length - 1;
            start[i] = count[i] = 0;
        }
        capacity = newCapacity;
    }
    dynamic_array<TrailPoint, 16> moved(points.get_memory_label());
    moved.resize_uninitialized(capacity * length);
    for (size_t p = 0; p < oldCapacity; ++p)
    {
        const uint64_t n = std::min(count[p], length);
        for (uint64_t k = 0; k < n; ++k)
            moved[p * length + k] = points[p * ringLength + (start[p] + k) % ringLength];
        count[p] = n;
        start[p] = 0;
        writeIndex[p] = (n - 1) % length;
    }
    points.swap(moved);
    ringLength = length;
}

void TrailHistory::MoveParticle(size_t d, size_t s)
{
    writeIndex[d] = writeIndex[s];
    start[d] = start[s];
    count[d] = count[s];
    for (uint64_t k = 0; k < count[s]; ++k)
    {
        const uint64_t at = (start[s] + k) % ringLength;
        points[d * ringLength + at] = points[s * ringLength + at];
    }
}

// ---- buffer ----

ParticleBuffer::ParticleBuffer(MemLabelId memoryLabel)
    : label(memoryLabel), color(memoryLabel), randomSeed(memoryLabel), ribbonGroup(memoryLabel), agePercent(memoryLabel), invStartLifetime(memoryLabel),
      speedModifier(memoryLabel), lightFlags(memoryLabel), triggerFlags(memoryLabel), trails(memoryLabel), collisionEvents(memoryLabel)
{
    for (ParticleFloats* group : {position, velocity, animatedVelocity, emitterVelocity, rotationAxis, rotation, angularVelocity, size, currentSize, noiseSum,
                                  noiseImpulse})
        for (int a = 0; a < 3; ++a)
            group[a] = ParticleFloats(memoryLabel);
    for (ParticleFloats& column : emitAccumulator)
        column = ParticleFloats(memoryLabel);
    for (auto& stream : customData)
        for (ParticleFloats& column : stream)
            column = ParticleFloats(memoryLabel);
    for (auto& list : triggerLists)
        list = dynamic_array<uint32_t>(memoryLabel);
}

template <class Visit>
void ParticleBuffer::ForEachKeptColumn(Visit visit)
{
    for (int a = 0; a < 3; ++a)
    {
        visit(position[a]);
        visit(velocity[a]);
        visit(animatedVelocity[a]);
    }
    for (int a = hasRotation3D ? 0 : 2; a < 3; ++a)
    {
        visit(rotation[a]);
        if (hasAngularVelocity)
            visit(angularVelocity[a]);
    }
    for (int a = 0; a < (hasSize3D ? 3 : 1); ++a)
    {
        visit(size[a]);
        if (hasCurrentSize)
            visit(currentSize[a]);
    }
    for (int a = 0; a < 3; ++a)
    {
        if (hasEmitterVelocityAtBirth)
            visit(emitterVelocity[a]);
        if (hasNoiseSum)
            visit(noiseSum[a]);
        if (hasNoiseImpulse)
            visit(noiseImpulse[a]);
        if (hasRotationAxis)
            visit(rotationAxis[a]);
    }
    if (hasSpeedModifier)
        visit(speedModifier);
    visit(color);
    visit(randomSeed);
    visit(agePercent);
    visit(invStartLifetime);
    for (int i = 0; i < emitAccumulatorCount; ++i)
        visit(emitAccumulator[i]);
    if (hasRibbonGroup)
        visit(ribbonGroup);
    for (int s = 0; s < 2; ++s)
        if (s == 0 ? hasCustomData1 : hasCustomData2)
            for (ParticleFloats& column : customData[s])
                visit(column);
}

void ParticleBuffer::Resize(size_t n)
{
    if (n == m_Count)
        return;
    const size_t old = m_Count;
    ForEachKeptColumn([&](auto& column) { column.resize_uninitialized(n); });
    for (int s = 0; s < 2; ++s)
        if (s == 0 ? hasCustomData1 : hasCustomData2)
            for (ParticleFloats& column : customData[s])
                if (n > old)
                    std::fill(column.begin() + old, column.end(), 0.0f);
    if (hasLightFlags)
        lightFlags.Grow(n);
    if (hasTriggerFlags)
        triggerFlags.Grow(n);
    if (hasTrailHistory)
    {
        trails.Reserve(std::max(n, m_Capacity), trails.ringLength);
        trails.ResetSlots(old, n);
    }
    m_Count = n;
    m_Capacity = std::max(m_Capacity, n);
}

void ParticleBuffer::Reserve(size_t c)
{
    if (c <= m_Capacity)
        return;
    ForEachKeptColumn([&](auto& column) { column.reserve(c); });
    if (hasLightFlags)
        lightFlags.Grow(c);
    if (hasTriggerFlags)
        triggerFlags.Grow(c);
    if (hasTrailHistory)
        trails.Reserve(c, TrailHistory::kDefaultRingLength);
    m_Capacity = c;
}

void ParticleBuffer::SwitchOn(ParticleFloats& column, float fill)
{
    column.reserve(m_Capacity);
    column.resize_uninitialized(m_Count);
    const size_t filled = std::min((m_Count + 3) & ~size_t(3), column.capacity());
    std::fill(column.data(), column.data() + filled, fill);
}

void ParticleBuffer::SwitchOn(ParticleWords& column, uint32_t fill)
{
    column.reserve(m_Capacity);
    column.resize_uninitialized(m_Count);
    std::fill(column.data(), column.data() + std::min((m_Count + 3) & ~size_t(3), column.capacity()), fill);
}

void ParticleBuffer::EnableRotationAxis()
{
    if (hasRotationAxis)
        return;
    hasRotationAxis = 1;
    SwitchOn(rotationAxis[0], 0.0f);
    SwitchOn(rotationAxis[1], 1.0f);
    SwitchOn(rotationAxis[2], 0.0f);
}

void ParticleBuffer::EnableAngularVelocity()
{
    if (hasAngularVelocity)
        return;
    hasAngularVelocity = 1;
    for (int a = hasRotation3D ? 0 : 2; a < 3; ++a)
        SwitchOn(angularVelocity[a], 0.0f);
}

void ParticleBuffer::EnableCurrentSize()
{
    if (hasCurrentSize)
        return;
    hasCurrentSize = 1;
    for (int a = 0; a < (hasSize3D ? 3 : 1); ++a)
        SwitchOn(currentSize[a], 0.0f);
}

void ParticleBuffer::EnableRotation3D()
{
    if (hasRotation3D)
        return;
    hasRotation3D = 1;
    SwitchOn(rotation[0], 0.0f);
    SwitchOn(rotation[1], 0.0f);
    if (hasAngularVelocity)
    {
        SwitchOn(angularVelocity[0], 0.0f);
        SwitchOn(angularVelocity[1], 0.0f);
    }
}

void ParticleBuffer::EnableSize3D()
{
    if (hasSize3D)
        return;
    hasSize3D = 1;
    for (ParticleFloats* group : {size, currentSize})
    {
        if (group == currentSize && !hasCurrentSize)
            continue;
        for (int a = 1; a < 3; ++a)
        {
            SwitchOn(group[a], 0.0f);
            std::copy(group[0].begin(), group[0].end(), group[a].begin());
        }
    }
}

void ParticleBuffer::EnableEmitterVelocityAtBirth()
{
    if (hasEmitterVelocityAtBirth)
        return;
    hasEmitterVelocityAtBirth = 1;
    for (ParticleFloats& column : emitterVelocity)
        SwitchOn(column, 0.0f);
}

void ParticleBuffer::EnableNoiseSum()
{
    if (hasNoiseSum)
        return;
    hasNoiseSum = 1;
    for (ParticleFloats& column : noiseSum)
        SwitchOn(column, 0.0f);
}

void ParticleBuffer::EnableNoiseImpulse()
{
    if (hasNoiseImpulse)
        return;
    hasNoiseImpulse = 1;
    for (ParticleFloats& column : noiseImpulse)
        SwitchOn(column, 0.0f);
}

void ParticleBuffer::EnableSpeedModifier()
{
    if (hasSpeedModifier)
        return;
    hasSpeedModifier = 1;
    SwitchOn(speedModifier, 1.0f);
}

void ParticleBuffer::EnableLightFlags()
{
    if (hasLightFlags)
        return;
    hasLightFlags = 1;
    lightFlags.Grow(m_Capacity);
}

void ParticleBuffer::EnableTrailHistory()
{
    if (hasTrailHistory)
        return;
    hasTrailHistory = 1;
    trails.Reserve(m_Capacity, TrailHistory::kDefaultRingLength);
    // Points kept from before the trails were switched off are not this trail's.
    trails.ResetSlots(0, trails.capacity);
}

void ParticleBuffer::EnableRibbonGroup()
{
    if (hasRibbonGroup)
        return;
    hasRibbonGroup = 1;
    SwitchOn(ribbonGroup, 0u);
}

void ParticleBuffer::EnableCustomData(int stream)
{
    uint8_t& on = stream == 0 ? hasCustomData1 : hasCustomData2;
    if (on)
        return;
    on = 1;
    for (ParticleFloats& column : customData[stream])
        SwitchOn(column, 0.0f);
}

void ParticleBuffer::SetEmitAccumulatorCount(int n)
{
    n = std::clamp(n, 0, 2);
    for (int i = emitAccumulatorCount; i < n; ++i)
        SwitchOn(emitAccumulator[i], 0.0f);
    emitAccumulatorCount = n;
}

void ParticleBuffer::MoveParticle(size_t d, size_t s)
{
    ForEachKeptColumn([&](auto& column) { column[d] = column[s]; });
    if (hasLightFlags)
        lightFlags.Set(d, lightFlags.Get(s));
    if (hasTriggerFlags)
        triggerFlags.Set(d, triggerFlags.Get(s));
    if (hasTrailHistory)
        trails.MoveParticle(d, s);
}

void ParticleBuffer::KillParticle(const ParticleKillContext* context, size_t slot, size_t& count)
{
    if (context != nullptr && context->triggerDeathSubEmitters != nullptr)
        context->triggerDeathSubEmitters(context->user, slot);
    MoveParticle(slot, count - 1);
    --count;
}

void ParticleBuffer::CopyToArray(ParticleRecord* records, size_t n, size_t first) const
{
    for (size_t i = 0; i < n; ++i)
    {
        const size_t p = first + i;
        ParticleRecord& r = records[i];
        for (int a = 0; a < 3; ++a)
        {
            r.position[a] = position[a][p];
            r.velocity[a] = velocity[a][p];
            r.animatedVelocity[a] = animatedVelocity[a][p];
            r.emitterVelocity[a] = hasEmitterVelocityAtBirth ? emitterVelocity[a][p] : 0.0f;
            r.rotationAxis[a] = hasRotationAxis ? rotationAxis[a][p] : (a == 2 ? 1.0f : 0.0f);
            r.rotation[a] = (a == 2 || hasRotation3D) ? rotation[a][p] : 0.0f;
            if (hasAngularVelocity)
                r.angularVelocity[a] = (a == 2 || hasRotation3D) ? angularVelocity[a][p] : 0.0f;
            r.size[a] = size[hasSize3D ? a : 0][p];
        }
        r.color = color[p];
        r.randomSeed = randomSeed[p];
        const float lifetime = 1.0f / invStartLifetime[p];
        r.remainingLifetime = lifetime * (1.0f - agePercent[p] * 0.01f);
        r.startLifetime = lifetime;
        for (int k = 0; k < 2; ++k)
            r.emitAccumulator[k] = k < emitAccumulatorCount ? emitAccumulator[k][p] : 0.0f;
        r.flags = uint32_t(hasRotation3D) << 1 | uint32_t(hasSize3D);
    }
}

void ParticleBuffer::CopyFromArray(const ParticleRecord* records, size_t n, size_t first)
{
    for (size_t i = 0; i < n; ++i)
    {
        const size_t p = first + i;
        const ParticleRecord& r = records[i];
        for (int a = 0; a < 3; ++a)
        {
            position[a][p] = r.position[a];
            velocity[a][p] = r.velocity[a];
            animatedVelocity[a][p] = r.animatedVelocity[a];
            if (a == 2 || hasRotation3D)
            {
                rotation[a][p] = r.rotation[a];
                if (hasAngularVelocity)
                    angularVelocity[a][p] = r.angularVelocity[a];
            }
            if (hasRotationAxis)
                rotationAxis[a][p] = r.rotationAxis[a];
            if (hasEmitterVelocityAtBirth)
                emitterVelocity[a][p] = r.emitterVelocity[a];
            if (a == 0 || hasSize3D)
                size[a][p] = r.size[a];
        }
        color[p] = r.color;
        randomSeed[p] = r.randomSeed;
        const float start = r.startLifetime;
        if (start == 0.0f || std::isinf(start))
            agePercent[p] = 0.0f;
        else if (!(r.remainingLifetime > 0.0f))
            agePercent[p] = kParticleKilledAge;
        else
            agePercent[p] = (start - r.remainingLifetime) / start * 100.0f;
        invStartLifetime[p] = 1.0f / start;
        for (int k = 0; k < emitAccumulatorCount; ++k)
            emitAccumulator[k][p] = r.emitAccumulator[k];
        if (hasTriggerFlags)
            triggerFlags.Set(p, false);
    }
}

void ParticleBuffer::SetCollisionEventsEnabled(uint8_t flag)
{
    if (flag == recordsCollisionEvents)
        return;
    recordsCollisionEvents = flag;
    if ((flag & 1) == 0)
        collisionEvents.clear();
}

void ParticleBuffer::SetTriggerFlagsEnabled(bool on)
{
    if (on == (hasTriggerFlags != 0))
        return;
    hasTriggerFlags = on ? 1 : 0;
    triggerFlags.Free();
    if (on)
        triggerFlags.Grow(m_Count);
}

void ParticleBuffer::AddCollisionEvent(const ParticleCollisionEvent& event) { collisionEvents.push_back(event); }

void ParticleBuffer::ClearTriggerLists()
{
    for (auto& list : triggerLists)
        list.clear();
}

void ParticleBuffer::SortCollisionEvents()
{
    std::sort(collisionEvents.begin(), collisionEvents.end(),
              [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) { return a.messageTargetID < b.messageTargetID; });
}

void ParticleBuffer::SendCollisionMessages(GameObject& system)
{
    SortCollisionEvents();
    int32_t handled = 0;
    for (const ParticleCollisionEvent& event : collisionEvents)
    {
        if (event.messageTargetID == handled)
            continue;
        Object* target = Object::IDToPointer(event.messageTargetID);
        GameObject* other = nullptr;
        if (target != nullptr && target->GetRuntimeType()->IsDerivedFrom(GameObject::GetTypeStatic()))
            other = static_cast<GameObject*>(target);
        else if (target != nullptr && target->GetRuntimeType()->IsDerivedFrom(Vexal::Component::GetTypeStatic()))
            other = static_cast<Vexal::Component*>(target)->GetGameObjectPtr();
        if (other == nullptr)
            continue;
        MessageData toSystem = MessageData::ObjectData(other);
        system.SendMessageAny(kParticleCollisionEvent, toSystem);
        MessageData toOther = MessageData::ObjectData(&system);
        other->SendMessageAny(kParticleCollisionEvent, toOther);
        handled = event.messageTargetID;
    }
}

void ParticleBuffer::SendTriggerMessage(GameObject& system)
{
    MessageData none;
    system.SendMessageAny(kParticleTrigger, none);
    for (size_t i = 0; i < m_Count; ++i)
        agePercent[i] = std::min(agePercent[i], kParticleKilledAge);
}

bool ParticleBuffer::Release() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

ParticleCurveInputs ParticleBuffer::GetCurveInputs() const
{
    return ParticleCurveInputs{randomSeed.data(),
                               agePercent.data(),
                               invStartLifetime.data(),
                               {velocity[0].data(), velocity[1].data(), velocity[2].data()},
                               {animatedVelocity[0].data(), animatedVelocity[1].data(), animatedVelocity[2].data()}};
}
