// A stored change to one spot of an object graph (a prefab instance's difference from its
// prefab): set a member, change a list's or array's length, or edit a dictionary's keys. The spot
// is a member path from the root: steps joined by '.', each a member ("Name" or
// "DeclaringType+Name"), an index ("[3]") or a dictionary key path ("{...}").
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Serializer/Utilities/SerializerImage.h"

namespace Parvex::Serialization
{

#define VX_VALUES_ObjectModificationKind(V) V(Value, 0) V(ListLength, 1) V(Dictionary, 2)
VX_ENUM(ObjectModificationKind, int32_t, "Parvex.Serialization", "ObjectModificationKind", kSerializerImage)

using ObjectSet = vexrt::HashSet<vexrt::Object*>;

#define VX_MEMBERS_ObjectModification(F, S, M, X) \
    F(ObjectModificationKind, Kind, vexrt::FieldAttr::Public) \
    F(vexrt::String*, Path, vexrt::FieldAttr::Public) \
    F(vexrt::List<vexrt::String*>*, ReferencePaths, vexrt::FieldAttr::Public) \
    F(vexrt::Object*, ModifiedValue, vexrt::FieldAttr::Public) \
    F(int32_t, NewLength, vexrt::FieldAttr::Public) \
    F(vexrt::ArrayOf<vexrt::Object*>*, AddedKeys, vexrt::FieldAttr::Public) \
    F(vexrt::ArrayOf<vexrt::Object*>*, RemovedKeys, vexrt::FieldAttr::Public) \
    M(".ctor", &ObjectModification::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class ObjectModification : public vexrt::Object
{
    VX_CLASS(ObjectModification, vexrt::Object, "Parvex.Serialization", "ObjectModification", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Serializable)
    void Ctor() {}

    // Null as soon as a step finds nothing. An index step that is not a number: ArgumentException.
    static vexrt::Object* ReadPath(vexrt::String* path, vexrt::Object* root);
    // Changed value-type instances are stored back into their parents; a spot that cannot be
    // reached or written is left alone.
    static void WritePath(vexrt::String* path, vexrt::Object* root, vexrt::Object* value);
    static vexrt::Object* ReadStep(vexrt::String* step, vexrt::Object* instance);
    // True when the instance is a value-type box the caller must store back into its parent.
    // Never raises: a failed write writes nothing.
    static bool TryWriteStep(vexrt::String* step, vexrt::Object* instance, vexrt::Object* value);
    // Every reference to `oldReference` reachable from the graph (array elements, fields) becomes
    // `newReference`; each object is entered once, so cycles end.
    static void ReplaceReferences(vexrt::Object* graph, vexrt::Object* oldReference, vexrt::Object* newReference, ObjectSet* visited = nullptr);

    // By kind; an unknown kind: NotImplementedException with the kind's value.
    void Apply(vexrt::Object* root);

private:
    void ApplyValue(vexrt::Object* root);
    void ApplyListLength(vexrt::Object* root);
    void ApplyDictionary(vexrt::Object* root);
};

} // namespace Parvex::Serialization
