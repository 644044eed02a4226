#include "Managed/Serializer/Config/TypeBinder.h"
#include <mutex>
#include <unordered_set>
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include "Host/ManagedRuntime/CoreLib/Guid.h"
#include "Managed/Serializer/Config/Contexts.h"
#include "Managed/Serializer/Utilities/ReadOnlyList.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace Parvex::Serialization
{
using namespace vexrt;

namespace
{
constexpr const char* kModuleSeparator = ", ";
constexpr const char* kSerializerModule = "ParvexSerializer";
constexpr const char* kCoreModule = "mscorlib";

// Parts refused for their depth so far, under the name-type lock (held for a whole resolution).
int32_t gDepthRefusals = 0;

String* Text(const std::string& s) { return NewStringUTF8(s.c_str()); }

// A plain name of the platform's lookup may find a constructed instance under its definition's
// name; the name means the definition.
Class* AsNamed(Class* type) { return type && type->IsGenericInstance() && type->genericDefinition ? type->genericDefinition : type; }

std::string ModuleSimpleName(Class* type)
{
    while (type->IsArray() && type->elementClass)
        type = type->elementClass;
    if (type->IsGenericInstance() && type->genericDefinition)
        type = type->genericDefinition;
    Assembly* module = Assembly::Of(type);
    return module ? Utf8(module->GetSimpleName()) : std::string();
}

std::string BinderName(Class* type);

// The full name with every generic argument qualified by its module's simple name only.
std::string QualifiedTypePart(Class* type)
{
    if (type->IsArray() && type->elementClass)
        return QualifiedTypePart(type->elementClass) + "[" + std::string(type->arrayRank > 1 ? type->arrayRank - 1 : 0, ',') + "]";
    if (type->IsGenericInstance() && type->genericDefinition)
    {
        std::string text = Utf8(Type::FullName(type->genericDefinition)) + "[";
        for (uint32_t i = 0; i < type->genericArgCount; ++i)
            text += (i ? ",[" : "[") + BinderName(type->genericArgs[i]) + "]";
        return text + "]";
    }
    return Utf8(Type::FullName(type));
}

std::string BinderName(Class* type) { return QualifiedTypePart(type) + kModuleSeparator + ModuleSimpleName(type); }

std::string Trimmed(const std::string& s)
{
    size_t first = s.find_first_not_of(", ");
    if (first == std::string::npos)
        return "";
    size_t last = s.find_last_not_of(", ");
    return s.substr(first, last - first + 1);
}

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_set<const Class*>& Registry()
{
    static std::unordered_set<const Class*> types;
    return types;
}

bool IsSerializerValueType(const Class* type)
{
    static const Class* const kTypes[] = {ClassOf<bool>(), ClassOf<char16_t>(), ClassOf<int8_t>(), ClassOf<uint8_t>(), ClassOf<int16_t>(),
                                          ClassOf<uint16_t>(), ClassOf<int32_t>(), ClassOf<uint32_t>(), ClassOf<int64_t>(), ClassOf<uint64_t>(),
                                          ClassOf<float>(), ClassOf<double>(), ClassOf<Decimal>(), ClassOf<Guid>(), ClassOf<String>()};
    for (const Class* t : kTypes)
        if (t == type)
            return true;
    return false;
}
} // namespace

// ---- TypeBinder ----

TypeBinder* TypeBinder::Default() { return DefaultTypeBinder::Instance(); }

TypeBinder* TypeBinder::Cast(vexrt::Object* binder)
{
    if (binder && !IsSubclassOf(binder->GetClass(), ClassOf<TypeBinder>(), false))
        RaiseInvalidCast();
    return static_cast<TypeBinder*>(binder);
}

// ---- FormerTypeNameAttribute ----

FormerTypeNameAttribute* FormerTypeNameAttribute::Create(String* formerName, Class* currentType)
{
    auto* attribute = New<FormerTypeNameAttribute>();
    attribute->FormerName = formerName;
    attribute->m_CurrentType = TypeObjectOf(currentType);
    return attribute;
}

Class* FormerTypeNameAttribute::CurrentType() const { return ClassFromTypeObject(m_CurrentType); }

// ---- SerializableTypes ----

void SerializableTypes::Register(Class* type)
{
    if (!type)
        RaiseArgumentNull("type");
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().insert(type);
}

bool SerializableTypes::IsAdmitted(Class* type)
{
    if (!type)
        return false;
    if (IsSerializerValueType(type))
        return true;
    if (type->IsArray())
        return type->elementClass && IsAdmitted(type->elementClass);
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        if (Registry().count(type))
            return true;
    }
    if (type->IsGenericInstance() && type->genericDefinition)
    {
        {
            std::lock_guard<std::mutex> lock(RegistryMutex());
            if (!Registry().count(type->genericDefinition))
                return false;
        }
        for (uint32_t i = 0; i < type->genericArgCount; ++i)
            if (!IsAdmitted(type->genericArgs[i]))
                return false;
        return true;
    }
    return false;
}

