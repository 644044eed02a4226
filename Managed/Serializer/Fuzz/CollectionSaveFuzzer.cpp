// Feeds arbitrary bytes to the typed entry point as a save of a record holding every kind of
// collection, leniently and strictly. Nothing may read outside the data, loop, crash, or raise
// anything but the strict run's abort.
#include <cstdint>
#include <cstdlib>
#include "Managed/Serializer/Core/CompositeSerializer.h"
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Managed/Serializer/Fuzz/FuzzSupport.h"
#include "Managed/Serializer/Tests/CollectionRecord.h"
#include "Managed/Serializer/Tests/EngineNatives.h"

namespace colltest
{
VX_SERIALIZABLE(NamedScores)
VX_SERIALIZABLE(Everything)
} // namespace colltest

using namespace vexrt;
using namespace Parvex::Serialization;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::StartRuntimeOnce(&sertest::InstallEngineNatives);
    if (size > (1u << 20))
        return 0;
    auto* bytes = ArrayOf<uint8_t>::New(int32_t(size));
    std::copy(data, data + size, bytes->Elements());
    SerializationUtility::DeserializeValue<colltest::Everything*>(bytes, DataFormat::Binary, fuzzsupport::QuietContext(ErrorHandlingPolicy::Continue));
    try
    {
        SerializationUtility::DeserializeValue<colltest::Everything*>(bytes, DataFormat::Binary, fuzzsupport::QuietContext(ErrorHandlingPolicy::ThrowOnErrors));
    }
    catch (const ManagedException& e)
    {
        if (e.Get()->GetClass() != ClassOf<SerializationAbortException>())
            std::abort();
    }
    return 0;
}
