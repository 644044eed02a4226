#include <gtest/gtest.h>
#include <cstring>
#include "Managed/Serializer/Tests/JsonFixtures.h"

using namespace sertest;

namespace
{
// Every entry up to the end as "Kind name content", a dash for a null name or content (a named
// node or array start has the empty content).
std::vector<std::string> Scanned(const std::string& text)
{
    JsonEntryScanner* scanner = ScannerOver(text);
    std::vector<std::string> entries;
    for (int guard = 0; guard < 100; ++guard)
    {
        String* name = nullptr;
        String* content = nullptr;
        EntryType kind = scanner->ScanEntry(name, content);
        entries.push_back(std::string(EntryTypeName(kind)) + " " + (name ? U(name) : "-") + " " + (content ? U(content) : "-"));
        if (kind == EntryType::StreamEnd)
            break;
    }
    return entries;
}
using Entries = std::vector<std::string>;
} // namespace

TEST(JsonEntryScanner, EntriesOfTexts)
{
    Initialize();
    struct Case
    {
        const char* text;
        Entries entries;
    };
    const Case cases[] = {
        {"{\n}", {"NodeStart - -", "NodeEnd - -", "StreamEnd - -"}},
        // The closing brace left pending at the very end is not lost.
        {"{\"x\":5}", {"NodeStart - -", "Integer x 5", "NodeEnd - -", "StreamEnd - -"}},
        {"{ \"x\" :  5 ,\"s\": \"a b\" }", {"NodeStart - -", "Integer x 5", "String s \"a b\"", "NodeEnd - -", "StreamEnd - -"}},
        {"\"t\":\"a:b\"", {"String t \"a:b\"", "StreamEnd - -"}},
        {"\"a:b\"", {"String - \"a:b\"", "StreamEnd - -"}},
        {"$iref:3,\"r\":$iref:3", {"InternalReference - $iref:3", "InternalReference r $iref:3", "StreamEnd - -"}},
        {"$eref:1,$guidref:00112233-4455-6677-8899-aabbccddeeff,$strref:k",
         {"ExternalReferenceByIndex - $eref:1", "ExternalReferenceByGuid - $guidref:00112233-4455-6677-8899-aabbccddeeff",
          "ExternalReferenceByString - $strref:k", "StreamEnd - -"}},
        {"\"$rlength\":2,\"$rcontent\":[1,2]",
         {"ArrayStart $rlength 2", "PrimitiveArray $rcontent ", "Integer - 1", "Integer - 2", "ArrayEnd - -", "StreamEnd - -"}},
        {"\"$plength\":1,\"$pcontent\":[7]", {"PrimitiveArray $plength 1", "PrimitiveArray $pcontent ", "Integer - 7", "ArrayEnd - -", "StreamEnd - -"}},
        {"\"n\":{\"$id\":0}", {"NodeStart n ", "Integer $id 0", "NodeEnd - -", "StreamEnd - -"}},
        // Classification by text.
        {"00112233-4455-6677-8899-aabbccddeeff,123456789012345678901234567890123456,-5,NULL,TRUE,False,1.5,1E+20",
         {"Guid - 00112233-4455-6677-8899-aabbccddeeff", "Integer - 123456789012345678901234567890123456", "Integer - -5", "Null - NULL",
          "Boolean - TRUE", "Boolean - False", "FloatingPoint - 1.5", "Integer - 1E+20", "StreamEnd - -"}},
        // A 36-character text whose only hyphen is its sign is a number, not a GUID.
        {"-12345678901234567890123456789012345,1", {"Integer - -12345678901234567890123456789012345", "Integer - 1", "StreamEnd - -"}},
        // A bare value that ends the text is classified by its text, not taken as the end.
        {"42", {"Integer - 42", "StreamEnd - -"}},
        {"\"x\":", {"StreamEnd x "}},
        // Text before a brace becomes the node start's content.
        {"junk{}", {"NodeStart - junk", "NodeEnd - -", "StreamEnd - -"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scanned(c.text), c.entries) << c.text;
}

TEST(JsonEntryScanner, Escapes)
{
    Initialize();
    struct Case
    {
        const char* text;
        std::u16string content;
    };
    const Case cases[] = {
        {R"("\n\t\r\f\b\a\0")", u"\"\n\t\r\f\b\a" + std::u16string(1, u'\0') + u"\""},
        {R"("a\\b")", u"\"a\\b\""},
        {R"("\\\\")", u"\"\\\\\""},
        {R"("q\"q")", u"\"q\"q\""},
        {R"("\u00e9\u00E9")", u"\"\u00e9\u00e9\""},
        {R"("\x")", u"\"\\x\""},
        {"\"\xC3\xA9\xF0\x9F\x98\x80\"", u"\"\u00e9\U0001F600\""},
        {"\xEF\xBB\xBF\"bom\"", u"\"bom\""},
    };
    for (const Case& c : cases)
    {
        JsonEntryScanner* scanner = ScannerOver(c.text);
        String* name = nullptr;
        String* content = nullptr;
        EXPECT_EQ(scanner->ScanEntry(name, content), EntryType::String) << c.text;
        ASSERT_NE(content, nullptr) << c.text;
        EXPECT_EQ(std::u16string(content->Chars(), size_t(content->Length())), c.content) << c.text;
    }
    EXPECT_EQ(ErrorsLogged(), 0);
}

TEST(JsonEntryScanner, InvalidUnicodeEscapeIsLoggedAndKept)
{
    Initialize();
    JsonEntryScanner* scanner = ScannerOver(R"("\u12G4",7)");
    String* name = nullptr;
    String* content = nullptr;
    EXPECT_EQ(scanner->ScanEntry(name, content), EntryType::String);
    EXPECT_EQ(U(content), "\"\\u12G4\"");
    EXPECT_EQ(ErrorsLogged(), 1);
    EXPECT_EQ(scanner->ScanEntry(name, content), EntryType::Integer);
    EXPECT_EQ(U(content), "7");
}

TEST(JsonEntryScanner, LongEntriesGrowTheBuffer)
{
    Initialize();
    const std::string value(600, 'v');
    JsonEntryScanner* scanner = ScannerOver("\"" + value + "\"");
    EXPECT_EQ(scanner->BufferCapacity(), 256);
    String* name = nullptr;
    String* content = nullptr;
    EXPECT_EQ(scanner->ScanEntry(name, content), EntryType::String);
    EXPECT_EQ(U(content), "\"" + value + "\"");
    EXPECT_EQ(scanner->BufferCapacity(), 1024);
}

TEST(JsonEntryScanner, RefusesWhatItCannotScan)
{
    Initialize();
    EXPECT_EQ(RaisedBy([] { JsonEntryScanner::Create(nullptr, DeserializationContext::Create()); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([] { JsonEntryScanner::Create(MemoryStream::Create(), nullptr); }), "ArgumentNullException");
    // An entry of nothing but a name and a colon cannot be classified.
    std::vector<std::string> entries = Scanned("\"x\":,1");
    EXPECT_EQ(entries, (Entries{"Invalid - -", "Integer - 1", "StreamEnd - -"}));
}

// The scanner reads its source a kilobyte at a time: entries, escapes and characters beyond
// ASCII that straddle those reads come back whole.
TEST(JsonEntryScanner, EntriesAcrossSourceReads)
{
    Initialize();
    std::string text;
    Entries expected;
    for (int32_t i = 0; i < 300; ++i)
    {
        const std::string n = std::to_string(i);
        text += std::string(size_t(i % 13), ' ') + "\"name" + n + (i % 2 ? "\" : " : "\":") + n + ",\n\"s" + n + "\":\"a\\tb\xC3\xA9" + n + "\\u00e9\",";
        expected.push_back("Integer name" + n + " " + n);
        expected.push_back("String s" + n + " \"a\tb\xC3\xA9" + n + "\xC3\xA9\"");
    }
    expected.push_back("StreamEnd - -");
    ASSERT_GT(text.size(), size_t(8 * JsonEntryScanner::kSourceBytes));
    JsonEntryScanner* scanner = ScannerOver(text);
    Entries entries;
    for (;;)
    {
        String* name = nullptr;
        String* content = nullptr;
        EntryType kind = scanner->ScanEntry(name, content);
        entries.push_back(std::string(EntryTypeName(kind)) + " " + (name ? U(name) : "-") + " " + (content ? U(content) : "-"));
        if (kind == EntryType::StreamEnd || entries.size() > expected.size())
            break;
    }
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(ErrorsLogged(), 0);
}

// A member whose value follows its colon and ends at its separator or the node's end is
// classified straight from its bytes: it must come out as the one-by-one way (a blank before the
// colon) has it.
TEST(JsonEntryScanner, MembersEndedBySeparatorsClassifyAsOtherEntries)
{
    Initialize();
    struct Case
    {
        const char* name;
        const char* value;
        const char* kind;
        bool asWritten; // the entry is the name and the value as they stand
    };
    const Case cases[] = {
        {"n", "7", "Integer", true},
        {"n", "-12", "Integer", true},
        {"n", "-", "Integer", true},
        {"n", "30.5", "FloatingPoint", true},
        {"n", "-.", "FloatingPoint", true},
        {"n", "1-2", "Integer", true},
        {"n", "1e5", "Integer", true},
        {"n", "1.5E-3", "FloatingPoint", true},
        {"n", "true", "Boolean", true},
        {"n", "FALSE", "Boolean", true},
        {"n", "trues", "Integer", true},
        {"n", "fals", "Integer", true},
        {"n", "Null", "Null", true},
        {"n", "nul1", "Integer", true},
        {"n", "00112233-4455-6677-8899-aabbccddeeff", "Guid", true},
        {"n", "001122334455667788990011223344556677", "Integer", true},
        {"n", "00112233-4455-6677-8899-001122334455", "Guid", true},
        {"n", "$iref:4", "InternalReference", true},
        {"$id", "3", "Integer", true},
        {"$type", "1", "Integer", true},
        {"$types", "1", "Integer", true},
        {"$rlength", "2", "ArrayStart", true},
        {"$plength", "2", "PrimitiveArray", true},
        {"$iref", "2", "InternalReference", false},
        {"$eref", "2", "ExternalReferenceByIndex", false},
        {"", "5", "Integer", true},
        {"longer member name", "123456789012345678901", "Integer", true},
    };
    for (const Case& c : cases)
        for (const char* end : {",\"m\":1}", "}", "\n  }", " ]"})
        {
            const std::string tail = std::string(c.value) + end;
            const Entries direct = Scanned(std::string("{\"") + c.name + "\": " + tail);
            const std::string entry = std::string(c.kind) + " " + c.name + " " + c.value;
            if (c.asWritten)
                EXPECT_EQ(direct[1], entry) << tail;
            else
                EXPECT_EQ(direct[1].rfind(std::string(c.kind) + " ", 0), 0u) << direct[1];
            EXPECT_EQ(direct, Scanned(std::string("{\"") + c.name + "\" : " + tail)) << c.name << tail;
        }
}

// Bare values of every length around the sixteen-byte steps, with control bytes and characters
// beyond ASCII inside them, ended by each character that can end them.
TEST(JsonEntryScanner, BareValuesEndWhereTheirTextEnds)
{
    Initialize();
    for (size_t length : {1, 15, 16, 17, 31, 32, 40})
        for (const char* inside : {"", "\x01", "\x1f", "\xc3\xa9"})
            for (const char* end : {",", " ,", "\t,", "\n,", "\r\n,", "}"})
            {
                std::string value(length, '7');
                value.insert(length / 2, inside);
                const std::string text = "{\"n\": " + value + end + (end[std::strlen(end) - 1] == ',' ? "\"m\":1}" : "");
                Entries expected = {"NodeStart - -", "Integer n " + value};
                if (std::string(end) != "}")
                    expected.push_back("Integer m 1");
                expected.insert(expected.end(), {"NodeEnd - -", "StreamEnd - -"});
                EXPECT_EQ(Scanned(text), expected) << text;
            }
}
