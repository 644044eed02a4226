#pragma once
// Native halves of the managed compute buffer's internal calls.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace ComputeBufferBindings
{
void* InitBuffer(int32_t count, int32_t stride, int32_t type);
VX_INTERNAL_CALL("VexalEngine.ComputeBuffer::InitBuffer", InitBuffer);
void DestroyBuffer(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.ComputeBuffer::DestroyBuffer", DestroyBuffer);
// Raises ArgumentOutOfRangeException when the elements are not all in the array, ArgumentException
// when the upload does not fit the buffer.
void InternalSetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t sourceStart, int32_t bufferStart, int32_t count, int32_t elementSize);
VX_INTERNAL_CALL("VexalEngine.ComputeBuffer::InternalSetData", InternalSetData);
} // namespace ComputeBufferBindings
