#include "Tools/DataBuilder/Builder/EventCalls.h"
#include <cstring>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Tools/DataBuilder/Builder/ScriptComponents.h"

namespace
{
typedef rapidjson::Value JsonValue;

// The argument modes of a stored call, by their short names, in the engine's numbering.
struct CallMode
{
    const char* name;
    int32_t number;
    const char* parameter; // the one parameter a static argument fills; null: none or the event's
};
const CallMode kModes[] = {{"dynamic", 0, nullptr}, {"void", 1, nullptr}, {"object", 2, nullptr}, {"int", 3, "Int32"}, {"float", 4, "Single"}, {"string", 5, "String"}, {"bool", 6, "Boolean"}};

vexrt::Class* CoreModuleClass(const char* name)
{
    const vexrt::Image* image = vexrt::FindImage("VexalEngine.CoreModule.dll");
    return image ? vexrt::ClassFromName(image, "VexalEngine", name) : nullptr;
}

vexrt::Class* ScriptClass(Object* script)
{
    if (script == nullptr || !script->Is<MonoScript>())
        return nullptr;
    return reinterpret_cast<vexrt::Class*>(static_cast<MonoScript*>(script)->GetClass());
}

// The managed class a target's methods come from: its script's for a script component.
vexrt::Class* TargetClass(Object& target, const EventTargetLookup& lookup)
{
    if (target.Is<MonoBehaviour>())
        return ScriptClass(lookup.scriptOf(target));
    return CoreModuleClass(target.GetRuntimeType()->className);
}

// The argument classes of an engine event class; false when the class is no engine event.
bool EventArguments(const vexrt::Class* klass, std::vector<const vexrt::Class*>& arguments)
{
    for (const vexrt::Class* type = klass; type != nullptr; type = type->parent)
    {
        const char* name = type->genericDefinition ? type->genericDefinition->name : type->name;
        if (std::strcmp(type->namespaze, "VexalEngine.Events") != 0 || std::strncmp(name, "VexalEvent", 10) != 0 || (name[10] != '\0' && name[10] != '`'))
            continue;
        arguments.clear();
        if (type->genericDefinition)
            arguments.assign(type->genericArgs, type->genericArgs + type->genericArgCount);
        return true;
    }
    return false;
}

std::string Signature(const char* method, const std::vector<const vexrt::Class*>& parameters)
{
    std::string text = std::string(method) + "(";
    for (size_t i = 0; i < parameters.size(); ++i)
        text += (i ? ", " : "") + std::string(parameters[i]->name);
    return text + ")";
}

// A method of the class or its bases with exactly these parameters (an object argument may be of
// a class derived from its parameter's).
bool HasMethod(const vexrt::Class* klass, const char* name, const std::vector<const vexrt::Class*>& parameters, bool objectArgument)
{
    for (const vexrt::Class* type = klass; type != nullptr; type = type->parent)
        for (uint32_t m = 0; m < type->methodCount; ++m)
        {
            const vexrt::MethodInfo& method = type->methods[m];
            if (method.IsStatic() || std::strcmp(method.name, name) != 0 || method.paramCount != parameters.size())
                continue;
            bool fits = true;
            for (size_t p = 0; fits && p < parameters.size(); ++p)
            {
                const vexrt::Class* declared = method.params[p].klass;
                fits = declared == parameters[p] || (objectArgument && vexrt::IsSubclassOf(parameters[p], declared, false));
            }
            if (fits)
                return true;
        }
    return false;
}

JsonValue NullReference(rapidjson::Document::AllocatorType& allocator)
{
    JsonValue ref(rapidjson::kObjectType);
    ref.AddMember("m_FileID", 0, allocator);
    ref.AddMember("m_PathID", 0, allocator);
    return ref;
}

struct CallFailure
{
    std::string path, problem;
};

// One call of the short form in its stored form.
JsonValue StoredCall(const JsonValue& call, const std::vector<const vexrt::Class*>& eventArguments, rapidjson::Document::AllocatorType& allocator,
                     const EventTargetLookup& lookup, const std::string& path)
{
    if (!call.IsObject())
        throw CallFailure{path, "a call is {\"target\": {\"$ref\": ...}, \"method\": \"Name\", \"mode\": ...}"};
    const auto target = call.FindMember("target");
    Object* targetObject = target != call.MemberEnd() ? lookup.object(target->value, path + ".target") : nullptr;
    if (targetObject == nullptr)
        throw CallFailure{path + ".target", "a call needs the object it calls, as {\"$ref\": ...}"};
    const auto method = call.FindMember("method");
    if (method == call.MemberEnd() || !method->value.IsString() || method->value.GetStringLength() == 0)
        throw CallFailure{path + ".method", "a call needs the name of the method it calls"};
    const auto modeName = call.FindMember("mode");
    const CallMode* mode = &kModes[0];
    if (modeName != call.MemberEnd())
    {
        mode = nullptr;
        for (const CallMode& known : kModes)
            if (modeName->value.IsString() && std::strcmp(modeName->value.GetString(), known.name) == 0)
                mode = &known;
        if (mode == nullptr)
            throw CallFailure{path + ".mode", "the mode is one of dynamic, void, object, int, float, string and bool"};
    }

    JsonValue stored(rapidjson::kObjectType);
    JsonValue argument(rapidjson::kObjectType);
    JsonValue objectValue = NullReference(allocator);
    std::string objectTypeName;
    int32_t intValue = 0;
    double floatValue = 0;
    std::string stringValue;
    bool boolValue = false;
    std::vector<const vexrt::Class*> parameters;
    const auto given = call.FindMember("argument");
    const bool takesArgument = mode->number >= 2;
    if (takesArgument && given == call.MemberEnd())
        throw CallFailure{path + ".argument", std::string("a call of mode ") + mode->name + " needs its argument"};
    if (!takesArgument && given != call.MemberEnd())
        throw CallFailure{path + ".argument", std::string("a call of mode ") + mode->name + " takes no argument"};
    const std::string argumentPath = path + ".argument";
    switch (mode->number)
    {
        case 0: parameters = eventArguments; break;
        case 1: break;
        case 2:
        {
            Object* value = lookup.object(given->value, argumentPath);
            if (value == nullptr)
                throw CallFailure{argumentPath, "an object argument is a reference, {\"$ref\": ...}"};
            const vexrt::Class* klass = TargetClass(*value, lookup);
            if (klass == nullptr)
                throw CallFailure{argumentPath, std::string("a ") + value->GetRuntimeType()->className + " has no managed class"};
            parameters.push_back(klass);
            objectValue = JsonValue(given->value, allocator);
            objectTypeName = std::string(klass->namespaze) + (klass->namespaze[0] ? "." : "") + klass->name;
            break;
        }
        case 3:
            if (!given->value.IsInt())
                throw CallFailure{argumentPath, "an int argument is a whole number"};
            intValue = given->value.GetInt();
            break;
        case 4:
            if (!given->value.IsNumber())
                throw CallFailure{argumentPath, "a float argument is a number"};
            floatValue = given->value.GetDouble();
            break;
        case 5:
            if (!given->value.IsString())
                throw CallFailure{argumentPath, "a string argument is a text"};
            stringValue = given->value.GetString();
            break;
        case 6:
            if (!given->value.IsBool())
                throw CallFailure{argumentPath, "a bool argument is true or false"};
            boolValue = given->value.GetBool();
            break;
    }
    if (mode->parameter != nullptr)
        parameters.push_back(vexrt::ClassFromName(vexrt::CorlibImage(), "System", mode->parameter));

    const vexrt::Class* targetClass = TargetClass(*targetObject, lookup);
    const char* methodName = method->value.GetString();
    if (targetClass == nullptr || !HasMethod(targetClass, methodName, parameters, mode->number == 2))
        throw CallFailure{path, "no method '" + Signature(methodName, parameters) + "' on " +
                                    (targetClass ? targetClass->name : targetObject->GetRuntimeType()->className)};

    argument.AddMember("m_ObjectValue", objectValue, allocator);
    argument.AddMember("m_ObjectValueTypeName", JsonValue(objectTypeName.c_str(), allocator), allocator);
    argument.AddMember("m_IntValue", intValue, allocator);
    argument.AddMember("m_FloatValue", floatValue, allocator);
    argument.AddMember("m_StringValue", JsonValue(stringValue.c_str(), allocator), allocator);
    argument.AddMember("m_BoolValue", boolValue, allocator);
    stored.AddMember("m_TargetObject", JsonValue(target->value, allocator), allocator);
    stored.AddMember("m_TargetMethodName", JsonValue(methodName, allocator), allocator);
    stored.AddMember("m_ArgumentMode", mode->number, allocator);
    stored.AddMember("m_StoredArgument", argument, allocator);
    stored.AddMember("m_State", 2, allocator); // runtime only
    return stored;
}
} // namespace

