#include "Managed/Serializer/DataFormats/JsonDataReader.h"
#include <cstring>
#include <limits>
#include <string>
#include "Host/ManagedRuntime/CoreLib/Encoding.h"
#include "Managed/Serializer/DataFormats/JsonFormat.h"
#include "Managed/Serializer/DataFormats/PrimitiveElements.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using namespace vexrt;
namespace T = JsonTexts;

namespace
{
// Consumes the peeked value however the read ends.
template <class F>
struct ConsumeOnLeave
{
    F consume;
    ~ConsumeOnLeave() { consume(); }
};
template <class F>
ConsumeOnLeave(F) -> ConsumeOnLeave<F>;
} // namespace

JsonDataReader* JsonDataReader::Create(Stream* stream, DeserializationContext* context)
{
    auto* reader = New<JsonDataReader>();
    reader->Ctor();
    reader->set_Context(context);
    if (stream)
        reader->set_Stream(stream);
    return reader;
}

void JsonDataReader::Ctor()
{
    m_TypesById = TypeTable::Create(16);
    m_BoundTypeNames = ArrayOf<String*>::New(kBoundNames);
    m_BoundTypes = ArrayOf<vexrt::Object*>::New(kBoundNames);
    InitializeBase(nullptr, nullptr);
}

void JsonDataReader::set_Stream(Stream* stream)
{
    IDataReader::set_Stream(stream);
    m_InPlaceBytes = nullptr;
    // A new scan of the stream; the old scanner's buffers are reused.
    if (m_Scanner)
        m_Scanner->Rebind(stream, get_Context());
    else
        m_Scanner = JsonEntryScanner::Create(stream, get_Context());
}

void JsonDataReader::ReadInPlace(ArrayOf<uint8_t>* bytes)
{
    if (!bytes)
        RaiseArgumentNull("bytes");
    // A memory stream made for each text was a good part of reading a small one.
    ClearStream();
    m_InPlaceBytes = bytes;
    if (m_Scanner)
        m_Scanner->ReadInPlace(bytes);
    else
        m_Scanner = JsonEntryScanner::CreateInPlace(bytes, get_Context());
}

void JsonDataReader::LogError(const std::string& message)
{
    get_Context()->get_Config()->get_DebugContext()->LogError(NewStringUTF8(message.c_str()));
}

// ---- Entries ----

EntryType JsonDataReader::PeekEntry(String*& name)
{
    if (m_Stopped)
    {
        name = nullptr;
        return EntryType::StreamEnd;
    }
    if (!m_HasPeek)
    {
        if (!m_Scanner)
            Raise<InvalidOperationException>("The reader has no stream.");
        // The context may have been replaced since the stream was given (a pooled reader gets
        // its caller's after it): the scan's errors go to the one in use.
        m_Scanner->set_Context(get_Context());
        ScannedEntry entry;
        m_PeekedKind = uint8_t(m_Scanner->ScanEntry(entry));
        m_PeekedName = entry.name;
        m_PeekedContent = nullptr;
        m_PeekedContentAt = entry.contentAt;
        m_PeekedContentLength = entry.contentLength;
        m_HasPeek = true;
    }
    name = m_PeekedName;
    return EntryType(m_PeekedKind);
}

EntryType JsonDataReader::PeekEntry()
{
    String* name = nullptr;
    return PeekEntry(name);
}

EntryType JsonDataReader::MoveToNextEntry()
{
    ForgetPeek();
    return PeekEntry();
}

String* JsonDataReader::ContentText()
{
    if (!m_PeekedContent && HasContent())
    {
        const std::u16string_view content = Content();
        m_PeekedContent = NewString(content.data(), int32_t(content.size()));
    }
    return m_PeekedContent;
}

String* JsonDataReader::PeekedContent() { return m_HasPeek ? ContentText() : nullptr; }

std::string JsonDataReader::ContentUtf8() { return Utf8(ContentText()); }

