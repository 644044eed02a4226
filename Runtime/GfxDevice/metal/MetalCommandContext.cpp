#include "Runtime/GfxDevice/metal/MetalCommandContext.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalMainDisplay.h"
#include "Runtime/Interfaces/IVRDeviceShim.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include <set>
#include <string>

using namespace host::metal;

namespace
{
Ref<CommandQueue> s_Queue;

// A failed buffer is reported once per distinct description; the handler runs on the
// framework's thread.
void ReportFailedBuffer(CommandBuffer& buffer)
{
    if (buffer.status() != kStatusError)
        return;
    static Mutex mutex;
    static std::set<std::string> reported;
    const std::string error = buffer.error();
    {
        Mutex::AutoLock lock(mutex);
        if (!reported.insert(error).second)
            return;
    }
    PrintfConsole("Metal: command buffer failed: %s\n", error.c_str());
}

// Adds the buffer's GPU time to the frame being recorded.
void RecordGpuTime(CommandBuffer& buffer)
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (FrameTimingManagerMetal* timing = device != nullptr ? device->GetFrameTiming() : nullptr)
        timing->AddGpuTime(buffer.GPUEndTime() - buffer.GPUStartTime());
}

CommandBuffer* NewCommandBuffer()
{
    CommandBuffer* buffer = s_Queue->commandBuffer();
    buffer->addCompletedHandler(&ReportFailedBuffer);
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (device != nullptr && device->GetFrameTiming() != nullptr && device->GetFrameTiming()->TimingStatsEnabled())
        buffer->addCompletedHandler(&RecordGpuTime);
    return buffer;
}

CommandQueue* ChooseQueue(const MetalCommandContext& context)
{
    IMetalMainDisplay* display = gMetalMainDisplay.Get();
    if (display == nullptr)
        return nullptr;
    IVRDeviceShim* vr = GetIVRDevice();
    if (vr != nullptr && vr->IsActive() && context.renderingToBackBuffer)
        return display->DrawableQueue();
    return display->MainQueue();
}

void Wait(CommandBuffer& buffer, MetalCommitWait wait)
{
    if (wait == WaitCompleted)
        buffer.waitUntilCompleted();
    else if (wait == WaitScheduled)
        buffer.waitUntilScheduled();
}
} // namespace

void EnsureCommandBuffer(MetalCommandContext& context)
{
    CommandQueue* queue = ChooseQueue(context);
    if (s_Queue && context.currentCommandBuffer && queue != s_Queue.Get())
    {
        GetRealGfxDevice().InvalidateState();
        CommitCommandBuffer(context, WaitNone);
    }
    s_Queue = Ref<CommandQueue>(queue);
    if (!context.currentCommandBuffer && s_Queue)
        context.currentCommandBuffer = Ref<CommandBuffer>::Adopt(NewCommandBuffer());
}

void CommitCommandBuffer(MetalCommandContext& context, MetalCommitWait wait)
{
    if (!context.currentCommandBuffer)
        return;
    EndComputeEncoder(context);
    if (context.earlyCommandBuffer)
    {
        context.earlyCommandBuffer->commit();
        Wait(*context.earlyCommandBuffer, wait);
    }
    context.currentCommandBuffer->enqueue();
    context.currentCommandBuffer->commit();
    Wait(*context.currentCommandBuffer, wait);
    context.earlyCommandBuffer.Reset();
    context.currentCommandBuffer.Reset();
}

void EndComputeEncoder(MetalCommandContext& context)
{
    if (!context.computeEncoder)
        return;
    context.computeEncoder->endEncoding();
    context.computeEncoder.Reset();
}

void BeginRenderEncoder(MetalCommandContext& context, RenderPassDescriptor* descriptor)
{
    context.renderPassDescriptor = Ref<RenderPassDescriptor>(descriptor);
    GfxDeviceMetal* device = GetMetalGfxDevice();
    Texture* backBuffer = device != nullptr && device->GetBackBufferColorSurface() != nullptr
                              ? device->GetTextureForId(device->GetBackBufferColorSurface()->textureID)
                              : nullptr;
    context.renderingToBackBuffer = descriptor->colorAttachments[0].texture && descriptor->colorAttachments[0].texture.Get() == backBuffer;
    for (int32_t i = 0; i < context.colorCount && i < 8; ++i)
        context.attachmentResolve[i] = bool(descriptor->colorAttachments[i].resolveTexture);
    EnsureCommandBuffer(context);
    if (!context.currentCommandBuffer)
        return;
    context.renderEncoder = Ref<RenderCommandEncoder>::Adopt(context.currentCommandBuffer->renderCommandEncoderWithDescriptor(*descriptor));
    context.renderEncoderOpen = true;
    if (device != nullptr && context.renderEncoder)
        device->GetTextureBindings().BindRenderStages(*context.renderEncoder);
}

