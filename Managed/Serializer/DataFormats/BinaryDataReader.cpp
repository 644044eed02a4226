#include "Managed/Serializer/DataFormats/BinaryDataReader.h"
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include "Managed/Serializer/Binary/ByteConversion.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using namespace vexrt;

static_assert(std::endian::native == std::endian::little);

namespace
{
using Code = BinaryEntryType;

struct CodeInfo
{
    EntryType kind;
    bool named;
};

// Kind and name of a code that may stand as an entry; Invalid for the rest.
constexpr CodeInfo DescribeCode(uint8_t code)
{
    auto pair = [code](EntryType kind) { return CodeInfo{kind, code % 2 == 1}; };
    if (code == 1 || code == 3)
        return {EntryType::NodeStart, true};
    if (code == 2 || code == 4)
        return {EntryType::NodeStart, false};
    switch (code)
    {
        case 5: return {EntryType::NodeEnd, false};
        case 6: return {EntryType::ArrayStart, false};
        case 7: return {EntryType::ArrayEnd, false};
        case 8: return {EntryType::PrimitiveArray, false};
        case 9:
        case 10: return pair(EntryType::InternalReference);
        case 11:
        case 12: return pair(EntryType::ExternalReferenceByIndex);
        case 13:
        case 14: return pair(EntryType::ExternalReferenceByGuid);
        case 41:
        case 42: return pair(EntryType::Guid);
        case 43:
        case 44: return pair(EntryType::Boolean);
        case 45:
        case 46: return pair(EntryType::Null);
        case 49: return {EntryType::StreamEnd, false};
        case 50: return {EntryType::ExternalReferenceByString, true};
        case 51: return {EntryType::ExternalReferenceByString, false};
        default: break;
    }
    if (code >= 15 && code <= 30)
        return pair(EntryType::Integer);
    if (code >= 31 && code <= 36)
        return pair(EntryType::FloatingPoint);
    if (code >= 37 && code <= 40)
        return pair(EntryType::String);
    return {EntryType::Invalid, false};
}

// Every code looked up at once: the reader peeks at each entry several times.
constexpr std::array<CodeInfo, 256> kCodeInfos = [] {
    std::array<CodeInfo, 256> infos{};
    for (int code = 0; code < 256; ++code)
        infos[size_t(code)] = DescribeCode(uint8_t(code));
    return infos;
}();

constexpr std::array<uint8_t, 256> kNamedKinds = [] {
    std::array<uint8_t, 256> kinds{};
    for (int code = 0; code < 256; ++code)
        kinds[size_t(code)] = kCodeInfos[size_t(code)].named ? uint8_t(kCodeInfos[size_t(code)].kind) : 0;
    return kinds;
}();

// Bytes of payload after the name for the fixed-size codes; -1 for the others.
int32_t FixedPayload(uint8_t code)
{
    switch (code)
    {
        case 0:
        case 5:
        case 7:
        case 45:
        case 46:
        case 49: return 0;
        case 15:
        case 16:
        case 17:
        case 18:
        case 43:
        case 44: return 1;
        case 19:
        case 20:
        case 21:
        case 22:
        case 37:
        case 38: return 2;
        case 9:
        case 10:
        case 11:
        case 12:
        case 23:
        case 24:
        case 25:
        case 26:
        case 31:
        case 32: return 4;
        case 6:
        case 27:
        case 28:
        case 29:
        case 30:
        case 33:
        case 34: return 8;
        case 13:
        case 14:
        case 35:
        case 36:
        case 41:
        case 42: return 16;
        default: return -1;
    }
}

bool IsFloatCode(uint8_t c) { return c >= 31 && c <= 36; }
} // namespace

const std::array<uint8_t, 256> BinaryDataReader::kNamedEntryKinds = kNamedKinds;

BinaryDataReader* BinaryDataReader::Create(Stream* stream, DeserializationContext* context)
{
    auto* reader = New<BinaryDataReader>();
    reader->Ctor();
    reader->set_Context(context);
    if (stream)
        reader->set_Stream(stream);
    return reader;
}

