// The internal-call table: native functions behind managed methods, bound by name on first call.
#pragma once
#include <atomic>
#include <typeinfo>

namespace vexrt
{

using InternalCallHook = void (*)(const char* name, const void* function);

// Calls every hook, then enters the name (namespace.Class::Method); a later registration of
// the same name replaces the function. The C++ type of the function is kept for the check.
void RegisterInternalCall(const char* name, const void* function, const std::type_info& signature);
template <class F>
void RegisterInternalCall(const char* name, F* function)
{
    RegisterInternalCall(name, reinterpret_cast<const void*>(function), typeid(F*));
}
void RegisterInternalCallHook(InternalCallHook hook);
void ClearInternalCallHooks();

// By the full signature string, then by the name before its "(". A function registered with
// another C++ type than the caller expects is an error (logged) and resolves to nothing.
const void* ResolveInternalCall(const char* signature, const std::type_info& expected);

[[noreturn]] void RaiseMissingMethod(const char* signature);

// The binding slot of one managed wrapper: resolves on first call, raises MissingMethodException
// when nothing is registered, calls straight through afterwards.
template <class F>
class InternalCall;
template <class R, class... A>
class InternalCall<R (*)(A...)>
{
public:
    using Function = R (*)(A...);
    explicit constexpr InternalCall(const char* signature) : m_Signature(signature) {}

    Function Get()
    {
        Function f = m_Function.load(std::memory_order_acquire);
        if (__builtin_expect(f == nullptr, 0))
            f = Bind();
        return f;
    }
    R operator()(A... args) { return Get()(args...); }
    const char* Signature() const { return m_Signature; }

private:
    Function Bind()
    {
        auto f = reinterpret_cast<Function>(const_cast<void*>(ResolveInternalCall(m_Signature, typeid(Function))));
        if (!f)
            RaiseMissingMethod(m_Signature);
        m_Function.store(f, std::memory_order_release);
        return f;
    }
    const char* m_Signature;
    std::atomic<Function> m_Function{nullptr};
};

} // namespace vexrt