void EndRenderEncoder(MetalCommandContext& context)
{
    if (!context.renderEncoder)
        return;
    if (GetGraphicsCaps().metal.hasDeferredStoreAction && context.renderPassDescriptor)
    {
        RenderPassDescriptor& pass = *context.renderPassDescriptor;
        for (int32_t i = 0; i < context.colorCount && i < 8; ++i)
        {
            const auto& color = pass.colorAttachments[i];
            if (!color.texture || color.storeAction != kStoreActionUnknown)
                continue;
            const uint32_t action = GetMetalStoreAction(context.colorStoreActions[i], context.colorUsageFlags[i], color.texture->storageMode(),
                                                        bool(color.resolveTexture), context.attachmentResolve[i]);
            context.renderEncoder->setColorStoreAction(action, uint32_t(i));
        }
        const bool discard = context.depthStoreAction == 3;
        if (pass.depthAttachment.texture && pass.depthAttachment.storeAction == kStoreActionUnknown)
            context.renderEncoder->setDepthStoreAction(pass.depthAttachment.resolveTexture ? kStoreActionMultisampleResolve
                                                       : discard                           ? kStoreActionDontCare
                                                                                           : kStoreActionStore);
        if (pass.stencilAttachment.texture && pass.stencilAttachment.storeAction == kStoreActionUnknown)
            context.renderEncoder->setStencilStoreAction(discard ? kStoreActionDontCare : kStoreActionStore);
    }
    context.renderPassDescriptor.Reset();
    context.renderEncoder->endEncoding();
    context.renderEncoder.Reset();
    if (context.commitAfterRenderEncoder)
    {
        CommitCommandBuffer(context, WaitNone);
        EnsureCommandBuffer(context);
        context.commitAfterRenderEncoder = false;
    }
    context.renderEncoderOpen = false;
    if (GfxDeviceMetal* device = GetMetalGfxDevice(); device != nullptr && &device->GetContext() == &context)
        device->CopyPendingMirrors();
    if (context.renderEncoderEndCallback != nullptr)
        context.renderEncoderEndCallback(context.renderEncoderEndArgument);
}

void SetRenderEncoderEndCallback(MetalCommandContext& context, void (*callback)(void*), void* argument)
{
    context.renderEncoderEndCallback = callback;
    context.renderEncoderEndArgument = argument;
}

void SetAttachmentResolve(MetalCommandContext& context, int32_t index, bool wanted)
{
    if (index >= 0 && index < 8)
        context.attachmentResolve[index] = wanted;
}

void SetSurfaceResolve(MetalCommandContext& context, const RenderSurfaceBase* surface, bool wanted)
{
    for (int32_t i = 0; i < context.colorCount && i < 8; ++i)
        if (context.colorSurfaces[i] == surface)
            context.attachmentResolve[i] = wanted;
}

Texture* GetSurfaceResolveTexture(MetalCommandContext& context, const RenderSurfaceBase* surface)
{
    if (!context.renderPassDescriptor)
        return nullptr;
    for (int32_t i = 0; i < context.colorCount && i < 8; ++i)
        if (context.colorSurfaces[i] == surface)
            return context.renderPassDescriptor->colorAttachments[i].resolveTexture.Get();
    return nullptr;
}

ComputeCommandEncoder* GetComputeEncoder(MetalCommandContext& context)
{
    if (!context.computeEncoder && context.currentCommandBuffer)
        context.computeEncoder = Ref<ComputeCommandEncoder>::Adopt(context.currentCommandBuffer->computeCommandEncoder());
    return context.computeEncoder.Get();
}

ComputeCommandEncoder* GetEarlyComputeEncoder(MetalCommandContext& context)
{
    if (context.computeEncoder)
        return context.computeEncoder.Get();
    if (!context.earlyCommandBuffer)
    {
        if (!s_Queue)
            EnsureCommandBuffer(context);
        if (!s_Queue)
            return nullptr;
        context.earlyCommandBuffer = Ref<CommandBuffer>::Adopt(NewCommandBuffer());
        // Enqueued now, before the current buffer: its work runs first.
        context.earlyCommandBuffer->enqueue();
    }
    context.computeEncoder = Ref<ComputeCommandEncoder>::Adopt(context.earlyCommandBuffer->computeCommandEncoder());
    return context.computeEncoder.Get();
}

BlitCommandEncoder* NewBlitEncoder(MetalCommandContext& context)
{
    EnsureCommandBuffer(context);
    return context.currentCommandBuffer ? context.currentCommandBuffer->blitCommandEncoder() : nullptr;
}

void ResetMetalCommandQueue() { s_Queue.Reset(); }

CommandBuffer* VexalCurrentMTLCommandBuffer()
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (device == nullptr || !device->GetContext().currentCommandBuffer)
        return nullptr;
    CommandBuffer* buffer = device->GetContext().currentCommandBuffer.Get();
    buffer->Retain();
    return static_cast<CommandBuffer*>(Autorelease(buffer));
}
