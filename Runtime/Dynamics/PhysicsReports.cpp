// A step's contact, trigger and joint-break reports: buffered while the kit fetches its results,
// sent as messages once the step is over, and the touching trigger pairs kept across steps.
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsScene.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/ObjectDestruction.h"

namespace px = host::physics;

namespace
{
Vector3f ActorVelocity(const px::PxRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != px::ActorType::RigidDynamic)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return FromKit(static_cast<const px::PxRigidDynamic*>(actor)->getLinearVelocity());
}

bool HandlesStay(const Vexal::Component* component)
{
    return component != nullptr && component->GetGameObjectPtr() != nullptr &&
           (component->GetGameObject().GetSupportedMessages() & SupportedMessageBit(kStayContact)) != 0;
}

// A collider's body, or the collider itself when it has none.
Vexal::Component* BodyOrSelf(Collider& collider)
{
    if (Rigidbody* body = collider.GetAttachedRigidbody())
        return body;
    return &collider;
}

void SendTo(Vexal::Component& receiver, const EngineMessage& message, Collider& parameter)
{
    if (receiver.GetGameObjectPtr() == nullptr)
        return;
    MessageData data = MessageData::ObjectData(&parameter);
    receiver.GetGameObject().SendMessageAny(message, data);
}

void SendCollision(Collision& record, const EngineMessage& message)
{
    Vexal::Component* sides[2] = {record.bodyA != nullptr ? static_cast<Vexal::Component*>(record.bodyA) : record.colliderA,
                                  record.bodyB != nullptr ? static_cast<Vexal::Component*>(record.bodyB) : record.colliderB};
    for (uint8_t side = 0; side < 2; ++side)
    {
        if (sides[side] == nullptr || sides[side]->GetGameObjectPtr() == nullptr)
            continue;
        record.flipped = side;
        MessageData data = MessageData::Record(MessageParameterTypes::Collision, &record);
        sides[side]->GetGameObject().SendMessageAny(message, data);
    }
}

bool IsLiveActive(const Object* object)
{
    if (object == nullptr || !object->Is<Vexal::Component>())
        return false;
    const Vexal::Component& component = *static_cast<const Vexal::Component*>(object);
    return component.GetGameObjectPtr() != nullptr && component.GetGameObject().IsActiveInHierarchy();
}

void AddPairToStaySet(TriggerPairSet& stay, const TriggerPairKey& key, const TriggerPairState& state) { stay.Insert(key, state.trigger, state.other); }
} // namespace

// ---- pair sets ----

bool TriggerPairSet::Mark(const TriggerPairKey& key)
{
    auto it = pairs.find(key);
    if (it == pairs.end() || it->second.marked)
        return false;
    it->second.marked = true;
    removals.push_back(key);
    return true;
}

void TriggerPairSet::Insert(const TriggerPairKey& key, Collider* trigger, Collider* other)
{
    pairs[key] = TriggerPairState{false, trigger, other};
    byCollider[trigger].push_back(key);
    byCollider[other].push_back(key);
}

void TriggerPairSet::Forget(const Collider& collider)
{
    auto list = byCollider.find(&collider);
    if (list == byCollider.end())
        return;
    for (const TriggerPairKey& key : list->second)
    {
        TriggerPairState& state = pairs[key];
        state.marked = true;
        removals.push_back(key);
    }
    byCollider.erase(list);
}

void TriggerPairSet::Purge()
{
    for (const TriggerPairKey& key : removals)
    {
        auto it = pairs.find(key);
        if (it == pairs.end() || !it->second.marked)
            continue;
        for (const Collider* collider : {it->second.trigger, it->second.other})
        {
            auto list = byCollider.find(collider);
            if (list == byCollider.end())
                continue;
            list->second.erase(std::remove(list->second.begin(), list->second.end(), key), list->second.end());
            if (list->second.empty())
                byCollider.erase(list);
        }
        pairs.erase(it);
    }
    removals.clear();
}

// ---- the kit's callbacks ----

