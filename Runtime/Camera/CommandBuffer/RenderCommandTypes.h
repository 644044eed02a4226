#pragma once
// The command stream of a command buffer: the 50 command kinds, the alignment and size of each
// kind's argument block, and the blocks themselves. The recorder writes exactly these bytes and
// the executor reads them in place, so both take every layout from here.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

// RENDER_COMMAND(kind, name, alignment, fixed block bytes): alignment 0 means no block; a
// variable block gives the bytes of its fixed fields, its payload follows them.
#define RENDER_COMMAND_LIST(X) \
    X(0, DrawRenderer, 4, 12) \
    X(1, DrawMesh, 4, 80) \
    X(2, DrawProcedural, 4, 88) \
    X(3, DrawProceduralIndirect, 4, 88) \
    X(4, DrawMeshInstanced, 4, 16) \
    X(5, DrawMeshInstancedIndirect, 4, 24) \
    X(6, SetComputeValueParam, 4, 12) \
    X(7, SetComputeTextureParam, 4, 28) \
    X(8, SetComputeBufferParam, 4, 16) \
    X(9, DispatchCompute, 4, 28) \
    X(10, CopyCounterValue, 8, 24) \
    X(11, SetRenderTarget, 4, 28) \
    X(12, SetRenderTargetMulti, 4, 144) \
    X(13, SetRandomWriteTarget, 4, 16) \
    X(14, SetRandomWriteTargetBuffer, 8, 16) \
    X(15, ClearRandomWriteTargets, 0, 0) \
    X(16, SetViewport, 4, 16) \
    X(17, EnableScissorRect, 4, 16) \
    X(18, DisableScissorRect, 0, 0) \
    X(19, CopyTexture, 4, 68) \
    X(20, ConvertTexture, 4, 16) \
    X(21, Blit, 4, 48) \
    X(22, ClearRenderTarget, 4, 28) \
    X(23, GetTemporaryRT, 4, 56) \
    X(24, ReleaseTemporaryRT, 4, 4) \
    X(25, SetGlobalFloat, 4, 8) \
    X(26, SetGlobalVector, 4, 20) \
    X(27, SetGlobalMatrix, 4, 68) \
    X(28, SetGlobalTexture, 4, 16) \
    X(29, SetGlobalBuffer, 4, 8) \
    X(30, SetGlobalFloatArray, 4, 8) \
    X(31, SetGlobalVectorArray, 4, 8) \
    X(32, SetGlobalMatrixArray, 4, 8) \
    X(33, SetShaderKeyword, 4, 8) \
    X(34, SetViewProjectionMatrices, 4, 132) \
    X(35, SetGlobalDepthBias, 4, 8) \
    X(36, SetShadowSamplingMode, 4, 16) \
    X(37, IssuePluginEvent, 8, 16) \
    X(38, NoOp38, 8, 8) \
    X(39, NoOp39, 8, 8) \
    X(40, BeginGpuSyncRecord, 8, 16) \
    X(41, EndGpuSyncRecord, 8, 16) \
    X(42, GenerateMips, 4, 4) \
    X(43, ResolveAntiAliasedSurface, 4, 8) \
    X(44, IssuePluginEventAndData, 8, 24) \
    X(45, IssuePluginCustomBlit, 8, 48) \
    X(46, IssuePluginCustomTextureUpdate, 8, 24) \
    X(47, SetInvertCulling, 4, 1) \
    X(48, RequestAsyncReadback, 8, 24) \
    X(49, RequestAsyncReadbackTexture, 8, 48)

enum RenderCommandType : int32_t
{
#define RENDER_COMMAND_ENUM(kind, name, align, bytes) kRenderCommand##name = kind,
    RENDER_COMMAND_LIST(RENDER_COMMAND_ENUM)
#undef RENDER_COMMAND_ENUM
        kRenderCommandCount = 50, // also "no previous command" in messages
};

struct RenderCommandLayout
{
    uint8_t alignment; // 0: no argument block
    uint8_t bytes;
};
inline constexpr RenderCommandLayout kRenderCommandLayouts[kRenderCommandCount] = {
#define RENDER_COMMAND_LAYOUT(kind, name, align, bytes) {align, bytes},
    RENDER_COMMAND_LIST(RENDER_COMMAND_LAYOUT)
#undef RENDER_COMMAND_LAYOUT
};

