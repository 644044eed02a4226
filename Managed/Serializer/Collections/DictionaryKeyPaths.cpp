#include "Managed/Serializer/Collections/DictionaryKeyPaths.h"
#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include "Host/ManagedRuntime/CoreLib/Guid.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"
#include "Host/ManagedRuntime/Handles.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Serializer/Collections/StoredTexts.h"
#include "Managed/Serializer/Core/FormatterLocator.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using vexrt::Class;
using vexrt::ClassOf;
using vexrt::Object;
using vexrt::String;
namespace T = StoredTexts;

namespace
{
using Text = std::u16string;

String* MakeString(const Text& t) { return vexrt::NewString(t.data(), int32_t(t.size())); }
Text FromString(const String* s) { return s ? Text(s->Chars(), size_t(s->Length())) : Text(); }
Text Ascii(const std::string& s) { return Text(s.begin(), s.end()); }
std::string Utf8Of(const Text& t) { return Utf8(MakeString(t)); }
std::string Shown(Class* type) { return Utf8(TypeHelpers::FullDisplayName(type)); }
String* Utf8Text(const std::string& s) { return vexrt::NewStringUTF8(s.c_str()); }

[[noreturn]] void RaiseKeyArgument(const std::string& message, const char* parameter)
{
    vexrt::Raise(vexrt::CreateArgumentException(ClassOf<vexrt::ArgumentException>(), message.c_str(), parameter));
}
[[noreturn]] void RaiseInvalidKey(const Text& text) { RaiseKeyArgument("The text \"" + Utf8Of(text) + "\" is not a valid dictionary key.", "text"); }

template <class F>
Text Formatted(F value, const char* format)
{
    vexrt::TextSink out;
    vexrt::Number<F>::FormatTo(value, vexrt::FormatSpec::Of(vexrt::NewStringUTF8(format)), out);
    return FromString(out.ToString());
}

// The shortest of the two usual precisions that reads back to the same value.
template <class F>
Text ReversibleText(F value)
{
    const bool single = std::is_same_v<F, float>;
    Text shortText = Formatted(value, single ? "G7" : "G15");
    F back{};
    if (vexrt::Number<F>::TryParseText(shortText.data(), int32_t(shortText.size()), back) == vexrt::ParseResult::Ok &&
        (std::memcmp(&back, &value, sizeof(F)) == 0 || (back == value && value != 0)))
        return shortText;
    return Formatted(value, single ? "G9" : "G17");
}

template <class N>
N ParseNumber(const Text& digits)
{
    N value{};
    vexrt::ParseResult r = vexrt::Number<N>::TryParseText(digits.data(), int32_t(digits.size()), value);
    if (r != vexrt::ParseResult::Ok)
        vexrt::RaiseParseError(r);
    return value;
}

bool IsSignedInteger(Class* c)
{
    return c == ClassOf<int8_t>() || c == ClassOf<int16_t>() || c == ClassOf<int32_t>() || c == ClassOf<int64_t>();
}
size_t ValueSize(Class* c) { return c->instanceSize - sizeof(Object); }

struct State
{
    std::unordered_map<Class*, bool> supportedCache;
    std::vector<Class*> baseTypes;
    std::vector<std::pair<Class*, Object*>> providersByKeyType; // in the order of registration
    std::map<Text, Object*> providersById;
    std::map<Object*, Text> idsByProvider;
};

Object* Keep(Object* o)
{
    vexrt::NewHandle(o, vexrt::HandleType::Strong);
    return o;
}

Class* TypedProviderInterface()
{
    return vexrt::DescribeOnce(&IKeyPathProviderOfDefinition, &VxDescribeGeneric_IKeyPathProviderOfDefinition);
}

void RegisterProvider(State& s, Class* provider, vexrt::Assembly* module)
{
    std::string moduleName = Utf8(module->GetSimpleName());
    auto report = [&](const std::string& text) {
        VexalEngine::Debug::LogError(Utf8Text("The dictionary key path provider " + Shown(provider) + " registered by " + moduleName +
                                              " " + text));
    };
    if (provider->IsAbstract() && !provider->IsInterface())
        return report("is abstract and is not used.");
    if (provider->IsInterface())
        return report("is an interface and is not used.");
    if (!TypeHelpers::ImplementsOpenGeneric(provider, TypedProviderInterface()))
        return report("does not implement " + Utf8(TypeHelpers::DisplayName(TypedProviderInterface())) + " and is not used.");
    if (provider->IsGenericDefinition())
        return report("is a generic type and is not used.");
    if (!FormatterLocator::IsConstructibleClass(provider))
        return report("has no public constructor without arguments and is not used.");
    auto* args = TypeHelpers::OpenGenericArguments(provider, TypedProviderInterface());
    Class* key = args && args->Length() > 0 ? vexrt::ClassFromTypeObject(args->Elements()[0]) : nullptr;
    if (!key || !key->IsValueType())
        return report("serves the key type " + (key ? Shown(key) : std::string("(none)")) + ", which is no value type, and is not used.");
    for (const auto& [type, existing] : s.providersByKeyType)
        if (type == key)
        {
            VexalEngine::Debug::LogWarning(Utf8Text("The dictionary key path provider " + Shown(provider) + " registered by " + moduleName +
                                                    " is not used: " + Shown(existing->GetClass()) + " is already registered for " +
                                                    Shown(key) + "."));
            return;
        }
    vexrt::Exception* failure = nullptr;
    Object* instance = vexrt::NewObjectWithConstructor(provider, &failure);
    if (failure)
        vexrt::Raise(failure);
    if (!instance || !vexrt::IsSubclassOf(instance->GetClass(), ClassOf<IKeyPathProvider>()))
        vexrt::RaiseInvalidCast();
    String* identifier = IKeyPathProvider::ProviderIdentifier(instance);
    if (!identifier)
        return report("has a null identifier and is not used.");
    if (identifier->Length() == 0)
        return report("has an empty identifier and is not used.");
    Text id = FromString(identifier);
    for (char16_t c : id)
        if (!vexrt::Char::IsLetterOrDigit(c))
            report("has the identifier \"" + Utf8Of(id) + "\", which holds a character other than a letter or a digit.");
    if (auto found = s.providersById.find(id); found != s.providersById.end())
        return report("has the identifier \"" + Utf8Of(id) + "\", which " + Shown(found->second->GetClass()) + " already uses, and is not used.");
    Keep(instance);
    s.providersByKeyType.emplace_back(key, instance);
    s.providersById[id] = instance;
    s.idsByProvider[instance] = id;
}

State& Paths()
{
    static State* state = [] {
        auto* s = new State();
        s->baseTypes = {ClassOf<String>(), ClassOf<char16_t>(), ClassOf<uint8_t>(), ClassOf<int8_t>(), ClassOf<uint16_t>(),
                        ClassOf<int16_t>(), ClassOf<uint32_t>(), ClassOf<int32_t>(), ClassOf<uint64_t>(), ClassOf<int64_t>(),
                        ClassOf<float>(), ClassOf<double>(), ClassOf<vexrt::Decimal>(), ClassOf<vexrt::Guid>()};
        DictionaryKeyPaths::s_TemporaryKeysByObject = TemporaryKeyMap::Create();
        DictionaryKeyPaths::s_ObjectsByTemporaryKey = TemporaryObjectMap::Create();
        for (vexrt::Assembly* module : *vexrt::Assembly::GetLoadedAssemblies())
        {
            if (!module)
                continue;
            for (Object* o : *TypeHelpers::SafeGetAttributes(module, ClassOf<RegisterKeyPathProviderAttribute>(), true))
            {
                Class* provider = vexrt::ClassFromTypeObject(static_cast<RegisterKeyPathProviderAttribute*>(o)->ProviderType);
                if (!provider)
                    continue;
                try
                {
                    RegisterProvider(*s, provider, module);
                }
                catch (const vexrt::ManagedException& e)
                {
                    VexalEngine::Debug::LogException(e.Get());
                    VexalEngine::Debug::LogWarning(Utf8Text("The dictionary key path provider " + Shown(provider) + " registered by " +
                                                            Utf8(module->GetSimpleName()) + " is not used after a " +
                                                            std::string(e.Get()->GetClass()->name) + "."));
                }
            }
        }
        return s;
    }();
    return *state;
}

// The numeric types in the order the texts test them, each with its tag.
enum class NumberKind
{
    Byte,
    SByte,
    UInt16,
    Int16,
    UInt32,
    Int32,
    UInt64,
    Int64,
    Single,
    Double,
    Decimal,
    Guid,
    Enum,
    UInt64Enum,
    None
};
struct NumberTag
{
    NumberKind kind;
    const char16_t* tag;
};
constexpr NumberTag kTags[] = {{NumberKind::Byte, T::kByteTag}, {NumberKind::SByte, T::kSByteTag}, {NumberKind::UInt16, T::kUInt16Tag}, {NumberKind::Int16, T::kInt16Tag}, {NumberKind::UInt32, T::kUInt32Tag}, {NumberKind::Int32, T::kInt32Tag}, {NumberKind::UInt64, T::kUInt64Tag}, {NumberKind::Int64, T::kInt64Tag}, {NumberKind::Single, T::kSingleTag}, {NumberKind::Double, T::kDoubleTag}, {NumberKind::Decimal, T::kDecimalTag}, {NumberKind::Guid, T::kGuidTag}, {NumberKind::Enum, T::kEnumTag}, {NumberKind::UInt64Enum, T::kUInt64EnumTag}};

const char16_t* TagOf(NumberKind kind)
{
    for (const NumberTag& t : kTags)
        if (t.kind == kind)
            return t.tag;
    return u"";
}

NumberKind KindOf(Class* c)
{
    const std::pair<Class*, NumberKind> kinds[] = {
        {ClassOf<uint8_t>(), NumberKind::Byte}, {ClassOf<int8_t>(), NumberKind::SByte}, {ClassOf<uint16_t>(), NumberKind::UInt16}, {ClassOf<int16_t>(), NumberKind::Int16}, {ClassOf<uint32_t>(), NumberKind::UInt32}, {ClassOf<int32_t>(), NumberKind::Int32}, {ClassOf<uint64_t>(), NumberKind::UInt64}, {ClassOf<int64_t>(), NumberKind::Int64}, {ClassOf<float>(), NumberKind::Single}, {ClassOf<double>(), NumberKind::Double}, {ClassOf<vexrt::Decimal>(), NumberKind::Decimal}, {ClassOf<vexrt::Guid>(), NumberKind::Guid}};
    for (const auto& [type, kind] : kinds)
        if (type == c)
            return kind;
    return NumberKind::None;
}

template <class N>
Text IntegerText(Object* key)
{
    if constexpr (std::is_signed_v<N>)
        return Ascii(std::to_string(int64_t(vexrt::UnboxAs<N>(key))));
    else
        return Ascii(std::to_string(uint64_t(vexrt::UnboxAs<N>(key))));
}

Text NumberText(NumberKind kind, Object* key)
{
    switch (kind)
    {
        case NumberKind::Byte: return IntegerText<uint8_t>(key);
        case NumberKind::SByte: return IntegerText<int8_t>(key);
        case NumberKind::UInt16: return IntegerText<uint16_t>(key);
        case NumberKind::Int16: return IntegerText<int16_t>(key);
        case NumberKind::UInt32: return IntegerText<uint32_t>(key);
        case NumberKind::Int32: return IntegerText<int32_t>(key);
        case NumberKind::UInt64: return IntegerText<uint64_t>(key);
        case NumberKind::Int64: return IntegerText<int64_t>(key);
        case NumberKind::Single: return ReversibleText(vexrt::UnboxAs<float>(key));
        case NumberKind::Double: return ReversibleText(vexrt::UnboxAs<double>(key));
        case NumberKind::Decimal: return FromString(vexrt::UnboxAs<vexrt::Decimal>(key).ToString());
        case NumberKind::Guid: return FromString(vexrt::UnboxAs<vexrt::Guid>(key).ToString(vexrt::NewStringUTF8("N")));
        default: return Text();
    }
}

template <class N>
Object* BoxParsed(const Text& digits)
{
    return vexrt::Box(ParseNumber<N>(digits));
}

Object* ParseNumberKey(NumberKind kind, const Text& digits, Class* expected)
{
    switch (kind)
    {
        case NumberKind::Byte: return BoxParsed<uint8_t>(digits);
        case NumberKind::SByte: return BoxParsed<int8_t>(digits);
        case NumberKind::UInt16: return BoxParsed<uint16_t>(digits);
        case NumberKind::Int16: return BoxParsed<int16_t>(digits);
        case NumberKind::UInt32: return BoxParsed<uint32_t>(digits);
        case NumberKind::Int32: return BoxParsed<int32_t>(digits);
        case NumberKind::UInt64: return BoxParsed<uint64_t>(digits);
        case NumberKind::Int64: return BoxParsed<int64_t>(digits);
        case NumberKind::Single: return BoxParsed<float>(digits);
        case NumberKind::Double: return BoxParsed<double>(digits);
        case NumberKind::Decimal: return vexrt::Box(vexrt::Decimal::Parse(MakeString(digits)));
        case NumberKind::Guid: return vexrt::Box(vexrt::Guid::Parse(MakeString(digits)));
        case NumberKind::Enum:
        case NumberKind::UInt64Enum:
        {
            if (!expected || !expected->IsEnum())
                RaiseKeyArgument("The key text \"" + Utf8Of(digits) + "\" is an enumeration value, but the expected key type is no enumeration.",
                                 "expectedType");
            uint64_t bits = kind == NumberKind::Enum ? uint64_t(ParseNumber<int64_t>(digits)) : ParseNumber<uint64_t>(digits);
            return vexrt::BoxValue(expected, &bits); // little-endian: the low bytes are the value at any width
        }
        default: return nullptr;
    }
}

bool IsAllowedPathCharacter(char16_t c)
{
    if (vexrt::Char::IsLetterOrDigit(c))
        return true;
    for (char16_t allowed : u",()\\|-+")
        if (allowed && c == allowed)
            return true;
    return false;
}

bool StartsWith(const Text& text, const char16_t* prefix, size_t at = 0)
{
    Text p(prefix);
    return text.size() >= at + p.size() && text.compare(at, p.size(), p) == 0;
}
} // namespace

