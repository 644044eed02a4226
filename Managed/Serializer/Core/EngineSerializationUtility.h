// A model of the engine's own serialization rules, so that a member of a script object is stored
// by exactly one of the two serializers: whether the engine stores a field or a value of a type
// at this engine version, whether this serializer stores a member under a policy, and the value
// the engine gives a field of a type that has nothing stored.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Reflection.h"

namespace Parvex::Serialization
{

// Which halves of a member's decision are known, and their results.
struct MemberDecision
{
    bool knownWithEngineFields = false;
    bool knownWithoutEngineFields = false;
    bool resultWithEngineFields = false;
    bool resultWithoutEngineFields = false;
};

struct EngineSerializationUtility
{
    // True when this serializer writes and reads the member. A null policy: the engine rules policy.
    // Safe from several threads; every decision is made once per member, policy and flag.
    static bool WillSerializeMember(vexrt::MemberInfo* member, bool serializeEngineFields, vexrt::Object* policy = nullptr);
    // Null: ArgumentNullException. These two and CreateDefaultEngineInstance run on one thread at a time.
    static bool EngineWillSerializeMember(vexrt::MemberInfo* member);
    static bool EngineWillSerializeType(vexrt::Class* type);
    // What the engine puts in a field of the type with nothing stored: value types come boxed;
    // fields are filled five levels deep at most.
    static vexrt::Object* CreateDefaultEngineInstance(vexrt::Class* type) { return CreateDefaultEngineInstance(type, 0); }

    // The engine attribute that makes the engine store any field carrying it; null when this
    // engine has none.
    static vexrt::Class* OptionalEngineAttribute();
    // The one engine type the serializer never stores (its formatter writes nothing).
    static bool IsNeverSerialized(vexrt::Class* type);

private:
    static vexrt::Object* CreateDefaultEngineInstance(vexrt::Class* type, int32_t depth);
    static bool DecideUncached(vexrt::MemberInfo* member, bool serializeEngineFields, vexrt::Object* policy);
    static bool DecideType(vexrt::Class* type);
};

} // namespace Parvex::Serialization
