#pragma once
// Broad-phase: proxies in a dynamic tree, a buffer of moved proxies, and the
// pairs those moves produce.
#include <algorithm>
#include "Modules/Physics2D/Solver/b2DynamicTree.h"
#include "Runtime/Utilities/DynamicArray.h"

struct b2Pair
{
    int32_t proxyIdA;
    int32_t proxyIdB;
};

inline bool operator<(const b2Pair& a, const b2Pair& b) { return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB); }
inline bool operator==(const b2Pair& a, const b2Pair& b) { return a.proxyIdA == b.proxyIdA && a.proxyIdB == b.proxyIdB; }

// A proxy whose box left its fat box, and how far its body moved.
struct b2ProxyMove
{
    int32_t proxyId;
    b2AABB aabb;
    b2Vec2 displacement;
};

class b2BroadPhase
{
public:
    b2BroadPhase();

    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    void MoveProxy(int32_t proxyId, const b2AABB& aabb, b2Vec2 displacement);
    void TouchProxy(int32_t proxyId) { m_moveBuffer.push_back(proxyId); }

    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_tree.GetFatAABB(proxyId); }
    void* GetUserData(int32_t proxyId) const { return m_tree.GetUserData(proxyId); }
    bool TestOverlap(int32_t proxyIdA, int32_t proxyIdB) const { return b2TestOverlap(m_tree.GetFatAABB(proxyIdA), m_tree.GetFatAABB(proxyIdB)); }
    int32_t GetProxyCount() const { return m_proxyCount; }
    int32_t GetMoveCount() const { return int32_t(m_moveBuffer.size()); }
    const dynamic_array<int32_t>& GetMoveBuffer() const { return m_moveBuffer; }
    void ClearMoveBuffer() { m_moveBuffer.resize_uninitialized(0); }
    bool FatAABBContains(int32_t proxyId, const b2AABB& aabb) const { return m_tree.GetFatAABB(proxyId).Contains(aabb); }
    // Appends (smaller id, larger id) for every other leaf overlapping the proxy's
    // fat box; only reads, so several jobs may ask at once.
    template <typename Pairs>
    void QueryPairs(int32_t proxyId, Pairs& pairs) const;
    const b2DynamicTree& GetTree() const { return m_tree; }

    // callback->AddPair(userDataA, userDataB) once per distinct overlapping pair.
    template <typename T>
    void UpdatePairs(T* callback);

    template <typename T>
    void Query(T* callback, const b2AABB& aabb) const { m_tree.Query(callback, aabb); }
    template <typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const { m_tree.RayCast(callback, input); }

    // Tree query hook while pairs are gathered.
    bool QueryCallback(int32_t proxyId);

private:
    b2DynamicTree m_tree;
    int32_t m_proxyCount;
    dynamic_array<b2Pair> m_pairBuffer;
    dynamic_array<int32_t> m_moveBuffer;
    int32_t m_queryProxyId;
};

template <typename Pairs>
void b2BroadPhase::QueryPairs(int32_t proxyId, Pairs& pairs) const
{
    struct Collector
    {
        bool QueryCallback(int32_t other)
        {
            if (other != proxyId)
                pairs->push_back(b2Pair{other < proxyId ? other : proxyId, other < proxyId ? proxyId : other});
            return true;
        }
        int32_t proxyId;
        Pairs* pairs;
    } collector{proxyId, &pairs};
    m_tree.Query(&collector, m_tree.GetFatAABB(proxyId));
}

template <typename T>
void b2BroadPhase::UpdatePairs(T* callback)
{
    m_pairBuffer.resize_uninitialized(0);
    for (size_t i = 0; i < m_moveBuffer.size(); ++i)
    {
        m_queryProxyId = m_moveBuffer[i];
        if (m_queryProxyId == b2_nullNode)
            continue;
        m_tree.Query(this, m_tree.GetFatAABB(m_queryProxyId));
    }
    m_moveBuffer.resize_uninitialized(0);

    std::sort(m_pairBuffer.begin(), m_pairBuffer.end());

    size_t i = 0;
    const size_t count = m_pairBuffer.size();
    while (i < count)
    {
        const b2Pair primary = m_pairBuffer[i];
        callback->AddPair(m_tree.GetUserData(primary.proxyIdA), m_tree.GetUserData(primary.proxyIdB));
        ++i;
        while (i < count && m_pairBuffer[i] == primary)
            ++i;
    }
}
