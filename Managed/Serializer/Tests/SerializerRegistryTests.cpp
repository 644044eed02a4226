#include <gtest/gtest.h>
#include "Managed/Serializer/Core/EnumSerializer.h"
#include "Managed/Serializer/Core/FormatterHelpers.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

using namespace sertest;
using B = std::vector<uint8_t>;

namespace sertest
{
#define VX_VALUES_Mood(V) V(Calm, 0) V(Keen, 7) V(Loud, 200)
VX_ENUM(Mood, uint8_t, "Tests.Registry", "Mood", "Tests.dll")
VX_SERIALIZABLE_ENUM(Mood)
#define VX_VALUES_Depth(V) V(Shallow, -3) V(Deep, 100000)
VX_ENUM(Depth, int32_t, "Tests.Registry", "Depth", "Tests.dll")
VX_SERIALIZABLE_ENUM(Depth)
// Never registered: the program holds no serializer code for it.
#define VX_VALUES_Orphan(V) V(Only, 1)
VX_ENUM(Orphan, int16_t, "Tests.Registry", "Orphan", "Tests.dll")
} // namespace sertest

namespace
{
int WarningsLogged()
{
    int n = 0;
    for (const std::string& line : Logged())
        n += line.rfind("warning ", 0) == 0;
    return n;
}

// Serializer<T> writes an entry and a following int32 marker; reading gives back the value and
// leaves the reader at the marker.
template <class T>
T RoundTrip(T value, const char* name = "v")
{
    B bytes = Written([&](BinaryDataWriter* w) {
        Serializer::Get<T>()->WriteValue(S(name), value, w);
        w->WriteInt32(nullptr, 99);
    });
    BinaryDataReader* reader = ReaderOver(bytes);
    T read = Serializer::Get<T>()->ReadValue(reader);
    int32_t marker = 0;
    EXPECT_TRUE(reader->ReadInt32(marker));
    EXPECT_EQ(marker, 99);
    return read;
}
} // namespace

TEST(SerializerRegistry, OneInstancePerTypeOfTheRightKind)
{
    Initialize();
    InstallEngineNatives();
    EXPECT_EQ(Serializer::Get(ClassOf<int32_t>()), Serializer::Get(ClassOf<int32_t>()));
    EXPECT_EQ(Serializer::Get<int32_t>()->GetClass(), ClassOf<Int32Serializer>());
    EXPECT_EQ(static_cast<Serializer*>(Serializer::Get<int32_t>()), Serializer::Get(ClassOf<int32_t>()));
    EXPECT_EQ(Serializer::Get(ClassOf<String*>())->GetClass(), ClassOf<StringSerializer>());
    EXPECT_EQ(Serializer::Get(ClassOf<Guid>())->GetClass(), ClassOf<GuidSerializer>());
    EXPECT_EQ(Serializer::Get(ClassOf<Decimal>())->GetClass(), ClassOf<DecimalSerializer>());
    EXPECT_EQ(Serializer::Get(&corlib::UIntPtr)->GetClass(), ClassOf<UIntPtrSerializer>());
    EXPECT_EQ(Serializer::GetForValue(Box(int16_t(1)))->GetClass(), ClassOf<Int16Serializer>());
    // Enumerations pass the primitive test but get the enumeration serializer.
    EXPECT_TRUE(FormatterHelpers::IsWrittenAsPrimitive(ClassOf<Mood>()));
    EXPECT_EQ(Serializer::Get(ClassOf<Mood>())->GetClass(), ClassOf<EnumSerializer<Mood>>());
    EXPECT_EQ(RaisedBy([] { Serializer::Get(nullptr); }), "ArgumentNullException");
}

TEST(SerializerRegistry, MissingGeneratedCodeLogsAndAborts)
{
    Initialize();
    InstallEngineNatives();
    for (Class* type : {ClassOf<Orphan>(), ClassOf<Loose>()})
    {
        ScopedLogCapture log;
        std::string raised = RaisedBy([&] { Serializer::Get(type); });
        EXPECT_EQ(raised, "SerializationAbortException") << type->name;
        // The error names the type twice; the abort once.
        std::string name = U(TypeHelpers::FullDisplayName(type));
        EXPECT_EQ(log.Count(name + ": the program holds no code for the serializer of " + name), 1) << type->name;
        EXPECT_NE(MessageRaisedBy([&] { Serializer::Get(type); }).find(name), std::string::npos);
    }
}

