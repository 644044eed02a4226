#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderPipeline.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/ScriptableRenderPipelineService.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Scripting/ScriptMethodCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"

namespace
{
const char* const kDefaultMaterialMethods[kDefaultMaterialTypeCount] = {
    "GetDefaultMaterial",
    "GetDefaultParticleMaterial",
    "GetDefaultLineMaterial",
    "GetDefaultTerrainMaterial",
    "GetDefaultUIMaterial",
    "GetDefaultUIOverdrawMaterial",
    "GetDefaultUIETC1SupportedMaterial",
    "GetDefault2DMaterial",
};

Object* GetPipelineAsset()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? DereferenceInstanceIDUntyped(settings->GetCustomRenderPipeline()) : nullptr;
}

// The cached object while the handle is strong, else the handle's current target.
ScriptingObjectPtr ManagedObjectOf(const Object& object)
{
    const ScriptingGCHandle& record = object.GetScriptingObjectRecord();
    if (!record.HasHandle())
        return nullptr;
    if (record.weakness == 0)
        return record.object;
    IScriptingObjectBridge* bridge = GetIScriptingObjectBridge();
    return bridge != nullptr ? bridge->GetTarget(record.handle) : nullptr;
}

class ScriptablePipelineService : public IScriptableRenderPipeline
{
public:
    bool IsActive() override { return IsScriptableRenderPipelineActive(); }
    void RenderCameras(const dynamic_array<Camera*>& cameras) override { RenderCamerasWithScriptablePipeline(cameras); }
    int32_t GetDefaultMaterialID(int32_t kind) override
    {
        Material* material = GetDefaultMaterialByType(kind);
        return material != nullptr ? material->GetInstanceID() : 0;
    }
};
ScriptablePipelineService s_Service;
} // namespace

ScriptingObjectPtr GetRenderPipelineObject()
{
    Object* asset = GetPipelineAsset();
    return asset != nullptr ? ManagedObjectOf(*asset) : nullptr;
}

bool IsScriptableRenderPipelineActive()
{
    if (PeekCoreModuleScriptingClassTable() == nullptr)
        return false;
    return GetPipelineAsset() != nullptr && GetRenderPipelineObject() != nullptr;
}

Material* GetDefaultMaterialByType(int32_t kind)
{
    if (kind < 0 || kind >= kDefaultMaterialTypeCount)
        return nullptr;
    Object* asset = GetPipelineAsset();
    ScriptingObjectPtr managed = asset != nullptr ? ManagedObjectOf(*asset) : nullptr;
    if (managed == nullptr)
        return nullptr;
    ScriptingMethodPtr method = FindMethodCached(ScriptingObjectGetClass(managed), kDefaultMaterialMethods[kind]);
    if (method == nullptr || ScriptingMethodGetParamCount(method) != 0)
        return nullptr;
    ScriptingInvocation invocation(managed, method);
    ScriptingObjectPtr result = invocation.Invoke();
    return dynamic_cast<Material*>(static_cast<Object*>(GetCachedPtrFromScriptingWrapper(result)));
}

void RenderCamerasWithScriptablePipeline(const dynamic_array<Camera*>& cameras)
{
    ScriptableRenderContext context;
    ScriptableRenderContext::RenderCameras(context, cameras, nullptr, nullptr);
}

bool IsNodeBatchable(const RenderNode& node, const Shader& shader, int32_t subShaderIndex, int32_t subMesh)
{
    (void)subShaderIndex; // batching is disabled per shader here, for all its sub-shaders
    const ShaderLabShader* form = shader.GetShaderLabShader();
    if (form != nullptr && form->disableBatching != 0)
        return false;
    const void* properties = node.customProperties;
    if (properties != nullptr && node.HasCustomPropsArray())
    {
        const int32_t entry = subMesh - int32_t(node.rendererData.staticBatchFirstSubMesh);
        properties = entry >= 0 && entry < node.materialCount ? static_cast<const CustomPropsEntry*>(node.customProperties)[entry].sheet : nullptr;
    }
    if (properties != nullptr)
        return false;
    if (((node.rendererData.flags & kRendererLightProbeMask) >> kRendererLightProbeShift) == 4)
        return false;
    const uint32_t type = node.rendererData.flags & kRendererTypeMask;
    if (type != kRendererMesh && type != kRendererIntermediate)
        return false;
    return IsMeshBatchFunction(node);
}

void InstallScriptableRenderPipeline() { gScriptableRenderPipeline.Install(&s_Service); }
void UninstallScriptableRenderPipeline() { gScriptableRenderPipeline.Uninstall(&s_Service); }
