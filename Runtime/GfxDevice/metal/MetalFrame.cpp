#include "Runtime/GfxDevice/metal/MetalFrame.h"
#include "Host/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Threads/AtomicSemaphore.h"

using namespace host::metal;

std::atomic<int32_t> MetalFrameCounter{0};
std::atomic<int32_t> MetalCompletedFrame{0};

namespace
{
Ref<Device> s_Device;
ClassInfo* s_Classes[kMetalClassCount] = {};
AtomicSemaphore* s_FrameSemaphore = nullptr;

const char* const kClassNames[kMetalClassCount] = {
    "MTLDepthStencilDescriptor",
    "MTLStencilDescriptor",
    "MTLRenderPipelineDescriptor",
    "MTLComputePipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor",
    "MTLRenderPassDescriptor",
    "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor",
    "MTLRenderPassDepthAttachmentDescriptor",
    "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor",
    "MTLVertexDescriptor",
    "MTLVertexAttributeDescriptor",
    "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor",
    "MTLCompileOptions",
    "MTLStageInputOutputDescriptor",
    "MTLHeapDescriptor",
    "MTLBufferLayoutDescriptor",
    "MTLAttributeDescriptor",
};
} // namespace

AtomicSemaphore& GetMetalFrameSemaphore()
{
    // Made with the first device and kept: a completion handler of the last frame may still
    // signal it while the device goes.
    if (s_FrameSemaphore == nullptr)
        s_FrameSemaphore = new AtomicSemaphore(4, 0);
    return *s_FrameSemaphore;
}

Device* GetMetalDevice() { return s_Device.Get(); }
void SetMetalDevice(Device* device) { s_Device = Ref<Device>(device); }

void LookUpMetalClasses()
{
    for (int32_t i = 0; i < kMetalClassCount; ++i)
        s_Classes[i] = ClassNamed(kClassNames[i]);
}

ClassInfo* GetMetalClass(MetalClass which) { return which >= 0 && which < kMetalClassCount ? s_Classes[which] : nullptr; }

std::deque<MetalScratchChunk*>* GetMetalDeferredScratchChunks()
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    return device != nullptr ? &device->GetDeferredChunks() : nullptr;
}
