#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <rapidjson/document.h>
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

namespace
{
// Reads the member "v" of `json` into a value that starts as `initial`.
template <class T>
T ReadV(const char* json, T initial, uint32_t metaFlags = 0, bool* found = nullptr)
{
    JSONRead reader(json, std::strlen(json), 0);
    T value = initial;
    reader.Transfer(value, "v", metaFlags);
    if (found != nullptr)
        *found = reader.m_FieldFound;
    return value;
}

template <class T>
std::string WriteV(T value, uint32_t metaFlags = 0, bool pretty = false)
{
    JSONWrite writer;
    writer.Transfer(value, "v", metaFlags);
    core::string out;
    writer.OutputToString(out, pretty);
    return out.c_str();
}

template <class T>
std::string WriteRoot(T& value, uint32_t flags = 0, bool pretty = false)
{
    JSONWrite writer(flags);
    writer.TransferRoot(value);
    core::string out;
    writer.OutputToString(out, pretty);
    return out.c_str();
}

struct IntCase
{
    const char* json;
    int64_t expected;
};

TEST(JSONRead, SignedAndUnsignedConversions)
{
    const IntCase intCases[] = {
        {R"({"v":7})", 7},
        {R"({"v":7.5})", 7},
        {R"({"v":3000000000})", -1294967296},
        {R"({"v":-3000000000})", 0},
        {R"({"v":2.9})", 2},
        {R"({"v":-2.9})", 0},
        {R"({"v":null})", 0},
        {R"({"v":"12abc"})", 12},
        {R"({"v":" 42"})", 42},
        {R"({"v":NaN})", 0},
        {R"({"v":{"x":1}})", 0},
        {R"({"v":-5})", -5},
    };
    for (const IntCase& c : intCases)
        EXPECT_EQ(ReadV<int32_t>(c.json, 99), c.expected) << c.json;

    const IntCase unsignedCases[] = {
        {R"({"v":-1})", 0},
        {R"({"v":"-1"})", 4294967295u},
        {R"({"v":4294967295})", 4294967295u},
        {R"({"v":1e12})", 4294967295u},
        {R"({"v":"true"})", 0},
    };
    for (const IntCase& c : unsignedCases)
        EXPECT_EQ(ReadV<uint32_t>(c.json, 99), uint32_t(c.expected)) << c.json;

    // 16 and 8 bits keep the low bits of the 32-bit result.
    EXPECT_EQ(ReadV<int16_t>(R"({"v":70000})", 0), int16_t(70000 & 0xFFFF));
    EXPECT_EQ(ReadV<uint8_t>(R"({"v":300})", 0), 44);
}

TEST(JSONRead, BooleanBytes)
{
    const IntCase cases[] = {
        {R"({"v":true})", 1},
        {R"({"v":"TRUE"})", 1},
        {R"({"v":"true"})", 1},
        {R"({"v":1})", 1},
        {R"({"v":false})", 0},
        {R"({"v":"False"})", 0},
        {R"({"v":0})", 0},
        {R"({"v":"yes"})", 0},
        {R"({"v":2})", 2},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(ReadV<uint8_t>(c.json, 7, kTreatIntegerValueAsBoolean), c.expected) << c.json;
    // Without the flag a JSON boolean is no number.
    EXPECT_EQ(ReadV<uint8_t>(R"({"v":true})", 7), 0);
    EXPECT_TRUE(ReadV<bool>(R"({"v":"True"})", false));
    EXPECT_TRUE(ReadV<bool>(R"({"v":2})", false));
    EXPECT_FALSE(ReadV<bool>(R"({"v":"yes"})", true));
}

TEST(JSONRead, SixtyFourBitIntegers)
{
    EXPECT_EQ(ReadV<int64_t>(R"({"v":null})", 123), 123); // kept
    EXPECT_EQ(ReadV<uint64_t>(R"({"v":[1]})", 123u), 123u);
    EXPECT_EQ(ReadV<int64_t>(R"({"v":1e20})", 0), 4294967295);
    EXPECT_EQ(ReadV<int64_t>(R"({"v":9007199254740993})", 0), 9007199254740993);
    EXPECT_EQ(ReadV<int64_t>(R"({"v":"-12"})", 0), -12);
    EXPECT_EQ(ReadV<uint64_t>(R"({"v":18446744073709551615})", 0u), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(ReadV<uint64_t>(R"({"v":-1})", 5u), 0u); // not a Uint64 node: saturating
    EXPECT_EQ(ReadV<int64_t>(R"({"v":"0100000000000000"})", 0, kTransferAsHex64), 1);
    EXPECT_EQ(ReadV<int64_t>(R"({"v":"FFFFFFFFFFFFFFFF"})", 0, kTransferAsHex64), -1);
    EXPECT_EQ(ReadV<int64_t>(R"({"v":"12"})", 77, kTransferAsHex64), 77); // too short: kept
}

TEST(JSONRead, IntegerTextsAroundTheirWidths)
{
    // Each text on both sides of the 32-bit kinds and of the 18 digits a 64-bit sum always holds.
    const IntCase signedCases[] = {
        {R"({"v":0})", 0},
        {R"({"v":-0})", 0},
        {R"({"v":2147483647})", 2147483647},
        {R"({"v":-2147483648})", -2147483647 - 1},
        {R"({"v":-2147483649})", -2147483649},
        {R"({"v":4294967296})", 4294967296},
        {R"({"v":999999999999999999})", 999999999999999999},
        {R"({"v":-999999999999999999})", -999999999999999999},
        {R"({"v":1000000000000000000})", 1000000000000000000},
        {R"({"v":-1000000000000000001})", -1000000000000000001},
        {R"({"v":9223372036854775807})", std::numeric_limits<int64_t>::max()},
        {R"({"v":-9223372036854775808})", std::numeric_limits<int64_t>::min()},
    };
    for (const IntCase& c : signedCases)
        EXPECT_EQ(ReadV<int64_t>(c.json, 5), c.expected) << c.json;
    EXPECT_EQ(ReadV<int32_t>(R"({"v":-2147483648})", 5), -2147483647 - 1);
    EXPECT_EQ(ReadV<int32_t>(R"({"v":-2147483649})", 5), 0); // no 32-bit node: saturating
    EXPECT_EQ(ReadV<uint32_t>(R"({"v":4294967296})", 5u), 4294967295u);
    EXPECT_EQ(ReadV<uint64_t>(R"({"v":999999999999999999})", 5u), 999999999999999999u);
    EXPECT_EQ(ReadV<uint64_t>(R"({"v":10000000000000000000})", 5u), 10000000000000000000u);
    EXPECT_EQ(ReadV<double>(R"({"v":-123})", 0.0), -123.0);
}

TEST(JSONRead, FloatsAndStrings)
{
    EXPECT_EQ(ReadV<float>(R"({"v":7})", 1.0f), 7.0f);
    EXPECT_EQ(ReadV<float>(R"({"v":7.5})", 1.0f), 7.5f);
    EXPECT_EQ(ReadV<float>(R"({"v":" 42"})", 1.0f), 0.0f);
    EXPECT_EQ(ReadV<float>(R"({"v":"1e3"})", 0.0f), 1.0f);
    EXPECT_EQ(ReadV<float>(R"({"v":null})", 1.0f), 0.0f);
    EXPECT_TRUE(std::isnan(ReadV<float>(R"({"v":NaN})", 0.0f)));
    EXPECT_EQ(ReadV<float>(R"({"v":-Infinity})", 0.0f), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(ReadV<double>(R"({"v":0.1})", 0.0), 0.1);
    EXPECT_EQ(ReadV<double>(R"({"v":"0.5"})", 0.0), 0.5);

    // The nearest double to the text, whatever its form.
    EXPECT_EQ(ReadV<double>(R"({"v":10e29})", 0.0), 1e30);
    EXPECT_EQ(ReadV<double>(R"({"v":0e300})", 1.0), 0.0);
    EXPECT_EQ(ReadV<double>(R"({"v":-0.0})", 1.0), 0.0);
    EXPECT_TRUE(std::signbit(ReadV<double>(R"({"v":-0.0})", 1.0)));
    EXPECT_EQ(ReadV<double>(R"({"v":2.2250738585072011e-308})", 0.0), 2.2250738585072011e-308);
    EXPECT_EQ(ReadV<double>(R"({"v":18446744073709551616})", 0.0), 18446744073709551616.0);
    // Beyond the doubles' range below: zero, as the C library gives it.
    EXPECT_EQ(ReadV<double>(R"({"v":1e-400})", 1.0), 0.0);
    EXPECT_EQ(ReadV<int64_t>(R"({"v":-9223372036854775809})", 0), 0); // no Int64 node: 0 (saturating from the double)
    for (double value : {0.1, 1e30, 5e-324, 1.7976931348623157e308, 9.999999999999999e29, 0.30000000000000004})
        EXPECT_EQ(ReadV<double>(WriteV(value).c_str(), 0.0), value) << WriteV(value);

    const core::string seed("seed");
    EXPECT_EQ(ReadV<core::string>(R"({"v":7})", seed), core::string("7"));
    EXPECT_EQ(ReadV<core::string>(R"({"v":7.5})", seed), core::string("7.500000"));
    EXPECT_EQ(ReadV<core::string>(R"({"v":-3000000000})", seed), core::string("-3000000000"));
    EXPECT_EQ(ReadV<core::string>(R"({"v":true})", seed), core::string("true"));
    EXPECT_EQ(ReadV<core::string>(R"({"v":null})", seed), core::string(""));
    EXPECT_EQ(ReadV<core::string>(R"({"v":"a\u0000b"})", seed), core::string("a"));
}

// The parser refuses these numbers outright; they read as the infinity the C library gives them,
// into a double and a float, whether the text is parsed in place or copied.
TEST(JSONRead, NumbersBeyondADoublesRangeReadAsInfinity)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::string digits400 = "1" + std::string(400, '0');
    struct Case
    {
        std::string number;
        double expected;
    } cases[] = {{"1e400", inf}, {"-1e400", -inf}, {"1.5E+309", inf}, {"0.1e310", inf}, {digits400, inf}, {"-" + digits400, -inf}};
    for (const Case& c : cases)
    {
        const std::string json = R"({"s":"q\"1e400","v":)" + c.number + R"(,"w":-2e999})";
        EXPECT_EQ(ReadV<double>(json.c_str(), 0.0), c.expected) << c.number;
        EXPECT_EQ(ReadV<float>(json.c_str(), 0.0f), float(c.expected)) << c.number;
        std::string inPlace = json;
        JSONRead reader(inPlace.data(), inPlace.size(), 0, 0, true);
        EXPECT_FALSE(reader.HasParseError()) << c.number;
        double v = 0, w = 0;
        core::string text;
        reader.Transfer(v, "v");
        reader.Transfer(w, "w");
        reader.Transfer(text, "s");
        EXPECT_EQ(v, c.expected) << c.number;
        EXPECT_EQ(w, -inf) << c.number;
        EXPECT_EQ(text, core::string("q\"1e400")) << "a string is left alone";
    }
    // Still malformed: a refused number does not hide another fault.
    EXPECT_TRUE(JSONRead(R"({"v":1e400,})", 12, 0).HasParseError());
}

struct Pair
{
    int32_t m_A = 1;
    float m_B = 2;
    static const char* GetTypeString() { return "JsonPair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_A);
        transfer.Transfer(m_B, "m_B", kIgnoreInMetaFiles);
    }
};

TEST(JSONRead, MembersByNameFoundFlagAndSkipping)
{
    bool found = true;
    EXPECT_EQ(ReadV<int32_t>(R"({"w":5})", 9, 0, &found), 9);
    EXPECT_FALSE(found);
    EXPECT_EQ(ReadV<int32_t>(R"({"v":null})", 9, 0, &found), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(ReadV<int32_t>(R"({"v":1,"v":2})", 9), 1);
    EXPECT_EQ(ReadV<int32_t>(R"({"V":1})", 9), 9); // case matters

    // A composite whose node is no object keeps all of its members.
    Pair pair = ReadV<Pair>(R"({"v":5})", Pair());
    EXPECT_EQ(pair.m_A, 1);
    EXPECT_EQ(pair.m_B, 2.0f);
    pair = ReadV<Pair>(R"({"v":{"m_B":4,"m_A":3}})", Pair());
    EXPECT_EQ(pair.m_A, 3);
    EXPECT_EQ(pair.m_B, 4.0f);

    const char* json = R"({"m_A":3,"m_B":4})";
    JSONRead skipping(json, std::strlen(json), kJSONSkipIgnoredInMetaFiles);
    Pair skipped;
    skipping.TransferRoot(skipped);
    EXPECT_EQ(skipped.m_A, 3);
    EXPECT_EQ(skipped.m_B, 2.0f);
    EXPECT_FALSE(skipping.m_FieldFound);
}

TEST(JSONRead, OldFieldNames)
{
    RegisterAllowNameConversion("JsonPair", "m_OldA", "m_A");
    Pair pair = ReadV<Pair>(R"({"v":{"m_OldA":8}})", Pair());
    EXPECT_EQ(pair.m_A, 8);
    pair = ReadV<Pair>(R"({"v":{"m_OldA":8,"m_A":6}})", Pair());
    EXPECT_EQ(pair.m_A, 6);
    // At the top level there is no type to rename under.
    EXPECT_EQ(ReadV<int32_t>(R"({"m_OldA":8})", 9), 9);
}

// A value whose constructor leaves its storage as it was.
struct Loose
{
    float a, b;
    Loose() {}
    static const char* GetTypeString() { return "JsonLoose"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
    }
};

TEST(JSONRead, Arrays)
{
    ScopedLogCapture log;
    bool found = false;
    dynamic_array<int32_t> start(kMemTempAlloc);
    start.push_back(4);
    start.push_back(5);
    dynamic_array<int32_t> kept = ReadV(R"({"v":5})", start, 0, &found);
    EXPECT_EQ(log.Count("Unexpected node type."), 1);
    EXPECT_TRUE(found);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1], 5);
    EXPECT_EQ(ReadV(R"({"v":null})", start).size(), 0u);
    EXPECT_EQ(ReadV(R"({"v":[]})", start).size(), 0u);
    dynamic_array<int32_t> read = ReadV(R"({"v":[1,"2",3.5,null]})", start);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0], 1);
    EXPECT_EQ(read[1], 2);
    EXPECT_EQ(read[2], 3);
    EXPECT_EQ(read[3], 0);

    // The array's metaflags apply to every element.
    dynamic_array<uint8_t> flags = ReadV(R"({"v":[true,false,"TRUE"]})", dynamic_array<uint8_t>(kMemTempAlloc), kTreatIntegerValueAsBoolean);
    ASSERT_EQ(flags.size(), 3u);
    EXPECT_EQ(flags[0] + flags[1] * 10 + flags[2] * 100, 101);

    dynamic_array<dynamic_array<core::string>> nested = ReadV(R"({"v":[["a","b"],[],[1]]})", dynamic_array<dynamic_array<core::string>>(kMemTempAlloc));
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_EQ(nested[0][1], core::string("b"));
    EXPECT_EQ(nested[1].size(), 0u);
    EXPECT_EQ(nested[2][0], core::string("1"));
    EXPECT_EQ(log.Count("Unexpected node type."), 1);
}

