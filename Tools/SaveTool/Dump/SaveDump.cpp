#include "Tools/SaveTool/Dump/SaveDump.h"
#include "Tools/SaveTool/Dump/CollectingLogger.h"
#include <charconv>
#include <cstdio>
#include <cstring>
#include "Managed/Serializer/DataFormats/BinaryDataReader.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace savetool
{
using namespace vexrt;
using namespace Parvex::Serialization;

namespace
{
template <class T>
std::string RoundTrip(T value)
{
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string QuotedString(const String* s) { return s ? Quoted(s->Chars(), s->Length()) : "null"; }

class Dumper
{
public:
    Dumper(BinaryDataReader* reader, DumpResult& result) : m_Reader(reader), m_Result(result) {}

    void Run()
    {
        for (int32_t index = 0;; ++index)
        {
            String* name = nullptr;
            EntryType kind = m_Reader->PeekEntry(name);
            if (kind == EntryType::StreamEnd && m_Reader->PeekedOffset() == m_Reader->End())
            {
                if (m_Reader->get_NodeDepth() > 0)
                {
                    m_Result.errors += "The data ends inside " + std::to_string(m_Reader->get_NodeDepth()) + " open nodes or arrays.\n";
                    m_Result.ok = false;
                }
                return;
            }
            m_Index = index;
            m_Offset = m_Reader->PeekedOffset();
            Entry(kind, name);
        }
    }

private:
    void Line(int32_t depth, const std::string& text) { m_Result.lines += std::string(size_t(depth) * 2, ' ') + text + "\n"; }

    std::string Head(uint8_t code, String* name)
    {
        std::string head = BinaryEntryTypeName(code);
        if (name)
            head += " " + QuotedString(name);
        return head;
    }

    void Failed()
    {
        m_Result.errors += "The entry " + std::to_string(m_Index) + " at byte " + std::to_string(m_Offset) + " failed to read.\n";
        m_Result.ok = false;
    }

    template <class Read>
    void Value(int32_t depth, const std::string& head, Read read)
    {
        std::string value;
        if (!read(value))
            Failed();
        Line(depth, value.empty() ? head : head + " " + value);
    }

    void Entry(EntryType kind, String* name)
    {
        const uint8_t code = kind == EntryType::Invalid ? 0 : m_Reader->PeekedCode();
        const int32_t depth = m_Reader->get_NodeDepth();
        const std::string head = Head(code, name);
        BinaryDataReader* r = m_Reader;
        switch (kind)
        {
            case EntryType::NodeStart:
            {
                // The type entry follows the name: 46 stands for no type.
                const bool typeless = r->Position() < r->End() && r->CurrentBuffer()->Elements()[r->Position()] == 46;
                Class* type = nullptr;
                if (!r->EnterNode(type))
                {
                    Failed();
                    Line(depth, head);
                    return;
                }
                std::string text = head + (type ? " type=\"" + Utf8(r->get_Binder()->TypeToName(type, nullptr)) + "\"" : typeless ? " type=none"
                                                                                                                                  : " type=unresolved");
                if (code <= 2)
                    text += " id=" + std::to_string(r->get_CurrentNodeId());
                Line(depth, text);
                return;
            }
            case EntryType::ArrayStart:
            {
                int64_t length = 0;
                if (!r->EnterArray(length))
                    Failed();
                Line(depth, head + " " + std::to_string(length));
                return;
            }
            case EntryType::NodeEnd:
            case EntryType::ArrayEnd:
            {
                const bool closesNode = kind == EntryType::NodeEnd;
                if (depth > 0 && r->CurrentNode().IsArray != closesNode)
                {
                    (closesNode ? r->ExitNode() : r->ExitArray());
                    Line(depth - 1, head);
                    return;
                }
                m_Result.errors += "The entry " + std::to_string(m_Index) + " at byte " + std::to_string(m_Offset) + " ends nothing that is open.\n";
                m_Result.ok = false;
                r->MoveToNextEntry();
                Line(depth, head);
                return;
            }
            case EntryType::Integer:
                if (code == 29 || code == 30)
                    return Value(depth, head, [r](std::string& v) {
                        uint64_t x = 0;
                        bool ok = r->ReadUInt64(x);
                        v = std::to_string(x);
                        return ok;
                    });
                return Value(depth, head, [r](std::string& v) {
                    int64_t x = 0;
                    bool ok = r->ReadInt64(x);
                    v = std::to_string(x);
                    return ok;
                });
            case EntryType::FloatingPoint:
                if (code <= 32)
                    return Value(depth, head, [r](std::string& v) {
                        float x = 0;
                        bool ok = r->ReadSingle(x);
                        v = RoundTrip(x);
                        return ok;
                    });
                if (code <= 34)
                    return Value(depth, head, [r](std::string& v) {
                        double x = 0;
                        bool ok = r->ReadDouble(x);
                        v = RoundTrip(x);
                        return ok;
                    });
                return Value(depth, head, [r](std::string& v) {
                    Decimal x{};
                    bool ok = r->ReadDecimal(x);
                    v = Utf8(x.ToString());
                    return ok;
                });
            case EntryType::Boolean:
                return Value(depth, head, [r](std::string& v) {
                    bool x = false;
                    bool ok = r->ReadBoolean(x);
                    v = x ? "true" : "false";
                    return ok;
                });
            case EntryType::String:
                if (code <= 38)
                    return Value(depth, head, [r](std::string& v) {
                        char16_t x = 0;
                        bool ok = r->ReadChar(x);
                        v = Quoted(&x, 1);
                        return ok;
                    });
                return Value(depth, head, [r](std::string& v) {
                    String* x = nullptr;
                    bool ok = r->ReadString(x);
                    v = QuotedString(x);
                    return ok;
                });
            case EntryType::ExternalReferenceByString:
                return Value(depth, head, [r](std::string& v) {
                    String* x = nullptr;
                    bool ok = r->ReadExternalReferenceByString(x);
                    v = QuotedString(x);
                    return ok;
                });
            case EntryType::Guid:
            case EntryType::ExternalReferenceByGuid:
                return Value(depth, head, [r, kind](std::string& v) {
                    Guid x{};
                    bool ok = kind == EntryType::Guid ? r->ReadGuid(x) : r->ReadExternalReferenceByGuid(x);
                    v = Utf8(x.ToString());
                    return ok;
                });
            case EntryType::InternalReference:
            case EntryType::ExternalReferenceByIndex:
                return Value(depth, head, [r, kind](std::string& v) {
                    int32_t x = 0;
                    bool ok = kind == EntryType::InternalReference ? r->ReadInternalReference(x) : r->ReadExternalReferenceByIndex(x);
                    v = std::to_string(x);
                    return ok;
                });
            case EntryType::Null:
                return Value(depth, head, [r](std::string&) { return r->ReadNull(); });
            case EntryType::PrimitiveArray:
                return Value(depth, head, [r](std::string& v) {
                    int32_t count = 0, size = 0;
                    const bool whole = r->End() - r->Position() >= 8;
                    if (whole)
                    {
                        std::memcpy(&count, r->CurrentBuffer()->Elements() + r->Position(), 4);
                        std::memcpy(&size, r->CurrentBuffer()->Elements() + r->Position() + 4, 4);
                    }
                    const int64_t bytes = int64_t(count) * size;
                    const bool ok = whole && count >= 0 && size >= 0 && bytes <= r->End() - r->Position() - 8;
                    v = "count=" + std::to_string(count) + " size=" + std::to_string(size);
                    r->MoveToNextEntry();
                    return ok;
                });
            case EntryType::StreamEnd: // a code in the data; reading goes on after it
                r->MoveToNextEntry();
                Line(depth, head);
                return;
            default: // Invalid: reported by the reader, its byte consumed
                r->MoveToNextEntry();
                Line(depth, head);
                return;
        }
    }

    BinaryDataReader* m_Reader;
    DumpResult& m_Result;
    int32_t m_Index = 0;
    int32_t m_Offset = 0;
};
} // namespace

std::string Quoted(const char16_t* chars, int32_t count)
{
    std::string text = "\"";
    for (int32_t i = 0; i < count; ++i)
    {
        const char16_t c = chars[i];
        if (c == u'"' || c == u'\\')
        {
            text += '\\';
            text += char(c);
        }
        else if (c >= 0x20 && c < 0x7F)
            text += char(c);
        else
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(c));
            text += escaped;
        }
    }
    return text + "\"";
}

DumpResult DumpSave(const std::vector<uint8_t>& bytes)
{
    DumpResult result;
    if (bytes.empty())
    {
        result.errors = kEmptySaveError;
        result.ok = false;
        return result;
    }
    CollectErrors collect(result.errors, result.ok);
    auto* array = ArrayOf<uint8_t>::New(int32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), array->Elements());
    DeserializationContext* context = DeserializationContext::Create();
    DebugContext* debug = context->get_Config()->get_DebugContext();
    debug->set_Logger(CollectingLogger());
    debug->set_LoggingPolicy(LoggingPolicy::ErrorsOnly);
    BinaryDataReader* reader = BinaryDataReader::Create(MemoryStream::Create(array, false), context);
    reader->PrepareNewSession();
    Dumper(reader, result).Run();
    return result;
}

} // namespace savetool
