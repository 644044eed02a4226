#include "Runtime/Graphics/Splash/SplashScreen.h"
#include <algorithm>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Misc/StartupSplash.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
constexpr const char* kEngineLogoName = "VexalSplash-cube.png";
constexpr float kMinimumLogoDuration = 2.0f;
constexpr float kFadeOutDuration = 0.5f;
constexpr float kLogoFadeDuration = 0.8f;
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBAf kBlack(0.0f, 0.0f, 0.0f, 1.0f);

// The logo on show: its texture, tint, UV rectangle and aspect, and for how long.
struct SplashLogo
{
    PPtr<Texture2D> texture;
    ColorRGBAf tint = kWhite;
    Rectf uv{0.0f, 0.0f, 1.0f, 1.0f};
    float aspect = 1.0f;
    bool isEngineLogo = false;
};

struct Splash
{
    SplashState state = kSplashNotStarted;
    double stateStart = 0.0;
    double splashStart = 0.0;
    bool paused = false;
    double pauseTime = 0.0;
    float currentDuration = 0.0f;
    float backgroundZoom = 0.0f;
    float logoZoom = 0.0f;
    PPtr<Sprite> engineLogo;
    float engineLogoAspect = 1.0f;
    float totalDuration = kMinimumLogoDuration;
    bool showBelow = false;
    int32_t logoIndex = 0;
    SplashLogo logo;
    PPtr<Material> material;
    FastPropertyName mainTex;
    bool mainTexResolved = false;
};
Splash s_Splash;

const SplashScreenSettings* Settings()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? &settings->GetSplashScreenSettings() : nullptr;
}

float Aspect(const Rectf& rect) { return rect.height != 0.0f ? rect.width / rect.height : 1.0f; }

// The sprite's texture rectangle as a fraction of its texture.
Rectf TextureUVs(const Sprite& sprite, const Texture2D& texture)
{
    const Rectf& r = sprite.GetRenderData().textureRect;
    const float w = float(texture.GetDataWidth()), h = float(texture.GetDataHeight());
    if (w <= 0.0f || h <= 0.0f)
        return Rectf{0.0f, 0.0f, 1.0f, 1.0f};
    return Rectf{r.x / w, r.y / h, r.width / w, r.height / h};
}