TEST(JSONRead, NewArrayElementsStartZeroedOrAsTheirTypeBuildsThem)
{
    // Leave non-zero bytes in the storage the resize will reuse.
    dynamic_array<Loose> loose(kMemTempAlloc);
    loose.resize_uninitialized(3);
    std::memset(static_cast<void*>(loose.data()), 0x7F, 3 * sizeof(Loose));
    loose.resize_uninitialized(0);
    const char* json = R"({"v":[{"a":1},{},5]})";
    JSONRead reader(json, std::strlen(json), 0);
    reader.Transfer(loose, "v");
    ASSERT_EQ(loose.size(), 3u);
    EXPECT_EQ(loose[0].a, 1.0f);
    EXPECT_EQ(loose[0].b, 0.0f);
    EXPECT_EQ(loose[1].a, 0.0f);
    EXPECT_EQ(loose[2].b, 0.0f);

    dynamic_array<Keyframe> keys = ReadV(R"({"v":[{"time":1}]})", dynamic_array<Keyframe>(kMemTempAlloc));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].time, 1.0f);
    EXPECT_EQ(keys[0].value, 0.0f);
    EXPECT_EQ(keys[0].weightedMode, 0);
    EXPECT_FLOAT_EQ(keys[0].inWeight, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(keys[0].outWeight, 1.0f / 3.0f);
}

