// The texture side the device layer and the texture classes call up to: reloading every
// texture after the device lost its resources, binding a render-pass input as a global shader
// texture, the vSync count of the quality level, and forgetting a destroyed texture's id.
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class TextureShaderServices final : public IGfxTextureServices
{
public:
    void ReloadAllTextures() override { ::ReloadAllTextures(true, true, false); }
    void ForgetGlobalShaderTexture(TextureID id) override
    {
        if (ShaderStateContext* global = ShaderStateContext::GetGlobal())
            global->properties.ClearTextureReferences(id);
    }
    void SetGlobalTextureByID(int32_t propertyId, TextureID texture) override
    {
        ShaderStateContext* global = ShaderStateContext::GetGlobal();
        if (global == nullptr)
            return;
        const Texture* owner = FindTextureByID(texture);
        const TextureDimension dimension = owner != nullptr ? TextureDimension(owner->GetDimension()) : kTexDim2D;
        global->properties.SetTextureFromId(FastPropertyName(propertyId), texture, dimension, 0);
    }
    int32_t GetQualityVSyncCount() override
    {
        QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
    }
};

TextureShaderServices s_TextureShaderServices;
RuntimeInitCleanupNode s_TextureShaderServicesNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(
    s_TextureShaderServicesNode,
    [](void*) {
        gGfxTextureServices.Install(&s_TextureShaderServices);
    },
    [](void*) {
        gGfxTextureServices.Uninstall(&s_TextureShaderServices);
    },
    1, nullptr);