void SimulationCallbackReceiver::onContact(const px::PxContactPairHeader& header, const px::PxContactPair* pairs, uint32_t count)
{
    if ((header.flags & (px::ContactPairHeaderFlag_RemovedActor0 | px::ContactPairHeaderFlag_RemovedActor1)) != 0 || count == 0)
        return;
    std::vector<Collision>& collisions = m_Scene.GetCollisions();
    dynamic_array<px::PxContactPairPoint> points(kMemTempAlloc);
    for (uint32_t i = 0; i < count; ++i)
    {
        const px::PxContactPair& pair = pairs[i];
        if ((pair.flags & (px::ContactPairFlag_RemovedShape0 | px::ContactPairFlag_RemovedShape1)) != 0)
            continue;
        Collision& record = collisions.emplace_back();
        record.bodyA = RigidbodyFromActor(header.actors[0]);
        record.bodyB = RigidbodyFromActor(header.actors[1]);
        record.colliderA = pair.shapes[0] != nullptr ? static_cast<Collider*>(pair.shapes[0]->userData) : nullptr;
        record.colliderB = pair.shapes[1] != nullptr ? static_cast<Collider*>(pair.shapes[1]->userData) : nullptr;
        record.events = pair.events;
        if (pair.contactCount > 0)
        {
            points.resize_uninitialized(pair.contactCount);
            const uint32_t extracted = pair.extractContacts(points.data(), pair.contactCount);
            const bool impulses = (pair.flags & px::ContactPairFlag_HasImpulses) != 0;
            for (uint32_t p = 0; p < extracted; ++p)
            {
                record.contacts.push_back(ContactPoint{record.colliderA, record.colliderB, FromKit(points[p].position), FromKit(points[p].normal), points[p].separation});
                if (impulses)
                    record.impulse += FromKit(points[p].impulse);
            }
        }
        record.relativeVelocity = ActorVelocity(header.actors[0]) - ActorVelocity(header.actors[1]);
    }
}

void SimulationCallbackReceiver::onTrigger(px::PxTriggerPair* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const px::PxTriggerPair& pair = pairs[i];
        TriggerEvent event{pair.status, nullptr, nullptr};
        if ((pair.flags & (px::TriggerPairFlag_RemovedShapeTrigger | px::TriggerPairFlag_RemovedShapeOther)) == 0)
        {
            event.trigger = static_cast<Collider*>(pair.triggerShape->userData);
            event.other = static_cast<Collider*>(pair.otherShape->userData);
        }
        else
        {
            // A removed shape names nothing any more: the pair sets still know its colliders.
            const TriggerPairKey key{pair.triggerShape, pair.otherShape};
            bool found = false;
            for (TriggerPairSet* set : {&m_Scene.GetTriggerStayPairs(), &m_Scene.GetTriggerPairs()})
            {
                auto it = set->pairs.find(key);
                if (it == set->pairs.end() || it->second.marked)
                    continue;
                event.trigger = it->second.trigger;
                event.other = it->second.other;
                set->Mark(key);
                found = true;
            }
            if (!found)
                continue;
        }
        m_Scene.GetTriggerEvents().push_back(event);
    }
}

void SimulationCallbackReceiver::onConstraintBreak(px::PxConstraintInfo* constraints, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        PhysicsJointOwner* owner = static_cast<PhysicsJointOwner*>(constraints[i].externalReference);
        Object* component = owner != nullptr ? owner->GetOwnerComponent() : nullptr;
        const int32_t id = component != nullptr ? component->GetInstanceID() : 0;
        if (id != 0 && Object::IDToPointer(id) != nullptr)
            m_Scene.AddBrokenJoint(id, *owner);
    }
}

void PhysicsScene::AddBrokenJoint(int32_t instanceID, PhysicsJointOwner& owner)
{
    m_BrokenJoints.push_back(instanceID);
    m_BrokenJointOwners.push_back(&owner);
}

// ---- dispatch ----

void PhysicsScene::SendTriggerMessage(Collider& trigger, Collider& other, const EngineMessage& message)
{
    Vexal::Component& triggerBody = *BodyOrSelf(trigger);
    Vexal::Component& otherBody = *BodyOrSelf(other);
    SendTo(trigger, message, other);
    SendTo(otherBody, message, trigger);
    if (otherBody.GetGameObjectPtr() != other.GetGameObjectPtr() && other.GetIsTrigger())
        SendTo(other, message, trigger);
    if (triggerBody.GetGameObjectPtr() != trigger.GetGameObjectPtr())
        SendTo(triggerBody, message, other);
}