struct Versioned
{
    int version = -5;
    static const char* GetTypeString() { return "JsonVersioned"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        if constexpr (std::is_same_v<TransferFunction, JSONRead>)
            version = transfer.GetVersion();
    }
};

TEST(JSONRead, SerializedVersion)
{
    const IntCase cases[] = {
        {R"({"v":{"serializedVersion":"1"}})", 1},
        {R"({"v":{"serializedVersion":1}})", 1},
        {R"({"v":{}})", 1},
        {R"({"v":{"serializedVersion":"x"}})", 0},
        {R"({"v":{"serializedVersion":3.7}})", 3},
        {R"({"v":{"serializedVersion":true}})", 0},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(ReadV<Versioned>(c.json, Versioned()).version, c.expected) << c.json;
    // Elements share the array's entry: the first element decides.
    dynamic_array<Versioned> items = ReadV(R"({"v":[{"serializedVersion":"4"},{"serializedVersion":"6"}]})", dynamic_array<Versioned>(kMemTempAlloc));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].version, 4);
}

TEST(JSONRead, MalformedDocumentsLeaveTheTargetUnchanged)
{
    // Deep nesting must not exhaust the stack of the parser.
    const std::string deep = "{\"m_Int\":" + std::string(200000, '[');
    const std::string cases[] = {"{", R"({"m_Int":1,})", R"({"m_Int":1} x)", "{'m_Int':1}", "", R"({"m_Int": /*c*/ 1})", R"({"m_Int":01})",
                                 R"({"m_Name":"a)", R"({"m_Int":1,"m_Name":"\q"})", R"({"m_Int":Nan})", deep};
    for (const std::string& text : cases)
    {
        ScopedLogCapture log;
        JSONRead reader(text.data(), text.size(), 0);
        EXPECT_TRUE(reader.HasParseError()) << text.substr(0, 40);
        EXPECT_FALSE(ReportJSONReadProblems(reader));
        EXPECT_EQ(log.Count("JSON parse error: "), 1) << text.substr(0, 40);
        Sample sample;
        sample.m_Int = 3;
        sample.m_Name = "kept";
        reader.TransferRoot(sample);
        EXPECT_EQ(sample.m_Int, 3);
        EXPECT_EQ(sample.m_Name, core::string("kept"));
    }

    ScopedLogCapture log;
    JSONRead array("[1,2]", 5, 0);
    EXPECT_FALSE(array.HasParseError());
    EXPECT_FALSE(ReportJSONReadProblems(array));
    EXPECT_EQ(log.Count("JSON must represent an object type."), 1);
}

