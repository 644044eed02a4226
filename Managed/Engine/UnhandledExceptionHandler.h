// Registered once at start-up: logs every managed exception nobody caught, inner ones too, and
// hands it to the native crash handler.
#pragma once
#include "Host/ManagedRuntime/CoreLib/AppDomain.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(UnhandledExceptionHandler_iOSNativeUnhandledExceptionHandler,
                 "VexalEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler(System.String,System.String,System.String)",
                 void (*)(ScriptingStringPtr, ScriptingStringPtr, ScriptingStringPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_UnhandledExceptionHandler(F, S, M, X) \
    S(vexrt::UnhandledExceptionEventHandler*, s_HandleUnhandledException, FieldAttr::Private) \
    M("RegisterUECatcher", &UnhandledExceptionHandler::RegisterUECatcher, MethodAttr::Private) \
    M("HandleUnhandledException", &UnhandledExceptionHandler::HandleUnhandledException, MethodAttr::Private) \
    M("PrintException", &UnhandledExceptionHandler::PrintException, MethodAttr::Private) \
    M("iOSNativeUnhandledExceptionHandler", &UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler, MethodAttr::Private)
class UnhandledExceptionHandler : public vexrt::Object
{
    VX_CLASS(UnhandledExceptionHandler, vexrt::Object, "VexalEngine", "UnhandledExceptionHandler", "VexalEngine.CoreModule.dll",
             TypeAttr::NotPublic | TypeAttr::Abstract | TypeAttr::Sealed)
    // Not undone; a second call subscribes the cached handler again.
    static void RegisterUECatcher();
    static void HandleUnhandledException(vexrt::Object* sender, vexrt::UnhandledExceptionEventArgs* args);
    static void PrintException(vexrt::Exception* exception); // outermost first
    static void iOSNativeUnhandledExceptionHandler(vexrt::String* managedExceptionType, vexrt::String* managedExceptionMessage,
                                                   vexrt::String* managedExceptionStack)
    {
        icalls::UnhandledExceptionHandler_iOSNativeUnhandledExceptionHandler(ToScripting(managedExceptionType), ToScripting(managedExceptionMessage),
                                                                             ToScripting(managedExceptionStack));
    }
};
} // namespace VexalEngine
