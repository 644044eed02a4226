#pragma once
// The scriptable pipeline entry: whether the graphics settings name a render pipeline asset
// with a live managed pipeline, the cameras handed to it, the default materials it may supply
// and the batching test of its passes.
#include <cstdint>
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Camera/ScriptableRenderPipelineService.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class Material;
class Shader;
struct RenderNode;

bool IsScriptableRenderPipelineActive();
// The managed object of the graphics settings' pipeline asset; null without one.
ScriptingObjectPtr GetRenderPipelineObject();

// What the asset's script answers for the kind; null when it has no such method or no asset.
Material* GetDefaultMaterialByType(int32_t kind);

// One list of cameras through the pipeline, in a context of its own.
void RenderCamerasWithScriptablePipeline(const dynamic_array<Camera*>& cameras);

bool IsNodeBatchable(const RenderNode& node, const Shader& shader, int32_t subShaderIndex, int32_t subMesh);

// The render manager's camera loops reach the pipeline through the camera's service slot;
// installed at start-up.
void InstallScriptableRenderPipeline();
void UninstallScriptableRenderPipeline();
