#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/SaveFixtures.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Managed/Serializer/Collections/CompiledCollections.h"
#include "Managed/Serializer/Core/NamedEntryFormatter.h"
#include "Managed/Serializer/Values/SelfFormatting.h"

using namespace sertest;
using B = std::vector<uint8_t>;

namespace selftest
{
// Writes a count and reads it back itself; counts its reads.
#define VX_MEMBERS_Note(F, S, M, X) \
    F(int32_t, count, FieldAttr::Public) \
    F(int32_t, reads, FieldAttr::Public) \
    X(vexrt::Implements<ISelfSerializing>)
class Note : public vexrt::Object
{
    VX_CLASS(Note, vexrt::Object, "Tests.Self", "Note", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
    void WriteTo(IDataWriter* writer)
    {
        if (count)
            writer->WriteInt32(S("count"), count);
    }
    void ReadFrom(IDataReader* reader)
    {
        ++reads;
        String* name = nullptr;
        if (reader->PeekEntry(name) == EntryType::Integer)
            reader->ReadInt32(count);
    }
};
#define VX_MEMBERS_FirstNote(F, S, M, X) X(vexrt::WithAttribute<FormatsSelfFirstMarker>)
class FirstNote : public Note
{
    VX_CLASS(FirstNote, Note, "Tests.Self", "FirstNote", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
// The marker of a base does not count.
#define VX_MEMBERS_LaterNote(F, S, M, X)
class LaterNote : public FirstNote
{
    VX_CLASS(LaterNote, FirstNote, "Tests.Self", "LaterNote", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};

// Kept out of saves: the binder names it but never binds it back.
#define VX_MEMBERS_Unlisted(F, S, M, X) F(int32_t, v, FieldAttr::Public)
class Unlisted : public vexrt::Object
{
    VX_CLASS(Unlisted, vexrt::Object, "Tests.Self", "Unlisted", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};

// Stores itself in a member bag and is rebuilt by its bag constructor.
#define VX_MEMBERS_Tally(F, S, M, X) \
    F(int32_t, wins, FieldAttr::Private) \
    F(String*, label, FieldAttr::Private) \
    F(vexrt::Object*, extra, FieldAttr::Private) \
    F(bool, built, FieldAttr::Private) \
    M(".ctor", &Tally::BagCtor, MethodAttr::Private | MethodAttr::RTSpecialName) \
    X(vexrt::Implements<ICustomSerializable>)
class Tally : public vexrt::Object
{
    VX_CLASS(Tally, vexrt::Object, "Tests.Self", "Tally", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
    void BagCtor(MemberBag* bag, StreamingContext)
    {
        built = true;
        if (bag->Contains(S("wins")))
            wins = FromObject<int32_t>(bag->GetValue("wins", ClassOf<int32_t>()));
        if (bag->Contains(S("label")))
            label = static_cast<String*>(bag->GetValue("label", ClassOf<String>()));
    }
    void AddMembersToBag(MemberBag* bag, StreamingContext)
    {
        bag->AddValue("wins", Box(wins));
        if (extra)
            bag->AddValue("extra", extra);
        bag->AddValue("label", label);
    }
};
// Its bag constructor is its base's.
#define VX_MEMBERS_TallyChild(F, S, M, X)
class TallyChild : public Tally
{
    VX_CLASS(TallyChild, Tally, "Tests.Self", "TallyChild", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
// Follows the protocol without a bag constructor: stored member by member.
#define VX_MEMBERS_Bagless(F, S, M, X) \
    F(int32_t, kept, FieldAttr::Public) \
    X(vexrt::Implements<ICustomSerializable>)
class Bagless : public vexrt::Object
{
    VX_CLASS(Bagless, vexrt::Object, "Tests.Self", "Bagless", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
    void AddMembersToBag(MemberBag* bag, StreamingContext) { bag->AddValue("kept", Box(kept)); }
};

// Counts the entries it is handed; leaves them where they are when asked to.
#define VX_MEMBERS_Counted(F, S, M, X) F(int32_t, seen, FieldAttr::Public)
class Counted : public vexrt::Object
{
    VX_CLASS(Counted, vexrt::Object, "Tests.Self", "Counted", "Tests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_CountingFormatter(F, S, M, X) F(bool, consumes, FieldAttr::Public)
class CountingFormatter : public NamedEntryFormatter<Counted*>
{
    VX_CLASS(CountingFormatter, NamedEntryFormatter<Counted*>, "Tests.Self", "CountingFormatter", "Tests.dll", TypeAttr::Public)

protected:
    void ReadEntry(Counted*& value, String*, EntryType, IDataReader* reader) override
    {
        ++value->seen;
        if (consumes)
            reader->SkipEntry();
    }
    void WriteEntries(Counted*&, IDataWriter*) override {}
};
} // namespace selftest

using namespace selftest;

namespace
{
void Prepare()
{
    Initialize();
    InstallEngineNatives(); // the default logger's warnings go to the engine's log
    CompileSerializer<Note*>();
    CompileSerializer<FirstNote*>();
    CompileSerializer<Tally*>();
    CompileSerializer<TallyChild*>();
    CompileSerializer<Bagless*>();
    CompileSerializer<Unlisted*>();
    ClassOf<SelfSerializingFormatter<Note*>>();
    ClassOf<SelfSerializingFormatter<FirstNote*>>();
    ClassOf<CustomSerializableFormatter<Tally*>>();
    ClassOf<CustomSerializableFormatter<TallyChild*>>();
    ClassOf<CustomSerializableFormatter<Bagless*>>();
    ClassOf<MemberwiseFormatter<Bagless*>>();
    ClassOf<MemberwiseFormatter<Unlisted*>>();
    for (Class* c : {ClassOf<Note>(), ClassOf<FirstNote>(), ClassOf<Tally>(), ClassOf<TallyChild>(), ClassOf<Bagless>()})
        SerializableTypes::Register(c);
}

B Repeat(const B& entry, int n)
{
    B out;
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), entry.begin(), entry.end());
    return out;
}
} // namespace

TEST(SelfFormattingLocators, StagesAndMarkers)
{
    Prepare();
    auto* self = New<SelfFormattingLocator>();
    auto* protocol = New<SelfSerializingLocator>();
    vexrt::Object* formatter = nullptr;
    const auto before = FormatterSearchStage::BeforeRegistered, after = FormatterSearchStage::AfterRegistered;

    EXPECT_FALSE(self->TryGetFormatter(ClassOf<Note>(), before, nullptr, formatter));
    EXPECT_EQ(formatter, nullptr);
    ASSERT_TRUE(self->TryGetFormatter(ClassOf<Note>(), after, nullptr, formatter));
    EXPECT_EQ(formatter->GetClass(), ClassOf<SelfSerializingFormatter<Note*>>());
    ASSERT_TRUE(self->TryGetFormatter(ClassOf<FirstNote>(), before, nullptr, formatter));
    EXPECT_EQ(formatter->GetClass(), ClassOf<SelfSerializingFormatter<FirstNote*>>());
    EXPECT_FALSE(self->TryGetFormatter(ClassOf<LaterNote>(), before, nullptr, formatter));

    EXPECT_FALSE(protocol->TryGetFormatter(ClassOf<Tally>(), before, nullptr, formatter));
    ASSERT_TRUE(protocol->TryGetFormatter(ClassOf<Tally>(), after, nullptr, formatter));
    EXPECT_EQ(formatter->GetClass(), ClassOf<CustomSerializableFormatter<Tally*>>());

    for (auto stage : {before, after})
    {
        EXPECT_FALSE(self->TryGetFormatter(ClassOf<Unlisted>(), stage, nullptr, formatter));
        EXPECT_EQ(formatter, nullptr);
        EXPECT_FALSE(protocol->TryGetFormatter(ClassOf<Unlisted>(), stage, nullptr, formatter));
        EXPECT_EQ(formatter, nullptr);
    }
}

TEST(SelfSerializingFormatter, HandsTheValueItsReaderAndWriter)
{
    Prepare();
    auto* note = New<Note>();
    note->count = 7;
    EXPECT_EQ(ThroughJson<Note*>(Save(note)), Save(note));
    Note* back = ReadBack<Note*>(Save(note));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 7);
    EXPECT_EQ(back->reads, 1);

    // Nothing written: the read still runs, on the instance made without a constructor.
    Note* empty = ReadBack<Note*>(Save(New<Note>()));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(empty->reads, 1);

    // What the value leaves unread stays for whoever reads on.
    auto* formatter = FormatterLocator::GetFormatter<Note*>(nullptr);
    BinaryDataReader* reader = ReaderOver({0x2C, 1});
    formatter->Deserialize(reader);
    EXPECT_EQ(reader->PeekEntry(), EntryType::Boolean);
}

TEST(CustomSerializableFormatter, BagsRoundTripThroughTheirConstructor)
{
    Prepare();
    auto* tally = New<Tally>();
    tally->wins = 5;
    tally->label = S("gold");
    B bytes = Save(tally);
    Tally* back = ReadBack<Tally*>(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->built);
    EXPECT_EQ(back->wins, 5);
    EXPECT_EQ(U(back->label), "gold");
    EXPECT_TRUE(Logged().empty());

    // A bag of two entries is an array of two type-and-value pairs.
    auto* formatter = FormatterLocator::GetFormatter<Tally*>(nullptr);
    B inner = Written([&](BinaryDataWriter* w) { formatter->Serialize(tally, w); });
    BinaryDataReader* reader = ReaderOver(inner);
    int64_t length = 0;
    ASSERT_TRUE(reader->EnterArray(length));
    EXPECT_EQ(length, 2);
    int entries = 0;
    for (String* name = nullptr; reader->PeekEntry(name) != EntryType::ArrayEnd; ++entries)
    {
        if (entries % 2 == 0)
        {
            EXPECT_EQ(U(name), "$type");
        }
        reader->SkipEntry();
    }
    EXPECT_EQ(entries, 4);

    // A null value is stored under the root type's name and read back as null.
    tally->label = nullptr;
    back = ReadBack<Tally*>(Save(tally));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->label, nullptr);
    EXPECT_EQ(back->wins, 5);
}

TEST(CustomSerializableFormatter, UnboundPairsAreSkipped)
{
    Prepare();
    auto* tally = New<Tally>();
    tally->wins = 3;
    tally->label = S("after");
    tally->extra = New<Unlisted>();
    Tally* back = ReadBack<Tally*>(Save(tally));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->wins, 3);
    EXPECT_EQ(U(back->label), "after");

    // An empty bag still reaches the constructor; a count past the array's end stops there.
    auto* formatter = FormatterLocator::GetFormatter<Tally*>(nullptr);
    Tally* empty = formatter->Deserialize(ReaderOver({0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0x07}));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->built);
    Tally* lying = formatter->Deserialize(ReaderOver({0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x07}));
    ASSERT_NE(lying, nullptr);
    EXPECT_TRUE(lying->built);
    // Not an array: no bag, nothing read.
    BinaryDataReader* reader = ReaderOver({0x18, 1, 0, 0, 0});
    EXPECT_EQ(formatter->Deserialize(reader), nullptr);
    EXPECT_EQ(reader->PeekEntry(), EntryType::Integer);
}

TEST(CustomSerializableFormatter, BaseConstructorAndMemberwiseFallback)
{
    Prepare();
    EXPECT_NE(CustomSerializableFormatter<TallyChild*>::BagConstructor(), nullptr);
    auto* child = New<TallyChild>();
    child->wins = 9;
    child->label = S("child");
    TallyChild* back = ReadBack<TallyChild*>(Save(child));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetClass(), ClassOf<TallyChild>());
    EXPECT_TRUE(back->built);
    EXPECT_EQ(back->wins, 9);

    EXPECT_EQ(CustomSerializableFormatter<Bagless*>::BagConstructor(), nullptr);
    auto* bagless = New<Bagless>();
    bagless->kept = 4;
    auto* formatter = FormatterLocator::GetFormatter<Bagless*>(nullptr);
    B inner = Written([&](BinaryDataWriter* w) { formatter->Serialize(bagless, w); });
    ASSERT_FALSE(inner.empty());
    EXPECT_NE(inner[0], 0x06);
    Bagless* read = ReadBack<Bagless*>(Save(bagless));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->kept, 4);
}

TEST(FormatterAttributes, GenericDefinitionsOnly)
{
    Initialize();
    EXPECT_EQ(FormatterPriorityAttribute::Create()->Priority, 0);
    EXPECT_EQ(FormatterPriorityAttribute::Create(3)->Priority, 3);
    EXPECT_EQ(RaisedBy([] { GenericFormatterAttribute::Create(nullptr, 1); }), "ArgumentNullException");
    std::string message = MessageRaisedBy([] { GenericFormatterAttribute::Create(ClassOf<Note>(), 1); });
    EXPECT_NE(message.find("Note"), std::string::npos);
    auto* a = GenericFormatterAttribute::Create(DescribeOnce(&SelfSerializingFormatterDefinition, &VxDescribeGeneric_SelfSerializingFormatterDefinition), 2);
    EXPECT_EQ(a->Priority, 2);
    EXPECT_NE(a->FormatterDefinition, nullptr);
}

TEST(NamedEntryFormatter, EntryBudget)
{
    Initialize();
    auto* formatter = New<CountingFormatter>();
    struct Case
    {
        int entries;
        bool consumes;
        int handed;
        int errors;
    };
    for (const Case& c : {Case{0, true, 0, 0}, Case{1000, true, 1000, 0}, Case{1001, true, 1001, 1}, Case{3, false, 1001, 1}})
    {
        formatter->consumes = c.consumes;
        BinaryDataReader* reader = ReaderOver(Repeat({0x2C, 1}, c.entries));
        Counted* counted = formatter->Deserialize(reader);
        ASSERT_NE(counted, nullptr);
        EXPECT_EQ(counted->seen, c.handed) << c.entries;
        EXPECT_EQ(ErrorsLogged(), c.errors) << c.entries;
    }
}

TEST(NoContentFormatter, WritesNothingAndSkipsEverything)
{
    Initialize();
    auto* formatter = New<NoContentFormatter<Counted*>>();
    EXPECT_TRUE(Written([&](BinaryDataWriter* w) { formatter->Serialize(New<Counted>(), w); }).empty());
    // Five entries of mixed kinds inside a reference node with id 5.
    B node = Cat({{0x02, 0x2E, 5, 0, 0, 0}, {0x2C, 1}, {0x18, 5, 0, 0, 0}, {0x28, 1, 1, 0, 0, 0, 'x', 0}, {0x04, 0x2E, 0x18, 1, 0, 0, 0, 0x05}, {0x2E}, {0x05}});
    BinaryDataReader* reader = ReaderOver(node);
    Class* stored = nullptr;
    ASSERT_TRUE(reader->EnterNode(stored));
    EXPECT_NE(formatter->Deserialize(reader), nullptr);
    EXPECT_EQ(reader->PeekEntry(), EntryType::NodeEnd);
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

TEST(MemberBag, NamesOnceAndConvertsOnRead)
{
    Initialize();
    auto* bag = MemberBag::Create(ClassOf<Tally>(), FormatterConverter::Create());
    bag->AddValue("wins", Box(int32_t(7)));
    bag->AddValue("none", nullptr);
    EXPECT_EQ(RaisedBy([&] { bag->AddValue("wins", Box(int32_t(8))); }), "SerializationException");
    ASSERT_EQ(bag->get_MemberCount(), 2);
    EXPECT_EQ(bag->EntryAt(0).get_ObjectType(), ClassOf<int32_t>());
    EXPECT_EQ(bag->EntryAt(1).get_ObjectType(), ClassOf<vexrt::Object>());
    EXPECT_EQ(UnboxAs<int64_t>(bag->GetValue("wins", ClassOf<int64_t>())), 7);
    EXPECT_EQ(RaisedBy([&] { bag->GetValue("gone", ClassOf<int32_t>()); }), "SerializationException");
}

// A name stored twice: the bag refuses the second, and the value stays null.
TEST(CustomSerializableFormatter, NameStoredTwice)
{
    Prepare();
    String* intName = TypeBinder::Default()->TypeToName(ClassOf<int32_t>(), nullptr);
    B bytes = Written([&](BinaryDataWriter* w) {
        w->BeginArrayNode(2);
        for (int32_t v : {1, 2})
        {
            w->WriteString(S("$type"), intName);
            w->WriteInt32(S("wins"), v);
        }
        w->EndArrayNode();
    });
    BinaryDataReader* reader = ReaderOver(bytes);
    EXPECT_EQ(FormatterLocator::GetFormatter<Tally*>(nullptr)->Deserialize(reader), nullptr);
    EXPECT_EQ(CountLogged("exception SerializationException"), 1u);
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);
}