TEST(JSONRead, InPlaceParseAndTextWithoutTerminator)
{
    char buffer[] = R"({"m_Int":4,"m_Float":1.5,"m_Bytes":[1,2,300],"m_Name":"t\tx"})";
    Sample sample;
    {
        JSONRead reader(buffer, std::strlen(buffer), 0, 0, true);
        EXPECT_TRUE(ReportJSONReadProblems(reader));
        reader.TransferRoot(sample);
    }
    EXPECT_EQ(sample.m_Int, 4);
    EXPECT_EQ(sample.m_Float, 1.5f);
    ASSERT_EQ(sample.m_Bytes.size(), 3u);
    EXPECT_EQ(sample.m_Bytes[2], 44);
    EXPECT_EQ(sample.m_Name, core::string("t\tx"));

    // Only `length` bytes are parsed.
    const char text[] = R"({"m_Int":6}garbage)";
    JSONRead bounded(text, 11, 0);
    EXPECT_FALSE(bounded.HasParseError());
    bounded.TransferRoot(sample);
    EXPECT_EQ(sample.m_Int, 6);
}

// Without the in-place option the reader parses its own copy: the caller's text stays as it
// was, a leading byte-order mark is dropped and a zero byte ends the text early, as a byte
// stream reads it.
TEST(JSONRead, TheCallersTextIsCopiedWithTheByteStreamsEdges)
{
    const std::string escaped = R"({"m_Int":-12,"m_Float":2.25e1,"m_Name":"a\"b\u00e9\n"})";
    const std::string before = escaped;
    Sample sample;
    {
        JSONRead reader(escaped.data(), escaped.size(), 0);
        EXPECT_TRUE(ReportJSONReadProblems(reader));
        reader.TransferRoot(sample);
    }
    EXPECT_EQ(escaped, before);
    EXPECT_EQ(sample.m_Int, -12);
    EXPECT_EQ(sample.m_Float, 22.5f);
    EXPECT_EQ(sample.m_Name, core::string("a\"b\xC3\xA9\n"));

    const std::string marked = "\xEF\xBB\xBF{\"m_Int\":8}";
    JSONRead withMark(marked.data(), marked.size(), 0);
    EXPECT_FALSE(withMark.HasParseError());
    withMark.TransferRoot(sample);
    EXPECT_EQ(sample.m_Int, 8);

    const std::string stopped("{\"m_Int\":9}\0{", 13);
    JSONRead early(stopped.data(), stopped.size(), 0);
    EXPECT_FALSE(early.HasParseError());
    early.TransferRoot(sample);
    EXPECT_EQ(sample.m_Int, 9);
    const std::string cut("{\"m_Int\":1\0}", 12);
    JSONRead unfinished(cut.data(), cut.size(), 0);
    EXPECT_TRUE(unfinished.HasParseError());
}

