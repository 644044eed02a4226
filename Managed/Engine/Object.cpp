#include "Managed/Engine/Object.h"
#include "Host/ManagedRuntime/RuntimeInternal.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/ScriptableObject.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/Vector.h"
#include "Managed/Engine/VexalException.h"

namespace VexalEngine
{
namespace
{
constexpr const char* kNullSourceMessage = "The object to clone is null.";
constexpr const char* kCloneFailedMessage = "Cloning the object failed: the engine returned no clone.";
constexpr const char* kPlacedScriptableObjectMessage = "A scriptable object has no position or rotation to place it with.";

Object* AsObject(Transform* transform) { return transform; }

// Value arguments cross as copies laid out like the engine's own vectors and rotations.
static_assert(sizeof(Vector3) == sizeof(Vector3f) && sizeof(Quaternion) == sizeof(Quaternionf), "value types mirror the native ones");
Vector3f CopyOf(const Vector3& position) { return Vector3f(position.x, position.y, position.z); }
Quaternionf CopyOf(const Quaternion& rotation) { return Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w); }

Object* CheckedClone(ScriptingObjectPtr clone)
{
    Object* result = static_cast<Object*>(FromScripting(clone));
    if (Object::op_Equality(result, nullptr))
        Object::RaiseVexalException(kCloneFailedMessage);
    return result;
}

Object* InstantiateSingle(Object* original, const Vector3& position, const Quaternion& rotation)
{
    Vector3f p = CopyOf(position);
    Quaternionf r = CopyOf(rotation);
    return CheckedClone(icalls::Object_Internal_InstantiateSingle_Injected(original, &p, &r));
}

Object* InstantiateSingleWithParent(Object* original, Transform* parent, const Vector3& position, const Quaternion& rotation)
{
    Vector3f p = CopyOf(position);
    Quaternionf r = CopyOf(rotation);
    return CheckedClone(icalls::Object_Internal_InstantiateSingleWithParent_Injected(original, AsObject(parent), &p, &r));
}
} // namespace

void DescribePlacingInstantiate(vexrt::ClassBuilder& b)
{
    b.Method<static_cast<Object* (*)(Object*, const Vector3&, const Quaternion&)>(&Object::Instantiate)>("Instantiate", MethodAttr::Public);
    b.Method<static_cast<Object* (*)(Object*, const Vector3&, const Quaternion&, Transform*)>(&Object::Instantiate)>("Instantiate", MethodAttr::Public);
    b.Method<static_cast<Object* (*)(Object*, Transform*, bool)>(&Object::Instantiate)>("Instantiate", MethodAttr::Public);
}

int32_t Object::QueryOffsetOfInstanceID()
{
    // Scripts reach this through subclasses, whose creation does not run this class's static
    // constructor; run it first so the field starts out as "not known".
    if (s_Class.initState.load(std::memory_order_acquire) != 2)
        vexrt::internal::RunStaticConstructor(&s_Class);
    std::atomic_ref<int32_t> slot(s_OffsetOfInstanceID);
    int32_t offset = slot.load(std::memory_order_relaxed);
    if (offset == -1)
    {
        offset = icalls::Object_GetOffsetOfInstanceIDInCPlusPlusObject();
        slot.store(offset, std::memory_order_relaxed);
    }
    return offset;
}

bool Object::Equals(vexrt::Object* other)
{
    if (other && !vexrt::HasParent(other->GetClass(), &s_Class))
        return false;
    return CompareBaseObjects(this, static_cast<Object*>(other));
}

void Object::CheckNullArgument(const vexrt::Object* argument, const char* message)
{
    if (!argument)
        vexrt::Raise<vexrt::ArgumentException>(message);
}

void Object::RaiseVexalException(const char* message) { vexrt::Raise(VexalException::Create(vexrt::NewStringUTF8(message))); }

Object* Object::Instantiate(Object* original)
{
    CheckNullArgument(original, kNullSourceMessage);
    return CheckedClone(icalls::Object_Internal_CloneSingle(original));
}

Object* Object::Instantiate(Object* original, const Vector3& position, const Quaternion& rotation)
{
    CheckNullArgument(original, kNullSourceMessage);
    if (vexrt::HasParent(original->GetClass(), vexrt::ClassOf<ScriptableObject>()))
        vexrt::Raise<vexrt::ArgumentException>(kPlacedScriptableObjectMessage);
    return InstantiateSingle(original, position, rotation);
}

Object* Object::Instantiate(Object* original, const Vector3& position, const Quaternion& rotation, Transform* parent)
{
    if (op_Equality(AsObject(parent), nullptr))
        return Instantiate(original, position, rotation);
    CheckNullArgument(original, kNullSourceMessage);
    return InstantiateSingleWithParent(original, parent, position, rotation);
}

Object* Object::Instantiate(Object* original, Transform* parent, bool instantiateInWorldSpace)
{
    if (op_Equality(AsObject(parent), nullptr))
        return Instantiate(original);
    CheckNullArgument(original, kNullSourceMessage);
    return CheckedClone(icalls::Object_Internal_CloneSingleWithParent(original, AsObject(parent), instantiateInWorldSpace ? 1 : 0));
}

} // namespace VexalEngine
