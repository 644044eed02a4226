#include "Host/ManagedRuntime/CoreLib/StringBuilder.h"

namespace vexrt
{

namespace
{
[[noreturn]] void RaiseBuilderRange(const char* paramName)
{
    Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Index was out of range. Must be non-negative and less than the size of the collection.", paramName));
}
} // namespace

StringBuilder* StringBuilder::Create(int32_t capacity)
{
    if (capacity < 0)
        RaiseBuilderRange("capacity");
    auto* sb = New<StringBuilder>();
    sb->EnsureCapacity(capacity > 0 ? capacity : 16);
    return sb;
}

StringBuilder* StringBuilder::Create(const String* value)
{
    StringBuilder* sb = Create(value && value->Length() > 16 ? value->Length() : 16);
    return sb->Append(value);
}

void StringBuilder::EnsureCapacity(int32_t capacity)
{
    if (capacity <= get_Capacity())
        return;
    int64_t grown = int64_t(get_Capacity()) * 2;
    if (grown < capacity)
        grown = capacity;
    if (grown > INT32_MAX)
        grown = INT32_MAX;
    auto* chars = ArrayOf<char16_t>::New(int32_t(grown));
    if (m_ChunkChars)
        std::memcpy(chars->Elements(), m_ChunkChars->Elements(), size_t(m_ChunkLength) * sizeof(char16_t));
    m_ChunkChars = chars;
}

void StringBuilder::set_Length(int32_t length)
{
    if (length < 0)
        RaiseBuilderRange("value");
    EnsureCapacity(length);
    if (length > m_ChunkLength)
        std::memset(m_ChunkChars->Elements() + m_ChunkLength, 0, size_t(length - m_ChunkLength) * sizeof(char16_t));
    m_ChunkLength = length;
}

char16_t StringBuilder::get_Chars(int32_t index) const
{
    if (index < 0 || index >= m_ChunkLength)
        RaiseBuilderRange("index");
    return m_ChunkChars->Elements()[index];
}

void StringBuilder::set_Chars(int32_t index, char16_t c)
{
    if (index < 0 || index >= m_ChunkLength)
        RaiseBuilderRange("index");
    m_ChunkChars->Elements()[index] = c;
}

StringBuilder* StringBuilder::Append(const char16_t* chars, int32_t count)
{
    if (count <= 0)
        return this;
    if (int64_t(m_ChunkLength) + count > INT32_MAX)
        Raise<OutOfMemoryException>(nullptr);
    EnsureCapacity(m_ChunkLength + count);
    std::memmove(m_ChunkChars->Elements() + m_ChunkLength, chars, size_t(count) * sizeof(char16_t));
    m_ChunkLength += count;
    return this;
}

StringBuilder* StringBuilder::Append(const String* value)
{
    return value ? Append(value->Chars(), value->Length()) : this;
}

StringBuilder* StringBuilder::Append(const String* value, int32_t start, int32_t count)
{
    if (!value)
    {
        if (start == 0 && count == 0)
            return this;
        RaiseArgumentNull("value");
    }
    if (start < 0 || count < 0 || start > value->Length() - count)
        RaiseBuilderRange("startIndex");
    return Append(value->Chars() + start, count);
}

StringBuilder* StringBuilder::Append(char16_t c)
{
    if (m_ChunkLength == get_Capacity())
        EnsureCapacity(m_ChunkLength + 1);
    m_ChunkChars->Elements()[m_ChunkLength++] = c;
    return this;
}

StringBuilder* StringBuilder::Append(char16_t c, int32_t repeat)
{
    if (repeat < 0)
        RaiseBuilderRange("repeatCount");
    EnsureCapacity(m_ChunkLength + repeat);
    for (int32_t i = 0; i < repeat; ++i)
        m_ChunkChars->Elements()[m_ChunkLength++] = c;
    return this;
}

StringBuilder* StringBuilder::AppendUTF8(const char* text)
{
    return Append(NewStringUTF8(text));
}

StringBuilder* StringBuilder::Append(const FormatArg& value)
{
    TextSink out;
    FormatValue(value, FormatSpec{}, out);
    return Append(out.Data(), int32_t(out.Length()));
}

StringBuilder* StringBuilder::AppendLine()
{
    return Append(u'\n');
}

StringBuilder* StringBuilder::AppendLine(const String* value)
{
    return Append(value)->Append(u'\n');
}

StringBuilder* StringBuilder::AppendFormat(const String* format, const FormatArg* args, int32_t count)
{
    if (!format)
        RaiseArgumentNull("format");
    TextSink out;
    ::vexrt::AppendFormat(out, format->Chars(), format->Length(), args, count);
    return Append(out.Data(), int32_t(out.Length()));
}

StringBuilder* StringBuilder::Insert(int32_t index, const String* value)
{
    if (index < 0 || index > m_ChunkLength)
        RaiseBuilderRange("index");
    if (!value || value->Length() == 0)
        return this;
    int32_t n = value->Length();
    EnsureCapacity(m_ChunkLength + n);
    char16_t* p = m_ChunkChars->Elements();
    std::memmove(p + index + n, p + index, size_t(m_ChunkLength - index) * sizeof(char16_t));
    std::memcpy(p + index, value->Chars(), size_t(n) * sizeof(char16_t));
    m_ChunkLength += n;
    return this;
}

StringBuilder* StringBuilder::Remove(int32_t start, int32_t count)
{
    if (start < 0 || count < 0 || start > m_ChunkLength - count)
        RaiseBuilderRange("startIndex");
    char16_t* p = m_ChunkChars ? m_ChunkChars->Elements() : nullptr;
    if (count)
        std::memmove(p + start, p + start + count, size_t(m_ChunkLength - start - count) * sizeof(char16_t));
    m_ChunkLength -= count;
    return this;
}

StringBuilder* StringBuilder::Replace(char16_t from, char16_t to)
{
    for (int32_t i = 0; i < m_ChunkLength; ++i)
        if (m_ChunkChars->Elements()[i] == from)
            m_ChunkChars->Elements()[i] = to;
    return this;
}

StringBuilder* StringBuilder::Replace(const String* from, const String* to)
{
    if (!from)
        RaiseArgumentNull("oldValue");
    if (from->Length() == 0)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "String cannot be of zero length.", "oldValue"));
    String* replaced = ToString()->Replace(from, to ? to : EmptyString());
    m_ChunkLength = 0;
    return Append(replaced);
}

StringBuilder* StringBuilder::Clear()
{
    m_ChunkLength = 0;
    return this;
}

String* StringBuilder::ToString()
{
    return NewString(m_ChunkChars ? m_ChunkChars->Elements() : nullptr, m_ChunkLength);
}

String* StringBuilder::ToString(int32_t start, int32_t length) const
{
    if (start < 0 || length < 0 || start > m_ChunkLength - length)
        RaiseBuilderRange("startIndex");
    return NewString(m_ChunkChars ? m_ChunkChars->Elements() + start : nullptr, length);
}

} // namespace vexrt
