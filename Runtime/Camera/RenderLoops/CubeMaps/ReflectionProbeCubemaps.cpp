// The reflection probes reach the cube rendering and filters through their slot, filled here
// when the runtime starts.
#include "Runtime/Camera/RenderLoops/CubeMaps/CubemapFilters.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeRendering.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class ProbeCubemaps final : public IReflectionProbeCubemaps
{
public:
    bool RenderToCubemap(Camera& camera, RenderTexture& target, int32_t faceMask, CubemapFaceHook* hook, void* hookData) override
    {
        return camera.RenderToCubemap(&target, faceMask, hook, hookData, 1, 2);
    }
    void FilterCubemapMips(RenderTexture& source, RenderTexture& partner, int32_t mode, int32_t faceMask, int32_t firstMip, int32_t lastMip,
                           bool finalPass) override
    {
        CubemapConvolve(&source, &partner, uint32_t(mode), faceMask, firstMip, lastMip, finalPass);
    }
    void CubemapBlend(Texture& a, Texture* b, RenderTexture& destination, float factor) override { ::CubemapBlend(a, b, destination, factor); }
    void RenderCamera(Camera& camera, int32_t renderFlags) override { camera.StandaloneRender(renderFlags, nullptr, ""); }
};

ProbeCubemaps s_ProbeCubemaps;
RuntimeInitCleanupNode s_ProbeCubemapsNode;
void InstallProbeCubemaps(void*) { gReflectionProbeCubemaps.Install(&s_ProbeCubemaps); }
void UninstallProbeCubemaps(void*)
{
    gReflectionProbeCubemaps.Uninstall(&s_ProbeCubemaps);
    ResetCubemapFilterMaterials();
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_ProbeCubemapsNode, InstallProbeCubemaps, UninstallProbeCubemaps, 0, nullptr);
