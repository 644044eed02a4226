#include "Modules/Physics2D/Manager/PhysicsContacts2D.h"
#include <vector>
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/HandledMessagesEpoch.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr int32_t kUntracked = -2;
constexpr int32_t kNoSlot = -1;

Collider2D* ColliderOf(const b2Fixture* fixture) { return static_cast<Collider2D*>(fixture->m_userData); }
Rigidbody2D* RigidbodyOf(const b2Fixture* fixture) { return static_cast<Rigidbody2D*>(fixture->GetBody()->m_userData); }

uint64_t PairKey(const Collider2D& first, const Collider2D& second)
{
    return (uint64_t(uint32_t(first.GetInstanceID())) << 32) | uint32_t(second.GetInstanceID());
}

ContactRecord2D* RecordOf(const b2Contact& contact) { return static_cast<ContactRecord2D*>(contact.m_reportRecord); }

// Whether this contact's fixture order is the reverse of the record's collider order. Read
// from its own slot: another contact of the pair may have its fixtures the other way round,
// and the slot is at hand where the record's header is a cache line away.
bool SlotSwapped(const ContactSlot2D& slot, const b2Contact& contact) { return slot.fixtures[0] != contact.GetFixtureA(); }

bool Involves(const ContactRecord2D& record, const Collider2D* collider) { return record.colliders[0] == collider || record.colliders[1] == collider; }

// A message to send once the report is complete; a rigidbody on its collider's own game
// object is left out so the game object hears the message once.
struct Entry
{
    const EngineMessage* message;
    Collider2D* colliders[2];
    Rigidbody2D* rigidbodies[2];
    ContactRecord2D* copy; // collisions only
};

Rigidbody2D* DistinctRigidbody(Rigidbody2D* rb, const Collider2D* collider)
{
    return rb != nullptr && rb->GetGameObjectPtr() == collider->GetGameObjectPtr() ? nullptr : rb;
}

void Send(Vexal::Component* receiver, const EngineMessage& message, MessageData& data)
{
    if (receiver != nullptr && receiver->GetGameObjectPtr() != nullptr)
        receiver->GetGameObject().SendMessageAny(message, data);
}

void SendTrigger(const Entry& e)
{
    for (int side = 0; side < 2; ++side)
    {
        MessageData data = MessageData::ObjectData(e.colliders[1 - side]);
        data.type = Collider2D::GetTypeStatic();
        Send(e.colliders[side], *e.message, data);
        if (e.rigidbodies[side] != nullptr)
        {
            MessageData again = MessageData::ObjectData(e.colliders[1 - side]);
            again.type = Collider2D::GetTypeStatic();
            Send(e.rigidbodies[side], *e.message, again);
        }
    }
}

void SendCollision(const Entry& e)
{
    for (int side = 0; side < 2; ++side)
    {
        e.copy->receiving = e.colliders[side];
        for (Vexal::Component* receiver : {static_cast<Vexal::Component*>(e.colliders[side]), static_cast<Vexal::Component*>(e.rigidbodies[side])})
        {
            if (receiver == nullptr)
                continue;
            MessageData data;
            data.type = &MessageParameterTypes::Collision2D;
            data.objectValue = reinterpret_cast<Object*>(e.copy); // the native record the script argument is built from
            Send(receiver, *e.message, data);
        }
    }
}

// Someone on either side handles the message: otherwise no entry and no copy is made.
bool Heard(const ContactRecord2D& record, const EngineMessage& message)
{
    for (const Collider2D* collider : record.colliders)
        if (collider->GetGameObject().WillHandleMessage(message))
            return true;
    // A rigidbody on a collider's own object was answered above.
    for (const Rigidbody2D* rb : record.rigidbodies)
        if (rb != nullptr && rb->GetGameObjectPtr() != nullptr && rb->GetGameObjectPtr() != record.colliders[0]->GetGameObjectPtr() &&
            rb->GetGameObjectPtr() != record.colliders[1]->GetGameObjectPtr() && rb->GetGameObject().WillHandleMessage(message))
            return true;
    return false;
}

