#include "Runtime/GfxDevice/metal/MetalStateObjects.h"
#include <cstring>

using namespace host::metal;

namespace
{
template <class Record, class Cache, class Desc>
const Record* GetOrMake(Cache& cache, const Desc& desc)
{
    return cache.FindOrCreate(desc, [&desc](const Desc&) {
        Record* record = VX_NEW(Record, kMemGfxDevice);
        record->desc = desc;
        return record;
    });
}

template <class Cache>
void FreeRecords(Cache& cache)
{
    cache.ForEach([](const auto&, auto* record) { VX_DELETE(record, kMemGfxDevice); });
    cache.Clear();
}

Ref<StencilDescriptor> FaceDescriptor(const uint8_t face[4], const GfxStencilState& stencil)
{
    if (face[0] == 0)
        return {};
    Ref<StencilDescriptor> d = Ref<StencilDescriptor>::Adopt(new StencilDescriptor());
    d->stencilCompareFunction = MetalStencilCompare(face[0]);
    d->depthStencilPassOperation = MetalStencilOperation(face[1]);
    d->stencilFailureOperation = MetalStencilOperation(face[2]);
    d->depthFailureOperation = MetalStencilOperation(face[3]);
    d->readMask = stencil.readMask;
    d->writeMask = stencil.writeMask;
    return d;
}
} // namespace

// No padding in these three: every byte is a field.
static_assert(sizeof(GfxBlendState) == 66 && sizeof(GfxDepthState) == 2 && sizeof(GfxStencilState) == 11);
MetalRasterKey MetalStateKey(const GfxRasterState& desc) { return MetalRasterKey{desc.cullMode, desc.depthBias, desc.slopeDepthBias, desc.depthClip, {0, 0, 0}}; }

DeviceStateCaches::~DeviceStateCaches()
{
    FreeRecords(blend);
    FreeRecords(depth);
    FreeRecords(stencil);
    FreeRecords(raster);
}

const MetalBlendState* DeviceStateCaches::Get(const GfxBlendState& desc) { return GetOrMake<MetalBlendState>(blend, desc); }
const MetalDepthState* DeviceStateCaches::Get(const GfxDepthState& desc) { return GetOrMake<MetalDepthState>(depth, desc); }
const MetalStencilState* DeviceStateCaches::Get(const GfxStencilState& desc) { return GetOrMake<MetalStencilState>(stencil, desc); }
const MetalRasterState* DeviceStateCaches::Get(const GfxRasterState& desc)
{
    const MetalRasterKey key = MetalStateKey(desc);
    return raster.FindOrCreate(key, [&desc](const MetalRasterKey&) {
        MetalRasterState* record = VX_NEW(MetalRasterState, kMemGfxDevice);
        record->desc = desc;
        return record;
    });
}

DepthStencilKey MakeDepthStencilKey(const MetalDepthState* depth, const MetalStencilState* stencil, bool invertProjection, bool hasDepth, bool hasStencil)
{
    return DepthStencilKey{depth, stencil, uint8_t(invertProjection ? 1 : 0), uint8_t(hasDepth ? 1 : 0), uint8_t(hasStencil ? 1 : 0), {0, 0, 0, 0, 0}};
}

uint32_t MetalStencilCompare(uint8_t c)
{
    static const uint32_t table[9] = {kCompareFunctionAlways, kCompareFunctionNever, kCompareFunctionLess, kCompareFunctionEqual, kCompareFunctionLessEqual,
                                      kCompareFunctionGreater, kCompareFunctionNotEqual, kCompareFunctionGreaterEqual, kCompareFunctionAlways};
    return c < 9 ? table[c] : kCompareFunctionAlways;
}

uint32_t MetalDepthCompare(uint8_t c)
{
    static const uint32_t table[9] = {kCompareFunctionAlways, kCompareFunctionNever, kCompareFunctionGreater, kCompareFunctionEqual, kCompareFunctionGreaterEqual,
                                      kCompareFunctionLess, kCompareFunctionNotEqual, kCompareFunctionLessEqual, kCompareFunctionAlways};
    return c < 9 ? table[c] : kCompareFunctionAlways;
}

uint32_t MetalStencilOperation(uint8_t op)
{
    static const uint32_t table[9] = {kStencilOperationKeep, kStencilOperationZero, kStencilOperationReplace,
                                      kStencilOperationIncrementClamp, kStencilOperationDecrementClamp, kStencilOperationInvert,
                                      kStencilOperationIncrementWrap, kStencilOperationDecrementWrap, kStencilOperationKeep};
    return op < 9 ? table[op] : kStencilOperationKeep;
}

DepthStencilState* NewDepthStencilStateObject(Device& device, const DepthStencilKey& key, bool swapsStencilFrontBack)
{
    Ref<StencilDescriptor> front, back;
    // The enable byte is not read: a face with a compare function is a stencil test.
    if (key.stencilState != nullptr && key.hasStencil)
    {
        front = FaceDescriptor(key.stencilState->desc.front, key.stencilState->desc);
        back = FaceDescriptor(key.stencilState->desc.back, key.stencilState->desc);
    }
    Ref<DepthStencilDescriptor> d = Ref<DepthStencilDescriptor>::Adopt(new DepthStencilDescriptor());
    d->depthCompareFunction = MetalDepthCompare(key.depthState != nullptr ? key.depthState->desc.depthFunc : 0);
    d->depthWriteEnabled = key.hasDepth && key.depthState != nullptr && key.depthState->desc.depthWrite != 0;
    if (swapsStencilFrontBack && key.invertProjection)
        std::swap(front, back);
    d->frontFaceStencil = front;
    d->backFaceStencil = back;
    d->setLabel("DepthState");
    return device.newDepthStencilStateWithDescriptor(*d);
}
