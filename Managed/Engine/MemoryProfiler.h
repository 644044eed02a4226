// The two hooks the native memory-snapshot feature calls: snapshot metadata that scripts fill,
// serialised into bytes, and the report of a finished snapshot.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/Texture2D.h"

namespace VexalEngine::Profiling::Memory::Experimental
{
#define VX_MEMBERS_MemorySnapshotMetaData(F, S, M, X) \
    F(vexrt::String*, content, FieldAttr::Public) \
    F(vexrt::String*, platform, FieldAttr::Public) \
    F(Texture2D*, screenshot, FieldAttr::Public)
class MemorySnapshotMetaData : public vexrt::Object
{
    VX_CLASS(MemorySnapshotMetaData, vexrt::Object, "VexalEngine.Profiling.Memory.Experimental", "MemorySnapshotMetaData", "VexalEngine.CoreModule.dll",
             TypeAttr::Public)
};

using SnapshotFinishedCallback = vexrt::Action<vexrt::String*, bool>;
using MetadataCallback = vexrt::Action<MemorySnapshotMetaData*>;

#define VX_MEMBERS_MemoryProfiler(F, S, M, X) \
    S(SnapshotFinishedCallback*, snapshotFinishedCallback, FieldAttr::Private) \
    S(MetadataCallback*, metadataCallback, FieldAttr::Private) \
    M("PrepareMetadata", &MemoryProfiler::PrepareMetadata, MethodAttr::Private) \
    M("FinalizeSnapshot", &MemoryProfiler::FinalizeSnapshot, MethodAttr::Private) \
    M("WriteIntToByteArray", &MemoryProfiler::WriteIntToByteArray, MethodAttr::Private) \
    M("WriteStringToByteArray", &MemoryProfiler::WriteStringToByteArray, MethodAttr::Private)
class MemoryProfiler : public vexrt::Object
{
    VX_CLASS(MemoryProfiler, vexrt::Object, "VexalEngine.Profiling.Memory.Experimental", "MemoryProfiler", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    // Content and platform texts as counted UTF-16, then the screenshot's pixels, size and
    // format (a lone format 0 without one); empty without a metadata callback.
    static ByteArray* PrepareMetadata();
    // Calls the finished callback once: it is cleared before it runs.
    static void FinalizeSnapshot(vexrt::String* path, bool result);
    // Little-endian at offset; IndexOutOfRangeException past the end. Answers the next offset.
    static int32_t WriteIntToByteArray(ByteArray* array, int32_t offset, int32_t value);
    static int32_t WriteStringToByteArray(ByteArray* array, int32_t offset, vexrt::String* text);
};

} // namespace VexalEngine::Profiling::Memory::Experimental
