#pragma once
// The records the device client hands out at once and the render thread completes later: each
// holds the real device's object, written by whichever thread drives the real device.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"

enum ClientSurfaceLoadState : int32_t
{
    kClientSurfaceUntouched = 0,
    kClientSurfaceCleared = 1,
    kClientSurfaceDrawn = 2,
    kClientSurfaceUnboundAfterUse = 3,
};

// A render surface as the client's callers see it; `real` is the real device's record.
struct ClientRenderSurface
{
    RenderSurfaceBase head;
    RenderSurfaceBase* real;
    int32_t aliasValue;
    int32_t loadState;
};
// The head is the device's whole record (alias fields included), so the client's fields follow it.
static_assert(sizeof(ClientRenderSurface) == sizeof(RenderSurfaceBase) + 16 && offsetof(ClientRenderSurface, head) == 0);

inline ClientRenderSurface* AsClientSurface(RenderSurfaceBase* surface) { return reinterpret_cast<ClientRenderSurface*>(surface); }
inline const ClientRenderSurface* AsClientSurface(const RenderSurfaceBase* surface) { return reinterpret_cast<const ClientRenderSurface*>(surface); }
// The client record a surface stands for: an alias record resolves to the surface it aliases.
inline ClientRenderSurface* ClientSurfaceOf(const RenderSurfaceBase* surface)
{
    return AsClientSurface(ResolveSurfaceAlias(const_cast<RenderSurfaceBase*>(surface)));
}
inline RenderSurfaceBase* RealSurfaceOf(const RenderSurfaceBase* surface) { return surface != nullptr ? ClientSurfaceOf(surface)->real : nullptr; }
// The description the client keeps, handed to the real record before a platform call.
inline void CopyHeadToReal(ClientRenderSurface& client)
{
    std::memcpy(static_cast<void*>(client.real), &client.head, offsetof(RenderSurfaceBase, resolveSurface));
}

class GfxDevice;
class ShaderPropertySheet;
struct BuiltinValueView;
// The setup with the real surfaces of the client records (the real device's back buffer where
// a record has none); shared by the client's direct path and the render thread.
RenderTargetSetup RealRenderTargets(const RenderTargetSetup& setup, GfxDevice& real);

// One record per distinct description; the description comes first, so the render thread
// reads it through the record pointer.
template <typename Description, typename Real>
struct ClientStateRecord
{
    Description description;
    Real* real = nullptr;
};
using ClientBlendStateRecord = ClientStateRecord<GfxBlendState, DeviceBlendState>;
using ClientDepthStateRecord = ClientStateRecord<GfxDepthState, DeviceDepthState>;
using ClientStencilStateRecord = ClientStateRecord<GfxStencilState, DeviceStencilState>;
using ClientRasterStateRecord = ClientStateRecord<GfxRasterState, DeviceRasterState>;

// The client's answer to the engine's state getters is its own record; these turn it back.
inline ClientBlendStateRecord* AsClientRecord(const DeviceBlendState* s) { return reinterpret_cast<ClientBlendStateRecord*>(const_cast<DeviceBlendState*>(s)); }
inline ClientDepthStateRecord* AsClientRecord(const DeviceDepthState* s) { return reinterpret_cast<ClientDepthStateRecord*>(const_cast<DeviceDepthState*>(s)); }
inline ClientStencilStateRecord* AsClientRecord(const DeviceStencilState* s)
{
    return reinterpret_cast<ClientStencilStateRecord*>(const_cast<DeviceStencilState*>(s));
}
inline ClientRasterStateRecord* AsClientRecord(const DeviceRasterState* s)
{
    return reinterpret_cast<ClientRasterStateRecord*>(const_cast<DeviceRasterState*>(s));
}

// The block a pending BeginBufferWrite hands out, kept per buffer until EndBufferWrite.
struct BufferWriteStaging
{
    void* block;
    uint64_t offset;
    uint64_t size;
};
static_assert(sizeof(BufferWriteStaging) == 24);

// One vertex stream of a recorded DrawBuffers: the buffer and its stride.
struct ClientVertexStream
{
    GfxBuffer* buffer;
    uint32_t stride;
    uint32_t unused;
};
static_assert(sizeof(ClientVertexStream) == 16);

// The head of a recorded DrawBuffers; vertex streams and draw ranges follow it.
struct ClientDrawBuffersHead
{
    GfxBuffer* indexBuffer;
    int32_t indexFormat;
    uint32_t streamCount;
    uint32_t drawCount;
    uint32_t unused;
    VertexDeclaration* declaration;
};
static_assert(sizeof(ClientDrawBuffersHead) == 32);