// ---- writer ----

TEST(JSONWrite, ScalarForms)
{
    EXPECT_EQ(WriteV<int32_t>(-3), R"({"v":-3})");
    EXPECT_EQ(WriteV<int32_t>(0), R"({"v":0})");
    EXPECT_EQ(WriteV<double>(0.0), R"({"v":0.0})");
    EXPECT_EQ(WriteV<double>(1.0), R"({"v":1.0})");
    EXPECT_EQ(WriteV<double>(1e21), R"({"v":1e21})");
    EXPECT_EQ(WriteV<double>(1.5e-7), R"({"v":1.5e-7})");
    EXPECT_EQ(WriteV<float>(0.1f), R"({"v":0.10000000149011612})");
    EXPECT_EQ(WriteV<float>(std::numeric_limits<float>::quiet_NaN()), R"({"v":NaN})");
    EXPECT_EQ(WriteV<double>(-std::numeric_limits<double>::infinity()), R"({"v":-Infinity})");
    EXPECT_EQ(WriteV<uint8_t>(200), R"({"v":200})");
    EXPECT_EQ(WriteV<uint8_t>(2, kTreatIntegerValueAsBoolean), R"({"v":true})");
    EXPECT_EQ(WriteV<bool>(false), R"({"v":false})");
    EXPECT_EQ(WriteV<uint32_t>(4294967295u), R"({"v":4294967295})");
    EXPECT_EQ(WriteV<uint64_t>(std::numeric_limits<uint64_t>::max()), R"({"v":18446744073709551615})");
    EXPECT_EQ(WriteV<int64_t>(1, kTransferAsHex64), R"({"v":"0100000000000000"})");
    EXPECT_EQ(WriteV<int64_t>(-1, kTransferAsHex64), R"({"v":"ffffffffffffffff"})");
    EXPECT_EQ(WriteV<core::string>(core::string("a\tb\"c\\\x01")), R"({"v":"a\tb\"c\\\u0001"})");
    EXPECT_EQ(WriteV<double>(std::numeric_limits<double>::infinity()), R"({"v":Infinity})");
    EXPECT_EQ(WriteV<double>(-0.0), R"({"v":-0.0})");
    EXPECT_EQ(WriteV<double>(-1.7976931348623157e308), R"({"v":-1.7976931348623157e308})");
    EXPECT_EQ(WriteV<int64_t>(std::numeric_limits<int64_t>::min()), R"({"v":-9223372036854775808})");
    EXPECT_EQ(WriteV<int16_t>(-32768), R"({"v":-32768})");
    EXPECT_EQ(WriteV<char>('A'), R"({"v":65})");
    // Only the quote, the backslash and control bytes are escaped; '/', DEL and UTF-8 pass as they are.
    EXPECT_EQ(WriteV<core::string>(core::string("\b\f\n\r\x1f/\x7f\xc3\xa9")), "{\"v\":\"\\b\\f\\n\\r\\u001F/\x7f\xc3\xa9\"}");
    EXPECT_EQ(WriteV<core::string>(core::string()), R"({"v":""})");
}

