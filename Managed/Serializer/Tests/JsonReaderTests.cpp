#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Managed/Serializer/DataFormats/JsonFormat.h"
#include "Managed/Serializer/Tests/JsonFixtures.h"

using namespace sertest;

namespace
{
template <class T, bool (JsonDataReader::*Read)(T&)>
bool ReadAs(JsonDataReader* reader, int64_t& value)
{
    T read = 0;
    bool ok = (reader->*Read)(read);
    value = int64_t(read);
    return ok;
}
} // namespace

TEST(JsonDataReader, NodesOfHandWrittenTexts)
{
    Initialize();
    for (const char* text : {"{\n    \"$id\": 7,\n    \"$type\": \"0|T\",\n    \"x\": 5\n},{\"$type\":0,\"x\":6}",
                             "{\"$id\":7,\"$type\":\"0|T\",\"x\":5}{\"$type\":0,\"x\":6}"})
    {
        JsonDataReader* reader = JsonReaderOver(text);
        Class* type = nullptr;
        ASSERT_TRUE(reader->EnterNode(type)) << text;
        EXPECT_EQ(type, ClassOf<Outer>());
        EXPECT_EQ(reader->get_CurrentNodeId(), 7);
        String* name = nullptr;
        EXPECT_EQ(reader->PeekEntry(name), EntryType::Integer);
        EXPECT_EQ(U(name), "x");
        int32_t x = 0;
        EXPECT_TRUE(reader->ReadInt32(x));
        EXPECT_EQ(x, 5);
        EXPECT_TRUE(reader->ExitNode());
        // The later node names the type by its id alone.
        ASSERT_TRUE(reader->EnterNode(type));
        EXPECT_EQ(type, ClassOf<Outer>());
        EXPECT_EQ(reader->get_CurrentNodeId(), -1);
        EXPECT_TRUE(reader->ExitNode());
        EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);
        EXPECT_EQ(ErrorsLogged(), 0) << text;
    }
}

TEST(JsonDataReader, NodeWithoutIdOrType)
{
    Initialize();
    JsonDataReader* reader = JsonReaderOver("{\"m\":1}");
    Class* type = ClassOf<Outer>();
    ASSERT_TRUE(reader->EnterNode(type));
    EXPECT_EQ(type, nullptr);
    EXPECT_EQ(reader->get_CurrentNodeId(), -1);
    String* name = nullptr;
    EXPECT_EQ(reader->PeekEntry(name), EntryType::Integer);
    EXPECT_EQ(U(name), "m");
}

TEST(JsonDataReader, TypeEntries)
{
    Initialize();
    // An id never announced: logged, no type.
    JsonDataReader* reader = JsonReaderOver("{\"$type\":3}");
    Class* type = ClassOf<Outer>();
    ASSERT_TRUE(reader->EnterNode(type));
    EXPECT_EQ(type, nullptr);
    EXPECT_EQ(ErrorsLogged(), 1);
    // An id announced twice: logged, the first binding kept.
    reader = JsonReaderOver("{\"$type\":\"0|T\"}{\"$type\":\"0|U\"}{\"$type\":0}");
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(reader->EnterNode(type));
        EXPECT_EQ(type, ClassOf<Outer>()) << i;
        EXPECT_TRUE(reader->ExitNode());
    }
    EXPECT_EQ(ErrorsLogged(), 1);
    // A name without an id is resolved but not recorded.
    reader = JsonReaderOver("{\"$type\":\"U\"}");
    ASSERT_TRUE(reader->EnterNode(type));
    EXPECT_EQ(type, ClassOf<Loose>());
    // A type id is taken whole and the member after it comes next; one beyond 32 bits is
    // reported once, as no type id.
    reader = JsonReaderOver("{\"$type\":\"7|T\"}{\"$type\":7,\"m\":1}{\"$type\":4294967303,\"m\":1}");
    ASSERT_TRUE(reader->EnterNode(type));
    EXPECT_TRUE(reader->ExitNode());
    const int32_t before = ErrorsLogged();
    String* name = nullptr;
    ASSERT_TRUE(reader->EnterNode(type));
    EXPECT_EQ(type, ClassOf<Outer>());
    EXPECT_EQ(reader->PeekEntry(name), EntryType::Integer);
    EXPECT_EQ(U(name), "m");
    EXPECT_TRUE(reader->ExitNode());
    EXPECT_EQ(ErrorsLogged(), before);
    ASSERT_TRUE(reader->EnterNode(type));
    EXPECT_EQ(type, nullptr);
    EXPECT_EQ(ErrorsLogged(), before + 1);
    EXPECT_NE(Logged().back().find("is not a type id"), std::string::npos) << Logged().back();
    EXPECT_EQ(reader->PeekEntry(name), EntryType::Integer);
    EXPECT_EQ(U(name), "m");
}

