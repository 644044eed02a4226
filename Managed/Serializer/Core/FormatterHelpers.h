// Which members of a type are stored under a policy, in which order and under which names (one
// answer per policy and type, kept for the process), and the type tests and member accessors the
// serializers and formatters share.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Serializer/Utilities/TwoKeyDictionary.h"

namespace Parvex::Serialization
{

using MemberArray = vexrt::ArrayOf<vexrt::MemberInfo*>;
using MemberMap = vexrt::Dictionary<vexrt::String*, vexrt::MemberInfo*>;
using MemberListCache = TwoKeyDictionary<vexrt::Object*, vexrt::Object*, MemberArray*>;
using MemberMapCache = TwoKeyDictionary<vexrt::Object*, vexrt::Object*, MemberMap*>;

#define VX_MEMBERS_FormatterHelpers(F, S, M, X) \
    S(MemberListCache*, s_MemberLists, vexrt::FieldAttr::Private) \
    S(MemberMapCache*, s_MemberMaps, vexrt::FieldAttr::Private)
class FormatterHelpers : public vexrt::Object
{
    VX_CLASS(FormatterHelpers, vexrt::Object, "Parvex.Serialization", "FormatterHelpers", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed | vexrt::TypeAttr::Abstract)

    // Base classes' members first; a name already listed is taken again under an alias of the
    // declaring type's name. The array is shared: callers must not change it. A null policy
    // means MarkedOnly.
    static MemberArray* GetSerializedMembers(vexrt::Class* type, vexrt::Object* policy);
    // By name, alias text, and any former name no other member uses. Shared as the list is.
    static MemberMap* GetSerializedMemberMap(vexrt::Class* type, vexrt::Object* policy);

    // Stored as one entry: the platform's primitives, enumerations, decimal, text and GUID.
    static bool IsWrittenAsPrimitive(const vexrt::Class* type);
    // One of the 14 element types whose arrays are written in one block.
    static bool IsBulkArrayElement(const vexrt::Class* type);

    // Fields and properties only; anything else: ArgumentException naming the member's class.
    static vexrt::Class* GetMemberValueType(vexrt::MemberInfo* member);
    static vexrt::Object* ReadMemberValue(vexrt::MemberInfo* member, vexrt::Object* instance);
    static void WriteMemberValue(vexrt::MemberInfo* member, vexrt::Object* instance, vexrt::Object* value);
    // A null prefix is the declaring type's simple name; other members: NotImplementedException.
    static vexrt::MemberInfo* MakeMemberAlias(vexrt::MemberInfo* member, vexrt::String* prefix, vexrt::String* separator = nullptr);
    // An engine object with no native object behind it, made without running a constructor.
    static vexrt::Object* CreateDetachedEngineObject(vexrt::Class* objectType, vexrt::Class* owningType);

private:
    static void CollectMembers(vexrt::Class* type, vexrt::List<vexrt::MemberInfo*>* list, vexrt::Object* policy);
};

} // namespace Parvex::Serialization

// The member caches and their parts, described once (Core/SharedInstances.cpp).
#define VX_FORMATTER_HELPERS_SHARED_INSTANCES(X) \
    X(Parvex::Serialization::MemberMap) \
    X(vexrt::Dictionary<vexrt::Object*, Parvex::Serialization::MemberMap*>) \
    X(vexrt::Dictionary<vexrt::Object*, vexrt::Dictionary<vexrt::Object*, Parvex::Serialization::MemberMap*>*>) \
    X(vexrt::Dictionary<vexrt::Object*, Parvex::Serialization::MemberArray*>) \
    X(vexrt::Dictionary<vexrt::Object*, vexrt::Dictionary<vexrt::Object*, Parvex::Serialization::MemberArray*>*>) \
    X(Parvex::Serialization::MemberListCache) \
    X(Parvex::Serialization::MemberMapCache)
VX_FORMATTER_HELPERS_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