// The points, normals and impulses are read only by collision messages: a pair nobody on
// either side hears keeps none of them.
bool HeardAsCollision(const ContactRecord2D& record)
{
    uint64_t messages = 0;
    for (const EngineMessage* message : {&kCollisionEnter2D, &kCollisionStay2D, &kCollisionExit2D})
    {
        if (uint32_t(message->messageIndex) >= 64)
            return true;
        messages |= uint64_t(1) << message->messageIndex;
    }
    for (const Collider2D* collider : record.colliders)
        if (collider->GetGameObject().MayHandleAnyMessage(messages))
            return true;
    for (const Rigidbody2D* rb : record.rigidbodies)
        if (rb != nullptr && rb->GetGameObjectPtr() != nullptr && rb->GetGameObjectPtr()->MayHandleAnyMessage(messages))
            return true;
    return false;
}

// The answer above for the slot's record, kept in the slot (which the pre- and post-solve
// read anyway) until some game object's message bits or the handler table change: asking
// afresh reaches both colliders, both rigidbodies and their game objects.
bool HeardAsCollision(ContactSlot2D& slot, const ContactRecord2D& record)
{
    const uint32_t epoch = GetHandledMessagesEpoch();
    const uint32_t generation = MessageHandlerTable::GetGeneration();
    if (slot.heardEpoch != epoch || slot.heardGeneration != generation)
    {
        slot.heard = HeardAsCollision(record);
        slot.heardEpoch = epoch;
        slot.heardGeneration = generation;
    }
    return slot.heard;
}

// A collision pair whose slot still holds a dated "not heard": no collision message of it
// reaches anyone, so its game objects need not be asked.
bool KnownUnheard(const ContactRecord2D& record)
{
    if (record.trigger || record.slotCount == 0)
        return false;
    const ContactSlot2D& slot = record.slots[0];
    return !slot.heard && slot.heardEpoch == GetHandledMessagesEpoch() && slot.heardGeneration == MessageHandlerTable::GetGeneration();
}

// A stay is reported only while one of the pair's rigidbodies is awake (one without a body counts as awake).
bool Reportable(const ContactRecord2D& record)
{
    if (record.state != kContactStaying)
        return true;
    auto isAwake = [](const Rigidbody2D* rb) { return rb != nullptr && (rb->GetBody() == nullptr || rb->GetBody()->IsAwake()); };
    return isAwake(record.rigidbodies[0]) || isAwake(record.rigidbodies[1]);
}

const EngineMessage& MessageFor(const ContactRecord2D& record)
{
    const bool enter = record.state == kContactEntered || record.state == kContactEnteredAndExited;
    const bool exit = record.state == kContactExited;
    return record.trigger ? (enter ? kTriggerEnter2D : exit ? kTriggerExit2D
                                                            : kTriggerStay2D)
                          : (enter ? kCollisionEnter2D : exit ? kCollisionExit2D
                                                              : kCollisionStay2D);
}

Entry MakeEntry(const ContactRecord2D& record, const EngineMessage& message, ContactRecord2D* copy)
{
    return Entry{&message,
                 {record.colliders[0], record.colliders[1]},
                 {DistinctRigidbody(record.rigidbodies[0], record.colliders[0]), DistinctRigidbody(record.rigidbodies[1], record.colliders[1])},
                 copy};
}

// One record's report step, the same in the serial and the job form: the kept mark, its
// entries (queued through `sink`, which also makes the record copies) and its next state.
// Answers whether the record ends now; its slots are compacted by the caller.
template <class Sink>
bool AdvanceForReport(ContactRecord2D& record, bool send, Sink& sink)
{
    if (record.kept)
    {
        record.kept = false;
        if (record.attachedCount == 0)
            record.state = kContactExited;
    }
    const bool unheard = KnownUnheard(record);
    if (send && !unheard && Reportable(record))
    {
        const EngineMessage& message = MessageFor(record);
        if (Heard(record, message))
            sink.Queue(record, message, record.trigger ? nullptr : sink.Copy(record));
    }
    switch (record.state)
    {
        case kContactEntered:
            record.state = kContactStaying;
            return false;
        case kContactStaying:
            return false;
        case kContactEnteredAndExited:
            if (send && !unheard && Heard(record, record.trigger ? kTriggerExit2D : kCollisionExit2D))
            {
                if (record.trigger)
                    sink.Queue(record, kTriggerExit2D, nullptr);
                else
                {
                    // The exit shows no points, whatever the enter showed.
                    ContactRecord2D* exitCopy = sink.Copy(record);
                    exitCopy->slotCount = 0;
                    exitCopy->state = kContactExited;
                    exitCopy->attachedCount = 0;
                    sink.Queue(record, kCollisionExit2D, exitCopy);
                }
            }
            return true;
        default:
            return true;
    }
}