ColorRGBAf Linearised(const ColorRGBAf& c)
{
    if (GetActiveColorSpace() != 1)
        return c;
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

void ChangeState(SplashState state)
{
    s_Splash.state = state;
    GlobalCallbacks::Get().splashScreenStateChanged.Invoke(int32_t(state));
}

// The engine logo as a logo on show: black on the dark style, white otherwise.
SplashLogo EngineLogo()
{
    SplashLogo logo;
    logo.isEngineLogo = true;
    logo.aspect = s_Splash.engineLogoAspect;
    const SplashScreenSettings* settings = Settings();
    logo.tint = settings != nullptr && settings->m_SplashScreenLogoStyle == 0 ? kBlack : kWhite;
    if (Sprite* sprite = s_Splash.engineLogo)
        if (Texture2D* texture = sprite->GetRenderData().texture)
        {
            logo.texture = texture;
            logo.uv = TextureUVs(*sprite, *texture);
        }
    return logo;
}

void SelectEngineLogo(float entryDuration)
{
    s_Splash.currentDuration = std::max(entryDuration, kMinimumLogoDuration);
    s_Splash.logo = EngineLogo();
}

// False past the end of the list, with no logo left on show.
bool SelectLogo(int32_t index)
{
    const SplashScreenSettings* settings = Settings();
    if (settings == nullptr || index < 0 || size_t(index) >= settings->m_SplashScreenLogos.size())
    {
        s_Splash.logo = SplashLogo();
        return false;
    }
    const SplashScreenLogo& entry = settings->m_SplashScreenLogos[size_t(index)];
    Sprite* sprite = dynamic_cast<Sprite*>(entry.logo.Resolve());
    Sprite* engineLogo = s_Splash.engineLogo;
    if (sprite != nullptr && sprite == engineLogo)
    {
        SelectEngineLogo(entry.duration);
        return true;
    }
    s_Splash.logo = SplashLogo();
    Texture2D* texture = sprite != nullptr ? static_cast<Texture2D*>(sprite->GetRenderData().texture) : nullptr;
    if (texture != nullptr)
    {
        s_Splash.logo.texture = texture;
        s_Splash.logo.aspect = Aspect(sprite->GetRect());
        s_Splash.logo.uv = TextureUVs(*sprite, *texture);
    }
    s_Splash.currentDuration = std::max(entry.duration, kMinimumLogoDuration);
    return true;
}

void Begin()
{
    ChangeState(kSplashShowingLogos);
    const SplashScreenSettings* settings = Settings();
    const int32_t animation = settings != nullptr ? settings->m_SplashScreenAnimation : 0;
    if (animation == 2)
    {
        s_Splash.backgroundZoom = settings->m_SplashScreenBackgroundAnimationZoom;
        s_Splash.logoZoom = settings->m_SplashScreenLogoAnimationZoom;
    }
    else if (animation == 1)
    {
        s_Splash.backgroundZoom = 0.2f;
        s_Splash.logoZoom = 0.6f;
    }
    else
        s_Splash.backgroundZoom = s_Splash.logoZoom = 0.0f;

    Sprite* engineLogo = dynamic_cast<Sprite*>(GetBuiltinResourceManager().GetResource(&TypeRecords::Sprite, kEngineLogoName));
    s_Splash.engineLogo = engineLogo;
    // Without the engine logo the project's logos still show, in the same material.
    if (s_Splash.material.Get() == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
        s_Splash.material = Material::CreateMaterial(shader, 61);
    }
    s_Splash.engineLogoAspect = engineLogo != nullptr ? Aspect(engineLogo->GetRect()) : 1.0f;
    float total = 0.0f;
    bool engineLogoListed = false;
    if (settings != nullptr)
        for (const SplashScreenLogo& entry : settings->m_SplashScreenLogos)
        {
            total += std::max(entry.duration, kMinimumLogoDuration);
            engineLogoListed |= engineLogo != nullptr && entry.logo.Resolve() == engineLogo;
        }
    s_Splash.totalDuration = std::max(total, kMinimumLogoDuration);
    const bool showLogo = settings != nullptr && settings->m_ShowVexalSplashLogo;
    s_Splash.showBelow = engineLogo != nullptr && !engineLogoListed && showLogo;
    s_Splash.logoIndex = 0;
    if (!SelectLogo(0) && showLogo && engineLogo != nullptr)
    {
        s_Splash.showBelow = false;
        SelectEngineLogo(0.0f);
    }
    s_Splash.stateStart = s_Splash.splashStart = GetTimeSinceStartup();
}

void Update()
{
    if (s_Splash.paused || s_Splash.state == kSplashDone)
        return;
    if (s_Splash.state == kSplashNotStarted)
        Begin();
    const double now = GetTimeSinceStartup();
    if (float(now - s_Splash.stateStart) < s_Splash.currentDuration)
        return;
    if (s_Splash.state == kSplashShowingLogos)
    {
        if (!SelectLogo(++s_Splash.logoIndex))
        {
            ChangeState(kSplashFadingOut);
            s_Splash.currentDuration = kFadeOutDuration;
        }
    }
    else if (s_Splash.state == kSplashFadingOut)
        ChangeState(kSplashDone);
    s_Splash.stateStart = now;
}

Texture2D* BackgroundTexture(float width, float height, bool& portrait)
{
    portrait = false;
    const SplashScreenSettings* settings = Settings();
    Texture2D* landscape = settings != nullptr ? dynamic_cast<Texture2D*>(settings->GetBackgroundLandscape()) : nullptr;
    if (landscape == nullptr)
        return nullptr;
    if (width < height)
        if (Texture2D* texture = dynamic_cast<Texture2D*>(settings->GetBackgroundPortrait()))
        {
            portrait = true;
            return texture;
        }
    return landscape;
}

// The part of the background's base rectangle that covers the screen at the texture's aspect.
Rectf BackgroundUVs(float width, float height, bool portrait)
{
    const SplashScreenSettings& settings = *Settings();
    const float a = portrait ? settings.GetBackgroundPortraitAspect() : settings.GetBackgroundLandscapeAspect();
    const Rectf& r = portrait ? settings.GetBackgroundPortraitUvs() : settings.GetBackgroundLandscapeUvs();
    float fw = 1.0f, fh = 1.0f;
    if (width > a * height)
        fh = height * a / width;
    else
        fw = width / (a * height);
    return Rectf{r.x + r.width * (1.0f - fw) / 2.0f, r.y + r.height * (1.0f - fh) / 2.0f, r.width * fw, r.height * fh};
}

ColorRGBAf BackgroundColor(bool hasTexture)
{
    if (hasTexture)
        return kWhite;
    const SplashScreenSettings* settings = Settings();
    if (settings == nullptr)
        return kBlack;
    const ColorRGBAf& c = settings->m_SplashScreenBackgroundColor;
    const float o = settings->m_SplashScreenOverlayOpacity;
    if (o > 0.0f)
    {
        if (settings->m_SplashScreenLogoStyle == 1)
        {
            const float m = std::max(c.r, std::max(c.g, c.b));
            if (m > 0.5f)
            {
                const float k = (1.0f - 0.5f / m) * o;
                return ColorRGBAf(c.r * (1.0f - k), c.g * (1.0f - k), c.b * (1.0f - k), 1.0f);
            }
        }
        else
        {
            const float m = std::min(c.r, std::min(c.g, c.b));
            if (m < 0.5f)
            {
                const float k = (1.0f - 0.5f / (1.0f - m)) * o;
                return ColorRGBAf(k + c.r * (1.0f - k), k + c.g * (1.0f - k), k + c.b * (1.0f - k), 1.0f);
            }
        }
    }
    return ColorRGBAf(c.r, c.g, c.b, 1.0f);
}

void DrawQuad(GfxDevice& device, const Rectf& rect, Texture* texture, const ColorRGBAf& color, const Rectf& uv)
{
    Material* material = s_Splash.material;
    uint32_t channels = 0xFFFFFFFFu;
    if (material != nullptr)
    {
        if (!s_Splash.mainTexResolved)
        {
            s_Splash.mainTex = ResolveFastPropertyName("_MainTex");
            s_Splash.mainTexResolved = true;
        }
        material->SetTexture(s_Splash.mainTex, texture);
        if (ShaderStateContext* context = ShaderStateContext::GetGlobal())
            channels = material->SetPass(0, *context, 0);
    }
    device.ImmediateBegin(2, channels);
    device.ImmediateColor(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f);
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    device.ImmediateTexCoordAll(uv.x, uv.y, 0.0f);
    device.ImmediateVertex(x, y, 0.0f);
    device.ImmediateTexCoordAll(uv.x, uv.y + uv.height, 0.0f);
    device.ImmediateVertex(x, y + h, 0.0f);
    device.ImmediateTexCoordAll(uv.x + uv.width, uv.y + uv.height, 0.0f);
    device.ImmediateVertex(x + w, y + h, 0.0f);
    device.ImmediateTexCoordAll(uv.x + uv.width, uv.y, 0.0f);
    device.ImmediateVertex(x + w, y, 0.0f);
    device.ImmediateEnd();
}

struct LogoDraw
{
    Rectf rect;
    bool zoomAnimated;
    bool alignedToStart;
    float scale;
    double start, end;
};

// Fades in and out over 0.8 s at either end of its time, shrinking towards its size while zoomed.
void DrawLogo(GfxDevice& device, const SplashLogo& logo, const LogoDraw& d, double now)
{
    Texture2D* texture = logo.texture;
    if (texture == nullptr)
        return;
    const float alpha = std::clamp(float(std::min(d.end - now, now - d.start)) / kLogoFadeDuration, 0.0f, 1.0f);
    if (alpha == 0.0f)
        return;
    const float f = d.zoomAnimated ? 1.0f / (float(d.end - now) * s_Splash.logoZoom * 0.05f + 1.0f) : 1.0f;
    const float bw = f * d.scale * d.rect.width, bh = f * d.scale * d.rect.height;
    const float width = std::min(bw, bh * logo.aspect), height = std::min(bh, bw / logo.aspect);
    const float x = d.rect.x + d.rect.width / 2.0f - width / 2.0f;
    const float y = (d.alignedToStart ? d.rect.y + bh / 2.0f : d.rect.y + d.rect.height / 2.0f) - height / 2.0f;
    ColorRGBAf color = Linearised(logo.tint);
    color.a = logo.tint.a * alpha;
    DrawQuad(device, Rectf{x, y, width, height}, texture, color, logo.uv);
}

void DrawLogos(GfxDevice& device, float W, float H, double now)
{
    const float m = std::min(W, H);
    const Rectf area{(W - m) * 0.25f, (H - m) * 0.25f, (W + m) * 0.5f, (H + m) * 0.5f};
    const double logoEnd = s_Splash.stateStart + s_Splash.currentDuration;
    const SplashLogo& logo = s_Splash.logo;
    if (s_Splash.showBelow)
    {
        DrawLogo(device, logo, LogoDraw{Rectf{area.x, H * 0.5f, area.width, H * 0.5f}, true, true, 0.8f, s_Splash.stateStart, logoEnd},
                 now);
        const SplashLogo engine = EngineLogo();
        const Rectf below{area.x, area.y + 0.15f * area.height + 0.125f * area.height - 0.105f * m, area.width, 0.21f * m};
        DrawLogo(device, engine,
                 LogoDraw{below, false, false, 1.0f, s_Splash.splashStart, s_Splash.splashStart + s_Splash.totalDuration}, now);
        return;
    }
    if (logo.isEngineLogo)
        DrawLogo(device, logo, LogoDraw{Rectf{area.x, area.y + area.height / 2.0f - 0.105f * m, area.width, 0.21f * m}, true, false, 1.0f, s_Splash.stateStart, logoEnd}, now);
    else
        DrawLogo(device, logo, LogoDraw{area, true, false, 0.8f, s_Splash.stateStart, logoEnd}, now);
}

void DrawSplash(bool clear)
{
    if (GetIVRDevice() != nullptr)
    {
        if (s_Splash.state != kSplashDone)
            ChangeState(kSplashDone);
        return;
    }
    Update();
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    if (!device->IsValidState())
    {
        device->HandleInvalidState();
        return;
    }
    const bool frameOpen = device->IsInsideFrame();
    if (!frameOpen)
        device->BeginFrame();

    ScreenManager* screen = GetScreenManagerPtr();
    const float W = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float H = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    bool portrait = false;
    Texture2D* background = BackgroundTexture(W, H, portrait);
    const ColorRGBAf backgroundColor = BackgroundColor(background != nullptr);
    if (clear)
        GraphicsHelper::Clear(kClearTargetColor | kClearTargetDepth | kClearTargetStencil, Linearised(backgroundColor), 1.0f, 0,
                              ShaderStateContext::GetGlobal());
    {
        GfxMatricesScope matrices(*device);
        SetDisplayPixelMatrices(*device, int32_t(W), int32_t(H));
        if (s_Splash.state != kSplashDone)
        {
            const double now = GetTimeSinceStartup();
            ColorRGBAf color = Linearised(backgroundColor);
            if (s_Splash.state == kSplashFadingOut && !s_Splash.paused)
            {
                const float t = std::clamp(2.0f * std::min(float(now - s_Splash.stateStart), kFadeOutDuration), 0.0f, 1.0f);
                color.a *= 1.0f - (3.0f * t * t - 2.0f * t * t * t);
            }
            const Rectf screenRect{0.0f, 0.0f, W, H};
            if (background != nullptr)
            {
                const float z = s_Splash.backgroundZoom * 0.05f, T = s_Splash.totalDuration;
                const float e = float(now - s_Splash.splashStart);
                const float B = (z * (T - e) + 1.0f) / (z * T + 1.0f);
                const Rectf uv = BackgroundUVs(W, H, portrait);
                const float cx = uv.x + uv.width / 2.0f, cy = uv.y + uv.height / 2.0f;
                const float uw = uv.width * B, uh = uv.height * B;
                DrawQuad(*device, screenRect, background, color, Rectf{cx - uw / 2.0f, cy - uh / 2.0f, uw, uh});
            }
            else
                DrawQuad(*device, screenRect, GetWhiteTexture(), color, Rectf{0.0f, 0.0f, 1.0f, 1.0f});
            if (s_Splash.state == kSplashShowingLogos)
                DrawLogos(*device, W, H, now);
        }
        if (!frameOpen)
            device->EndFrame();
    }
}

void ReleaseSplash()
{
    if (s_Splash.engineLogo.IsNull())
        return;
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    builtins.DestroyResource(&TypeRecords::Sprite, kEngineLogoName);
    builtins.DestroyResource(&TypeRecords::Texture2D, kEngineLogoName);
    s_Splash.engineLogo = PPtr<Sprite>();
}

class StartupSplash : public IStartupSplash
{
public:
    void DrawSplashOverlay() override { ::DrawSplashOverlay(); }
    bool IsSplashFinished() override { return ::IsSplashFinished(); }
    bool IsSplashFadingOrDone() override { return ::IsSplashFadingOrDone(); }
    bool ShouldShowSplash() override { return ::ShouldShowSplash(); }
    void SetSplashPaused(bool paused) override { ::SetSplashPaused(paused); }
};
StartupSplash s_Service;
} // namespace

