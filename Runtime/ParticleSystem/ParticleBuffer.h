#pragma once
// The particle store of one system in structure-of-arrays form: a fixed core of columns and
// optional ones switched on when a module needs them, per-frame collision and trigger lists,
// trail rings, and the flat ParticleRecord that scripting, emission and rendering exchange.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/Utilities/DynamicArray.h"

class GameObject;
struct ParticleSystemModuleSet;

typedef dynamic_array<float, 16> ParticleFloats;
typedef dynamic_array<uint32_t, 16> ParticleWords;

struct ParticleRecord
{
    enum Flags : uint32_t
    {
        kSize3D = 1,
        kRotation3D = 2,
    };
    float position[3];
    float velocity[3];
    float animatedVelocity[3];
    float emitterVelocity[3];
    float rotationAxis[3];
    float rotation[3];
    float angularVelocity[3];
    float size[3];
    uint32_t color;
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float emitAccumulator[2];
    uint32_t flags;
};
static_assert(sizeof(ParticleRecord) == 124, "31 four-byte fields");

struct ParticleCollisionEvent
{
    float intersection[3];
    float normal[3];
    float velocity[3];
    int32_t colliderInstanceID;
    int32_t messageTargetID;
};
static_assert(sizeof(ParticleCollisionEvent) == 44, "the stored event");

struct TrailPoint
{
    float values[4];
};
static_assert(sizeof(TrailPoint) == 16, "a trail point");

// One bit per particle in 32-bit words.
struct ParticleBits
{
    dynamic_array<uint32_t> words;
    size_t bitCount = 0;

    explicit ParticleBits(MemLabelId label) : words(label) {}
    void Grow(size_t bits);
    void Free();
    bool Get(size_t i) const { return i < bitCount && (words[i >> 5] >> (i & 31) & 1u) != 0; }
    void Set(size_t i, bool on);
};

// Each particle's ring of trail points: capacity x ring length points, three counters each.
struct TrailHistory
{
    static constexpr uint64_t kDefaultRingLength = 4;

    explicit TrailHistory(MemLabelId label) : points(label), writeIndex(label), start(label), count(label) {}
    void Reserve(size_t capacity, uint64_t length);
    void ResetSlots(size_t from, size_t to);
    void MoveParticle(size_t destination, size_t source);
    TrailPoint* Ring(size_t particle) { return points.data() + particle * ringLength; }

    dynamic_array<TrailPoint, 16> points;
    uint64_t ringLength = 0;
    size_t capacity = 0;
    dynamic_array<uint64_t> writeIndex;
    dynamic_array<uint64_t> start;
    dynamic_array<uint64_t> count;
};

// Death sub-emitters of a killed particle; null while nothing listens.
struct ParticleKillContext
{
    void (*triggerDeathSubEmitters)(void* user, size_t slot) = nullptr;
    void* user = nullptr;
};

class ParticleBuffer
{
public:
    explicit ParticleBuffer(MemLabelId label);

    size_t GetParticleCount() const { return m_Count; }
    size_t GetCapacity() const { return m_Capacity; }

    void Resize(size_t count);
    void Reserve(size_t capacity);
    void MoveParticle(size_t destination, size_t source);
    void KillParticle(const ParticleKillContext* context, size_t slot, size_t& count);
    void CopyToArray(ParticleRecord* records, size_t count, size_t first) const;
    void CopyFromArray(const ParticleRecord* records, size_t count, size_t first);

    void EnableRotationAxis();
    void EnableAngularVelocity();
    void EnableCurrentSize();
    void EnableRotation3D();
    void EnableSize3D();
    void EnableEmitterVelocityAtBirth();
    void EnableNoiseSum();
    void EnableNoiseImpulse();
    void EnableSpeedModifier();
    void EnableLightFlags();
    void EnableTrailHistory();
    void EnableRibbonGroup();
    void EnableCustomData(int stream);
    void SetEmitAccumulatorCount(int count);
    // Clearing these keeps their arrays, as the stream set-up expects.
    void DisableRotation3D() { hasRotation3D = 0; }
    void DisableSize3D() { hasSize3D = 0; }
    void DisableTrailHistory() { hasTrailHistory = 0; }

    void SetCollisionEventsEnabled(uint8_t flag);
    void SetTriggerFlagsEnabled(bool on);
    void AddCollisionEvent(const ParticleCollisionEvent& event);
    void ClearCollisionEvents() { collisionEvents.clear(); }
    void ClearTriggerLists();
    void SortCollisionEvents();
    void SendCollisionMessages(GameObject& system);
    void SendTriggerMessage(GameObject& system);

    // Outside readers hold a reference while they read; the last release frees the buffer.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    bool Release(); // true when this was the last reference
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    // The module block of a system destroyed while readers still held the buffer: the readers
    // read it too, so the last release frees it.
    ParticleSystemModuleSet* orphanedModules = nullptr;

    ParticleCurveInputs GetCurveInputs() const;

    MemLabelId label;
    ParticleFloats position[3], velocity[3], animatedVelocity[3];
    ParticleFloats emitterVelocity[3], rotationAxis[3];
    ParticleFloats rotation[3];        // [2] z always; x, y with 3D rotation
    ParticleFloats angularVelocity[3]; // [2] z; x, y with 3D rotation
    ParticleFloats size[3];            // x always; y, z with 3D size
    ParticleFloats currentSize[3];
    ParticleWords color;
    ParticleWords randomSeed;
    ParticleWords ribbonGroup;
    ParticleFloats agePercent;
    ParticleFloats invStartLifetime;
    ParticleFloats noiseSum[3], noiseImpulse[3];
    ParticleFloats speedModifier;
    ParticleFloats emitAccumulator[2];
    ParticleFloats customData[2][4];
    ParticleBits lightFlags;
    ParticleBits triggerFlags;
    TrailHistory trails;
    dynamic_array<ParticleCollisionEvent> collisionEvents;
    // The trigger module's lists (inside, outside, enter, exit); its records are its own.
    dynamic_array<uint32_t> triggerLists[4];

    uint8_t hasRotationAxis = 0, hasAngularVelocity = 0, hasCurrentSize = 0, hasRotation3D = 0, hasSize3D = 0, hasEmitterVelocityAtBirth = 0,
            hasNoiseSum = 0, hasNoiseImpulse = 0, hasSpeedModifier = 0, hasLightFlags = 0, hasTrailHistory = 0, hasCustomData1 = 0,
            hasCustomData2 = 0, recordsCollisionEvents = 0, hasTriggerFlags = 0, hasRibbonGroup = 0;
    int32_t emitAccumulatorCount = 0;

private:
    template <class Visit>
    void ForEachKeptColumn(Visit visit);
    void SwitchOn(ParticleFloats& column, float fill);
    void SwitchOn(ParticleWords& column, uint32_t fill);

    size_t m_Count = 0;
    size_t m_Capacity = 0;
    std::atomic<int32_t> m_RefCount{1};
};

// Where ages of removed particles go: the float just above 100.
inline constexpr float kParticleKilledAge = 0x1.900002p+6f;
