#include "Modules/Physics2D/Solver/b2ContactManager.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"

namespace
{
void SwapRemove(dynamic_array<b2Contact*>& contacts, b2Contact* c)
{
    int32_t index = c->m_listIndex;
    b2Contact* last = contacts[contacts.size() - 1];
    contacts[size_t(index)] = last;
    last->m_listIndex = index;
    contacts.pop_back();
    c->m_listIndex = -1;
}

void Unlink(b2Body* body, b2ContactEdge* node)
{
    if (node->prev)
        node->prev->next = node->next;
    if (node->next)
        node->next->prev = node->prev;
    if (node == body->m_contactList)
        body->m_contactList = node->next;
}
}

b2ContactManager::b2ContactManager()
    : m_contactList(nullptr),
      m_contactFilter(b2GetDefaultContactFilter()),
      m_contactListener(b2GetDefaultContactListener()),
      m_allocator(nullptr),
      m_contacts(kMemPhysics2D),
      m_continuousContacts(kMemPhysics2D)
{
    m_contacts.reserve(1024);
    m_continuousContacts.reserve(1024);
}

void b2ContactManager::Destroy(b2Contact* c)
{
    b2Fixture* fixtureA = c->GetFixtureA();
    b2Fixture* fixtureB = c->GetFixtureB();
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    if (m_contactListener && c->IsTouching())
        m_contactListener->EndContact(c);

    if (c->m_prev)
        c->m_prev->m_next = c->m_next;
    if (c->m_next)
        c->m_next->m_prev = c->m_prev;
    if (c == m_contactList)
        m_contactList = c->m_next;

    SwapRemove((c->m_flags & b2Contact::e_continuousFlag) ? m_continuousContacts : m_contacts, c);
    if (fixtureA->IsSensor() || fixtureB->IsSensor())
        --m_sensorContactCount;

    Unlink(bodyA, &c->m_nodeA);
    Unlink(bodyB, &c->m_nodeB);

    b2Contact::Destroy(c, m_allocator);
}

void b2ContactManager::Collide(dynamic_array<b2Contact*>& contacts)
{
    size_t i = 0;
    while (i < contacts.size())
    {
        b2Contact* c = contacts[i];
        b2Fixture* fixtureA = c->GetFixtureA();
        b2Fixture* fixtureB = c->GetFixtureB();
        int32_t indexA = c->GetChildIndexA();
        int32_t indexB = c->GetChildIndexB();
        b2Body* bodyA = fixtureA->GetBody();
        b2Body* bodyB = fixtureB->GetBody();

        if (c->m_flags & b2Contact::e_filterFlag)
        {
            if (!bodyB->ShouldCollide(bodyA) || (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB)))
            {
                Destroy(c);
                continue;
            }
            c->m_flags &= ~uint32_t(b2Contact::e_filterFlag);
        }

        bool activeA = bodyA->IsAwake() && bodyA->m_type != b2_staticBody;
        bool activeB = bodyB->IsAwake() && bodyB->m_type != b2_staticBody;
        if (!activeA && !activeB)
        {
            ++i;
            continue;
        }

        int32_t proxyIdA = fixtureA->m_proxies[indexA].proxyId;
        int32_t proxyIdB = fixtureB->m_proxies[indexB].proxyId;
        if (!m_broadPhase.TestOverlap(proxyIdA, proxyIdB))
        {
            Destroy(c);
            continue;
        }

        c->Update(m_contactListener);
        ++i;
    }
}

void b2ContactManager::FindNewContacts()
{
    m_broadPhase.UpdatePairs(this);
}

void b2ContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    b2FixtureProxy* proxyA = static_cast<b2FixtureProxy*>(proxyUserDataA);
    b2FixtureProxy* proxyB = static_cast<b2FixtureProxy*>(proxyUserDataB);
    if (AcceptsPair(proxyA, proxyB))
        CreateContact(proxyA, proxyB);
}