// Clear's arguments as one record.
struct ClientClearArgs
{
    uint32_t flags;
    ColorRGBAf color;
    float depth;
    uint32_t stencil;
};
static_assert(sizeof(ClientClearArgs) == 28);

// The present record: whether the render thread signals when done, the display and the count.
struct ClientPresentArgs
{
    uint8_t signal;
    uint8_t zero[3];
    int32_t display;
    uint32_t presentCount;
};
static_assert(sizeof(ClientPresentArgs) == 12);

// A pending EndBufferWrite: where the staged bytes go.
struct ClientBufferWriteArgs
{
    GfxBuffer* buffer;
    uint64_t offset;
    uint64_t size;
};
static_assert(sizeof(ClientBufferWriteArgs) == 24);

// A surface's platform creation: the format word, then the client surface.
struct ClientSurfaceCreateArgs
{
    int32_t format;
    uint32_t unused;
    RenderSurfaceBase* surface;
};
static_assert(sizeof(ClientSurfaceCreateArgs) == 16);

// UpdateConstantBuffer's record: the buffer's key and the size of the data that follows (0
// without data).
struct ClientConstantBufferArgs
{
    uint64_t key;
    uint64_t size;
};
static_assert(sizeof(ClientConstantBufferArgs) == 16);

// PrepareSurfaceForUse's record: the surface and its usage flags.
struct ClientSurfaceUseArgs
{
    RenderSurfaceBase* surface;
    uint32_t flags, zero;
};
static_assert(sizeof(ClientSurfaceUseArgs) == 16);

// ResolveDepthIntoTexture's record: the depth surface, then the texture's surface.
struct ClientSurfacePairArgs
{
    RenderSurfaceBase* source;
    RenderSurfaceBase* destination;
};
static_assert(sizeof(ClientSurfacePairArgs) == 16);

// GrabIntoRenderTexture's record: the two target surfaces (either may be null), then the rectangle.
struct ClientGrabArgs
{
    RenderSurfaceBase* color;
    RenderSurfaceBase* depth;
    int32_t x, y, width, height;
};
static_assert(sizeof(ClientGrabArgs) == 32);

// UpdateBufferRanges' head; the ranges follow unless the count is 0.
struct ClientBufferRangesArgs
{
    GfxBuffer* buffer;
    uint32_t flags;
    uint32_t count;
    uint64_t begin;
    uint64_t end;
};
static_assert(sizeof(ClientBufferRangesArgs) == 32);

// A debug name's head: the named object and the name's length with its NUL.
struct ClientNameArgs
{
    const void* object;
    uint32_t length;
    uint32_t unused;
};
static_assert(sizeof(ClientNameArgs) == 16);

// The client's readback record: its real counterpart lives on the render thread, which
// reports each executed request or update through the two processed fields.
struct ThreadedAsyncReadbackData : GfxAsyncReadbackData
{
    GfxAsyncReadbackData* real = nullptr;
    int32_t requestsPosted = 0; // main thread only
    std::atomic<int32_t> processedRequest{-1};
    std::atomic<int32_t> processedStatus{kNoResult};
};

// The 56-byte request description. The request type has no layout in this system yet (it is
// only declared), so the record carries the caller's request, which outlives the command.
struct ClientReadbackRequestArgs
{
    const GfxReadbackRequest* request;
    uint8_t unused[48];
};
static_assert(sizeof(ClientReadbackRequestArgs) == 56);

// A compute program handed out at once; `real` is set by whichever thread creates it.
struct ComputeProgramHandle
{
    GfxComputeProgram* real = nullptr;
};
static_assert(sizeof(ComputeProgramHandle) == 8);
inline ComputeProgramHandle* AsComputeHandle(GfxComputeProgram* program) { return reinterpret_cast<ComputeProgramHandle*>(program); }
inline GfxComputeProgram* RealComputeProgram(GfxComputeProgram* program) { return program != nullptr ? AsComputeHandle(program)->real : nullptr; }

// SetShadersMainThread's head: the six stages' programs and parameter tables.
struct ClientShadersHead
{
    GpuProgram* programs[6];
    const GpuProgramParameters* params[6];
};
static_assert(sizeof(ClientShadersHead) == 96);

// A stage set-up on a real device: pre-built values to a threadable one, else its main-thread
// form; the built-ins are current afterwards.
void InstallShaders(GfxDevice& device, GpuProgram* const* programs, const GpuProgramParameters* const* params, const uint8_t* const* values);
// The same with the values of every stage that has parameters written from the sheets first,
// into one buffer that lives for the call (on the stack while it fits).
void WriteAndInstallShaders(GfxDevice& device, GpuProgram* const* programs, const GpuProgramParameters* const* params, const ShaderPropertySheet* local,
                            const ShaderPropertySheet* global, const BuiltinValueView& builtins);

