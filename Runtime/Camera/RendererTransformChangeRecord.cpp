#include "Runtime/Camera/RendererTransformChangeRecord.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"

void FillRendererTransformChangeRecord(RendererTransformChangeRecord& record, const BaseRenderer& renderer)
{
    record.customProperties = renderer.GetCustomProperties();
    record.lastUpdate = -1;
    record.changeMask = 0;
}

RendererTransformChangeRecord* CreateRendererTransformChangeRecord(BaseRenderer& renderer, MemLabelId label)
{
    auto* record = static_cast<RendererTransformChangeRecord*>(VX_MALLOC_ALIGNED(label, sizeof(RendererTransformChangeRecord), 8));
    FillRendererTransformChangeRecord(*record, renderer);
    return record;
}

RendererTransformChangeRecord* CloneRendererTransformChangeRecord(BaseRenderer& renderer, const RendererTransformChangeRecord*, MemLabelId label)
{
    return CreateRendererTransformChangeRecord(renderer, label);
}

void DestroyRendererTransformChangeRecord(RendererTransformChangeRecord* record, MemLabelId label) { VX_FREE(label, record); }
