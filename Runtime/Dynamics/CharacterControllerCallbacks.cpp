#include "Runtime/Dynamics/CharacterControllerCallbacks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/PhysicsManager.h"

namespace px = host::physics;

namespace
{
ControllerFilterCallback gControllerFilter;
ControllerHitReport gControllerHitReport;

// A controller's owner: the engine component in its user data.
Vexal::Component* OwnerOf(const px::PxController& controller) { return static_cast<Vexal::Component*>(controller.getUserData()); }

bool FirstShapeFilter(const px::PxController& controller, px::PxFilterData& out)
{
    px::PxRigidDynamic* actor = controller.getActor();
    px::PxShape* shape = nullptr;
    if (actor == nullptr || actor->getShapes(&shape, 1) == 0)
        return false;
    out = shape->getQueryFilterData();
    return true;
}
} // namespace

ControllerFilterCallback& GetControllerFilterCallback() { return gControllerFilter; }
ControllerHitReport& GetControllerHitReport() { return gControllerHitReport; }

bool ControllerFilterCallback::filter(const px::PxController& a, const px::PxController& b)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    Vexal::Component* ownerA = OwnerOf(a);
    Vexal::Component* ownerB = OwnerOf(b);
    if (manager == nullptr || ownerA == nullptr || ownerB == nullptr || ownerA->GetGameObjectPtr() == nullptr || ownerB->GetGameObjectPtr() == nullptr)
        return true;
    const uint32_t layerA = ownerA->GetGameObject().GetLayer(), layerB = ownerB->GetGameObject().GetLayer();
    const dynamic_array<uint32_t>& matrix = manager->GetLayerCollisionMatrix();
    if (layerA >= matrix.size() || layerB >= 32 || (matrix[layerA] & (1u << layerB)) == 0)
        return false;
    px::PxFilterData dataA, dataB;
    if (!FirstShapeFilter(a, dataA) || !FirstShapeFilter(b, dataB))
        return true;
    const bool ignored = manager->GetIgnoreLayerCollision(int32_t(dataA.word0 & 0xFF), int32_t(dataB.word0 & 0xFF)) || manager->GetIgnoreCollision(dataA, dataB);
    return !ignored;
}

void ControllerHitReport::Record(const px::PxControllerHit& hit, void* collider)
{
    Vexal::Component* mover = hit.controller != nullptr ? OwnerOf(*hit.controller) : nullptr;
    if (mover == nullptr || mover->GetGameObjectPtr() == nullptr || !mover->GetGameObject().WillHandleMessage(kControllerColliderHit))
        return;
    ControllerColliderHit& record = m_Hits.emplace_back();
    record.collider = collider;
    record.point = Vector3f(float(hit.worldPos[0]), float(hit.worldPos[1]), float(hit.worldPos[2]));
    record.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
    record.moveDirection = Vector3f(hit.dir.x, hit.dir.y, hit.dir.z);
    record.moveLength = hit.length;
}

void ControllerHitReport::onShapeHit(const px::PxControllerShapeHit& hit) { Record(hit, hit.shape != nullptr ? hit.shape->userData : nullptr); }

void ControllerHitReport::onControllerHit(const px::PxControllersHit& hit) { Record(hit, hit.other != nullptr ? hit.other->getUserData() : nullptr); }
