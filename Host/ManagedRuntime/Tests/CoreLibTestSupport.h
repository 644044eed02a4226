// Small helpers the core-library tests share: managed strings from and to UTF-8, byte arrays,
// and the class of the managed exception a call raises.
#pragma once
#include <cstring>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/Exceptions.h"
#include "Host/ManagedRuntime/Runtime.h"

namespace corelibtest
{

inline vexrt::String* S(const char* utf8)
{
    return vexrt::NewStringUTF8(utf8);
}

inline std::string U(const vexrt::String* s)
{
    if (!s)
        return "<null>";
    std::string out(vexrt::StringToUTF8(s, nullptr, 0), '\0');
    vexrt::StringToUTF8(s, out.data(), out.size() + 1);
    return out;
}

// Byte arrays from and to vectors.
inline vexrt::ArrayOf<uint8_t>* Bytes(std::vector<uint8_t> bytes)
{
    auto* a = vexrt::ArrayOf<uint8_t>::New(int32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(a->Elements(), bytes.data(), bytes.size());
    return a;
}

inline std::vector<uint8_t> Of(const vexrt::ArrayOf<uint8_t>* a)
{
    return std::vector<uint8_t>(a->Elements(), a->Elements() + a->Length());
}

// The managed exception class a call raises, or "" when it returns.
template <class Fn>
std::string RaisedBy(Fn fn)
{
    try
    {
        fn();
    }
    catch (const vexrt::ManagedException& e)
    {
        return e.Get()->GetClass()->name;
    }
    return "";
}

} // namespace corelibtest