void DrawSplashOverlay()
{
    if (IsSplashFinished())
    {
        ReleaseSplash();
        return;
    }
    DrawSplash(s_Splash.state < kSplashFadingOut);
}

bool IsSplashFinished()
{
    if (s_Splash.state == kSplashNotStarted)
        return !ShouldShowSplash();
    Update();
    return s_Splash.state == kSplashDone;
}

bool IsSplashFadingOrDone() { return s_Splash.state > kSplashShowingLogos; }

bool ShouldShowSplash()
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr && settings->GetShowVexalSplashScreen();
}

void SetSplashPaused(bool paused)
{
    if (paused == s_Splash.paused)
        return;
    const double now = GetTimeSinceStartup();
    if (paused)
        s_Splash.pauseTime = now;
    else
        s_Splash.stateStart += now - s_Splash.pauseTime;
    s_Splash.paused = paused;
}

SplashState GetSplashState() { return s_Splash.state; }

void InstallStartupSplash() { gStartupSplash.Install(&s_Service); }
void UninstallStartupSplash() { gStartupSplash.Uninstall(&s_Service); }
void ResetStartupSplash()
{
    if (Material* material = s_Splash.material)
        DestroyObjectHighLevel(material);
    s_Splash = Splash();
}

namespace
{
// The engine logo and its texture are read before the first scene's load starts: the splash
// must not load from the player data on the main thread while the loading thread reads the scene.
void LoadEngineLogoBeforeTheFirstScene()
{
    if (!ShouldShowSplash())
        return;
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    if (Sprite* logo = dynamic_cast<Sprite*>(builtins.GetResource(&TypeRecords::Sprite, kEngineLogoName)))
        (void)logo->GetRenderData().texture.Get();
}

void InstallAtStartup(void*)
{
    InstallStartupSplash();
    GlobalCallbacks::Get().beforeFirstSceneLoad.Register(&LoadEngineLogoBeforeTheFirstScene);
}
void UninstallAtShutdown(void*)
{
    GlobalCallbacks::Get().beforeFirstSceneLoad.Unregister(&LoadEngineLogoBeforeTheFirstScene);
    UninstallStartupSplash();
}
RuntimeInitCleanupNode s_SplashNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_SplashNode, &InstallAtStartup, &UninstallAtShutdown, 0, nullptr);
