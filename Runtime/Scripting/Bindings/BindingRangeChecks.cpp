#include "Runtime/Scripting/Bindings/BindingRangeChecks.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Utilities/Word.h"

void RequireRangeInArray(int64_t start, int64_t count, int64_t length, const char* parameterName)
{
    if (start >= 0 && count >= 0 && start <= length && count <= length - start)
        return;
    const core::string message = Format("%lld elements from index %lld are not all in an array of %lld.", (long long)count, (long long)start, (long long)length);
    RaiseArgumentOutOfRangeForBinding(parameterName, message.c_str());
}

void RequireIndexBelow(int64_t index, int64_t count, const char* parameterName)
{
    if (index >= 0 && index < count)
        return;
    RaiseArgumentOutOfRangeForBinding(parameterName, Format("Index %lld is not below %lld.", (long long)index, (long long)count).c_str());
}

void RaiseArgumentOutOfRangeForBinding(const char* parameterName, const char* message)
{
    ScriptingRaiseException(
        reinterpret_cast<ScriptingExceptionPtr>(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentOutOfRangeException>(), message, parameterName)));
}
