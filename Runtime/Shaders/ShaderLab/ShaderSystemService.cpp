// The player's view of the shader system: the deferred resets run where the frame hands on
// shader errors, and graphics start-up and clean-up load and release the built-in shaders.
#include "Runtime/Misc/IShaders.h"
#include "Runtime/Shaders/ShaderLab/PassApplication.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class ShaderSystem final : public IShaders
{
public:
    void SetTimeValues(float time) override { SetShaderTimeValues(time); }
    void HandleErrors() override { ProcessPendingShaderResets(); }
    void LoadErrorShader() override { GetErrorShader(); }
    void ReleaseErrorShader() override { ReleaseBuiltinShaders(); }
};

ShaderSystem s_ShaderSystem;
RuntimeInitCleanupNode gShaderSystemServiceNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(gShaderSystemServiceNode, [](void*) { gShaders.Install(&s_ShaderSystem); },
                              [](void*) { gShaders.Uninstall(&s_ShaderSystem); }, 1, nullptr);
