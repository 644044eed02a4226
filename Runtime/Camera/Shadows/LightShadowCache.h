#pragma once
// A camera's shadow maps of the current render, by light instance ID: the first pass that
// renders a light's map stores it, later passes of the same render reuse it, and the end of
// the render gives every map back to the temporary pool.
#include <cstdint>
#include <map>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/LabelledSTLAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

class RenderTexture;

struct CachedLightShadow
{
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow[4] = {};
    float splitDistances[5] = {};
    Vector4f splitSpheres[4] = {};
    int32_t cascadeCount = 0;
};

class LightShadowCache
{
public:
    static LightShadowCache* Create();
    static CachedLightShadow* Find(LightShadowCache& cache, int32_t lightInstanceID);
    // An ID already stored keeps its first entry.
    static void Insert(LightShadowCache& cache, const CachedLightShadow& shadow, int32_t lightInstanceID);
    // Gives every stored map back to the temporary pool, in ascending ID order, and empties it.
    static void Clear(LightShadowCache& cache);
    // Frees the entries and the cache; the maps were given back by the last Clear.
    static void Destroy(LightShadowCache* cache);

    size_t size() const { return m_Entries.size(); }

private:
    typedef std::pair<const int32_t, CachedLightShadow> Entry;
    std::map<int32_t, CachedLightShadow, std::less<int32_t>, LabelledSTLAllocator<Entry, kMemShadowId>> m_Entries;
};
