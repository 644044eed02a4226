#include <climits>
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Host/ManagedRuntime/Describe.h"

namespace vexrt
{

namespace
{
[[noreturn]] void RaiseOutOfRange(const char* paramName, const char* message)
{
    Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), message, paramName));
}

void CheckRange(const String* s, int32_t start, int32_t length)
{
    if (start < 0 || start > s->Length())
        RaiseOutOfRange("startIndex", "StartIndex cannot be less than zero or greater than the length of the string.");
    if (length < 0 || length > s->Length() - start)
        RaiseOutOfRange("length", "Index and length must refer to a location within the string.");
}

String* Slice(const String* s, int32_t start, int32_t length)
{
    if (start == 0 && length == s->Length())
        return const_cast<String*>(s);
    return NewString(s->Chars() + start, length);
}

bool IsTrimmed(char16_t c, const ArrayOf<char16_t>* chars)
{
    if (!chars || chars->Length() == 0)
        return Char::IsWhiteSpace(c);
    for (uint32_t i = 0; i < chars->Length(); ++i)
        if (chars->Elements()[i] == c)
            return true;
    return false;
}

String* TrimWith(const String* s, const ArrayOf<char16_t>* chars, bool front, bool back)
{
    int32_t start = 0, end = s->Length();
    while (front && start < end && IsTrimmed(s->Chars()[start], chars))
        ++start;
    while (back && end > start && IsTrimmed(s->Chars()[end - 1], chars))
        --end;
    return Slice(s, start, end - start);
}

String* MapCase(const String* s, char16_t (*map)(char16_t))
{
    int32_t n = s->Length();
    int32_t first = 0;
    while (first < n && map(s->Chars()[first]) == s->Chars()[first])
        ++first;
    if (first == n)
        return const_cast<String*>(s);
    String* out = NewString(s->Chars(), n);
    for (int32_t i = first; i < n; ++i)
        out->Chars()[i] = map(out->Chars()[i]);
    return out;
}

// Splits on separators of `width` units found by `match`; the pieces go to a managed array.
template <class Match>
ArrayOf<String*>* SplitBy(const String* s, String::SplitOptions options, Match match)
{
    bool removeEmpty = (options & String::RemoveEmptyEntries) != 0;
    int32_t n = s->Length();
    int32_t pieces = 0;
    for (int32_t i = 0, start = 0; i <= n;)
    {
        int32_t width = i < n ? match(i) : 1;
        if (i == n || width > 0)
        {
            if (!removeEmpty || i > start)
                ++pieces;
            i += width;
            start = i;
        }
        else
            ++i;
    }
    auto* result = ArrayOf<String*>::New(pieces);
    int32_t k = 0;
    for (int32_t i = 0, start = 0; i <= n;)
    {
        int32_t width = i < n ? match(i) : 1;
        if (i == n || width > 0)
        {
            if (!removeEmpty || i > start)
                result->Elements()[k++] = Slice(s, start, i - start);
            i += width;
            start = i;
        }
        else
            ++i;
    }
    return result;
}
} // namespace

bool String::Equals(Object* other)
{
    if (other == this)
        return true;
    return other && other->GetClass() == GetClass() && Equals(this, static_cast<String*>(other));
}

int32_t String::GetHashCode()
{
    // FNV-1a over pairs of units: stable across runs, which saved orderings may rely on.
    uint32_t h = 2166136261u;
    const char16_t* p = Chars();
    int32_t n = Length(), i = 0;
    for (; i + 1 < n; i += 2)
        h = (h ^ (uint32_t(p[i]) | (uint32_t(p[i + 1]) << 16))) * 16777619u;
    if (i < n)
        h = (h ^ p[i]) * 16777619u;
    return int32_t(h ^ (h >> 15));
}

bool String::Equals(const String* a, const String* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->Length() != b->Length())
        return false;
    return std::memcmp(a->Chars(), b->Chars(), size_t(a->Length()) * sizeof(char16_t)) == 0;
}

bool String::EqualsIgnoreCase(const String* a, const String* b)
{
    return Compare(a, b, true) == 0 && (a != nullptr) == (b != nullptr);
}