void JsonDataReader::ConsumePeekedValue()
{
    if (m_HasPeek && EntryType(m_PeekedKind) != EntryType::NodeEnd && EntryType(m_PeekedKind) != EntryType::ArrayEnd)
        ForgetPeek();
}


void JsonDataReader::StopAtNestingLimit()
{
    SuppressDataEndReport();
    ForgetPeek();
    m_Stopped = true;
    LogError("The data nests nodes and arrays deeper than " + std::to_string(kMaxNestingDepth) + "; the rest is not read.");
}

bool JsonDataReader::CountFits(int64_t count)
{
    // Every element takes at least a character, and formatters allocate the count they are given.
    if (count >= 0 && count <= m_Scanner->RemainingInputBound())
        return true;
    LogError("The element count " + std::to_string(count) + " is invalid.");
    return false;
}

// ---- Nodes and arrays ----

bool JsonDataReader::ReadTypeEntry(Class*& type, int32_t nodeId)
{
    type = nullptr;
    if (EntryType(m_PeekedKind) == EntryType::Integer)
    {
        int32_t typeId = 0;
        // Every node after a type's first names it by id: read in one step where nothing overrides the read.
        if (!TryReadExact(this, typeId) && !ReadInt32(typeId))
        {
            LogError("The type entry of node " + std::to_string(nodeId) + " is not a type id.");
            return false;
        }
        vexrt::Object* known = nullptr;
        if (m_TypesById->TryGetValue(typeId, known))
            type = ClassFromTypeObject(known);
        else
            LogError("The type id " + std::to_string(typeId) + " of node " + std::to_string(nodeId) + " was never announced.");
        return true;
    }
    const std::u16string_view content = Content();
    const char16_t* chars = content.data();
    const int32_t length = int32_t(content.size());
    int32_t typeId = -1, start = 1;
    for (int32_t k = 1; k < length; ++k)
        if (chars[k] == T::TypeIdSeparator)
        {
            if (!ParsePermissive(content.substr(1, size_t(k - 1)), typeId))
                typeId = -1;
            start = k + 1;
            break;
        }
    type = BindTypeName(content.substr(size_t(start), size_t(std::max(0, length - 1 - start))));
    ForgetPeek();
    if (typeId >= 0 && !m_TypesById->TryAdd(typeId, TypeObjectOf(type)))
    {
        // The first binding of an id stays, as in the binary form.
        LogError("The type id " + std::to_string(typeId) + " is announced a second time.");
        type = ClassFromTypeObject(m_TypesById->get_Item(typeId));
    }
    return true;
}

Class* JsonDataReader::BindTypeName(std::u16string_view text)
{
    TypeBinder* binder = get_Binder();
    // The default binder keeps every answer for the process, so the type a name was bound to
    // stays its type: the last few names bound (a save set mixes a handful of record types) are
    // answered here. An unbound name asks again.
    const bool keeps = binder->GetClass() == ClassOf<DefaultTypeBinder>();
    if (keeps)
        for (int32_t k = 0; k < kBoundNames; ++k)
        {
            String* kept = m_BoundTypeNames->Elements()[k];
            if (kept && size_t(kept->Length()) == text.size() && std::memcmp(kept->Chars(), text.data(), text.size() * sizeof(char16_t)) == 0)
                return ClassFromTypeObject(m_BoundTypes->Elements()[k]);
        }
    String* name = NewString(text.data(), int32_t(text.size()));
    Class* type = binder->NameToType(name, get_Context()->get_Config()->get_DebugContext());
    if (keeps && type)
    {
        m_BoundTypeNames->Elements()[m_NextBound] = name;
        m_BoundTypes->Elements()[m_NextBound] = TypeObjectOf(type);
        m_NextBound = (m_NextBound + 1) % kBoundNames;
    }
    return type;
}