bool DictionaryKeyPaths::IsSupportedKeyType(Class* type)
{
    State& s = Paths();
    if (auto found = s.supportedCache.find(type); found != s.supportedCache.end())
        return found->second;
    bool supported = type && (type->IsEnum() || std::find(s.baseTypes.begin(), s.baseTypes.end(), type) != s.baseTypes.end() ||
                              ProviderFor(type) != nullptr);
    s.supportedCache[type] = supported;
    return supported;
}

Object* DictionaryKeyPaths::ProviderFor(Class* keyType)
{
    for (const auto& [type, provider] : Paths().providersByKeyType)
        if (type == keyType)
            return provider;
    return nullptr;
}

std::vector<Class*> DictionaryKeyPaths::PathKeyTypes()
{
    State& s = Paths();
    std::vector<Class*> types = s.baseTypes;
    for (const auto& entry : s.providersByKeyType)
        types.push_back(entry.first);
    return types;
}

String* DictionaryKeyPaths::KeyToPathText(Object* key)
{
    if (!key)
        vexrt::RaiseArgumentNull("key");
    State& s = Paths();
    Class* type = key->GetClass();
    if (!IsSupportedKeyType(type))
    {
        String* known = nullptr;
        if (s_TemporaryKeysByObject->TryGetValue(key, known))
            return known;
        String* text = MakeString(T::kTemporaryKeyMarker + Ascii(std::to_string(s_TemporaryKeyCounter++)) + T::kKeyClose);
        s_TemporaryKeysByObject->Add(key, text);
        s_ObjectsByTemporaryKey->Add(text, key);
        return text;
    }
    if (Object* provider = ProviderFor(type))
    {
        Text text = FromString(IKeyPathProvider::KeyToText(provider, key));
        std::string providerName = Shown(provider->GetClass());
        if (text.empty())
            RaiseKeyArgument("The key path provider " + providerName + " gave the key text \"\", which is empty.", "key");
        for (size_t i = 0; i < text.size(); ++i)
            if (!IsAllowedPathCharacter(text[i]))
                RaiseKeyArgument("The key path provider " + providerName + " gave the key text \"" + Utf8Of(text) + "\", whose character '" +
                                     Utf8Of(Text(1, text[i])) + "' at index " + std::to_string(i) + " is not allowed in a key text.",
                                 "key");
        return MakeString(T::kKeyOpen + Text(T::kProviderMarker) + s.idsByProvider[provider] + T::kProviderSeparator + text + T::kKeyClose);
    }
    if (type->IsEnum())
    {
        Class* base = type->enumBase;
        Text number;
        if (base == ClassOf<uint64_t>())
            number = Ascii(std::to_string(*static_cast<uint64_t*>(vexrt::Unbox(key))));
        else
        {
            int64_t value = 0;
            size_t size = ValueSize(base);
            std::memcpy(&value, vexrt::Unbox(key), size);
            if (IsSignedInteger(base) && size < 8 && (value >> (size * 8 - 1)) & 1)
                value |= int64_t(~uint64_t(0) << (size * 8));
            number = Ascii(std::to_string(value));
        }
        return MakeString(T::kKeyOpen + number + (base == ClassOf<uint64_t>() ? T::kUInt64EnumTag : T::kEnumTag) + T::kKeyClose);
    }
    if (type == ClassOf<String>())
        return MakeString(T::kKeyOpen + Text(u"\"") + FromString(static_cast<String*>(key)) + u"\"" + T::kKeyClose);
    if (type == ClassOf<char16_t>())
        return MakeString(T::kKeyOpen + Text(u"'") + vexrt::UnboxAs<char16_t>(key) + u"'" + T::kKeyClose);
    NumberKind kind = KindOf(type);
    if (kind == NumberKind::None)
        vexrt::Raise<vexrt::NotImplementedException>(("No key text is made for " + Utf8(TypeHelpers::DisplayName(type)) + ".").c_str());
    return MakeString(T::kKeyOpen + NumberText(kind, key) + TagOf(kind) + T::kKeyClose);
}

