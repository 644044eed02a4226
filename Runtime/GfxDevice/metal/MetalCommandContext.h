#pragma once
// The Metal device's command stream: the queue, the current command buffer and the early one
// whose compute work runs first, the one open encoder, commits with their waits, and the
// active render targets the stream ends passes on.
#include <cstdint>
#include "Host/Metal/MetalCommands.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalFrame.h"

struct MetalCommandContext
{
    host::metal::Ref<host::metal::CommandBuffer> currentCommandBuffer;
    host::metal::Ref<host::metal::CommandBuffer> earlyCommandBuffer;
    host::metal::Ref<host::metal::RenderCommandEncoder> renderEncoder;
    host::metal::Ref<host::metal::ComputeCommandEncoder> computeEncoder;
    host::metal::Ref<host::metal::RenderPassDescriptor> renderPassDescriptor;
    bool renderEncoderOpen = false;
    bool renderingToBackBuffer = false;
    bool commitAfterRenderEncoder = false;
    bool attachmentResolve[8] = {};
    void (*renderEncoderEndCallback)(void*) = nullptr;
    void* renderEncoderEndArgument = nullptr;

    // The active render targets: surfaces, their textures' usage words, level, face, slice,
    // and the engine's load and store actions (0 store, 1 resolve, 2 store and resolve,
    // 3 discard).
    RenderSurfaceBase* colorSurfaces[8] = {};
    RenderSurfaceBase* depthSurface = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0, cubeFace = -1, slice = 0;
    uint8_t colorLoadActions[8] = {}, colorStoreActions[8] = {};
    uint8_t depthLoadAction = 0, depthStoreAction = 0;
    uint32_t colorUsageFlags[8] = {};

    RectInt viewport{}, scissor{};
    bool scissorEnabled = false;
};

void EnsureCommandBuffer(MetalCommandContext& context);
void CommitCommandBuffer(MetalCommandContext& context, MetalCommitWait wait);
void EndComputeEncoder(MetalCommandContext& context);
void BeginRenderEncoder(MetalCommandContext& context, host::metal::RenderPassDescriptor* descriptor);
void EndRenderEncoder(MetalCommandContext& context);
void SetRenderEncoderEndCallback(MetalCommandContext& context, void (*callback)(void*), void* argument);
void SetAttachmentResolve(MetalCommandContext& context, int32_t index, bool wanted);
void SetSurfaceResolve(MetalCommandContext& context, const RenderSurfaceBase* surface, bool wanted);
host::metal::Texture* GetSurfaceResolveTexture(MetalCommandContext& context, const RenderSurfaceBase* surface);
host::metal::ComputeCommandEncoder* GetComputeEncoder(MetalCommandContext& context);
host::metal::ComputeCommandEncoder* GetEarlyComputeEncoder(MetalCommandContext& context);
// The caller ends it before it touches the context again; the caller owns the reference.
host::metal::BlitCommandEncoder* NewBlitEncoder(MetalCommandContext& context);
// The store action an attachment gets from the engine's, the surface's usage and storage and
// whether it resolves (a forced resolve keeps both where the device can).
uint32_t GetMetalStoreAction(uint8_t engineStoreAction, uint32_t usageFlags, uint32_t storageMode, bool hasResolveTexture, bool forceResolve);

// Device work inside an autorelease pool: what it autoreleases goes when the call returns.
template <class Object, class Result, class Argument>
Result RunInAutoreleasePool(Object* object, Result (Object::*function)(Argument), Argument argument)
{
    host::metal::AutoreleasePool pool;
    return (object->*function)(argument);
}

// Forgets the process-wide command queue (the device is going).
void ResetMetalCommandQueue();

// The current command buffer of the device (autoreleased), or null; the shell presents on it.
host::metal::CommandBuffer* VexalCurrentMTLCommandBuffer();
