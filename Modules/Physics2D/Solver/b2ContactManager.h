#pragma once
// Turns broad-phase pairs into contacts, runs the narrow phase over them and
// destroys contacts that stopped overlapping or got filtered out.
#include "Modules/Physics2D/Solver/b2BroadPhase.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Runtime/Utilities/DynamicArray.h"

class b2ContactFilter;
class b2ContactListener;
class b2BlockAllocator;

class b2ContactManager
{
public:
    b2ContactManager();

    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    // Whether the pair would make a contact: two bodies, none yet, both filters
    // agreeing. Only reads, so jobs may ask at the same time.
    bool AcceptsPair(b2FixtureProxy* proxyA, b2FixtureProxy* proxyB);
    static bool HasContact(const b2FixtureProxy* proxyA, const b2FixtureProxy* proxyB);
    void CreateContact(b2FixtureProxy* proxyA, b2FixtureProxy* proxyB);
    void FindNewContacts();
    void Collide(dynamic_array<b2Contact*>& contacts);
    void Destroy(b2Contact* contact);

    b2BroadPhase m_broadPhase;
    b2Contact* m_contactList;
    b2ContactFilter* m_contactFilter;
    b2ContactListener* m_contactListener;
    b2BlockAllocator* m_allocator;
    dynamic_array<b2Contact*> m_contacts;
    dynamic_array<b2Contact*> m_continuousContacts;
    // Contacts with a sensor fixture: the step's trigger pass has nothing to do without one.
    int32_t m_sensorContactCount = 0;

    int32_t GetContactCount() const { return int32_t(m_contacts.size() + m_continuousContacts.size()); }
};
