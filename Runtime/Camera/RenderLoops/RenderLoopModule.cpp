// The cameras' cull, render and clean-up reach the render manager through the camera's
// service slots, filled here when the runtime starts.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
RuntimeInitCleanupNode s_CameraRenderingNode;
void CullCamera(Camera& camera, CullResults& results, uint32_t flags) { camera.Cull(results, int32_t(flags)); }

void RenderCamera(Camera& camera, CullResults& results, int32_t renderFlags)
{
    camera.Render(results, GetRenderPassContext(), nullptr, renderFlags, Camera::DefaultPerformRenderFunction::Instance(), nullptr);
}

void StereoRenderCamera(Camera& camera, int32_t renderFlags)
{
    Camera::DefaultPerformEyeRenderFunction eyes;
    camera.StereoRender(renderFlags, 0, eyes);
}

void CleanupCamera(Camera& camera) { camera.CleanupAfterRender(); }

const CameraRendering kCameraRendering = {&CullCamera, &RenderCamera, &StereoRenderCamera, &CleanupCamera};

void InstallCameraRendering(void*)
{
    gCameraRendering.Install(&kCameraRendering);
    CreateLightProbeProxyVolumeManager();
}

void UninstallCameraRendering(void*)
{
    DestroyLightProbeProxyVolumeManager();
    gCameraRendering.Uninstall(&kCameraRendering);
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_CameraRenderingNode, InstallCameraRendering, UninstallCameraRendering, 0, nullptr);
