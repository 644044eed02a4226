#pragma once
// The per-renderer record that renderer kinds without their own keep for following
// transform changes: the create, clone and destroy callbacks they register.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class BaseRenderer;
class ShaderPropertySheet;

struct RendererTransformChangeRecord
{
    ShaderPropertySheet* customProperties;
    int32_t lastUpdate;
    uint64_t changeMask;
};

// The fill step the mesh and trail renderers also use inside their own create callbacks.
void FillRendererTransformChangeRecord(RendererTransformChangeRecord& record, const BaseRenderer& renderer);
RendererTransformChangeRecord* CreateRendererTransformChangeRecord(BaseRenderer& renderer, MemLabelId label);
// Filled from the renderer; the source record is not read.
RendererTransformChangeRecord* CloneRendererTransformChangeRecord(BaseRenderer& renderer, const RendererTransformChangeRecord* source, MemLabelId label);
void DestroyRendererTransformChangeRecord(RendererTransformChangeRecord* record, MemLabelId label);
