#pragma once
// The Metal side of a display surface: the layer with its three stand-in (proxy) textures, the
// intermediate, multisampled, depth and stencil textures, their hand-over to the engine as
// render surfaces, and the per-frame steps that take, present and forget the drawable.
#include <atomic>
#include <cstdint>
#include "Classes/Vexal/DisplaySurface.h"
#include "Host/Metal/MetalCommands.h"
#include "Runtime/GfxDevice/metal/MetalMainDisplay.h"

struct VexalDisplaySurfaceMTL : VexalDisplaySurfaceBase
{
    host::metal::Ref<host::metal::MetalLayer> layer;
    host::metal::Ref<host::metal::Device> device;
    host::metal::Ref<host::metal::CommandQueue> commandQueue;
    host::metal::Ref<host::metal::CommandQueue> drawableCommandQueue; // presents non-main displays
    host::metal::Ref<host::metal::CommandBuffer> presentCommandBuffer;
    host::metal::Ref<host::metal::Drawable> drawable; // this frame's, once taken
    host::metal::Ref<host::metal::Texture> proxyTextures[3];
    int32_t proxyReserved = 0;
    int32_t proxySwaps = 0; // the proxy in use is proxySwaps % 3
    std::atomic<int32_t> proxyReady{0};
    std::atomic<int32_t> proxyState[3] = {-1, -1, -1};
    host::metal::Ref<host::metal::Texture> systemColorTexture;   // a proxy, or the drawable's texture
    host::metal::Ref<host::metal::Texture> targetColorTexture;   // "targetColorRT"
    host::metal::Ref<host::metal::Texture> targetAAColorTexture; // "targetAAColorRT"
    host::metal::Ref<host::metal::Texture> depthTexture;
    host::metal::Ref<host::metal::Texture> stencilTexture;
    uint32_t colorFormat = 0;
    uint32_t colorFormatReserved = 0;
    int32_t framebufferOnly = 0;
};

// The shell's GPU, made on first use; null where the system has none.
host::metal::Device* GetShellMetalDevice();
void ReleaseShellMetalDevice();
// A new surface record for a view of that pixel size on the shell's device.
VexalDisplaySurfaceMTL* NewDisplaySurfaceMTL(uint32_t layerWidth, uint32_t layerHeight);
void DeleteDisplaySurfaceMTL(VexalDisplaySurfaceMTL* surface);

// The delegate's graphics-initialised step for Metal.
void InitRenderingMTL();
bool IsMultisamplingSupportedMTL();
uint32_t ColorFormatMTL(bool srgb, bool wideColor);

void CreateSystemSurfaceMTL(VexalDisplaySurfaceMTL* surface);
void CreateTargetSurfaceMTL(VexalDisplaySurfaceMTL* surface);
void DestroyTargetSurfaceMTL(VexalDisplaySurfaceMTL* surface);
void CreateDepthStencilMTL(VexalDisplaySurfaceMTL* surface);
void DestroyDepthStencilMTL(VexalDisplaySurfaceMTL* surface);
void BindEngineSurfacesMTL(VexalDisplaySurfaceMTL* surface);
void ReleaseEngineSurfacesMTL(VexalDisplaySurfaceMTL* surface);

void StartFrameRenderingMTL(VexalDisplaySurfaceMTL* surface);
// The drawable's texture, taken from the layer on first call in a frame; null while none is free.
host::metal::Texture* AcquireDrawableTextureMTL(VexalDisplaySurfaceMTL* surface);
void PreparePresentMTL(VexalDisplaySurfaceMTL* surface);
void PresentMTL(VexalDisplaySurfaceMTL* surface);
void PresentNonMainDisplayMTL(VexalDisplaySurfaceMTL* surface);
void EndFrameRenderingMTL(VexalDisplaySurfaceMTL* surface);

// What the Metal device asks of the shell (installed into gMetalMainDisplay): the GPU, the main
// display's queues and engine surfaces, the drawable, presenting and the frame brackets.
class ShellMetalMainDisplay : public IMetalMainDisplay
{
public:
    host::metal::Device* InitRenderingMTL() override { return GetShellMetalDevice(); }
    host::metal::CommandQueue* MainQueue() override;
    host::metal::CommandQueue* DrawableQueue() override;
    RenderSurfaceBase* ColorSurface() override;
    RenderSurfaceBase* DepthSurface() override;
    host::metal::Texture* AcquireDrawableTexture(void* displaySurface) override
    {
        return AcquireDrawableTextureMTL(static_cast<VexalDisplaySurfaceMTL*>(displaySurface));
    }
    void CallbackPresent(const VexalFrameStats& stats) override;
    void EndFrameRendering() override;
    void StartFrameRendering() override;
    int32_t OSVersion() override;
    uint64_t PhysicalMemoryMB() override;
    int32_t DisplayGamut() override { return 0; }
    float DisplayRefreshRate() override;
};
ShellMetalMainDisplay& GetShellMetalMainDisplay();