int32_t String::CompareOrdinal(const String* a, const String* b)
{
    if (a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    int32_t n = a->Length() < b->Length() ? a->Length() : b->Length();
    for (int32_t i = 0; i < n; ++i)
        if (a->Chars()[i] != b->Chars()[i])
            return int32_t(a->Chars()[i]) - int32_t(b->Chars()[i]);
    return a->Length() - b->Length();
}

int32_t String::Compare(const String* a, const String* b, bool ignoreCase)
{
    if (!ignoreCase || !a || !b)
        return CompareOrdinal(a, b);
    int32_t n = a->Length() < b->Length() ? a->Length() : b->Length();
    for (int32_t i = 0; i < n; ++i)
    {
        char16_t x = Char::ToUpperInvariant(a->Chars()[i]), y = Char::ToUpperInvariant(b->Chars()[i]);
        if (x != y)
            return int32_t(x) - int32_t(y);
    }
    return a->Length() - b->Length();
}

bool String::IsNullOrWhiteSpace(const String* s)
{
    if (!s)
        return true;
    for (int32_t i = 0; i < s->Length(); ++i)
        if (!Char::IsWhiteSpace(s->Chars()[i]))
            return false;
    return true;
}

String* String::Concat(const String* a, const String* b)
{
    return Concat(a, b, nullptr);
}

String* String::Concat(const String* a, const String* b, const String* c)
{
    int64_t total = int64_t(a ? a->Length() : 0) + (b ? b->Length() : 0) + (c ? c->Length() : 0);
    if (total > INT32_MAX)
        Raise<OutOfMemoryException>(nullptr);
    String* out = NewString(int32_t(total));
    char16_t* p = out->Chars();
    for (const String* part : {a, b, c})
        if (part)
        {
            std::memcpy(p, part->Chars(), size_t(part->Length()) * sizeof(char16_t));
            p += part->Length();
        }
    return out;
}

String* String::Concat(ArrayOf<String*>* parts)
{
    return Join(nullptr, parts);
}

String* String::Join(const String* separator, ArrayOf<String*>* values)
{
    if (!values)
        RaiseArgumentNull("value");
    TextSink out;
    for (uint32_t i = 0; i < values->Length(); ++i)
    {
        if (i)
            out.Append(separator);
        out.Append(values->Elements()[i]);
    }
    return out.ToString();
}

char16_t String::get_Chars(int32_t index) const
{
    if (index < 0 || index >= Length())
        RaiseIndexOutOfRange();
    return Chars()[index];
}

int32_t String::IndexOf(char16_t c, int32_t start) const
{
    if (start < 0 || start > Length())
        RaiseOutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    for (int32_t i = start; i < Length(); ++i)
        if (Chars()[i] == c)
            return i;
    return -1;
}

int32_t String::IndexOf(const String* value, int32_t start) const
{
    if (!value)
        RaiseArgumentNull("value");
    if (start < 0 || start > Length())
        RaiseOutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    int32_t n = value->Length();
    if (n == 0)
        return start;
    for (int32_t i = start; i + n <= Length(); ++i)
        if (Chars()[i] == value->Chars()[0] && std::memcmp(Chars() + i, value->Chars(), size_t(n) * sizeof(char16_t)) == 0)
            return i;
    return -1;
}

int32_t String::IndexOfAny(const ArrayOf<char16_t>* any, int32_t start) const
{
    if (!any)
        RaiseArgumentNull("anyOf");
    if (start < 0 || start > Length())
        RaiseOutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    for (int32_t i = start; i < Length(); ++i)
        for (uint32_t k = 0; k < any->Length(); ++k)
            if (Chars()[i] == any->Elements()[k])
                return i;
    return -1;
}

int32_t String::LastIndexOf(char16_t c) const
{
    for (int32_t i = Length(); i-- > 0;)
        if (Chars()[i] == c)
            return i;
    return -1;
}

int32_t String::LastIndexOf(const String* value) const
{
    if (!value)
        RaiseArgumentNull("value");
    int32_t n = value->Length();
    for (int32_t i = Length() - n; i >= 0; --i)
        if (std::memcmp(Chars() + i, value->Chars(), size_t(n) * sizeof(char16_t)) == 0)
            return i;
    return -1;
}

bool String::StartsWith(const String* value) const
{
    if (!value)
        RaiseArgumentNull("value");
    return value->Length() <= Length() && std::memcmp(Chars(), value->Chars(), size_t(value->Length()) * sizeof(char16_t)) == 0;
}

bool String::EndsWith(const String* value) const
{
    if (!value)
        RaiseArgumentNull("value");
    int32_t at = Length() - value->Length();
    return at >= 0 && std::memcmp(Chars() + at, value->Chars(), size_t(value->Length()) * sizeof(char16_t)) == 0;
}

String* String::Substring(int32_t start) const
{
    if (start < 0 || start > Length())
        RaiseOutOfRange("startIndex", "StartIndex cannot be less than zero or greater than the length of the string.");
    return Slice(this, start, Length() - start);
}

String* String::Substring(int32_t start, int32_t length) const
{
    CheckRange(this, start, length);
    return Slice(this, start, length);
}

ArrayOf<String*>* String::Split(char16_t separator, SplitOptions options) const
{
    return SplitBy(this, options, [&](int32_t i) { return Chars()[i] == separator ? 1 : 0; });
}

ArrayOf<String*>* String::Split(const ArrayOf<char16_t>* separators, SplitOptions options) const
{
    return SplitBy(this, options, [&](int32_t i) { return IsTrimmed(Chars()[i], separators) ? 1 : 0; });
}

ArrayOf<String*>* String::Split(const String* separator, SplitOptions options) const
{
    if (!separator || separator->Length() == 0)
        return Split(static_cast<const ArrayOf<char16_t>*>(nullptr), options);
    int32_t n = separator->Length();
    return SplitBy(this, options, [&](int32_t i) {
        return i + n <= Length() && std::memcmp(Chars() + i, separator->Chars(), size_t(n) * sizeof(char16_t)) == 0 ? n : 0;
    });
}

String* String::Trim() const { return TrimWith(this, nullptr, true, true); }
String* String::TrimStart() const { return TrimWith(this, nullptr, true, false); }
String* String::TrimEnd() const { return TrimWith(this, nullptr, false, true); }
String* String::Trim(const ArrayOf<char16_t>* chars) const { return TrimWith(this, chars, true, true); }
String* String::ToUpperInvariant() const { return MapCase(this, &Char::ToUpperInvariant); }
String* String::ToLowerInvariant() const { return MapCase(this, &Char::ToLowerInvariant); }

String* String::Replace(char16_t from, char16_t to) const
{
    if (IndexOf(from) < 0)
        return const_cast<String*>(this);
    String* out = NewString(Chars(), Length());
    for (int32_t i = 0; i < Length(); ++i)
        if (out->Chars()[i] == from)
            out->Chars()[i] = to;
    return out;
}

String* String::Replace(const String* from, const String* to) const
{
    if (!from)
        RaiseArgumentNull("oldValue");
    if (from->Length() == 0)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "String cannot be of zero length.", "oldValue"));
    int32_t at = IndexOf(from);
    if (at < 0)
        return const_cast<String*>(this);
    TextSink out;
    int32_t start = 0;
    while (at >= 0)
    {
        out.Append(Chars() + start, size_t(at - start));
        out.Append(to);
        start = at + from->Length();
        at = IndexOf(from, start);
    }
    out.Append(Chars() + start, size_t(Length() - start));
    return out.ToString();
}

