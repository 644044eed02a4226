// A record holding every kind of collection the serializer stores, for the collection tests and
// the fuzz target that reads it. Each program that saves it compiles it with VX_SERIALIZABLE.
#pragma once
#include "Host/ManagedRuntime/CoreLib/ArrayList.h"
#include "Host/ManagedRuntime/CoreLib/Nullable.h"
#include "Host/ManagedRuntime/CoreLib/QueueStack.h"
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Serializer/Utilities/TwoKeyDictionary.h"

#define VX_COLLECTION_IMAGE "CollectionTests.dll"

namespace colltest
{
using namespace sertest;
using IntList = vexrt::List<int32_t>;
using TextIntMap = vexrt::Dictionary<vexrt::String*, int32_t>;
using ObjectList = vexrt::List<vexrt::Object*>;
using ObjectArray = vexrt::ArrayOf<vexrt::Object*>;
using ObjectSet = vexrt::HashSet<vexrt::Object*>;
using IntQueue = vexrt::Queue<int32_t>;
using IntStack = vexrt::Stack<int32_t>;
using IntSet = vexrt::HashSet<int32_t>;
using TextGrid = vexrt::MultiArrayOf<vexrt::String*, 2>;
using TextCube = vexrt::MultiArrayOf<vexrt::String*, 3>;
using OptionalInt = vexrt::Nullable<int32_t>;
using TextPair = vexrt::KeyValuePair<vexrt::String*, vexrt::String*>;
using IntTwoKey = Parvex::Serialization::TwoKeyDictionary<int32_t, int32_t, vexrt::String*>;

// A class derived from the dictionary without a comparer constructor: read through its parameterless one.
#define VX_MEMBERS_NamedScores(F, S, M, X) M(".ctor", &NamedScores::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class NamedScores : public TextIntMap
{
    VX_CLASS(NamedScores, TextIntMap, "Tests.Collections", "NamedScores", VX_COLLECTION_IMAGE, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { _freeList = -1; }
};

// Every collection kind in one record: what the fuzz target reads, too.
#define VX_MEMBERS_Everything(F, S, M, X) \
    F(IntList*, list, FieldAttr::Public) \
    F(ObjectArray*, array, FieldAttr::Public) \
    F(TextGrid*, grid, FieldAttr::Public) \
    F(TextIntMap*, map, FieldAttr::Public) \
    F(NamedScores*, scores, FieldAttr::Public) \
    F(IntTwoKey*, twoKey, FieldAttr::Public) \
    F(IntSet*, set, FieldAttr::Public) \
    F(IntQueue*, queue, FieldAttr::Public) \
    F(IntStack*, stack, FieldAttr::Public) \
    F(OptionalInt, optional, FieldAttr::Public) \
    F(TextPair, pair, FieldAttr::Public) \
    F(vexrt::ArrayList*, untyped, FieldAttr::Public) \
    F(int32_t, after, FieldAttr::Public)
class Everything : public vexrt::Object
{
    VX_CLASS(Everything, vexrt::Object, "Tests.Collections", "Everything", VX_COLLECTION_IMAGE, TypeAttr::Public | TypeAttr::Serializable)
};

} // namespace colltest
