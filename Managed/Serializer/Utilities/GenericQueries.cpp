#include <algorithm>
#include "Host/ManagedRuntime/CoreLib/Nullable.h"
#include "Managed/Serializer/Utilities/TypeHelpersState.h"

namespace Parvex::Serialization
{
using namespace vexrt;

namespace
{
// The interfaces a type answers, its bases' included, in declaration order.
std::vector<Class*> InterfacesOf(Class* type)
{
    std::vector<Class*> found;
    for (Class* c = type; c; c = c->parent)
        for (uint32_t i = 0; i < c->interfaceCount; ++i)
            if (std::find(found.begin(), found.end(), c->interfaces[i].iface) == found.end())
                found.push_back(c->interfaces[i].iface);
    return found;
}

bool HasInterface(Class* type, Class* iface)
{
    std::vector<Class*> all = InterfacesOf(type);
    return std::find(all.begin(), all.end(), iface) != all.end();
}

bool IsGenericType(const Class* type) { return type && (type->IsGenericInstance() || type->IsGenericDefinition()); }

ArrayOf<Object*>* GenericArgumentsOf(Class* type) { return TypeObjects(type->genericArgs, type->genericArgCount); }

// A class that declares no constructor has the implicit public one.
bool HasPublicParameterlessConstructor(Class* type)
{
    bool declaresOne = false;
    for (uint32_t i = 0; i < type->methodCount; ++i)
    {
        const MethodInfo& m = type->methods[i];
        if (std::strcmp(m.name, ".ctor") != 0 || m.IsStatic())
            continue;
        declaresOne = true;
        if (m.paramCount == 0 && (m.flags & 0x7) == MethodAttr::Public)
            return true;
    }
    return !declaresOne && type->construct != nullptr;
}

Class* Mapped(std::unordered_map<Class*, Class*>& map, Class* c)
{
    if (c && c->IsGenericParameter())
    {
        auto it = map.find(c);
        if (it != map.end())
            return it->second;
    }
    return c;
}

// Whether `type` may stand for the parameter `definition`, recording what each parameter took.
bool ParameterCheck(Class* definition, Class* type, std::unordered_map<Class*, Class*>& map, std::unordered_set<Class*>* processed)
{
    if (!definition)
        RaiseArgumentNull("genericParameterDefinition");
    if (!type)
        RaiseArgumentNull("parameterType");
    if (!definition->IsGenericParameter())
        return definition == type;
    detail::TypeHelpersState& s = detail::State();
    if (!processed)
    {
        s.processedParameters.clear();
        processed = &s.processedParameters;
    }
    processed->insert(definition);

    uint16_t flags = definition->genericParamFlags;
    Class* nullable = DescribeOnce(&NullableDefinition, &VxDescribeGeneric_NullableDefinition);
    if (flags & GenericParamAttr::NotNullableValueTypeConstraint)
    {
        if (!type->IsValueType() || IsConstructedFrom(type, nullable))
            return false;
    }
    else if ((flags & GenericParamAttr::ReferenceTypeConstraint) && type->IsValueType())
        return false;
    if ((flags & GenericParamAttr::DefaultConstructorConstraint) &&
        (type->IsAbstract() || (!type->IsValueType() && !HasPublicParameterlessConstructor(type))))
        return false;

    auto earlier = map.find(definition);
    if (earlier != map.end() && !Type::IsAssignableFrom(type, earlier->second))
        return false;

    for (uint32_t i = 0; i < definition->constraintCount; ++i)
    {
        Class* c = Mapped(map, definition->constraints[i]);
        if (c->IsGenericParameter())
        {
            if (!ParameterCheck(c, type, map, processed))
                return false;
            continue;
        }
        if (!Type::IsClass(c) && !IsInterfaceType(c) && !c->IsValueType())
            Raise<Exception>(("Unknown kind of generic constraint type " + Utf8(TypeHelpers::DisplayName(c)) + ".").c_str());
        if (IsGenericType(c))
        {
            Class* d = c->IsGenericDefinition() ? c : c->genericDefinition;
            ArrayOf<Object*>* ta = nullptr;
            if (IsConstructedFrom(type, d))
                ta = GenericArgumentsOf(type);
            else if (Type::IsClass(d))
            {
                if (!TypeHelpers::ImplementsOpenGenericClass(type, d))
                    return false;
                ta = TypeHelpers::OpenGenericClassArguments(type, d);
            }
            else
            {
                if (!TypeHelpers::ImplementsOpenGenericInterface(type, d))
                    return false;
                ta = TypeHelpers::OpenGenericInterfaceArguments(type, d);
            }
            for (uint32_t j = 0; j < c->genericArgCount; ++j)
            {
                Class* e = Mapped(map, c->genericArgs[j]);
                Class* actual = TypeArg(ta, int32_t(j)); // a shorter list raises the index error
                if (e->IsGenericParameter())
                {
                    if (!processed->count(e) && !ParameterCheck(e, actual, map, processed))
                        return false;
                }
                else if (e != actual && !Type::IsAssignableFrom(e, actual))
                    return false;
            }
            continue;
        }
        if (!Type::IsAssignableFrom(c, type))
            return false;
    }
    map[definition] = type;
    return true;
}

bool SharedConstraintCheck(Class* const* parameters, uint32_t count, ArrayOf<Object*>* arguments)
{
    if (count != arguments->Length())
        return false;
    detail::TypeHelpersState& s = detail::State();
    std::lock_guard<std::recursive_mutex> lock(s.genericQueryLock);
    s.constraintMap.clear();
    for (uint32_t i = 0; i < count; ++i)
        if (!ParameterCheck(parameters[i], TypeArg(arguments, int32_t(i)), s.constraintMap, nullptr))
            return false;
    return true;
}
} // namespace

bool TypeHelpers::InheritsFrom(Class* type, Class* baseType)
{
    if (Type::IsAssignableFrom(baseType, type))
        return true;
    if (IsInterfaceType(type) && !IsInterfaceType(baseType))
        return false;
    if (IsInterfaceType(baseType))
        return HasInterface(type, baseType);
    for (Class* c = type; c; c = c->parent)
        if (c == baseType || (baseType->IsGenericDefinition() && IsConstructedFrom(c, baseType)))
            return true;
    return false;
}

bool TypeHelpers::IsAssignableTo(Class* type, Class* target) { return Type::IsAssignableFrom(target, type); }

int32_t TypeHelpers::InheritanceDistance(Class* a, Class* b)
{
    bool aFromB = Type::IsAssignableFrom(a, b);
    if (!aFromB && !Type::IsAssignableFrom(b, a))
        RaiseArgument("No inheritance relationship between the types " + Utf8(DisplayName(a)) + " and " + Utf8(DisplayName(b)) + ".");
    Class* base = aFromB ? a : b;
    Class* derived = aFromB ? b : a;
    Class* root = ClassOf<Object>();
    int32_t count = 0;
    if (!IsInterfaceType(base))
    {
        while (derived != base && derived && derived != root)
        {
            derived = derived->parent;
            ++count;
        }
        return count;
    }
    // An interface derived from the base interface has no base type to step to: the count
    // reached so far stands.
    while (derived && derived != root && derived->parent)
    {
        derived = derived->parent;
        ++count;
        if (derived && HasInterface(derived, base))
            return count;
    }
    return count;
}

bool TypeHelpers::ImplementsOpenGeneric(Class* type, Class* openType)
{
    return IsInterfaceType(openType) ? ImplementsOpenGenericInterface(type, openType) : ImplementsOpenGenericClass(type, openType);
}

bool TypeHelpers::ImplementsOpenGenericInterface(Class* type, Class* openInterface)
{
    if (type == openInterface || IsConstructedFrom(type, openInterface))
        return true;
    for (Class* i : InterfacesOf(type))
        if (ImplementsOpenGenericInterface(i, openInterface))
            return true;
    return false;
}

bool TypeHelpers::ImplementsOpenGenericClass(Class* type, Class* openClass)
{
    for (Class* c = type; c; c = c->parent)
        if (IsConstructedFrom(c, openClass))
            return true;
    return false;
}

ArrayOf<Object*>* TypeHelpers::OpenGenericArguments(Class* type, Class* openType)
{
    return IsInterfaceType(openType) ? OpenGenericInterfaceArguments(type, openType) : OpenGenericClassArguments(type, openType);
}

ArrayOf<Object*>* TypeHelpers::OpenGenericInterfaceArguments(Class* type, Class* openInterface)
{
    detail::TypeHelpersState& s = detail::State();
    if ((openInterface == s.listInterface || openInterface == s.collectionInterface) && type->IsArray())
        return TypeObjects(&type->elementClass, 1);
    if (type == openInterface || IsConstructedFrom(type, openInterface))
        return GenericArgumentsOf(type);
    for (Class* i : InterfacesOf(type))
        if (IsGenericType(i))
            if (ArrayOf<Object*>* found = OpenGenericInterfaceArguments(i, openInterface))
                return found;
    return nullptr;
}

ArrayOf<Object*>* TypeHelpers::OpenGenericClassArguments(Class* type, Class* openClass)
{
    for (Class* c = type; c; c = c->parent)
        if (IsConstructedFrom(c, openClass))
            return GenericArgumentsOf(c);
    return nullptr;
}

Class* TypeHelpers::FindGenericBase(Class* type, Class* openType)
{
    int32_t depth = 0;
    return FindGenericBase(type, openType, depth);
}

Class* TypeHelpers::FindGenericBase(Class* type, Class* openType, int32_t& depth)
{
    if (!type)
        RaiseArgumentNull("type");
    if (!openType)
        RaiseArgumentNull("openGenericType");
    if (!IsGenericType(openType))
        RaiseArgument(std::string("Type ") + openType->name + " is not a generic type.");
    if (!InheritsFrom(type, openType))
        RaiseArgument(std::string("Type ") + type->name + " does not inherit from " + openType->name + ".");
    depth = 0;
    for (Class* c = type; c; c = c->parent, ++depth)
        if (c == openType || IsConstructedFrom(c, openType))
            return c;
    RaiseArgument(std::string(type->name) + " has no generic base of " + openType->name + " to find.");
}

bool TypeHelpers::IsFullyConstructed(Class* type)
{
    if (!type)
        RaiseArgumentNull("type");
    return IsFullyConstructedType(type);
}

bool TypeHelpers::ConstraintsSatisfied(Class* genericType, ArrayOf<Object*>* arguments)
{
    if (!genericType)
        RaiseArgumentNull("genericType");
    if (!arguments)
        RaiseArgumentNull("types");
    if (!IsGenericType(genericType))
        RaiseArgument("The type is not a generic type.");
    return SharedConstraintCheck(genericType->genericArgs, genericType->genericArgCount, arguments);
}

bool TypeHelpers::ConstraintsSatisfied(RuntimeMethodInfo* genericMethod, ArrayOf<Object*>* arguments)
{
    if (!genericMethod)
        RaiseArgumentNull("genericMethod");
    if (!arguments)
        RaiseArgumentNull("types");
    // Methods are compiled, never generic, in this runtime.
    RaiseArgument("The method is not a generic method.");
}

bool TypeHelpers::ParameterSatisfiedBy(Class* parameter, Class* type)
{
    detail::TypeHelpersState& s = detail::State();
    std::lock_guard<std::recursive_mutex> lock(s.genericQueryLock);
    s.constraintMap.clear();
    return ParameterCheck(parameter, type, s.constraintMap, nullptr);
}

bool TypeHelpers::TryInferGenericArguments(Class* genericType, ArrayOf<Object*>*& output, ArrayOf<Object*>* known)
{
    if (!genericType)
        RaiseArgumentNull("genericType");
    if (!known)
        RaiseArgumentNull("knownParameters");
    if (!IsGenericType(genericType))
        RaiseArgument("The type must be a generic type.");
    detail::TypeHelpersState& s = detail::State();
    std::lock_guard<std::recursive_mutex> lock(s.genericQueryLock);
    auto& map = s.inferenceMap;
    map.clear();
    output = nullptr;
    Class* definition = genericType;
    if (genericType->IsGenericInstance())
    {
        definition = genericType->genericDefinition;
        ArrayOf<Object*>* args = GenericArgumentsOf(genericType);
        int32_t unresolved = 0;
        for (uint32_t i = 0; i < genericType->genericArgCount; ++i)
        {
            Class* a = genericType->genericArgs[i];
            if (a->IsGenericParameter())
                ++unresolved;
            else if (!IsFullyConstructedType(a))
                return false; // an open argument is neither known nor a parameter to fill in
            else if (i < definition->genericArgCount)
                map[definition->genericArgs[i]] = a;
        }
        if (uint32_t(unresolved) == known->Length())
        {
            int32_t next = 0;
            for (uint32_t i = 0; i < genericType->genericArgCount; ++i)
                if (genericType->genericArgs[i]->IsGenericParameter())
                    args->Elements()[i] = known->Elements()[next++];
            if (ConstraintsSatisfied(definition, args))
            {
                output = args;
                return true;
            }
        }
    }
    uint32_t parameterCount = definition->genericArgCount;
    if (parameterCount == known->Length() && ConstraintsSatisfied(definition, known))
    {
        output = known;
        return true;
    }
    for (uint32_t pi = 0; pi < parameterCount; ++pi)
    {
        Class* p = definition->genericArgs[pi];
        if (map.count(p))
            continue;
        for (uint32_t ci = 0; ci < p->constraintCount; ++ci)
        {
            Class* c = p->constraints[ci];
            if (!IsGenericType(c))
                continue;
            Class* cd = c->IsGenericDefinition() ? c : c->genericDefinition;
            for (int32_t ki = 0; ki < int32_t(known->Length()); ++ki)
            {
                Class* k = TypeArg(known, ki);
                ArrayOf<Object*>* ka = nullptr;
                if (IsConstructedFrom(k, cd))
                    ka = GenericArgumentsOf(k);
                else if (IsInterfaceType(cd) && ImplementsOpenGenericInterface(k, cd))
                    ka = OpenGenericInterfaceArguments(k, cd);
                else if (Type::IsClass(cd) && ImplementsOpenGenericClass(k, cd))
                    ka = OpenGenericClassArguments(k, cd);
                if (!ka)
                    continue;
                map[p] = k;
                for (uint32_t j = 0; j < c->genericArgCount && j < ka->Length(); ++j)
                    if (c->genericArgs[j]->IsGenericParameter())
                        map[c->genericArgs[j]] = TypeArg(ka, int32_t(j));
            }
        }
    }
    if (map.size() == parameterCount)
    {
        auto* result = ArrayOf<Object*>::New(int32_t(parameterCount));
        for (uint32_t i = 0; i < parameterCount; ++i)
        {
            auto it = map.find(definition->genericArgs[i]);
            if (it == map.end())
                return false; // the map counted parameters of constraint types, not this one
            result->Elements()[i] = TypeObjectOf(it->second);
        }
        output = result;
        if (ConstraintsSatisfied(definition, result))
            return true;
    }
    output = nullptr;
    return false;
}

bool TypeHelpers::GenericArgumentsContain(Class* type, ArrayOf<Object*>* types)
{
    if (!type)
        RaiseArgumentNull("type");
    if (!IsGenericType(type))
        return false;
    int32_t n = types ? int32_t(types->Length()) : 0;
    std::vector<bool> found(size_t(n), false);
    if (n == 0)
        return true;
    detail::TypeHelpersState& s = detail::State();
    std::lock_guard<std::mutex> lock(s.searchStackLock);
    s.searchStack.clear();
    // Pushed in order, popped from the top.
    for (uint32_t i = 0; i < type->genericArgCount; ++i)
        s.searchStack.push_back(type->genericArgs[i]);
    while (!s.searchStack.empty())
    {
        Class* x = s.searchStack.back();
        s.searchStack.pop_back();
        bool all = true;
        for (int32_t i = 0; i < n; ++i)
        {
            Class* t = TypeArg(types, i);
            if (t == x || (t->IsGenericDefinition() && IsConstructedFrom(x, t)))
                found[size_t(i)] = true;
            all = all && found[size_t(i)];
        }
        if (all)
            return true;
        if (IsGenericType(x))
            for (uint32_t i = 0; i < x->genericArgCount; ++i)
                s.searchStack.push_back(x->genericArgs[i]);
    }
    return false;
}

} // namespace Parvex::Serialization