// ---- DefaultTypeBinder ----

void DefaultTypeBinder::EnsureInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] {
        s_ModuleLock = New<vexrt::Object>();
        s_Modules = ModuleMap::Create();
        s_FormerNames = NameTypeMap::Create();
        s_TypeNameLock = New<vexrt::Object>();
        s_TypeNames = TypeNameMap::Create(0, TypeIdentityComparer::Instance());
        s_NameTypeLock = New<vexrt::Object>();
        s_NameTypes = NameTypeMap::Create();
        s_Default = New<DefaultTypeBinder>();
        // The runtime's modules are all present before the first managed call, and none is
        // loaded later: registering them here follows every module there will be.
        ArrayOf<Assembly*>* modules = Assembly::GetLoadedAssemblies();
        for (int32_t i = 0; i < int32_t(modules->Length()); ++i)
            RegisterModule(modules->Elements()[i]);
    });
}

DefaultTypeBinder* DefaultTypeBinder::Instance()
{
    EnsureInitialized();
    return s_Default;
}

void DefaultTypeBinder::RegisterModule(Assembly* module)
{
    if (!module)
        return;
    String* name = module->GetSimpleName();
    {
        MonitorScope scope(s_ModuleLock);
        if (s_Modules->ContainsKey(name))
            return;
        s_Modules->Add(name, module);
    }
    try
    {
        ArrayOf<vexrt::Object*>* attributes = TypeHelpers::SafeGetAttributes(module, ClassOf<FormerTypeNameAttribute>(), false);
        for (int32_t i = 0; attributes && i < int32_t(attributes->Length()); ++i)
        {
            vexrt::Object* a = attributes->Elements()[i];
            if (!a || a->GetClass() != ClassOf<FormerTypeNameAttribute>())
                continue;
            auto* former = static_cast<FormerTypeNameAttribute*>(a);
            if (!former->CurrentType() || !former->FormerName)
                continue;
            MonitorScope scope(s_ModuleLock);
            s_FormerNames->set_Item(former->FormerName, TypeObjectOf(former->CurrentType()));
        }
    }
    catch (const ManagedException&)
    {
    }
}

String* DefaultTypeBinder::TypeToName(Class* type, DebugContext*)
{
    if (!type)
        RaiseArgumentNull("type");
    EnsureInitialized();
    MonitorScope scope(s_TypeNameLock);
    String* name = nullptr;
    if (s_TypeNames->TryGetValue(TypeObjectOf(type), name))
        return name;
    name = Text(BinderName(type));
    s_TypeNames->Add(TypeObjectOf(type), name);
    return name;
}

bool DefaultTypeBinder::IsNameCached(String* name)
{
    if (!name)
        RaiseArgumentNull("typeName");
    EnsureInitialized();
    MonitorScope scope(s_NameTypeLock);
    return s_NameTypes->ContainsKey(name);
}

void DefaultTypeBinder::ForgetBoundNamesForTests()
{
    EnsureInitialized();
    MonitorScope scope(s_NameTypeLock);
    s_NameTypes->Clear();
}

Class* DefaultTypeBinder::NameToType(String* name, DebugContext* debugContext) { return NameToTypeAt(name, debugContext, 0); }

