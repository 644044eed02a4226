#include "Managed/Serializer/Values/MethodFormatters.h"
#include "Managed/Engine/Object.h"
#include "Managed/Serializer/Config/TypeBinder.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using vexrt::Class;
using vexrt::Object;
using vexrt::RuntimeMethodInfo;
using vexrt::String;

namespace
{
String* Text(const std::string& utf8) { return vexrt::NewStringUTF8(utf8.c_str()); }
String* Name(const char* utf8) { return vexrt::NewStringUTF8(utf8); }
bool NameIs(String* name, const char* text) { return name && vexrt::StringEquals(name, text); }

constexpr char kSeparator[] = ", ";
constexpr char kAmbiguous[] = " The name matched several methods.";
constexpr auto kLookup = vexrt::BindingFlags::Instance | vexrt::BindingFlags::Static | vexrt::BindingFlags::Public |
                         vexrt::BindingFlags::NonPublic | vexrt::BindingFlags::FlattenHierarchy;

std::string TypeNames(TypeList* types)
{
    std::string joined;
    for (int32_t i = 0; types && i < int32_t(types->Length()); ++i)
        joined += (i ? kSeparator : "") + methods::TypeName(vexrt::ClassFromTypeObject(types->Elements()[i]));
    return joined;
}

bool IsUsable(TypeList* signature)
{
    if (!signature)
        return false;
    for (Object* t : *signature)
        if (!vexrt::ClassFromTypeObject(t))
            return false;
    return true;
}

// The text R6 to R11 start with.
std::string MethodOfType(const StoredMethod& stored, RuntimeMethodInfo* method)
{
    return "The method " + methods::MethodName(method) + " of " + methods::TypeName(stored.declaringType);
}
} // namespace

