#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include "Host/ManagedRuntime/CoreLib/GenericInterfaces.h"
#include "Host/ManagedRuntime/CoreLib/Nullable.h"
#include "Host/ManagedRuntime/CoreLib/StringBuilder.h"
#include "Managed/Serializer/Utilities/TypeHelpersState.h"

namespace Parvex::Serialization
{
using namespace vexrt;

namespace
{
// The fixed texts of names.
constexpr const char* kNameSeparator = ".";
constexpr const char* kArraySuffix = "[]";
constexpr const char* kMultiArraySuffix = "[,]";
constexpr const char* kNullableSuffix = "?";
constexpr const char* kByRefPrefix = "ref ";
constexpr char16_t kArityMarker = u'`';
constexpr const char* kListSeparator = ", ";

constexpr const char* kReservedWords[] = {
    "abstract", "as", "base", "bool", "break", "byte", "case", "catch", "char", "checked", "class", "const", "continue", "decimal",
    "default", "delegate", "do", "double", "else", "enum", "event", "explicit", "extern", "false", "finally", "fixed", "float", "for",
    "foreach", "goto", "if", "implicit", "in", "int", "interface", "internal", "is", "lock", "long", "namespace", "new", "null",
    "object", "operator", "out", "override", "params", "private", "protected", "public", "readonly", "ref", "return", "sbyte",
    "sealed", "short", "sizeof", "stackalloc", "static", "string", "struct", "switch", "this", "throw", "true", "try", "typeof",
    "uint", "ulong", "unchecked", "unsafe", "ushort", "using", "virtual", "void", "volatile", "while", "add", "alias", "ascending",
    "async", "await", "by", "descending", "dynamic", "equals", "from", "get", "global", "group", "into", "join", "let", "nameof",
    "on", "orderby", "partial", "remove", "select", "set", "value", "var", "when", "where", "yield", "unmanaged", "notnull", "record",
    "init", "with", "and", "or", "not", "nint", "nuint", "managed", "required", "__arglist", "__makeref",
    "__reftype", "__refvalue"};
static_assert(sizeof kReservedWords / sizeof kReservedWords[0] == 121);

// Simple names of the built-in types and their short aliases, with their array and nullable
// forms (the simple name of a closed form is looked up as it stands).
constexpr const char* kAliases[][2] = {
    {"Boolean", "bool"}, {"Byte", "byte"}, {"SByte", "sbyte"}, {"Char", "char"}, {"Decimal", "decimal"}, {"Double", "double"}, {"Single", "float"}, {"Int32", "int"}, {"UInt32", "uint"}, {"Int64", "long"}, {"UInt64", "ulong"}, {"Int16", "short"}, {"UInt16", "ushort"}, {"Object", "object"}, {"String", "string"}, {"Void", "void"}, {"Boolean[]", "bool[]"}, {"Byte[]", "byte[]"}, {"SByte[]", "sbyte[]"}, {"Char[]", "char[]"}, {"Decimal[]", "decimal[]"}, {"Double[]", "double[]"}, {"Single[]", "float[]"}, {"Int32[]", "int[]"}, {"UInt32[]", "uint[]"}, {"Int64[]", "long[]"}, {"UInt64[]", "ulong[]"}, {"Int16[]", "short[]"}, {"UInt16[]", "ushort[]"}, {"Object[]", "object[]"}, {"String[]", "string[]"}, {"Boolean?", "bool?"}, {"Byte?", "byte?"}, {"SByte?", "sbyte?"}, {"Char?", "char?"}, {"Decimal?", "decimal?"}, {"Double?", "double?"}, {"Single?", "float?"}, {"Int32?", "int?"}, {"UInt32?", "uint?"}, {"Int64?", "long?"}, {"UInt64?", "ulong?"}};
static_assert(sizeof kAliases / sizeof kAliases[0] == 42);

std::u16string U16(const char* utf8)
{
    String* s = NewStringUTF8(utf8);
    return std::u16string(s->Chars(), size_t(s->Length()));
}

void FillConversionTables(detail::TypeHelpersState& s)
{
    Class *i8 = ClassOf<int8_t>(), *u8 = ClassOf<uint8_t>(), *i16 = ClassOf<int16_t>(), *u16 = ClassOf<uint16_t>(), *i32 = ClassOf<int32_t>(),
          *u32 = ClassOf<uint32_t>(), *i64 = ClassOf<int64_t>(), *u64 = ClassOf<uint64_t>(), *ch = ClassOf<char16_t>(), *r4 = ClassOf<float>(),
          *r8 = ClassOf<double>(), *dec = ClassOf<Decimal>(), *b = ClassOf<bool>(), *ni = &corlib::IntPtr, *nu = &corlib::UIntPtr,
          *ptr = s.untypedPointer;
    s.implicitConversions = {
        {i64, {r4, r8, dec}},
        {i32, {i64, r4, r8, dec}},
        {i16, {i32, i64, r4, r8, dec}},
        {i8, {i16, i32, i64, r4, r8, dec}},
        {u64, {r4, r8, dec}},
        {u32, {i64, u64, r4, r8, dec}},
        {u16, {i32, u32, i64, u64, r4, r8, dec}},
        {u8, {i16, u16, i32, u32, i64, u64, r4, r8, dec}},
        {ch, {u16, i32, u32, i64, u64, r4, r8, dec}},
        {b, {}},
        {dec, {}},
        {r4, {r8}},
        {r8, {}},
        {ni, {}},
        {nu, {}},
        {ptr, {}},
    };
    s.explicitCastable = {i8, u8, i16, u16, i32, u32, i64, u64, ch, r4, r8, dec, ni, nu};
}
} // namespace

namespace detail
{
TypeHelpersState& State()
{
    static TypeHelpersState* state = [] {
        auto* s = new TypeHelpersState();
        s->listInterface = DescribeOnce(&IListOfDefinition, &VxDescribeGeneric_IListOfDefinition);
        s->collectionInterface = DescribeOnce(&ICollectionOfDefinition, &VxDescribeGeneric_ICollectionOfDefinition);
        TypeHelpers::s_CastDelegates = TypeHelpers::CacheOfCasts::Create();
        TypeHelpers::s_TypedCasts = TypeHelpers::CacheOfCasts::Create();
        for (const char* word : kReservedWords)
            s->reservedWords.insert(U16(word));
        for (const auto& pair : kAliases)
            s->aliases.emplace(pair[0], pair[1]);
        TypeHelpers::s_DisplayNames = TypeHelpers::CacheOfNames::Create();
        s->untypedPointer = PointerClassOf(ClassOf<void>());
        FillConversionTables(*s);
        return s;
    }();
    return *state;
}
} // namespace detail

// ---- Shared tests and helpers ----
bool IsPrimitiveType(const Class* type) { return type && (type->kind & kKindPrimitive) && type != &corlib::Void; }
bool IsInterfaceType(const Class* type) { return type && (type->kind & kKindInterface); }
bool IsConstructedFrom(const Class* type, const Class* definition)
{
    return type && definition && type->IsGenericInstance() && type->genericDefinition == definition;
}

Class* TypeArg(ArrayOf<Object*>* types, int32_t index)
{
    if (index < 0 || uint32_t(index) >= types->Length())
        Raise<IndexOutOfRangeException>("Index was outside the bounds of the array.");
    return ClassFromTypeObject(types->Elements()[index]);
}

ArrayOf<Object*>* TypeObjects(Class* const* classes, uint32_t count)
{
    auto* result = ArrayOf<Object*>::New(int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
        result->Elements()[i] = TypeObjectOf(classes[i]);
    return result;
}

std::string Utf8(const String* text)
{
    if (!text)
        return "";
    std::string out(StringToUTF8(text, nullptr, 0), '\0');
    StringToUTF8(text, out.data(), out.size() + 1);
    return out;
}

void RaiseArgument(const std::string& message, const char* paramName)
{
    Raise(CreateArgumentException(ClassOf<ArgumentException>(), message.c_str(), paramName));
}

void RaiseNotSupported(const std::string& message) { Raise<NotSupportedException>(message.c_str()); }

void RaiseDuplicatePair(Object* dictionary)
{
    RaiseArgument("A pair with these two keys is already present in the " + Utf8(TypeHelpers::DisplayName(dictionary->GetClass())) + ".");
}

// ---- Names ----
namespace
{
void CheckType(Class* type, const char* paramName = "type")
{
    if (!type)
        RaiseArgumentNull(paramName);
}

bool IsNested(const Class* type) { return type->declaringType && !type->IsGenericParameter(); }

String* Join(std::initializer_list<String*> parts)
{
    auto* sb = StringBuilder::Create();
    for (String* p : parts)
        sb->Append(p);
    return sb->ToString();
}

String* Text(const char* utf8) { return NewStringUTF8(utf8); }
} // namespace

String* TypeHelpers::DisplayName(Class* type)
{
    CheckType(type);
    if (IsNested(type))
        return Join({DisplayName(type->declaringType), Text(kNameSeparator), CachedDisplayName(type)});
    return CachedDisplayName(type);
}

String* TypeHelpers::FullDisplayName(Class* type)
{
    CheckType(type);
    if (IsNested(type))
        return Join({FullDisplayName(type->declaringType), Text(kNameSeparator), CachedDisplayName(type)});
    String* ns = Type::Namespace(type);
    if (!ns)
        return CachedDisplayName(type);
    return Join({ns, Text(kNameSeparator), CachedDisplayName(type)});
}

String* TypeHelpers::CachedDisplayName(Class* type)
{
    CheckType(type);
    detail::TypeHelpersState& s = detail::State();
    std::lock_guard<std::recursive_mutex> lock(s.displayNameLock);
    Object* key = TypeObjectOf(type);
    String* name = nullptr;
    if (s_DisplayNames->TryGetValue(key, name))
        return name;
    name = BuildDisplayName(type); // may name other types: the lock is re-entrant
    s_DisplayNames->set_Item(key, name);
    return name;
}

String* TypeHelpers::BuildDisplayName(Class* type)
{
    CheckType(type);
    if (type->IsArray())
        return Join({DisplayName(type->elementClass), Text(type->arrayRank > 1 ? kMultiArraySuffix : kArraySuffix)});
    Class* nullable = DescribeOnce(&NullableDefinition, &VxDescribeGeneric_NullableDefinition);
    if ((type == nullable || IsConstructedFrom(type, nullable)) && type->genericArgCount > 0)
        return Join({DisplayName(type->genericArgs[0]), Text(kNullableSuffix)});
    if (type->IsByRef())
        return Join({Text(kByRefPrefix), DisplayName(type->elementClass)});
    if ((type->IsGenericInstance() || type->IsGenericDefinition()) && !type->IsGenericParameter())
    {
        String* simple = Text(type->name);
        int32_t tick = simple->IndexOf(kArityMarker);
        auto* sb = StringBuilder::Create();
        sb->Append(tick >= 0 ? simple->Substring(0, tick) : simple);
        sb->Append(u'<');
        for (uint32_t i = 0; i < type->genericArgCount; ++i)
        {
            if (i)
                sb->AppendUTF8(kListSeparator);
            sb->Append(DisplayName(type->genericArgs[i]));
        }
        sb->Append(u'>');
        return sb->ToString();
    }
    return AliasedName(type);
}

String* TypeHelpers::AliasedName(Class* type)
{
    CheckType(type);
    const detail::TypeHelpersState& s = detail::State();
    auto it = s.aliases.find(type->name ? type->name : "");
    return Text(it != s.aliases.end() ? it->second.c_str() : type->name);
}

namespace
{
String* AsIdentifier(String* name)
{
    String* replaced = name->Replace(u'<', u'_')->Replace(u'>', u'_');
    int32_t end = replaced->Length();
    while (end > 0 && replaced->Chars()[end - 1] == u'_')
        --end;
    return replaced->Substring(0, end);
}
} // namespace

String* TypeHelpers::IdentifierDisplayName(Class* type) { return AsIdentifier(DisplayName(type)); }
String* TypeHelpers::IdentifierFullDisplayName(Class* type) { return AsIdentifier(FullDisplayName(type)); }

String* TypeHelpers::ConstraintClauses(Class* definition, bool fullNames)
{
    CheckType(definition);
    if (!definition->IsGenericDefinition())
        RaiseArgument("The type " + Utf8(DisplayName(definition)) + " is not a generic type definition.");
    auto* sb = StringBuilder::Create();
    for (uint32_t i = 0; i < definition->genericArgCount; ++i)
    {
        if (i)
            sb->Append(u' ');
        sb->Append(ParameterConstraintClause(definition->genericArgs[i], fullNames));
    }
    return sb->ToString();
}

String* TypeHelpers::ParameterConstraintClause(Class* parameter, bool fullNames)
{
    CheckType(parameter, "genericParameter");
    if (!parameter->IsGenericParameter())
        RaiseArgument("The type " + Utf8(DisplayName(parameter)) + " is not a generic parameter.");
    auto* sb = StringBuilder::Create();
    bool any = false;
    auto item = [&](const char* first, const char* later, String* name) {
        if (!any)
        {
            sb->AppendUTF8("where ");
            sb->AppendUTF8(parameter->name);
            sb->AppendUTF8(" : ");
        }
        sb->AppendUTF8(any ? later : first);
        if (name)
            sb->Append(name);
        any = true;
    };
    uint16_t flags = parameter->genericParamFlags;
    if (flags & GenericParamAttr::NotNullableValueTypeConstraint)
        item("struct", ", struct", nullptr);
    else if (flags & GenericParamAttr::ReferenceTypeConstraint)
        item("class", ", class", nullptr);
    if (flags & GenericParamAttr::DefaultConstructorConstraint)
        item("new()", ", new()", nullptr);
    for (uint32_t i = 0; i < parameter->constraintCount; ++i)
    {
        Class* c = parameter->constraints[i];
        item("", kListSeparator, fullNames ? FullDisplayName(c) : DisplayName(c));
    }
    return sb->ToString();
}

// ---- Identifiers ----
bool TypeHelpers::IsIdentifierStartChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'@' || c == u'_' || Char::IsLetter(c);
}

bool TypeHelpers::IsIdentifierPartChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (c >= u'0' && c <= u'9') || Char::IsLetter(c);
}

bool TypeHelpers::IsValidIdentifier(const String* text)
{
    if (String::IsNullOrEmpty(text))
        return false;
    if (text->IndexOf(u'.') >= 0)
    {
        for (String* part : *text->Split(u'.'))
            if (!IsValidIdentifier(part))
                return false;
        return true;
    }
    if (detail::State().reservedWords.count(std::u16string(text->Chars(), size_t(text->Length()))))
        return false;
    if (!IsIdentifierStartChar(text->Chars()[0]))
        return false;
    for (int32_t i = 1; i < text->Length(); ++i)
        if (!IsIdentifierPartChar(text->Chars()[i]))
            return false;
    return true;
}

Class* TypeHelpers::UntypedPointerType() { return detail::State().untypedPointer; }

} // namespace Parvex::Serialization
