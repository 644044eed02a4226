#include "Runtime/Shaders/ShaderLab/ComputeBufferBindings.h"
#include <string>
#include "Runtime/Scripting/Bindings/BindingRangeChecks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"

namespace ComputeBufferBindings
{
void* InitBuffer(int32_t count, int32_t stride, int32_t type)
{
    return VX_NEW(ComputeBuffer, kMemGfxDevice, uint64_t(count), uint64_t(stride), uint32_t(type));
}

void DestroyBuffer(ScriptingObjectPtr self)
{
    auto* buffer = static_cast<ComputeBuffer*>(GetCachedPtrFromScriptingWrapper(self));
    VX_DELETE(buffer, kMemGfxDevice);
}

void InternalSetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t sourceStart, int32_t bufferStart, int32_t count, int32_t elementSize)
{
    ComputeBuffer* buffer = RequireNativeHandle<ComputeBuffer>(self);
    RequireRangeInArray(data, sourceStart, count, "count");
    std::string error;
    const uint64_t bytes = buffer->ValidateSetData(uint64_t(int64_t(bufferStart)), uint64_t(count), uint64_t(int64_t(elementSize)), "ComputeBuffer.SetData()", error);
    if (!error.empty())
        Scripting::RaiseArgumentException("%s", error.c_str());
    if (bytes > 0)
        buffer->SetData(ScriptingArrayElementPtr(data, size_t(sourceStart), size_t(elementSize)), bytes, uint64_t(bufferStart) * uint64_t(elementSize));
}
} // namespace ComputeBufferBindings