// Texts past the writer's stack scratch move into the string and grow there, compact and pretty;
// a member whose value the caller left null is written as null.
TEST(JSONWrite, LongTextsGrowIntact)
{
    JSONWrite writer;
    dynamic_array<core::string> lines(kMemTempAlloc);
    std::string compact = R"({"lines":[)";
    std::string pretty = "{\n    \"lines\": [";
    for (int i = 0; i < 300; ++i)
    {
        const std::string line = std::to_string(i) + std::string(size_t(50 + i * 3), char('a' + i % 26)) + "\"";
        lines.push_back(core::string(line.c_str()));
        const std::string escaped = line.substr(0, line.size() - 1) + "\\\"";
        compact += (i == 0 ? "\"" : ",\"") + escaped + "\"";
        pretty += std::string(i == 0 ? "" : ",") + "\n        \"" + escaped + "\"";
    }
    writer.Transfer(lines, "lines");
    compact += "],\"none\":null}";
    pretty += "\n    ],\n    \"none\": null\n}";
    ASSERT_TRUE(writer.BeginMember("none", kNoTransferFlags));
    writer.GetCurrentNode()->SetNull();
    writer.EndMember();

    core::string out("left over from before");
    writer.OutputToString(out, false);
    EXPECT_EQ(std::string(out.c_str()), compact);
    writer.OutputToString(out, true);
    EXPECT_EQ(std::string(out.c_str()), pretty);
}

TEST(JSONWrite, MembersSequencesAndFlags)
{
    Sample sample;
    sample.m_Int = 5;
    sample.m_Float = 0.5f;
    sample.m_Bytes.push_back(1);
    sample.m_Bytes.push_back(255);
    sample.m_Name = "n";
    EXPECT_EQ(WriteRoot(sample), R"({"m_Int":5,"m_Float":0.5,"m_Bytes":[1,255],"m_Name":"n"})");
    sample.m_Bytes.clear();
    EXPECT_EQ(WriteRoot(sample), R"({"m_Int":5,"m_Float":0.5,"m_Bytes":[],"m_Name":"n"})");
    EXPECT_EQ(WriteRoot(sample, 0, true), "{\n    \"m_Int\": 5,\n    \"m_Float\": 0.5,\n    \"m_Bytes\": [],\n    \"m_Name\": \"n\"\n}");

    // Inherited boolean flag turns bytes into booleans.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.push_back(0);
    bytes.push_back(3);
    EXPECT_EQ(WriteV(bytes, kTreatIntegerValueAsBoolean), R"({"v":[false,true]})");

    Pair pair;
    EXPECT_EQ(WriteRoot(pair), R"({"m_A":1,"m_B":2.0})");
    EXPECT_EQ(WriteRoot(pair, kJSONWriteSkipIgnoredInMetaFiles), R"({"m_A":1})");
    EXPECT_EQ(WriteV(pair, kIgnoreInMetaFiles), R"({"v":{"m_A":1,"m_B":2.0}})"); // only a member's own flags skip
    JSONWrite empty;
    core::string out;
    empty.OutputToString(out, false);
    EXPECT_EQ(out, core::string("{}"));
}