TEST(SerializerRegistry, PrimitivesRoundTrip)
{
    Initialize();
    EXPECT_EQ(RoundTrip<bool>(true), true);
    EXPECT_EQ(RoundTrip<uint8_t>(250), 250);
    EXPECT_EQ(RoundTrip<int8_t>(-5), -5);
    EXPECT_EQ(RoundTrip<char16_t>(u'\u00e9'), u'\u00e9');
    EXPECT_EQ(RoundTrip<int16_t>(-300), -300);
    EXPECT_EQ(RoundTrip<uint16_t>(60000), 60000);
    EXPECT_EQ(RoundTrip<int32_t>(-70000), -70000);
    EXPECT_EQ(RoundTrip<uint32_t>(4000000000u), 4000000000u);
    EXPECT_EQ(RoundTrip<int64_t>(-(int64_t(1) << 40)), -(int64_t(1) << 40));
    EXPECT_EQ(RoundTrip<uint64_t>(~uint64_t(0)), ~uint64_t(0));
    EXPECT_EQ(RoundTrip<float>(0.25f), 0.25f);
    EXPECT_EQ(RoundTrip<double>(-1.5), -1.5);
    EXPECT_EQ(RoundTrip<void*>(reinterpret_cast<void*>(intptr_t(-12))), reinterpret_cast<void*>(intptr_t(-12)));
    EXPECT_EQ(RoundTrip<UIntPtrValue>({uintptr_t(1) << 63}).value, uintptr_t(1) << 63);
    EXPECT_EQ(U(RoundTrip<String*>(S("arrival"))), "arrival");
    EXPECT_EQ(RoundTrip<String*>(nullptr), nullptr);
    EXPECT_EQ(RoundTrip<Mood>(Mood::Loud), Mood::Loud);
    EXPECT_EQ(RoundTrip<Depth>(Depth::Shallow), Depth::Shallow);
    EXPECT_EQ(WarningsLogged(), 0);
}

TEST(SerializerRegistry, EntriesAsTheFormatLaysThem)
{
    Initialize();
    // Named int32 "x" = 5 (the name in two-byte form); unnamed null; enumerations at their own width.
    B named = {23, 1, 1, 0, 0, 0, 'x', 0, 5, 0, 0, 0};
    EXPECT_EQ(Written([](BinaryDataWriter* w) { Serializer::Get<int32_t>()->WriteValue(S("x"), 5, w); }), named);
    EXPECT_EQ(Written([](BinaryDataWriter* w) { Serializer::Get<String*>()->WriteValue(nullptr, w); }), B{46});
    EXPECT_EQ(Written([](BinaryDataWriter* w) { Serializer::Get<Mood>()->WriteValue(Mood::Keen, w); }), (B{18, 7}));
    EXPECT_EQ(Written([](BinaryDataWriter* w) { Serializer::Get<Depth>()->WriteValue(Depth::Deep, w); }), (B{24, 0xa0, 0x86, 0x01, 0}));
    // The untyped path writes what the typed one does.
    EXPECT_EQ(Written([](BinaryDataWriter* w) { Serializer::Get(ClassOf<int32_t>())->WriteUntyped(S("x"), Box(int32_t(5)), w); }), named);
    EXPECT_EQ(Serializer::Get<int32_t>()->ReadValue(ReaderOver(named)), 5);
}

