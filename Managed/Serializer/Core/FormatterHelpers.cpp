#include "Managed/Serializer/Core/FormatterHelpers.h"
#include <mutex>
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include "Host/ManagedRuntime/CoreLib/Guid.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/DataFormats/BinaryFormat.h"
#include "Managed/Serializer/Utilities/MemberAliases.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"
#include "Managed/Serializer/Utilities/TypeQueries.h"

namespace Parvex::Serialization
{
using vexrt::Class;
using vexrt::MemberInfo;
using vexrt::RuntimeFieldInfo;
using vexrt::RuntimeMethodInfo;
using vexrt::RuntimePropertyInfo;
using vexrt::String;

namespace
{
// Re-entrant: the member map is built from the member list under the same lock.
std::recursive_mutex& MembersLock()
{
    static std::recursive_mutex lock;
    return lock;
}
bool Is(MemberInfo* member, Class* kind) { return member && vexrt::IsSubclassOf(member->GetClass(), kind); }
[[noreturn]] void RaiseNotFieldOrProperty(MemberInfo* member)
{
    vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(),
                                                (std::string("A member of kind ") + member->GetClass()->name + " is not a field or a property.").c_str(),
                                                "member"));
}
void RequireFieldOrProperty(MemberInfo* member)
{
    if (!member)
        vexrt::RaiseNullReference();
    if (!Is(member, vexrt::ClassOf<RuntimeFieldInfo>()) && !Is(member, vexrt::ClassOf<RuntimePropertyInfo>()))
        RaiseNotFieldOrProperty(member);
}
} // namespace

bool FormatterHelpers::IsWrittenAsPrimitive(const Class* type)
{
    return type && (IsPrimitiveType(type) || type->IsEnum() || type == vexrt::ClassOf<vexrt::Decimal>() || type == vexrt::ClassOf<String*>() ||
                    type == vexrt::ClassOf<vexrt::Guid>());
}

bool FormatterHelpers::IsBulkArrayElement(const Class* type) { return FindPrimitiveElement(type) != nullptr; }

Class* FormatterHelpers::GetMemberValueType(MemberInfo* member)
{
    RequireFieldOrProperty(member);
    return TypeHelpers::MemberValueType(member);
}

Object* FormatterHelpers::ReadMemberValue(MemberInfo* member, Object* instance)
{
    RequireFieldOrProperty(member);
    if (Is(member, vexrt::ClassOf<RuntimePropertyInfo>()) && !static_cast<RuntimePropertyInfo*>(member)->GetGetMethod(true))
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(),
                                                    ("Property " + Utf8(member->get_Name()) + " has no getter.").c_str(), "member"));
    return TypeHelpers::GetMemberValue(member, instance);
}

void FormatterHelpers::WriteMemberValue(MemberInfo* member, Object* instance, Object* value)
{
    RequireFieldOrProperty(member);
    TypeHelpers::SetMemberValue(member, instance, value);
}

MemberInfo* FormatterHelpers::MakeMemberAlias(MemberInfo* member, String* prefix, String* separator)
{
    if (!member)
        vexrt::RaiseNullReference();
    if (!prefix)
        prefix = vexrt::Type::Name(member->DeclaringType());
    if (Is(member, vexrt::ClassOf<RuntimeFieldInfo>()))
        return FieldAlias::Create(static_cast<RuntimeFieldInfo*>(member), prefix, separator);
    if (Is(member, vexrt::ClassOf<RuntimePropertyInfo>()))
        return PropertyAlias::Create(static_cast<RuntimePropertyInfo*>(member), prefix, separator);
    if (Is(member, vexrt::ClassOf<RuntimeMethodInfo>()))
        return MethodAlias::Create(static_cast<RuntimeMethodInfo*>(member), prefix, separator);
    vexrt::Raise<vexrt::NotImplementedException>(member->GetClass()->name);
}

Object* FormatterHelpers::CreateDetachedEngineObject(Class* objectType, Class* owningType)
{
    if (!objectType)
        vexrt::RaiseArgumentNull("objectType");
    if (!owningType)
        vexrt::RaiseArgumentNull("owningType");
    for (Class* type : {objectType, owningType})
        if (!vexrt::IsSubclassOf(type, vexrt::ClassOf<VexalEngine::Object>(), false))
            vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(),
                                                        ("The type " + Utf8(TypeHelpers::FullDisplayName(type)) + " is not an engine object type.").c_str(),
                                                        type == objectType ? "objectType" : "owningType"));
    return vexrt::NewObject(objectType);
}

void FormatterHelpers::CollectMembers(Class* type, vexrt::List<MemberInfo*>* list, Object* policy)
{
    if (type->parent && type->parent != vexrt::ClassOf<Object*>())
        CollectMembers(type->parent, list, policy);
    auto flags = vexrt::BindingFlags::DeclaredOnly | vexrt::BindingFlags::Instance | vexrt::BindingFlags::Public | vexrt::BindingFlags::NonPublic;
    auto consider = [&](MemberInfo* member) {
        if (!ISerializationPolicy::ShouldSerializeMember(policy, member))
            return;
        String* name = member->get_Name();
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (vexrt::String::Equals(list->get_Item(i)->get_Name(), name))
            {
                list->Add(MakeMemberAlias(member, nullptr));
                return;
            }
        list->Add(member);
    };
    for (RuntimeFieldInfo* field : *vexrt::Type::GetFields(type, flags))
        consider(field);
    for (RuntimePropertyInfo* property : *vexrt::Type::GetProperties(type, flags))
        consider(property);
}

namespace
{
// The cached answer for (policy, type), made under the lock when missing; a null policy means
// MarkedOnly.
template <class V, class Make>
V* Cached(TwoKeyDictionary<Object*, Object*, V*>*& cache, Class* type, Object* policy, Make make)
{
    if (!type)
        vexrt::RaiseArgumentNull("type");
    if (!policy)
        policy = SerializationPolicies::MarkedOnly();
    std::lock_guard<std::recursive_mutex> lock(MembersLock());
    if (!cache)
        cache = TwoKeyDictionary<Object*, Object*, V*>::Create();
    Object* key = vexrt::TypeObjectOf(type);
    V* found = nullptr;
    if (cache->TryGetInnerValue(policy, key, found))
        return found;
    return cache->AddInner(policy, key, make(policy));
}
} // namespace

MemberArray* FormatterHelpers::GetSerializedMembers(Class* type, Object* policy)
{
    return Cached(s_MemberLists, type, policy, [&](Object* chosen) {
        auto* list = vexrt::List<MemberInfo*>::Create();
        CollectMembers(type, list, chosen);
        return list->ToArray();
    });
}

MemberMap* FormatterHelpers::GetSerializedMemberMap(Class* type, Object* policy)
{
    return Cached(s_MemberMaps, type, policy, [&](Object* chosen) {
        MemberArray* members = GetSerializedMembers(type, chosen);
        auto* map = MemberMap::Create();
        for (MemberInfo* member : *members)
            map->Add(member->get_Name(), member);
        for (MemberInfo* member : *members)
            for (VexalEngine::FormerlySerializedAsAttribute* former : *MarkerQueries::GetAttributes<VexalEngine::FormerlySerializedAsAttribute*>(member))
                if (former->get_oldName() && !map->ContainsKey(former->get_oldName()))
                    map->Add(former->get_oldName(), member);
        return map;
    });
}

} // namespace Parvex::Serialization
