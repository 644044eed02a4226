// The built-in rendering features' materials, kept in step with the graphics settings' shaders,
// and the settings' defines for the running device.
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderBlob.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kBuiltinMaterialHideFlags = 61;

int32_t ActivePassCount(const Shader& shader)
{
    const ShaderLabShader* form = shader.GetShaderLabShader();
    if (form == nullptr || form->subShaders.empty() || form->activeSubShader < 0 || size_t(form->activeSubShader) >= form->subShaders.size())
        return -1;
    return int32_t(form->subShaders[size_t(form->activeSubShader)]->passes.size());
}
} // namespace

void BuiltinShaderSettings::GetMaterial(PPtr<Material>& slot, int32_t minimumPassCount) const
{
    Shader* shader = PPtr<Shader>(m_Shader).Get();
    if (shader == nullptr)
        return;
    const int32_t passes = ActivePassCount(*shader);
    if (passes < 0 || passes < minimumPassCount)
    {
        ErrorStringObject(Format("This custom render path shader needs to have at least %i passes.", int(minimumPassCount)).c_str(),
                          shader->GetInstanceID());
        return;
    }
    if (Material* material = slot.Get())
    {
        if (material->GetShader() != shader)
            material->SetShader(shader);
        return;
    }
    slot = Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
}

int32_t SelectRunningPlatformDefines()
{
    const GfxDevice* device = GetUncheckedRealGfxDevice();
    const int32_t platform = int32_t(GetShaderCompilerPlatform(device != nullptr ? device->GetRenderer() : kGfxRendererNull));
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->SelectPlatformDefines(platform);
    return platform;
}
