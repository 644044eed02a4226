// The 2D physics module's registration: its component requirements and the start-up and
// shut-down of the one physics manager.
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
PhysicsManager2D* gManager = nullptr;

// Pairs naming a class this build does not register are skipped by the registry.
const ComponentRequirement kRequirements[] = {
    {&TypeRecords::Rigidbody2D, &TypeRecords::Transform},
    {&TypeRecords::Collider2D, &TypeRecords::Transform},
    {&TypeRecords::CircleCollider2D, &TypeRecords::Transform},
    {&TypeRecords::BoxCollider2D, &TypeRecords::Transform},
    {&TypeRecords::CapsuleCollider2D, &TypeRecords::Transform},
    {&TypeRecords::PolygonCollider2D, &TypeRecords::Transform},
    {&TypeRecords::EdgeCollider2D, &TypeRecords::Transform},
    {&TypeRecords::CompositeCollider2D, &TypeRecords::Transform},
    {&TypeRecords::CompositeCollider2D, &TypeRecords::Rigidbody2D},
    {&TypeRecords::Joint2D, &TypeRecords::Transform},
    {&TypeRecords::Joint2D, &TypeRecords::Rigidbody2D},
    {&TypeRecords::AnchoredJoint2D, &TypeRecords::Transform},
    {&TypeRecords::AnchoredJoint2D, &TypeRecords::Rigidbody2D},
    {&TypeRecords::HingeJoint2D, &TypeRecords::Transform},
    {&TypeRecords::HingeJoint2D, &TypeRecords::Rigidbody2D},
};
const ModuleSpec kSpec{kRequirements, sizeof(kRequirements) / sizeof(kRequirements[0])};

} // namespace

PhysicsManager2D* GetPhysicsManager2D() { return gManager; }

void CreatePhysicsManager2D()
{
    if (gManager != nullptr)
        return;
    gManager = VX_NEW(PhysicsManager2D, kMemPhysics2D);
    SetIPhysics2D(gManager);
}

void DestroyPhysicsManager2D()
{
    if (gManager == nullptr)
        return;
    SetIPhysics2D(nullptr);
    VX_DELETE(gManager, kMemPhysics2D);
    gManager = nullptr;
}

VX_REGISTER_MODULE(Physics2D)
{
    RegisterModule(
        registry, &kSpec, [] {}, &CreatePhysicsManager2D, &DestroyPhysicsManager2D);
}
