// The image the serializer's classes live in: later parts look their names up in it.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace Parvex::Serialization
{
inline constexpr const char kSerializerImage[] = "ParvexSerializer.dll";
}
