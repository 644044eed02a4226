#include "Managed/Serializer/Engine/ObjectModification.h"
#include <algorithm>
#include <cstring>
#include <string>
#include "Host/ManagedRuntime/CoreLib/GenericInterfaces.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Serializer/Collections/DictionaryKeyPaths.h"
#include "Managed/Serializer/Collections/StoredTexts.h"
#include "Managed/Serializer/Config/Contexts.h"
#include "Managed/Serializer/Core/EngineSerializationUtility.h"
#include "Managed/Serializer/Core/FormatterHelpers.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

using namespace vexrt;

namespace Parvex::Serialization
{
namespace
{
constexpr char16_t kIndexOpen = u'[';
constexpr char16_t kIndexClose = u']';
constexpr BindingFlags kAnyInstance = BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic;

enum class StepKind
{
    Index,
    Key,
    Member,
};

StepKind KindOf(const String* step)
{
    const int32_t n = step->Length();
    const char16_t* c = step->Chars();
    if (n >= 2 && c[0] == kIndexOpen && c[n - 1] == kIndexClose)
        return StepKind::Index;
    if (n >= 2 && c[0] == StoredTexts::kKeyOpen && c[n - 1] == StoredTexts::kKeyClose)
        return StepKind::Key;
    return StepKind::Member;
}

int32_t ParseIndex(String* step)
{
    int32_t index = 0;
    if (!Number<int32_t>::TryParse(step->Substring(1, step->Length() - 2), index))
        RaiseArgument("The member path step '" + Utf8(step) + "' is not an index of a list or array.");
    return index;
}

Class* OpenInterface(Class* definition, void (*describe)(ClassBuilder&)) { return DescribeOnce(definition, describe); }
Class* ListInterface() { return OpenInterface(&IListOfDefinition, &VxDescribeGeneric_IListOfDefinition); }
Class* DictionaryInterface() { return OpenInterface(&IDictionaryOfDefinition, &VxDescribeGeneric_IDictionaryOfDefinition); }

// The interface's type arguments when the type implements it, else null.
ArrayOf<Object*>* InterfaceArguments(Class* type, Class* openInterface)
{
    return TypeHelpers::ImplementsOpenGenericInterface(type, openInterface) ? TypeHelpers::OpenGenericInterfaceArguments(type, openInterface) : nullptr;
}

// The interface's operation by name. The runtime's interface records carry no methods, so it is
// found on the implementing class, which declares it under the same name.
RuntimeMethodInfo* Operation(Class* type, const char* name, ArrayOf<Object*>* parameterTypes = nullptr)
{
    String* text = NewStringUTF8(name);
    return parameterTypes ? Type::GetMethod(type, text, parameterTypes, kAnyInstance) : Type::GetMethod(type, text, kAnyInstance);
}

Object* Invoke(RuntimeMethodInfo* method, Object* target, std::initializer_list<Object*> arguments)
{
    if (!method)
        Raise<MissingMethodException>("The collection has no such operation.");
    auto* args = ArrayOf<Object*>::New(int32_t(arguments.size()));
    std::copy(arguments.begin(), arguments.end(), args->Elements());
    return method->Invoke(target, args);
}

Object* BoxIndex(int32_t index) { return BoxValue(ClassOf<int32_t>(), &index); }

// A new zeroed instance of a value type, else null.
Object* DefaultInstance(Class* type) { return type && type->IsValueType() ? Activator::CreateInstance(type) : nullptr; }

Object* ArrayElement(Array* array, int32_t index)
{
    Class* element = array->GetClass()->elementClass;
    char* at = static_cast<char*>(array->Data()) + size_t(index) * element->ArrayElementSize();
    return element->IsValueType() ? BoxValue(element, at) : *reinterpret_cast<Object**>(at);
}

void SetArrayElement(Array* array, int32_t index, Object* value)
{
    Class* element = array->GetClass()->elementClass;
    if (value && !Type::IsAssignableFrom(element, value->GetClass()))
        Raise<InvalidCastException>("The value does not fit the array's element type.");
    char* at = static_cast<char*>(array->Data()) + size_t(index) * element->ArrayElementSize();
    if (!element->IsValueType())
        *reinterpret_cast<Object**>(at) = value;
    else if (value)
        std::memcpy(at, Unbox(value), element->ArrayElementSize());
    else
        std::memset(at, 0, element->ArrayElementSize());
}

bool InRange(int32_t index, int32_t count) { return index >= 0 && index < count; }

int32_t ArrayLength(Array* array)
{
    if (array->Rank() != 1)
        RaiseArgument("Only one-dimensional arrays are reached by an index step.");
    return int32_t(array->Length());
}

// The first field or property of that name (and declaring type, when the step names one).
MemberInfo* FindMember(Class* type, String* step)
{
    const int32_t plus = step->IndexOf(u'+');
    String* declaring = plus >= 0 ? step->Substring(0, plus) : nullptr;
    String* name = plus >= 0 ? step->Substring(plus + 1) : step;
    Object* walk = TypeHelpers::AllMembers(type, kAnyInstance)->GetEnumerator();
    while (IEnumerator::MoveNext(walk))
    {
        auto* member = static_cast<MemberInfo*>(IEnumerator::get_Current(walk));
        Class* kind = member->GetClass();
        if (!IsSubclassOf(kind, ClassOf<RuntimeFieldInfo>()) && !IsSubclassOf(kind, ClassOf<RuntimePropertyInfo>()))
            continue;
        if (String::CompareOrdinal(member->get_Name(), name) != 0)
            continue;
        if (declaring && String::CompareOrdinal(Type::Name(member->DeclaringType()), declaring) != 0)
            continue;
        return member;
    }
    return nullptr;
}

// Values ReplaceReferences never enters: they hold no references.
bool IsLeafType(Class* type)
{
    return IsPrimitiveType(type) || type == ClassOf<String>() || type == EngineSerializationUtility::NeverWrittenValueType();
}

Object* ReadIndexStep(String* step, Object* instance)
{
    const int32_t index = ParseIndex(step);
    Class* type = instance->GetClass();
    if (type->IsArray())
    {
        auto* array = static_cast<Array*>(instance);
        return InRange(index, ArrayLength(array)) ? ArrayElement(array, index) : nullptr;
    }
    if (!InterfaceArguments(type, ListInterface()))
        return nullptr;
    try
    {
        return Invoke(Operation(type, "get_Item"), instance, {BoxIndex(index)});
    }
    catch (const ManagedException&)
    {
        return nullptr;
    }
}

Object* ReadKeyStep(String* step, Object* instance)
{
    Class* type = instance->GetClass();
    ArrayOf<Object*>* types = InterfaceArguments(type, DictionaryInterface());
    if (!types)
        return nullptr;
    Object* key = DictionaryKeyPaths::PathTextToKey(step, TypeArg(types, 0)); // its errors pass through
    try
    {
        return Invoke(Operation(type, "get_Item"), instance, {key});
    }
    catch (const ManagedException&)
    {
        return nullptr;
    }
}

bool WriteFrom(ArrayOf<String*>* steps, int32_t at, Object* instance, Object* value)
{
    String* step = steps->Elements()[at];
    if (at == int32_t(steps->Length()) - 1)
        return ObjectModification::TryWriteStep(step, instance, value);
    Object* child = ObjectModification::ReadStep(step, instance);
    if (!child)
        return false;
    if (!WriteFrom(steps, at + 1, child, value))
        return false;
    return ObjectModification::TryWriteStep(step, instance, child);
}
} // namespace

Object* ObjectModification::ReadStep(String* step, Object* instance)
{
    if (!instance)
        RaiseNullReference();
    switch (KindOf(step))
    {
        case StepKind::Index: return ReadIndexStep(step, instance);
        case StepKind::Key: return ReadKeyStep(step, instance);
        case StepKind::Member: break;
    }
    MemberInfo* member = FindMember(instance->GetClass(), step);
    return member ? TypeHelpers::GetMemberValue(member, instance) : nullptr;
}

Object* ObjectModification::ReadPath(String* path, Object* root)
{
    Object* at = root;
    for (String* step : *path->Split(u'.'))
    {
        at = ReadStep(step, at);
        if (!at)
            return nullptr;
    }
    return at;
}

bool ObjectModification::TryWriteStep(String* step, Object* instance, Object* value)
{
    try
    {
        Class* type = instance->GetClass();
        switch (KindOf(step))
        {
            case StepKind::Index:
            {
                const int32_t index = ParseIndex(step);
                if (type->IsArray())
                {
                    auto* array = static_cast<Array*>(instance);
                    if (InRange(index, ArrayLength(array)))
                        SetArrayElement(array, index, value);
                }
                else if (InterfaceArguments(type, ListInterface()))
                    Invoke(Operation(type, "set_Item"), instance, {BoxIndex(index), value});
                return false;
            }
            case StepKind::Key:
            {
                ArrayOf<Object*>* types = InterfaceArguments(type, DictionaryInterface());
                if (!types)
                    return false;
                Object* key = DictionaryKeyPaths::PathTextToKey(step, TypeArg(types, 0));
                // Only a key already present is written: the path names an entry, it does not make one.
                if (UnboxAs<bool>(Invoke(Operation(type, "ContainsKey"), instance, {key})))
                    Invoke(Operation(type, "set_Item"), instance, {key, value});
                return false;
            }
            case StepKind::Member:
            {
                MemberInfo* member = FindMember(type, step);
                if (!member)
                    return false;
                TypeHelpers::SetMemberValue(member, instance, value);
                return type->IsValueType();
            }
        }
    }
    catch (const ManagedException&)
    {
    }
    return false;
}

void ObjectModification::WritePath(String* path, Object* root, Object* value)
{
    WriteFrom(path->Split(u'.'), 0, root, value);
}

void ObjectModification::ReplaceReferences(Object* graph, Object* oldReference, Object* newReference, ObjectSet* visited)
{
    if (!visited)
        visited = ObjectSet::Create(New<ReferenceIdentityComparer>());
    visited->Add(graph);
    // Visit one reference; true when it must be stored back as the new reference.
    auto visit = [&](Object*& value) {
        const bool replaced = value == oldReference;
        if (replaced)
            value = newReference;
        if (value && !visited->Contains(value))
            ReplaceReferences(value, oldReference, newReference, visited);
        return replaced;
    };
    Class* type = graph->GetClass();
    if (type->IsArray())
    {
        // Value-type elements come out as copies, so only reference elements can change.
        if (type->elementClass->IsValueType())
            return;
        auto* array = static_cast<ArrayOf<Object*>*>(graph);
        for (uint32_t i = 0; i < array->Length(); ++i)
            if (Object*& element = array->Elements()[i])
                visit(element);
        return;
    }
    MemberArray* members = FormatterHelpers::GetSerializedMembers(type, SerializationPolicies::AllFields());
    for (MemberInfo* member : *members)
    {
        if (!IsSubclassOf(member->GetClass(), ClassOf<RuntimeFieldInfo>()))
            continue;
        auto* field = static_cast<RuntimeFieldInfo*>(member);
        if (IsLeafType(field->FieldType()))
            continue;
        Object* value = field->GetValue(graph);
        if (!value || IsLeafType(value->GetClass()))
            continue;
        if (visit(value))
            field->SetValue(graph, value);
    }
}

void ObjectModification::Apply(Object* root)
{
    switch (Kind)
    {
        case ObjectModificationKind::Value: return ApplyValue(root);
        case ObjectModificationKind::ListLength: return ApplyListLength(root);
        case ObjectModificationKind::Dictionary: return ApplyDictionary(root);
    }
    Raise<NotImplementedException>(std::to_string(int32_t(Kind)).c_str());
}

void ObjectModification::ApplyValue(Object* root)
{
    // A value the graph already holds at another spot is shared rather than written as a copy.
    if (ModifiedValue && ReferencePaths)
        for (int32_t i = 0; i < ReferencePaths->get_Count(); ++i)
        {
            try
            {
                Object* found = ReadPath(ReferencePaths->get_Item(i), root);
                if (found && found->GetClass() == ModifiedValue->GetClass())
                {
                    ModifiedValue = found;
                    break;
                }
            }
            catch (const ManagedException&)
            {
            }
        }
    WritePath(Path, root, ModifiedValue);
}

void ObjectModification::ApplyListLength(Object* root)
{
    Object* target = ReadPath(Path, root);
    if (!target)
        return;
    Class* type = target->GetClass();
    if (type->IsArray())
    {
        auto* old = static_cast<Array*>(target);
        if (int32_t(old->Length()) == NewLength)
            return;
        Class* element = type->elementClass;
        Array* resized = NewArray(element, NewLength);
        const size_t kept = std::min<size_t>(old->Length(), size_t(NewLength));
        std::memcpy(resized->Data(), old->Data(), kept * element->ArrayElementSize());
        ReplaceReferences(root, old, resized);
        return;
    }
    ArrayOf<Object*>* types = InterfaceArguments(type, ListInterface());
    if (!types)
        return;
    Class* element = TypeArg(types, 0);
    int32_t count = UnboxAs<int32_t>(Invoke(Operation(type, "get_Count"), target, {}));
    if (count < NewLength)
    {
        RuntimeMethodInfo* add = Operation(type, "Add");
        for (; count < NewLength; ++count)
            Invoke(add, target, {DefaultInstance(element)});
    }
    else if (count > NewLength)
    {
        RuntimeMethodInfo* removeAt = Operation(type, "RemoveAt");
        for (; count > NewLength; --count)
            Invoke(removeAt, target, {BoxIndex(count - 1)});
    }
}

void ObjectModification::ApplyDictionary(Object* root)
{
    Object* target = ReadPath(Path, root);
    if (!target)
        return;
    Class* type = target->GetClass();
    ArrayOf<Object*>* types = InterfaceArguments(type, DictionaryInterface());
    if (!types)
        return;
    Class* keyType = TypeArg(types, 0);
    Class* valueType = TypeArg(types, 1);
    auto accepted = [&](Object* key) { return key && Type::IsAssignableFrom(keyType, key->GetClass()); };
    if (RemovedKeys && RemovedKeys->Length() > 0)
    {
        RuntimeMethodInfo* remove = Operation(type, "Remove", TypeObjects(&keyType, 1));
        for (Object* key : *RemovedKeys)
            if (accepted(key))
                Invoke(remove, target, {key});
    }
    if (AddedKeys && AddedKeys->Length() > 0)
    {
        Class* pair[2] = {keyType, valueType};
        RuntimeMethodInfo* set = Operation(type, "set_Item", TypeObjects(pair, 2));
        Object* value = DefaultInstance(valueType); // one default shared by every added key
        for (Object* key : *AddedKeys)
            if (accepted(key))
                Invoke(set, target, {key, value});
    }
}

} // namespace Parvex::Serialization