// Type names the default binder bound are answered again by the reader itself: a few types in
// turns and more than it keeps each get their own type back, and another binder is asked itself.
TEST(JsonDataReader, TypeNamesBoundInTurns)
{
    Initialize();
    Class* const kinds[] = {ClassOf<Outer>(), ClassOf<Child>(), ClassOf<Celsius>(), ClassOf<Kelvin>(), ClassOf<Grand>(), ClassOf<Parent>()};
    auto node = [](Class* kind) { return "{\"$type\":\"" + Utf8(TypeBinder::Default()->TypeToName(kind, nullptr)) + "\"}"; };
    std::string text;
    std::vector<Class*> expected;
    for (int kindsInTurn : {3, 3, 6, 6})
        for (int k = 0; k < kindsInTurn; ++k)
        {
            SerializableTypes::Register(kinds[k]);
            text += node(kinds[k]);
            expected.push_back(kinds[k]);
        }
    JsonDataReader* reader = JsonReaderOver(text);
    reader->get_Context()->set_Binder(nullptr);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        Class* type = nullptr;
        ASSERT_TRUE(reader->EnterNode(type));
        EXPECT_EQ(type, expected[i]) << i;
        EXPECT_TRUE(reader->ExitNode());
    }
    // The letter binder knows none of these names, the one bound last included.
    reader->set_Stream(StreamOfText(node(kinds[5])));
    reader->get_Context()->set_Binder(New<LetterBinder>());
    reader->PrepareNewSession();
    Class* type = ClassOf<Loose>();
    ASSERT_TRUE(reader->EnterNode(type));
    EXPECT_EQ(type, nullptr);
    EXPECT_EQ(ErrorsLogged(), 0);
}

TEST(JsonDataReader, Arrays)
{
    Initialize();
    JsonDataReader* reader = JsonReaderOver("\"$rlength\":2,\"$rcontent\":[1,2]");
    int64_t length = 0;
    ASSERT_TRUE(reader->EnterArray(length));
    EXPECT_EQ(length, 2);
    EXPECT_TRUE(reader->get_IsInArrayNode());
    int32_t v = 0;
    EXPECT_TRUE(reader->ReadInt32(v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(reader->ExitArray());
    EXPECT_EQ(reader->get_NodeDepth(), 0);
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);

    // A length that is no number: logged, length 0, the entry stays next.
    reader = JsonReaderOver("\"$rlength\":12x,\"$rcontent\":[]");
    EXPECT_TRUE(reader->EnterArray(length));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ErrorsLogged(), 1);
    EXPECT_EQ(reader->PeekEntry(), EntryType::ArrayStart);

    // More elements than the rest of the text could hold: logged, length 0, nothing allocated.
    reader = JsonReaderOver("\"$rlength\":1000000000,\"$rcontent\":[1]");
    EXPECT_FALSE(reader->EnterArray(length));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ErrorsLogged(), 1);
    EXPECT_TRUE(reader->ExitArray());
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);

    // A primitive array, and one skipped whole.
    reader = JsonReaderOver("\"$plength\":2,\"$pcontent\":[3,-4],\"$plength\":1,\"$ptype\":\"Byte\",\"$pcontent\":[5],"
                            "\"$plength\":1,\"$ptype\":\"Double\",\"$pcontent\":[0.5],9");
    ArrayOf<int16_t>* shorts = nullptr;
    ASSERT_TRUE(reader->ReadPrimitiveArray(shorts));
    ASSERT_EQ(shorts->Length(), 2);
    EXPECT_EQ(shorts->Elements()[1], -4);
    reader->SkipEntry();
    // Without an element type asked for, the one the data names.
    Array* named = nullptr;
    ASSERT_TRUE(reader->ReadPrimitiveArray(nullptr, named));
    EXPECT_EQ(named->GetClass()->elementClass, ClassOf<double>());
    EXPECT_TRUE(reader->ReadInt32(v));
    EXPECT_EQ(v, 9);
    reader = JsonReaderOver("\"$plength\":99999,\"$pcontent\":[5]");
    ArrayOf<int32_t>* ints = nullptr;
    EXPECT_FALSE(reader->ReadPrimitiveArray(ints));
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);
}