Object* DictionaryKeyPaths::PathTextToKey(String* pathText, Class* expectedType)
{
    if (!pathText)
        vexrt::RaiseArgumentNull("text");
    State& s = Paths();
    Text text = FromString(pathText);
    size_t n = text.size();
    if (n <= 3 || text[0] != T::kKeyOpen || text[n - 1] != T::kKeyClose)
        RaiseInvalidKey(text);
    if (text[1] == u'"')
    {
        if (text[n - 2] != u'"')
            RaiseInvalidKey(text);
        return MakeString(text.substr(2, n - 4));
    }
    if (text[1] == u'\'')
    {
        if (n != 5 || text[3] != u'\'')
            RaiseInvalidKey(text);
        return vexrt::Box(text[2]);
    }
    if (StartsWith(text, T::kTemporaryKeyMarker))
    {
        Object* key = nullptr;
        if (!s_ObjectsByTemporaryKey || !s_ObjectsByTemporaryKey->TryGetValue(pathText, key))
            RaiseKeyArgument("The temporary key text \"" + Utf8Of(text) + "\" was not made in this run.", "text");
        return key;
    }
    if (!StartsWith(text, T::kProviderMarker, 1))
    {
        Text tag = text.substr(n - 3, 2);
        for (const NumberTag& t : kTags)
            if (tag == t.tag)
                return ParseNumberKey(t.kind, text.substr(1, n - 4), expectedType);
        RaiseInvalidKey(text);
    }
    size_t colon = text.find(T::kProviderSeparator, 4);
    if (colon == Text::npos || colon > n - 3)
        RaiseInvalidKey(text);
    Text id = text.substr(4, colon - 4);
    auto found = s.providersById.find(id);
    if (found == s.providersById.end())
        RaiseKeyArgument("No key path provider is registered under the identifier \"" + Utf8Of(id) + "\" of the key text \"" + Utf8Of(text) + "\".",
                         "text");
    return IKeyPathProvider::TextToKey(found->second, MakeString(text.substr(colon + 1, n - colon - 2)));
}

