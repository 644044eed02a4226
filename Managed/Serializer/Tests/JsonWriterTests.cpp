#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/JsonFixtures.h"

using namespace sertest;

namespace
{
void ReferenceNodeWithX(JsonDataWriter* w)
{
    w->BeginReferenceNode(nullptr, ClassOf<Outer>(), 0);
    w->WriteInt32(S("x"), 5);
    w->EndNode(nullptr);
}
} // namespace

// The five lines of a reference node of a new type holding x = 5, laid out by hand.
TEST(JsonDataWriter, ReferenceNodeWithAndWithoutIndent)
{
    Initialize();
    EXPECT_EQ(JsonWritten(ReferenceNodeWithX, true), "{\n    \"$id\": 0,\n    \"$type\": \"0|T\",\n    \"x\": 5\n}");
    EXPECT_EQ(JsonWritten(ReferenceNodeWithX, false), "{\"$id\":0,\"$type\":\"0|T\",\"x\":5}");
}

TEST(JsonDataWriter, EntryTexts)
{
    Initialize();
    struct Case
    {
        const char* what;
        void (*write)(JsonDataWriter*);
        const char* text;
    };
    const Case cases[] = {
        {"empty struct node", [](JsonDataWriter* w) { w->BeginStructNode(nullptr, nullptr), w->EndNode(nullptr); }, "{}"},
        {"named struct node with a type", [](JsonDataWriter* w) { w->BeginStructNode(S("n"), ClassOf<Outer>()), w->EndNode(nullptr); },
         "\"n\":{\"$type\":\"0|T\"}"},
        {"type twice in a run",
         [](JsonDataWriter* w) {
             w->BeginStructNode(nullptr, ClassOf<Outer>()), w->EndNode(nullptr);
             w->BeginStructNode(nullptr, ClassOf<Outer>()), w->EndNode(nullptr);
         },
         "{\"$type\":\"0|T\"},{\"$type\":0}"},
        {"type names without ids",
         [](JsonDataWriter* w) {
             w->set_UseTypeIds(false);
             w->BeginStructNode(nullptr, ClassOf<Outer>()), w->EndNode(nullptr);
             w->BeginStructNode(nullptr, ClassOf<Outer>()), w->EndNode(nullptr);
         },
         "{\"$type\":\"T\"},{\"$type\":\"T\"}"},
        {"a type named without ids is not numbered",
         [](JsonDataWriter* w) {
             w->set_UseTypeIds(false);
             w->BeginStructNode(nullptr, ClassOf<Outer>()), w->EndNode(nullptr);
             w->set_UseTypeIds(true);
             w->BeginStructNode(nullptr, ClassOf<Outer>()), w->EndNode(nullptr);
         },
         "{\"$type\":\"T\"},{\"$type\":\"0|T\"}"},
        {"a type again after a new session",
         [](JsonDataWriter* w) {
             w->BeginStructNode(nullptr, ClassOf<Outer>()), w->EndNode(nullptr);
             w->PrepareNewSession();
             w->BeginStructNode(nullptr, ClassOf<Outer>()), w->EndNode(nullptr);
         },
         "{\"$type\":\"0|T\"}{\"$type\":\"0|T\"}"},
        {"empty array", [](JsonDataWriter* w) { w->BeginArrayNode(0), w->EndArrayNode(); }, "\"$rlength\":0,\"$rcontent\":[]"},
        {"array of two",
         [](JsonDataWriter* w) {
             w->BeginArrayNode(2);
             w->WriteInt32(nullptr, 1);
             w->WriteInt32(nullptr, 2);
             w->EndArrayNode();
         },
         "\"$rlength\":2,\"$rcontent\":[1,2]"},
        {"primitive array",
         [](JsonDataWriter* w) {
             auto* array = ArrayOf<int16_t>::New(2);
             array->Elements()[0] = 3;
             array->Elements()[1] = -4;
             w->WritePrimitiveArray(array);
         },
         "\"$plength\":2,\"$ptype\":\"Int16\",\"$pcontent\":[3,-4]"},
        {"narrow negatives and a byte",
         [](JsonDataWriter* w) {
             w->WriteSByte(nullptr, -1);
             w->WriteInt16(nullptr, -1);
             w->WriteInt64(nullptr, -1);
             w->WriteByte(nullptr, 255);
             w->WriteUInt64(nullptr, UINT64_MAX);
         },
         "-1,-1,-1,255,18446744073709551615"},
        {"words", [](JsonDataWriter* w) { w->WriteBoolean(S("t"), true), w->WriteBoolean(nullptr, false), w->WriteNull(S("n")); },
         "\"t\":true,false,\"n\":null"},
        {"floats",
         [](JsonDataWriter* w) {
             w->WriteSingle(nullptr, 0.1f);
             w->WriteDouble(nullptr, 0.1);
             w->WriteDouble(nullptr, 1e20);
             w->WriteDecimal(nullptr, Decimal::Create(123, 0, 0, true, 2));
         },
         "0.1,0.1,1.0E+20,-1.23"},
        {"guid", [](JsonDataWriter* w) { w->WriteGuid(nullptr, Guid::Parse(S("00112233-4455-6677-8899-AABBCCDDEEFF"))); },
         "00112233-4455-6677-8899-aabbccddeeff"},
        {"references",
         [](JsonDataWriter* w) {
             w->WriteInternalReference(nullptr, 3);
             w->WriteExternalReferenceByIndex(S("e"), 1);
             w->WriteExternalReferenceByString(nullptr, S("key"));
             w->WriteExternalReferenceByGuid(nullptr, Guid::Empty());
         },
         "$iref:3,\"e\":$eref:1,$strref:key,$guidref:00000000-0000-0000-0000-000000000000"},
        {"char quote", [](JsonDataWriter* w) { w->WriteChar(nullptr, u'"'); }, "\"\\\"\""},
        {"escapes",
         [](JsonDataWriter* w) { w->WriteString(nullptr, NewString(u"\n\v\u00e9\0\a\\\"\u1234", 8)); },
         "\"\\n\v\\u00e9\\0\\a\\\\\\\"\\u1234\""},
        {"control escapes", [](JsonDataWriter* w) { w->WriteString(nullptr, NewString(u"\b\t\f\r\x01\x7f", 6)); }, "\"\\b\\t\\f\\r\x01\x7f\""},
        {"marked start",
         [](JsonDataWriter* w) {
             w->WriteInt32(S("a"), 1);
             w->MarkAtStart();
             w->WriteInt32(S("b"), 2);
         },
         "\"a\":1\"b\":2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonWritten(c.write, false), c.text) << c.what;
}

TEST(JsonDataWriter, IndentedLayout)
{
    Initialize();
    // Elements of an array inside a node stand at two levels; ends at the level of their start.
    std::string text = JsonWritten([](JsonDataWriter* w) {
        w->BeginStructNode(nullptr, nullptr);
        w->BeginArrayNode(1);
        w->WriteInt32(nullptr, 7);
        w->EndArrayNode();
        w->BeginArrayNode(0);
        w->EndArrayNode();
        w->EndNode(nullptr);
    });
    EXPECT_EQ(text, "{\n    \"$rlength\": 1,\n    \"$rcontent\": [\n        7\n    ],\n    \"$rlength\": 0,\n    \"$rcontent\": [\n    ]\n}");
    EXPECT_EQ(JsonWritten([](JsonDataWriter* w) { w->BeginStructNode(nullptr, nullptr), w->EndNode(nullptr); }), "{\n}");
}

TEST(JsonDataWriter, BufferBounds)
{
    Initialize();
    const int32_t size = JsonDataWriter::kBufferSize;
    auto plain = [](int32_t n) {
        String* s = NewString(n);
        std::fill_n(s->Chars(), n, u'a');
        return s;
    };
    // An unnamed string fits exactly with its two quotes.
    EXPECT_EQ(JsonWritten([&](JsonDataWriter* w) { w->WriteString(nullptr, plain(size - 2)); }).size(), size_t(size));
    EXPECT_EQ(RaisedBy([&] { JsonWritten([&](JsonDataWriter* w) { w->WriteString(nullptr, plain(size - 1)); }); }), "Exception");
    EXPECT_EQ(RaisedBy([&] { JsonWritten([&](JsonDataWriter* w) { w->WriteString(S("n"), plain(size - 6)); }); }), "Exception");
    // Escapes that overflow the buffer in the middle of a string are written whole across a flush.
    String* escaped = NewString(size - 10);
    std::fill_n(escaped->Chars(), size - 10, u'\u00e9');
    std::string text = JsonWritten([&](JsonDataWriter* w) { w->WriteString(nullptr, escaped); });
    EXPECT_EQ(text.size(), size_t(size - 10) * 6 + 2);
    EXPECT_EQ(text.substr(text.size() - 7), "\\u00e9\"");
}

TEST(JsonDataWriter, RefusalsAndDisposal)
{
    Initialize();
    MemoryStream* stream = MemoryStream::Create();
    JsonDataWriter* writer = JsonDataWriter::Create(stream, nullptr, false);
    EXPECT_EQ(RaisedBy([&] { writer->EndNode(nullptr); }), "InvalidOperationException");
    EXPECT_EQ(RaisedBy([&] { writer->EndArrayNode(); }), "InvalidOperationException");
    EXPECT_EQ(RaisedBy([&] { writer->WriteExternalReferenceByString(nullptr, nullptr); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([&] { writer->WritePrimitiveArray(ArrayOf<Object*>::New(1)); }), "ArgumentException");
    EXPECT_EQ(writer->BufferedByteCount(), 0);
    writer->WriteInt32(nullptr, 1);
    writer->Dispose();
    EXPECT_EQ(stream->get_Length(), 0);
    writer->FlushToStream();
    EXPECT_EQ(StreamText(stream), "1");
    EXPECT_EQ(U(writer->DumpData()), "JSON data: 1");
}

// Long runs of entries reach the buffer's end: the text is the same whether an entry is laid in
// whole or piece by piece across a flush.
TEST(JsonDataWriter, EntriesAcrossFlushesKeepTheirText)
{
    Initialize();
    const int32_t count = 30000;
    std::string expected = "{";
    for (int32_t i = 0; i < count; ++i)
        expected += std::string(i ? "," : "") + "\n    \"k\": " + std::to_string(i - count / 2) + ",\n    \"s\": \"a\\n\\u00e9" +
                    std::to_string(i) + "\"";
    expected += "\n}";
    std::string text = JsonWritten([&](JsonDataWriter* w) {
        w->BeginStructNode(nullptr, nullptr);
        String* word = nullptr;
        for (int32_t i = 0; i < count; ++i)
        {
            w->WriteInt32(S("k"), i - count / 2);
            word = String::Concat(NewString(u"a\n\u00e9", 3), NewStringUTF8(std::to_string(i).c_str()));
            w->WriteString(S("s"), word);
        }
        w->EndNode(nullptr);
    });
    ASSERT_GT(expected.size(), size_t(3 * JsonDataWriter::kBufferSize));
    EXPECT_EQ(text, expected);
}

namespace
{
// Names every type by how often it was asked: "T1", "T2", ...
#define VX_MEMBERS_CountingBinder(F, S, M, X) F(int32_t, asked, FieldAttr::Public)
class CountingBinder : public TypeBinder
{
public:
    VX_CLASS(CountingBinder, TypeBinder, "Tests.Formats", "CountingBinder", "Tests.dll", TypeAttr::Public)
    String* TypeToName(Class*, DebugContext*) override { return NewStringUTF8(("T" + std::to_string(++asked)).c_str()); }
    Class* NameToType(String*, DebugContext*) override { return nullptr; }
    bool IsNameCached(String*) override { return false; }
};
} // namespace

// A writer keeps the name a type got only while the default binder, whose answers never change,
// names types: any other binder is asked at every run, and a switch of binder is seen at once.
TEST(JsonDataWriter, TypeNamesComeFromTheBinderInUse)
{
    Initialize();
    MemoryStream* stream = MemoryStream::Create();
    JsonDataWriter* writer = JsonDataWriter::Create(stream, nullptr, false);
    auto run = [&](TypeBinder* binder, Class* type) {
        writer->set_Binder(binder);
        stream->SetLength(0);
        writer->PrepareNewSession();
        writer->BeginReferenceNode(nullptr, type, 0);
        writer->EndNode(nullptr);
        writer->FlushToStream();
        return StreamText(stream);
    };
    auto* counting = New<CountingBinder>();
    EXPECT_EQ(run(counting, ClassOf<Outer>()), "{\"$id\":0,\"$type\":\"0|T1\"}");
    EXPECT_EQ(run(counting, ClassOf<Outer>()), "{\"$id\":0,\"$type\":\"0|T2\"}");
    const std::string outer = "{\"$id\":0,\"$type\":\"0|" + Utf8(TypeBinder::Default()->TypeToName(ClassOf<Outer>(), nullptr)) + "\"}";
    const std::string loose = "{\"$id\":0,\"$type\":\"0|" + Utf8(TypeBinder::Default()->TypeToName(ClassOf<Loose>(), nullptr)) + "\"}";
    EXPECT_EQ(run(nullptr, ClassOf<Outer>()), outer);
    EXPECT_EQ(run(nullptr, ClassOf<Outer>()), outer);
    EXPECT_EQ(run(nullptr, ClassOf<Loose>()), loose);
    EXPECT_EQ(run(nullptr, ClassOf<Outer>()), outer);
    EXPECT_EQ(run(counting, ClassOf<Outer>()), "{\"$id\":0,\"$type\":\"0|T3\"}");
}

// Long strings are escaped eight characters at a time where they can be: a character that
// needs an escape, or stands at an edge of the printable range, at every place of two blocks.
TEST(JsonDataWriter, StringsEscapedAtEveryPlace)
{
    Initialize();
    struct Special
    {
        char16_t c;
        const char* text;
    };
    const Special specials[] = {{u'"', "\\\""}, {u'\\', "\\\\"}, {u'\n', "\\n"}, {0, "\\0"}, {0xE9, "\\u00e9"}, {0x1F, "\x1F"}, {u' ', " "}, {0x7F, "\x7F"}, {0x80, "\\u0080"}, {0xFFFF, "\\uffff"}};
    for (const Special& special : specials)
        for (int32_t at = 0; at < 17; ++at)
        {
            std::u16string chars(17, u'x');
            chars[size_t(at)] = special.c;
            const std::string expected = "\"" + std::string(size_t(at), 'x') + special.text + std::string(size_t(16 - at), 'x') + "\"";
            String* value = NewString(chars.data(), int32_t(chars.size()));
            EXPECT_EQ(JsonWritten([&](JsonDataWriter* w) { w->WriteString(nullptr, value); }, false), expected) << int(special.c) << " at " << at;
        }
}
