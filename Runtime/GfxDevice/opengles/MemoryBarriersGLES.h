#pragma once
// Barrier epochs: every resource a shader may write carries the epoch of its last write, each
// barrier bit the epoch it was last issued at, so the device issues glMemoryBarrier only for
// bits a following operation needs, once, right before that operation.
#include <cstdint>

class GLWrapperGLES;

// Bit indices 0-12 in the order of GetMemoryBarrierBitGLES.
enum MemoryBarrierBitGLES : int32_t
{
    kBarrierVertexAttribArray,
    kBarrierElementArray,
    kBarrierUniform,
    kBarrierTextureFetch,
    kBarrierShaderImageAccess,
    kBarrierCommand,
    kBarrierPixelBuffer,
    kBarrierTextureUpdate,
    kBarrierBufferUpdate,
    kBarrierFramebuffer,
    kBarrierTransformFeedback,
    kBarrierAtomicCounter,
    kBarrierShaderStorage,
    kBarrierBitCount
};

// The GL bits the next operation of each kind may need.
enum : uint32_t
{
    kBarrierMaskDraw = 0x3C2F,
    kBarrierMaskIndirectDraw = 0x3C6F,
    kBarrierMaskDispatch = 0x382C,
};

struct MemoryBarriersGLES
{
    uint64_t epoch = 1;
    uint64_t lastBarrier[kBarrierBitCount] = {};
    uint32_t pending = 0; // GL bits
    uint32_t nextMask = kBarrierMaskDraw;

    bool IsNewer(uint64_t resourceEpoch, MemoryBarrierBitGLES bit) const { return resourceEpoch > lastBarrier[bit]; }
    // Leaves the bit for the next flush when the resource was written after its last barrier.
    void AddIfNewer(uint64_t resourceEpoch, MemoryBarrierBitGLES bit);
    // Issues the bit at once when the resource was written after its last barrier.
    void IssueIfNewer(GLWrapperGLES& gl, uint64_t resourceEpoch, MemoryBarrierBitGLES bit);
    // The pending bits the next operation needs, in one glMemoryBarrier; the mask returns to the draw mask.
    void FlushPending(GLWrapperGLES& gl);
};
