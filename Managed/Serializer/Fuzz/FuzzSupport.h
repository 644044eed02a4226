// What the serializer's fuzz targets share: the runtime started once per process, and a reading
// context that logs nothing and follows the given error policy.
#pragma once
#include <cstdlib>
#include "Host/ManagedRuntime/Runtime.h"
#include "Managed/Serializer/Config/Contexts.h"
#include "Managed/Serializer/Config/DebugContext.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace fuzzsupport
{
// `afterStart` runs once, after the runtime is up (natives a target's types need).
inline void StartRuntimeOnce(void (*afterStart)() = nullptr)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RecordMainThread();
    GetMemoryManager().InitializeMainThread();
    RegisterBuild();
    vexrt::Initialize();
    if (afterStart)
        afterStart();
}

inline Parvex::Serialization::DeserializationContext* QuietContext(Parvex::Serialization::ErrorHandlingPolicy policy)
{
    using namespace Parvex::Serialization;
    DeserializationContext* context = DeserializationContext::Create();
    DebugContext* debug = context->get_Config()->get_DebugContext();
    debug->set_LoggingPolicy(LoggingPolicy::Silent);
    debug->set_ErrorHandlingPolicy(policy);
    return context;
}

// Runs a strict reading run: the serializer's abort is the one error that may escape it.
template <class Run>
void RunStrictly(Run run)
{
    try
    {
        run();
    }
    catch (const vexrt::ManagedException& e)
    {
        if (e.Get()->GetClass() != vexrt::ClassOf<Parvex::Serialization::SerializationAbortException>())
            std::abort();
    }
}
} // namespace fuzzsupport