// ---- Vector providers ----

String* Vector2DictionaryKeyPathProvider::ProviderIdentifier() { return MakeString(T::kVector2Provider); }
String* Vector3DictionaryKeyPathProvider::ProviderIdentifier() { return MakeString(T::kVector3Provider); }
String* Vector4DictionaryKeyPathProvider::ProviderIdentifier() { return MakeString(T::kVector4Provider); }

namespace keypaths
{
String* VectorText(const float* components, int32_t count)
{
    Text text(1, T::kVectorOpen);
    for (int32_t i = 0; i < count; ++i)
    {
        if (i)
            text += T::kVectorSeparator;
        text += ReversibleText(components[i]);
    }
    text += T::kVectorClose;
    for (char16_t& c : text)
        if (c == u'.')
            c = u',';
    return MakeString(text);
}

void ParseVector(String* pathText, float* components, int32_t count)
{
    Text text = FromString(pathText);
    std::vector<size_t> separators;
    size_t from = 0;
    for (int32_t i = 0; i + 1 < count; ++i)
    {
        size_t at = text.find(T::kVectorSeparator, from);
        if (at == Text::npos)
            RaiseKeyArgument("The vector key text \"" + Utf8Of(text) + "\" has fewer than " + std::to_string(count - 1) + " separators.", "text");
        separators.push_back(at);
        from = at + 1;
    }
    if (text.size() < 2)
        RaiseKeyArgument("The vector key text \"" + Utf8Of(text) + "\" is too short.", "text");
    for (int32_t i = 0; i < count; ++i)
    {
        size_t start = i == 0 ? 1 : separators[i - 1] + 1;
        size_t end = i + 1 < count ? separators[i] : text.size() - 1;
        Text piece = end > start ? text.substr(start, end - start) : Text();
        while (!piece.empty() && vexrt::Char::IsWhiteSpace(piece.front()))
            piece.erase(piece.begin());
        while (!piece.empty() && vexrt::Char::IsWhiteSpace(piece.back()))
            piece.pop_back();
        for (char16_t& c : piece)
            if (c == u',')
                c = u'.';
        components[i] = ParseNumber<float>(piece);
    }
}

int32_t CompareVector(const float* a, const float* b, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        bool aNaN = std::isnan(a[i]), bNaN = std::isnan(b[i]);
        if (aNaN && bNaN)
            continue;
        if (aNaN || a[i] < b[i])
            return -1;
        if (bNaN || a[i] > b[i])
            return 1;
    }
    return 0;
}
} // namespace keypaths