void BinaryDataReader::Ctor()
{
    m_ReusableBuffer = ArrayOf<uint8_t>::New(kInitialBufferSize);
    m_Buffer = m_ReusableBuffer;
    m_Types = TypeTable::Create(16);
    m_LastTypeId = -1;
    m_Names = ArrayOf<String*>::New(kNameSlots);
    m_NameTypes = ArrayOf<vexrt::Object*>::New(kNameSlots);
    InitializeBase(nullptr, nullptr);
}

void BinaryDataReader::LogError(const std::string& message)
{
    get_Context()->get_Config()->get_DebugContext()->LogError(NewStringUTF8(message.c_str()));
}

void BinaryDataReader::FillBuffer()
{
    m_Position = 0;
    Stream* stream = get_Stream();
    if (!stream)
        Raise<InvalidOperationException>("The reader has no stream.");
    if (stream->GetClass() && IsSubclassOf(stream->GetClass(), ClassOf<MemoryStream>(), false))
    {
        auto* memory = static_cast<MemoryStream*>(stream);
        ArrayOf<uint8_t>* array = nullptr;
        int32_t origin = 0, count = 0;
        if (memory->TryGetBuffer(array, origin, count))
        {
            // The stream's own bounds: the array past its length may hold stale bytes.
            m_Buffer = array;
            m_End = origin + count;
            int64_t position = int64_t(origin) + memory->get_Position();
            m_Position = int32_t(std::min<int64_t>(position, m_End));
            return;
        }
    }
    const int64_t remaining64 = stream->get_Length() - stream->get_Position();
    if (remaining64 > INT32_MAX)
    {
        m_End = 0;
        LogError("The data to read is " + std::to_string(remaining64) + " bytes long, more than the binary reader can hold.");
        return;
    }
    const int32_t remaining = remaining64 > 0 ? int32_t(remaining64) : 0;
    if (int32_t(m_ReusableBuffer->Length()) < remaining)
    {
        m_Buffer = ArrayOf<uint8_t>::New(remaining);
        if (remaining <= kMaxReusableBufferSize)
            m_ReusableBuffer = m_Buffer;
    }
    else
        m_Buffer = m_ReusableBuffer;
    int32_t got = 0;
    while (got < remaining)
    {
        int32_t n = stream->Read(m_Buffer, got, remaining - got);
        if (n <= 0)
            break;
        got += n;
    }
    m_End = got;
    m_Position = 0;
}

void BinaryDataReader::Advance(int64_t count)
{
    if (count > Remaining())
        RunOut();
    m_Position = int32_t(std::min<int64_t>(int64_t(m_Position) + std::max<int64_t>(count, 0), m_End));
}

void BinaryDataReader::RunOut()
{
    m_Position = m_End;
    ReportDataEnd();
}

template <class T>
bool BinaryDataReader::ReadRaw(T& value)
{
    FillIfEmpty();
    if (Remaining() < int32_t(sizeof(T)))
    {
        RunOut();
        value = T{};
        return false;
    }
    std::memcpy(&value, m_Buffer->Elements() + m_Position, sizeof(T));
    m_Position += int32_t(sizeof(T));
    return true;
}

bool BinaryDataReader::ReadStringValue(String*& value)
{
    value = nullptr;
    uint8_t flag = 0;
    int32_t count = 0;
    if (!ReadRaw(flag) || !ReadRaw(count))
        return false;
    const int64_t bytes = flag ? int64_t(count) * 2 : int64_t(count);
    if (count < 0 || bytes > Remaining())
    {
        RunOut();
        return false;
    }
    const uint8_t* from = m_Buffer->Elements() + m_Position;
    String* text = NewString(count);
    if (flag)
        std::memcpy(text->Chars(), from, size_t(bytes));
    else
        for (int32_t i = 0; i < count; ++i)
            text->Chars()[i] = char16_t(from[i]);
    m_Position += int32_t(bytes);
    value = text;
    return true;
}

