#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include <rapidjson/document.h>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// A number's text with a terminating zero, for the C library's conversions.
class TerminatedNumber
{
public:
    TerminatedNumber(const char* text, size_t length)
    {
        if (length >= sizeof(m_Small))
        {
            m_Large.assign(text, length);
            m_Text = m_Large.data();
        }
        else
        {
            std::memcpy(m_Small, text, length);
            m_Small[length] = 0;
        }
    }
    char* Text() { return m_Text; }

private:
    char m_Small[64];
    std::string m_Large;
    char* m_Text = m_Small;
};

// The C library's conversion saturates: beyond a double's range is infinity.
double SaturatedDouble(const char* text, size_t length) { return std::strtod(TerminatedNumber(text, length).Text(), nullptr); }

// The parser refuses a number beyond a double's range outright (an exponent past 308, or an
// integer of more than 308 digits). Writes each one as the infinity it stands for, padded to its
// length with spaces; strings are left alone. Answers whether anything was written.
bool WriteOverflowsAsInfinity(char* text)
{
    bool written = false;
    char* c = text;
    while (*c != 0)
    {
        if (*c == '"')
        {
            for (++c; *c != 0 && *c != '"'; ++c)
                if (*c == '\\' && c[1] != 0)
                    ++c;
            if (*c != 0)
                ++c;
            continue;
        }
        if (*c != '-' && !IsDigitASCII(*c))
        {
            ++c;
            continue;
        }
        char* const start = c;
        c += *c == '-' ? 1 : 0;
        auto digits = [&c] {
            while (IsDigitASCII(*c))
                ++c;
        };
        digits();
        if (*c == '.')
        {
            ++c;
            digits();
        }
        if (*c == 'e' || *c == 'E')
        {
            ++c;
            c += (*c == '+' || *c == '-') ? 1 : 0;
            digits();
        }
        const size_t length = size_t(c - start);
        const double value = SaturatedDouble(start, length);
        const std::string_view word = value < 0 ? "-Inf" : "Inf";
        // The shortest number that overflows ("2e308") is longer than either word.
        if (std::isinf(value) && length >= word.size())
        {
            std::memcpy(start, word.data(), word.size());
            std::memset(start + word.size(), ' ', length - word.size());
            written = true;
        }
    }
    return written;
}

// The iterative parser keeps its nesting on the heap, so deep documents cannot exhaust the
// stack. Numbers arrive as their text and are converted by `ExactNumbers`.
constexpr unsigned kParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag | rapidjson::kParseNumbersAsStringsFlag;

