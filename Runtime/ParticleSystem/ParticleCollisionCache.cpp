#include "Runtime/ParticleSystem/CollisionVoxelCache.h"
#include <cmath>
#include <cstring>
#include "Runtime/Utilities/CityHash.h"

namespace
{
// floor(v) as a signed 32-bit cell index; NaN and values beyond the range
// (a zero or tiny voxel size, a particle far away) land in the end cells
// instead of an undefined conversion.
int32_t CellIndex(float v)
{
    float f = std::floor(v);
    if (!(f == f))
        return 0;
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (f < -2147483648.0f)
        return INT32_MIN;
    return int32_t(f);
}
} // namespace

uint32_t CollisionVoxelCache::DirectionCode(const Vector3f& d)
{
    float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return d.y > 0.0f ? 2 : 3;
    return d.z > 0.0f ? 4 : 5;
}

uint64_t CollisionVoxelCache::MakeKey(const Vector3f& position, const Vector3f& direction, float voxelSize)
{
    int32_t cell[3] = {
        CellIndex(position.x / voxelSize),
        CellIndex(position.y / (4.0f * voxelSize)),
        CellIndex(position.z / voxelSize),
    };
    uint8_t bytes[12];
    std::memcpy(bytes, cell, sizeof(bytes));
    return CityHash64(bytes, sizeof(bytes)) ^ DirectionCode(direction);
}

bool CollisionVoxelCache::Store(const Vector3f& position, const Vector3f& direction, const Vector3f& first, const Vector3f& second,
                                int32_t firstValue, int32_t secondValue, float voxelSize)
{
    m_Map[MakeKey(position, direction, voxelSize)] = Entry{first, second, firstValue, secondValue};
    return true;
}

bool CollisionVoxelCache::Lookup(const Vector3f& position, const Vector3f& direction, Vector3f& first, Vector3f& second,
                                 int32_t& firstValue, int32_t& secondValue, float voxelSize) const
{
    auto it = m_Map.find(MakeKey(position, direction, voxelSize));
    if (it == m_Map.end())
        return false;
    first = it->second.first;
    second = it->second.second;
    firstValue = it->second.firstValue;
    secondValue = it->second.secondValue;
    return true;
}