bool JsonDataReader::EnterNode(Class*& type)
{
    type = nullptr;
    if (!AcceptStart(EntryType::NodeStart))
        return false;
    String* nodeName = m_PeekedName;
    int32_t id = -1;
    MoveToNextEntry();
    if (TextEquals(m_PeekedName, T::IdKey))
    {
        if (!ParsePermissive(Content(), id))
        {
            LogError("The node id \"" + ContentUtf8() + "\" is not a number.");
            id = -1;
        }
        MoveToNextEntry();
    }
    if (TextEquals(m_PeekedName, T::TypeKey) && m_PeekedContentLength > 0)
        ReadTypeEntry(type, id);
    PushNode(nodeName, id, type);
    return true;
}

bool JsonDataReader::ExitNode()
{
    if (!SkipToEnd(EntryType::NodeEnd))
        return false;
    ForgetPeek();
    PopNode(get_CurrentNodeName());
    return true;
}

bool JsonDataReader::EnterArray(int64_t& length)
{
    length = 0;
    if (!AcceptStart(EntryType::ArrayStart))
        return false;
    PushArray();
    if (!TextEquals(m_PeekedName, T::ArrayLengthKey))
    {
        LogError("An array starts without its length entry.");
        return true;
    }
    int64_t count = 0;
    if (!ParsePermissive(Content(), count))
    {
        LogError("The array length \"" + ContentUtf8() + "\" is not a number.");
        return true;
    }
    MoveToNextEntry();
    if (!TextEquals(m_PeekedName, T::ArrayContentKey))
    {
        LogError("The array's content entry does not follow its length.");
        return true;
    }
    ForgetPeek();
    if (!CountFits(count))
        return false;
    length = count;
    return true;
}

bool JsonDataReader::ExitArray()
{
    if (!SkipToEnd(EntryType::ArrayEnd))
        return false;
    ForgetPeek();
    PopArray();
    return true;
}

bool JsonDataReader::MoveToPrimitiveContent(Class*& namedType)
{
    namedType = nullptr;
    if (MoveToNextEntry() == EntryType::String && TextEquals(m_PeekedName, T::PrimitiveArrayTypeKey))
    {
        const std::u16string_view content = Content();
        namedType = PrimitiveElementNamed(NewString(content.data() + 1, std::max(0, int32_t(content.size()) - 2)));
        MoveToNextEntry();
    }
    return EntryType(m_PeekedKind) == EntryType::PrimitiveArray && TextEquals(m_PeekedName, T::PrimitiveArrayContentKey);
}

bool JsonDataReader::ReadPrimitiveArray(Class* elementType, Array*& array)
{
    array = nullptr;
    if (elementType && !VisitPrimitiveElement(elementType, [](auto) {}))
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Only arrays of a primitive element type are read whole.", "elementType"));
    if (PeekEntry() != EntryType::PrimitiveArray || !TextEquals(m_PeekedName, T::PrimitiveArrayLengthKey))
    {
        SkipEntry();
        return false;
    }
    int32_t count = 0;
    if (!ParsePermissive(Content(), count) || !CountFits(count))
    {
        SkipEntry();
        return false;
    }
    Class* namedType = nullptr;
    if (!MoveToPrimitiveContent(namedType))
    {
        LogError("A primitive array's content entry does not follow its count.");
        return false;
    }
    if (!elementType)
        elementType = namedType;
    if (NestingDepth() >= kMaxNestingDepth)
    {
        StopAtNestingLimit();
        return false;
    }
    ForgetPeek();
    PushArray();
    Array* read = nullptr;
    bool ok = elementType && ReadElements(this, elementType, count, read);
    if (!elementType)
        LogError("A primitive array names no element type it could be read as.");
    ok = ExitArray() && ok;
    array = ok ? read : nullptr;
    return ok;
}

void JsonDataReader::SkipEntry()
{
    String* name = nullptr;
    if (PeekEntry(name) != EntryType::PrimitiveArray || !TextEquals(name, T::PrimitiveArrayLengthKey))
    {
        IDataReader::SkipEntry();
        return;
    }
    Class* namedType = nullptr;
    if (!MoveToPrimitiveContent(namedType))
        return;
    // Elements are values; only the closing bracket ends the walk.
    for (EntryType kind = MoveToNextEntry(); kind != EntryType::StreamEnd; kind = PeekEntry())
    {
        if (kind == EntryType::ArrayEnd)
        {
            MoveToNextEntry();
            return;
        }
        if (kind == EntryType::NodeEnd)
            return;
        IDataReader::SkipEntry();
    }
}

