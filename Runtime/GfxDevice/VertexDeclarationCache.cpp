#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstring>
#include "Runtime/Utilities/XXHash.h"

namespace
{
enum : uint32_t
{
    kVertexLayoutHashSeed = 0x8F37154Bu
};

VertexChannelsInfo FilledLayout(uint8_t byte)
{
    VertexChannelsInfo layout;
    std::memset(static_cast<void*>(&layout), byte, sizeof(layout));
    return layout;
}
} // namespace

VertexDeclaration::VertexDeclaration(const VertexChannelsInfo& layout)
{
    for (const VertexChannelsInfo::Channel& c : layout.channels)
        if ((c.stream | c.offset | c.format | c.dimension) != 0)
            streamUsed[c.stream & 3] = true;
}

size_t VertexChannelsInfoHash::operator()(const VertexChannelsInfo& key) const { return ComputeXXHash32(&key, sizeof(key), kVertexLayoutHashSeed); }

bool VertexChannelsInfoLess::operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const { return LessByWordsFromLast(&a, &b, 7); }

bool LessByWordsFromLast(const void* a, const void* b, size_t words)
{
    for (size_t i = words; i-- > 0;)
    {
        uint64_t wa, wb;
        std::memcpy(&wa, static_cast<const uint8_t*>(a) + i * 8, 8);
        std::memcpy(&wb, static_cast<const uint8_t*>(b) + i * 8, 8);
        if (wa != wb)
            return wa < wb;
    }
    return false;
}

VertexDeclarationCache::VertexDeclarationCache(GfxThreadingMode mode)
    : m_UseDoubleCache(mode >= kGfxThreadingModeThreaded && mode <= kGfxThreadingModeDirectJobs), m_DoubleCache(FilledLayout(0xFE), FilledLayout(0xFF))
{
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    if (m_UseDoubleCache)
        return m_DoubleCache.FindOrCreate(layout, [this](const VertexChannelsInfo& key) { return CreateVertexDeclaration(key); });
    auto it = m_Map.find(layout);
    if (it != m_Map.end())
        return it->second;
    VertexDeclaration* created = CreateVertexDeclaration(layout);
    m_Map.emplace(layout, created);
    return created;
}

void VertexDeclarationCache::ClearVertexDeclarationCache()
{
    m_DoubleCache.Clear();
    m_Map.clear();
}
