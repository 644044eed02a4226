// Questions formatters and the registry ask about a type before choosing how to store it.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace Parvex::Serialization
{

struct FormatterHelpers
{
    // Stored as one entry: the platform's primitives, enumerations, decimal, text and GUID.
    static bool IsWrittenAsPrimitive(const vexrt::Class* type);
};

} // namespace Parvex::Serialization
