#include "Managed/Serializer/Utilities/MethodCalls.h"
#include "Managed/Serializer/Utilities/TypeHelpersState.h"

namespace Parvex::Serialization
{
using namespace vexrt;

namespace
{
constexpr const char* kImplicitName = "op_Implicit";
constexpr const char* kExplicitName = "op_Explicit";

// Operator method names by kind; kinds 17 and 18 have none.
constexpr const char* kOperatorNames[20] = {
    "op_Equality", "op_Inequality", "op_Addition", "op_Subtraction", "op_Multiply", "op_Division", "op_LessThan",
    "op_GreaterThan", "op_LessThanOrEqual", "op_GreaterThanOrEqual", "op_Modulus", "op_RightShift", "op_LeftShift",
    "op_BitwiseAnd", "op_BitwiseOr", "op_ExclusiveOr", "op_OnesComplement", nullptr, nullptr, "op_LogicalNot"};

// The operator's method name; null for the kinds without one. A kind past the table is
// refused as not implemented, which is what callers of the lookup are told to expect.
const char* OperatorName(OperatorKind kind)
{
    int32_t k = int32_t(kind);
    if (k >= 20)
        Raise<NotImplementedException>(nullptr);
    return k < 0 ? nullptr : kOperatorNames[k];
}

bool IsPrimitiveOrPointer(const Class* type, const Class* pointer) { return IsPrimitiveType(type) || type == pointer; }
bool IsPublicStatic(const MethodInfo& m) { return m.IsStatic() && (m.flags & 0x7) == MethodAttr::Public; }

bool IsConversionName(const char* name, bool implicitOnly)
{
    return std::strcmp(name, kImplicitName) == 0 || (!implicitOnly && std::strcmp(name, kExplicitName) == 0);
}

// Calls the conversion method the delegate's target describes.
Object* CallConversion(Object* target, Object* value)
{
    Object* args[] = {value};
    return InvokeStatic(static_cast<RuntimeMethodInfo*>(target)->Record(), args, 1);
}
} // namespace

bool TypeHelpers::IsCastableTo(Class* from, Class* to, bool implicitOnly)
{
    if (!from)
        RaiseArgumentNull("from");
    if (!to)
        RaiseArgumentNull("to");
    if (from == to || Type::IsAssignableFrom(to, from))
        return true;
    return HasCastDefined(from, to, implicitOnly);
}

bool TypeHelpers::HasCastDefined(Class* from, Class* to, bool implicitOnly)
{
    detail::TypeHelpersState& s = detail::State();
    if (from->IsEnum())
        return IsCastableTo(from->enumBase, to, false);
    if (to->IsEnum())
        return IsCastableTo(to->enumBase, from, false);
    if (!IsPrimitiveOrPointer(from, s.untypedPointer) || !IsPrimitiveOrPointer(to, s.untypedPointer))
        return FindCastMethod(from, to, implicitOnly) != nullptr;
    if (implicitOnly)
    {
        auto it = s.implicitConversions.find(from);
        return it != s.implicitConversions.end() && it->second.count(to) > 0;
    }
    bool fromNative = from == &corlib::IntPtr || from == &corlib::UIntPtr;
    bool toNative = to == &corlib::IntPtr || to == &corlib::UIntPtr;
    if (fromNative && toNative)
        return false;
    if (fromNative && to == s.untypedPointer)
        return true;
    return s.explicitCastable.count(from) > 0 && s.explicitCastable.count(to) > 0;
}

RuntimeMethodInfo* TypeHelpers::FindCastMethod(Class* from, Class* to, bool implicitOnly)
{
    for (Class* c = from; c; c = c->parent)
        for (uint32_t i = 0; i < c->methodCount; ++i)
        {
            const MethodInfo& m = c->methods[i];
            if (IsPublicStatic(m) && IsConversionName(m.name, implicitOnly) && Type::IsAssignableFrom(to, m.returnType.klass))
                return RuntimeMethodInfo::For(&m);
        }
    for (Class* c = to; c; c = c->parent)
        for (uint32_t i = 0; i < c->methodCount; ++i)
        {
            const MethodInfo& m = c->methods[i];
            if (!IsPublicStatic(m) || !IsConversionName(m.name, implicitOnly))
                continue;
            if (m.paramCount == 0)
                Raise<IndexOutOfRangeException>("Index was outside the bounds of the array.");
            if (Type::IsAssignableFrom(m.params[0].klass, from))
                return RuntimeMethodInfo::For(&m);
        }
    return nullptr;
}

CastDelegate* TypeHelpers::GetCastDelegate(Class* from, Class* to, bool implicitOnly)
{
    detail::TypeHelpersState& s = detail::State();
    std::lock_guard<std::mutex> lock(s.castDelegateLock);
    Object* entry = nullptr;
    if (s_CastDelegates->TryGetInnerValue(TypeObjectOf(from), TypeObjectOf(to), entry))
        return static_cast<CastDelegate*>(entry);
    RuntimeMethodInfo* method = FindCastMethod(from, to, implicitOnly);
    CastDelegate* cast = method ? CastDelegate::Create(method, &CallConversion) : nullptr;
    s_CastDelegates->AddInner(TypeObjectOf(from), TypeObjectOf(to), cast);
    return cast;
}

RuntimeMethodInfo* TypeHelpers::FindOperator(Class* type, OperatorKind kind, Class* left, Class* right)
{
    const char* name = OperatorName(kind);
    if (!name)
        return nullptr;
    detail::TypeHelpersState& s = detail::State();
    std::lock_guard<std::mutex> lock(s.operandPairLock);
    s.operandPair[0] = left;
    s.operandPair[1] = right;
    for (uint32_t i = 0; type && i < type->methodCount; ++i) // declared on the type itself only
    {
        const MethodInfo& m = type->methods[i];
        if (m.IsStatic() && std::strcmp(m.name, name) == 0 && m.paramCount == 2 && m.params[0].klass == s.operandPair[0] &&
            m.params[1].klass == s.operandPair[1] && !m.params[0].byRef && !m.params[1].byRef)
            return m.returnType.klass == ClassOf<bool>() ? RuntimeMethodInfo::For(&m) : nullptr;
    }
    return nullptr;
}

namespace
{
// Static methods, public or not, of the type and then of each base, named as the operator.
template <class Visit>
void WalkOperators(Class* type, const char* name, Visit visit)
{
    for (Class* c = type; c; c = c->parent)
        for (uint32_t i = 0; i < c->methodCount; ++i)
            if (c->methods[i].IsStatic() && std::strcmp(c->methods[i].name, name) == 0 && !visit(&c->methods[i]))
                return;
}
} // namespace

RuntimeMethodInfo* TypeHelpers::FindFirstOperator(Class* type, OperatorKind kind)
{
    const char* name = OperatorName(kind);
    if (!name)
        return nullptr;
    const MethodInfo* found = nullptr;
    WalkOperators(type, name, [&](const MethodInfo* m) {
        found = m;
        return false;
    });
    return RuntimeMethodInfo::For(found);
}

ArrayOf<RuntimeMethodInfo*>* TypeHelpers::FindAllOperators(Class* type, OperatorKind kind)
{
    const char* name = OperatorName(kind);
    if (!name)
        return nullptr;
    auto* found = List<RuntimeMethodInfo*>::Create();
    WalkOperators(type, name, [&](const MethodInfo* m) {
        found->Add(RuntimeMethodInfo::For(m));
        return true;
    });
    return found->ToArray();
}

} // namespace Parvex::Serialization
