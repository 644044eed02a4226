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

// What every binding slot shares: the bound function, and the list of bound slots that lets a
// scope send them back to the table.
class InternalCallBinding
{
public:
    explicit constexpr InternalCallBinding(const char* signature) : m_Signature(signature) {}
    const char* Signature() const { return m_Signature; }

protected:
    // Resolves and keeps the function; raises MissingMethodException when nothing is registered.
    const void* Bind(const std::type_info& expected);
    std::atomic<const void*> m_Bound{nullptr};

private:
    friend class ScopedInternalCalls;
    const char* m_Signature;
    InternalCallBinding* m_NextBound = nullptr;
    bool m_Listed = false;
};

// The binding slot of one managed wrapper: resolves on first call, raises MissingMethodException
// when nothing is registered, calls straight through afterwards.
template <class F>
class InternalCall;
template <class R, class... A>
class InternalCall<R (*)(A...)> : public InternalCallBinding
{
public:
    using Function = R (*)(A...);
    explicit constexpr InternalCall(const char* signature) : InternalCallBinding(signature) {}

    Function Get()
    {
        const void* f = m_Bound.load(std::memory_order_acquire);
        if (__builtin_expect(f == nullptr, 0))
            f = Bind(typeid(Function));
        return reinterpret_cast<Function>(const_cast<void*>(f));
    }
    R operator()(A... args) { return Get()(args...); }
};

// Registrations made inside the scope are taken back at its end: the table returns to what it
// was and every bound slot resolves again on its next call (tests that swap fakes for the real
// natives inside one process).
class ScopedInternalCalls
{
public:
    ScopedInternalCalls();
    ~ScopedInternalCalls();
    ScopedInternalCalls(const ScopedInternalCalls&) = delete;
    ScopedInternalCalls& operator=(const ScopedInternalCalls&) = delete;

private:
    static void UnbindAll();
    void* m_Saved;
};

} // namespace vexrt