namespace methods
{
RuntimeMethodInfo* MakeGenericMethod(RuntimeMethodInfo*, TypeList*)
{
    vexrt::Raise<vexrt::NotSupportedException>("The method is not a generic method definition.");
}

std::string TypeName(Class* type) { return type ? Utf8(TypeHelpers::FullDisplayName(type)) : std::string("(unresolved)"); }

std::string MethodName(RuntimeMethodInfo* method)
{
    std::string text = Utf8(method->get_Name()) + "(";
    for (int32_t i = 0; i < method->ParameterCount(); ++i)
        text += (i ? kSeparator : "") + TypeName(method->ParameterType(i));
    return text + ")";
}

bool ReadSharedEntry(String* name, StoredMethod& stored, IDataReader* reader)
{
    if (NameIs(name, MethodTexts::kDeclaringType))
    {
        if (Class* read = vexrt::ClassFromTypeObject(RuntimeTypeSerializer()->ReadValue(reader)))
            stored.declaringType = read;
    }
    else if (NameIs(name, MethodTexts::kMethodName))
        stored.methodName = TextSerializer()->ReadValue(reader);
    else if (NameIs(name, MethodTexts::kSignature))
        stored.signature = TypeListSerializer()->ReadValue(reader);
    else if (NameIs(name, MethodTexts::kGenericArguments))
        stored.genericArguments = TypeListSerializer()->ReadValue(reader);
    else
        return false;
    return true;
}

void WriteIdentity(RuntimeMethodInfo* method, IDataWriter* writer)
{
    RuntimeTypeSerializer()->WriteValue(Name(MethodTexts::kDeclaringType), vexrt::TypeObjectOf(method->DeclaringType()), writer);
    TextSerializer()->WriteValue(Name(MethodTexts::kMethodName), method->get_Name(), writer);
}

void WriteSignature(RuntimeMethodInfo* method, IDataWriter* writer)
{
    auto* signature = TypeList::New(method->ParameterCount());
    for (int32_t i = 0; i < method->ParameterCount(); ++i)
        signature->Elements()[i] = vexrt::TypeObjectOf(method->ParameterType(i));
    TypeListSerializer()->WriteValue(Name(MethodTexts::kSignature), signature, writer);
    if (IsGenericMethod(method))
        TypeListSerializer()->WriteValue(Name(MethodTexts::kGenericArguments), TypeList::New(0), writer);
}

bool RefusesToWrite(RuntimeMethodInfo* method, DebugContext* debug, bool asError)
{
    std::string why;
    if (std::string(method->GetClass()->name).find(MethodTexts::kEmittedMethodMarker) != std::string::npos)
        why = "The method " + MethodName(method) + " was emitted while the program ran and cannot be stored; nothing is written.";
    else if (IsGenericMethodDefinition(method))
        why = "The method " + MethodName(method) + " is an open generic method definition and cannot be stored; nothing is written.";
    else
        return false;
    if (asError)
        debug->LogError(Text(why));
    else
        debug->LogWarning(Text(why));
    return true;
}

RuntimeMethodInfo* Resolve(const StoredMethod& stored, DebugContext* debug)
{
    if (!stored.declaringType)
    {
        debug->LogWarning(Name("A stored method names no declaring type that could be resolved; nothing is bound."));
        return nullptr;
    }
    if (!SerializableTypes::IsAdmitted(stored.declaringType))
    {
        debug->LogWarning(Text("The type " + TypeName(stored.declaringType) +
                               " is not admitted to saved data; no method of it is bound."));
        return nullptr;
    }
    if (!stored.methodName)
    {
        debug->LogError(Name("A stored method names no method; nothing is bound."));
        return nullptr;
    }
    bool bySignature = IsUsable(stored.signature);
    bool ambiguous = false;
    RuntimeMethodInfo* method = nullptr;
    try
    {
        method = bySignature ? vexrt::Type::GetMethod(stored.declaringType, stored.methodName, stored.signature, kLookup)
                             : vexrt::Type::GetMethod(stored.declaringType, stored.methodName, kLookup);
    }
    catch (const vexrt::ManagedException& e)
    {
        if (!vexrt::IsSubclassOf(e.Get()->GetClass(), vexrt::ClassOf<vexrt::AmbiguousMatchException>()))
            throw;
        ambiguous = true;
    }
    if (!method)
    {
        std::string text = "No method " + Utf8(stored.methodName) + (bySignature ? "(" + TypeNames(stored.signature) + ")" : std::string()) +
                           " was found in " + TypeName(stored.declaringType) + "." + (ambiguous ? kAmbiguous : "");
        debug->LogWarning(Text(text));
        return nullptr;
    }
    // A save is anyone's data: it may bind a public method its admitted type declares, never a
    // private one, nor one a base that saves may not name declares.
    if (!method->IsPublic() || !SerializableTypes::IsAdmitted(method->DeclaringType()))
    {
        debug->LogWarning(Text(MethodOfType(stored, method) + " is not a public method of a type admitted to saved data; it is not bound."));
        return nullptr;
    }
    if (IsGenericMethodDefinition(method))
    {
        std::string start = MethodOfType(stored, method);
        if (!stored.genericArguments)
            debug->LogWarning(Text(start + " is generic, but no generic arguments were stored."));
        else if (int32_t(stored.genericArguments->Length()) != GenericParameterCount(method))
            debug->LogWarning(Text(start + " takes another number of generic arguments than were stored."));
        else if (!IsUsable(stored.genericArguments))
            debug->LogWarning(Text(start + " has a stored generic argument that could not be resolved."));
        else
            try
            {
                return MakeGenericMethod(method, stored.genericArguments);
            }
            catch (const vexrt::ManagedException& e)
            {
                debug->LogWarning(Text(start + " could not be made over " + TypeNames(stored.genericArguments) + ": " +
                                       TypeName(e.Get()->GetClass()) + ": " + Utf8(e.Get()->get_Message())));
            }
        return nullptr;
    }
    return method;
}

void WarnNotMethodOf(DebugContext* debug, const StoredMethod& stored, RuntimeMethodInfo* method, Class* wanted)
{
    debug->LogWarning(Text(MethodOfType(stored, method) + " is a " + TypeName(method->GetClass()) + ", not a " + TypeName(wanted) + "."));
}
Object* LegacyFormatter(Class* descriptorType, Class* typedFormatter, DebugContext* debug)
{
    try
    {
        Object* formatter = FormatterLocator::NewFormatter(vexrt::MakeGenericType(&CustomSerializableFormatterDefinition, &descriptorType, 1));
        if (vexrt::IsSubclassOf(formatter->GetClass(), typedFormatter))
            return formatter;
    }
    catch (const vexrt::ManagedException& e)
    {
        if (collections::IsAbort(e))
            throw;
    }
    debug->LogWarning(Name("A method stored in the older member-bag form cannot be read by this program; nothing is bound."));
    return nullptr;
}
} // namespace methods