Class* DefaultTypeBinder::NameToTypeAt(String* name, DebugContext* debugContext, int32_t depth)
{
    if (!name)
        RaiseArgumentNull("typeName");
    EnsureInitialized();
    MonitorScope scope(s_NameTypeLock);
    vexrt::Object* cached = nullptr;
    const bool wasCached = s_NameTypes->TryGetValue(name, cached);
    Class* type = ClassFromTypeObject(cached);
    if (!wasCached)
    {
        const int32_t refusalsBefore = gDepthRefusals;
        if (depth > kMaxGenericNesting)
        {
            ++gDepthRefusals;
            type = nullptr;
        }
        else
            type = ResolveName(name, debugContext, depth);
        // Data can name any type of any module; only those a save may hold are bound. A generic
        // definition is kept as the part of a name that closes it.
        if (type && !SerializableTypes::IsAdmitted(type) && !type->IsGenericDefinition())
            type = nullptr;
        // A part refused only for how deep it stood binds where it stands less deep: caching
        // that refusal would let one hostile name make the part unbindable for good.
        if (type || depth == 0 || gDepthRefusals == refusalsBefore)
            s_NameTypes->set_Item(name, TypeObjectOf(type));
    }
    if (depth == 0 && type && type->IsGenericDefinition() && !SerializableTypes::IsAdmitted(type))
        type = nullptr;
    // The parts of a composite name are bound as names of their own; the one warning names the
    // whole, so a deep name does not warn once per level.
    if (!type && !wasCached && debugContext && depth == 0)
        debugContext->LogWarning(String::Concat(NewStringUTF8("The type name \""), name, NewStringUTF8("\" cannot be bound to a type.")));
    return type;
}

Class* DefaultTypeBinder::ResolveName(String* name, DebugContext* debugContext, int32_t depth)
{
    vexrt::Object* former = nullptr;
    {
        MonitorScope scope(s_ModuleLock);
        if (s_FormerNames->TryGetValue(name, former))
            return ClassFromTypeObject(former);
    }
    const std::string text = Utf8(name);
    if (text.find(',') == std::string::npos)
    {
        for (const char* module : {kSerializerModule, kCoreModule})
            if (Class* t = Type::GetType(Text(text + kModuleSeparator + module)))
                return AsNamed(t);
    }
    if (Class* t = Type::GetType(name))
        return AsNamed(t);
    if (Class* t = ResolveCompositeName(text, debugContext, depth))
        return t;
    std::string typePart, modulePart;
    SplitModuleName(text, typePart, modulePart);
    if (typePart.empty())
        return nullptr;
    String* typeName = Text(typePart);
    {
        MonitorScope scope(s_ModuleLock);
        if (s_FormerNames->TryGetValue(typeName, former))
            return ClassFromTypeObject(former);
    }
    if (!modulePart.empty())
    {
        Assembly* module = nullptr;
        {
            MonitorScope scope(s_ModuleLock);
            s_Modules->TryGetValue(Text(modulePart), module);
        }
        if (module)
            if (Class* t = module->GetType(typeName))
                return AsNamed(t);
    }
    ArrayOf<Assembly*>* modules = Assembly::GetLoadedAssemblies();
    for (int32_t i = 0; i < int32_t(modules->Length()); ++i)
        if (Class* t = modules->Elements()[i]->GetType(typeName))
            return AsNamed(t);
    return nullptr;
}

void DefaultTypeBinder::SplitModuleName(const std::string& text, std::string& typePart, std::string& modulePart)
{
    size_t comma = text.find(',');
    if (comma == std::string::npos || comma == text.size() - 1)
    {
        typePart = Trimmed(text);
        modulePart.clear();
        return;
    }
    typePart = text.substr(0, comma);
    size_t next = text.find(',', comma + 1);
    modulePart = Trimmed(text.substr(comma, next == std::string::npos ? std::string::npos : next - comma));
}

