// What shader property sheets ask of a texture bound to a property, answered by the texture
// classes themselves.
#include "Runtime/Graphics/TextureClasses/TextureBindingQueries.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Shaders/Base/TextureQueries.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class TextureBindingQueries : public ITextureQueries
{
public:
    // A render texture is made on first use as a target; one that never can be (no size) has
    // nothing to sample.
    bool HasNothingToSample(const Texture& texture) const override
    {
        const RenderTexture* target = dynamic_cast<const RenderTexture*>(&texture);
        return target != nullptr && !target->IsCreated() && (target->GetDataWidth() <= 0 || target->GetDataHeight() <= 0);
    }
    TextureID GetTextureID(const Texture& texture) const override { return texture.GetTextureID(); }
    // The data-sized binding samples the texture at its own resolution.
    TextureID GetCurrentTextureID(const Texture& texture) const override { return texture.GetUnscaledTextureID(); }
    TextureDimension GetDimension(const Texture& texture) const override { return TextureDimension(texture.GetDimension()); }
    bool IsMultisampledBinding(const Texture& texture) const override
    {
        const RenderTexture* target = dynamic_cast<const RenderTexture*>(&texture);
        return target != nullptr && target->GetBindTextureMS();
    }
    uint32_t GetBindingExtraWord(const Texture&) const override { return 0; }
    TextureSize GetDeviceSize(const Texture& texture) const override { return TextureSize{texture.GetGPUWidth(), texture.GetGPUHeight()}; }
    TextureSize GetDataSize(const Texture& texture) const override { return TextureSize{texture.GetDataWidth(), texture.GetDataHeight()}; }
    Vector2f GetTexelSize(const Texture& texture) const override { return texture.GetTexelSize(); }
    int32_t GetHDREncoding(const Texture& texture) const override { return texture.GetLightmapFormat(); }
    int32_t GetSecondHDREncoding(const Texture& texture) const override { return texture.GetActiveTextureColorSpace(); }
};

TextureBindingQueries s_Queries;
RuntimeInitCleanupNode s_QueriesNode;
} // namespace

ITextureQueries& GetTextureBindingQueries() { return s_Queries; }

namespace
{
void InstallQueries(void*) { gTextureQueries.Install(&s_Queries); }
void UninstallQueries(void*) { gTextureQueries.Uninstall(&s_Queries); }
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_QueriesNode, InstallQueries, UninstallQueries, 0, nullptr);
