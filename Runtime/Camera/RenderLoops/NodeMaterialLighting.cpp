// What the per-node light lists ask of a node's materials in the deferred paths: queues and
// deferred passes, read from the shaders the materials were built with.
#include "Runtime/Camera/Lighting/NodeLightLists.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
const ShaderLabShader* RuntimeShaderOf(const MaterialEntry& material)
{
    const SharedMaterialData* data = material.sharedData;
    return data != nullptr && data->shader != nullptr ? data->shader->GetShaderLabShader() : nullptr;
}

class ShaderNodeMaterialLighting : public INodeMaterialLighting
{
public:
    int32_t GetRenderQueue(const MaterialEntry& material) override
    {
        if (material.customRenderQueue >= 0)
            return material.customRenderQueue;
        const ShaderLabShader* shader = RuntimeShaderOf(material);
        return shader != nullptr ? shader->renderQueue : 2000;
    }

    bool HasPassForPath(const MaterialEntry& material, int32_t renderingPath) override
    {
        const ShaderLabShader* shader = RuntimeShaderOf(material);
        if (shader == nullptr || shader->subShaders.empty())
            return false;
        const ShaderLabSubShader& sub = *shader->subShaders[size_t(shader->activeSubShader)];
        const ShaderTag mode = gLightModeTags[renderingPath == 2 ? kLightModePrepassBase : kLightModeDeferred];
        return sub.FindLightModePass(mode) != -1;
    }
};

ShaderNodeMaterialLighting s_Lighting;
RuntimeInitCleanupNode s_Node;
void Install(void*) { gNodeMaterialLighting.Install(&s_Lighting); }
void Uninstall(void*) { gNodeMaterialLighting.Uninstall(&s_Lighting); }
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_Node, Install, Uninstall, 0, nullptr);