namespace
{
// The stored UTF-16 text equals the string's: names are short, so eight bytes a step inline
// beat the library call.
bool SameText(const String* text, const uint8_t* bytes, int32_t count)
{
    const auto* chars = reinterpret_cast<const uint8_t*>(text->Chars());
    const size_t n = size_t(count) * 2;
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, chars + i, 8);
        std::memcpy(&b, bytes + i, 8);
        if (a != b)
            return false;
    }
    for (; i < n; i += 2)
        if (chars[i] != bytes[i] || chars[i + 1] != bytes[i + 1])
            return false;
    return true;
}
} // namespace

bool BinaryDataReader::ReadNameValue(String*& value, int32_t* slotOut)
{
    if (slotOut)
        *slotOut = -1;
    if (Remaining() < 5 || m_Buffer->Elements()[m_Position] != 1)
        return ReadStringValue(value);
    int32_t count = 0;
    std::memcpy(&count, m_Buffer->Elements() + m_Position + 1, 4);
    if (count <= 0 || int64_t(count) * 2 > Remaining() - 5)
        return ReadStringValue(value);
    const uint8_t* from = m_Buffer->Elements() + m_Position + 5;
    char16_t first = 0, last = 0;
    std::memcpy(&first, from, 2);
    std::memcpy(&last, from + (count - 1) * 2, 2);
    const uint32_t slot = (uint32_t(count) * 31u + first * 7u + last) & uint32_t(kNameSlots - 1);
    String*& cached = m_Names->Elements()[slot];
    if (slotOut)
        *slotOut = int32_t(slot);
    if (cached && cached->Length() == count && SameText(cached, from, count))
    {
        m_Position += 5 + count * 2;
        value = cached;
        return true;
    }
    if (!ReadStringValue(value))
        return false;
    cached = value;
    m_NameTypes->Elements()[slot] = nullptr;
    return true;
}

Class* BinaryDataReader::BindTypeName(String* name, int32_t slot)
{
    TypeBinder* binder = get_Binder();
    DebugContext* debug = get_Context()->get_Config()->get_DebugContext();
    // The default binder keeps every answer for the process, so a bound name stays bound; an
    // unbound one asks again, as the binder's admission of a generic definition may change.
    if (slot < 0 || binder->GetClass() != ClassOf<DefaultTypeBinder>())
        return binder->NameToType(name, debug);
    vexrt::Object*& kept = m_NameTypes->Elements()[slot];
    if (kept)
        return ClassFromTypeObject(kept);
    Class* type = binder->NameToType(name, debug);
    kept = TypeObjectOf(type);
    return type;
}

void BinaryDataReader::SkipStringValue()
{
    uint8_t flag = 0;
    int32_t count = 0;
    if (!ReadRaw(flag) || !ReadRaw(count))
        return;
    if (count < 0)
    {
        m_Position = m_End;
        return;
    }
    Advance(flag ? int64_t(count) * 2 : int64_t(count));
}

Class* BinaryDataReader::ReadTypeEntry()
{
    FillIfEmpty();
    if (Remaining() < 1)
    {
        RunOut();
        return nullptr;
    }
    const uint8_t code = m_Buffer->Elements()[m_Position++];
    if (code == uint8_t(Code::UnnamedNull))
        return nullptr;
    int32_t id = 0;
    if (code == uint8_t(Code::TypeName))
    {
        if (!ReadRaw(id))
            return nullptr;
        String* name = nullptr;
        Class* type = nullptr;
        int32_t slot = -1;
        if (ReadNameValue(name, &slot))
            type = BindTypeName(name, slot);
        if (!m_Types->TryAdd(id, TypeObjectOf(type)))
        {
            // The first binding of an id stays; a save cannot re-type what it already read.
            LogError("The type id " + std::to_string(id) + " is defined a second time.");
            return ClassFromTypeObject(m_Types->get_Item(id));
        }
        m_LastTypeId = id;
        m_LastType = TypeObjectOf(type);
        return type;
    }
    if (code == uint8_t(Code::TypeId))
    {
        if (!ReadRaw(id))
            return nullptr;
        // Elements of one type repeat the same id: the last one met answers without the table.
        if (id == m_LastTypeId && id >= 0)
            return ClassFromTypeObject(m_LastType);
        vexrt::Object* type = nullptr;
        if (m_Types->TryGetValue(id, type))
        {
            m_LastTypeId = id;
            m_LastType = type;
            return ClassFromTypeObject(type);
        }
        LogError("The type id " + std::to_string(id) + " was never defined (node \"" + Utf8(get_CurrentNodeName()) + "\", depth " +
                 std::to_string(get_NodeDepth()) + ", id " + std::to_string(get_CurrentNodeId()) + ").");
        return nullptr;
    }
    LogError(std::string("A type entry was expected, but the entry code ") + BinaryEntryTypeName(code) + " (" + std::to_string(code) +
             ") stands there.");
    return nullptr;
}

