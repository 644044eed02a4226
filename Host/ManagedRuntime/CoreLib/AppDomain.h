// The application domain (System.AppDomain): the one domain of the process and its event for
// exceptions that no managed code caught, raised by whoever hosts the failing thread.
#pragma once
#include "Host/ManagedRuntime/Delegates.h"
#include "Host/ManagedRuntime/Object.h"

namespace vexrt
{

#define VX_MEMBERS_UnhandledExceptionEventArgs(F, S, M, X) \
    F(Object*, _Exception, FieldAttr::Private) \
    F(bool, _IsTerminating, FieldAttr::Private) \
    M("get_ExceptionObject", &UnhandledExceptionEventArgs::get_ExceptionObject, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_IsTerminating", &UnhandledExceptionEventArgs::get_IsTerminating, MethodAttr::Public | MethodAttr::SpecialName)
// The thrown object need not be an exception.
class UnhandledExceptionEventArgs : public Object
{
    VX_CLASS(UnhandledExceptionEventArgs, Object, "System", "UnhandledExceptionEventArgs", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    static UnhandledExceptionEventArgs* Create(Object* exception, bool isTerminating);
    Object* get_ExceptionObject() const { return _Exception; }
    bool get_IsTerminating() const { return _IsTerminating; }
};

#define VX_MEMBERS_UnhandledExceptionEventHandler(F, S, M, X)
class UnhandledExceptionEventHandler : public Action<Object*, UnhandledExceptionEventArgs*>
{
    VX_CLASS(UnhandledExceptionEventHandler, MulticastDelegate, "System", "UnhandledExceptionEventHandler", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed)
    static UnhandledExceptionEventHandler* Create(Object* target, Thunk function)
    {
        auto* d = static_cast<UnhandledExceptionEventHandler*>(AllocateObject(ClassOf<UnhandledExceptionEventHandler>(), sizeof(UnhandledExceptionEventHandler),
                                                                              &detail::Construct<UnhandledExceptionEventHandler>));
        d->m_Target = target;
        d->m_Function = reinterpret_cast<void*>(function);
        return d;
    }
};

#define VX_MEMBERS_AppDomain(F, S, M, X) \
    F(UnhandledExceptionEventHandler*, UnhandledException, FieldAttr::Private) \
    S(AppDomain*, s_Current, FieldAttr::Private) \
    M("get_CurrentDomain", &AppDomain::get_CurrentDomain, MethodAttr::Public | MethodAttr::SpecialName) \
    M("add_UnhandledException", &AppDomain::add_UnhandledException, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_UnhandledException", &AppDomain::remove_UnhandledException, MethodAttr::Public | MethodAttr::SpecialName)
class AppDomain : public Object
{
    VX_CLASS(AppDomain, Object, "System", "AppDomain", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed)
    static AppDomain* get_CurrentDomain(); // created on first use
    // Subscribing the same handler twice calls it twice.
    void add_UnhandledException(UnhandledExceptionEventHandler* handler);
    void remove_UnhandledException(UnhandledExceptionEventHandler* handler);

    // For the host of a thread whose exception nobody caught: every subscriber in order, the
    // domain as sender. Answers whether anyone was subscribed.
    bool RaiseUnhandledException(Object* exception, bool isTerminating);
};

} // namespace vexrt
