// The player's view of the shader system: the deferred resets run where the frame hands on
// shader errors, and graphics start-up and clean-up load and release the built-in shaders;
// the device's compute skinning reaches built-in compute shaders through it.
#include "Runtime/GfxDevice/IShaders.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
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
    ComputeShader* FindBuiltinComputeShader(const char* name) override
    {
        return dynamic_cast<ComputeShader*>(GetBuiltinResourceManager().GetResource(ComputeShader::GetTypeStatic(), name));
    }
    void SetValueParam(ComputeShader& shader, int32_t nameId, uint32_t byteSize, const void* data) override
    {
        shader.SetValueParam(FastPropertyName(nameId), byteSize, data, 0);
    }
    void SetBufferParam(ComputeShader& shader, int32_t kernel, int32_t nameId, GfxComputeBuffer* buffer) override
    {
        shader.SetBufferParam(kernel, FastPropertyName(nameId), buffer != nullptr ? buffer->computeBufferID : 0, 0);
    }
    void DispatchKernel(ComputeShader& shader, int32_t kernel, int32_t groupsX, int32_t groupsY, int32_t groupsZ) override
    {
        shader.DispatchKernel(kernel, groupsX, groupsY, groupsZ, nullptr);
    }
};

ShaderSystem s_ShaderSystem;
RuntimeInitCleanupNode gShaderSystemServiceNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(
    gShaderSystemServiceNode,
    [](void*) {
        gShaders.Install(&s_ShaderSystem);
    },
    [](void*) {
        gShaders.Uninstall(&s_ShaderSystem);
    },
    1, nullptr);