// CreateComputeProgram's head: the handle, the name's length (no name: 0) and the code size.
struct ClientComputeCreateArgs
{
    ComputeProgramHandle* handle;
    uint64_t nameLength;
    uint64_t codeSize;
};
static_assert(sizeof(ClientComputeCreateArgs) == 24);

// ResolveComputeProgramResources' record: the handle and the caller's request.
struct ClientComputeResolveArgs
{
    GfxComputeProgram* handle;
    GfxComputeResolveRequest* request;
    const void* unused[2];
    uint8_t flag;
    uint8_t zero[3];
    uint32_t zeroWord;
};
static_assert(sizeof(ClientComputeResolveArgs) == 40);

// A compute constant buffer handed out at once under a client id; `real` is the real device's
// buffer id (0 until created), `size` what was asked for.
struct ComputeConstantBufferHandle
{
    uint32_t real = 0;
    uint32_t unused = 0;
    int32_t size = 0;
    int32_t unused2 = 0;
};
static_assert(sizeof(ComputeConstantBufferHandle) == 16);
// What an UpdateComputeConstantBuffers carries per buffer.
struct ClientConstantBufferUpdate
{
    ComputeConstantBufferHandle* handle;
    uint32_t size;
    uint32_t offset;
    int32_t binding;
    uint32_t unused;
};
static_assert(sizeof(ClientConstantBufferUpdate) == 24);

// ---- texture uploads: the texture, the size of the pixel block that follows, the rest of the
// upload as words, the upload flags where each command carries them (bit 0: the caller keeps
// the pixels alive until the render thread has used them, so they travel by pointer) ----

struct ClientUpload2DArgs
{
    uint32_t texture, dimension, size, width, height, format, mipCount, uploadFlags, usage;
};
static_assert(sizeof(ClientUpload2DArgs) == 36 && offsetof(ClientUpload2DArgs, uploadFlags) == 28);
struct ClientUploadRegionArgs
{
    uint32_t texture, size, mip, x, y, width, height, format, uploadFlags;
};
static_assert(sizeof(ClientUploadRegionArgs) == 36 && offsetof(ClientUploadRegionArgs, uploadFlags) == 32);
struct ClientUploadCubeArgs
{
    uint32_t texture, size, faceSize, format, mipCount, usage, uploadFlags;
};
static_assert(sizeof(ClientUploadCubeArgs) == 28 && offsetof(ClientUploadCubeArgs, uploadFlags) == 24);
struct ClientUpload3DArgs
{
    uint32_t texture, size, width, height, depth, format, mipCount, uploadFlags;
};
static_assert(sizeof(ClientUpload3DArgs) == 32 && offsetof(ClientUpload3DArgs, uploadFlags) == 28);
// Arrays carry the size of one slice (one face for cube arrays); the block is every slice.
struct ClientUploadArrayArgs
{
    uint32_t texture, unused;
    uint64_t sliceSize;
    uint32_t width, height, slices, format, mipCount, uploadFlags;
};
static_assert(sizeof(ClientUploadArrayArgs) == 40 && offsetof(ClientUploadArrayArgs, slices) == 24 && offsetof(ClientUploadArrayArgs, uploadFlags) == 36);
struct ClientUploadCubeArrayArgs
{
    uint32_t texture, unused;
    uint64_t faceSize;
    uint32_t width, cubes, format, mipCount, uploadFlags, usage;
};
static_assert(sizeof(ClientUploadCubeArrayArgs) == 40 && offsetof(ClientUploadCubeArrayArgs, cubes) == 20 && offsetof(ClientUploadCubeArrayArgs, uploadFlags) == 32);

// The sampling settings with the dimension the call names.
static_assert(sizeof(GfxTextureSettings) == 40);

// CopyTextureElement's record: the four arguments, then words this device has no use for.
struct ClientCopyElementArgs
{
    uint32_t source, sourceElement, destination, destinationElement;
    uint32_t unused[4];
};
static_assert(sizeof(ClientCopyElementArgs) == 32);
// CopyTextureRegion's seventeen words: the two textures, the region, then unused words.
struct ClientCopyRegionArgs
{
    uint32_t source, destination;
    GfxTextureRegion region;
    uint32_t unused[5];
};
static_assert(sizeof(GfxTextureRegion) == 40 && sizeof(ClientCopyRegionArgs) == 68);

// CreateSparseTexture's record: its five arguments and the caller's result slot.
struct ClientSparseCreateArgs
{
    uint32_t texture, width, height, format, mipCount, unused;
    GfxSparseTextureInfo* result;
};
static_assert(sizeof(ClientSparseCreateArgs) == 32 && offsetof(ClientSparseCreateArgs, result) == 24);
struct ClientSparseTileArgs
{
    uint32_t texture, tileX, tileY, mip, size, unused;
};
static_assert(sizeof(ClientSparseTileArgs) == 24);