TEST(JSONWrite, NodesVersionsAndStringValues)
{
    ScopedLogCapture log;
    JSONWrite writer;
    writer.SetVersion(3);
    writer.BeginNode("outer");
    writer.BeginNode("inner");
    writer.SetStringValue("text");
    int32_t lost = 1;
    writer.Transfer(lost, "lost");
    writer.EndNode();
    writer.EndNode();
    core::string out;
    writer.OutputToString(out, false);
    EXPECT_EQ(out, core::string(R"({"serializedVersion":"3","outer":{"inner":"text"}})"));
    EXPECT_EQ(log.Count("Unexpected node type."), 1);
    writer.OutputToString(out, true);
    EXPECT_EQ(out, core::string("{\n    \"serializedVersion\": \"3\",\n    \"outer\": {\n        \"inner\": \"text\"\n    }\n}"));
}

// Deeper than the writer's first node block and longer than its own first chunk; node names
// given from a buffer the caller reuses must come out as they were when given.
TEST(JSONWrite, DeepNestingAndLargeDocuments)
{
    JSONWrite writer;
    std::string expected = "{";
    char name[16];
    constexpr int kDepth = 40;
    for (int depth = 0; depth < kDepth; ++depth)
    {
        std::snprintf(name, sizeof(name), "n%d", depth);
        writer.BeginNode(name);
        expected += std::string("\"") + name + "\":{";
    }
    std::snprintf(name, sizeof(name), "overwritten");
    dynamic_array<int32_t> values(kMemTempAlloc);
    for (int32_t i = 0; i < 3000; ++i)
        values.push_back(i * 7);
    writer.Transfer(values, "values");
    expected += "\"values\":[";
    for (int32_t i = 0; i < 3000; ++i)
        expected += (i == 0 ? "" : ",") + std::to_string(i * 7);
    expected += "]";
    for (int depth = 0; depth < kDepth; ++depth)
    {
        writer.EndNode();
        expected += "}";
    }
    expected += "}";
    core::string out;
    writer.OutputToString(out, false);
    EXPECT_EQ(std::string(out.c_str()), expected);
}

// A line framed by hand around another writer's members: the members come out as that
// writer's own text has them, and a line past the text writer's own storage grows intact.
TEST(JSONTextWriter, FramesAnotherWritersMembers)
{
    JSONWrite members;
    core::string text("a\"b\\\x01");
    double notANumber = std::numeric_limits<double>::quiet_NaN();
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(-1);
    values.push_back(2);
    members.Transfer(text, "text");
    members.Transfer(notANumber, "nan");
    members.Transfer(values, "values");
    members.BeginNode("inner");
    Pair pair;
    members.TransferRoot(pair);
    members.EndNode();

    JSONTextWriter line;
    line.StartObject();
    line.Key("type");
    line.String("t\"");
    line.Key("msg");
    line.StartObject();
    line.MembersOf(*members.GetCurrentNode());
    line.Key("ts");
    line.Uint64(18446744073709551615ull);
    line.EndObject();
    line.EndObject();
    core::string out;
    line.Output(out);
    EXPECT_EQ(std::string(out.c_str()),
              R"({"type":"t\"","msg":{"text":"a\"b\\\u0001","nan":NaN,"values":[-1,2],"inner":{"m_A":1,"m_B":2.0},"ts":18446744073709551615}})");

    JSONTextWriter empty;
    empty.StartObject();
    JSONWrite none;
    empty.MembersOf(*none.GetCurrentNode());
    empty.EndObject();
    empty.Output(out);
    EXPECT_EQ(out, core::string("{}"));

    const std::string longText(5000, 'x');
    JSONTextWriter longLine;
    longLine.StartObject();
    longLine.Key("k");
    longLine.String(longText.c_str());
    longLine.Key("n");
    longLine.Uint64(7);
    longLine.EndObject();
    longLine.Output(out);
    EXPECT_EQ(std::string(out.c_str()), "{\"k\":\"" + longText + "\",\"n\":7}");
}