// Builds the document from the parser's events, converting each number's text itself: the
// library's quick conversion can miss the nearest double by one unit (so a written double
// would not read back as itself), and its exact one misbehaves on a zero significand with a
// large exponent. Integers keep the narrowest of the library's integer kinds.
struct ExactNumbers
{
    JSONDocument& document;

    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        // The standard conversions are exact; anything they refuse (out of range) takes the
        // C library's path below, which saturates as the stored forms expect.
        const char* end = text + length;
        // Most numbers are short integers, read here at once: 18 digits cannot overflow.
        const bool negative = length > 0 && text[0] == '-';
        const rapidjson::SizeType digits = length - (negative ? 1 : 0);
        if (digits > 0 && digits <= 18)
        {
            uint64_t value = 0;
            const char* c = text + (negative ? 1 : 0);
            for (; c != end && unsigned(*c - '0') <= 9; ++c)
                value = value * 10 + unsigned(*c - '0');
            if (c == end)
            {
                if (!negative)
                    return value <= UINT32_MAX ? document.Uint(unsigned(value)) : document.Uint64(value);
                const int64_t signedValue = -int64_t(value);
                return signedValue >= INT32_MIN ? document.Int(int(signedValue)) : document.Int64(signedValue);
            }
        }
        bool integral = true;
        for (const char* c = text; c != end && integral; ++c)
            integral = *c == '-' || (*c >= '0' && *c <= '9');
        if (integral && length > 0)
        {
            if (text[0] == '-')
            {
                int64_t value = 0;
                const std::from_chars_result read = std::from_chars(text, end, value);
                if (read.ec == std::errc() && read.ptr == end)
                    return value >= INT32_MIN ? document.Int(int(value)) : document.Int64(value);
            }
            else
            {
                uint64_t value = 0;
                const std::from_chars_result read = std::from_chars(text, end, value);
                if (read.ec == std::errc() && read.ptr == end)
                    return value <= UINT32_MAX ? document.Uint(unsigned(value)) : document.Uint64(value);
            }
        }
        else
        {
            double value = 0;
            const std::from_chars_result read = std::from_chars(text, end, value);
            if (read.ec == std::errc() && read.ptr == end)
                return document.Double(value);
        }
        TerminatedNumber terminated(text, length);
        char* const number = terminated.Text();
        if (std::strpbrk(number, ".eEnNiI") == nullptr)
        {
            errno = 0;
            char* end = nullptr;
            if (number[0] == '-')
            {
                const long long value = std::strtoll(number, &end, 10);
                if (errno == 0 && *end == 0)
                    return value >= INT32_MIN ? document.Int(int(value)) : document.Int64(value);
            }
            else
            {
                const unsigned long long value = std::strtoull(number, &end, 10);
                if (errno == 0 && *end == 0)
                    return value <= UINT32_MAX ? document.Uint(unsigned(value)) : document.Uint64(value);
            }
        }
        return document.Double(SaturatedDouble(text, length));
    }

    bool Null() { return document.Null(); }
    bool Bool(bool b) { return document.Bool(b); }
    bool Int(int i) { return document.Int(i); }
    bool Uint(unsigned i) { return document.Uint(i); }
    bool Int64(int64_t i) { return document.Int64(i); }
    bool Uint64(uint64_t i) { return document.Uint64(i); }
    bool Double(double d) { return document.Double(d); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return document.String(text, length, copy); }
    bool StartObject() { return document.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return document.Key(text, length, copy); }
    bool EndObject(rapidjson::SizeType count) { return document.EndObject(count); }
    bool StartArray() { return document.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return document.EndArray(count); }
};

template <unsigned flags, class Stream>
rapidjson::ParseResult ParseExact(JSONDocument& document, Stream& stream)
{
    rapidjson::ParseResult result;
    auto generate = [&](JSONDocument& target) {
        ExactNumbers handler{target};
        rapidjson::GenericReader<rapidjson::UTF8<char>, rapidjson::UTF8<char>, JSONEngineAllocator> reader;
        result = reader.Parse<flags>(stream, handler);
        return !result.IsError();
    };
    document.Populate(generate);
    return result;
}

// The node's double value as an unsigned 32-bit integer: fraction dropped, negative values
// and NaN 0, 2^32 and more 4294967295.
uint32_t Saturate(const JSONValue& node)
{
    const double value = node.GetDouble();
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967296.0)
        return 0xFFFFFFFFu;
    return uint32_t(value);
}

// Every text conversion stops at the first NUL byte.
std::string_view TextOf(const JSONValue& node) { return std::string_view(node.GetString()); }