bool DefaultTypeBinder::ReadBracketedArgument(const std::string& name, size_t& position, std::string& argument)
{
    if (position >= name.size() || name[position] != '[')
        return false;
    int32_t depth = 0;
    for (size_t i = position; i < name.size(); ++i)
    {
        if (name[i] == '[')
            ++depth;
        else if (name[i] == ']' && --depth == 0)
        {
            argument = name.substr(position + 1, i - position - 1);
            position = i;
            return true;
        }
    }
    return false;
}

bool DefaultTypeBinder::ParseCompositeName(const std::string& name, CompositeName& parsed)
{
    parsed = CompositeName{};
    bool definitionSet = false;
    bool inArguments = false;
    auto charAt = [&name](size_t i) { return i < name.size() ? name[i] : '\0'; };
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        if (c == '[' && (charAt(i + 1) == ']' || charAt(i + 1) == ','))
        {
            // A further bracket group makes an array of arrays: what stands before it is the
            // element type, resolved as a name of its own.
            if (!definitionSet || parsed.isArray)
            {
                parsed.definition = name.substr(0, i);
                definitionSet = true;
                parsed.isGeneric = false;
                parsed.arguments.clear();
            }
            parsed.isArray = true;
            parsed.rank = 1;
            size_t j = i + 1;
            while (charAt(j) == ',')
            {
                ++parsed.rank;
                ++j;
            }
            if (charAt(j) != ']')
                return false;
            i = j;
        }
        else if (c == '[')
        {
            if (parsed.isGeneric)
            {
                std::string argument;
                if (!ReadBracketedArgument(name, i, argument))
                    return false;
                parsed.arguments.push_back(argument);
            }
            else
            {
                parsed.definition = name.substr(0, i);
                definitionSet = true;
                parsed.isGeneric = true;
                inArguments = true;
            }
        }
        else if (c == ']')
        {
            if (!inArguments)
                return false;
            inArguments = false;
        }
        else if (c == ',' && !inArguments)
        {
            parsed.definition += name.substr(i);
            break;
        }
    }
    return parsed.isArray || parsed.isGeneric;
}

Class* DefaultTypeBinder::ResolveCompositeName(const std::string& name, DebugContext* debugContext, int32_t depth)
{
    CompositeName parsed;
    if (!ParseCompositeName(name, parsed))
        return nullptr;
    Class* type = NameToTypeAt(Text(parsed.definition), debugContext, depth + 1);
    if (!type)
        return nullptr;
    if (parsed.isGeneric)
    {
        if (!type->IsGenericDefinition())
            return nullptr;
        auto* arguments = ArrayOf<vexrt::Object*>::New(int32_t(parsed.arguments.size()));
        for (size_t i = 0; i < parsed.arguments.size(); ++i)
        {
            Class* argument = NameToTypeAt(Text(parsed.arguments[i]), debugContext, depth + 1);
            if (!argument)
                return nullptr;
            arguments->Elements()[i] = TypeObjectOf(argument);
        }
        if (uint32_t(arguments->Length()) != type->genericArgCount || !TypeHelpers::ConstraintsSatisfied(type, arguments))
        {
            if (debugContext)
            {
                std::string shown;
                for (int32_t i = 0; i < int32_t(arguments->Length()); ++i)
                    shown += (i ? ", " : "") + Utf8(TypeHelpers::FullDisplayName(ClassFromTypeObject(arguments->Elements()[i])));
                debugContext->LogWarning(Text("The type arguments " + shown + " do not fit the generic type " +
                                              Utf8(TypeHelpers::FullDisplayName(type)) + " named by \"" + name + "\"."));
            }
            return nullptr;
        }
        std::vector<Class*> classes;
        for (int32_t i = 0; i < int32_t(arguments->Length()); ++i)
            classes.push_back(ClassFromTypeObject(arguments->Elements()[i]));
        // Only instances the program was built with exist; another is simply not bindable.
        type = FindGenericInstance(type, classes.data(), uint32_t(classes.size()));
        if (!type)
            return nullptr;
    }
    if (parsed.isArray)
        type = ArrayClassOf(type, uint32_t(parsed.rank));
    return type;
}

} // namespace Parvex::Serialization
