#include "Modules/Physics2D/Solver/b2BroadPhase.h"

b2BroadPhase::b2BroadPhase()
    : m_proxyCount(0), m_pairBuffer(kMemPhysics2D), m_moveBuffer(kMemPhysics2D), m_queryProxyId(b2_nullNode)
{
    m_pairBuffer.reserve(256);
    m_moveBuffer.reserve(128);
}

int32_t b2BroadPhase::CreateProxy(const b2AABB& aabb, void* userData)
{
    int32_t proxyId = m_tree.CreateProxy(aabb, userData);
    ++m_proxyCount;
    m_moveBuffer.push_back(proxyId);
    return proxyId;
}

void b2BroadPhase::DestroyProxy(int32_t proxyId)
{
    for (size_t i = 0; i < m_moveBuffer.size();)
    {
        if (m_moveBuffer[i] == proxyId)
        {
            m_moveBuffer[i] = m_moveBuffer[m_moveBuffer.size() - 1];
            m_moveBuffer.pop_back();
        }
        else
        {
            ++i;
        }
    }
    --m_proxyCount;
    m_tree.DestroyProxy(proxyId);
}

void b2BroadPhase::MoveProxy(int32_t proxyId, const b2AABB& aabb, b2Vec2 displacement)
{
    if (m_tree.MoveProxy(proxyId, aabb, displacement))
        m_moveBuffer.push_back(proxyId);
}

bool b2BroadPhase::QueryCallback(int32_t proxyId)
{
    if (proxyId == m_queryProxyId)
        return true;
    b2Pair pair;
    pair.proxyIdA = proxyId < m_queryProxyId ? proxyId : m_queryProxyId;
    pair.proxyIdB = proxyId < m_queryProxyId ? m_queryProxyId : proxyId;
    m_pairBuffer.push_back(pair);
    return true;
}
