#include <gtest/gtest.h>
#include "Managed/Serializer/Core/Formatter.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
// After the fixtures: it brings the engine's own Object into the global namespace.
#include "Managed/Engine/SetupCoroutine.h"

using namespace sertest;

namespace sertest
{
std::vector<std::string>& Steps()
{
    static std::vector<std::string> steps;
    return steps;
}

#define VX_MEMBERS_Watched(F, S, M, X) \
    F(int32_t, value, FieldAttr::Public) \
    M("Before", &Watched::Before, MethodAttr::Private) \
    X(vexrt::MethodAttribute<OnSerializingAttribute>) \
    M("AlsoBefore", &Watched::AlsoBefore, MethodAttr::Public) \
    X(vexrt::MethodAttribute<OnSerializingAttribute>) \
    M("Boom", &Watched::Boom, MethodAttr::Public) \
    X(vexrt::MethodAttribute<OnDeserializedAttribute>) \
    M("Both", &Watched::Both, MethodAttr::Public) \
    X(vexrt::MethodAttribute<OnSerializedAttribute>) \
    X(vexrt::MethodAttribute<OnDeserializedAttribute>) \
    M("Loading", &Watched::Loading, MethodAttr::Public) \
    X(vexrt::MethodAttribute<OnDeserializingAttribute>) \
    M("TwoArguments", &Watched::TwoArguments, MethodAttr::Public) \
    X(vexrt::MethodAttribute<OnDeserializedAttribute>) \
    M("ContextByReference", &Watched::ContextByReference, MethodAttr::Public) \
    X(vexrt::MethodAttribute<OnSerializingAttribute>) \
    M("OnBeforeSerialize", &Watched::OnBeforeSerialize, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnAfterDeserialize", &Watched::OnAfterDeserialize, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<VexalEngine::ISerializationCallbackReceiver>)
class Watched : public vexrt::Object
{
    VX_CLASS(Watched, vexrt::Object, "Tests.Callbacks", "Watched", "Tests.dll", TypeAttr::Public)
    void Before() { Steps().push_back("serializing"); }
    void AlsoBefore(StreamingContext c) { Steps().push_back("serializing with state " + std::to_string(c.get_State())); }
    void Boom() { Raise<InvalidOperationException>("boom"); }
    void Both() { Steps().push_back("after " + std::to_string(value)); }
    void Loading() { Steps().push_back("deserializing"); }
    void TwoArguments(int32_t, int32_t) { Steps().push_back("never"); }
    void ContextByReference(StreamingContext&) { Steps().push_back("never"); }
    void OnBeforeSerialize() { Steps().push_back("before save"); }
    void OnAfterDeserialize() { Steps().push_back("after load"); }
};

// Reads and writes the one field as an int32 entry.
template <class T>
class ValueFieldFormatter : public FormatterBase<T>
{
public:
#define VX_MEMBERS_ValueFieldFormatter(F, S, M, X)
    VX_CLASS(ValueFieldFormatter, FormatterBase<T>, "Tests.Callbacks", "ValueFieldFormatter`1", "Tests.dll", TypeAttr::Public)

protected:
    void ReadContents(T& target, IDataReader* reader) override
    {
        Steps().push_back("contents");
        int32_t read = 0;
        reader->ReadInt32(read);
        Field(target) = read;
    }
    void WriteContents(T& source, IDataWriter* writer) override
    {
        Steps().push_back("contents");
        writer->WriteInt32(nullptr, Field(source));
    }

private:
    static int32_t& Field(T& v)
    {
        if constexpr (std::is_pointer_v<T>)
            return v->value;
        else
            return v.value;
    }
};

#define VX_MEMBERS_Tally(F, S, M, X) \
    F(int32_t, value, FieldAttr::Public) \
    M("Prime", &Tally::Prime, MethodAttr::Public) \
    X(vexrt::MethodAttribute<OnDeserializingAttribute>) \
    M("Settle", &Tally::Settle, MethodAttr::Public) \
    X(vexrt::MethodAttribute<OnDeserializedAttribute>) \
    M("Fail", &Tally::Fail, MethodAttr::Public) \
    X(vexrt::MethodAttribute<OnDeserializedAttribute>)
struct Tally
{
    VX_STRUCT(Tally, "Tests.Callbacks", "Tally", "Tests.dll", TypeAttr::Public)
    void Prime()
    {
        Steps().push_back("priming");
        value = 7;
    }
    void Settle() { value += 100; }
    void Fail()
    {
        value = -1;
        Raise<InvalidOperationException>("no");
    }
};

// Read back, it stands for one shared instance; told when done, it refuses values of 13.
#define VX_MEMBERS_Stand(F, S, M, X) \
    F(int32_t, value, FieldAttr::Public) \
    S(Stand*, s_Canonical, FieldAttr::Public) \
    M("GetRealObject", &Stand::GetRealObject, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnDeserialization", &Stand::OnDeserialization, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<IObjectReference>) \
    X(vexrt::Implements<IDeserializationCallback>)
class Stand : public vexrt::Object
{
    VX_CLASS(Stand, vexrt::Object, "Tests.Callbacks", "Stand", "Tests.dll", TypeAttr::Public)
    vexrt::Object* GetRealObject(StreamingContext) { return s_Canonical; }
    void OnDeserialization(vexrt::Object*)
    {
        if (value == 13)
            Raise<InvalidOperationException>("unlucky");
    }
};
} // namespace sertest

TEST(CallbackFormatter, ObjectReferencesStandInAndTheDoneCallIsNotGuarded)
{
    Initialize();
    auto* formatter = New<ValueFieldFormatter<Stand*>>();
    Stand::s_Canonical = New<Stand>();
    BinaryDataReader* reader = ReaderOver({24, 6, 0, 0, 0});
    reader->PushNode(nullptr, 0, nullptr);
    Stand* read = formatter->Deserialize(reader);
    EXPECT_EQ(read, Stand::s_Canonical);
    EXPECT_EQ(read->value, 6);
    EXPECT_EQ(reader->get_Context()->GetInternalReference(0), Stand::s_Canonical);
    EXPECT_EQ(RaisedBy([&] { formatter->Deserialize(ReaderOver({24, 13, 0, 0, 0})); }), "InvalidOperationException");
    Stand::s_Canonical = nullptr;
}

TEST(CallbackFormatter, WritingRunsCallbacksAroundTheContents)
{
    Initialize();
    InstallEngineNatives();
    auto* formatter = New<ValueFieldFormatter<Watched*>>();
    auto* watched = New<Watched>();
    watched->value = 3;
    Steps().clear();
    std::vector<uint8_t> bytes;
    // The type's set-up runs once a process: a repeated run sees no warning again.
    static int runs = 0;
    const int warnings = ++runs == 1 ? 1 : 0;
    {
        ScopedLogCapture log; // each rejected method warns once, at set-up
        bytes = Written([&](BinaryDataWriter* w) { formatter->Serialize(watched, w); });
        EXPECT_EQ(log.Count("TwoArguments"), warnings);
        EXPECT_EQ(log.Count("ContextByReference"), warnings);
    }
    EXPECT_EQ(bytes, (std::vector<uint8_t>{24, 3, 0, 0, 0}));
    EXPECT_EQ(Steps(), (std::vector<std::string>{"serializing", "serializing with state 255", "before save", "contents", "after 3"}));
}

TEST(CallbackFormatter, ReadingRegistersFirstAndKeepsGoingAfterFailures)
{
    Initialize();
    InstallEngineNatives();
    auto* formatter = New<ValueFieldFormatter<Watched*>>();
    BinaryDataReader* reader = ReaderOver({24, 8, 0, 0, 0});
    reader->PushNode(nullptr, 4, nullptr);
    Steps().clear();
    Watched* read = formatter->Deserialize(reader);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->value, 8);
    EXPECT_EQ(reader->get_Context()->GetInternalReference(4), read);
    // The failing callback is reported; the next one and the receiver's still run.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"deserializing", "contents", "after 8", "after load"}));
    EXPECT_EQ(Logged(), (std::vector<std::string>{"exception TargetInvocationException"}));

    // No node id: one warning, and the value is still read.
    BinaryDataReader* loose = ReaderOver({24, 2, 0, 0, 0});
    EXPECT_EQ(formatter->Deserialize(loose)->value, 2);
    EXPECT_EQ(Logged().size(), 2u);
    EXPECT_EQ(Logged()[0].rfind("warning ", 0), 0u);
}

TEST(CallbackFormatter, ValueTypeCallbacksChangeTheValueUnlessTheyFail)
{
    Initialize();
    auto* formatter = New<ValueFieldFormatter<Tally>>();
    BinaryDataReader* reader = ReaderOver({24, 5, 0, 0, 0});
    Steps().clear();
    Tally read = formatter->Deserialize(reader);
    // Settle added 100; Fail's change was dropped with its failure; nothing registered, no warning.
    EXPECT_EQ(read.value, 105);
    EXPECT_EQ(Logged(), (std::vector<std::string>{"exception TargetInvocationException"}));
    // The untyped face boxes and casts.
    vexrt::Object* boxed = formatter->DeserializeUntyped(ReaderOver({24, 1, 0, 0, 0}));
    EXPECT_EQ(UnboxAs<Tally>(boxed).value, 101);
    EXPECT_EQ(IFormatter::get_SerializedType(formatter), ClassOf<Tally>());
    EXPECT_EQ(RaisedBy([&] { formatter->SerializeUntyped(nullptr, BinaryDataWriter::Create()); }), "NullReferenceException");

    // The deserializing callbacks change the value they are given by reference, and only a copy
    // of one given by value.
    DeserializationContext* context = RecordingContext();
    Tally primed{};
    formatter->InvokeOnDeserializingCallbacks(primed, context);
    EXPECT_EQ(primed.value, 7);
    const Tally kept{};
    Steps().clear();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    formatter->InvokeOnDeserializingCallbacks(kept, context);
#pragma GCC diagnostic pop
    EXPECT_EQ(Steps(), (std::vector<std::string>{"priming"}));
    EXPECT_EQ(kept.value, 0);
}

namespace sertest
{
#define VX_MEMBERS_EngineThing(F, S, M, X) F(int32_t, value, FieldAttr::Public)
class EngineThing : public VexalEngine::Object
{
    VX_CLASS(EngineThing, VexalEngine::Object, "Tests.Callbacks", "EngineThing", "Tests.dll", TypeAttr::Public)
};

// A described caller, so that the call stack of the set-up warning has a frame to name.
#define VX_MEMBERS_EngineThingSaver(F, S, M, X) M("Save", &EngineThingSaver::Save, MethodAttr::Public)
class EngineThingSaver : public vexrt::Object
{
    VX_CLASS(EngineThingSaver, vexrt::Object, "Tests.Callbacks", "EngineThingSaver", "Tests.dll", TypeAttr::Public)
    static std::vector<uint8_t>& Saved()
    {
        static std::vector<uint8_t> bytes;
        return bytes;
    }
    [[gnu::noinline]] static void Save(EngineThing* thing)
    {
        Saved() = Written([&](BinaryDataWriter* w) { New<ValueFieldFormatter<EngineThing*>>()->Serialize(thing, w); });
        asm volatile("" ::
                         : "memory"); // keeps the call from becoming a jump
    }
};
} // namespace sertest

TEST(CallbackFormatter, AnEngineObjectTypeWarnsOnceAndIsFormattedAsAnyOther)
{
    Initialize();
    InstallEngineNatives();
    auto* thing = New<EngineThing>();
    thing->value = 4;
    // The type's set-up runs once a process: a repeated run sees no warning again.
    static int runs = 0;
    const int warnings = ++runs == 1 ? 1 : 0;
    ScopedLogCapture log;
    EngineThingSaver::Save(thing);
    EXPECT_EQ(EngineThingSaver::Saved(), (std::vector<uint8_t>{24, 4, 0, 0, 0}));
    EXPECT_EQ(log.Count("Tests.Callbacks.EngineThing "), warnings);
    // The warning carries the call stack of the save that met the type.
    EXPECT_EQ(log.Count("at Tests.Callbacks.EngineThingSaver.Save ("), warnings);
    Written([&](BinaryDataWriter* w) { New<ValueFieldFormatter<EngineThing*>>()->Serialize(thing, w); });
    EXPECT_EQ(log.Count("Tests.Callbacks.EngineThing "), warnings);
}
