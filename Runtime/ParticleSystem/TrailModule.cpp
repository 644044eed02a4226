// Trails in particle mode: each chosen particle records its positions, thinned by a distance
// and aged out after a share of its own lifetime; the geometry turns the rings into strips.
#include <algorithm>
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"

namespace
{
constexpr uint32_t kTrailLifetimeOffset = 884714267u; // 0x34BBAB1B
constexpr uint32_t kTrailRatioOffset = 2327835488u;   // 0x8ABFF360
} // namespace

TrailPointLifetime TrailModule::GetPointLifetime(const ParticleBuffer& p, size_t i) const
{
    float value = lifetime.Evaluate(p.agePercent[i] * kAgePercentToNormalized, ParticleRandomValue(p.randomSeed[i], kTrailLifetimeOffset));
    if (sizeAffectsLifetime)
    {
        const ParticleFloats* sizes = p.hasCurrentSize ? p.currentSize : p.size;
        float s = sizes[0][i];
        if (p.hasSize3D)
            s = std::max({s, sizes[1][i], sizes[2][i]});
        value *= s;
    }
    const float inverse = p.invStartLifetime[i];
    return TrailPointLifetime{value / inverse, inverse};
}

void TrailModule::Update(const ParticleSystemUpdateData& data, ParticleBuffer& p, size_t first, size_t end, float step)
{
    TrailHistory& trails = p.trails;
    if (clearRequest)
    {
        trails.ResetSlots(0, trails.capacity);
        clearRequest = false;
    }
    trailClock += step;
    const float clock = trailClock;
    const bool toWorld = worldSpace && data.state->moveWithTransform != 1;
    const Matrix4x4f& localToWorld = data.runtime->localToWorld;
    const float minDistance2 = minVertexDistance * minVertexDistance;
    end = std::min(end, p.GetParticleCount());
    for (size_t i = first; i < end; ++i)
    {
        if (trails.count[i] > 0)
        {
            const float life = GetPointLifetime(p, i).seconds;
            const TrailPoint* ring = trails.Ring(i);
            // The oldest point stays until the one after it expires: the geometry eases the
            // segment between them.
            while (trails.count[i] > 0)
            {
                const uint64_t judged = trails.count[i] == 1 ? trails.start[i] : (trails.start[i] + 1) % trails.ringLength;
                if (!(clock > life + ring[judged].values[3]))
                    break;
                trails.start[i] = (trails.start[i] + 1) % trails.ringLength;
                --trails.count[i];
            }
        }
        if (ratio == 0.0f || ParticleRandomValue(p.randomSeed[i], kTrailRatioOffset) > ratio || !(p.agePercent[i] < 100.0f))
            continue;
        Vector3f point(p.position[0][i], p.position[1][i], p.position[2][i]);
        if (toWorld)
            point = localToWorld.MultiplyPoint3(point);
        if (trails.count[i] > 0)
        {
            const float* newest = trails.Ring(i)[trails.writeIndex[i]].values;
            const float dx = point.x - newest[0], dy = point.y - newest[1], dz = point.z - newest[2];
            if (!(dx * dx + dy * dy + dz * dz > minDistance2))
                continue;
        }
        if (trails.count[i] == trails.ringLength)
            trails.Reserve(trails.capacity, trails.ringLength * 2);
        trails.writeIndex[i] = (trails.writeIndex[i] + 1) % trails.ringLength;
        float* slot = trails.Ring(i)[trails.writeIndex[i]].values;
        slot[0] = point.x;
        slot[1] = point.y;
        slot[2] = point.z;
        slot[3] = clock;
        ++trails.count[i];
    }
}
