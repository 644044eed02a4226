#include "Runtime/Camera/Shadows/LightShadowCache.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Memory/MemoryMacros.h"

LightShadowCache* LightShadowCache::Create() { return VX_NEW(LightShadowCache, kMemShadow); }

CachedLightShadow* LightShadowCache::Find(LightShadowCache& cache, int32_t lightInstanceID)
{
    auto it = cache.m_Entries.find(lightInstanceID);
    return it != cache.m_Entries.end() ? &it->second : nullptr;
}

void LightShadowCache::Insert(LightShadowCache& cache, const CachedLightShadow& shadow, int32_t lightInstanceID)
{
    cache.m_Entries.emplace(lightInstanceID, shadow);
}

void LightShadowCache::Clear(LightShadowCache& cache)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    for (Entry& entry : cache.m_Entries)
        if (entry.second.shadowMap != nullptr && pool != nullptr)
            pool->GetTextures().ReleaseTempBuffer(entry.second.shadowMap);
    cache.m_Entries.clear();
}

void LightShadowCache::Destroy(LightShadowCache* cache)
{
    if (cache != nullptr)
        VX_DELETE(cache, kMemShadow);
}
