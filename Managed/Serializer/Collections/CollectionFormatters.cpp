#include <string>
#include "Host/ManagedRuntime/CoreLib/Number.h"
#include "Managed/Serializer/Collections/ArrayFormatters.h"
#include "Managed/Serializer/Collections/DictionaryFormatters.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization::collections
{
using vexrt::Class;
using vexrt::String;

String* DimensionLengthsText(vexrt::Array* array)
{
    std::u16string text;
    for (uint32_t d = 0; d < array->Rank(); ++d)
    {
        if (d)
            text += StoredTexts::kDimensionSeparator;
        for (char c : std::to_string(array->GetLength(d)))
            text += char16_t(c);
    }
    return vexrt::NewString(text.data(), int32_t(text.size()));
}

bool ParseDimensionLengths(String* text, uint32_t rank, std::vector<int32_t>& lengths)
{
    lengths.clear();
    if (!text)
        return false;
    const char16_t* chars = text->Chars();
    int32_t n = text->Length();
    int32_t start = 0;
    for (int32_t i = 0; i <= n; ++i)
    {
        if (i < n && chars[i] != StoredTexts::kDimensionSeparator)
            continue;
        int32_t value = 0;
        if (vexrt::Number<int32_t>::TryParseText(chars + start, i - start, value) != vexrt::ParseResult::Ok)
            return false;
        lengths.push_back(value);
        start = i + 1;
    }
    return lengths.size() == rank;
}

String* ComparerEntryName() { return vexrt::NewStringUTF8(StoredTexts::kComparerEntry); }
String* KeyEntryName() { return vexrt::NewStringUTF8(StoredTexts::kKeyEntry); }
String* ValueEntryName() { return vexrt::NewStringUTF8(StoredTexts::kValueEntry); }
bool IsComparerEntry(String* name) { return name && vexrt::StringEquals(name, StoredTexts::kComparerEntry); }

void WarnNullKey(IDataReader* reader, Class* keyType)
{
    DebugOf(reader)->LogWarning(vexrt::NewStringUTF8(("A dictionary pair whose key of type " + Utf8(TypeHelpers::FullDisplayName(keyType)) +
                                                      " read as null is left out.")
                                                         .c_str()));
}

const vexrt::MethodInfo* ComparerConstructor(Class* dictionary, Class* comparer)
{
    for (uint32_t i = 0; i < dictionary->methodCount; ++i)
    {
        const vexrt::MethodInfo& m = dictionary->methods[i];
        if (m.name && std::string(m.name) == ".ctor" && !m.IsStatic() && (m.flags & vexrt::MethodAttr::Public) != 0 && m.paramCount == 1 &&
            m.params[0].klass == comparer)
            return &m;
    }
    return nullptr;
}

vexrt::Object* ConstructWith(Class* type, const vexrt::MethodInfo* constructor, vexrt::Object* argument)
{
    vexrt::Object* made = vexrt::NewObject(type);
    void* args[] = {argument};
    vexrt::Exception* failure = nullptr;
    vexrt::InvokeMethod(constructor, made, args, &failure);
    if (failure)
        vexrt::Raise(failure);
    return made;
}

} // namespace Parvex::Serialization::collections