void PhysicsScene::ProcessReports()
{
    {
        ExecutionRestrictionScope restriction(kDisableImmediateDestruction);

        for (size_t i = 0; i < m_TriggerEvents.size(); ++i)
        {
            const TriggerEvent event = m_TriggerEvents[i];
            if (event.trigger == nullptr || event.other == nullptr || event.trigger->GetShape() == nullptr || event.other->GetShape() == nullptr)
                continue;
            const TriggerPairKey key{event.trigger->GetShape(), event.other->GetShape()};
            const EngineMessage* message = nullptr;
            if (event.status == px::PairFlag_NotifyTouchLost)
            {
                m_TriggerStayPairs.Mark(key);
                m_TriggerPairs.Mark(key);
                message = &kExitContact;
            }
            else if (event.status == px::PairFlag_NotifyTouchFound)
            {
                const bool stays = HandlesStay(event.trigger) || HandlesStay(event.other) || HandlesStay(BodyOrSelf(*event.other)) || HandlesStay(BodyOrSelf(*event.trigger));
                (stays ? m_TriggerStayPairs : m_TriggerPairs).Insert(key, event.trigger, event.other);
                message = &kEnterContact;
            }
            if (message != nullptr)
                SendTriggerMessage(*event.trigger, *event.other, *message);
        }
        m_TriggerEvents.clear();

        for (auto& [key, state] : m_TriggerStayPairs.pairs)
        {
            if (state.marked)
                continue;
            if (state.trigger != nullptr && state.other != nullptr && state.trigger->GetShape() == key.trigger && state.other->GetShape() == key.other)
                SendTriggerMessage(*state.trigger, *state.other, kStayContact);
            else
                m_TriggerStayPairs.Mark(key);
        }

        for (size_t i = 0; i < m_Collisions.size(); ++i)
        {
            Collision& record = m_Collisions[i];
            if ((record.events & px::PairFlag_NotifyTouchFound) != 0)
                SendCollision(record, kCollisionEnter);
            if ((record.events & px::PairFlag_NotifyTouchLost) != 0)
                SendCollision(record, kCollisionExit);
            if ((record.events & px::PairFlag_NotifyTouchPersists) != 0)
                SendCollision(record, kCollisionStay);
        }
        m_Collisions.clear();
    }

    if (!m_BrokenJoints.empty())
    {
        std::vector<float> forces(m_BrokenJoints.size(), 0.0f);
        for (size_t i = 0; i < m_BrokenJoints.size(); ++i)
            if (IsLiveActive(Object::IDToPointer(m_BrokenJoints[i])))
            {
                Vector3f linear(0.0f, 0.0f, 0.0f), angular(0.0f, 0.0f, 0.0f);
                m_BrokenJointOwners[i]->GetJointForce(linear, angular);
                forces[i] = Magnitude(linear);
            }
        for (size_t i = 0; i < m_BrokenJoints.size(); ++i)
        {
            Object* object = Object::IDToPointer(m_BrokenJoints[i]);
            if (IsLiveActive(object))
            {
                ExecutionRestrictionScope restriction(kDisableImmediateDestruction);
                MessageData data = MessageData::Float(forces[i]);
                static_cast<Vexal::Component*>(object)->GetGameObject().SendMessageAny(kJointBreak, data);
            }
            object = Object::IDToPointer(m_BrokenJoints[i]);
            if (object != nullptr && object->Is<Vexal::Component>() && static_cast<Vexal::Component*>(object)->GetGameObjectPtr() != nullptr)
                DestroyObjectHighLevel(object);
        }
        m_BrokenJoints.clear();
        m_BrokenJointOwners.clear();
    }

    m_TriggerStayPairs.Purge();
    m_TriggerPairs.Purge();
}

// ---- promotion and forgetting ----

void PhysicsScene::AddBodyTriggerPairsToStaySet(const Rigidbody& body)
{
    for (const auto& [key, state] : m_TriggerPairs.pairs)
        if (!state.marked && state.trigger != nullptr && state.other != nullptr &&
            (state.trigger->GetAttachedRigidbody() == &body || state.other->GetAttachedRigidbody() == &body))
            AddPairToStaySet(m_TriggerStayPairs, key, state);
}

void PhysicsScene::AddColliderTriggerPairsToStaySet(const Collider& collider)
{
    for (const auto& [key, state] : m_TriggerPairs.pairs)
        if (!state.marked && state.trigger != nullptr && state.other != nullptr && (state.trigger == &collider || state.other == &collider))
            AddPairToStaySet(m_TriggerStayPairs, key, state);
}

void PhysicsScene::ForgetBodyTriggerPairs(const Rigidbody& body)
{
    px::PxRigidDynamic* actor = body.GetActor();
    if (actor == nullptr)
        return;
    dynamic_array<px::PxShape*> shapes(kMemTempAlloc);
    shapes.resize_uninitialized(actor->getNbShapes());
    actor->getShapes(shapes.data(), uint32_t(shapes.size()));
    for (px::PxShape* shape : shapes)
        if (shape->userData != nullptr)
            ForgetColliderTriggerPairs(*static_cast<Collider*>(shape->userData));
}

void PhysicsScene::ForgetColliderTriggerPairs(const Collider& collider)
{
    m_TriggerPairs.Forget(collider);
    m_TriggerStayPairs.Forget(collider);
}
