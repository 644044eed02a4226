#pragma once
// Native halves of scripts' blits, texture drawing and one-frame mesh draws (the Graphics class):
// adapters over the render loops' blit and GUI texture drawing and the mesh intermediate renderer.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

// The managed Internal_DrawTextureArguments, field for field.
struct Internal_DrawTextureArguments
{
    float screenRect[4];
    float sourceRect[4];
    int32_t leftBorder, rightBorder, topBorder, bottomBorder;
    float color[4];
    float firstVector[4];
    float secondVector[4];
    int32_t pass;
    ScriptingObjectPtr texture;
    ScriptingObjectPtr mat;
};

namespace GraphicsBindings
{
void Blit2(ScriptingObjectPtr source, ScriptingObjectPtr destination);
VX_INTERNAL_CALL("VexalEngine.Graphics::Blit2", Blit2);
// A null or destroyed material raises ArgumentNullException "mat"; either texture may be null.
void Internal_BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr material, int32_t pass, ScriptingBool setRenderTarget);
VX_INTERNAL_CALL("VexalEngine.Graphics::Internal_BlitMaterial", Internal_BlitMaterial);
void Internal_DrawTexture(Internal_DrawTextureArguments* arguments);
VX_INTERNAL_CALL("VexalEngine.Graphics::Internal_DrawTexture", Internal_DrawTexture);
// The mesh drawn this frame by every camera, or by the given one only. A null or destroyed
// mesh raises ArgumentNullException "mesh"; a missing material draws with the error shader.
void Internal_DrawMesh_Injected(ScriptingObjectPtr mesh, int32_t submeshIndex, const Matrix4x4f* matrix, ScriptingObjectPtr material, int32_t layer,
                                ScriptingObjectPtr camera, ScriptingObjectPtr properties, int32_t castShadows, ScriptingBool receiveShadows);
VX_INTERNAL_CALL("VexalEngine.Graphics::Internal_DrawMesh_Injected", Internal_DrawMesh_Injected);
int32_t Internal_GetMaxDrawMeshInstanceCount();
VX_INTERNAL_CALL("VexalEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount", Internal_GetMaxDrawMeshInstanceCount);
} // namespace GraphicsBindings
