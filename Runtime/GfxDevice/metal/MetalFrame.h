#pragma once
// Process-wide state of the Metal back end (one device exists at a time): the framework device,
// its descriptor classes, the frame being recorded and the last one the GPU completed.
#include <atomic>
#include <cstdint>
#include <deque>
#include "Host/Metal/MetalObjects.h"

namespace host::metal
{
class Device;
class ClassInfo;
}
struct MetalScratchChunk;
class AtomicSemaphore;

// The frame being recorded; incremented when the next frame begins.
extern std::atomic<int32_t> MetalFrameCounter;
// The frame whose command buffer completed last; completion handlers store it on the
// framework's thread while the recording thread reads it.
extern std::atomic<int32_t> MetalCompletedFrame;
// Frames in flight: a permit per frame, returned when its command buffer completes.
AtomicSemaphore& GetMetalFrameSemaphore();

enum MetalCommitWait : int32_t
{
    WaitNone = 0,
    WaitScheduled = 1,
    WaitCompleted = 2,
};

host::metal::Device* GetMetalDevice();
// Keeps a reference (releasing the earlier device); null forgets it.
void SetMetalDevice(host::metal::Device* device);

// The twenty descriptor classes, in the order they are looked up.
enum MetalClass : int32_t
{
    kMTLDepthStencilDescriptor,
    kMTLStencilDescriptor,
    kMTLRenderPipelineDescriptor,
    kMTLComputePipelineDescriptor,
    kMTLRenderPipelineColorAttachmentDescriptor,
    kMTLRenderPassDescriptor,
    kMTLRenderPassAttachmentDescriptor,
    kMTLRenderPassColorAttachmentDescriptor,
    kMTLRenderPassDepthAttachmentDescriptor,
    kMTLRenderPassStencilAttachmentDescriptor,
    kMTLSamplerDescriptor,
    kMTLVertexDescriptor,
    kMTLVertexAttributeDescriptor,
    kMTLVertexBufferLayoutDescriptor,
    kMTLTextureDescriptor,
    kMTLCompileOptions,
    kMTLStageInputOutputDescriptor,
    kMTLHeapDescriptor,
    kMTLBufferLayoutDescriptor,
    kMTLAttributeDescriptor,
    kMetalClassCount,
};
void LookUpMetalClasses();
host::metal::ClassInfo* GetMetalClass(MetalClass which);

// The device's list of scratch chunks whose release waits for the GPU; null without a device.
std::deque<MetalScratchChunk*>* GetMetalDeferredScratchChunks();