TEST(SerializerRegistry, MismatchedEntriesWarnSkipAndReadAsZero)
{
    Initialize();
    // A string "x" = "ab", then an unnamed int32 7.
    B stringThenInt = {39, 0, 1, 0, 0, 0, 'x', 0, 2, 0, 0, 0, 'a', 'b', 24, 7, 0, 0, 0};
    BinaryDataReader* reader = ReaderOver(stringThenInt);
    EXPECT_EQ(Serializer::Get<int32_t>()->ReadValue(reader), 0);
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0], "warning Expected an entry of kind Integer for entry 'x', but found String.");
    EXPECT_EQ(Serializer::Get<int32_t>()->ReadValue(reader), 7);

    // Each accepted kind in turn; one warning and a skip for everything else.
    struct Case
    {
        const char* what;
        B bytes;
        std::function<bool(BinaryDataReader*)> readsAsExpected;
        int warnings;
    };
    const Case cases[] = {
        {"double from an integer", {24, 3, 0, 0, 0}, [](BinaryDataReader* r) { return Serializer::Get<double>()->ReadValue(r) == 3.0; }, 0},
        {"float from an integer", {24, 3, 0, 0, 0}, [](BinaryDataReader* r) { return Serializer::Get<float>()->ReadValue(r) == 3.0f; }, 0},
        {"char from an integer", {24, 65, 0, 0, 0}, [](BinaryDataReader* r) { return Serializer::Get<char16_t>()->ReadValue(r) == 0; }, 1},
        {"char from a string", {38, 65, 0}, [](BinaryDataReader* r) { return Serializer::Get<char16_t>()->ReadValue(r) == u'A'; }, 0},
        {"bool from a byte", {18, 1}, [](BinaryDataReader* r) { return !Serializer::Get<bool>()->ReadValue(r); }, 1},
        {"string from null", {46}, [](BinaryDataReader* r) { return Serializer::Get<String*>()->ReadValue(r) == nullptr; }, 0},
        {"string from a bool", {44, 1}, [](BinaryDataReader* r) { return Serializer::Get<String*>()->ReadValue(r) == nullptr; }, 1},
        {"byte from 300", {24, 0x2c, 1, 0, 0}, [](BinaryDataReader* r) { return Serializer::Get<uint8_t>()->ReadValue(r) == 0; }, 1},
        {"enum from 300", {24, 0x2c, 1, 0, 0}, [](BinaryDataReader* r) { return Serializer::Get<Mood>()->ReadValue(r) == Mood::Calm; }, 1},
        {"enum from a string", {40, 0, 0, 0, 0, 0}, [](BinaryDataReader* r) { return Serializer::Get<Depth>()->ReadValue(r) == Depth(0); }, 1},
    };
    for (const Case& c : cases)
    {
        B bytes = c.bytes;
        bytes.insert(bytes.end(), {24, 9, 0, 0, 0});
        BinaryDataReader* r = ReaderOver(bytes);
        EXPECT_TRUE(c.readsAsExpected(r)) << c.what;
        EXPECT_EQ(WarningsLogged(), c.warnings) << c.what;
        int32_t next = 0;
        EXPECT_TRUE(r->ReadInt32(next) && next == 9) << c.what << ": the entry after was not next";
    }
    // The floating kinds and decimal name both accepted kinds; decimal leaves out the entry's name.
    Serializer::Get<double>()->ReadValue(ReaderOver({44, 1}));
    EXPECT_EQ(Logged()[0], "warning Expected an entry of kind FloatingPoint or Integer for entry '', but found Boolean.");
    Serializer::Get<Decimal>()->ReadValue(ReaderOver({44, 1}));
    EXPECT_EQ(Logged()[0], "warning Expected an entry of kind FloatingPoint or Integer, but found Boolean.");
}

TEST(SerializerRegistry, ThrowOnWarningsStopsWithoutSkipping)
{
    Initialize();
    BinaryDataReader* reader = ReaderOver({44, 1}, ErrorHandlingPolicy::ThrowOnWarnings);
    EXPECT_EQ(RaisedBy([&] { Serializer::Get<int32_t>()->ReadValue(reader); }), "SerializationAbortException");
    bool value = false;
    EXPECT_TRUE(reader->ReadBoolean(value) && value);
}

TEST(SerializerRegistry, UntypedFormsBoxAndCast)
{
    Initialize();
    B two = {24, 4, 0, 0, 0, 24, 4, 0, 0, 0};
    BinaryDataReader* reader = ReaderOver(two);
    Serializer* ints = Serializer::Get(ClassOf<int32_t>());
    vexrt::Object* first = ints->ReadUntyped(reader);
    vexrt::Object* second = ints->ReadUntyped(reader);
    EXPECT_NE(first, second);
    EXPECT_EQ(UnboxAs<int32_t>(first), 4);

    String* text = S("t");
    B textBytes = Written([&](BinaryDataWriter* w) { Serializer::Get<String*>()->WriteValue(text, w); });
    vexrt::Object* read = Serializer::Get(ClassOf<String*>())->ReadUntyped(ReaderOver(textBytes));
    EXPECT_EQ(U(static_cast<String*>(read)), "t");

    EXPECT_EQ(Written([&](BinaryDataWriter* w) {
                  EXPECT_EQ(RaisedBy([&] { ints->WriteUntyped(Box(int64_t(4)), w); }), "InvalidCastException");
                  EXPECT_EQ(RaisedBy([&] { ints->WriteUntyped(nullptr, w); }), "NullReferenceException");
              }),
              B{});
    EXPECT_EQ(Written([](BinaryDataWriter* w) { Serializer::Get(ClassOf<String*>())->WriteUntyped(nullptr, w); }), B{46});
}
