#include <gtest/gtest.h>
#include <vector>
#include "Managed/Serializer/Config/Contexts.h"
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Serializer/Core/CompositeSerializer.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"

using namespace sertest;
using namespace Parvex::Serialization;

namespace
{
// Resolves index 7 to its target and references only that target.
#define VX_MEMBERS_SevenResolver(F, S, M, X) F(Object*, target, FieldAttr::Public) X(vexrt::Implements<IIndexReferenceResolver>)
class SevenResolver : public Object
{
public:
    VX_CLASS(SevenResolver, Object, "Tests.Contexts", "SevenResolver", "Tests.dll", TypeAttr::Public)
    bool TryResolveReference(int32_t index, Object*& value)
    {
        value = index == 7 ? target : nullptr;
        return index == 7;
    }
    bool CanReference(Object* value, int32_t& index)
    {
        index = value == target ? 7 : 99;
        return value == target;
    }
};

// One link of a string chain: answers for its own key and value only.
#define VX_MEMBERS_NamedResolver(F, S, M, X) \
    F(String*, key, FieldAttr::Public) \
    F(Object*, target, FieldAttr::Public) \
    F(Object*, next, FieldAttr::Public) \
    X(vexrt::Implements<IStringReferenceResolver>)
class NamedResolver : public Object
{
public:
    VX_CLASS(NamedResolver, Object, "Tests.Contexts", "NamedResolver", "Tests.dll", TypeAttr::Public)
    Object* NextResolver() { return next; }
    bool TryResolveReference(String* k, Object*& value)
    {
        bool hit = String::Equals(k, key);
        value = hit ? target : nullptr;
        return hit;
    }
    bool CanReference(Object* value, String*& k)
    {
        k = value == target ? key : S("wrong");
        return value == target;
    }
};

#define VX_MEMBERS_GuidResolver(F, S, M, X) F(Object*, target, FieldAttr::Public) X(vexrt::Implements<IGuidReferenceResolver>)
class GuidResolver : public Object
{
public:
    VX_CLASS(GuidResolver, Object, "Tests.Contexts", "GuidResolver", "Tests.dll", TypeAttr::Public)
    static Guid Key() { return Guid::Parse(S("00112233-4455-6677-8899-aabbccddeeff")); }
    Object* NextResolver() { return nullptr; }
    bool TryResolveReference(Guid g, Object*& value)
    {
        value = g == Key() ? target : nullptr;
        return g == Key();
    }
    bool CanReference(Object* value, Guid& g)
    {
        g = value == target ? Key() : Guid::NewGuid();
        return value == target;
    }
};

NamedResolver* Named(const char* key, Object* target, Object* next)
{
    auto* r = New<NamedResolver>();
    r->key = S(key);
    r->target = target;
    r->next = next;
    return r;
}
} // namespace