bool IsHexDigit(char c) { return IsDigitASCII(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A string of at least 16 hexadecimal digits: the 8 bytes in memory order.
bool ReadHex64(const JSONValue* node, void* value)
{
    if (node == nullptr || !node->IsString())
        return false;
    const char* text = node->GetString();
    for (int i = 0; i < 16; ++i)
        if (!IsHexDigit(text[i]))
            return false;
    HexToBytes(text, 8, value);
    return true;
}

// Member names mostly differ in their first byte: that test spares most of the comparisons.
const JSONValue* FindMember(const JSONValue& object, const char* name)
{
    for (JSONValue::ConstMemberIterator it = object.MemberBegin(); it != object.MemberEnd(); ++it)
    {
        const char* memberName = it->name.GetString();
        if (memberName[0] == name[0] && std::strcmp(memberName, name) == 0)
            return &it->value;
    }
    return nullptr;
}

void LogUnexpectedNode() { LogMessageAt("Unexpected node type.", "", 0, kLogModeError); }
} // namespace

JSONRead::JSONRead(const char* text, size_t length, uint32_t options, uint32_t userData, bool parseInPlace)
    : TransferBase(options), m_UserData(userData)
{
    m_Document = VX_NEW(JSONDocument, kMemSerialization);
    // A number beyond a double's range stops the parser: the text is then parsed again as it
    // came, with each such number written as its infinity. Parsing in place changes the
    // caller's text, so that needs a copy of it.
    char* buffer;
    const char* asItCame = text;
    dynamic_array<char> kept(kMemTempAlloc);
    if (parseInPlace)
    {
        buffer = const_cast<char*>(text);
        kept.assign(text, text + length);
        asItCame = kept.data();
    }
    else
    {
        // Parsed in place from a copy the document's pool owns: strings and numbers are then
        // read where they stand instead of being copied through the parser's stack one
        // character at a time. The copy ends at `length` or at a zero byte before it, as
        // the byte stream would, and drops the same leading mark bytes.
        buffer = static_cast<char*>(m_Document->GetAllocator().Malloc(length + 1));
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
    }
    auto parse = [&] {
        char* start = buffer;
        if (!parseInPlace)
            for (unsigned char mark : {0xEFu, 0xBBu, 0xBFu})
                if (static_cast<unsigned char>(*start) == mark)
                    ++start;
        rapidjson::GenericInsituStringStream<rapidjson::UTF8<char>> stream(start);
        m_ParseError = int(ParseExact<kParseFlags | rapidjson::kParseInsituFlag>(*m_Document, stream).Code());
    };
    parse();
    if (m_ParseError == rapidjson::kParseErrorNumberTooBig)
    {
        std::memcpy(buffer, asItCame, length);
        if (WriteOverflowsAsInfinity(buffer))
            parse();
    }
    m_CurrentNode = m_Document;
    m_MetaFlags.reserve(64);
    m_MetaFlags.push_back(StackEntry{-1, 0, nullptr, nullptr});
}

JSONRead::~JSONRead() { VX_DELETE(m_Document, kMemSerialization); }

bool JSONRead::HasParseError() const { return m_ParseError != 0; }
int JSONRead::GetParseErrorCode() const { return m_ParseError; }
// The texts are the system's own, whatever the JSON library's version says.
const char* JSONRead::GetParseErrorMessage() const
{
    static const char* const kMessages[] = {
        "No error.",
        "The document is empty.",
        "The document root must not follow by other values.",
        "Invalid value.",
        "Missing a name for object member.",
        "Missing a colon after a name of object member.",
        "Missing a comma or '}' after an object member.",
        "Missing a comma or ']' after an array element.",
        "Incorrect hex digit after \\u escape in string.",
        "The surrogate pair in string is invalid.",
        "Invalid escape character in string.",
        "Missing a closing quotation mark in string.",
        "Invalid encoding in string.",
        "Number too big to be stored in double.",
        "Miss fraction part in number.",
        "Miss exponent in number.",
        "Terminate parsing due to Handler error.",
        "Unspecific syntax error.",
    };
    int code = GetParseErrorCode();
    return code >= 0 && size_t(code) < std::size(kMessages) ? kMessages[code] : "Unknown error.";
}
bool JSONRead::IsRootObject() const { return !HasParseError() && m_Document->IsObject(); }

bool ReportJSONReadProblems(const JSONRead& reader)
{
    if (reader.HasParseError())
    {
        ErrorString(Format("JSON parse error: %s", reader.GetParseErrorMessage()).c_str());
        return false;
    }
    if (!reader.IsRootObject())
    {
        ErrorString("JSON must represent an object type.");
        return false;
    }
    return true;
}

bool JSONRead::BeginMember(const char* name, const char* typeName, uint32_t metaFlags)
{
    m_FieldFound = false;
    if ((metaFlags & kIgnoreInMetaFiles) != 0 && (m_Flags & kJSONSkipIgnoredInMetaFiles) != 0)
        return false;
    if (m_CurrentNode == nullptr || !m_CurrentNode->IsObject())
        return false;
    const JSONValue* member = FindMember(*m_CurrentNode, name);
    if (member == nullptr && m_TypeName != nullptr)
    {
        if (const AllowNameConversionTable::NameSet* oldNames = FindAllowNameConversion(GetAllowNameConversionTable(), m_TypeName, name))
            for (const char* oldName : *oldNames)
                if ((member = FindMember(*m_CurrentNode, oldName)) != nullptr)
                    break;
    }
    if (member == nullptr)
        return false;
    m_MetaFlags.push_back(StackEntry{-1, metaFlags | m_MetaFlags.back().metaFlags, m_CurrentNode, m_TypeName});
    m_CurrentNode = member;
    m_TypeName = typeName;
    return true;
}

void JSONRead::EndMember()
{
    const StackEntry& entry = m_MetaFlags.back();
    m_CurrentNode = entry.savedNode;
    m_TypeName = entry.savedTypeName;
    m_MetaFlags.pop_back();
    m_FieldFound = true;
}

int JSONRead::GetVersion()
{
    StackEntry& entry = m_MetaFlags.back();
    if (entry.version != -1)
        return entry.version;
    int32_t version = 1;
    if (m_CurrentNode != nullptr && m_CurrentNode->IsObject())
    {
        if (const JSONValue* node = FindMember(*m_CurrentNode, "serializedVersion"))
        {
            if (node->IsInt())
                version = node->GetInt();
            else if (node->IsNumber())
                version = int32_t(Saturate(*node));
            else if (node->IsString())
                version = ParseInt32(TextOf(*node));
            else
                version = 0;
        }
    }
    entry.version = version;
    return version;
}

int JSONRead::BeginArrayRead(size_t& count)
{
    if (m_CurrentNode == nullptr || m_CurrentNode->IsNull())
        return 0;
    if (!m_CurrentNode->IsArray())
    {
        LogUnexpectedNode();
        return -1;
    }
    count = m_CurrentNode->Size();
    return 1;
}

void JSONRead::ForEachMember(const char* typeName, MemberVisitor* visit, void* user)
{
    const JSONValue* objectNode = m_CurrentNode;
    if (objectNode == nullptr || !objectNode->IsObject())
        return;
    const char* savedType = m_TypeName;
    for (auto member = objectNode->MemberBegin(); member != objectNode->MemberEnd(); ++member)
    {
        m_CurrentNode = &member->value;
        m_TypeName = typeName;
        visit(*this, member->name.GetString(), user);
    }
    m_CurrentNode = objectNode;
    m_TypeName = savedType;
}

const JSONValue* JSONRead::ElementOf(const JSONValue* array, size_t index) { return &(*array)[rapidjson::SizeType(index)]; }

int32_t JSONRead::ReadSigned32()
{
    const JSONValue* node = m_CurrentNode;
    if (node == nullptr)
        return 0;
    if (node->IsInt())
        return node->GetInt();
    if (node->IsNumber())
        return int32_t(Saturate(*node));
    if (node->IsString())
        return ParseInt32(TextOf(*node));
    return 0;
}

namespace
{
uint32_t ReadUnsignedNode(const JSONValue* node, bool booleanTexts)
{
    if (node == nullptr)
        return 0;
    if (node->IsUint())
        return node->GetUint();
    if (node->IsNumber())
        return Saturate(*node);
    if (node->IsString())
    {
        if (booleanTexts)
        {
            if (CompareCaseInsensitive(node->GetString(), "true") == 0)
                return 1;
            if (CompareCaseInsensitive(node->GetString(), "false") == 0)
                return 0;
        }
        return uint32_t(ParseInt32(TextOf(*node)));
    }
    return 0;
}
} // namespace

uint32_t JSONRead::ReadUnsigned32() { return ReadUnsignedNode(m_CurrentNode, (GetMetaFlags() & kTreatIntegerValueAsBoolean) != 0); }

uint32_t JSONRead::ReadUnsigned8(bool isBool)
{
    const bool boolean = isBool || (GetMetaFlags() & kTreatIntegerValueAsBoolean) != 0;
    if (boolean && m_CurrentNode != nullptr && m_CurrentNode->IsBool())
        return m_CurrentNode->GetBool() ? 1 : 0;
    return ReadUnsignedNode(m_CurrentNode, boolean);
}

namespace
{
// Hexadecimal text under kTransferAsHex64; otherwise a node of the value's own 64-bit kind,
// the saturating path for other numbers, decimal text; anything else leaves the value.
template <class T>
void ReadInteger64(const JSONValue* node, uint32_t metaFlags, T& value)
{
    if (node == nullptr)
        return;
    if ((metaFlags & kTransferAsHex64) != 0)
        ReadHex64(node, &value);
    else if (std::is_signed_v<T> ? node->IsInt64() : node->IsUint64())
        value = std::is_signed_v<T> ? T(node->GetInt64()) : T(node->GetUint64());
    else if (node->IsNumber())
        value = T(Saturate(*node));
    else if (node->IsString())
        value = T(ParseInt64(TextOf(*node)));
}
} // namespace

void JSONRead::ReadSigned64(int64_t& value) { ReadInteger64(m_CurrentNode, GetMetaFlags(), value); }
void JSONRead::ReadUnsigned64(uint64_t& value) { ReadInteger64(m_CurrentNode, GetMetaFlags(), value); }

float JSONRead::ReadFloat()
{
    const JSONValue* node = m_CurrentNode;
    if (node != nullptr && node->IsNumber())
        return float(node->GetDouble());
    if (node != nullptr && node->IsString())
        return StringToFloat(TextOf(*node));
    return 0.0f;
}

double JSONRead::ReadDouble()
{
    const JSONValue* node = m_CurrentNode;
    if (node != nullptr && node->IsNumber())
        return node->GetDouble();
    if (node != nullptr && node->IsString())
        return double(StringToFloat(TextOf(*node)));
    return 0.0;
}

void JSONRead::ReadString(core::string& value)
{
    const JSONValue* node = m_CurrentNode;
    if (node == nullptr)
        value.assign("", size_t(0));
    else if (node->IsString())
        value.assign(node->GetString());
    else if (node->IsBool())
        value.assign(node->GetBool() ? "true" : "false");
    else if (node->IsInt())
        value = Format("%i", node->GetInt());
    else if (node->IsUint())
        value = Format("%u", node->GetUint());
    else if (node->IsInt64())
        value = Format("%lli", (long long)node->GetInt64());
    else if (node->IsUint64())
        value = Format("%llu", (unsigned long long)node->GetUint64());
    else if (node->IsDouble())
        value = Format("%f", node->GetDouble());
    else
        value.assign("", size_t(0));
}

void JSONRead::TransferTypelessDataHeader(int32_t* size, const char* name, uint32_t metaFlags)
{
    m_TypelessNode = nullptr;
    if (!BeginMember(name, "TypelessData", metaFlags))
        return;
    if (m_CurrentNode->IsArray())
    {
        m_TypelessNode = m_CurrentNode;
        *size = int32_t(m_CurrentNode->Size());
    }
    else
        *size = 0;
    EndMember();
}

void JSONRead::TransferTypelessData(size_t size, void* destination)
{
    const JSONValue* array = m_TypelessNode;
    m_TypelessNode = nullptr;
    if (array == nullptr || destination == nullptr)
        return;
    const size_t count = size < array->Size() ? size : array->Size();
    const JSONValue* saved = m_CurrentNode;
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < count; ++i)
    {
        m_CurrentNode = ElementOf(array, i);
        bytes[i] = uint8_t(ReadUnsigned8(false));
    }
    m_CurrentNode = saved;
}