TEST(JsonDataReader, StrayEndsAndNesting)
{
    Initialize();
    JsonDataReader* reader = JsonReaderOver("{\"a\":1,]\"b\":2}");
    Class* type = nullptr;
    ASSERT_TRUE(reader->EnterNode(type));
    EXPECT_TRUE(reader->ExitNode());
    EXPECT_EQ(ErrorsLogged(), 1);
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);

    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "{";
    reader = JsonReaderOver(deep);
    reader->SkipEntry();
    EXPECT_EQ(ErrorsLogged(), 1);
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);
    EXPECT_EQ(reader->get_NodeDepth(), IDataReader::kMaxNestingDepth);
}

TEST(JsonDataReader, IntegerReads)
{
    Initialize();
    struct Case
    {
        const char* text;
        bool (*read)(JsonDataReader*, int64_t&);
        bool ok;
        int64_t value;
    };
    const Case cases[] = {
        {"5", ReadAs<int32_t, &JsonDataReader::ReadInt32>, true, 5},
        {" (7) ", ReadAs<int32_t, &JsonDataReader::ReadInt32>, true, -7},
        {"3-", ReadAs<int64_t, &JsonDataReader::ReadInt64>, true, -3},
        {"1e3", ReadAs<int64_t, &JsonDataReader::ReadInt64>, true, 1000},
        {"4294967296", ReadAs<int32_t, &JsonDataReader::ReadInt32>, false, 0},
        {"-2147483649", ReadAs<int32_t, &JsonDataReader::ReadInt32>, false, 0},
        {"-129", ReadAs<int8_t, &JsonDataReader::ReadSByte>, false, 0},
        {"256", ReadAs<uint8_t, &JsonDataReader::ReadByte>, false, 0},
        {"-1", ReadAs<uint16_t, &JsonDataReader::ReadUInt16>, false, 0},
        {"9223372036854775807", ReadAs<int64_t, &JsonDataReader::ReadInt64>, true, INT64_MAX},
        {"-9223372036854775808", ReadAs<int64_t, &JsonDataReader::ReadInt64>, true, INT64_MIN},
        {"1.5", ReadAs<int64_t, &JsonDataReader::ReadInt64>, false, 0},
        {"true", ReadAs<int32_t, &JsonDataReader::ReadInt32>, false, 0},
    };
    for (const Case& c : cases)
    {
        JsonDataReader* reader = JsonReaderOver(std::string(c.text) + ",11");
        int64_t value = -99;
        EXPECT_EQ(c.read(reader, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        // Matched or skipped, the entry is gone.
        int32_t next = 0;
        EXPECT_TRUE(reader->ReadInt32(next)) << c.text;
        EXPECT_EQ(next, 11) << c.text;
    }
    // A large uint64 and a double read from an integer.
    JsonDataReader* reader = JsonReaderOver("18446744073709551615,42");
    uint64_t big = 0;
    EXPECT_TRUE(reader->ReadUInt64(big));
    EXPECT_EQ(big, UINT64_MAX);
    double d = 0;
    EXPECT_TRUE(reader->ReadDouble(d));
    EXPECT_EQ(d, 42.0);
}

TEST(JsonDataReader, OtherValues)
{
    Initialize();
    JsonDataReader* reader = JsonReaderOver("TRUE,true,\"abc\",\"\",\"\",00112233-4455-6677-8899-aabbccddeeff,null,"
                                            "$iref:4,$eref:2,$guidref:00112233-4455-6677-8899-aabbccddeeff,$strref:k:v,\"r\":$iref5,1.25,-0.5");
    bool b = true;
    EXPECT_TRUE(reader->ReadBoolean(b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(reader->ReadBoolean(b));
    EXPECT_TRUE(b);
    char16_t c = 0;
    EXPECT_TRUE(reader->ReadChar(c));
    EXPECT_EQ(c, u'a');
    // The empty string has no character.
    EXPECT_FALSE(reader->ReadChar(c));
    EXPECT_EQ(c, 0);
    String* s = nullptr;
    EXPECT_TRUE(reader->ReadString(s));
    EXPECT_EQ(U(s), "");
    Guid g;
    EXPECT_TRUE(reader->ReadGuid(g));
    EXPECT_EQ(U(g.ToString()), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_TRUE(reader->ReadNull());
    int32_t id = 0;
    EXPECT_TRUE(reader->ReadInternalReference(id));
    EXPECT_EQ(id, 4);
    EXPECT_TRUE(reader->ReadExternalReferenceByIndex(id));
    EXPECT_EQ(id, 2);
    EXPECT_TRUE(reader->ReadExternalReferenceByGuid(g));
    EXPECT_EQ(U(g.ToString()), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_TRUE(reader->ReadExternalReferenceByString(s));
    EXPECT_EQ(U(s), "k:v");
    EXPECT_EQ(ErrorsLogged(), 0);
    // No colon: logged, and the whole text is tried as the number.
    EXPECT_FALSE(reader->ReadInternalReference(id));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(ErrorsLogged(), 2);
    float f = 0;
    EXPECT_TRUE(reader->ReadSingle(f));
    EXPECT_EQ(f, 1.25f);
    Decimal m;
    EXPECT_TRUE(reader->ReadDecimal(m));
    EXPECT_EQ(U(m.ToString()), "-0.5");
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);
}

TEST(JsonDataReader, ReadsWhatTheWriterWrote)
{
    Initialize();
    for (bool indent : {true, false})
    {
        std::string text = JsonWritten(
            [](JsonDataWriter* w) {
                w->BeginReferenceNode(S("root"), ClassOf<Outer>(), 1);
                w->WriteString(S("s"), NewString(u"q\"\\\n\u00e9\0", 6));
                w->WriteDouble(S("d"), 0.1);
                w->WriteSingle(S("f"), -3.4028235e38f);
                w->WriteDouble(S("e"), 1e-300);
                w->WriteDecimal(S("m"), Decimal::Create(123, 0, 0, true, 2));
                w->WriteChar(S("c"), u'\u00e9');
                w->BeginArrayNode(1);
                w->BeginStructNode(nullptr, ClassOf<Outer>());
                w->EndNode(nullptr);
                w->EndArrayNode();
                w->EndNode(S("root"));
                w->WriteInt32(nullptr, 3);
            },
            indent);
        JsonDataReader* reader = JsonReaderOver(text);
        Class* type = nullptr;
        ASSERT_TRUE(reader->EnterNode(type)) << text;
        EXPECT_EQ(U(reader->get_CurrentNodeName()), "root");
        EXPECT_EQ(reader->get_CurrentNodeId(), 1);
        String* s = nullptr;
        EXPECT_TRUE(reader->ReadString(s));
        EXPECT_EQ(std::u16string(s->Chars(), size_t(s->Length())), std::u16string(u"q\"\\\n\u00e9\0", 6));
        double d = 0;
        EXPECT_TRUE(reader->ReadDouble(d));
        EXPECT_EQ(d, 0.1);
        float f = 0;
        EXPECT_TRUE(reader->ReadSingle(f));
        EXPECT_EQ(f, -3.4028235e38f);
        EXPECT_TRUE(reader->ReadDouble(d));
        EXPECT_EQ(d, 1e-300);
        Decimal m;
        EXPECT_TRUE(reader->ReadDecimal(m));
        EXPECT_EQ(U(m.ToString()), "-1.23");
        char16_t c = 0;
        EXPECT_TRUE(reader->ReadChar(c));
        EXPECT_EQ(c, u'\u00e9');
        int64_t length = 0;
        EXPECT_TRUE(reader->EnterArray(length));
        EXPECT_EQ(length, 1);
        EXPECT_TRUE(reader->EnterNode(type));
        EXPECT_EQ(type, ClassOf<Outer>());
        EXPECT_TRUE(reader->ExitNode());
        EXPECT_TRUE(reader->ExitArray());
        EXPECT_TRUE(reader->ExitNode());
        // A bare value at the end of the text is still a value.
        int32_t last = 0;
        EXPECT_TRUE(reader->ReadInt32(last)) << text;
        EXPECT_EQ(last, 3);
        EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);
        EXPECT_EQ(ErrorsLogged(), 0) << text;
    }
}

TEST(JsonDataReader, SessionsAndStreams)
{
    Initialize();
    JsonDataReader* reader = JsonDataReader::Create();
    reader->PrepareNewSession();
    reader->Dispose();
    EXPECT_EQ(RaisedBy([&] { reader->PeekEntry(); }), "InvalidOperationException");
    reader->set_Stream(StreamOfText("1"));
    EXPECT_EQ(reader->PeekEntry(), EntryType::Integer);
    EXPECT_EQ(U(reader->DumpData()), "JSON data: 1");
}

TEST(JsonDataReader, PermissiveNumberTexts)
{
    Initialize();
    struct Case
    {
        const char* text;
        bool ok;
        int64_t value;
    };
    const Case cases[] = {
        {"1,000", true, 1000},
        {" (7) ", true, -7},
        {"3-", true, -3},
        {"+4", true, 4},
        {"1e3", true, 1000},
        {"5.000", true, 5},
        {"2.5E1", true, 25},
        {"0.0", true, 0},
        {"\u00a412", true, 12},
        {"1.5", false, 0},
        {"1e-1", false, 0},
        {"", false, 0},
        {"--1", false, 0},
        {"(-1)", false, 0},
        {"1e400", false, 0},
        {"12x", false, 0},
    };
    for (const Case& c : cases)
    {
        int64_t value = -99;
        EXPECT_EQ(ParsePermissive(NewStringUTF8(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    double d = 0;
    EXPECT_TRUE(ParsePermissive(S("(1,234.5e-1)"), d));
    EXPECT_EQ(d, -123.45);
    Decimal m;
    EXPECT_TRUE(ParsePermissive(S("1.5E2"), m));
    EXPECT_EQ(U(m.ToString()), "150");
}

// Damaged node and array headers: each is logged, and the read goes on from the entry it stopped at.
TEST(JsonDataReader, DamagedHeaders)
{
    Initialize();
    JsonDataReader* reader = JsonReaderOver("{\"$id\":x,\"m\":1}");
    Class* type = nullptr;
    ASSERT_TRUE(reader->EnterNode(type));
    EXPECT_EQ(reader->get_CurrentNodeId(), -1);
    EXPECT_EQ(ErrorsLogged(), 1);
    String* name = nullptr;
    EXPECT_EQ(reader->PeekEntry(name), EntryType::Integer);
    EXPECT_EQ(U(name), "m");

    // A length without its content entry: length 0, the entry after the length is next.
    reader = JsonReaderOver("\"$rlength\":2,\"x\":3");
    int64_t length = -1;
    EXPECT_TRUE(reader->EnterArray(length));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ErrorsLogged(), 1);
    EXPECT_EQ(reader->PeekEntry(name), EntryType::Integer);
    EXPECT_EQ(U(name), "x");

    // A stray node end inside an array is logged and dropped on the way to the array's end.
    reader = JsonReaderOver("\"$rlength\":1,\"$rcontent\":[}1],5");
    EXPECT_TRUE(reader->EnterArray(length));
    EXPECT_TRUE(reader->ExitArray());
    EXPECT_EQ(ErrorsLogged(), 1);
    int32_t v = 0;
    EXPECT_TRUE(reader->ReadInt32(v));
    EXPECT_EQ(v, 5);

    // A GUID that does not parse fails without a log; a reference with nothing after its colon
    // is logged for the missing number and for the number that cannot be read.
    reader = JsonReaderOver("00112233-4455-6677-8899-aabbccddeezz,$guidref:00112233-4455-6677-8899-aabbccddeezz,$iref:,7");
    Guid g = Guid::Parse(S("00112233-4455-6677-8899-aabbccddeeff"));
    EXPECT_FALSE(reader->ReadGuid(g));
    EXPECT_EQ(g, Guid::Empty());
    g = Guid::Parse(S("00112233-4455-6677-8899-aabbccddeeff"));
    EXPECT_FALSE(reader->ReadExternalReferenceByGuid(g));
    EXPECT_EQ(g, Guid::Empty());
    EXPECT_EQ(ErrorsLogged(), 0);
    int32_t id = 0;
    EXPECT_FALSE(reader->ReadInternalReference(id));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(ErrorsLogged(), 2);
    EXPECT_TRUE(reader->ReadInt32(v));
    EXPECT_EQ(v, 7);
}

namespace
{
// Overrides nothing: a reader of another class, which the serializers read the general way.
#define VX_MEMBERS_DerivedJsonReader(F, S, M, X)
class DerivedJsonReader : public JsonDataReader
{
    VX_CLASS(DerivedJsonReader, JsonDataReader, "Tests.Formats", "DerivedJsonReader", "Tests.dll", TypeAttr::Public)
};

template <class T>
std::pair<std::string, std::vector<std::string>> SerializerRead(JsonDataReader* reader, const std::string& text)
{
    reader->set_Context(RecordingContext());
    reader->set_Stream(StreamOfText(text + ",7"));
    reader->PrepareNewSession();
    const T value = SerializationUtility::DeserializeValue<T>(reader);
    // What follows the value shows what the read consumed.
    int32_t next = 0;
    const bool nextRead = reader->ReadInt32(next);
    return {std::to_string(value) + " " + std::to_string(nextRead) + " " + std::to_string(next), Logged()};
}
} // namespace

// The serializers' direct read of a primitive on this reader gives what the general read does,
// values, reports and what is consumed, in range or not, of the value's kind or not.
TEST(JsonDataReader, SerializersReadPrimitivesAsTheGeneralWayDoes)
{
    Initialize();
    struct Case
    {
        const char* text;
        std::function<std::pair<std::string, std::vector<std::string>>(JsonDataReader*, const std::string&)> read;
    };
    const Case cases[] = {
        {"12", SerializerRead<int32_t>},
        {"4294967296", SerializerRead<int32_t>},
        {"-129", SerializerRead<int8_t>},
        {"256", SerializerRead<uint8_t>},
        {"-1", SerializerRead<uint32_t>},
        {"18446744073709551615", SerializerRead<uint64_t>},
        {"12x", SerializerRead<int64_t>},
        {"\"12\"", SerializerRead<int32_t>},
        {"42", SerializerRead<double>},
        {"2.5", SerializerRead<float>},
        {"1.5e400", SerializerRead<double>},
        {"3.4e39", SerializerRead<float>},
        {"true", SerializerRead<bool>},
        {"TRUE", SerializerRead<bool>},
        {"1", SerializerRead<bool>},
        {"{}", SerializerRead<int16_t>},
    };
    for (const Case& c : cases)
    {
        JsonDataReader* direct = JsonDataReader::Create();
        DerivedJsonReader* general = New<DerivedJsonReader>();
        general->Ctor();
        const auto expected = c.read(general, c.text);
        const auto got = c.read(direct, c.text);
        EXPECT_EQ(got.first, expected.first) << c.text;
        EXPECT_EQ(got.second, expected.second) << c.text;
    }
    // The general reads themselves, for a few of the cases.
    EXPECT_EQ(SerializerRead<int32_t>(JsonDataReader::Create(), "12").first, "12 1 7");
    EXPECT_EQ(SerializerRead<double>(JsonDataReader::Create(), "42").first, "42.000000 1 7");
    EXPECT_EQ(SerializerRead<bool>(JsonDataReader::Create(), "TRUE").first, "0 1 7");
    const auto wide = SerializerRead<int32_t>(JsonDataReader::Create(), "4294967296");
    EXPECT_EQ(wide.first, "0 1 7");
    EXPECT_EQ(wide.second.size(), 1u);
}

// Decimal texts of up to fifteen digits and beyond, with the point anywhere, read to the
// correctly rounded double, as the C library's parse gives it.
TEST(JsonDataReader, DecimalTextsReadToTheNearestDouble)
{
    Initialize();
    std::vector<std::string> texts = {"30.5", "0.1", "-0.0", "42", "-2.5", "0.000001", "123456789012345", "1234567890123456", "0.333333333333333",
                                      "9007199254740993", "-999999999999999", "99999999999999.99", "1.7976931348623157", "0.30000000000000004"};
    uint64_t seed = 12345;
    for (int n = 0; n < 2000; ++n)
    {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        std::string digits = std::to_string(seed >> 11);
        digits.resize(1 + (seed >> 3) % 17);
        const size_t point = (seed >> 20) % (digits.size() + 1);
        if (point > 0 && point < digits.size())
            digits.insert(point, ".");
        texts.push_back(((seed >> 40) & 1 ? "-" : "") + digits);
    }
    for (const std::string& text : texts)
    {
        double value = 1;
        ASSERT_TRUE(ParsePermissive(S(text.c_str()), value)) << text;
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << " " << value << " " << expected;
        float narrow = 1;
        ASSERT_TRUE(ParsePermissive(S(text.c_str()), narrow)) << text;
        EXPECT_EQ(narrow, float(expected)) << text;
    }
}