EntryType BinaryDataReader::PeekEntry(String*& name)
{
    if (!m_HasPeek)
        PeekNextCode();
    name = m_PeekedName;
    return EntryType(m_PeekedKind);
}

void BinaryDataReader::PeekNextCode()
{
    FillIfEmpty();
    m_PeekedAt = m_Position;
    m_HasPeek = true;
    m_PeekedName = nullptr;
    if (Remaining() < 1)
    {
        m_PeekedCode = uint8_t(Code::StreamEnd);
        m_PeekedKind = uint8_t(EntryType::StreamEnd);
        return;
    }
    const uint8_t code = m_Buffer->Elements()[m_Position++];
    const CodeInfo info = kCodeInfos[code];
    if (info.kind == EntryType::Invalid)
    {
        ReportInvalidCode(code);
        return;
    }
    m_PeekedCode = code;
    m_PeekedKind = uint8_t(info.kind);
    if (info.named)
        ReadNameValue(m_PeekedName);
}

void BinaryDataReader::ReportInvalidCode(uint8_t code)
{
    m_PeekedCode = 0;
    m_PeekedKind = uint8_t(EntryType::Invalid);
    if (code == uint8_t(Code::TypeName) || code == uint8_t(Code::TypeId))
        LogError("A type entry stands where an entry was expected, at byte " + std::to_string(m_Position - 1) + ".");
    else
        LogError("Invalid binary entry type " + std::to_string(code) + " at byte " + std::to_string(m_Position - 1) + ".");
}

void BinaryDataReader::SkipPeekedPayload()
{
    if (!m_HasPeek)
        return;
    struct Reset
    {
        BinaryDataReader* reader;
        ~Reset() { reader->ResetPeek(); }
    } reset{this};
    const uint8_t code = m_PeekedCode;
    switch (code)
    {
        case 1:
        case 2:
            ReadTypeEntry();
            Advance(4);
            return;
        case 3:
        case 4:
            ReadTypeEntry();
            return;
        case 8:
        {
            int32_t count = 0, size = 0;
            if (!ReadRaw(count) || !ReadRaw(size))
                return;
            if (count < 0 || size < 0)
                m_Position = m_End;
            else
                Advance(int64_t(count) * size);
            return;
        }
        case 39:
        case 40:
        case 50:
        case 51:
            SkipStringValue();
            return;
        default:
            Advance(FixedPayload(code) > 0 ? FixedPayload(code) : 0);
            return;
    }
}

EntryType BinaryDataReader::MoveToNextEntry()
{
    SkipPeekedPayload();
    return BinaryDataReader::PeekEntry();
}

bool BinaryDataReader::Accept(bool (*accepts)(uint8_t), uint8_t& code)
{
    BinaryDataReader::PeekEntry();
    code = m_PeekedCode;
    if (!accepts(code))
    {
        SkipEntry();
        return false;
    }
    ResetPeek();
    return true;
}

void BinaryDataReader::StopAtNestingLimit()
{
    SuppressDataEndReport();
    ResetPeek();
    m_Position = m_End;
    LogError("The data nests nodes and arrays deeper than " + std::to_string(kMaxNestingDepth) + "; the rest is not read.");
}

