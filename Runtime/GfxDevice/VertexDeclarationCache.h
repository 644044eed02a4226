#pragma once
// VertexDeclaration: the device object that says how a draw's vertex channels lie in its
// streams; VertexDeclarationCache: the per-device cache that makes one per distinct channel
// layout and hands it out again. With one thread driving the device it is a plain ordered
// map; when graphics work runs on several threads it is a double cache whose hits take no lock.
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

class VertexDeclaration
{
public:
    // streamUsed[s]: some present channel of the layout lives in stream s.
    explicit VertexDeclaration(const VertexChannelsInfo& layout);
    virtual ~VertexDeclaration() = default;

    bool streamUsed[4] = {};
    // Set by a back end whose layout reads channels no stream holds: draws then bind the
    // default channel buffer as a second stream.
    bool usesDefaultChannels = false;
};

struct VertexChannelsInfoHash
{
    size_t operator()(const VertexChannelsInfo& key) const;
};
struct VertexChannelsInfoEqual
{
    bool operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const { return a == b; }
};
// Two records of `words` 64-bit words, compared as unsigned numbers from the last word.
bool LessByWordsFromLast(const void* a, const void* b, size_t words);
// The layout as seven 64-bit words, compared from the last.
struct VertexChannelsInfoLess
{
    bool operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const;
};

class VertexDeclarationCache
{
public:
    // Threading modes 2 to 5 may look up from several threads at once.
    explicit VertexDeclarationCache(GfxThreadingMode mode = GetGfxThreadingMode());
    virtual ~VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // The back end's declaration for the layout, made on first use.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout);
    // Forgets every entry; the declarations are the back end's to destroy.
    void ClearVertexDeclarationCache();

    bool UsesDoubleCache() const { return m_UseDoubleCache; }
    size_t MapSize() const { return m_Map.size(); }
    const GfxDoubleCache<VertexChannelsInfo, VertexDeclaration, VertexChannelsInfoHash, VertexChannelsInfoEqual>& DoubleCache() const { return m_DoubleCache; }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    std::map<VertexChannelsInfo, VertexDeclaration*, VertexChannelsInfoLess, LabelledSTLAllocator<std::pair<const VertexChannelsInfo, VertexDeclaration*>, kMemVertexDataId>> m_Map;
    bool m_UseDoubleCache;
    GfxDoubleCache<VertexChannelsInfo, VertexDeclaration, VertexChannelsInfoHash, VertexChannelsInfoEqual> m_DoubleCache;
};

// A back end's cache of one declaration class that destroys the declarations it made: the base
// cache forgets its entries without destroying them.
template <class Declaration>
class OwningVertexDeclarationCache : public VertexDeclarationCache
{
public:
    using VertexDeclarationCache::VertexDeclarationCache;
    ~OwningVertexDeclarationCache() override
    {
        ClearVertexDeclarationCache();
        for (VertexDeclaration* declaration : m_Made)
            VX_DELETE(declaration, kMemGfxDevice);
    }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) override
    {
        VertexDeclaration* made = VX_NEW(Declaration, kMemGfxDevice, layout);
        std::lock_guard<std::mutex> lock(m_MadeLock);
        m_Made.push_back(made);
        return made;
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        {
            std::lock_guard<std::mutex> lock(m_MadeLock);
            m_Made.erase(std::remove(m_Made.begin(), m_Made.end(), declaration), m_Made.end());
        }
        VX_DELETE(declaration, kMemGfxDevice);
    }

private:
    std::mutex m_MadeLock;
    std::vector<VertexDeclaration*> m_Made;
};