// ---- Key orderings ----

KeyOrdering ChooseKeyOrdering(Class* keyType)
{
    if (DictionaryKeyPaths::ProviderFor(keyType))
        return KeyOrdering::Provider;
    Class* comparableOf = vexrt::DescribeOnce(&vexrt::IComparableOfDefinition, &vexrt::VxDescribeGeneric_IComparableOfDefinition);
    if (vexrt::IsSubclassOf(keyType, ClassOf<vexrt::IComparable>()))
        return KeyOrdering::Comparable;
    if (auto* args = TypeHelpers::ImplementsOpenGeneric(keyType, comparableOf) ? TypeHelpers::OpenGenericArguments(keyType, comparableOf) : nullptr)
        for (Object* arg : *args)
            if (vexrt::ClassFromTypeObject(arg) == keyType)
                return KeyOrdering::Comparable;
    if (vexrt::IsSubclassOf(keyType, ClassOf<VexalEngine::Object>()))
        return KeyOrdering::EngineObjectName;
    return KeyOrdering::KeyText;
}

int32_t CompareEngineObjects(Object* x, Object* y)
{
    auto asEngineObject = [](Object* o) {
        if (o && !vexrt::IsSubclassOf(o->GetClass(), ClassOf<VexalEngine::Object>()))
            vexrt::RaiseInvalidCast();
        return static_cast<VexalEngine::Object*>(o);
    };
    VexalEngine::Object* a = asEngineObject(x);
    VexalEngine::Object* b = asEngineObject(y);
    bool aNull = VexalEngine::Object::op_Equality(a, nullptr);
    bool bNull = VexalEngine::Object::op_Equality(b, nullptr);
    if (aNull && bNull)
        return 0;
    if (aNull)
        return 1;
    if (bNull)
        return -1;
    String* bName = b->get_name();
    return bName ? String::Compare(a->get_name(), bName) : 1;
}

