#pragma once
// A scene's contact bookkeeping: one record per touching collider pair, fed by the world's
// listener during the step and turned into the six collision and trigger messages after it.
// The contact filter that decides which fixture pairs may touch at all lives here too.
#include <cstdint>
#include <unordered_map>
#include "Modules/Physics2D/Solver/b2Math.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"
#include "Runtime/Utilities/DynamicArray.h"

class b2Contact;
class b2Fixture;
class Collider2D;
class Rigidbody2D;
struct PhysicsScene2D;

inline constexpr int kMaxContactSlots2D = 32;

enum ContactState2D : int32_t
{
    kContactEntered = 1,
    kContactExited = 2,
    kContactEnteredAndExited = 3,
    kContactStaying = 4,
};

struct ContactSlot2D
{
    bool enabled = false;
    // Whether the record's pair is heard as a collision, as dated by the handled-message
    // epoch and the handler generation it was taken at (epoch 0: not taken).
    bool heard = false;
    uint32_t heardEpoch = 0;
    uint32_t heardGeneration = 0;
    b2Contact* contact = nullptr;
    b2Fixture* fixtures[2] = {};
    int32_t childIndices[2] = {};
    int32_t stepStamp = 0;
    int32_t pointCount = 0;
    b2Vec2 normal;
    b2Vec2 points[2];
    b2Vec2 relativeVelocities[2];
    float separations[2] = {};
    float normalImpulses[2] = {};
    float tangentImpulses[2] = {};
};

// One collider pair in contact, colliders ordered by instance ID (lower first).
struct ContactRecord2D
{
    ContactSlot2D slots[kMaxContactSlots2D];
    int32_t slotCount = 0;
    int32_t state = kContactEntered;
    int32_t attachedCount = 0;
    Collider2D* colliders[2] = {};
    Rigidbody2D* rigidbodies[2] = {};
    Collider2D* receiving = nullptr; // set while a message is sent
    uint64_t key = 0;
    bool enabled = true;
    bool trigger = false;
    bool kept = false;
    bool swapped = false;

    // Everything but the slots, as a new record has it.
    void ResetHeader()
    {
        slotCount = 0;
        state = kContactEntered;
        attachedCount = 0;
        colliders[0] = colliders[1] = nullptr;
        rigidbodies[0] = rigidbodies[1] = nullptr;
        receiving = nullptr;
        key = 0;
        enabled = true;
        trigger = kept = swapped = false;
    }
    // The header and the slots in use.
    void CopyFrom(const ContactRecord2D& other)
    {
        for (int32_t i = 0; i < other.slotCount; ++i)
            slots[i] = other.slots[i];
        slotCount = other.slotCount;
        state = other.state;
        attachedCount = other.attachedCount;
        colliders[0] = other.colliders[0];
        colliders[1] = other.colliders[1];
        rigidbodies[0] = other.rigidbodies[0];
        rigidbodies[1] = other.rigidbodies[1];
        receiving = other.receiving;
        key = other.key;
        enabled = other.enabled;
        trigger = other.trigger;
        kept = other.kept;
        swapped = other.swapped;
    }
};

class PhysicsContacts2D
{
public:
    PhysicsContacts2D() = default;
    ~PhysicsContacts2D();
    PhysicsContacts2D(const PhysicsContacts2D&) = delete;
    PhysicsContacts2D& operator=(const PhysicsContacts2D&) = delete;

    void OnBeginContact(b2Contact& contact);
    void OnEndContact(b2Contact& contact);
    void OnPreSolve(b2Contact& contact);
    void OnPostSolve(b2Contact& contact, const b2ContactImpulse& impulse);

    // Advances every record (or only those of `only`) and, when `send`, sends their messages.
    void ReportContacts(Collider2D* only, bool send);
    void RemoveColliderContacts(Collider2D& collider);
    void KeepColliderContacts(Collider2D& collider);
    void WakeColliderContacts(Collider2D& collider);

    void IncrementStep() { ++m_Step; }
    int32_t GetStep() const { return m_Step; }
    size_t GetRecordCount() const { return m_Records.size(); }
    const ContactRecord2D& GetRecord(size_t i) const { return *m_Records[i]; }

private:
    ContactRecord2D* Find(uint64_t key) const;
    ContactRecord2D* NewRecord();
    void RemoveRecordAt(size_t index);
    // The per-record work as jobs over ranges of records; removal, compaction and sending after.
    void ReportContactsInJobs(bool send);
    void CompactSlots(ContactRecord2D& record);

    std::unordered_map<uint64_t, size_t> m_Index;
    dynamic_array<ContactRecord2D*> m_Records{kMemPhysics2D};
    dynamic_array<ContactRecord2D*> m_Free{kMemPhysics2D};
    int32_t m_Step = 0;
    bool m_Sending = false;
};

// Forwards the world's contact events to the scene's bookkeeping.
class WorldContactListener2D : public b2ContactListener
{
public:
    explicit WorldContactListener2D(PhysicsContacts2D& contacts) : m_Contacts(contacts) {}
    void BeginContact(b2Contact* contact) override { m_Contacts.OnBeginContact(*contact); }
    void EndContact(b2Contact* contact) override { m_Contacts.OnEndContact(*contact); }
    void PreSolve(b2Contact* contact, const b2Manifold*) override { m_Contacts.OnPreSolve(*contact); }
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override { m_Contacts.OnPostSolve(*contact, *impulse); }

private:
    PhysicsContacts2D& m_Contacts;
};

// Which fixture pairs may touch: enabled colliders, a dynamic body (or full kinematic
// contacts, or a sensor), colliding layers, and no ignored pair.
class WorldContactFilter2D : public b2ContactFilter
{
public:
    explicit WorldContactFilter2D(PhysicsScene2D& scene) : m_Scene(scene) {}
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;

private:
    PhysicsScene2D& m_Scene;
};