// ---- Values ----

bool JsonDataReader::ReadInt64(int64_t& value)
{
    value = 0;
    if (!AcceptKind(EntryType::Integer))
        return false;
    ConsumeOnLeave consume{[this] { ConsumePeekedValue(); }};
    if (ParsePermissive(Content(), value))
        return true;
    LogError("The integer \"" + ContentUtf8() + "\" cannot be read as a signed 64-bit value.");
    return false;
}

bool JsonDataReader::ReadUInt64(uint64_t& value)
{
    value = 0;
    if (!AcceptKind(EntryType::Integer))
        return false;
    ConsumeOnLeave consume{[this] { ConsumePeekedValue(); }};
    if (ParsePermissive(Content(), value))
        return true;
    LogError("The integer \"" + ContentUtf8() + "\" cannot be read as an unsigned 64-bit value.");
    return false;
}

bool JsonDataReader::ReadSByte(int8_t& value) { return ReadNarrowed(value); }
bool JsonDataReader::ReadInt16(int16_t& value) { return ReadNarrowed(value); }
bool JsonDataReader::ReadInt32(int32_t& value) { return ReadNarrowed(value); }
bool JsonDataReader::ReadByte(uint8_t& value) { return ReadNarrowed(value); }
bool JsonDataReader::ReadUInt16(uint16_t& value) { return ReadNarrowed(value); }
bool JsonDataReader::ReadUInt32(uint32_t& value) { return ReadNarrowed(value); }

template <class F>
bool JsonDataReader::ReadFloating(F& value)
{
    value = F{};
    if (!AcceptKind(EntryType::FloatingPoint, EntryType::Integer))
        return false;
    ConsumeOnLeave consume{[this] { ConsumePeekedValue(); }};
    if (ParsePermissive(Content(), value))
        return true;
    LogError("The number \"" + ContentUtf8() + "\" cannot be read.");
    return false;
}

bool JsonDataReader::ReadSingle(float& value) { return ReadFloating(value); }
bool JsonDataReader::ReadDouble(double& value) { return ReadFloating(value); }
bool JsonDataReader::ReadDecimal(Decimal& value) { return ReadFloating(value); }

bool JsonDataReader::ReadBoolean(bool& value)
{
    value = false;
    if (!AcceptKind(EntryType::Boolean))
        return false;
    value = TextEquals(Content(), T::TrueWord);
    ConsumePeekedValue();
    return true;
}

bool JsonDataReader::ReadString(String*& value)
{
    value = nullptr;
    if (!AcceptKind(EntryType::String))
        return false;
    const std::u16string_view content = Content();
    value = NewString(content.data() + 1, std::max(0, int32_t(content.size()) - 2));
    ConsumePeekedValue();
    return true;
}

bool JsonDataReader::ReadChar(char16_t& value)
{
    value = 0;
    if (!AcceptKind(EntryType::String))
        return false;
    // The empty string has no character: its index 1 is the closing quote.
    const std::u16string_view content = Content();
    const bool ok = content.size() >= 3;
    value = ok ? content[1] : 0;
    ConsumePeekedValue();
    return ok;
}

bool JsonDataReader::ReadGuid(Guid& value)
{
    value = Guid::Empty();
    if (!AcceptKind(EntryType::Guid))
        return false;
    bool ok = Guid::TryParse(ContentText(), value);
    ConsumePeekedValue();
    return ok;
}

