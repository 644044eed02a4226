#pragma once
// Which surfaces the device renders into: render textures (or the screen) become render-target
// setups, multisampled textures that stop being targets are resolved, and the viewport and
// projection flip follow. Beside it the surface operations other systems call on render
// textures and the checks behind scripts' render buffers.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/CoreString.h"

class GfxDevice;
class RenderTexture;
class ShaderPropertySheet;
struct FastTexturePropertyName;

enum SetActiveFlags : uint32_t
{
    kSetActiveKeepViewport = 1u << 0,
    kSetActiveResolveBound = 1u << 1,
    kSetActiveDontLoadColor = 1u << 2,
    kSetActiveDontLoadDepth = 1u << 3,
    kSetActivePassThrough = (1u << 4) | (1u << 5),
};

enum RenderTargetSetupFlags : uint32_t
{
    kSetupDontLoadColor = 1u << 0,
    kSetupDontLoadDepth = 1u << 1,
    kSetupResolveBound = 1u << 3,
    kSetupNoResolve = 1u << 5,
};

// A surface as scripts hold it: the owning render texture's instance ID and the surface.
struct RenderBuffer
{
    int32_t instanceID = 0;
    RenderSurfaceBase* surface = nullptr;
};

// Null makes the back buffer active. Always true.
bool SetActiveRenderTexture(RenderTexture* texture, int32_t mip, int32_t face, int32_t slice, uint32_t flags);
// Null colour entries and a null depth take the back buffer's surfaces.
bool SetActiveRenderTextureMRT(int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* const* textures, int32_t mip,
                               int32_t face, int32_t slice, uint32_t flags);
// The owner of the active colour surface of `index`, else of the active depth surface.
RenderTexture* GetActiveRenderTexture(int32_t index);

// The device's active targets with the render textures that own them, taken before drawing
// elsewhere so they can be made active again.
struct SavedRenderTargets
{
    int32_t colorCount = 0;
    RenderSurfaceBase* colors[8] = {};
    RenderSurfaceBase* depth = nullptr;
    RenderTexture* textures[8] = {};
    int32_t mip = 0, face = -1, slice = 0;

    explicit SavedRenderTargets(GfxDevice& device);
    void Restore(uint32_t flags) const { SetActiveRenderTextureMRT(colorCount, colors, depth, textures, mip, face, slice, flags); }
};

void ResolveAntiAliasedSurface(RenderTexture& texture);
void ResolveAntiAliasedSurface(RenderTexture& source, RenderTexture& target);
void DiscardContents(RenderTexture& texture, bool color, bool depth);
void GenerateMips(RenderTexture& texture);
void ClampGrabRectangle(const RenderTexture& texture, int32_t& x, int32_t& y, int32_t& width, int32_t& height);
void GrabPixels(RenderTexture& texture, int32_t x, int32_t y, int32_t width, int32_t height);
void CorrectVerticalTexelSize(RenderTexture& texture, bool upright);
// The temporary pool tells the device that a texture's surfaces are taken (the parts named)
// and given back; nothing for a texture that is not created.
enum SurfaceParts : uint32_t
{
    kSurfacePartColor = 1u << 1,
    kSurfacePartResolve = 1u << 2,
    kSurfacePartDepth = 1u << 3,
    kSurfacePartStencil = 1u << 4, // the stencil half of the depth surface
};
void MarkSurfacesUsed(RenderTexture& texture, uint32_t parts, int32_t value0, int32_t value1, int32_t value2, float value3);
void MarkSurfacesUnused(RenderTexture& texture, int32_t value);
// Binds the texture to the owner's property with scale (1, 1) and offset (0, 0).
void SetTextureProperty(RenderTexture& texture, const FastTexturePropertyName& name, ShaderPropertySheet& owner);

// {0, null} for null; otherwise creates the texture and answers its colour or depth surface.
RenderBuffer GetColorBuffer(RenderTexture* texture);
RenderBuffer GetDepthBuffer(RenderTexture* texture);
// Scripts' Graphics.SetRenderTarget with render buffers; answers the message of the
// ArgumentException to raise, or an empty string when the targets were set.
core::string SetRenderTargetBuffers(const RenderBuffer* colors, int32_t count, const RenderBuffer& depth, int32_t mip, int32_t face, int32_t slice);

// The render-texture class's registration installs and removes the services above.
void InitializeRenderTargetServices();
void CleanupRenderTargetServices();
