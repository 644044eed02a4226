#pragma once
// Native halves of the managed mesh's internal calls: creation, channel reads and writes by
// vertex attribute and element format, submesh indices, clearing, recalculation and upload.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace MeshBindings
{
void Internal_Create(ScriptingObjectPtr mono);
VX_INTERNAL_CALL("VexalEngine.Mesh::Internal_Create", Internal_Create);
ScriptingBool get_canAccess(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Mesh::get_canAccess", get_canAccess);
int32_t get_subMeshCount(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Mesh::get_subMeshCount", get_subMeshCount);
ScriptingBool HasChannel(ScriptingObjectPtr self, int32_t channel);
VX_INTERNAL_CALL("VexalEngine.Mesh::HasChannel", HasChannel);
// A new array of the channel's elements: Vector2, Vector3 or Vector4 by dimension for the float
// format, Color32 for the colour format; null when no such array exists.
ScriptingArrayPtr GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension);
VX_INTERNAL_CALL("VexalEngine.Mesh::GetAllocArrayFromChannelImpl", GetAllocArrayFromChannelImpl);
// Replaces the channel with the array's first `count` elements; a count beyond the array raises
// ArgumentOutOfRangeException, as it does for the indices.
void SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension, ScriptingArrayPtr values, int32_t count);
VX_INTERNAL_CALL("VexalEngine.Mesh::SetArrayForChannelImpl", SetArrayForChannelImpl);
void PrintErrorCantAccessChannel(ScriptingObjectPtr self, int32_t channel);
VX_INTERNAL_CALL("VexalEngine.Mesh::PrintErrorCantAccessChannel", PrintErrorCantAccessChannel);
ScriptingArrayPtr GetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, ScriptingBool applyBaseVertex);
VX_INTERNAL_CALL("VexalEngine.Mesh::GetIndicesImpl", GetIndicesImpl);
// Submesh -1 first makes the mesh one submesh, then sets submesh 0.
void SetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices, int32_t count, ScriptingBool calculateBounds,
                    int32_t baseVertex);
VX_INTERNAL_CALL("VexalEngine.Mesh::SetIndicesImpl", SetIndicesImpl);
void ClearImpl(ScriptingObjectPtr self, ScriptingBool keepVertexLayout);
VX_INTERNAL_CALL("VexalEngine.Mesh::ClearImpl", ClearImpl);
void RecalculateBoundsImpl(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Mesh::RecalculateBoundsImpl", RecalculateBoundsImpl);
void RecalculateNormalsImpl(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Mesh::RecalculateNormalsImpl", RecalculateNormalsImpl);
void UploadMeshDataImpl(ScriptingObjectPtr self, ScriptingBool markNoLongerReadable);
VX_INTERNAL_CALL("VexalEngine.Mesh::UploadMeshDataImpl", UploadMeshDataImpl);
} // namespace MeshBindings
