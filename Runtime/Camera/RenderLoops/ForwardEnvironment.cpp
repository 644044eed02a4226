// The forward loop's lighting environment over the active scene's render settings: their
// ambient push, linear ambient probe and spot cookie.
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class RenderSettingsEnvironment : public IForwardEnvironment
{
public:
    void SetupAmbient() override
    {
        if (const RenderSettings* settings = GetRenderSettingsPtr())
            settings->SetupAmbient();
    }
    void GetAmbientProbe(SphericalHarmonicsL2& out) override
    {
        if (const RenderSettings* settings = GetRenderSettingsPtr())
            out = settings->GetAmbientProbeForRendering();
        else
            out.SetZero();
    }
    const TextureBindingRecord* GetDefaultSpotCookie() override
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        const Texture2D* cookie = settings != nullptr ? settings->GetSpotCookie() : nullptr;
        if (cookie == nullptr)
            return nullptr;
        TextureInfo info;
        FillTextureInfo(info, cookie, true);
        m_SpotCookie = TextureBindingRecord{};
        m_SpotCookie.textureID = info.textureID;
        m_SpotCookie.dimension = TextureDimension(info.dimension);
        m_SpotCookie.texelSize = Vector4f(info.texelSize.x, info.texelSize.y, float(info.width), float(info.height));
        m_SpotCookie.hdrDecode = info.hdrDecodeValues;
        return &m_SpotCookie;
    }

private:
    // Read by the loop's jobs until the next render's call on the main thread.
    TextureBindingRecord m_SpotCookie{};
};

RenderSettingsEnvironment s_Environment;
bool s_EnvironmentStarted = false;
RuntimeInitCleanupNode s_EnvironmentNode;
void InstallEnvironment(void*) { s_EnvironmentStarted = true; }
void UninstallEnvironment(void*) { s_EnvironmentStarted = false; }
} // namespace

IForwardEnvironment* GetForwardEnvironment() { return s_EnvironmentStarted ? &s_Environment : nullptr; }

REGISTER_RUNTIME_INIT_CLEANUP(s_EnvironmentNode, InstallEnvironment, UninstallEnvironment, 0, nullptr);
