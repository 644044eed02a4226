#include <gtest/gtest.h>
#include <algorithm>
#include "Managed/Serializer/Core/CompositeSerializer.h"
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"
#include "Managed/Serializer/Tests/SaveFixtures.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
// After the fixtures: it brings the engine's own Object into the global namespace.
#include "Managed/Engine/SetupCoroutine.h"

using namespace sertest;
using B = std::vector<uint8_t>;

// A namespace of their own: other test units have classes of these names.
namespace gentest
{
using namespace sertest;
#define VX_MEMBERS_Record(F, S, M, X) \
    F(int32_t, runs, FieldAttr::Public) \
    F(bool, arrived, FieldAttr::Public) \
    F(float, bestTime, FieldAttr::Public) \
    F(vexrt::String*, note, FieldAttr::Public)
class Record : public vexrt::Object
{
    VX_CLASS(Record, vexrt::Object, "Tests.General", "Record", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};

#define VX_MEMBERS_Link(F, S, M, X) \
    F(int32_t, value, FieldAttr::Public) \
    F(Link*, next, FieldAttr::Public) \
    F(Link*, other, FieldAttr::Public)
class Link : public vexrt::Object
{
    VX_CLASS(Link, vexrt::Object, "Tests.General", "Link", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};

#define VX_MEMBERS_Shape(F, S, M, X) F(int32_t, sides, FieldAttr::Public)
class Shape : public vexrt::Object
{
    VX_CLASS(Shape, vexrt::Object, "Tests.General", "Shape", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
#define VX_MEMBERS_Square(F, S, M, X) F(float, side, FieldAttr::Public)
class Square : public Shape
{
    VX_CLASS(Square, Shape, "Tests.General", "Square", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
// Unrelated to Shape, with a member of the same name.
#define VX_MEMBERS_Stone(F, S, M, X) F(int32_t, sides, FieldAttr::Public)
class Stone : public vexrt::Object
{
    VX_CLASS(Stone, vexrt::Object, "Tests.General", "Stone", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
#define VX_MEMBERS_Holder(F, S, M, X) \
    F(Shape*, item, FieldAttr::Public) \
    F(vexrt::Object*, anything, FieldAttr::Public) \
    F(int32_t, after, FieldAttr::Public)
class Holder : public vexrt::Object
{
    VX_CLASS(Holder, vexrt::Object, "Tests.General", "Holder", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
// Box as an older program wrote it: the item was a Stone.
#define VX_MEMBERS_OldBox(F, S, M, X) \
    F(Stone*, item, FieldAttr::Public) \
    F(vexrt::Object*, anything, FieldAttr::Public) \
    F(int32_t, after, FieldAttr::Public)
class OldBox : public vexrt::Object
{
    VX_CLASS(OldBox, vexrt::Object, "Tests.General", "OldBox", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
// Not marked serializable.
#define VX_MEMBERS_Unmarked(F, S, M, X) F(int32_t, value, FieldAttr::Public)
class Unmarked : public vexrt::Object
{
    VX_CLASS(Unmarked, vexrt::Object, "Tests.General", "Unmarked", "Tests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_Wrapper(F, S, M, X) \
    F(Unmarked*, inner, FieldAttr::Public) \
    F(int32_t, after, FieldAttr::Public)
class Wrapper : public vexrt::Object
{
    VX_CLASS(Wrapper, vexrt::Object, "Tests.General", "Wrapper", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
#define VX_MEMBERS_Spot(F, S, M, X) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public)
struct Spot
{
    VX_STRUCT(Spot, "Tests.General", "Spot", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
// A record whose member "points" was renamed "score"; "bonus" is new.
#define VX_MEMBERS_FormerlyPoints(F, S, M, X) M(".ctor", &FormerlyPoints::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyPoints : public VexalEngine::FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyPoints, VexalEngine::FormerlySerializedAsAttribute, "Tests.General", "FormerlyPoints", "Tests.dll", TypeAttr::Public)
    void Ctor() { m_oldName = vexrt::NewStringUTF8("points"); }
};
#define VX_MEMBERS_Tally(F, S, M, X) \
    F(int32_t, score, FieldAttr::Public, FormerlyPoints) \
    F(int32_t, bonus, FieldAttr::Public)
class Tally : public vexrt::Object
{
    VX_CLASS(Tally, vexrt::Object, "Tests.General", "Tally", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};

VX_SERIALIZABLE(Tally)
VX_SERIALIZABLE(Record)
VX_SERIALIZABLE(Link)
VX_SERIALIZABLE(Shape)
VX_SERIALIZABLE(Square)
VX_SERIALIZABLE(Stone)
VX_SERIALIZABLE(Holder)
VX_SERIALIZABLE(OldBox)
VX_SERIALIZABLE(Wrapper)
VX_SERIALIZABLE(Unmarked)
VX_SERIALIZABLE(Spot)
} // namespace gentest
using namespace gentest;

namespace
{
// Compiled so the registry can make it: an interface no string implements.
Class* (*const kCompiled[])() = {&ClassOf<CompositeSerializer<IFormatterLocator*>>};

// The record of the save format's tables: an unnamed reference node naming its type by text
// under type id 0, reference id 0, the four members, then the end of the node.
const B kRecord = Cat({{0x02, 0x2F, 0, 0, 0, 0},
                       Text(u"Tests.General.Record, Tests"),
                       {0, 0, 0, 0},
                       {23},
                       Text(u"runs"),
                       {3, 0, 0, 0},
                       {43},
                       Text(u"arrived"),
                       {1},
                       {31},
                       Text(u"bestTime"),
                       {0, 0, 0x80, 0x3e},
                       {45},
                       Text(u"note"),
                       {0x05}});
} // namespace

TEST(CompositeSerializer, WritesARecordAsTheFormatsTablesLayItOut)
{
    Initialize();
    InstallEngineNatives();
    auto* record = New<Record>();
    record->runs = 3;
    record->arrived = true;
    record->bestTime = 0.25f;
    EXPECT_EQ(Save<Record*>(record), kRecord);

    EXPECT_EQ(ThroughJson<Record*>(kRecord), kRecord);
    Record* read = ReadBack<Record*>(kRecord);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, record);
    EXPECT_EQ(read->runs, 3);
    EXPECT_TRUE(read->arrived);
    EXPECT_EQ(read->bestTime, 0.25f);
    EXPECT_EQ(read->note, nullptr);
    EXPECT_TRUE(Logged().empty());

    // A null record is one null entry.
    EXPECT_EQ(Save<Record*>(nullptr), (B{0x2E}));
    EXPECT_EQ(ReadBack<Record*>({0x2E}), nullptr);
}

TEST(CompositeSerializer, SharedObjectsAndCyclesComeBackAsOneObject)
{
    Initialize();
    InstallEngineNatives();
    auto* a = New<Link>();
    auto* b = New<Link>();
    a->value = 1;
    b->value = 2;
    a->next = b;
    a->other = b;
    b->next = a;
    B bytes = Save<Link*>(a);
    EXPECT_EQ(ThroughJson<Link*>(bytes), bytes);
    // b is written once, as node 1; a's second mention of it and b's mention of a are references.
    EXPECT_EQ(CountLogged(""), 0u);
    Link* read = ReadBack<Link*>(bytes);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->next, nullptr);
    EXPECT_EQ(read->value, 1);
    EXPECT_EQ(read->next->value, 2);
    EXPECT_EQ(read->other, read->next);
    EXPECT_EQ(read->next->next, read);
    EXPECT_EQ(read->next->other, nullptr);
    // An internal reference entry is code 0x09 (named) with the id.
    const B toA = Cat({{0x09}, Text(u"next"), {0, 0, 0, 0}});
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), toA.begin(), toA.end()), bytes.end());
}

TEST(CompositeSerializer, SubclassesAndBoxedValuesKeepTheirRunTimeType)
{
    Initialize();
    InstallEngineNatives();
    auto* box = New<Holder>();
    auto* square = New<Square>();
    square->sides = 4;
    square->side = 1.5f;
    box->item = square;
    box->anything = vexrt::Box(int32_t(7));
    box->after = 9;
    Holder* read = ReadBack<Holder*>(Save<Holder*>(box));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->item, nullptr);
    ASSERT_EQ(read->item->GetClass(), ClassOf<Square>());
    EXPECT_EQ(read->item->sides, 4);
    EXPECT_EQ(static_cast<Square*>(read->item)->side, 1.5f);
    ASSERT_NE(read->anything, nullptr);
    ASSERT_EQ(read->anything->GetClass(), ClassOf<int32_t>());
    EXPECT_EQ(UnboxAs<int32_t>(read->anything), 7);
    EXPECT_EQ(read->after, 9);
}

TEST(CompositeSerializer, LoosePrimitivesAndMisfittingReferences)
{
    Initialize();
    InstallEngineNatives();
    // An object-typed member takes a loose integer as a 64-bit one, a loose float as a double.
    B contents = Cat({{23}, Text(u"anything"), {5, 0, 0, 0}, {23}, Text(u"after"), {2, 0, 0, 0}});
    BinaryDataReader* reader = ReaderOver(contents);
    reader->PushNode(S("box"), -1, nullptr);
    Holder* box = MemberwiseFormatter<Holder*>::Create()->Deserialize(reader);
    ASSERT_NE(box->anything, nullptr);
    EXPECT_EQ(box->anything->GetClass(), ClassOf<int64_t>());
    EXPECT_EQ(UnboxAs<int64_t>(box->anything), 5);
    EXPECT_EQ(box->after, 2);

    // A concrete class takes no loose primitive: skipped with a warning, and the next member is read.
    B item = Cat({{23}, Text(u"item"), {5, 0, 0, 0}, {23}, Text(u"after"), {3, 0, 0, 0}});
    reader = ReaderOver(item);
    box = MemberwiseFormatter<Holder*>::Create()->Deserialize(reader);
    EXPECT_EQ(box->item, nullptr);
    EXPECT_EQ(box->after, 3);
    EXPECT_EQ(CountLogged("cannot be read as a reference"), 1u);

    // An interface takes a loose string only when the string is one: else a warning and null.
    reader = ReaderOver(Cat({{40}, Text(u"x")}));
    EXPECT_EQ(Serializer::Get<IFormatterLocator*>()->ReadValue(reader), nullptr);
    EXPECT_EQ(CountLogged("which is no"), 1u);
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);

    // An internal reference to an object of another type reads as null with a warning.
    reader = ReaderOver({0x0A, 0, 0, 0, 0});
    reader->get_Context()->RegisterInternalReference(0, New<Stone>());
    EXPECT_EQ(Serializer::Get<Shape*>()->ReadValue(reader), nullptr);
    EXPECT_EQ(CountLogged("internal reference"), 1u);
}

TEST(CompositeSerializer, AnUnrelatedStoredTypeIsReadWholeAndDropped)
{
    Initialize();
    InstallEngineNatives();
    auto* old = New<OldBox>();
    old->item = New<Stone>();
    old->item->sides = 5;
    old->after = 11;
    B contents = Written([&](BinaryDataWriter* w) {
        w->set_Context(WritingContext());
        MemberwiseFormatter<OldBox*>::Create()->Serialize(old, w);
    });
    BinaryDataReader* reader = ReaderOver(contents);
    Holder* box = MemberwiseFormatter<Holder*>::Create()->Deserialize(reader);
    EXPECT_EQ(box->item, nullptr);
    EXPECT_EQ(box->after, 11);
    EXPECT_EQ(CountLogged("cannot become a Tests.General.Shape; it reads as nothing"), 1u);
    // What was read keeps its id, so later references to it still resolve.
    vexrt::Object* stone = reader->get_Context()->GetInternalReference(0);
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->GetClass(), ClassOf<Stone>());

    // Tolerated, the node's contents are read as the expected type.
    reader = ReaderOver(contents);
    reader->get_Context()->get_Config()->AcceptMismatchedData = true;
    box = MemberwiseFormatter<Holder*>::Create()->Deserialize(reader);
    ASSERT_NE(box->item, nullptr);
    EXPECT_EQ(box->item->GetClass(), ClassOf<Shape>());
    EXPECT_EQ(box->item->sides, 5);
    EXPECT_EQ(box->after, 11);
    EXPECT_EQ(CountLogged("its contents are read as one"), 1u);
}

TEST(CompositeSerializer, RenamedUnknownAndMissingMembers)
{
    Initialize();
    InstallEngineNatives();
    // Saved by an older program: "points" (now "score"), then "dropped", which is gone.
    B bytes = Cat({{0x02, 0x2F, 0, 0, 0, 0}, Text(u"Tests.General.Tally, Tests"), {0, 0, 0, 0}, {23}, Text(u"points"), {5, 0, 0, 0}, {23}, Text(u"dropped"), {1, 0, 0, 0}, {0x05}});
    Tally* read = ReadBack<Tally*>(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->score, 5);
    EXPECT_EQ(read->bonus, 0);
    EXPECT_EQ(CountLogged("'dropped'"), 1u);
    // Written again, the members carry their present names.
    const B score = Text(u"score");
    B again = Save<Tally*>(read);
    EXPECT_NE(std::search(again.begin(), again.end(), score.begin(), score.end()), again.end());
}

TEST(CompositeSerializer, ARefusedTypeIsSkippedSoReadingGoesOn)
{
    Initialize();
    InstallEngineNatives();
    vexrt::Object* strict = CustomSerializationPolicy::Create(S("Tests.Strict"), false, MemberTest::Create(nullptr, [](vexrt::Object*, vexrt::MemberInfo*) { return true; }));
    auto* wrapper = New<Wrapper>();
    wrapper->inner = New<Unmarked>();
    wrapper->after = 4;
    // Written under a policy that allows it, read under one that refuses it.
    B bytes = Save<Wrapper*>(wrapper, WritingContext(SerializationPolicies::AllFields()));
    DeserializationContext* context = RecordingContext();
    context->get_Config()->set_SerializationPolicy(strict);
    Wrapper* read = ReadBack<Wrapper*>(bytes, context);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->inner, nullptr);
    EXPECT_EQ(read->after, 4);
    EXPECT_EQ(CountLogged("is not marked serializable"), 1u);
    // Writing under the refusing policy writes nothing for the member.
    SerializationContext* writing = WritingContext(strict);
    B refused = Save<Wrapper*>(wrapper, writing);
    const B innerName = Text(u"inner");
    EXPECT_EQ(std::search(refused.begin(), refused.end(), innerName.begin(), innerName.end()), refused.end());
}

TEST(CompositeSerializer, ValueTypesAreStructNodes)
{
    Initialize();
    InstallEngineNatives();
    B bytes = Save<Spot>(Spot{1.0f, 2.0f});
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], 0x04);
    Spot read = ReadBack<Spot>(bytes);
    EXPECT_EQ(read.x, 1.0f);
    EXPECT_EQ(read.y, 2.0f);
    // A null entry or a loose value gives the default, the entry consumed.
    read = ReadBack<Spot>({0x2E});
    EXPECT_EQ(read.x, 0.0f);
    EXPECT_EQ(CountLogged("A null entry stands where"), 1u);
    read = ReadBack<Spot>({0x18, 1, 0, 0, 0});
    EXPECT_EQ(CountLogged("where a NodeStart was expected"), 1u);
}

// A struct node that records no type, or a type that cannot become the value's: the default with
// a warning, unless mismatched data is tolerated, when the contents are read as the value.
TEST(CompositeSerializer, StructNodesOfAnotherOrNoTypeGiveTheDefaultUnlessTolerated)
{
    Initialize();
    InstallEngineNatives();
    const B x = Cat({{31}, Text(u"x"), {0, 0, 0x80, 0x3f}});
    const B untyped = Cat({{0x04, 0x2E}, x, {0x05}});
    const B asRecord = Cat({{0x04, 0x2F, 0, 0, 0, 0}, Text(u"Tests.General.Record, Tests"), x, {0x05}});
    const struct
    {
        const char* what;
        const B& bytes;
        bool tolerated;
        float x;
        std::vector<const char*> warnings;
    } cases[] = {
        {"no type", untyped, false, 0.0f, {"records no type"}},
        {"no type, tolerated", untyped, true, 1.0f, {"records no type"}},
        {"a record", asRecord, false, 0.0f, {"was expected, but the data holds", "cannot become"}},
        {"a record, tolerated", asRecord, true, 1.0f, {"was expected, but the data holds", "cannot become"}},
    };
    for (const auto& c : cases)
    {
        BinaryDataReader* reader = ReaderOver(Cat({c.bytes, {44, 1}}));
        reader->get_Context()->get_Config()->AcceptMismatchedData = c.tolerated;
        EXPECT_EQ(Serializer::Get<Spot>()->ReadValue(reader).x, c.x) << c.what;
        EXPECT_EQ(Logged().size(), c.warnings.size()) << c.what;
        for (const char* warning : c.warnings)
            EXPECT_EQ(CountLogged(warning), 1u) << c.what << ": " << warning;
        // The node was passed whole: the entry after it comes next.
        bool after = false;
        EXPECT_TRUE(reader->ReadBoolean(after) && after) << c.what;
    }
    // A reference node whose type cannot be bound, read as an interface: nothing, and no warning.
    BinaryDataReader* reader = ReaderOver({0x02, 0x2E, 0, 0, 0, 0, 0x05});
    EXPECT_EQ(Serializer::Get<IFormatterLocator*>()->ReadValue(reader), nullptr);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);
}

TEST(CompositeSerializer, SkippedNodesOfAKnownTypeStillResolveLaterReferences)
{
    Initialize();
    InstallEngineNatives();
    BinaryDataReader* reader = ReaderOver(kRecord);
    reader->SkipEntry();
    vexrt::Object* skipped = reader->get_Context()->GetInternalReference(0);
    ASSERT_NE(skipped, nullptr);
    ASSERT_EQ(skipped->GetClass(), ClassOf<Record>());
    EXPECT_EQ(static_cast<Record*>(skipped)->runs, 3);
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);
}

TEST(CompositeSerializer, DamagedSavesGiveNullOrPartialRecordsNeverAnException)
{
    Initialize();
    InstallEngineNatives();
    auto* a = New<Link>();
    a->value = 1;
    a->next = New<Link>();
    a->next->next = a;
    const B good = Save<Link*>(a);
    auto survives = [](const B& bytes) {
        return RaisedBy([&] { ReadBack<Link*>(bytes); }) == "" && RaisedBy([&] { ReadBack<Record*>(bytes); }) == "";
    };
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_TRUE(survives(B(good.begin(), good.begin() + cut))) << "cut at " << cut;
    for (size_t at = 0; at < good.size(); ++at)
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)})
        {
            B damaged = good;
            damaged[at] ^= flip;
            EXPECT_TRUE(survives(damaged)) << "flip " << int(flip) << " at " << at;
        }
    // A type name the program does not admit binds to nothing: the node is read as the declared type.
    B foreign = kRecord;
    const B name = Text(u"Tests.General.Record, Tests");
    const B other = Text(u"System.IO.FileInfo, mscorli");
    ASSERT_EQ(name.size(), other.size());
    std::copy(other.begin(), other.end(), std::search(foreign.begin(), foreign.end(), name.begin(), name.end()));
    Record* unbound = ReadBack<Record*>(foreign);
    ASSERT_NE(unbound, nullptr);
    EXPECT_EQ(unbound->GetClass(), ClassOf<Record>());
    EXPECT_EQ(unbound->runs, 3);
    // Cut inside the second member: the first is kept.
    Record* partial = ReadBack<Record*>(B(kRecord.begin(), kRecord.begin() + 95));
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->runs, 3);
}

// A save cut short is a failure its reader hears of: a lenient read logs an error naming the
// byte where the data ends, and a strict read stops, so that no caller takes a cut save for a
// whole record (or for none) and writes it back.
TEST(CompositeSerializer, EveryCutOfASaveIsAnErrorNamingWhereTheDataEnds)
{
    Initialize();
    InstallEngineNatives();
    // The record with a note, as the samples' progress save holds it.
    const B whole = Cat({{0x02, 0x2F, 0, 0, 0, 0},
                         Text(u"Tests.General.Record, Tests"),
                         {0, 0, 0, 0},
                         {23},
                         Text(u"runs"),
                         {3, 0, 0, 0},
                         {43},
                         Text(u"arrived"),
                         {1},
                         {31},
                         Text(u"bestTime"),
                         {0, 0, 0x80, 0x3e},
                         {39},
                         Text(u"note"),
                         Text(u"arrival"),
                         {0x05}});
    Record* read = ReadBack<Record*>(whole, RecordingContext(ErrorHandlingPolicy::ThrowOnErrors));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Utf8(read->note), "arrival");
    EXPECT_TRUE(Logged().empty());
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        const B bytes(whole.begin(), whole.begin() + cut);
        ReadBack<Record*>(bytes);
        // The first error says where the data ends: what a strict read stops with.
        auto firstError = std::find_if(Logged().begin(), Logged().end(), [](const std::string& l) { return l.rfind("error ", 0) == 0; });
        ASSERT_NE(firstError, Logged().end()) << "cut at " << cut;
        EXPECT_EQ(firstError->rfind("error The data ends at byte " + std::to_string(cut) + " ", 0), 0u) << *firstError;
        EXPECT_EQ(CountLogged("The data ends at byte "), 1u) << "cut at " << cut;
        EXPECT_EQ(RaisedBy([&] { ReadBack<Record*>(bytes, RecordingContext(ErrorHandlingPolicy::ThrowOnErrors)); }), "SerializationAbortException")
            << "cut at " << cut;
    }
}

TEST(CompositeSerializer, PoolsAreBackAfterAnAbort)
{
    Initialize();
    InstallEngineNatives();
    const int32_t streams = Cache<CachedMemoryStream>::PooledCount();
    const int32_t readers = Cache<BinaryDataReader>::PooledCount();
    DeserializationContext* context = RecordingContext(ErrorHandlingPolicy::ThrowOnErrors);
    // A nameless member entry is an error, which this policy turns into an abort.
    B bytes = Cat({{0x02, 0x2F, 0, 0, 0, 0}, Text(u"Tests.General.Record, Tests"), {0, 0, 0, 0}, {24, 3, 0, 0, 0}, {0x05}});
    EXPECT_EQ(RaisedBy([&] { ReadBack<Record*>(bytes, context); }), "SerializationAbortException");
    EXPECT_GE(Cache<CachedMemoryStream>::PooledCount(), streams);
    EXPECT_GE(Cache<BinaryDataReader>::PooledCount(), readers);
    EXPECT_EQ(Cache<CachedMemoryStream>::PooledCount(), std::max(streams, 1));
}