int32_t CompareKeyTexts(Object* x, Object* y)
{
    String* a = DictionaryKeyPaths::KeyToPathText(x);
    String* b = DictionaryKeyPaths::KeyToPathText(y);
    return b ? String::Compare(a, b) : 1;
}

} // namespace Parvex::Serialization

#define VX_MEMBERS_RegisterVector2KeyPaths(F, S, M, X) M(".ctor", &RegisterVector2KeyPaths::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
#define VX_MEMBERS_RegisterVector3KeyPaths(F, S, M, X) M(".ctor", &RegisterVector3KeyPaths::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
#define VX_MEMBERS_RegisterVector4KeyPaths(F, S, M, X) M(".ctor", &RegisterVector4KeyPaths::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
#define VX_KEY_PATH_REGISTRATION(Name, Provider) \
    namespace Parvex::Serialization \
    { \
    class Name : public RegisterKeyPathProviderAttribute \
    { \
    public: \
        VX_CLASS(Name, RegisterKeyPathProviderAttribute, "Parvex.Serialization", #Name, kSerializerImage, vexrt::TypeAttr::NotPublic) \
        void Ctor() { ProviderType = vexrt::TypeObjectOf(vexrt::ClassOf<Provider>()); } \
    }; \
    } \
    VX_IMAGE_ATTRIBUTE(Name, Parvex::Serialization::kSerializerImage, Parvex::Serialization::Name)
VX_KEY_PATH_REGISTRATION(RegisterVector2KeyPaths, Vector2DictionaryKeyPathProvider)
VX_KEY_PATH_REGISTRATION(RegisterVector3KeyPaths, Vector3DictionaryKeyPathProvider)
VX_KEY_PATH_REGISTRATION(RegisterVector4KeyPaths, Vector4DictionaryKeyPathProvider)
