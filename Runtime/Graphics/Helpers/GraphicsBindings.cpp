#include "Runtime/Graphics/Helpers/GraphicsBindings.h"
#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Shaders/ShaderLab/Material.h"

namespace
{
constexpr int32_t kDim2DArray = 5;

// Only an array source asks for every slice of the destination.
int32_t SliceArgument(const Texture* source) { return source != nullptr && source->GetDimension() == kDim2DArray ? -1 : 0; }

RenderTexture* RenderTextureOrNull(ScriptingObjectPtr wrapper)
{
    Object* object = GetNativeObjectOrNull<Object>(wrapper);
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

int32_t InstanceIDOf(ScriptingObjectPtr object)
{
    Object* native = GetNativeObjectOrNull<Object>(object);
    return native != nullptr ? native->GetInstanceID() : 0;
}

uint8_t ToByte(float channel) { return uint8_t(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f); }
} // namespace

namespace GraphicsBindings
{
void Blit2(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    Texture* from = GetNativeObjectOrNull<Texture>(source);
    if (IGraphicsBlit* blit = gGraphicsBlit.Get())
        blit->Blit(from, RenderTextureOrNull(destination), SliceArgument(from), Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
}

void Internal_BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr material, int32_t pass, ScriptingBool setRenderTarget)
{
    Texture* from = GetNativeObjectOrNull<Texture>(source);
    Material* native = RequireNativeArgument<Material>(material, "mat");
    if (IGraphicsBlit* blit = gGraphicsBlit.Get())
        blit->BlitWithMaterial(from, RenderTextureOrNull(destination), SliceArgument(from), native, pass, setRenderTarget != 0 ? uint32_t(kBlitSetRenderTarget) : 0u, -1,
                               Vector2f(1, 1), Vector2f(0, 0));
}

void Internal_DrawTexture(Internal_DrawTextureArguments* arguments)
{
    GUITextureDraw draw;
    std::copy_n(arguments->screenRect, 4, draw.screenRect);
    std::copy_n(arguments->sourceRect, 4, draw.sourceRect);
    draw.leftBorder = arguments->leftBorder;
    draw.rightBorder = arguments->rightBorder;
    draw.topBorder = arguments->topBorder;
    draw.bottomBorder = arguments->bottomBorder;
    draw.color = ColorRGBA32(ToByte(arguments->color[0]), ToByte(arguments->color[1]), ToByte(arguments->color[2]), ToByte(arguments->color[3]));
    draw.firstVector = Vector4f(arguments->firstVector[0], arguments->firstVector[1], arguments->firstVector[2], arguments->firstVector[3]);
    draw.secondVector = Vector4f(arguments->secondVector[0], arguments->secondVector[1], arguments->secondVector[2], arguments->secondVector[3]);
    draw.pass = arguments->pass;
    draw.texture = GetNativeObjectOrNull<Texture>(arguments->texture);
    draw.material = GetNativeObjectOrNull<Material>(arguments->mat);
    if (IGraphicsBlit* blit = gGraphicsBlit.Get())
        blit->DrawGUITexture(draw);
}

void Internal_DrawMesh_Injected(ScriptingObjectPtr mesh, int32_t submeshIndex, const Matrix4x4f* matrix, ScriptingObjectPtr material, int32_t layer,
                                ScriptingObjectPtr camera, ScriptingObjectPtr properties, int32_t castShadows, ScriptingBool receiveShadows)
{
    Mesh* drawn = RequireNativeArgument<Mesh>(mesh, "mesh");
    Object* cameraObject = GetNativeObjectOrNull<Object>(camera);
    Camera* only = cameraObject != nullptr && cameraObject->Is<Camera>() ? static_cast<Camera*>(cameraObject) : nullptr;
    // This frame's values: the block may change before the cameras draw.
    const ShaderPropertySheet* block = properties != nullptr ? static_cast<const ShaderPropertySheet*>(GetCachedPtrFromScriptingWrapper(properties)) : nullptr;
    ShaderPropertySheet* copy = block != nullptr ? VX_NEW(ShaderPropertySheet, kMemShader, *block, kMemShader) : nullptr;
    MeshIntermediateRenderer::Create(*matrix, *drawn, submeshIndex, InstanceIDOf(material), layer, uint32_t(castShadows) & 3u, receiveShadows != 0, copy, only);
    if (copy != nullptr)
        copy->Release();
}

int32_t Internal_GetMaxDrawMeshInstanceCount() { return 1023; }
} // namespace GraphicsBindings
