#include "Runtime/BaseClasses/ComponentRequirements.h"

namespace
{
// Records of component classes these modules know but this build does not contain;
// they never register, so their rows are skipped.
RuntimeTypeInfo s_AbsentPhysicsComponents[9];
RuntimeTypeInfo s_AbsentAnimationComponents[6];

const ComponentRequirement s_PhysicsRows[14] = {
    {&TypeRecords::Rigidbody, &TypeRecords::Transform},
    {&TypeRecords::Collider, &TypeRecords::Transform},
    {&s_AbsentPhysicsComponents[0], &TypeRecords::Transform},
    {&s_AbsentPhysicsComponents[1], &TypeRecords::Transform},
    {&TypeRecords::CapsuleCollider, &TypeRecords::Transform},
    {&TypeRecords::BoxCollider, &TypeRecords::Transform},
    {&TypeRecords::SphereCollider, &TypeRecords::Transform},
    {&s_AbsentPhysicsComponents[2], &TypeRecords::Rigidbody},
    {&s_AbsentPhysicsComponents[3], &TypeRecords::Rigidbody},
    {&s_AbsentPhysicsComponents[4], &TypeRecords::Rigidbody},
    {&s_AbsentPhysicsComponents[5], &TypeRecords::Rigidbody},
    {&s_AbsentPhysicsComponents[6], &TypeRecords::Rigidbody},
    {&s_AbsentPhysicsComponents[7], &TypeRecords::Rigidbody},
    {&s_AbsentPhysicsComponents[8], &TypeRecords::Rigidbody},
};
ComponentRequirementTable s_PhysicsTable;

ComponentRequirement s_AnimationRows[6];
ComponentRequirementTable s_AnimationTable;

const bool s_AnimationRowsWritten = [] {
    for (int i = 0; i < 6; ++i)
        s_AnimationRows[i] = {&s_AbsentAnimationComponents[i], &TypeRecords::Transform};
    return true;
}();
}

ComponentRequirementTable* Physics3DModule::GetComponentRequirements()
{
    s_PhysicsTable.rows = s_PhysicsRows;
    s_PhysicsTable.count = 14;
    return &s_PhysicsTable;
}

ComponentRequirementTable* AnimationModule::GetComponentRequirements()
{
    s_AnimationTable.rows = s_AnimationRows;
    s_AnimationTable.count = 6;
    return &s_AnimationTable;
}
