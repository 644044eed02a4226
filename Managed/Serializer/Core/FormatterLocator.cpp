#include "Managed/Serializer/Core/FormatterLocator.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>
#include <mutex>
#include "Host/ManagedRuntime/Handles.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Serializer/Binary/NodeInfo.h"
#include "Managed/Serializer/Config/DebugContext.h"
#include "Managed/Serializer/Config/TypeBinder.h"
#include "Managed/Serializer/Core/FormatterHelpers.h"
#include "Managed/Serializer/Core/MemberwiseFormatter.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using vexrt::Class;
using vexrt::Object;
using vexrt::String;

namespace
{
String* Text(const std::string& utf8) { return vexrt::NewStringUTF8(utf8.c_str()); }
std::string DisplayName(Class* type) { return Utf8(TypeHelpers::FullDisplayName(type)); }

// The collector does not see native containers: what they keep lives as long as the process.
Object* Keep(Object* o)
{
    if (o)
        vexrt::NewHandle(o, vexrt::HandleType::Strong);
    return o;
}

bool IsKind(vexrt::Exception* e, Class* kind) { return e && vexrt::IsSubclassOf(e->GetClass(), kind); }

// Failures that belong to the caller: missing compiled code and failing type set-up.
bool PassesThrough(vexrt::Exception* e)
{
    return IsKind(e, vexrt::ClassOf<vexrt::TargetInvocationException>()) || IsKind(e, vexrt::ClassOf<vexrt::TypeInitializationException>()) ||
           IsKind(e, vexrt::ClassOf<vexrt::NotSupportedException>());
}

void LogWrapped(const std::string& message, vexrt::Exception* inner)
{
    vexrt::Exception* wrapper = vexrt::CreateException(vexrt::ClassOf<vexrt::Exception>(), message.c_str());
    wrapper->_innerException = inner;
    VexalEngine::Debug::LogException(wrapper);
}

bool HasPublicParameterlessConstructor(Class* type)
{
    bool declaresOne = false;
    for (uint32_t i = 0; i < type->methodCount; ++i)
    {
        const vexrt::MethodInfo& m = type->methods[i];
        if (!m.name || std::strcmp(m.name, ".ctor") != 0 || m.IsStatic())
            continue;
        declaresOne = true;
        if (m.paramCount == 0 && (m.flags & vexrt::MethodAttr::Public) != 0)
            return true;
    }
    // A class that declares none is made with its fields zeroed, as a parameterless one would.
    return !declaresOne;
}

bool IsConstructibleClass(Class* type)
{
    return type && !type->IsInterface() && !type->IsValueType() && !type->IsAbstract() && HasPublicParameterlessConstructor(type);
}

// The platform's own libraries register nothing.
bool IsPlatformModule(const std::string& name)
{
    for (const char* prefix : {"System.", "Mono.", "vexrt."})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return name == "mscorlib";
}

struct State
{
    std::recursive_mutex lock;
    std::map<Class*, Object*> instances;
    std::map<std::pair<Class*, Object*>, Object*> cache;
    std::vector<FormatterLocatorInfo> locators;
    std::vector<FormatterInfo> formatters;
};

template <class Info>
void SortByPriority(std::vector<Info>& list, Class* (*classOf)(const Info&))
{
    std::sort(list.begin(), list.end(), [classOf](const Info& a, const Info& b) {
        if (a.Priority != b.Priority)
            return a.Priority > b.Priority;
        return std::strcmp(classOf(a)->name, classOf(b)->name) < 0;
    });
}

void ScanModule(State& s, vexrt::Assembly* module)
{
    for (Object* o : *TypeHelpers::SafeGetAttributes(module, vexrt::ClassOf<RegisterFormatterAttribute>(), true))
    {
        auto* reg = static_cast<RegisterFormatterAttribute*>(o);
        Class* type = vexrt::ClassFromTypeObject(reg->FormatterType);
        if (!IsConstructibleClass(type) || !TypeHelpers::ImplementsOpenGeneric(type, &TypedFormatterDefinition))
            continue;
        auto* args = TypeHelpers::OpenGenericArguments(type, &TypedFormatterDefinition);
        if (!args || args->Length() < 1)
            continue;
        s.formatters.push_back({type, vexrt::ClassFromTypeObject(args->Elements()[0]),
                                vexrt::IsSubclassOf(type, vexrt::ClassOf<IFormatterTypeCheck>()), reg->Priority});
    }
    for (Object* o : *TypeHelpers::SafeGetAttributes(module, vexrt::ClassOf<RegisterFormatterLocator>(), true))
    {
        auto* reg = static_cast<RegisterFormatterLocator*>(o);
        Class* type = vexrt::ClassFromTypeObject(reg->FormatterLocatorType);
        if (!IsConstructibleClass(type) || !vexrt::IsSubclassOf(type, vexrt::ClassOf<IFormatterLocator>()))
            continue;
        vexrt::Exception* failure = nullptr;
        Object* instance = vexrt::NewObjectWithConstructor(type, &failure);
        if (failure || !instance)
        {
            LogWrapped("The formatter locator " + DisplayName(type) + " could not be created; it is left out.", failure);
            continue;
        }
        s.locators.push_back({Keep(instance), reg->Priority});
    }
}

State& Locator()
{
    static State* state = [] {
        auto* s = new State();
        // Reading a module's attributes cannot fail here: what cannot be read yields none.
        for (vexrt::Assembly* module : *vexrt::Assembly::GetLoadedAssemblies())
            if (module && !IsPlatformModule(Utf8(module->GetSimpleName())))
                ScanModule(*s, module);
        SortByPriority<FormatterInfo>(s->formatters, [](const FormatterInfo& i) { return i.FormatterType; });
        SortByPriority<FormatterLocatorInfo>(s->locators, [](const FormatterLocatorInfo& i) { return i.LocatorInstance->GetClass(); });
        return s;
    }();
    return *state;
}

void RequireFormattable(Class* type)
{
    if (!type)
        vexrt::RaiseArgumentNull("type");
    if (FormatterHelpers::IsWrittenAsPrimitive(type))
        vexrt::Raise(vexrt::CreateArgumentException(
            vexrt::ClassOf<vexrt::ArgumentException>(),
            ("The type " + std::string(type->name) + " is written by a primitive serializer, never by a formatter.").c_str(), "type"));
}

// The formatter class of one registration that fits the type, or null.
Class* FittingClass(const FormatterInfo& info, Class* type)
{
    if (info.TargetType == type)
        return info.FormatterType;
    Class* definition = info.FormatterType->IsGenericDefinition() ? info.FormatterType : info.FormatterType->genericDefinition;
    if (!definition)
        return nullptr;
    if (info.TargetType->IsGenericParameter())
    {
        vexrt::ArrayOf<Object*>* inferred = nullptr;
        auto* known = vexrt::ArrayOf<Object*>::New(1);
        known->Elements()[0] = vexrt::TypeObjectOf(type);
        if (!TypeHelpers::TryInferGenericArguments(definition, inferred, known) || !inferred)
            return nullptr;
        std::vector<Class*> args;
        for (Object* t : *inferred)
            args.push_back(vexrt::ClassFromTypeObject(t));
        return vexrt::MakeGenericType(definition, args.data(), static_cast<uint32_t>(args.size()));
    }
    Class* family = info.TargetType->genericDefinition;
    if (!family)
        return nullptr;
    uint32_t arity = info.FormatterType->IsGenericInstance() ? info.FormatterType->genericArgCount : definition->genericArgCount;
    // The family's own instance: a formatter over its arguments, or over the type and its arguments.
    if (type->IsGenericInstance() && type->genericDefinition == family)
    {
        std::vector<Class*> args;
        if (arity == type->genericArgCount + 1)
            args.push_back(type);
        else if (arity != type->genericArgCount)
            return nullptr;
        args.insert(args.end(), type->genericArgs, type->genericArgs + type->genericArgCount);
        auto* argObjects = vexrt::ArrayOf<Object*>::New(static_cast<int32_t>(args.size()));
        for (size_t i = 0; i < args.size(); ++i)
            argObjects->Elements()[i] = vexrt::TypeObjectOf(args[i]);
        if (!TypeHelpers::ConstraintsSatisfied(definition, argObjects))
            return nullptr;
        return vexrt::MakeGenericType(definition, args.data(), static_cast<uint32_t>(args.size()));
    }
    // A class derived from one of the family's instances: only a formatter over the class and the
    // base's arguments serves, and only one compiled for it (another family's may claim the class).
    for (Class* base = type->parent; base; base = base->parent)
        if (base->IsGenericInstance() && base->genericDefinition == family)
        {
            if (arity != base->genericArgCount + 1)
                return nullptr;
            std::vector<Class*> args{type};
            args.insert(args.end(), base->genericArgs, base->genericArgs + base->genericArgCount);
            return vexrt::FindGenericInstance(definition, args.data(), static_cast<uint32_t>(args.size()));
        }
    return nullptr;
}

// One locator's answer; a failure of its own is logged and counts as "not mine".
bool AskLocator(const FormatterLocatorInfo& info, Class* type, FormatterSearchStage stage, Object* policy, Object*& found)
{
    found = nullptr;
    try
    {
        return IFormatterLocator::TryGetFormatter(info.LocatorInstance, type, stage, policy, found);
    }
    catch (const vexrt::ManagedException& e)
    {
        if (PassesThrough(e.Get()))
            throw;
        LogWrapped("The formatter locator " + DisplayName(info.LocatorInstance->GetClass()) + " failed; the search goes on.", e.Get());
        return false;
    }
}

// The registration's shared formatter when it fits and accepts the type.
Object* RegisteredCandidate(const FormatterInfo& info, Class* type)
{
    Class* formatterClass = FittingClass(info, type);
    if (!formatterClass)
        return nullptr;
    Object* formatter = FormatterLocator::GetFormatterInstance(formatterClass);
    if (formatter && info.ChecksType && !IFormatterTypeCheck::CanFormat(formatter, type))
        return nullptr;
    return formatter;
}

Object* Fallback(Class* type) { return FormatterLocator::NewFormatter(vexrt::MakeGenericType(&MemberwiseFormatterDefinition, &type, 1)); }

std::string ListEntry(Class* type) { return DisplayName(type) + " (bound as \"" + Utf8(TypeBinder::Default()->TypeToName(type, nullptr)) + "\")"; }

// The type, then each generic argument, followed by the argument's own listing when it is generic.
void ListType(Class* type, std::vector<std::string>& entries)
{
    entries.push_back(ListEntry(type));
    if (!type->IsGenericInstance())
        return;
    for (uint32_t i = 0; i < type->genericArgCount; ++i)
    {
        Class* arg = type->genericArgs[i];
        entries.push_back(ListEntry(arg));
        if (arg->IsGenericInstance())
            ListType(arg, entries);
    }
}

[[noreturn]] void ReportMissingCode(Class* type, vexrt::Exception* cause)
{
    std::vector<std::string> entries;
    ListType(type, entries);
    std::string joined;
    for (size_t i = 0; i < entries.size(); ++i)
        joined += (i ? ", " : "") + entries[i];
    std::string name = DisplayName(type);
    try
    {
        VexalEngine::Debug::LogError(Text("No formatter could be made for " + name + ": the program holds no compiled code for it. Types involved: " +
                                          joined + ". Register the type with the serializer where it is declared. Cause: " +
                                          Utf8(cause ? cause->get_Message() : nullptr)));
    }
    catch (const vexrt::ManagedException&)
    {
        // A runtime without the engine's log (the tools): the failure raised below still names the type.
    }
    // Not the abort: a lenient read fails only the value that names the type, and reads on.
    vexrt::Exception* failure = vexrt::CreateException(vexrt::ClassOf<vexrt::NotSupportedException>(),
                                                       ("The formatter of " + name + " is missing from this program.").c_str());
    failure->_innerException = cause;
    vexrt::Raise(failure);
}

vexrt::Exception* BaseCause(vexrt::Exception* e)
{
    while (e && e->get_InnerException())
        e = e->get_InnerException();
    return e;
}
} // namespace

