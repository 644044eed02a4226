#include "Runtime/ParticleSystem/ParticleCollisionCache.h"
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

uint32_t ParticleCollisionCache::DirectionCode(const Vector3f& d)
{
    float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return d.y > 0.0f ? 2 : 3;
    return d.z > 0.0f ? 4 : 5;
}

uint64_t ParticleCollisionCache::MakeKey(const Vector3f& position, const Vector3f& motion, float voxelSize)
{
    int32_t cell[3] = {
        CellIndex(position.x / voxelSize),
        CellIndex(position.y / (4.0f * voxelSize)),
        CellIndex(position.z / voxelSize),
    };
    uint8_t bytes[12];
    std::memcpy(bytes, cell, sizeof(bytes));
    return CityHash64(bytes, sizeof(bytes)) ^ DirectionCode(motion);
}

void ParticleCollisionCache::Store(const Vector3f& position, const Vector3f& motion, const Entry& entry, float voxelSize)
{
    m_Map[MakeKey(position, motion, voxelSize)] = entry;
}

const ParticleCollisionCache::Entry* ParticleCollisionCache::Find(const Vector3f& position, const Vector3f& motion, float voxelSize) const
{
    auto it = m_Map.find(MakeKey(position, motion, voxelSize));
    return it != m_Map.end() ? &it->second : nullptr;
}