TEST(SerializationContext, InternalIdsByIdentity)
{
    Initialize();
    SerializationContext* context = SerializationContext::Create();
    Object* a = S("same");
    Object* equal = S("same"); // equal by value, a different reference
    int32_t id = -5;
    EXPECT_TRUE(context->TryRegisterInternalReference(a, id));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(context->TryRegisterInternalReference(a, id));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(context->TryRegisterInternalReference(equal, id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(context->TryGetInternalReferenceId(equal, id));
    EXPECT_EQ(id, 1);
    context->ResetInternalReferences();
    EXPECT_FALSE(context->TryGetInternalReferenceId(a, id));
    EXPECT_TRUE(context->TryRegisterInternalReference(equal, id));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(RaisedBy([] { SerializationContext::Create(StreamingContext::Create(), nullptr); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([] { DeserializationContext::Create(StreamingContext::Create(), nullptr); }), "ArgumentNullException");
    EXPECT_EQ(context->get_StreamingContext().get_State(), StreamingContext::kAll);
    EXPECT_NE(context->get_FormatterConverter(), nullptr);
    EXPECT_EQ(UnboxAs<double>(context->get_FormatterConverter()->Convert(Box<int32_t>(3), ClassOf<double>())), 3.0);
    EXPECT_EQ(RaisedBy([&] { context->get_FormatterConverter()->Convert(nullptr, ClassOf<double>()); }), "ArgumentNullException");
}

TEST(SerializationContext, ExternalReferencesThroughResolvers)
{
    Initialize();
    SerializationContext* context = SerializationContext::Create();
    Object* value = S("v");
    int32_t index = 0;
    Guid guid = Guid::NewGuid();
    String* name = S("x");
    EXPECT_FALSE(context->TryRegisterExternalReference(value, index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(context->TryRegisterExternalReference(value, guid));
    EXPECT_EQ(guid, Guid::Empty());
    EXPECT_FALSE(context->TryRegisterExternalReference(value, name));
    EXPECT_EQ(name, nullptr);

    auto* seven = New<SevenResolver>();
    seven->target = value;
    context->set_IndexReferenceResolver(seven);
    EXPECT_TRUE(context->TryRegisterExternalReference(value, index));
    EXPECT_EQ(index, 7);
    EXPECT_FALSE(context->TryRegisterExternalReference(S("other"), index));
    EXPECT_EQ(index, -1); // not what the resolver left

    // The second link of the chain answers.
    context->set_StringReferenceResolver(Named("first", S("unrelated"), Named("second", value, nullptr)));
    EXPECT_TRUE(context->TryRegisterExternalReference(value, name));
    EXPECT_EQ(U(name), "second");
    EXPECT_FALSE(context->TryRegisterExternalReference(S("nobody"), name));
    EXPECT_EQ(name, nullptr);

    auto* byGuid = New<GuidResolver>();
    byGuid->target = value;
    context->set_GuidReferenceResolver(byGuid);
    EXPECT_TRUE(context->TryRegisterExternalReference(value, guid));
    EXPECT_EQ(guid, GuidResolver::Key());
    EXPECT_FALSE(context->TryRegisterExternalReference(S("nobody"), guid));
    EXPECT_EQ(guid, Guid::Empty());
}

TEST(DeserializationContext, ReferencesAndUnresolvedWarnings)
{
    Initialize();
    DeserializationContext* context = DeserializationContext::Create();
    Object* first = S("a");
    Object* second = S("b");
    context->RegisterInternalReference(3, first);
    context->RegisterInternalReference(3, second); // replaces
    EXPECT_EQ(context->GetInternalReference(3), second);
    EXPECT_EQ(context->GetInternalReference(4), nullptr);

    // Default policies: a failed lookup warns (dropped) and answers null.
    EXPECT_EQ(context->GetExternalObject(5), nullptr);
    EXPECT_EQ(context->GetExternalObject(S("id")), nullptr);
    EXPECT_EQ(context->GetExternalObject(GuidResolver::Key()), nullptr);
    context->get_Config()->get_DebugContext()->set_ErrorHandlingPolicy(ErrorHandlingPolicy::ThrowOnWarnings);
    std::string noResolver = MessageRaisedBy([&] { context->GetExternalObject(5); });
    EXPECT_NE(noResolver.find("5"), std::string::npos) << noResolver;

    auto* seven = New<SevenResolver>();
    seven->target = first;
    context->set_IndexReferenceResolver(seven);
    EXPECT_EQ(context->GetExternalObject(7), first);
    std::string unresolved = MessageRaisedBy([&] { context->GetExternalObject(8); });
    EXPECT_NE(unresolved, noResolver);
    EXPECT_NE(unresolved.find("8"), std::string::npos) << unresolved;

    // Each kind words "no resolver" and "not resolved" apart, and names the reference.
    std::string noStringResolver = MessageRaisedBy([&] { context->GetExternalObject(S("third")); });
    std::string noGuidResolver = MessageRaisedBy([&] { context->GetExternalObject(Guid::Empty()); });
    context->set_StringReferenceResolver(Named("first", first, Named("second", second, nullptr)));
    EXPECT_EQ(context->GetExternalObject(S("second")), second);
    EXPECT_EQ(RaisedBy([&] { context->GetExternalObject(S("third")); }), "SerializationAbortException");
    std::string stringUnresolved = MessageRaisedBy([&] { context->GetExternalObject(S("third")); });
    EXPECT_NE(stringUnresolved, noStringResolver);
    EXPECT_NE(stringUnresolved.find("third"), std::string::npos) << stringUnresolved;
    auto* byGuid = New<GuidResolver>();
    byGuid->target = second;
    context->set_GuidReferenceResolver(byGuid);
    EXPECT_EQ(context->GetExternalObject(GuidResolver::Key()), second);
    std::string guidUnresolved = MessageRaisedBy([&] { context->GetExternalObject(Guid::Empty()); });
    EXPECT_NE(guidUnresolved.find("00000000-0000-0000-0000-000000000000"), std::string::npos) << guidUnresolved;
    EXPECT_NE(guidUnresolved, noGuidResolver);
}

TEST(SerializationConfig, ResetKeepsTheObjectsAndClearsTheSettings)
{
    Initialize();
    Object* engineRules = S("engine rules");
    static Object* s_Policy = nullptr;
    s_Policy = engineRules;
    ScopedTestHook<Object*()> rules(gEngineRulesPolicyHook, [] { return s_Policy; });

    SerializationConfig* config = SerializationConfig::Create();
    EXPECT_EQ(config->get_SerializationPolicy(), engineRules);
    Object* custom = S("custom");
    config->set_SerializationPolicy(custom);
    config->AcceptMismatchedData = true;
    DebugContext* debug = config->get_DebugContext();
    debug->set_LoggingPolicy(LoggingPolicy::Silent);
    config->ResetToDefault();
    EXPECT_EQ(config->get_SerializationPolicy(), engineRules);
    EXPECT_FALSE(config->AcceptMismatchedData);
    EXPECT_EQ(config->get_DebugContext(), debug);
    EXPECT_EQ(debug->get_LoggingPolicy(), LoggingPolicy::ErrorsOnly);
}

TEST(SerializationContext, PooledContextsComeBackReset)
{
    Initialize();
    static Object* s_Binder = nullptr;
    s_Binder = S("binder");
    ScopedTestHook<Object*()> binder(gDefaultTypeBinderHook, [] { return s_Binder; });

    auto* holder = Cache<SerializationContext>::Claim();
    SerializationContext* writing = holder->Value();
    EXPECT_EQ(writing->get_Binder(), s_Binder); // the default, stored on first read
    int32_t id;
    writing->TryRegisterInternalReference(S("x"), id);
    writing->set_IndexReferenceResolver(New<SevenResolver>());
    writing->set_Binder(S("custom binder"));
    writing->get_Config()->get_DebugContext()->set_ErrorHandlingPolicy(ErrorHandlingPolicy::ThrowOnErrors);
    holder->Dispose();
    auto* again = Cache<SerializationContext>::Claim();
    ASSERT_EQ(again->Value(), writing);
    EXPECT_TRUE(writing->TryRegisterInternalReference(S("y"), id));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(writing->get_IndexReferenceResolver(), nullptr);
    EXPECT_EQ(writing->get_Binder(), s_Binder);
    EXPECT_EQ(writing->get_Config()->get_DebugContext()->get_ErrorHandlingPolicy(), ErrorHandlingPolicy::Continue);
    again->Dispose();

    auto* reading = Cache<DeserializationContext>::Claim();
    reading->Value()->RegisterInternalReference(0, S("x"));
    reading->Value()->set_StringReferenceResolver(Named("k", nullptr, nullptr));
    reading->Value()->set_GuidReferenceResolver(New<GuidResolver>());
    reading->Value()->set_IndexReferenceResolver(New<SevenResolver>());
    reading->Value()->set_Binder(S("custom binder"));
    reading->Dispose();
    auto* readingAgain = Cache<DeserializationContext>::Claim();
    EXPECT_EQ(readingAgain->Value()->GetInternalReference(0), nullptr);
    EXPECT_EQ(readingAgain->Value()->get_StringReferenceResolver(), nullptr);
    EXPECT_EQ(readingAgain->Value()->get_GuidReferenceResolver(), nullptr);
    EXPECT_EQ(readingAgain->Value()->get_IndexReferenceResolver(), nullptr);
    EXPECT_EQ(readingAgain->Value()->get_Binder(), s_Binder);
    readingAgain->Dispose();
}

// Ids come in order from 0 in written data, but a damaged save may hold any id: ids past the
// first table size, one far ahead of the rest, a replaced and a null reference all resolve as
// registered, and a reset forgets them all.
TEST(DeserializationContext, InternalReferencesResolveWhateverTheIds)
{
    Initialize();
    DeserializationContext* context = DeserializationContext::Create();
    constexpr int32_t kInOrder = 300;
    std::vector<Object*> objects;
    for (int32_t i = 0; i < kInOrder; ++i)
    {
        objects.push_back(S(std::to_string(i).c_str()));
        context->RegisterInternalReference(i, objects.back());
    }
    EXPECT_EQ(context->GetInternalReference(0), objects[0]);
    EXPECT_EQ(context->GetInternalReference(kInOrder - 1), objects[kInOrder - 1]);
    EXPECT_EQ(context->GetInternalReference(kInOrder), nullptr);
    EXPECT_EQ(context->GetInternalReference(-1), nullptr);

    Object* far = S("far");
    context->RegisterInternalReference(2000000000, far);
    // The first id far ahead already keeps every reference made before it.
    EXPECT_EQ(context->GetInternalReference(0), objects[0]);
    context->RegisterInternalReference(-7, far);
    Object* other = S("other");
    context->RegisterInternalReference(5, other);
    context->RegisterInternalReference(6, nullptr);
    EXPECT_EQ(context->GetInternalReference(2000000000), far);
    EXPECT_EQ(context->GetInternalReference(-7), far);
    EXPECT_EQ(context->GetInternalReference(5), other);
    EXPECT_EQ(context->GetInternalReference(6), nullptr);
    EXPECT_EQ(context->GetInternalReference(kInOrder - 1), objects[kInOrder - 1]);
    EXPECT_EQ(context->GetInternalReference(kInOrder), nullptr);

    context->ResetToDefault();
    for (int32_t id : {0, 5, kInOrder - 1, 2000000000, -7})
        EXPECT_EQ(context->GetInternalReference(id), nullptr) << id;
    context->RegisterInternalReference(1, other);
    EXPECT_EQ(context->GetInternalReference(1), other);
    EXPECT_EQ(context->GetInternalReference(0), nullptr);
}

// A large save grows the reference tables past their first size; the context still comes back
// with none of its references, and numbering starts again at 0.
TEST(SerializationContext, PooledContextsComeBackResetAfterALargeSave)
{
    Initialize();
    constexpr int32_t kMany = 1000;
    auto* holder = Cache<SerializationContext>::Claim();
    SerializationContext* writing = holder->Value();
    Object* first = S("first");
    int32_t id = -1;
    writing->TryRegisterInternalReference(first, id);
    for (int32_t i = 1; i < kMany; ++i)
        writing->TryRegisterInternalReference(New<Object>(), id);
    EXPECT_EQ(id, kMany - 1);
    holder->Dispose();
    auto* again = Cache<SerializationContext>::Claim();
    ASSERT_EQ(again->Value(), writing);
    EXPECT_FALSE(writing->TryGetInternalReferenceId(first, id));
    EXPECT_TRUE(writing->TryRegisterInternalReference(S("y"), id));
    EXPECT_EQ(id, 0);
    again->Dispose();

    auto* reading = Cache<DeserializationContext>::Claim();
    for (int32_t i = 0; i < kMany; ++i)
        reading->Value()->RegisterInternalReference(i, S("x"));
    reading->Dispose();
    auto* readingAgain = Cache<DeserializationContext>::Claim();
    ASSERT_EQ(readingAgain->Value(), reading->Value());
    EXPECT_EQ(readingAgain->Value()->GetInternalReference(0), nullptr);
    EXPECT_EQ(readingAgain->Value()->GetInternalReference(kMany - 1), nullptr);
    readingAgain->Value()->RegisterInternalReference(3, S("z"));
    EXPECT_NE(readingAgain->Value()->GetInternalReference(3), nullptr);
    readingAgain->Dispose();
}

// A value the resolvers can reference is written as an external reference, never inline: by
// index before guid before text id, whichever resolvers the context has.
TEST(SerializationContext, ExternalReferencesAreTriedByIndexThenGuidThenText)
{
    Initialize();
    Object* value = S("shared");
    const struct
    {
        bool index, guid;
        uint8_t code;
    } cases[] = {{true, true, 12}, {false, true, 14}, {false, false, 51}};
    for (const auto& c : cases)
    {
        SerializationContext* context = SerializationContext::Create();
        context->set_StringReferenceResolver(Named("key", value, nullptr));
        if (c.guid)
        {
            auto* byGuid = New<GuidResolver>();
            byGuid->target = value;
            context->set_GuidReferenceResolver(byGuid);
        }
        if (c.index)
        {
            auto* seven = New<SevenResolver>();
            seven->target = value;
            context->set_IndexReferenceResolver(seven);
        }
        std::vector<uint8_t> bytes = Written([&](BinaryDataWriter* w) {
            w->set_Context(context);
            Serializer::Get<Object*>()->WriteValue(value, w);
        });
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], c.code) << int(c.code);
    }
}
