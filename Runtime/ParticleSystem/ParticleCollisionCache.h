#pragma once
// Reduced-quality particle collision: the result of one world query per voxel of
// space and direction of travel, reused for every particle in that voxel.
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/HashMap.h"

class ParticleCollisionCache
{
public:
    struct Entry
    {
        Vector3f normal;  // unit
        Vector3f contact; // the contact centre
        int32_t colliderID;
        int32_t bodyID;
    };

    explicit ParticleCollisionCache(MemLabelId label = kMemParticles) : m_Map(label) {}

    // A key already present takes the new entry.
    void Store(const Vector3f& position, const Vector3f& motion, const Entry& entry, float voxelSize);
    // Null when the voxel and direction have no entry.
    const Entry* Find(const Vector3f& position, const Vector3f& motion, float voxelSize) const;

    // Cell key: CityHash64 of the floored cell coordinates (y cells four times
    // taller), exclusive-or the dominant-axis direction code 0..5.
    static uint64_t MakeKey(const Vector3f& position, const Vector3f& motion, float voxelSize);
    static uint32_t DirectionCode(const Vector3f& motion);

    size_t size() const { return m_Map.size(); }
    size_t bucket_count() const { return m_Map.bucket_count(); }
    void clear() { m_Map.clear(); }

private:
    struct KeyHash
    {
        uint32_t operator()(uint64_t key) const { return uint32_t(key >> 32); }
    };
    core::hash_map<uint64_t, Entry, KeyHash> m_Map;
};