// The identifier of a render target as the scripting layer hands it over. Types 1 to 19 are
// built-in targets; other types name a temporary by name id, or with name id -1 the object.
struct RenderTargetIdentifier
{
    int32_t type = 20;
    int32_t nameID = -1;
    int32_t instanceID = 0;
};
enum : int32_t
{
    kRTTypeCurrentActive = 1,
    kRTTypeCameraTarget = 2,
    kRTTypeLastBuiltin = 19,
    kRTTypeObject = 20,
    kBuiltinTargetCount = 20,
};

// A target inside a block: an index into a side list, the type and the name id.
struct CommandTarget
{
    int32_t index;
    int32_t type;
    int32_t nameID;
};

struct RenderCommandDrawRenderer
{
    int32_t material;
    int16_t submesh;
    int16_t pass;
    int32_t entry;
};
struct RenderCommandDrawMesh
{
    Matrix4x4f matrix;
    int32_t material;
    int16_t submesh;
    int16_t pass;
    int32_t sheet;
    int32_t entry;
};
struct RenderCommandDrawProcedural
{
    Matrix4x4f matrix;
    int32_t material, pass, topology, vertexCount, instanceCount, sheet;
};
struct RenderCommandDrawProceduralIndirect
{
    Matrix4x4f matrix;
    int32_t material, pass, topology;
    uint32_t argsBuffer, argsOffset;
    int32_t sheet;
};
struct RenderCommandDrawMeshInstanced
{
    int32_t material;
    int16_t submesh;
    int16_t pass;
    int32_t sheet;
    int32_t entry;
};
struct RenderCommandDrawMeshInstancedIndirect
{
    int32_t material;
    int16_t submesh;
    int16_t pass;
    uint32_t argsBuffer, argsOffset;
    int32_t sheet;
    int32_t entry;
};
struct RenderCommandSetComputeValueParam
{
    int32_t shader, nameID, byteCount; // the value bytes follow
};
struct RenderCommandSetComputeTextureParam
{
    int32_t shader, kernel, nameID, texture, type, typeNameID, mipLevel;
};
struct RenderCommandSetComputeBufferParam
{
    int32_t shader, kernel, nameID;
    uint32_t buffer;
};
struct RenderCommandDispatchCompute
{
    int32_t shader, kernel, x, y, z;
    uint32_t argsBuffer, argsOffset;
};
class ComputeBuffer;
struct RenderCommandCopyCounterValue
{
    ComputeBuffer* source;
    ComputeBuffer* destination;
    uint32_t offset;
};
struct RenderCommandSetRenderTarget
{
    CommandTarget target;
    int32_t mipLevel, cubeFace, depthSlice;
    uint8_t colorLoad, colorStore, depthLoad, depthStore;
};
struct RenderCommandSetRenderTargetMulti
{
    int32_t colorCount;
    int32_t colorIndex[8];
    int32_t colorType[8];
    int32_t colorNameID[8];
    CommandTarget depth;
    int32_t mipLevel, cubeFace, depthSlice;
    uint8_t colorLoad[8];
    uint8_t colorStore[8];
    uint8_t depthLoad, depthStore;
    uint8_t unused[2];
};
struct RenderCommandSetRandomWriteTarget
{
    int32_t slot;
    CommandTarget target;
};
struct RenderCommandSetRandomWriteTargetBuffer
{
    int32_t slot;
    uint8_t preserveCounter;
    uint8_t unused[3];
    ComputeBuffer* buffer;
};
struct RenderCommandRect
{
    float x, y, width, height;
};
struct RenderCommandCopyTexture
{
    CommandTarget source;
    int32_t sourceElement, sourceMip, sourceX, sourceY, width, height;
    CommandTarget destination;
    int32_t destinationElement, destinationMip, destinationX, destinationY;
    int32_t mode; // 1 whole texture, 2 element, 3 element and mip, 4 region
};
struct RenderCommandConvertTexture
{
    int32_t source, sourceElement, destination, destinationElement;
};
struct RenderCommandBlit
{
    CommandTarget source;
    CommandTarget destination;
    int32_t material;
    int16_t pass;
    uint8_t unused[2];
    float scaleX, scaleY, offsetX, offsetY;
};
struct RenderCommandClearRenderTarget
{
    float r, g, b, a;
    int32_t flags; // 1 colour, 2 depth, 4 stencil
    float depth;
    uint32_t stencil;
};
struct RenderCommandDescriptor
{
    int32_t width, height, antiAliasing, volumeDepth, colorFormat, depthFormat, dimension, shadowSamplingMode, stereoUsage;
    uint32_t flags, memoryless;
};
struct RenderCommandGetTemporaryRT
{
    int32_t nameID;
    RenderCommandDescriptor descriptor;
    int32_t filterMode;
    uint8_t useDeviceStereo;
    uint8_t unused[3];
};
struct RenderCommandName
{
    int32_t nameID;
};
struct RenderCommandSetGlobalFloat
{
    int32_t nameID;
    float value;
};
struct RenderCommandSetGlobalVector
{
    int32_t nameID;
    float x, y, z, w;
};
struct RenderCommandSetGlobalMatrix
{
    int32_t nameID;
    Matrix4x4f matrix;
};
struct RenderCommandSetGlobalTexture
{
    int32_t nameID;
    CommandTarget source;
};
struct RenderCommandSetGlobalBuffer
{
    int32_t nameID;
    uint32_t buffer;
};
struct RenderCommandSetGlobalArray
{
    int32_t nameID, count; // count elements follow
};
struct RenderCommandSetShaderKeyword
{
    int32_t keyword;
    uint8_t enable;
    uint8_t unused[3];
};
struct RenderCommandSetViewProjectionMatrices
{
    Matrix4x4f projection;
    Matrix4x4f view;
    uint8_t hasProjection, hasView;
    uint8_t unused[2];
};
struct RenderCommandSetGlobalDepthBias
{
    float bias, slopeBias;
};
struct RenderCommandSetShadowSamplingMode
{
    CommandTarget target;
    int32_t mode;
};
struct RenderCommandIssuePluginEvent
{
    void (*callback)(int32_t eventId);
    int32_t eventId;
};
struct RenderCommandNoOp
{
    void* unused;
};
struct GpuFenceRecord;
struct RenderCommandGpuSyncRecord
{
    GpuFenceRecord* fence;
    int32_t stage;
};
struct RenderCommandGenerateMips
{
    int32_t renderTexture;
};
struct RenderCommandResolveAntiAliasedSurface
{
    int32_t source, destination; // destination 0: in place
};
struct RenderCommandIssuePluginEventAndData
{
    void (*callback)(int32_t eventId, void* data);
    int32_t eventId;
    void* data;
};
// The plug-in callbacks of kinds 45 and 46 receive the command (or 0) and their parameter record.
struct RenderCommandIssuePluginCustomBlit
{
    void (*callback)(int32_t command, void* parameters);
    uint32_t command;
    RenderTargetIdentifier source;
    RenderTargetIdentifier destination;
    uint32_t argument1, argument2;
};
struct RenderCommandIssuePluginCustomTextureUpdate
{
    void (*callback)(int32_t command, void* parameters);
    uint32_t texture;
    uint32_t userData;
    uint8_t formatFlag;
};
struct RenderCommandSetInvertCulling
{
    uint8_t invert;
};
class Texture;
struct RenderCommandRequestAsyncReadback
{
    ComputeBuffer* buffer;
    uint32_t size, offset;
    void* callback; // the managed delegate, kept alive by the buffer's callbacks
};
struct RenderCommandRequestAsyncReadbackTexture
{
    Texture* texture;
    int32_t mip, x, y, z, width, height, depth, format;
    void* callback; // the managed delegate, kept alive by the buffer's callbacks
};