bool BinaryDataReader::EnterNode(Class*& type)
{
    type = nullptr;
    BinaryDataReader::PeekEntry();
    const uint8_t code = m_PeekedCode;
    if (code < 1 || code > 4)
    {
        SkipEntry();
        return false;
    }
    if (NestingDepth() >= kMaxNestingDepth)
    {
        StopAtNestingLimit();
        return false;
    }
    String* name = m_PeekedName;
    ResetPeek();
    Class* read = ReadTypeEntry();
    int32_t id = -1;
    if (code <= 2 && !ReadRaw(id))
        return false;
    type = read;
    PushNode(name, id, type);
    return true;
}

bool BinaryDataReader::SkipToNodeEnd()
{
    for (;;)
    {
        EntryType kind = BinaryDataReader::PeekEntry();
        if (m_PeekedCode == uint8_t(Code::StreamEnd))
        {
            ReportDataEnd();
            return false;
        }
        if (m_PeekedCode == uint8_t(Code::NodeEnd))
            break;
        if (kind == EntryType::ArrayEnd)
        {
            ResetPeek();
            LogError("A stray end of array inside a node was dropped.");
            continue;
        }
        SkipEntry();
    }
    ResetPeek();
    PopNode(nullptr);
    return true;
}

bool BinaryDataReader::EnterArray(int64_t& length)
{
    length = 0;
    if (!AcceptStart(EntryType::ArrayStart))
        return false;
    PushArray();
    ResetPeek();
    if (!ReadRaw(length))
        return false;
    // Every element takes at least a byte, and formatters allocate the length they are given.
    if (length < 0 || length > Remaining())
    {
        LogError("The array length " + std::to_string(length) + " is invalid.");
        length = 0;
        return false;
    }
    return true;
}

bool BinaryDataReader::ExitArray()
{
    for (;;)
    {
        EntryType kind = BinaryDataReader::PeekEntry();
        if (m_PeekedCode == uint8_t(Code::StreamEnd))
        {
            ReportDataEnd();
            return false;
        }
        if (m_PeekedCode == uint8_t(Code::ArrayEnd))
            break;
        if (kind == EntryType::NodeEnd)
        {
            ResetPeek();
            LogError("A stray end of node inside an array was dropped.");
            continue;
        }
        SkipEntry();
    }
    ResetPeek();
    PopArray();
    return true;
}

bool BinaryDataReader::ReadPrimitiveArray(Class* elementType, Array*& array)
{
    array = nullptr;
    const PrimitiveElement* element = FindPrimitiveElement(elementType);
    if (!element)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Only arrays of a primitive element type are read whole.", "elementType"));
    uint8_t code = 0;
    if (!Accept([](uint8_t c) { return c == uint8_t(Code::PrimitiveArray); }, code))
        return false;
    int32_t count = 0, size = 0;
    if (!ReadRaw(count) || !ReadRaw(size))
        return false;
    const int64_t bytes = int64_t(count) * size;
    if (count < 0 || size != element->size || bytes > Remaining())
    {
        RunOut();
        return false;
    }
    const uint8_t* from = m_Buffer->Elements() + m_Position;
    if (elementType == ClassOf<Decimal>())
        for (int32_t i = 0; i < count; ++i)
        {
            Decimal d{};
            std::memcpy(&d, from + int64_t(i) * size, sizeof(Decimal));
            if (!AcceptDecimalImage(d, m_Position + i * size))
            {
                m_Position += int32_t(bytes);
                return false;
            }
        }
    Array* made = NewArray(elementType, count);
    if (elementType == ClassOf<bool>())
        for (int32_t i = 0; i < count; ++i)
            static_cast<bool*>(made->Data())[i] = from[i] != 0;
    else
        std::memcpy(made->Data(), from, size_t(bytes));
    m_Position += int32_t(bytes);
    array = made;
    return true;
}

