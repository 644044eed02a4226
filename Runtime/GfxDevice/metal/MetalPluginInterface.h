#pragma once
// What native plug-ins that draw with the GPU framework themselves get of the Metal back end:
// the device, the command buffer and encoder being recorded, the open pass, and the textures
// behind render surfaces. Registered twice, under two identifiers, at run-time start.
#include "Host/Metal/MetalCommands.h"
#include "Runtime/GfxDevice/PluginInterface.h"

struct RenderSurfaceBase;
struct MetalRenderSurface;

struct MetalPluginInterface
{
    void* (*GetMetalBundle)();
    host::metal::Device* (*GetMetalDevice)();
    host::metal::CommandBuffer* (*GetCurrentCommandBuffer)();
    host::metal::RenderCommandEncoder* (*GetCurrentCommandEncoder)();
    void (*EndCurrentCommandEncoder)();
    // A copy the caller owns, or null between passes.
    host::metal::RenderPassDescriptor* (*CopyCurrentRenderPassDescriptor)();
    RenderSurfaceBase* (*RenderSurfaceFromHandle)(void* handle);
    host::metal::Texture* (*TextureFromRenderSurface)(RenderSurfaceBase* surface);
    host::metal::Texture* (*ResolvedTextureFromRenderSurface)(RenderSurfaceBase* surface);
    host::metal::Texture* (*StencilTextureFromRenderSurface)(RenderSurfaceBase* surface);
};
inline constexpr VexalInterfaceGUID kMetalPluginInterfaceGUID{0x992C8EAEA95811E5ull, 0x9A62C4B5B9876117ull};
inline constexpr VexalInterfaceGUID kMetalPluginInterfaceGUIDv2{0x29F8F3D03833465Eull, 0x92138551C15D823Dull};

// Registers both tables with the plug-in registry (nothing before it exists).
void RegisterMetalPluginInterfaces();
// A back-buffer surface still wrapping a stand-in takes the drawable's texture (as its resolve
// texture when it has one); false when there was nothing to take.
bool AcquirePendingDrawable(MetalRenderSurface& surface);