bool NeedsCompaction(const ContactRecord2D& record) { return record.attachedCount != record.slotCount && !record.trigger; }

// One report job's range of records: its entries, its copies, and the records the main thread
// compacts and removes afterwards.
struct ReportJob
{
    dynamic_array<ContactRecord2D*>* records;
    int64_t first;
    int64_t count;
    bool send;
    dynamic_array<Entry> triggers{kMemTempJobAlloc};
    dynamic_array<Entry> collisions{kMemTempJobAlloc};
    dynamic_array<ContactRecord2D*> copies{kMemTempJobAlloc};
    dynamic_array<ContactRecord2D*> compact{kMemTempJobAlloc};
    dynamic_array<ContactRecord2D*> remove{kMemTempJobAlloc};

    void Queue(const ContactRecord2D& record, const EngineMessage& message, ContactRecord2D* copy)
    {
        (copy != nullptr ? collisions : triggers).push_back(MakeEntry(record, message, copy));
    }
    ContactRecord2D* Copy(const ContactRecord2D& record)
    {
        ContactRecord2D* copy = VX_NEW(ContactRecord2D, kMemPhysics2D);
        copy->CopyFrom(record);
        copies.push_back(copy);
        return copy;
    }
};

void RunReportJob(void* userData, unsigned index)
{
    ReportJob& job = static_cast<ReportJob*>(userData)[index];
    const int64_t end = job.first + job.count;
    for (int64_t i = job.first; i < end; ++i)
    {
        // A record's header lies past its slots, a cache line of its own: asked for ahead.
        if (i + 8 < end)
        {
            const ContactRecord2D* ahead = (*job.records)[size_t(i + 8)];
            __builtin_prefetch(&ahead->slotCount, 1);
            __builtin_prefetch(&ahead->swapped, 1);
        }
        ContactRecord2D& record = *(*job.records)[size_t(i)];
        if (AdvanceForReport(record, job.send, job))
            job.remove.push_back(&record);
        if (NeedsCompaction(record))
            job.compact.push_back(&record);
    }
}
} // namespace

PhysicsContacts2D::~PhysicsContacts2D()
{
    for (ContactRecord2D* record : m_Records)
        VX_DELETE(record, kMemPhysics2D);
    for (ContactRecord2D* record : m_Free)
        VX_DELETE(record, kMemPhysics2D);
}

ContactRecord2D* PhysicsContacts2D::Find(uint64_t key) const
{
    auto it = m_Index.find(key);
    return it != m_Index.end() ? m_Records[it->second] : nullptr;
}

ContactRecord2D* PhysicsContacts2D::NewRecord()
{
    ContactRecord2D* record;
    if (!m_Free.empty())
    {
        record = m_Free.back();
        m_Free.pop_back();
        record->ResetHeader(); // slots are written as they are taken
    }
    else
        record = VX_NEW(ContactRecord2D, kMemPhysics2D);
    return record;
}

void PhysicsContacts2D::RemoveRecordAt(size_t index)
{
    ContactRecord2D* record = m_Records[index];
    // Solver contacts still pointing at it forget it.
    for (int32_t i = 0; i < record->slotCount; ++i)
        if (b2Contact* contact = record->slots[i].contact)
        {
            contact->m_reportIndex = kNoSlot;
            contact->m_reportRecord = nullptr;
        }
    m_Index.erase(record->key);
    if (index + 1 != m_Records.size())
    {
        m_Records[index] = m_Records.back();
        m_Index[m_Records[index]->key] = index;
    }
    m_Records.pop_back();
    m_Free.push_back(record);
}