struct Everything
{
    int8_t m_S8 = -8;
    uint16_t m_U16 = 65535;
    int64_t m_Hex = -2;
    uint64_t m_Big = 18446744073709551615ull;
    bool m_Flag = true;
    double m_D = 0.1;
    Vector3f m_Position{0.1f, -2.0f, 3.5f};
    Quaternionf m_Rotation{0.0f, 0.5f, 0.0f, 1.0f};
    dynamic_array<core::string> m_Names{kMemTempAlloc};
    dynamic_array<Pair> m_Pairs{kMemTempAlloc};
    AnimationCurve m_Curve;
    static const char* GetTypeString() { return "JsonEverything"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_S8);
        TRANSFER(m_U16);
        transfer.Transfer(m_Hex, "m_Hex", kTransferAsHex64);
        TRANSFER(m_Big);
        TRANSFER(m_Flag);
        TRANSFER(m_D);
        TRANSFER(m_Position);
        TRANSFER(m_Rotation);
        TRANSFER(m_Names);
        TRANSFER(m_Pairs);
        TRANSFER(m_Curve);
    }
};

TEST(JSONTransfer, WhatTheWriterProducesReadsBack)
{
    Everything written;
    written.m_Names.push_back(core::string("one"));
    written.m_Names.push_back(core::string("two"));
    written.m_Pairs.resize_initialized(2);
    written.m_Pairs[1].m_A = -7;
    written.m_Curve.m_Curve.push_back(Keyframe(1.0f, 2.0f));
    const std::string text = WriteRoot(written, 0, true);

    Everything read;
    read.m_S8 = 0;
    read.m_U16 = 0;
    read.m_Hex = 0;
    read.m_Big = 0;
    read.m_Flag = false;
    read.m_D = 0;
    read.m_Position = Vector3f();
    read.m_Rotation = Quaternionf{0, 0, 0, 0};
    JSONRead reader(text.data(), text.size(), 0);
    ASSERT_TRUE(ReportJSONReadProblems(reader));
    reader.TransferRoot(read);
    EXPECT_EQ(read.m_S8, -8);
    EXPECT_EQ(read.m_U16, 65535);
    EXPECT_EQ(read.m_Hex, -2);
    EXPECT_EQ(read.m_Big, written.m_Big);
    EXPECT_TRUE(read.m_Flag);
    EXPECT_EQ(read.m_D, 0.1);
    EXPECT_EQ(read.m_Position.x, 0.1f);
    EXPECT_EQ(read.m_Position.z, 3.5f);
    EXPECT_EQ(read.m_Rotation.y, 0.5f);
    EXPECT_EQ(read.m_Rotation.w, 1.0f);
    ASSERT_EQ(read.m_Names.size(), 2u);
    EXPECT_EQ(read.m_Names[1], core::string("two"));
    ASSERT_EQ(read.m_Pairs.size(), 2u);
    EXPECT_EQ(read.m_Pairs[1].m_A, -7);
    ASSERT_EQ(read.m_Curve.m_Curve.size(), 1u);
    EXPECT_EQ(read.m_Curve.m_Curve[0].value, 2.0f);
    // The reader is back at the root with its first entry only.
    EXPECT_EQ(reader.GetMetaFlags(), 0u);
    int32_t after = 0;
    reader.Transfer(after, "m_U16");
    EXPECT_EQ(after, 65535);
}

struct Blob
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    StreamingInfo info;
    static const char* GetTypeString() { return "JsonBlob"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        int32_t size = int32_t(bytes.size());
        transfer.TransferTypelessDataHeader(&size, "m_Blob");
        if constexpr (TransferFunction::IsReading())
            bytes.resize_initialized(size_t(size));
        transfer.TransferTypelessData(size_t(size), bytes.data());
        transfer.TransferStreamingInfo("m_Stream", info);
    }
};

TEST(JSONTransfer, TypelessDataAndStreamingInfo)
{
    Blob blob;
    blob.bytes.push_back(7);
    blob.bytes.push_back(9);
    blob.info.offset = 16;
    blob.info.path = "side.resS";
    const std::string text = WriteRoot(blob);
    EXPECT_EQ(text, R"({"m_Blob":[7,9],"m_Stream":{"offset":16,"size":0,"path":"side.resS"}})");
    Blob read;
    JSONRead reader(text.data(), text.size(), 0);
    reader.TransferRoot(read);
    ASSERT_EQ(read.bytes.size(), 2u);
    EXPECT_EQ(read.bytes[1], 9);
    EXPECT_EQ(read.info.offset, 16u);
    EXPECT_EQ(read.info.path, core::string("side.resS"));
}
} // namespace
