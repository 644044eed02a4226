#pragma once
// Run-time copies of engine objects: an asset, a game object with its whole transform
// subtree, or a component (which copies its game object's subtree). Copies are named after
// their source with "(Clone)" appended and initialised like freshly loaded objects.
#include <cstdint>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Utilities/DynamicArray.h"

class Object;
class Transform;

// (source instance ID, clone instance ID), sorted by source before remapping.
struct TempRemapPair
{
    int32_t source;
    int32_t clone;
};
typedef dynamic_array<TempRemapPair> TempRemapTable;

// References to sources become references to their clones; the rest stay.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override;

private:
    const TempRemapTable& m_Table;
};


Object* CloneObject(Object& source);
Object* CloneObjectWithParent(Object& source, Transform& parent, bool keepWorldPose);
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
Object* InstantiateObjectWithParent(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation);
