#include "Managed/Serializer/Core/SerializationPolicies.h"
#include <atomic>
#include <mutex>
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Serializer/Config/Contexts.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"
#include "Managed/Serializer/Utilities/TypeQueries.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace Parvex::Serialization
{
using vexrt::Class;
using vexrt::MemberInfo;
using vexrt::RuntimeFieldInfo;
using vexrt::RuntimePropertyInfo;
using vexrt::String;

CustomSerializationPolicy* CustomSerializationPolicy::Create(String* id, bool allowNonSerializableTypes, MemberTest* memberTest)
{
    if (!id)
        vexrt::RaiseArgumentNull("id");
    if (!memberTest)
        vexrt::RaiseArgumentNull("memberTest");
    auto* policy = vexrt::New<CustomSerializationPolicy>();
    policy->m_Id = id;
    policy->m_AllowNonSerializableTypes = allowNonSerializableTypes;
    policy->m_MemberTest = memberTest;
    return policy;
}

bool SerializationPolicies::IsAutoProperty(RuntimePropertyInfo* property, bool allowVirtual)
{
    if (!property)
        vexrt::RaiseArgumentNull("property");
    if (!property->CanRead() || !property->CanWrite())
        return false;
    if (!allowVirtual)
        for (const vexrt::MethodInfo* accessor : {property->Getter(), property->Setter()})
            if (accessor && (accessor->flags & (vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract)))
                return false;
    std::string backing = BackingFieldName(Utf8(property->get_Name()));
    Class* declaring = property->DeclaringType();
    for (uint32_t i = 0; declaring && i < declaring->fieldCount; ++i)
    {
        const vexrt::FieldInfo& field = declaring->fields[i];
        if ((field.flags & vexrt::FieldAttr::AccessMask) != vexrt::FieldAttr::Public && std::string(field.name).find(backing) != std::string::npos)
            return true;
    }
    return false;
}

namespace
{
std::mutex& HolderLock()
{
    static std::mutex lock;
    return lock;
}

RuntimeFieldInfo* AsField(MemberInfo* m) { return m && vexrt::IsSubclassOf(m->GetClass(), vexrt::ClassOf<RuntimeFieldInfo>()) ? static_cast<RuntimeFieldInfo*>(m) : nullptr; }
RuntimePropertyInfo* AsProperty(MemberInfo* m)
{
    return m && vexrt::IsSubclassOf(m->GetClass(), vexrt::ClassOf<RuntimePropertyInfo>()) ? static_cast<RuntimePropertyInfo*>(m) : nullptr;
}
bool Includes(MemberInfo* m) { return MarkerQueries::IsDefined<IncludeMarker>(m); }
// The platform's not-serialized tag is a field flag.
bool Excludes(MemberInfo* m)
{
    RuntimeFieldInfo* field = AsField(m);
    return field && field->IsNotSerialized();
}
bool IsHandWrittenProperty(MemberInfo* m)
{
    RuntimePropertyInfo* property = AsProperty(m);
    return property && !SerializationPolicies::IsAutoProperty(property, false);
}
bool InGeneratedNestedType(RuntimeFieldInfo* field)
{
    Class* declaring = field->DeclaringType();
    return declaring && declaring->declaringType && (declaring->typeFlags & vexrt::TypeAttr::VisibilityMask) == vexrt::TypeAttr::NestedPrivate &&
           vexrt::Type::IsDefined(declaring, vexrt::ClassOf<GeneratedTypeMarker>(), false);
}
bool MarkedToSerialize(MemberInfo* m) { return MarkerQueries::IsDefined<VexalEngine::SerializeField>(m) || Includes(m); }

// Fields of classes derived from this one are always state; looked up once by name.
Class* EngineRulesBaseClass()
{
    for (const char* name : {"System.Delegate", "System.MulticastDelegate"})
        if (Class* found = vexrt::Type::GetType(vexrt::NewStringUTF8(name)))
            return found;
    return nullptr;
}
Class* s_EngineRulesBase;

bool AllFieldsTest(vexrt::Object*, MemberInfo* m) { return AsField(m) && (Includes(m) || !Excludes(m)); }

bool EngineRulesTest(vexrt::Object*, MemberInfo* m)
{
    if (IsHandWrittenProperty(m))
        return false;
    if (Excludes(m) && !Includes(m))
        return false;
    if (RuntimeFieldInfo* field = AsField(m))
    {
        if (field->IsPublic() || InGeneratedNestedType(field))
            return true;
        if (s_EngineRulesBase && vexrt::IsSubclassOf(field->DeclaringType(), s_EngineRulesBase, false))
            return true;
    }
    return MarkedToSerialize(m);
}

bool MarkedOnlyTest(vexrt::Object*, MemberInfo* m)
{
    if (IsHandWrittenProperty(m) || Excludes(m))
        return false;
    if (RuntimeFieldInfo* field = AsField(m); field && InGeneratedNestedType(field))
        return true;
    return MarkedToSerialize(m);
}

// Made once under the holder's lock; later reads see the stored policy without it.
CustomSerializationPolicy* Once(CustomSerializationPolicy*& slot, const char* id, bool (*test)(vexrt::Object*, MemberInfo*), void (*prepare)() = nullptr)
{
    if (auto* made = std::atomic_ref<CustomSerializationPolicy*>(slot).load(std::memory_order_acquire))
        return made;
    std::lock_guard<std::mutex> lock(HolderLock());
    if (!slot)
    {
        if (prepare)
            prepare();
        std::atomic_ref<CustomSerializationPolicy*>(slot).store(CustomSerializationPolicy::Create(vexrt::NewStringUTF8(id), true, MemberTest::Create(nullptr, test)),
                                                                std::memory_order_release);
    }
    return slot;
}
} // namespace

CustomSerializationPolicy* SerializationPolicies::MakeAllFields() { return Once(s_AllFields, "Parvex.Serialization.AllFields", &AllFieldsTest); }
CustomSerializationPolicy* SerializationPolicies::MakeEngineRules()
{
    return Once(s_EngineRules, "Parvex.Serialization.EngineRules", &EngineRulesTest, [] { s_EngineRulesBase = EngineRulesBaseClass(); });
}
CustomSerializationPolicy* SerializationPolicies::MakeMarkedOnly() { return Once(s_MarkedOnly, "Parvex.Serialization.MarkedOnly", &MarkedOnlyTest); }

} // namespace Parvex::Serialization