bool JsonDataReader::ParseReferenceNumber(int32_t& value)
{
    value = -1;
    const std::u16string_view content = Content();
    const size_t colon = content.find(u':');
    if (colon == std::u16string_view::npos || colon + 1 == content.size())
        LogError("The reference \"" + ContentUtf8() + "\" has no number after a colon.");
    const std::u16string_view number = colon == std::u16string_view::npos ? content : content.substr(colon + 1);
    if (ParsePermissive(number, value))
        return true;
    LogError("The reference number \"" + Utf8(NewString(number.data(), int32_t(number.size()))) + "\" cannot be read.");
    value = -1;
    return false;
}

bool JsonDataReader::ReadInternalReference(int32_t& id)
{
    id = -1;
    if (!AcceptKind(EntryType::InternalReference))
        return false;
    ConsumeOnLeave consume{[this] { ConsumePeekedValue(); }};
    return ParseReferenceNumber(id);
}

bool JsonDataReader::ReadExternalReferenceByIndex(int32_t& index)
{
    index = -1;
    if (!AcceptKind(EntryType::ExternalReferenceByIndex))
        return false;
    ConsumeOnLeave consume{[this] { ConsumePeekedValue(); }};
    return ParseReferenceNumber(index);
}

namespace
{
String* AfterPrefix(String* content, const char16_t* prefix, int32_t prefixLength)
{
    if (!TextStartsWith(content, prefix))
        return content;
    const int32_t from = std::min(content->Length(), prefixLength + 1);
    return NewString(content->Chars() + from, content->Length() - from);
}
} // namespace

bool JsonDataReader::ReadExternalReferenceByGuid(Guid& guid)
{
    guid = Guid::Empty();
    if (!AcceptKind(EntryType::ExternalReferenceByGuid))
        return false;
    bool ok = Guid::TryParse(AfterPrefix(ContentText(), T::ExternalGuidPrefix, T::Length(T::ExternalGuidPrefix)), guid);
    ConsumePeekedValue();
    return ok;
}

bool JsonDataReader::ReadExternalReferenceByString(String*& id)
{
    id = nullptr;
    if (!AcceptKind(EntryType::ExternalReferenceByString))
        return false;
    id = AfterPrefix(ContentText(), T::ExternalStringPrefix, T::Length(T::ExternalStringPrefix));
    ConsumePeekedValue();
    return true;
}

bool JsonDataReader::ReadNull()
{
    if (!AcceptKind(EntryType::Null))
        return false;
    ConsumePeekedValue();
    return true;
}

// ---- Runs ----

void JsonDataReader::PrepareNewSession()
{
    IDataReader::PrepareNewSession();
    m_HasPeek = false;
    m_PeekedName = nullptr;
    m_PeekedContent = nullptr;
    m_PeekedContentLength = -1;
    m_Stopped = false;
    m_TypesById->Clear();
    if (m_Scanner)
        m_Scanner->Reset();
}

void JsonDataReader::Dispose()
{
    if (m_Scanner)
        m_Scanner->Dispose();
}

String* JsonDataReader::DumpData()
{
    if (m_InPlaceBytes)
        return String::Concat(NewStringUTF8("JSON data: "), Encoding::get_UTF8()->GetString(m_InPlaceBytes, 0, int32_t(m_InPlaceBytes->Length())));
    Stream* stream = get_Stream();
    if (!stream || !stream->get_CanSeek())
        return NewStringUTF8("The JSON reader's stream cannot seek, so its data cannot be dumped.");
    const int64_t position = stream->get_Position();
    const int64_t length = stream->get_Length();
    if (length > INT32_MAX)
        return NewStringUTF8("The JSON reader's data is too large to dump.");
    auto* bytes = ArrayOf<uint8_t>::New(int32_t(length));
    stream->set_Position(0);
    int32_t got = 0;
    while (got < int32_t(length))
    {
        int32_t n = stream->Read(bytes, got, int32_t(length) - got);
        if (n <= 0)
            break;
        got += n;
    }
    stream->set_Position(position);
    return String::Concat(NewStringUTF8("JSON data: "), Encoding::get_UTF8()->GetString(bytes, 0, got));
}

} // namespace Parvex::Serialization