Object* FormatterLocator::NewFormatter(Class* formatterClass)
{
    vexrt::Exception* failure = nullptr;
    Object* made = vexrt::NewObjectWithConstructor(formatterClass, &failure);
    if (failure)
        vexrt::Raise(failure);
    if (!made || !vexrt::IsSubclassOf(made->GetClass(), vexrt::ClassOf<IFormatter>()))
        vexrt::RaiseInvalidCast();
    return made;
}

bool FormatterLocator::IsConstructibleClass(Class* type) { return ::Parvex::Serialization::IsConstructibleClass(type); }

const std::vector<FormatterInfo>& FormatterLocator::Formatters() { return Locator().formatters; }
const std::vector<FormatterLocatorInfo>& FormatterLocator::Locators() { return Locator().locators; }

void FormatterLocator::ForgetChoicesForTests()
{
    State& s = Locator();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    s.cache.clear();
}

Object* FormatterLocator::GetFormatter(Class* type, Object* policy)
{
    if (!type)
        vexrt::RaiseArgumentNull("type");
    if (!policy)
        policy = SerializationPolicies::MarkedOnly();
    State& s = Locator();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    auto key = std::make_pair(type, policy);
    if (auto found = s.cache.find(key); found != s.cache.end())
        return found->second;
    Object* made = nullptr;
    try
    {
        made = CreateFormatter(type, policy);
    }
    catch (const vexrt::ManagedException& e)
    {
        vexrt::Exception* thrown = e.Get();
        if (IsKind(thrown, vexrt::ClassOf<vexrt::NotSupportedException>()))
            ReportMissingCode(type, thrown);
        bool wrapper = IsKind(thrown, vexrt::ClassOf<vexrt::TargetInvocationException>()) ||
                       IsKind(thrown, vexrt::ClassOf<vexrt::TypeInitializationException>());
        if (wrapper && IsKind(BaseCause(thrown), vexrt::ClassOf<vexrt::NotSupportedException>()))
            ReportMissingCode(type, BaseCause(thrown));
        throw;
    }
    Keep(policy);
    Keep(made);
    s.cache[key] = made;
    return made;
}

