#pragma once
// What the OpenGL ES device's draws need beside the device: its vertex declarations (a copy of
// the channel layout each was made for) with their cache.
#include <mutex>
#include <vector>
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class GfxDeviceGLES;
struct GpuProgramParamTable;

// The device interface passes parameter tables under an opaque handle type.
inline const GpuProgramParamTable* AsParamTable(const GpuProgramParameters* params) { return reinterpret_cast<const GpuProgramParamTable*>(params); }
inline const GpuProgramParameters* AsParameters(const GpuProgramParamTable* table) { return reinterpret_cast<const GpuProgramParameters*>(table); }

class VertexDeclarationGLES : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const VertexChannelsInfo& layout) : VertexDeclaration(layout), layout(layout) {}
    const VertexChannelsInfo layout;
};

class VertexDeclarationCacheGLES : public OwningVertexDeclarationCache<VertexDeclarationGLES>
{
public:
    using OwningVertexDeclarationCache::OwningVertexDeclarationCache;
};