bool b2ContactManager::HasContact(const b2FixtureProxy* proxyA, const b2FixtureProxy* proxyB)
{
    const b2Fixture* fixtureA = proxyA->fixture;
    const b2Fixture* fixtureB = proxyB->fixture;
    int32_t indexA = proxyA->childIndex;
    int32_t indexB = proxyB->childIndex;
    const b2Body* bodyA = fixtureA->GetBody();
    for (b2ContactEdge* edge = fixtureB->GetBody()->GetContactList(); edge; edge = edge->next)
    {
        if (edge->other != bodyA)
            continue;
        b2Fixture* fA = edge->contact->GetFixtureA();
        b2Fixture* fB = edge->contact->GetFixtureB();
        int32_t iA = edge->contact->GetChildIndexA();
        int32_t iB = edge->contact->GetChildIndexB();
        if (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB)
            return true;
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA)
            return true;
    }
    return false;
}

bool b2ContactManager::AcceptsPair(b2FixtureProxy* proxyA, b2FixtureProxy* proxyB)
{
    b2Fixture* fixtureA = proxyA->fixture;
    b2Fixture* fixtureB = proxyB->fixture;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    if (bodyA == bodyB || HasContact(proxyA, proxyB))
        return false;
    if (!bodyB->ShouldCollide(bodyA))
        return false;
    return !m_contactFilter || m_contactFilter->ShouldCollide(fixtureA, fixtureB);
}

void b2ContactManager::CreateContact(b2FixtureProxy* proxyA, b2FixtureProxy* proxyB)
{
    b2Fixture* fixtureA = proxyA->fixture;
    b2Fixture* fixtureB = proxyB->fixture;
    int32_t indexA = proxyA->childIndex;
    int32_t indexB = proxyB->childIndex;
    b2Contact* c = b2Contact::Create(fixtureA, indexA, fixtureB, indexB, m_allocator);
    if (!c)
        return;

    // The pair class may have swapped the fixtures.
    fixtureA = c->GetFixtureA();
    fixtureB = c->GetFixtureB();
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    bool sensorA = fixtureA->IsSensor();
    bool sensorB = fixtureB->IsSensor();
    bool continuous = !sensorA && !sensorB && (bodyA->IsBullet() || bodyB->IsBullet());
    if (sensorA || sensorB)
        ++m_sensorContactCount;
    dynamic_array<b2Contact*>& contacts = continuous ? m_continuousContacts : m_contacts;
    if (continuous)
        c->m_flags |= b2Contact::e_continuousFlag;
    c->m_listIndex = int32_t(contacts.size());
    contacts.push_back(c);

    c->m_prev = nullptr;
    c->m_next = m_contactList;
    if (m_contactList)
        m_contactList->m_prev = c;
    m_contactList = c;

    c->m_nodeA.contact = c;
    c->m_nodeA.other = bodyB;
    c->m_nodeA.prev = nullptr;
    c->m_nodeA.next = bodyA->m_contactList;
    if (bodyA->m_contactList)
        bodyA->m_contactList->prev = &c->m_nodeA;
    bodyA->m_contactList = &c->m_nodeA;

    c->m_nodeB.contact = c;
    c->m_nodeB.other = bodyA;
    c->m_nodeB.prev = nullptr;
    c->m_nodeB.next = bodyB->m_contactList;
    if (bodyB->m_contactList)
        bodyB->m_contactList->prev = &c->m_nodeB;
    bodyB->m_contactList = &c->m_nodeB;

    // A sensor wakes bodies only when it sits on a static body; start-asleep bodies are left alone.
    bool wake = (!sensorA && !sensorB) || (sensorA && bodyA->m_type == b2_staticBody) || (sensorB && bodyB->m_type == b2_staticBody);
    if (wake)
    {
        if ((bodyA->m_flags & b2Body::e_startAsleepFlag) == 0)
            bodyA->Wake();
        if ((bodyB->m_flags & b2Body::e_startAsleepFlag) == 0)
            bodyB->Wake();
    }
}