namespace delegates
{
void ErrorCombineFailed(DebugContext* debug, vexrt::Exception* e)
{
    debug->LogError(Text("The stored invocation list could not be combined: " + methods::TypeName(e->GetClass()) + ": " + Utf8(e->get_Message())));
}

void WarnCombinedNotOf(DebugContext* debug, Class* combined, Class* wanted)
{
    debug->LogWarning(Text("The combined delegate is a " + methods::TypeName(combined) + ", not a " + methods::TypeName(wanted) + "."));
}

void WarnNoLiveTarget(DebugContext* debug, const StoredMethod& stored, RuntimeMethodInfo* method)
{
    debug->LogWarning(Text(MethodOfType(stored, method) + " runs on an engine object of " + methods::TypeName(method->DeclaringType()) +
                           ", but the stored target is none or has been destroyed."));
}

void WarnNoTarget(DebugContext* debug, const StoredMethod& stored, RuntimeMethodInfo* method)
{
    debug->LogWarning(Text(MethodOfType(stored, method) + " is an instance method of " + methods::TypeName(method->DeclaringType()) +
                           ", but no target was stored."));
}

void WarnNotCreated(DebugContext* debug, Class* delegateType, const StoredMethod& stored, RuntimeMethodInfo* method)
{
    debug->LogWarning(Text("No delegate of " + methods::TypeName(delegateType) + " could be made for the method " + methods::MethodName(method) +
                           " of " + methods::TypeName(stored.declaringType) + "."));
}

void ErrorNoDescriptor(DebugContext* debug)
{
    debug->LogError(Name("The delegate calls a native function, not a method, and cannot be stored; nothing is written."));
}

void WarnDelegateTypeRefused(DebugContext* debug, Class* delegateType)
{
    debug->LogWarning(Text("The delegate type " + methods::TypeName(delegateType) + " is not admitted to saved data; nothing is bound."));
}

vexrt::Delegate* CombineAll(DelegateList* list)
{
    vexrt::Delegate* combined = nullptr;
    for (vexrt::Delegate* d : *list)
        combined = vexrt::Delegate::Combine(combined, d);
    return combined;
}

bool NeedsLiveEngineTarget(RuntimeMethodInfo* method, Object* target)
{
    Class* engineObject = vexrt::ClassOf<VexalEngine::Object>();
    if (!vexrt::IsSubclassOf(method->DeclaringType(), engineObject))
        return false;
    return !target || !vexrt::IsSubclassOf(target->GetClass(), engineObject) ||
           EngineObjectCheck::IsNullOrDestroyed(static_cast<VexalEngine::Object*>(target));
}
} // namespace delegates

bool DelegateFormatterLocator::TryGetFormatter(Class* type, FormatterSearchStage, Object*, Object*& formatter)
{
    formatter = nullptr;
    if (!type || type->IsAbstract() || !vexrt::IsSubclassOf(type, vexrt::ClassOf<vexrt::Delegate>()))
        return false;
    formatter = FormatterLocator::NewFormatter(vexrt::MakeGenericType(&DelegateValueFormatterDefinition, &type, 1));
    return true;
}

} // namespace Parvex::Serialization
