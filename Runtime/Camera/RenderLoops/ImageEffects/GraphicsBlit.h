#pragma once
// The one blit path: a full-screen quad drawn with a material's passes from a source texture
// into a render texture (null: the back buffer). Scripts, command buffers, texture conversion
// and the render loops' own copies all come through here; the hidden blit materials are made
// on first use.
#include <cstdint>
#include "Runtime/Math/Vector2.h"

class Material;
class RenderTexture;
class Shader;
class SharedMaterialData;
class Texture;
struct ShaderStateContext;

enum BlitShaderType : int32_t
{
    kBlitCopy = 0,
    kBlitTexArraySlice = 1,
    kBlitCopyDepth = 2,
    kBlitConvertTexture = 3,
    kBlitToDepth = 4,
    kBlitToDepthMSAA = 5,
    kBlitTexArraySliceToDepth = 6,
    kBlitTexArraySliceToDepthMSAA = 7,
    kBlitShaderTypeCount = 8,
};

// Shader name of each blit type.
extern const char* const kBlitShaderNames[kBlitShaderTypeCount];

// The blit's property names, made at start-up.
void ResolveBlitPropertyNames();

// Null after "Unable to blit. Shader is not yet initialized!" while the shader is missing; the
// next call looks again.
Material* GetBlitMaterial(BlitShaderType type);
// Forgets the cached materials (they stay with the object system).
void ResetBlitMaterials();

// Without a source, grabs the current camera's rectangle of the active target into the
// destination; a source equal to the destination draws nothing.
void GraphicsBlit(ShaderStateContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Vector2f scale, Vector2f offset,
                  uint32_t flags);
// Pass -1 draws every pass; cube face -1 for none.
void BlitWithMaterial(ShaderStateContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material, int32_t pass,
                      uint32_t flags, int32_t cubeFace, Vector2f scale, Vector2f offset);
void BlitMaterialPasses(ShaderStateContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, const SharedMaterialData& material,
                        const char* materialName, Shader* shader, int32_t pass, uint32_t flags, int32_t cubeFace, Vector2f scale, Vector2f offset);
