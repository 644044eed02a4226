#pragma once
// Shared immutable state records: one per distinct description, handed out by address so that
// state comparisons are pointer comparisons. Depth and stencil records become framework
// depth-stencil states through a second, lock-free cache.
#include "Host/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"

struct MetalBlendState : DeviceBlendState
{
    GfxBlendState desc;
};
struct MetalDepthState : DeviceDepthState
{
    GfxDepthState desc;
};
struct MetalStencilState : DeviceStencilState
{
    GfxStencilState desc;
};
struct MetalRasterState : DeviceRasterState
{
    GfxRasterState desc;
};

// The raster description as a key: its padding is a named field, so copies keep it zero and
// equal fields hash alike. The other three descriptions have no padding.
struct MetalRasterKey
{
    int32_t cullMode, depthBias;
    float slopeDepthBias;
    uint8_t depthClip, padding[3];
};
static_assert(sizeof(MetalRasterKey) == sizeof(GfxRasterState));
MetalRasterKey MetalStateKey(const GfxRasterState& desc);

template <class Desc, class Record>
using MetalStateCache = GfxDoubleCache<Desc, Record, GfxGenericHash<Desc>, MemCmpEqualTo<Desc>, GfxDoubleCacheConcurrencyPolicy::ReadWriteLockedGet>;

// The device's four state caches; the records live as long as the device.
struct DeviceStateCaches
{
    ~DeviceStateCaches();
    MetalStateCache<GfxBlendState, MetalBlendState> blend;
    MetalStateCache<GfxDepthState, MetalDepthState> depth;
    MetalStateCache<GfxStencilState, MetalStencilState> stencil;
    MetalStateCache<MetalRasterKey, MetalRasterState> raster;

    const MetalBlendState* Get(const GfxBlendState& desc);
    const MetalDepthState* Get(const GfxDepthState& desc);
    const MetalStencilState* Get(const GfxStencilState& desc);
    const MetalRasterState* Get(const GfxRasterState& desc);
};

struct DepthStencilKey
{
    const MetalDepthState* depthState;
    const MetalStencilState* stencilState; // may be null
    uint8_t invertProjection, hasDepth, hasStencil;
    uint8_t padding[5]; // named so that every copy keeps it zero
};
static_assert(sizeof(DepthStencilKey) == 2 * sizeof(void*) + 8);
// Zero-filled, padding included, before the fields are set.
DepthStencilKey MakeDepthStencilKey(const MetalDepthState* depth, const MetalStencilState* stencil, bool invertProjection, bool hasDepth, bool hasStencil);

using DepthStencilStateCache = GfxDoubleCache<DepthStencilKey, host::metal::DepthStencilState, GfxGenericHash<DepthStencilKey>, MemCmpEqualTo<DepthStencilKey>>;

// Engine compare functions and stencil operations to the framework's; depth compares are
// mirrored because depth runs reversed (1 near, 0 far).
uint32_t MetalStencilCompare(uint8_t engineCompare);
uint32_t MetalDepthCompare(uint8_t engineCompare);
uint32_t MetalStencilOperation(uint8_t engineOperation);

// A new depth-stencil state for the key (the caller owns the reference), or null when the
// framework refuses it.
host::metal::DepthStencilState* NewDepthStencilStateObject(host::metal::Device& device, const DepthStencilKey& key, bool swapsStencilFrontBack);
