#pragma once
// A camera's image effects: the script components that take the rendered image and write it
// on, chained through "ImageEffects Temp" textures from the pool, after the opaque geometry
// and at the end of the camera.
#include <cstdint>
#include "Runtime/Scripting/IRenderManager.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class Object;
class RenderTexture;
struct CameraRenderLoop;
struct CameraStackRenderingState;
struct RenderTextureDescriptor;
struct ShaderStateContext;

// A copy of `descriptor` with one sample, no depth and the camera colour format for `hdr`.
RenderTexture* AllocateImageEffectTemp(const RenderTextureDescriptor& descriptor, bool hdr);
// The camera's pixel size; a two-slice array with `twoEyes`.
RenderTexture* AllocateScreenImageEffectTemp(bool hdr, bool twoEyes);
// Null stands for the back buffer.
void PrepareMultisampleTarget(RenderTexture* texture, bool forWriting);
void DiscardTargetContents(RenderTexture* texture);

void RenderImageFilters(ShaderStateContext& context, RenderTexture* source, RenderTexture* destination, const dynamic_array<ImageFilter>& filters);
// Each returns the texture the camera goes on rendering into (null: the back buffer).
Object* RenderImageFiltersAfterOpaque(CameraStackRenderingState& stack, CameraRenderLoop& loop);
Object* RenderImageFiltersAfterEverything(CameraStackRenderingState& stack, CameraRenderLoop& loop);