// Every block is exactly as long and as aligned as its row of the list says.
#define RENDER_COMMAND_BLOCK_CHECK(kind, type) \
    static_assert(sizeof(type) == kRenderCommandLayouts[kind].bytes && alignof(type) <= kRenderCommandLayouts[kind].alignment, #type);
RENDER_COMMAND_BLOCK_CHECK(0, RenderCommandDrawRenderer)
RENDER_COMMAND_BLOCK_CHECK(1, RenderCommandDrawMesh)
RENDER_COMMAND_BLOCK_CHECK(2, RenderCommandDrawProcedural)
RENDER_COMMAND_BLOCK_CHECK(3, RenderCommandDrawProceduralIndirect)
RENDER_COMMAND_BLOCK_CHECK(4, RenderCommandDrawMeshInstanced)
RENDER_COMMAND_BLOCK_CHECK(5, RenderCommandDrawMeshInstancedIndirect)
RENDER_COMMAND_BLOCK_CHECK(6, RenderCommandSetComputeValueParam)
RENDER_COMMAND_BLOCK_CHECK(7, RenderCommandSetComputeTextureParam)
RENDER_COMMAND_BLOCK_CHECK(8, RenderCommandSetComputeBufferParam)
RENDER_COMMAND_BLOCK_CHECK(9, RenderCommandDispatchCompute)
RENDER_COMMAND_BLOCK_CHECK(10, RenderCommandCopyCounterValue)
RENDER_COMMAND_BLOCK_CHECK(11, RenderCommandSetRenderTarget)
RENDER_COMMAND_BLOCK_CHECK(12, RenderCommandSetRenderTargetMulti)
RENDER_COMMAND_BLOCK_CHECK(13, RenderCommandSetRandomWriteTarget)
RENDER_COMMAND_BLOCK_CHECK(14, RenderCommandSetRandomWriteTargetBuffer)
RENDER_COMMAND_BLOCK_CHECK(16, RenderCommandRect)
RENDER_COMMAND_BLOCK_CHECK(17, RenderCommandRect)
RENDER_COMMAND_BLOCK_CHECK(19, RenderCommandCopyTexture)
RENDER_COMMAND_BLOCK_CHECK(20, RenderCommandConvertTexture)
RENDER_COMMAND_BLOCK_CHECK(21, RenderCommandBlit)
RENDER_COMMAND_BLOCK_CHECK(22, RenderCommandClearRenderTarget)
RENDER_COMMAND_BLOCK_CHECK(23, RenderCommandGetTemporaryRT)
RENDER_COMMAND_BLOCK_CHECK(24, RenderCommandName)
RENDER_COMMAND_BLOCK_CHECK(25, RenderCommandSetGlobalFloat)
RENDER_COMMAND_BLOCK_CHECK(26, RenderCommandSetGlobalVector)
RENDER_COMMAND_BLOCK_CHECK(27, RenderCommandSetGlobalMatrix)
RENDER_COMMAND_BLOCK_CHECK(28, RenderCommandSetGlobalTexture)
RENDER_COMMAND_BLOCK_CHECK(29, RenderCommandSetGlobalBuffer)
RENDER_COMMAND_BLOCK_CHECK(30, RenderCommandSetGlobalArray)
RENDER_COMMAND_BLOCK_CHECK(33, RenderCommandSetShaderKeyword)
RENDER_COMMAND_BLOCK_CHECK(34, RenderCommandSetViewProjectionMatrices)
RENDER_COMMAND_BLOCK_CHECK(35, RenderCommandSetGlobalDepthBias)
RENDER_COMMAND_BLOCK_CHECK(36, RenderCommandSetShadowSamplingMode)
RENDER_COMMAND_BLOCK_CHECK(37, RenderCommandIssuePluginEvent)
RENDER_COMMAND_BLOCK_CHECK(38, RenderCommandNoOp)
RENDER_COMMAND_BLOCK_CHECK(40, RenderCommandGpuSyncRecord)
RENDER_COMMAND_BLOCK_CHECK(42, RenderCommandGenerateMips)
RENDER_COMMAND_BLOCK_CHECK(43, RenderCommandResolveAntiAliasedSurface)
RENDER_COMMAND_BLOCK_CHECK(44, RenderCommandIssuePluginEventAndData)
RENDER_COMMAND_BLOCK_CHECK(45, RenderCommandIssuePluginCustomBlit)
RENDER_COMMAND_BLOCK_CHECK(46, RenderCommandIssuePluginCustomTextureUpdate)
RENDER_COMMAND_BLOCK_CHECK(47, RenderCommandSetInvertCulling)
RENDER_COMMAND_BLOCK_CHECK(48, RenderCommandRequestAsyncReadback)
RENDER_COMMAND_BLOCK_CHECK(49, RenderCommandRequestAsyncReadbackTexture)
#undef RENDER_COMMAND_BLOCK_CHECK