// Each upload record from an upload and back: the reader's upload is the writer's, with the
// pixels where the block lies and a size that is the block's.
inline void PackUpload(ClientUpload2DArgs& r, const GfxTextureUpload& u)
{
    r = {0, uint32_t(u.dimension), uint32_t(u.size), uint32_t(u.width), uint32_t(u.height), uint32_t(u.format), uint32_t(u.mipCount), u.uploadFlags,
         uint32_t(u.usage)};
}
inline GfxTextureUpload UnpackUpload(const ClientUpload2DArgs& r)
{
    GfxTextureUpload u;
    u.dimension = int32_t(r.dimension), u.size = r.size, u.width = int32_t(r.width), u.height = int32_t(r.height), u.format = int32_t(r.format);
    u.mipCount = int32_t(r.mipCount), u.uploadFlags = r.uploadFlags, u.usage = int32_t(r.usage);
    return u;
}
inline uint64_t BlockSize(const ClientUpload2DArgs& r) { return r.size; }

inline void PackUpload(ClientUploadCubeArgs& r, const GfxTextureUpload& u)
{
    r = {0, uint32_t(u.size), uint32_t(u.width), uint32_t(u.format), uint32_t(u.mipCount), uint32_t(u.usage), u.uploadFlags};
}
inline GfxTextureUpload UnpackUpload(const ClientUploadCubeArgs& r)
{
    GfxTextureUpload u;
    u.dimension = 4, u.size = r.size, u.elementSize = r.size / 6, u.width = u.height = int32_t(r.faceSize), u.format = int32_t(r.format);
    u.mipCount = int32_t(r.mipCount), u.usage = int32_t(r.usage), u.uploadFlags = r.uploadFlags;
    return u;
}
inline uint64_t BlockSize(const ClientUploadCubeArgs& r) { return r.size; }

inline void PackUpload(ClientUpload3DArgs& r, const GfxTextureUpload& u)
{
    r = {0, uint32_t(u.size), uint32_t(u.width), uint32_t(u.height), uint32_t(u.depth), uint32_t(u.format), uint32_t(u.mipCount), u.uploadFlags};
}
inline GfxTextureUpload UnpackUpload(const ClientUpload3DArgs& r)
{
    GfxTextureUpload u;
    u.dimension = 3, u.size = r.size, u.width = int32_t(r.width), u.height = int32_t(r.height), u.depth = int32_t(r.depth);
    u.format = int32_t(r.format), u.mipCount = int32_t(r.mipCount), u.uploadFlags = r.uploadFlags;
    return u;
}
inline uint64_t BlockSize(const ClientUpload3DArgs& r) { return r.size; }

inline void PackUpload(ClientUploadArrayArgs& r, const GfxTextureUpload& u)
{
    r = {0, 0, u.elementSize, uint32_t(u.width), uint32_t(u.height), uint32_t(u.depth), uint32_t(u.format), uint32_t(u.mipCount), u.uploadFlags};
}
inline GfxTextureUpload UnpackUpload(const ClientUploadArrayArgs& r)
{
    GfxTextureUpload u;
    u.dimension = 5, u.elementSize = r.sliceSize, u.size = r.sliceSize * r.slices, u.width = int32_t(r.width), u.height = int32_t(r.height);
    u.depth = int32_t(r.slices), u.format = int32_t(r.format), u.mipCount = int32_t(r.mipCount), u.uploadFlags = r.uploadFlags;
    return u;
}
inline uint64_t BlockSize(const ClientUploadArrayArgs& r) { return r.sliceSize * r.slices; }

inline void PackUpload(ClientUploadCubeArrayArgs& r, const GfxTextureUpload& u)
{
    r = {0, 0, u.elementSize, uint32_t(u.width), uint32_t(u.depth), uint32_t(u.format), uint32_t(u.mipCount), u.uploadFlags, uint32_t(u.usage)};
}
inline GfxTextureUpload UnpackUpload(const ClientUploadCubeArrayArgs& r)
{
    GfxTextureUpload u;
    u.dimension = 6, u.elementSize = r.faceSize, u.size = r.faceSize * r.cubes * 6, u.width = u.height = int32_t(r.width), u.depth = int32_t(r.cubes);
    u.format = int32_t(r.format), u.mipCount = int32_t(r.mipCount), u.uploadFlags = r.uploadFlags, u.usage = int32_t(r.usage);
    return u;
}
inline uint64_t BlockSize(const ClientUploadCubeArrayArgs& r) { return r.faceSize * r.cubes * 6; }
