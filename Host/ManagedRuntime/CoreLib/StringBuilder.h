// A mutable UTF-16 text buffer in collected memory (System.Text.StringBuilder).
#pragma once
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace vexrt
{

#define VX_MEMBERS_StringBuilder(F, S, M, X) \
    F(ArrayOf<char16_t>*, m_ChunkChars, FieldAttr::Private) \
    F(int32_t, m_ChunkLength, FieldAttr::Private) \
    M(".ctor", &StringBuilder::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_Length", &StringBuilder::get_Length, MethodAttr::Public | MethodAttr::SpecialName)
class StringBuilder : public Object
{
    VX_CLASS(StringBuilder, Object, "System.Text", "StringBuilder", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable)
    static StringBuilder* Create(int32_t capacity = 16);
    static StringBuilder* Create(const String* value);
    void Ctor() { EnsureCapacity(16); }

    int32_t get_Length() const { return m_ChunkLength; }
    void set_Length(int32_t length); // longer pads with NULs
    int32_t get_Capacity() const { return m_ChunkChars ? int32_t(m_ChunkChars->Length()) : 0; }
    char16_t get_Chars(int32_t index) const;
    void set_Chars(int32_t index, char16_t c);

    StringBuilder* Append(const String* value);
    StringBuilder* Append(char16_t c);
    StringBuilder* Append(char16_t c, int32_t repeat);
    StringBuilder* Append(const char16_t* chars, int32_t count);
    StringBuilder* Append(const String* value, int32_t start, int32_t count);
    StringBuilder* AppendUTF8(const char* text);
    // Numbers, booleans and objects as their invariant texts.
    StringBuilder* Append(const FormatArg& value);
    StringBuilder* AppendLine();
    StringBuilder* AppendLine(const String* value);
    StringBuilder* AppendFormat(const String* format, const FormatArg* args, int32_t count);
    template <class... A>
    StringBuilder* AppendFormat(const String* format, const A&... args)
    {
        const FormatArg list[] = {FormatArg(args)..., FormatArg()};
        return AppendFormat(format, list, int32_t(sizeof...(A)));
    }
    StringBuilder* Insert(int32_t index, const String* value);
    StringBuilder* Remove(int32_t start, int32_t count);
    StringBuilder* Replace(const String* from, const String* to);
    StringBuilder* Replace(char16_t from, char16_t to);
    StringBuilder* Clear();
    String* ToString() override;
    String* ToString(int32_t start, int32_t length) const;
    void EnsureCapacity(int32_t capacity);
};

} // namespace vexrt
