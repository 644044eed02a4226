#include "Host/ManagedRuntime/CoreLib/AppDomain.h"
#include <atomic>

namespace vexrt
{

UnhandledExceptionEventArgs* UnhandledExceptionEventArgs::Create(Object* exception, bool isTerminating)
{
    auto* args = New<UnhandledExceptionEventArgs>();
    args->_Exception = exception;
    args->_IsTerminating = isTerminating;
    return args;
}

AppDomain* AppDomain::get_CurrentDomain()
{
    AppDomain* domain = std::atomic_ref<AppDomain*>(s_Current).load();
    if (domain)
        return domain;
    auto* created = New<AppDomain>();
    AppDomain* expected = nullptr;
    if (std::atomic_ref<AppDomain*>(s_Current).compare_exchange_strong(expected, created))
        return created;
    return expected;
}

// Event accessors swap the whole list atomically, as compiled events do, so subscribing from
// several threads loses nobody.
void AppDomain::add_UnhandledException(UnhandledExceptionEventHandler* handler)
{
    std::atomic_ref<UnhandledExceptionEventHandler*> field(UnhandledException);
    UnhandledExceptionEventHandler* old = field.load();
    for (;;)
    {
        auto* combined = static_cast<UnhandledExceptionEventHandler*>(Delegate::Combine(old, handler));
        if (field.compare_exchange_weak(old, combined))
            return;
    }
}

void AppDomain::remove_UnhandledException(UnhandledExceptionEventHandler* handler)
{
    std::atomic_ref<UnhandledExceptionEventHandler*> field(UnhandledException);
    UnhandledExceptionEventHandler* old = field.load();
    for (;;)
    {
        auto* rest = static_cast<UnhandledExceptionEventHandler*>(Delegate::Remove(old, handler));
        if (field.compare_exchange_weak(old, rest))
            return;
    }
}

bool AppDomain::RaiseUnhandledException(Object* exception, bool isTerminating)
{
    UnhandledExceptionEventHandler* handlers = std::atomic_ref<UnhandledExceptionEventHandler*>(UnhandledException).load();
    if (!handlers)
        return false;
    handlers->Invoke(this, UnhandledExceptionEventArgs::Create(exception, isTerminating));
    return true;
}

} // namespace vexrt
