#include "Managed/Serializer/Core/EngineSerializationUtility.h"
#include <cstring>
#include <map>
#include <mutex>
#include "Host/ManagedRuntime/CoreLib/Enum.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/Handles.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Events.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Utilities/EngineChecks.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using vexrt::Class;
using vexrt::MemberInfo;
using vexrt::Object;

namespace
{
// The names the rules look types up by, and the module prefixes of the engine's own types.
constexpr char kOptionalEngineAttribute[] = "VexalEngine.SerializeReference";
constexpr char kFixedBufferAttribute[] = "System.Runtime.CompilerServices.FixedBufferAttribute";
constexpr const char* kEngineModulePrefixes[] = {"VexalEngine", "Vexal.Engine"};
// Before 2018.2 the engine stored classes derived from this generic base.
constexpr char kStoredGenericBase[] = "VexalEngine.ExposedReference`1";

using DecisionMap = std::map<MemberInfo*, MemberDecision>;

struct Rules
{
    Class* optionalEngineAttribute = nullptr;
    Class* fixedBufferAttribute = nullptr;
    std::map<MemberInfo*, bool> engineMemberCache;
    std::map<Class*, bool> engineTypeCache;
    Class* neverSerialized = nullptr;
    Object* engineRulesPolicy = nullptr;
    Object* allFieldsPolicy = nullptr;
    Object* markedOnlyPolicy = nullptr;
    std::mutex engineRulesLock, allFieldsLock, markedOnlyLock, otherLock;
    DecisionMap engineRulesDecisions, allFieldsDecisions, markedOnlyDecisions;
    // Each other policy's map with its own lock.
    struct Other
    {
        std::mutex lock;
        DecisionMap decisions;
    };
    std::map<Object*, Other> otherPolicyDecisions;
};

Rules& State()
{
    static Rules* rules = [] {
        auto* r = new Rules();
        vexrt::Assembly* engineModule = vexrt::Assembly::Of(vexrt::ClassOf<VexalEngine::Object>());
        r->optionalEngineAttribute = engineModule ? engineModule->GetType(vexrt::NewStringUTF8(kOptionalEngineAttribute)) : nullptr;
        r->fixedBufferAttribute = vexrt::Type::GetType(vexrt::NewStringUTF8(kFixedBufferAttribute));
        r->neverSerialized = vexrt::ClassOf<VexalEngine::Coroutine>();
        r->engineRulesPolicy = SerializationPolicies::EngineRules();
        r->allFieldsPolicy = SerializationPolicies::AllFields();
        r->markedOnlyPolicy = SerializationPolicies::MarkedOnly();
        return r;
    }();
    return *rules;
}

// Members and policies are kept for as long as the decisions about them.
template <class T>
T* Keep(T* o)
{
    vexrt::NewHandle(o, vexrt::HandleType::Strong);
    return o;
}

bool IsField(MemberInfo* member) { return vexrt::IsSubclassOf(member->GetClass(), vexrt::ClassOf<vexrt::RuntimeFieldInfo>()); }
bool Carries(MemberInfo* member, Class* marker, bool inherit) { return marker && member->IsDefined(marker, inherit); }
bool IsEngineObjectClass(Class* type) { return vexrt::IsSubclassOf(type, vexrt::ClassOf<VexalEngine::Object>()); }

Class* ListDefinitionClass() { return vexrt::DescribeOnce(&vexrt::ListDefinition, &vexrt::VxDescribeGeneric_ListDefinition); }

// The constructed generic list the type is or derives from; null for anything else.
Class* ListBase(Class* type)
{
    for (Class* c = type; c; c = c->parent)
        if (c->IsGenericInstance() && c->genericDefinition == ListDefinitionClass())
            return c;
    return nullptr;
}

bool StartsWithEnginePrefix(const std::string& text)
{
    for (const char* prefix : kEngineModulePrefixes)
        if (text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

bool IsEventClass(Class* type) { return vexrt::IsSubclassOf(type, vexrt::ClassOf<VexalEngine::Events::VexalEventBase>()); }

// Declared explicitly; a class that declares no constructor is made as a parameterless one would.
bool HasPublicParameterlessConstructor(Class* type)
{
    bool declaresOne = false;
    for (uint32_t i = 0; i < type->methodCount; ++i)
    {
        const vexrt::MethodInfo& m = type->methods[i];
        if (!m.name || std::strcmp(m.name, ".ctor") != 0 || m.IsStatic())
            continue;
        declaresOne = true;
        if (m.paramCount == 0 && (m.flags & 0x7) == vexrt::MethodAttr::Public)
            return true;
    }
    return !declaresOne && !type->IsValueType();
}

// A boxed value with every bit zero: boxes of plain data come from memory nobody cleared.
Object* ZeroBox(Class* type)
{
    Object* box = vexrt::AllocateBox(type);
    std::memset(reinterpret_cast<char*>(box) + sizeof(Object), 0, type->instanceSize - sizeof(Object));
    return box;
}

Object* CreateOrNull(Class* type)
{
    try
    {
        return vexrt::Activator::CreateInstance(type);
    }
    catch (const vexrt::ManagedException&)
    {
        return nullptr;
    }
}

Object* FirstDeclaredValue(Class* enumType)
{
    auto* fields = vexrt::Type::GetFields(enumType, vexrt::BindingFlags::Public | vexrt::BindingFlags::Static);
    for (vexrt::RuntimeFieldInfo* field : *fields)
        if (field->IsLiteral())
            return field->GetValue(nullptr);
    return vexrt::Enum::ToObject(enumType, 0);
}
} // namespace

Class* EngineSerializationUtility::OptionalEngineAttribute() { return State().optionalEngineAttribute; }
bool EngineSerializationUtility::IsNeverSerialized(Class* type) { return type && type == State().neverSerialized; }

bool EngineSerializationUtility::WillSerializeMember(MemberInfo* member, bool serializeEngineFields, Object* policy)
{
    Rules& r = State();
    DecisionMap* decisions = nullptr;
    std::mutex* lock = nullptr;
    if (!policy || policy == r.engineRulesPolicy)
    {
        policy = r.engineRulesPolicy;
        decisions = &r.engineRulesDecisions;
        lock = &r.engineRulesLock;
    }
    else if (policy == r.allFieldsPolicy)
    {
        decisions = &r.allFieldsDecisions;
        lock = &r.allFieldsLock;
    }
    else if (policy == r.markedOnlyPolicy)
    {
        decisions = &r.markedOnlyDecisions;
        lock = &r.markedOnlyLock;
    }
    else
    {
        std::lock_guard<std::mutex> hold(r.otherLock);
        auto found = r.otherPolicyDecisions.find(policy);
        if (found == r.otherPolicyDecisions.end())
            found = r.otherPolicyDecisions.try_emplace(Keep(policy)).first;
        decisions = &found->second.decisions;
        lock = &found->second.lock;
    }
    std::lock_guard<std::mutex> hold(*lock);
    auto found = decisions->find(member);
    MemberDecision decision = found != decisions->end() ? found->second : MemberDecision{};
    bool& known = serializeEngineFields ? decision.knownWithEngineFields : decision.knownWithoutEngineFields;
    bool& result = serializeEngineFields ? decision.resultWithEngineFields : decision.resultWithoutEngineFields;
    if (!known)
    {
        result = DecideUncached(member, serializeEngineFields, policy);
        known = true;
        if (found == decisions->end())
            Keep(member);
        (*decisions)[member] = decision;
    }
    return result;
}

bool EngineSerializationUtility::DecideUncached(MemberInfo* member, bool serializeEngineFields, Object* policy)
{
    if (member->DeclaringType() == vexrt::ClassOf<VexalEngine::Object>())
        return false;
    if (!ISerializationPolicy::ShouldSerializeMember(policy, member))
        return false;
    if (IsField(member) && Carries(member, vexrt::ClassOf<IncludeMarker>(), true))
        return true;
    if (serializeEngineFields)
        return true;
    try
    {
        if (Carries(member, State().optionalEngineAttribute, true))
            return false;
    }
    catch (const vexrt::ManagedException&)
    {
        // The query does not decide.
    }
    return !EngineWillSerializeMember(member);
}

bool EngineSerializationUtility::EngineWillSerializeMember(MemberInfo* member)
{
    if (!member)
        vexrt::RaiseArgumentNull("member");
    Rules& r = State();
    if (auto found = r.engineMemberCache.find(member); found != r.engineMemberCache.end())
        return found->second;
    bool result = [&] {
        if (!IsField(member))
            return false;
        auto* field = static_cast<vexrt::RuntimeFieldInfo*>(member);
        if (field->IsStatic() || field->IsNotSerialized())
            return false;
        if (Carries(field, r.optionalEngineAttribute, true))
            return true;
        Class* type = field->FieldType();
        if (type == field->DeclaringType() && !IsEngineObjectClass(type))
            return false;
        if (!field->IsPublic() && !Carries(field, vexrt::ClassOf<VexalEngine::SerializeField>(), false))
            return false;
        if (Carries(field, r.fixedBufferAttribute, false))
            return EngineVersion::IsAtLeast(2017, 1);
        return EngineWillSerializeType(type);
    }();
    r.engineMemberCache[Keep(member)] = result;
    return result;
}

bool EngineSerializationUtility::EngineWillSerializeType(Class* type)
{
    if (!type)
        vexrt::RaiseArgumentNull("type");
    Rules& r = State();
    if (auto found = r.engineTypeCache.find(type); found != r.engineTypeCache.end())
        return found->second;
    bool result = DecideType(type);
    r.engineTypeCache[type] = result;
    return result;
}

bool EngineSerializationUtility::DecideType(Class* type)
{
    if (IsNeverSerialized(type))
        return false;
    if (IsEngineObjectClass(type) && !type->IsGenericInstance())
        return true;
    if (type->IsAbstract() || type->IsInterface())
        return false;
    if (type == vexrt::ClassOf<Object>())
        return false;
    if (type->IsEnum())
    {
        Class* base = type->enumBase;
        if (EngineVersion::IsAtLeast(5, 6))
            return base != &vexrt::corlib::Int64 && base != &vexrt::corlib::UInt64;
        return base == &vexrt::corlib::Int32 || base == &vexrt::corlib::Byte;
    }
    if (vexrt::Type::IsPrimitive(type) || type == vexrt::ClassOf<vexrt::String>())
        return true;
    if (vexrt::IsSubclassOf(type, vexrt::ClassOf<vexrt::Delegate>()))
        return false;
    if (IsEventClass(type))
    {
        if (type->IsGenericInstance() && !EngineVersion::IsAtLeast(2020, 1))
            return false;
        if (type == vexrt::ClassOf<VexalEngine::Events::VexalEvent<>>())
            return true;
        return (type->typeFlags & vexrt::TypeAttr::Serializable) != 0;
    }
    if (type->IsArray())
    {
        if (type->arrayRank != 1)
            return false;
        Class* element = type->elementClass;
        if (!element || element->IsArray() || ListBase(element))
            return false;
        return EngineWillSerializeType(element);
    }
    if (type->IsGenericInstance() && type->genericDefinition == ListDefinitionClass())
    {
        Class* element = type->genericArgs[0];
        if (element->IsArray() || ListBase(element))
            return false;
        return EngineWillSerializeType(element);
    }
    vexrt::Assembly* module = vexrt::Assembly::Of(type);
    if (module && StartsWithEnginePrefix(Utf8(module->get_FullName())))
        return true;
    if (vexrt::Type::IsGenericType(type) && !EngineVersion::IsAtLeast(2020, 1))
        return false;
    if (module && module == vexrt::Assembly::Of(vexrt::ClassOf<vexrt::String>()))
        return false;
    if ((type->typeFlags & vexrt::TypeAttr::Serializable) != 0)
        return EngineVersion::IsAtLeast(4, 5) || !type->IsValueType();
    if (EngineVersion::IsAtLeast(2018, 2))
        return false;
    for (Class* base = type->parent; base && base != vexrt::ClassOf<Object>(); base = base->parent)
        if (base->IsGenericInstance() && base->genericDefinition &&
            Utf8(vexrt::Type::FullName(base->genericDefinition)) == kStoredGenericBase)
            return true;
    return false;
}

Object* EngineSerializationUtility::CreateDefaultEngineInstance(Class* type, int32_t depth)
{
    if (depth > 5)
        return nullptr;
    if (!EngineWillSerializeType(type))
        return type->IsValueType() ? ZeroBox(type) : nullptr;
    if (type == vexrt::ClassOf<vexrt::String>())
        return vexrt::NewStringUTF8("");
    if (type->IsEnum())
        return FirstDeclaredValue(type);
    if (vexrt::Type::IsPrimitive(type))
        return ZeroBox(type);
    if (type->IsArray())
        return vexrt::NewArray(type->elementClass, 0);
    if (ListBase(type) || IsEventClass(type))
        return CreateOrNull(type);
    if (IsEngineObjectClass(type))
        return nullptr;
    vexrt::Assembly* module = vexrt::Assembly::Of(type);
    bool engineModule = module && StartsWithEnginePrefix(Utf8(module->GetSimpleName()));
    if (HasPublicParameterlessConstructor(type))
    {
        if (!engineModule)
            return vexrt::Activator::CreateInstance(type);
        try
        {
            return vexrt::Activator::CreateInstance(type);
        }
        catch (const vexrt::ManagedException& e)
        {
            VexalEngine::Debug::LogException(e.Get());
            return nullptr;
        }
    }
    Object* instance = type->IsValueType() ? ZeroBox(type) : vexrt::NewObject(type);
    auto* fields = vexrt::Type::GetFields(type, vexrt::BindingFlags::Instance | vexrt::BindingFlags::Public | vexrt::BindingFlags::NonPublic);
    for (vexrt::RuntimeFieldInfo* field : *fields)
        if (EngineWillSerializeMember(field))
            field->SetValue(instance, CreateDefaultEngineInstance(field->FieldType(), depth + 1));
    return instance;
}

} // namespace Parvex::Serialization