bool BinaryDataReader::ReadInteger(__int128& value)
{
    value = 0;
    uint8_t code = 0;
    if (!Accept([](uint8_t c) { return c >= 15 && c <= 30; }, code))
        return false;
    auto take = [&](auto raw) {
        bool ok = ReadRaw(raw);
        value = ok ? __int128(raw) : 0;
        return ok;
    };
    switch ((code - 15) / 2)
    {
        case 0: return take(int8_t{});
        case 1: return take(uint8_t{});
        case 2: return take(int16_t{});
        case 3: return take(uint16_t{});
        case 4: return take(int32_t{});
        case 5: return take(uint32_t{});
        case 6: return take(int64_t{});
        default: return take(uint64_t{});
    }
}

bool BinaryDataReader::ReadInt64(int64_t& value)
{
    if (TakeExact(uint8_t(Code::NamedInt64), value))
        return true;
    __int128 wide = 0;
    bool ok = ReadInteger(wide) && wide <= std::numeric_limits<int64_t>::max();
    value = ok ? int64_t(wide) : 0;
    return ok;
}

bool BinaryDataReader::ReadUInt64(uint64_t& value)
{
    __int128 wide = 0;
    bool ok = ReadInteger(wide) && wide >= 0;
    value = ok ? uint64_t(wide) : 0;
    return ok;
}

bool BinaryDataReader::ReadSByte(int8_t& value) { return ReadNarrowed(value); }
bool BinaryDataReader::ReadInt16(int16_t& value) { return ReadNarrowed(value); }
bool BinaryDataReader::ReadInt32(int32_t& value) { return TakeExact(uint8_t(Code::NamedInt32), value) || ReadNarrowed(value); }
bool BinaryDataReader::ReadByte(uint8_t& value) { return ReadNarrowed(value); }
bool BinaryDataReader::ReadUInt16(uint16_t& value) { return ReadNarrowed(value); }
bool BinaryDataReader::ReadUInt32(uint32_t& value) { return ReadNarrowed(value); }

namespace
{
template <class T>
T FromDecimal(const Decimal& d)
{
    if constexpr (std::is_same_v<T, Decimal>)
        return d;
    else
        return T(d.ToDouble());
}

// Out of the decimal range, or not a number, gives 0.
template <class T, class F>
T Convert(F value)
{
    if constexpr (std::is_same_v<T, Decimal>)
    {
        if (!std::isfinite(double(value)) || std::fabs(double(value)) > Decimal::MaxValue().ToDouble())
            return Decimal::Zero();
        try
        {
            return Decimal::FromDouble(double(value));
        }
        catch (const ManagedException&)
        {
            return Decimal::Zero();
        }
    }
    else
        return T(value);
}
} // namespace

template <class T>
bool BinaryDataReader::ReadFloating(T& value)
{
    value = T{};
    BinaryDataReader::PeekEntry();
    if (EntryType(m_PeekedKind) == EntryType::Integer)
    {
        int64_t integer = 0;
        bool ok = ReadInt64(integer);
        if constexpr (std::is_same_v<T, Decimal>)
            value = ok ? Decimal::FromInt64(integer) : Decimal::Zero();
        else
            value = ok ? T(integer) : T(0);
        return ok;
    }
    uint8_t code = 0;
    if (!Accept(&IsFloatCode, code))
        return false;
    if (code <= 32)
    {
        float f = 0;
        bool ok = ReadRaw(f);
        value = ok ? Convert<T>(f) : T{};
        return ok;
    }
    if (code <= 34)
    {
        double d = 0;
        bool ok = ReadRaw(d);
        value = ok ? Convert<T>(d) : T{};
        return ok;
    }
    Decimal d{};
    bool ok = ReadRaw(d) && AcceptDecimalImage(d, m_Position - int32_t(sizeof(Decimal)));
    value = ok ? FromDecimal<T>(d) : T{};
    return ok;
}

bool BinaryDataReader::AcceptDecimalImage(const Decimal& d, int32_t offset)
{
    if (d.Scale() <= Decimal::kMaxScale)
        return true;
    LogError("The decimal at byte " + std::to_string(offset) + " has the scale " + std::to_string(d.Scale()) + ", beyond the " +
             std::to_string(Decimal::kMaxScale) + " a decimal can have.");
    return false;
}