void PhysicsContacts2D::OnBeginContact(b2Contact& contact)
{
    if ((contact.m_flags & b2Contact::e_heldDisabledFlag) != 0)
        contact.m_flags &= ~uint32_t(b2Contact::e_enabledFlag);
    b2Fixture* fixtureA = contact.GetFixtureA();
    b2Fixture* fixtureB = contact.GetFixtureB();
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    if (a == nullptr || b == nullptr)
        return;
    const bool swapped = b->GetInstanceID() < a->GetInstanceID();
    Collider2D* first = swapped ? b : a;
    Collider2D* second = swapped ? a : b;
    b2Fixture* fixtures[2] = {swapped ? fixtureB : fixtureA, swapped ? fixtureA : fixtureB};
    const int32_t children[2] = {swapped ? contact.GetChildIndexB() : contact.GetChildIndexA(), swapped ? contact.GetChildIndexA() : contact.GetChildIndexB()};
    const bool trigger = fixtureA->IsSensor() || fixtureB->IsSensor();
    const uint64_t key = PairKey(*first, *second);

    auto fillSlot = [&](ContactRecord2D& record) {
        ContactSlot2D& slot = record.slots[record.slotCount];
        slot = ContactSlot2D();
        slot.enabled = true;
        slot.contact = &contact;
        slot.fixtures[0] = fixtures[0];
        slot.fixtures[1] = fixtures[1];
        slot.childIndices[0] = children[0];
        slot.childIndices[1] = children[1];
        contact.m_reportIndex = record.slotCount++;
    };

    if (ContactRecord2D* record = Find(key))
    {
        if (trigger)
        {
            record->trigger = true;
            ++record->attachedCount;
        }
        else if (record->slotCount >= kMaxContactSlots2D)
        {
            contact.m_reportIndex = kUntracked;
            return;
        }
        else
        {
            record->trigger = false;
            ++record->attachedCount;
            fillSlot(*record);
        }
        contact.m_reportRecord = record;
        if (record->kept)
        {
            if (record->enabled)
                contact.m_flags |= b2Contact::e_enabledFlag;
            else
            {
                contact.m_flags |= b2Contact::e_heldDisabledFlag;
                contact.m_flags &= ~uint32_t(b2Contact::e_enabledFlag);
            }
        }
        else
        {
            record->enabled = contact.IsEnabled();
            if (record->state == kContactExited)
                record->state = kContactStaying;
            else if (record->state == kContactEnteredAndExited)
                record->state = kContactEntered;
        }
        return;
    }

    ContactRecord2D* record = NewRecord();
    record->key = key;
    record->enabled = contact.IsEnabled();
    record->swapped = swapped;
    record->trigger = trigger;
    record->colliders[0] = first;
    record->colliders[1] = second;
    record->rigidbodies[0] = RigidbodyOf(fixtures[0]);
    record->rigidbodies[1] = RigidbodyOf(fixtures[1]);
    record->state = kContactEntered;
    record->attachedCount = 1;
    m_Index[key] = m_Records.size();
    m_Records.push_back(record);
    contact.m_reportRecord = record;
    if (!trigger)
        fillSlot(*record);
    else
        contact.m_reportIndex = kNoSlot;
}

void PhysicsContacts2D::OnEndContact(b2Contact& contact)
{
    contact.m_flags &= ~uint32_t(b2Contact::e_heldDisabledFlag);
    contact.m_flags |= b2Contact::e_enabledFlag;
    ContactRecord2D* record = RecordOf(contact);
    if (contact.m_reportIndex == kUntracked || record == nullptr)
        return;
    --record->attachedCount;
    const int32_t index = contact.m_reportIndex;
    if (!record->trigger && index >= 0 && index < record->slotCount)
    {
        if (record->state == kContactEntered || record->state == kContactEnteredAndExited)
            record->slots[index].contact = nullptr; // the enter report still shows its points
        else
        {
            const int32_t last = record->slotCount - 1;
            if (index != last)
            {
                record->slots[index] = record->slots[last];
                if (b2Contact* moved = record->slots[index].contact)
                    moved->m_reportIndex = index;
            }
            --record->slotCount;
        }
    }
    contact.m_reportIndex = kNoSlot;
    contact.m_reportRecord = nullptr;
    if (record->attachedCount <= 0 && !record->kept)
    {
        if (record->state == kContactStaying)
            record->state = kContactExited;
        else if (record->state == kContactEntered)
            record->state = kContactEnteredAndExited;
    }
}

