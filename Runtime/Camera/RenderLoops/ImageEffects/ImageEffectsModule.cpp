// Installs the blit path and the cameras' image effects where texture conversion, scripts,
// command buffers and the render loop driver reach them.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/GUI/GUITexture.h"
#include "Runtime/Camera/RenderLoops/ImageEffects/GraphicsBlit.h"
#include "Runtime/Camera/RenderLoops/ImageEffects/ImageEffects.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPasses.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class BlitService : public IGraphicsBlit
{
public:
    void Blit(Texture* source, RenderTexture* destination, int32_t slice, Vector2f scale, Vector2f offset, uint32_t flags) override
    {
        GraphicsBlit(GetRenderPassContext(), source, destination, slice, scale, offset, flags);
    }
    void BlitWithMaterial(Texture* source, RenderTexture* destination, int32_t slice, Material* material, int32_t pass, uint32_t flags, int32_t face,
                          Vector2f scale, Vector2f offset) override
    {
        if (material != nullptr)
            ::BlitWithMaterial(GetRenderPassContext(), source, destination, slice, *material, pass, flags, face, scale, offset);
    }
    Material* GetBlitMaterial(int32_t index) override { return ::GetBlitMaterial(BlitShaderType(index)); }
    void DrawGUITexture(const GUITextureDraw& draw) override { ::DrawGUITexture(draw); }
};
BlitService s_Blit;

Object* CameraImageEffects(Camera& camera, CameraRenderLoop& loop, bool afterOpaque)
{
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    // Outside a camera stack the camera keeps its target.
    if (stack == nullptr)
        return camera.GetCurrentTarget();
    return afterOpaque ? RenderImageFiltersAfterOpaque(*stack, loop) : RenderImageFiltersAfterEverything(*stack, loop);
}

void InstallImageEffects(void*)
{
    ResolveBlitPropertyNames();
    ResolveGUITexturePropertyNames();
    gGraphicsBlit.Install(&s_Blit);
    GetRenderLoopPasses().cameraImageEffects = &CameraImageEffects;
}

void UninstallImageEffects(void*)
{
    ClearOwnEntry(GetRenderLoopPasses().cameraImageEffects, &CameraImageEffects);
    gGraphicsBlit.Uninstall(&s_Blit);
    ResetBlitMaterials();
    ResetGUITextureMaterial();
}
RuntimeInitCleanupNode s_ImageEffectsNode;
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_ImageEffectsNode, InstallImageEffects, UninstallImageEffects, 0, nullptr);