bool ExpandEventCalls(rapidjson::Value& fields, rapidjson::Document::AllocatorType& allocator, const EventTargetLookup& lookup, std::string& path,
                      std::string& problem)
{
    const rapidjson::Value& readOnly = fields; // its iterators compare without C++20's reversed candidates
    const auto scriptReference = readOnly.FindMember("m_Script");
    if (scriptReference == readOnly.MemberEnd())
        return true;
    PrepareScriptClasses();
    const vexrt::Class* script = ScriptClass(lookup.object(scriptReference->value, "m_Script"));
    if (script == nullptr)
        return true; // the filler reports a script asset it cannot use
    try
    {
        for (auto member = fields.MemberBegin(); member < fields.MemberEnd(); ++member)
        {
            const vexrt::FieldInfo* field = vexrt::FindField(script, member->name.GetString());
            std::vector<const vexrt::Class*> arguments;
            if (field == nullptr || !member->value.IsObject() || !member->value.HasMember("calls") || !EventArguments(field->type.klass, arguments))
                continue;
            const std::string fieldPath = member->name.GetString();
            const JsonValue& calls = member->value["calls"];
            if (!calls.IsArray() || member->value.MemberCount() != 1)
                throw CallFailure{fieldPath, "an event is {\"calls\": [...]}"};
            JsonValue entries(rapidjson::kArrayType);
            for (rapidjson::SizeType i = 0; i < calls.Size(); ++i)
                entries.PushBack(StoredCall(calls[i], arguments, allocator, lookup, fieldPath + ".calls[" + std::to_string(i) + "]"), allocator);
            JsonValue list(rapidjson::kObjectType);
            list.AddMember("m_Entries", entries, allocator);
            JsonValue event(rapidjson::kObjectType);
            event.AddMember("m_SerializedCalls", list, allocator);
            member->value = event;
        }
    }
    catch (const CallFailure& failure)
    {
        path = failure.path;
        problem = failure.problem;
        return false;
    }
    return true;
}
