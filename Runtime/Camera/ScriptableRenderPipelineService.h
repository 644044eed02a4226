#pragma once
// The render pipeline asset's side of the camera loops: whether one is active, the list of
// cameras it renders instead of the built-in loops, and the default materials it may supply in
// place of the built-in ones. Installed by the scriptable render loop; empty, the built-in loops
// render every camera and the built-in defaults hold.
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class Camera;

enum DefaultMaterialType : int32_t
{
    kDefaultMaterial = 0,
    kDefaultParticleMaterial,
    kDefaultLineMaterial,
    kDefaultTerrainMaterial,
    kDefaultUIMaterial,
    kDefaultUIOverdrawMaterial,
    kDefaultUIETC1SupportedMaterial,
    kDefault2DMaterial,
    kDefaultMaterialTypeCount,
};

class IScriptableRenderPipeline
{
public:
    virtual ~IScriptableRenderPipeline() = default;
    virtual bool IsActive() = 0;
    virtual void RenderCameras(const dynamic_array<Camera*>& cameras) = 0;
    // The instance ID of the asset's material of the kind; 0 leaves the built-in default.
    virtual int32_t GetDefaultMaterialID(int32_t kind) = 0;
};
// The pipeline's material of the kind, 0 without a pipeline or an answer.
int32_t GetPipelineDefaultMaterialID(int32_t kind);
extern Slot<IScriptableRenderPipeline> gScriptableRenderPipeline;
