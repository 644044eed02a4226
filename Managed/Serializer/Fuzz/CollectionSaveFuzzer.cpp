// Feeds arbitrary bytes to the typed entry point as a save of a record holding every kind of
// collection, leniently and strictly. Nothing may read outside the data, loop, crash, or raise
// anything but the strict run's abort.
#include <cstdint>
#include <cstdlib>
#include "Managed/Serializer/Core/GeneralTypeSerializer.h"
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Managed/Serializer/Tests/CollectionRecord.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace colltest
{
VX_SERIALIZABLE(NamedScores)
VX_SERIALIZABLE(Everything)
} // namespace colltest

namespace
{
using namespace vexrt;
using namespace Parvex::Serialization;

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RecordMainThread();
    GetMemoryManager().InitializeMainThread();
    RegisterBuild();
    Initialize();
    sertest::InstallEngineNatives();
}

DeserializationContext* Quiet(ErrorHandlingPolicy policy)
{
    DeserializationContext* context = DeserializationContext::Create();
    DebugContext* debug = context->get_Config()->get_DebugContext();
    debug->set_LoggingPolicy(LoggingPolicy::Silent);
    debug->set_ErrorHandlingPolicy(policy);
    return context;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    if (size > (1u << 20))
        return 0;
    auto* bytes = ArrayOf<uint8_t>::New(int32_t(size));
    std::copy(data, data + size, bytes->Elements());
    SerializationUtility::DeserializeValue<colltest::Everything*>(bytes, DataFormat::Binary, Quiet(ErrorHandlingPolicy::Continue));
    try
    {
        SerializationUtility::DeserializeValue<colltest::Everything*>(bytes, DataFormat::Binary, Quiet(ErrorHandlingPolicy::ThrowOnErrors));
    }
    catch (const ManagedException& e)
    {
        if (e.Get()->GetClass() != ClassOf<SerializationAbortException>())
            std::abort();
    }
    return 0;
}