Object* FormatterLocator::CreateFormatter(Class* type, Object* policy)
{
    RequireFormattable(type);
    State& s = Locator();
    Object* found = nullptr;
    for (const FormatterLocatorInfo& info : s.locators)
        if (AskLocator(info, type, FormatterSearchStage::BeforeRegistered, policy, found))
            return found;
    for (const FormatterInfo& info : s.formatters)
        if (Object* formatter = RegisteredCandidate(info, type))
            return formatter;
    for (const FormatterLocatorInfo& info : s.locators)
        if (AskLocator(info, type, FormatterSearchStage::AfterRegistered, policy, found))
            return found;
    return Fallback(type);
}

std::vector<Object*> FormatterLocator::GetAllCompatibleFormatters(Class* type, Object* policy)
{
    RequireFormattable(type);
    State& s = Locator();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    std::vector<Object*> all;
    Object* found = nullptr;
    for (const FormatterLocatorInfo& info : s.locators)
        if (AskLocator(info, type, FormatterSearchStage::BeforeRegistered, policy, found))
            all.push_back(found);
    for (const FormatterInfo& info : s.formatters)
        if (Object* formatter = RegisteredCandidate(info, type))
            all.push_back(formatter);
    for (const FormatterLocatorInfo& info : s.locators)
        if (AskLocator(info, type, FormatterSearchStage::AfterRegistered, policy, found))
            all.push_back(found);
    all.push_back(Fallback(type));
    return all;
}

Object* FormatterLocator::GetFormatterInstance(Class* formatterType)
{
    State& s = Locator();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    if (auto found = s.instances.find(formatterType); found != s.instances.end())
        return found->second;
    vexrt::Exception* failure = nullptr;
    Object* made = vexrt::NewObjectWithConstructor(formatterType, &failure);
    if (failure)
    {
        if (PassesThrough(failure))
            vexrt::Raise(failure);
        LogWrapped("The formatter " + DisplayName(formatterType) + " could not be created.", failure);
        return nullptr;
    }
    if (!made || !vexrt::IsSubclassOf(made->GetClass(), vexrt::ClassOf<IFormatter>()))
        vexrt::RaiseInvalidCast();
    s.instances[formatterType] = Keep(made);
    return made;
}

void FormatterLocator::add_FormatterResolve(Object*) { vexrt::Raise<vexrt::NotSupportedException>("Formatter resolution events are not supported."); }
void FormatterLocator::remove_FormatterResolve(Object*) { vexrt::Raise<vexrt::NotSupportedException>("Formatter resolution events are not supported."); }

} // namespace Parvex::Serialization