bool BinaryDataReader::ReadSingle(float& value) { return TakeExact(uint8_t(Code::NamedSingle), value) || ReadFloating(value); }
bool BinaryDataReader::ReadDouble(double& value) { return TakeExact(uint8_t(Code::NamedDouble), value) || ReadFloating(value); }
bool BinaryDataReader::ReadDecimal(Decimal& value) { return ReadFloating(value); }

bool BinaryDataReader::ReadBoolean(bool& value)
{
    uint8_t byte = 0;
    if (TakeExact(uint8_t(Code::NamedBoolean), byte))
    {
        value = byte == 1;
        return true;
    }
    value = false;
    uint8_t code = 0;
    if (!Accept([](uint8_t c) { return c == 43 || c == 44; }, code))
        return false;
    bool ok = ReadRaw(byte);
    value = ok && byte == 1;
    return ok;
}

bool BinaryDataReader::ReadChar(char16_t& value)
{
    value = 0;
    uint8_t code = 0;
    if (!Accept([](uint8_t c) { return c >= 37 && c <= 40; }, code))
        return false;
    if (code <= 38)
        return ReadRaw(value);
    String* text = nullptr;
    if (!ReadStringValue(text) || text->Length() == 0)
        return false;
    value = text->Chars()[0];
    return true;
}

bool BinaryDataReader::ReadString(String*& value)
{
    value = nullptr;
    uint8_t code = 0;
    if (!Accept([](uint8_t c) { return c == 39 || c == 40; }, code))
        return false;
    return ReadStringValue(value);
}

bool BinaryDataReader::ReadExternalReferenceByString(String*& id)
{
    id = nullptr;
    uint8_t code = 0;
    if (!Accept([](uint8_t c) { return c == 50 || c == 51; }, code))
        return false;
    return ReadStringValue(id);
}

bool BinaryDataReader::ReadGuid(Guid& value)
{
    value = Guid::Empty();
    uint8_t code = 0;
    return Accept([](uint8_t c) { return c == 41 || c == 42; }, code) && ReadRaw(value);
}

bool BinaryDataReader::ReadExternalReferenceByGuid(Guid& guid)
{
    guid = Guid::Empty();
    uint8_t code = 0;
    return Accept([](uint8_t c) { return c == 13 || c == 14; }, code) && ReadRaw(guid);
}

bool BinaryDataReader::ReadExternalReferenceByIndex(int32_t& index)
{
    index = -1;
    uint8_t code = 0;
    if (!Accept([](uint8_t c) { return c == 11 || c == 12; }, code))
        return false;
    return ReadRaw(index);
}

bool BinaryDataReader::ReadInternalReference(int32_t& id)
{
    id = -1;
    uint8_t code = 0;
    if (!Accept([](uint8_t c) { return c == 9 || c == 10; }, code))
        return false;
    return ReadRaw(id);
}

bool BinaryDataReader::ReadNull()
{
    uint8_t code = 0;
    return Accept([](uint8_t c) { return c == 45 || c == 46; }, code);
}

void BinaryDataReader::PrepareNewSession()
{
    IDataReader::PrepareNewSession();
    ResetPeek();
    m_Types->Clear();
    m_LastTypeId = -1;
    m_LastType = nullptr;
    m_Buffer = m_ReusableBuffer;
    m_Position = 0;
    m_End = 0;
}

void BinaryDataReader::ReadInPlace(ArrayOf<uint8_t>* bytes)
{
    // A non-zero end means filled: FillBuffer, and so the stream, is never asked.
    m_Buffer = bytes;
    m_Position = 0;
    m_End = int32_t(bytes->Length());
}

String* BinaryDataReader::DumpData()
{
    auto* bytes = ArrayOf<uint8_t>::New(m_End);
    std::memcpy(bytes->Elements(), m_Buffer->Elements(), size_t(m_End));
    return String::Concat(NewStringUTF8("Binary data: "), LittleEndianConverter::ToHexString(bytes, true));
}

} // namespace Parvex::Serialization