String* String::Insert(int32_t index, const String* value) const
{
    if (!value)
        RaiseArgumentNull("value");
    if (index < 0 || index > Length())
        RaiseOutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    TextSink out;
    out.Append(Chars(), size_t(index));
    out.Append(value);
    out.Append(Chars() + index, size_t(Length() - index));
    return out.ToString();
}

String* String::Remove(int32_t start) const
{
    if (start < 0 || start > Length())
        RaiseOutOfRange("startIndex", "startIndex must be less than length of string.");
    return Slice(this, 0, start);
}

String* String::Remove(int32_t start, int32_t count) const
{
    CheckRange(this, start, count);
    TextSink out;
    out.Append(Chars(), size_t(start));
    out.Append(Chars() + start + count, size_t(Length() - start - count));
    return out.ToString();
}

String* String::PadLeft(int32_t width, char16_t pad) const
{
    if (width < 0)
        RaiseOutOfRange("totalWidth", "Non-negative number required.");
    if (width <= Length())
        return const_cast<String*>(this);
    TextSink out;
    out.Repeat(pad, width - Length());
    out.Append(this);
    return out.ToString();
}

String* String::PadRight(int32_t width, char16_t pad) const
{
    if (width < 0)
        RaiseOutOfRange("totalWidth", "Non-negative number required.");
    if (width <= Length())
        return const_cast<String*>(this);
    TextSink out;
    out.Append(this);
    out.Repeat(pad, width - Length());
    return out.ToString();
}

ArrayOf<char16_t>* String::ToCharArray() const
{
    auto* a = ArrayOf<char16_t>::New(Length());
    std::memcpy(a->Elements(), Chars(), size_t(Length()) * sizeof(char16_t));
    return a;
}

void MarkFlagsEnum(Class* enumClass)
{
    if (enumClass && !HasAttribute(enumClass, ClassOf<FlagsAttribute>()))
    {
        ClassBuilder b(enumClass);
        b.AddAttribute(ClassOf<FlagsAttribute>());
    }
}

} // namespace vexrt
