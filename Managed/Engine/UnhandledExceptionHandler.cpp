#include "Managed/Engine/UnhandledExceptionHandler.h"
#include "Managed/Engine/Debug.h"

namespace VexalEngine
{
void UnhandledExceptionHandler::RegisterUECatcher()
{
    if (!s_HandleUnhandledException)
        s_HandleUnhandledException = vexrt::UnhandledExceptionEventHandler::Create(
            nullptr, [](vexrt::Object*, vexrt::Object* sender, vexrt::UnhandledExceptionEventArgs* args) { HandleUnhandledException(sender, args); });
    vexrt::AppDomain::get_CurrentDomain()->add_UnhandledException(s_HandleUnhandledException);
}

void UnhandledExceptionHandler::HandleUnhandledException(vexrt::Object*, vexrt::UnhandledExceptionEventArgs* args)
{
    if (!args)
        vexrt::RaiseNullReference();
    vexrt::Object* thrown = args->get_ExceptionObject();
    if (!thrown || !vexrt::IsSubclassOf(thrown->GetClass(), vexrt::ClassOf<vexrt::Exception>(), false))
    {
        iOSNativeUnhandledExceptionHandler(nullptr, nullptr, nullptr);
        return;
    }
    auto* exception = static_cast<vexrt::Exception*>(thrown);
    PrintException(exception);
    vexrt::String* type = vexrt::NewStringUTF8(exception->GetClass()->name);
    vexrt::String* message = exception->get_Message();
    vexrt::String* stack = exception->get_StackTrace();
    iOSNativeUnhandledExceptionHandler(type, message, stack);
}

void UnhandledExceptionHandler::PrintException(vexrt::Exception* exception)
{
    Debug::LogException(exception);
    for (vexrt::Exception* inner = exception->get_InnerException(); inner; inner = inner->get_InnerException())
        Debug::LogException(inner);
}
} // namespace VexalEngine
