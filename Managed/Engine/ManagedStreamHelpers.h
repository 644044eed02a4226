// What the engine calls when it loads data from a script's stream: the stream's checks, and its
// read, seek and length answered into memory the caller gives.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Stream.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/InternalCallWrappers.h"

namespace VexalEngine
{
#define VX_MEMBERS_ManagedStreamHelpers(F, S, M, X) \
    M("ValidateLoadFromStream", &ManagedStreamHelpers::ValidateLoadFromStream, MethodAttr::Private) \
    M("ManagedStreamRead", &ManagedStreamHelpers::ManagedStreamRead, MethodAttr::Private) \
    M("ManagedStreamSeek", &ManagedStreamHelpers::ManagedStreamSeek, MethodAttr::Private) \
    M("ManagedStreamLength", &ManagedStreamHelpers::ManagedStreamLength, MethodAttr::Private)
class ManagedStreamHelpers : public vexrt::Object
{
    VX_CLASS(ManagedStreamHelpers, vexrt::Object, "VexalEngine", "ManagedStreamHelpers", "VexalEngine.CoreModule.dll",
             TypeAttr::NotPublic | TypeAttr::Abstract | TypeAttr::Sealed)
    static void ValidateLoadFromStream(vexrt::Stream* stream);
    // Each stores its answer at `result` (an int32 read count, an int64 position or length) and
    // leaves it untouched when it raises.
    static void ManagedStreamRead(vexrt::ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count, vexrt::Stream* stream, void* result);
    static void ManagedStreamSeek(int64_t offset, uint32_t origin, vexrt::Stream* stream, void* result);
    static void ManagedStreamLength(vexrt::Stream* stream, void* result);
};

} // namespace VexalEngine
