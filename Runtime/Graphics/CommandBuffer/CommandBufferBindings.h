#pragma once
// Native halves of the managed command buffer's internal calls: the buffer's life and name, and
// the recording of mesh draws, blits, temporary targets, globals and render targets, with the
// managed render-target identifiers turned into the recorder's own.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Export/ScriptingRenderTargetIdentifier.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

namespace CommandBufferBindings
{
// A new buffer holding the one reference of its managed object.
void* InitBuffer();
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::InitBuffer", InitBuffer);
void ReleaseBuffer(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::ReleaseBuffer", ReleaseBuffer);
void set_name(ScriptingObjectPtr self, ScriptingStringPtr name);
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::set_name", set_name);
void Clear(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::Clear", Clear);
// A null material or property block is recorded as none.
void Internal_DrawMesh_Injected(ScriptingObjectPtr self, ScriptingObjectPtr mesh, const Matrix4x4f* matrix, ScriptingObjectPtr material, int32_t submesh,
                                int32_t pass, ScriptingObjectPtr properties);
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::Internal_DrawMesh_Injected", Internal_DrawMesh_Injected);
void Blit_Texture_Injected(ScriptingObjectPtr self, ScriptingObjectPtr source, const ScriptingRenderTargetIdentifier* destination, ScriptingObjectPtr material,
                           int32_t pass, const Vector2f* scale, const Vector2f* offset);
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::Blit_Texture_Injected", Blit_Texture_Injected);
void Blit_Identifier_Injected(ScriptingObjectPtr self, const ScriptingRenderTargetIdentifier* source, const ScriptingRenderTargetIdentifier* destination,
                              ScriptingObjectPtr material, int32_t pass, const Vector2f* scale, const Vector2f* offset);
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::Blit_Identifier_Injected", Blit_Identifier_Injected);
void GetTemporaryRT(ScriptingObjectPtr self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter, int32_t format,
                    int32_t readWrite, int32_t antiAliasing, ScriptingBool enableRandomWrite, int32_t memorylessMode, ScriptingBool useDynamicScale);
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::GetTemporaryRT", GetTemporaryRT);
void ReleaseTemporaryRT(ScriptingObjectPtr self, int32_t nameID);
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::ReleaseTemporaryRT", ReleaseTemporaryRT);
void SetGlobalFloat(ScriptingObjectPtr self, int32_t nameID, float value);
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::SetGlobalFloat", SetGlobalFloat);
void SetGlobalVector_Injected(ScriptingObjectPtr self, int32_t nameID, const Vector4f* value);
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::SetGlobalVector_Injected", SetGlobalVector_Injected);
void SetGlobalTexture_Impl(ScriptingObjectPtr self, int32_t nameID, const ScriptingRenderTargetIdentifier* value);
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::SetGlobalTexture_Impl", SetGlobalTexture_Impl);
// Load and store action arrays may be null (0 for every colour); more colours than the
// recorder's eight, or fewer actions than colours, raise ArgumentException.
void SetRenderTargetMulti_Internal_Injected(ScriptingObjectPtr self, ScriptingArrayPtr colors, const ScriptingRenderTargetIdentifier* depth,
                                            ScriptingArrayPtr loadActions, ScriptingArrayPtr storeActions, int32_t depthLoadAction, int32_t depthStoreAction);
VX_INTERNAL_CALL("VexalEngine.Rendering.CommandBuffer::SetRenderTargetMulti_Internal_Injected", SetRenderTargetMulti_Internal_Injected);
} // namespace CommandBufferBindings