void PhysicsContacts2D::OnPreSolve(b2Contact& contact)
{
    ContactRecord2D* record = RecordOf(contact);
    if (contact.m_reportIndex == kUntracked || record == nullptr)
        return;
    record->enabled = contact.IsEnabled();
    const int32_t index = contact.m_reportIndex;
    if (index < 0 || index >= record->slotCount)
        return;
    ContactSlot2D& slot = record->slots[index];
    if (!HeardAsCollision(slot, *record))
    {
        slot.stepStamp = ~m_Step; // the post-solve of this step need not ask again
        return;
    }
    const b2Body* bodyA = contact.GetFixtureA()->GetBody();
    const b2Body* bodyB = contact.GetFixtureB()->GetBody();
    b2WorldManifold manifold;
    manifold.Initialize(contact.GetManifold(), bodyA->GetTransform(), contact.m_radiusA, bodyB->GetTransform(), contact.m_radiusB);
    // The stored normal points toward the first collider.
    const bool swapped = SlotSwapped(slot, contact);
    slot.normal = swapped ? manifold.normal : -manifold.normal;
    slot.pointCount = contact.GetManifold()->pointCount;
    const bool firstThisStep = slot.stepStamp != m_Step;
    for (int32_t i = 0; i < slot.pointCount; ++i)
    {
        slot.points[i] = manifold.points[i];
        slot.separations[i] = manifold.separations[i];
        if (!firstThisStep)
            continue;
        const b2Body* first = swapped ? bodyB : bodyA;
        const b2Body* second = swapped ? bodyA : bodyB;
        const b2Vec2 p = manifold.points[i];
        const b2Vec2 v2 = second->m_linearVelocity + b2Cross(second->m_angularVelocity, p - second->GetWorldCenter());
        const b2Vec2 v1 = first->m_linearVelocity + b2Cross(first->m_angularVelocity, p - first->GetWorldCenter());
        slot.relativeVelocities[i] = v2 - v1;
        slot.normalImpulses[i] = 0.0f;
        slot.tangentImpulses[i] = 0.0f;
    }
    slot.stepStamp = m_Step;
}

void PhysicsContacts2D::OnPostSolve(b2Contact& contact, const b2ContactImpulse& impulse)
{
    ContactRecord2D* record = RecordOf(contact);
    const int32_t index = contact.m_reportIndex;
    if (record == nullptr || index < 0 || index >= record->slotCount)
        return;
    ContactSlot2D& slot = record->slots[index];
    if (slot.stepStamp == ~m_Step || (slot.stepStamp != m_Step && !HeardAsCollision(slot, *record)))
        return;
    slot.pointCount = contact.GetManifold()->pointCount;
    if (slot.pointCount > 0)
    {
        // Only the normal moves with the solve; the points stay as the pre-solve found them.
        const b2Vec2 normal = b2WorldManifoldNormal(contact.GetManifold(), contact.GetFixtureA()->GetBody()->GetTransform(),
                                                    contact.GetFixtureB()->GetBody()->GetTransform());
        slot.normal = SlotSwapped(slot, contact) ? normal : -normal;
    }
    for (int32_t i = 0; i < slot.pointCount && i < impulse.count; ++i)
    {
        slot.normalImpulses[i] += impulse.normalImpulses[i];
        slot.tangentImpulses[i] += impulse.tangentImpulses[i];
    }
}

void PhysicsContacts2D::CompactSlots(ContactRecord2D& record)
{
    for (int32_t i = 0; i < record.slotCount;)
    {
        if (record.slots[i].contact != nullptr)
        {
            ++i;
            continue;
        }
        const int32_t last = record.slotCount - 1;
        if (i != last)
        {
            record.slots[i] = record.slots[last];
            if (b2Contact* moved = record.slots[i].contact)
                moved->m_reportIndex = i;
        }
        --record.slotCount;
    }
}

void PhysicsContacts2D::ReportContacts(Collider2D* only, bool send)
{
    if (m_Records.empty())
        return;
    if (m_Sending)
        send = false; // records still advance
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (only == nullptr && settings != nullptr && settings->GetJobOptions().useMultithreading)
    {
        ReportContactsInJobs(send);
        return;
    }
    dynamic_array<Entry> triggers(kMemTempAlloc), collisions(kMemTempAlloc);
    dynamic_array<ContactRecord2D*> copies(kMemTempAlloc);
    triggers.reserve(m_Records.size());
    collisions.reserve(m_Records.size());

    // Entries go to the two lists; the record copies come from the store's own pool.
    struct Sink
    {
        PhysicsContacts2D& store;
        dynamic_array<Entry>& triggers;
        dynamic_array<Entry>& collisions;
        dynamic_array<ContactRecord2D*>& copies;
        void Queue(const ContactRecord2D& record, const EngineMessage& message, ContactRecord2D* copy)
        {
            (copy != nullptr ? collisions : triggers).push_back(MakeEntry(record, message, copy));
        }
        ContactRecord2D* Copy(const ContactRecord2D& record)
        {
            ContactRecord2D* copy = store.NewRecord();
            copy->CopyFrom(record);
            copies.push_back(copy);
            return copy;
        }
    } sink{*this, triggers, collisions, copies};

    for (size_t i = 0; i < m_Records.size();)
    {
        ContactRecord2D& record = *m_Records[i];
        if (only != nullptr && !Involves(record, only))
        {
            ++i;
            continue;
        }
        const bool ends = AdvanceForReport(record, send, sink);
        if (NeedsCompaction(record))
            CompactSlots(record);
        if (ends)
            RemoveRecordAt(i);
        else
            ++i;
    }

    if (send && !m_Sending && (!triggers.empty() || !collisions.empty()))
    {
        m_Sending = true;
        ExecutionRestrictionScope restriction(kDisableImmediateDestruction);
        for (const Entry& e : triggers)
            SendTrigger(e);
        for (const Entry& e : collisions)
            SendCollision(e);
        m_Sending = false;
    }
    for (ContactRecord2D* copy : copies)
        m_Free.push_back(copy);
}

