#pragma once
// Reduced-quality particle collision: the result of one world query per cell of
// space and direction of travel, reused for every particle in that cell.
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/HashMap.h"

class CollisionVoxelCache
{
public:
    struct Entry
    {
        Vector3f first; // the collision module keeps a unit normal here
        Vector3f second;
        int32_t firstValue;
        int32_t secondValue;
    };

    explicit CollisionVoxelCache(MemLabelId label = kMemParticles) : m_Map(label) {}

    bool Store(const Vector3f& position, const Vector3f& direction, const Vector3f& first, const Vector3f& second,
               int32_t firstValue, int32_t secondValue, float voxelSize);
    bool Lookup(const Vector3f& position, const Vector3f& direction, Vector3f& first, Vector3f& second,
                int32_t& firstValue, int32_t& secondValue, float voxelSize) const;

    // Cell key: CityHash64 of the floored cell coordinates (y cells four times
    // taller), exclusive-or the dominant-axis direction code 0..5.
    static uint64_t MakeKey(const Vector3f& position, const Vector3f& direction, float voxelSize);
    static uint32_t DirectionCode(const Vector3f& direction);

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
