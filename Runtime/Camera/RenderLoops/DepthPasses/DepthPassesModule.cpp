// Installs the depth top-up's two passes and the motion-vector pass where the render loop
// driver reaches them.
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/DepthPass.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/MotionVectorPass.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/ReplacementPass.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPasses.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Export/ScreenBindings.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
void DepthPassForObjects(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const ReplacementShaderInfo& replacement,
                         ShaderStateContext& passContext)
{
    if (context.scene != nullptr)
        RenderDepthPassForObjects(objects, *context.scene, replacement, false, passContext);
}

// The forward objects join the depth-normals texture through the built-in depth-normals shader.
void DepthNormalsPassForObjects(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const ReplacementShaderInfo&,
                                ShaderStateContext& passContext)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const int32_t id = settings != nullptr ? settings->GetBuiltinShaderSetting(kBuiltinShaderDepthNormals).m_Shader : 0;
    Shader* shader = id != 0 ? dynamic_cast<Shader*>(Object::IDToPointer(id)) : nullptr;
    if (shader != nullptr && context.scene != nullptr)
        RenderReplacementPassForObjects(objects, *context.scene, *shader, "RenderType", passContext);
}

void MotionVectorPass(RenderLoopContext& context, CullResults&) { RenderMotionVectors(context); }

void InstallDepthPasses(void*)
{
    RenderLoopPasses& passes = GetRenderLoopPasses();
    passes.depthPassForObjects = &DepthPassForObjects;
    passes.replacementPassForObjects = &DepthNormalsPassForObjects;
    passes.motionVectors = &MotionVectorPass;
    gSupportsMotionVectors.Install(&SupportsMotionVectors);
}

void UninstallDepthPasses(void*)
{
    gSupportsMotionVectors.Uninstall(&SupportsMotionVectors);
    RenderLoopPasses& passes = GetRenderLoopPasses();
    ClearOwnEntry(passes.motionVectors, &MotionVectorPass);
    ClearOwnEntry(passes.replacementPassForObjects, &DepthNormalsPassForObjects);
    ClearOwnEntry(passes.depthPassForObjects, &DepthPassForObjects);
    ResetCombineDepthNormalsMaterial();
    ResetMotionVectorMaterial();
}
RuntimeInitCleanupNode s_DepthPassesNode;
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_DepthPassesNode, InstallDepthPasses, UninstallDepthPasses, 0, nullptr);