void PhysicsContacts2D::RemoveColliderContacts(Collider2D& collider)
{
    for (size_t i = 0; i < m_Records.size();)
    {
        if (Involves(*m_Records[i], &collider))
            RemoveRecordAt(i);
        else
            ++i;
    }
}

void PhysicsContacts2D::KeepColliderContacts(Collider2D& collider)
{
    for (ContactRecord2D* record : m_Records)
        if (Involves(*record, &collider))
        {
            record->kept = true;
            record->state = kContactStaying;
        }
}

void PhysicsContacts2D::WakeColliderContacts(Collider2D& collider)
{
    if (!collider.HasFixtures())
        return;
    b2Body* body = collider.GetFixtures()[0]->GetBody();
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact& contact = *edge->contact;
        if ((contact.m_flags & b2Contact::e_heldDisabledFlag) != 0)
            continue;
        contact.GetFixtureA()->GetBody()->Wake();
        contact.GetFixtureB()->GetBody()->Wake();
    }
}

bool WorldContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    if (a == nullptr || b == nullptr || !a->GetEnabled() || !b->GetEnabled())
        return false;
    const b2Body* bodyA = fixtureA->GetBody();
    const b2Body* bodyB = fixtureB->GetBody();
    if (bodyA->GetType() != b2_dynamicBody && bodyB->GetType() != b2_dynamicBody)
    {
        auto fullKinematic = [](const b2Body* body) {
            const Rigidbody2D* rb = static_cast<const Rigidbody2D*>(body->m_userData);
            return body->GetType() == b2_kinematicBody && rb != nullptr && rb->GetUseFullKinematicContacts();
        };
        if (!fullKinematic(bodyA) && !fullKinematic(bodyB) && !fixtureA->IsSensor() && !fixtureB->IsSensor())
            return false;
    }
    if (const Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        if (settings->GetIgnoreLayerCollision(int(a->GetGameObject().GetLayer()), int(b->GetGameObject().GetLayer())))
            return false;
    return !IsCollisionIgnored(m_Scene, a, b);
}

void PhysicsContacts2D::ReportContactsInJobs(bool send)
{
    const int64_t n = int64_t(m_Records.size());
    JobRange ranges[kMaxJobRangeCount];
    const int count = FillJobRanges(ranges, n, CalculateJobCountAtLeastOne(n, 100));
    std::vector<ReportJob> jobs(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j)
    {
        jobs[size_t(j)].records = &m_Records;
        jobs[size_t(j)].first = ranges[j].startIndex;
        jobs[size_t(j)].count = ranges[j].itemCount;
        jobs[size_t(j)].send = send;
    }
    if (GetJobQueueThreadCount() > 0)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &RunReportJob, jobs.data(), unsigned(count));
        SyncJobFence(fence);
    }
    else
        for (int j = 0; j < count; ++j)
            RunReportJob(jobs.data(), unsigned(j));

    // Shared changes in job order: compaction, removal, then each job's messages.
    for (ReportJob& job : jobs)
    {
        for (ContactRecord2D* record : job.compact)
            CompactSlots(*record);
        for (ContactRecord2D* record : job.remove)
            RemoveRecordAt(m_Index[record->key]);
    }
    if (send && !m_Sending)
    {
        m_Sending = true;
        ExecutionRestrictionScope restriction(kDisableImmediateDestruction);
        for (const ReportJob& job : jobs)
        {
            for (const Entry& e : job.triggers)
                SendTrigger(e);
            for (const Entry& e : job.collisions)
                SendCollision(e);
        }
        m_Sending = false;
    }
    for (ReportJob& job : jobs)
        for (ContactRecord2D* copy : job.copies)
            m_Free.push_back(copy);
}
