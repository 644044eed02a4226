#include "Managed/Serializer/Core/MemberPlan.h"
#include <atomic>
#include <mutex>
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Utilities/MemberAliases.h"

namespace Parvex::Serialization
{
using vexrt::Class;
using vexrt::MemberInfo;
using vexrt::Object;
using vexrt::String;

namespace
{
using PlanCache = TwoKeyDictionary<Object*, Object*, MemberPlan*>;
PlanCache* gPlans = nullptr; // static data: the collector sees it

std::mutex& PlansLock()
{
    static std::mutex lock;
    return lock;
}

MemberAccess AccessOf(Class* declaring, MemberInfo* member, Class* valueType)
{
    // Aliases and properties, and fields of a value type (met in a box of their own), go by reflection.
    if (declaring->IsValueType() || member->GetClass() != vexrt::ClassOf<vexrt::RuntimeFieldInfo>())
        return MemberAccess::Boxed;
#define VX_ACCESS_OF(Name, Cpp) \
    if (valueType == vexrt::ClassOf<Cpp>()) \
        return MemberAccess::Name;
    VX_DIRECT_MEMBER_TYPES(VX_ACCESS_OF)
#undef VX_ACCESS_OF
    if (!valueType->IsValueType() && !valueType->IsPointer() && !valueType->IsByRef())
        return MemberAccess::Reference;
    return MemberAccess::Boxed;
}

// The member's serializer, or null when it cannot be made now (an abort still ends the run).
Object* SerializerOrNull(Class* type)
{
    try
    {
        return Serializer::Get(type);
    }
    catch (const vexrt::ManagedException& e)
    {
        if (vexrt::IsSubclassOf(e.Get()->GetClass(), vexrt::ClassOf<SerializationAbortException>()))
            throw;
        return nullptr;
    }
}

template <class T>
T& At(Object* instance, uint32_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(instance) + offset);
}
} // namespace

MemberPlan* MemberPlan::Get(Class* type, Object* policy)
{
    if (!type)
        vexrt::RaiseArgumentNull("type");
    if (!policy)
        policy = SerializationPolicies::MarkedOnly();
    Object* key = vexrt::TypeObjectOf(type);
    {
        std::lock_guard<std::mutex> lock(PlansLock());
        MemberPlan* found = nullptr;
        if (gPlans && gPlans->TryGetInnerValue(policy, key, found))
            return found;
    }
    // Made outside the lock: serializers made on the way may ask for plans of their own.
    MemberPlan* made = Make(type, policy);
    std::lock_guard<std::mutex> lock(PlansLock());
    if (!gPlans)
        gPlans = PlanCache::Create();
    MemberPlan* found = nullptr;
    if (gPlans->TryGetInnerValue(policy, key, found))
        return found;
    return gPlans->AddInner(policy, key, made);
}

MemberPlan* MemberPlan::Make(Class* type, Object* policy)
{
    MemberArray* members = FormatterHelpers::GetSerializedMembers(type, policy);
    MemberMap* map = FormatterHelpers::GetSerializedMemberMap(type, policy);
    const int32_t n = int32_t(members->Length());
    auto* plan = vexrt::New<MemberPlan>();
    plan->m_Policy = policy;
    plan->m_Members = members;
    plan->m_Names = vexrt::ArrayOf<String*>::New(n);
    plan->m_Serializers = vexrt::ArrayOf<Object*>::New(n);
    plan->m_ValueTypes = vexrt::ArrayOf<Object*>::New(n);
    plan->m_Offsets = vexrt::ArrayOf<uint32_t>::New(n);
    plan->m_Access = vexrt::ArrayOf<uint8_t>::New(n);
    plan->m_SeenNames = vexrt::ArrayOf<String*>::New(n);
    for (int32_t i = 0; i < n; ++i)
    {
        MemberInfo* member = members->Elements()[i];
        Class* valueType = FormatterHelpers::GetMemberValueType(member);
        MemberAccess access = AccessOf(type, member, valueType);
        plan->m_Names->Elements()[i] = member->get_Name();
        plan->m_ValueTypes->Elements()[i] = vexrt::TypeObjectOf(valueType);
        plan->m_Serializers->Elements()[i] = SerializerOrNull(valueType);
        plan->m_Offsets->Elements()[i] = access == MemberAccess::Boxed ? 0 : static_cast<vexrt::RuntimeFieldInfo*>(member)->Record()->offset;
        plan->m_Access->Elements()[i] = uint8_t(access);
    }
    plan->m_Indices = NameIndexMap::Create();
    for (auto entry : *map)
        for (int32_t i = 0; i < n; ++i)
            if (members->Elements()[i] == entry.Value())
            {
                plan->m_Indices->set_Item(entry.Key(), i);
                break;
            }
    return plan;
}

int32_t MemberPlan::IndexOf(String* name, int32_t expected) const
{
    if (name && expected >= 0 && expected < Count())
    {
        // A reader hands out one string for a name that repeats, so the string last matched
        // here mostly answers by identity. Plans are shared between threads: a lost store
        // only costs a comparison.
        std::atomic_ref<String*> seen(m_SeenNames->Elements()[expected]);
        if (seen.load(std::memory_order_relaxed) == name)
            return expected;
        if (String::Equals(Name(expected), name))
        {
            seen.store(name, std::memory_order_relaxed);
            return expected;
        }
    }
    int32_t found = -1;
    return m_Indices->TryGetValue(name, found) ? found : -1;
}

bool WriteMemberInPlace(const MemberPlan* plan, int32_t i, Object* instance, IDataWriter* writer)
{
    const uint32_t offset = plan->Offset(i);
    switch (plan->Access(i))
    {
        case MemberAccess::Boxed: return false;
        case MemberAccess::Reference: plan->SerializerOf(i)->WriteUntyped(plan->Name(i), At<Object*>(instance, offset), writer); return true;
#define VX_WRITE_IN_PLACE(Kind, Cpp) \
    case MemberAccess::Kind: \
        static_cast<TypedSerializer<Cpp>*>(plan->SerializerOf(i))->WriteValue(plan->Name(i), At<Cpp>(instance, offset), writer); \
        return true;
            VX_DIRECT_MEMBER_TYPES(VX_WRITE_IN_PLACE)
#undef VX_WRITE_IN_PLACE
    }
    return false;
}

bool ReadMemberInPlace(const MemberPlan* plan, int32_t i, Object* instance, IDataReader* reader)
{
    const uint32_t offset = plan->Offset(i);
    switch (plan->Access(i))
    {
        case MemberAccess::Boxed: return false;
        case MemberAccess::Reference:
            At<Object*>(instance, offset) = plan->SerializerOf(i)->ReadUntyped(reader);
            return true;
// A primitive field's serializer is always the registry's primitive one.
#define VX_READ_IN_PLACE(Kind, Cpp) \
    case MemberAccess::Kind: At<Cpp>(instance, offset) = ReadPrimitive<Cpp>(reader); return true;
            VX_DIRECT_MEMBER_TYPES(VX_READ_IN_PLACE)
#undef VX_READ_IN_PLACE
    }
    return false;
}

} // namespace Parvex::Serialization
