#include "Host/ManagedRuntime/CoreLib/Enum.h"
#include <algorithm>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"

namespace vexrt
{

namespace
{
void CheckEnum(const Class* c)
{
    if (!c)
        RaiseArgumentNull("enumType");
    if (!c->IsEnum())
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Type provided must be an Enum.", "enumType"));
}

uint32_t UnderlyingSize(const Class* c)
{
    return c->enumBase ? c->enumBase->instanceSize - uint32_t(sizeof(Object)) : 4;
}

bool IsUnsigned(const Class* c)
{
    uint8_t code = c->enumBase ? c->enumBase->typeCode : uint8_t(ElementType::I4);
    return code == ElementType::U1 || code == ElementType::U2 || code == ElementType::U4 || code == ElementType::U8 || code == ElementType::Char ||
           code == ElementType::Boolean;
}

uint64_t Masked(const Class* c, int64_t v)
{
    uint32_t size = UnderlyingSize(c);
    return size >= 8 ? uint64_t(v) : uint64_t(v) & ((uint64_t(1) << (size * 8)) - 1);
}

// The literal fields, sorted by their value read as unsigned, as the platform lists them.
std::vector<const FieldInfo*> Literals(const Class* c)
{
    std::vector<const FieldInfo*> fields;
    for (uint32_t i = 0; i < c->fieldCount; ++i)
        if (c->fields[i].flags & FieldAttr::Literal)
            fields.push_back(&c->fields[i]);
    std::stable_sort(fields.begin(), fields.end(),
                     [&](const FieldInfo* a, const FieldInfo* b) { return Masked(c, a->constant) < Masked(c, b->constant); });
    return fields;
}

void StoreValue(const Class* c, void* at, int64_t value)
{
    switch (UnderlyingSize(c))
    {
        case 1: *static_cast<uint8_t*>(at) = uint8_t(value); break;
        case 2: *static_cast<uint16_t*>(at) = uint16_t(value); break;
        case 4: *static_cast<uint32_t*>(at) = uint32_t(value); break;
        default: *static_cast<int64_t*>(at) = value; break;
    }
}

bool NameEquals(const char* name, const char16_t* p, int32_t n, bool ignoreCase)
{
    int32_t i = 0;
    for (; name[i] && i < n; ++i)
    {
        char16_t a = char16_t(static_cast<unsigned char>(name[i]));
        char16_t b = p[i];
        if (ignoreCase ? Char::ToUpperInvariant(a) != Char::ToUpperInvariant(b) : a != b)
            return false;
    }
    return !name[i] && i == n;
}

enum class EnumParse
{
    Ok,
    Bad,
    Overflow
};

EnumParse ParseEnum(const Class* c, const String* text, bool ignoreCase, int64_t& value)
{
    value = 0;
    const char16_t* p = text->Chars();
    int32_t n = text->Length();
    int32_t start = 0;
    bool any = false;
    uint64_t bits = 0;
    for (int32_t i = 0; i <= n; ++i)
    {
        if (i < n && p[i] != u',')
            continue;
        const char16_t* part = p + start;
        int32_t length = i - start;
        start = i + 1;
        while (length > 0 && Char::IsWhiteSpace(part[0]))
            ++part, --length;
        while (length > 0 && Char::IsWhiteSpace(part[length - 1]))
            --length;
        if (length == 0)
            return EnumParse::Bad;
        any = true;
        if (Char::IsDigit(part[0]) || part[0] == u'-' || part[0] == u'+')
        {
            uint32_t size = UnderlyingSize(c);
            ParseResult r;
            if (IsUnsigned(c))
            {
                uint64_t v;
                r = ParseUInt64(part, length, size >= 8 ? UINT64_MAX : (uint64_t(1) << (size * 8)) - 1, v);
                bits |= v;
            }
            else
            {
                int64_t v;
                int64_t maximum = size >= 8 ? INT64_MAX : (int64_t(1) << (size * 8 - 1)) - 1;
                r = ParseInt64(part, length, -maximum - 1, maximum, v);
                bits |= uint64_t(v);
            }
            if (r == ParseResult::Overflow)
                return EnumParse::Overflow;
            if (r != ParseResult::Ok)
                return EnumParse::Bad;
            continue;
        }
        const FieldInfo* found = nullptr;
        for (uint32_t k = 0; k < c->fieldCount && !found; ++k)
            if ((c->fields[k].flags & FieldAttr::Literal) && NameEquals(c->fields[k].name, part, length, ignoreCase))
                found = &c->fields[k];
        if (!found)
            return EnumParse::Bad;
        bits |= uint64_t(found->constant);
    }
    if (!any)
        return EnumParse::Bad;
    value = int64_t(bits);
    return EnumParse::Ok;
}
} // namespace

ArrayOf<String*>* Enum::GetNames(Class* enumClass)
{
    CheckEnum(enumClass);
    auto fields = Literals(enumClass);
    auto* names = ArrayOf<String*>::New(int32_t(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i)
        names->Elements()[i] = NewStringUTF8(fields[i]->name);
    return names;
}

Array* Enum::GetValues(Class* enumClass)
{
    CheckEnum(enumClass);
    auto fields = Literals(enumClass);
    Array* values = NewArray(enumClass, int32_t(fields.size()));
    auto* at = static_cast<char*>(values->Data());
    for (size_t i = 0; i < fields.size(); ++i)
        StoreValue(enumClass, at + i * UnderlyingSize(enumClass), fields[i]->constant);
    return values;
}

String* Enum::GetName(Class* enumClass, int64_t value)
{
    CheckEnum(enumClass);
    for (const FieldInfo* f : Literals(enumClass))
        if (Masked(enumClass, f->constant) == Masked(enumClass, value))
            return NewStringUTF8(f->name);
    return nullptr;
}

Class* Enum::GetUnderlyingType(Class* enumClass)
{
    CheckEnum(enumClass);
    return enumClass->enumBase ? enumClass->enumBase : &corlib::Int32;
}

int64_t Enum::Parse(Class* enumClass, const String* text, bool ignoreCase)
{
    CheckEnum(enumClass);
    if (!text)
        RaiseArgumentNull("value");
    int64_t value = 0;
    switch (ParseEnum(enumClass, text, ignoreCase, value))
    {
        case EnumParse::Ok: return value;
        case EnumParse::Overflow: Raise<OverflowException>("Value was either too large or too small for the enum's underlying type.");
        case EnumParse::Bad: break;
    }
    char name[128];
    StringToUTF8(text, name, sizeof(name));
    char message[256];
    std::snprintf(message, sizeof(message), "Requested value '%s' was not found.", name);
    Raise(CreateArgumentException(ClassOf<ArgumentException>(), message, nullptr));
}

bool Enum::TryParse(Class* enumClass, const String* text, bool ignoreCase, int64_t& value)
{
    CheckEnum(enumClass);
    value = 0;
    if (!text)
        return false;
    int64_t parsed = 0;
    if (ParseEnum(enumClass, text, ignoreCase, parsed) != EnumParse::Ok)
        return false;
    value = parsed;
    return true;
}

bool Enum::IsDefined(Class* enumClass, Object* value)
{
    CheckEnum(enumClass);
    if (!value)
        RaiseArgumentNull("value");
    Class* c = value->GetClass();
    if (c == ClassOf<String>())
    {
        auto* s = static_cast<String*>(value);
        for (const FieldInfo* f : Literals(enumClass))
            if (NameEquals(f->name, s->Chars(), s->Length(), false))
                return true;
        return false;
    }
    Class* underlying = GetUnderlyingType(enumClass);
    if (c != enumClass && c != underlying)
    {
        if (c->IsEnum())
            Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Object must be the same type as the enum.", nullptr));
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Enum underlying type and the object must be same type or object.", nullptr));
    }
    return GetName(enumClass, ReadEnumValue(enumClass, Unbox(value))) != nullptr;
}

Object* Enum::ToObject(Class* enumClass, int64_t value)
{
    CheckEnum(enumClass);
    int64_t storage = 0;
    StoreValue(enumClass, &storage, value);
    return BoxValue(enumClass, &storage);
}

String* Enum::Format(Class* enumClass, int64_t value, const String* format)
{
    CheckEnum(enumClass);
    if (!format)
        RaiseArgumentNull("format");
    TextSink out;
    FormatEnum(enumClass, value, FormatSpec::Of(format), out);
    return out.ToString();
}

} // namespace vexrt
