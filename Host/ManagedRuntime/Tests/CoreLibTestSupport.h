// Small helpers the core-library tests share: managed strings from and to UTF-8, and the class
// of the managed exception a call raises.
#pragma once
#include <string>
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
