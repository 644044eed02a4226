#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Math/LightAttenuation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Graphics/TextureClasses/TextureFill.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/Utilities/Word.h"

void SetTexturePropertyChecked(TextureBinding& binding, uint32_t textureID, int32_t dimension, int32_t value, int32_t flag, FastPropertyName property)
{
    binding.textureID = textureID;
    binding.dimension = dimension;
    if ((textureID != 0 || dimension != 0) && binding.expectedDimension != 1 && binding.expectedDimension != dimension)
        ErrorString(Format("Error assigning %s texture to %s texture property '%s': Dimensions must match", GetTextureDimensionName(dimension),
                           GetTextureDimensionName(binding.expectedDimension), property.GetName())
                        .c_str());
    binding.value = value;
    binding.flag = flag == 1;
}

namespace
{
enum : uint32_t
{
    kHideFlagsBuiltinTexture2D = 125,
    kHideFlagsBuiltinOther = 61,
};

// Texture dimensions, the default table's index.
enum : int32_t
{
    kDimAny = 1,
    kDim2D = 2,
    kDim3D = 3,
    kDimCube = 4,
    kDim2DArray = 5,
    kDimCubeArray = 6,
};

const BuiltinRandomState kRandomStart = {{0u, 1u, 0x6C078966u, 0x714ACB3Fu}};

bool s_Initialized = false;
// Graphics are up on a device that draws nothing: the textures are made at the first ask.
bool s_Deferred = false;
// What waits for the put-off textures; each runs once, when they are made.
std::vector<void (*)()> s_WaitingForTextures;
BuiltinTextureSet s_Textures = {};
TextureBinding s_DefaultBindings[kTextureDimensionCount];
TextureBinding s_SpecialDefaultBinding;
BuiltinRandomState s_Random = kRandomStart;

uint32_t IDOf(const Texture* texture) { return texture != nullptr ? uint32_t(texture->GetTextureID().m_ID) : 0u; }

uint8_t ToByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
uint16_t To16Bits(float v) { return uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f); }

void SetWrapClamp(Texture& texture)
{
    GLTextureSettings& settings = texture.GetSettingsForWriting();
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
}

void ClampAndApply(Texture* texture)
{
    if (texture == nullptr)
        return;
    SetWrapClamp(*texture);
    texture->ApplySettings();
}

template <class T>
T* CreateBuiltinObject(uint32_t hideFlags)
{
    T* object = CreateObjectFromCode<T>(kInitAfterLoadInstantiate, kMemBaseObject);
    if (object != nullptr)
        object->SetHideFlags(hideFlags);
    return object;
}

// A texture whose creation failed is not kept.
template <class T>
T* Discard(T* texture)
{
    DeleteObjectInternal(texture);
    return nullptr;
}

template <class Pixel>
Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format, TexturePixelFunction<Pixel>* pixels, bool sRGB,
                                  bool mips)
{
    return CreateTextureFromCallback(name, width, height, format, reinterpret_cast<TexturePixelFunction<void>*>(pixels), sRGB, mips);
}

Cubemap* CreateBuiltinCubemap(const char* name, uint32_t color)
{
    Cubemap* cube = CreateBuiltinObject<Cubemap>(kHideFlagsBuiltinOther);
    if (cube == nullptr)
        return nullptr;
    if (!cube->InitTexture(1, 1, kTexFormatRGBA32, 0, 6, 1, nullptr, 4))
        return Discard(cube);
    cube->SetStoredColorSpaceNoApply(1);
    cube->SetName(name);
    for (int32_t face = 0; face < 6; ++face)
    {
        ImageReference pixel;
        if (cube->GetWritableImageReference(pixel, face, 0))
            pixel.ClearImage(ColorRGBA32::FromUInt32(color), kClearColorAndAlpha);
    }
    cube->UploadTexture();
    ClampAndApply(cube);
    return cube;
}

// ---- Pixel rules ----

template <uint8_t r, uint8_t g, uint8_t b, uint8_t a>
void SolidColor(Texture2D&, ColorRGBA32* pixel, int32_t, int32_t, int32_t, int32_t)
{
    if (pixel != nullptr)
        *pixel = ColorRGBA32(r, g, b, a);
}

uint32_t NextRandom(BuiltinRandomState& s)
{
    uint32_t t = s.words[0] ^ (s.words[0] << 11);
    t ^= t >> 8;
    const uint32_t r = t ^ s.words[3] ^ (s.words[3] >> 19);
    s.words[0] = s.words[1];
    s.words[1] = s.words[2];
    s.words[2] = s.words[3];
    s.words[3] = r;
    return r;
}

void RandomRotation(Texture2D&, ColorRGBA32* pixel, int32_t, int32_t, int32_t, int32_t)
{
    const float angle = float(NextRandom(s_Random) & 0x7FFFFFu) * (1.0f / 8388608.0f) * 2.0f * float(M_PI);
    const float c = std::cos(angle), s = std::sin(angle);
    const uint8_t red = ToByte(c * 0.5f + 0.5f);
    if (pixel != nullptr)
        *pixel = ColorRGBA32(red, ToByte(0.5f - s * 0.5f), ToByte(s * 0.5f + 0.5f), red);
}

void GrayscaleRamp(Texture2D&, ColorRGBA32* pixel, int32_t x, int32_t, int32_t, int32_t)
{
    const uint8_t v = uint8_t(x & 255);
    if (pixel != nullptr)
        *pixel = ColorRGBA32(v, v, v, v);
}

void Halo(Texture2D&, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t hw = width / 2, hh = height / 2;
    const float u = (float(x - hw) + 0.5f) / float(hw), v = (float(y - hh) + 0.5f) / float(hh);
    const float d = u * u + v * v;
    if (pixel != nullptr)
        *pixel = uint8_t((1.0f - std::min(d, 1.0f)) * 255.0f + 0.5f);
}

float Attenuation(int32_t x, int32_t width) { return x < width - 1 ? LightAttenuationFalloff(float(x) / float(width)) : 0.0f; }

void Attenuation16(Texture2D&, uint16_t* pixel, int32_t x, int32_t, int32_t width, int32_t)
{
    if (pixel != nullptr)
        *pixel = To16Bits(Attenuation(x, width));
}
void AttenuationHalf(Texture2D&, uint16_t* pixel, int32_t x, int32_t, int32_t width, int32_t)
{
    if (pixel != nullptr)
        *pixel = FloatToHalf(Attenuation(x, width));
}
struct Half4
{
    uint16_t channels[4];
};
void AttenuationHalf4(Texture2D&, Half4* pixel, int32_t x, int32_t, int32_t width, int32_t)
{
    const Half h = FloatToHalf(Attenuation(x, width));
    if (pixel != nullptr)
        *pixel = Half4{{h, h, h, h}};
}
void Attenuation8(Texture2D&, uint8_t* pixel, int32_t x, int32_t, int32_t width, int32_t)
{
    if (pixel != nullptr)
        *pixel = ToByte(Attenuation(x, width));
}

float NHxRoughness(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const float b = std::pow(float(x) / float(width - 1), 0.25f);
    const float r = float(y) / (float(height) - 0.5f);
    const float l = std::log2((1.0f - r) * 0.968f + 0.03f);
    const float n = (10.0f / l) * (10.0f / l) * 0.25f;
    float value = std::pow(b, n) * (n + 2.0f) / (2.0f * float(M_PI)) / 445.72195f;
    value = LinearToGammaSpace(std::clamp(value, 0.0f, 1.0f));
    if (x >= width - 1 && r <= 0.05f)
        value *= r / 0.05f;
    return value;
}
void NHxRoughness16(Texture2D&, uint16_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (pixel != nullptr)
        *pixel = uint16_t(NHxRoughness(x, y, width, height) * 65535.0f + 0.5f);
}
void NHxRoughness8(Texture2D&, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (pixel != nullptr)
        *pixel = uint8_t(NHxRoughness(x, y, width, height) * 255.0f + 0.5f);
}

bool SamplesR16() { return GetGraphicsCaps().IsFormatSupported(GetGraphicsFormat(kTexFormatR16, false), kUsageSample, 0); }

Texture2D* CreateAttenuationTexture()
{
    const char* kName = "VexalAttenuation";
    int32_t format = GetGraphicsCaps().attenuationTextureFormat;
    if (format == -1)
        format = SamplesR16() ? kTexFormatR16 : kTexFormatR8;
    switch (format)
    {
        case kTexFormatR16: return CreateBuiltinTexture2D<uint16_t>(kName, 1024, 1, kTexFormatR16, &Attenuation16, false, false);
        case kTexFormatRHalf: return CreateBuiltinTexture2D<uint16_t>(kName, 1024, 1, kTexFormatRHalf, &AttenuationHalf, false, false);
        case kTexFormatRGBAHalf: return CreateBuiltinTexture2D<Half4>(kName, 1024, 1, kTexFormatRGBAHalf, &AttenuationHalf4, false, false);
        case kTexFormatAlpha8:
        case kTexFormatR8: return CreateBuiltinTexture2D<uint8_t>(kName, 1024, 1, TextureFormat(format), &Attenuation8, false, false);
        default:
            WarningString(Format("TextureFormat %d is not supported as attenuation texture, falling back to Alpha8", format).c_str());
            return CreateBuiltinTexture2D<uint8_t>(kName, 1024, 1, kTexFormatAlpha8, &Attenuation8, false, false);
    }
}

// ---- Defaults of the other dimensions ----

void FillWithNeutralGrey(uint8_t* pixels, uint64_t size)
{
    if (pixels != nullptr)
        std::memset(pixels, 128, size_t(size));
}

// A 1 x 1 sRGB texture (one slice, or one cube) of neutral grey, applied without mips.
template <class T, class Init>
Texture* CreateNeutralDefault(const char* name, Init init)
{
    T* texture = CreateBuiltinObject<T>(kHideFlagsBuiltinOther);
    if (texture == nullptr)
        return nullptr;
    if (!init(*texture))
        return Discard(texture);
    texture->SetStoredColorSpaceNoApply(1);
    texture->SetName(name);
    FillWithNeutralGrey(texture->GetPixelData(), texture->GetDataSize());
    texture->Apply(false);
    return texture;
}

Texture* CreateDefault3D()
{
    return CreateNeutralDefault<Texture3D>("VexalDefault3D", [](Texture3D& t) { return t.InitTexture(1, 1, 1, kTexFormatRGBA32, false); });
}
Texture* CreateDefault2DArray()
{
    return CreateNeutralDefault<Texture2DArray>("VexalDefault2DArray", [](Texture2DArray& t) { return t.InitTexture(1, 1, 1, kTexFormatRGBA32, false); });
}
Texture* CreateDefaultCubeArray()
{
    return CreateNeutralDefault<CubemapArray>("VexalDefaultCubeArray", [](CubemapArray& t) { return t.InitTexture(1, 1, kTexFormatRGBA32, false); });
}

// ---- Dither masks ----

// Pattern k lights 0, 1, ..., 7, 9, ..., 16 of its 16 pixels.
void MakeDitherPatterns(uint8_t (&bytes)[256])
{
    static const uint8_t kThresholds[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 16; ++j)
        {
            const uint8_t t = kThresholds[j];
            const bool lit = k < 8 ? t < k : t >= 15 - k;
            bytes[k * 16 + j] = lit ? 255 : 0;
        }
}

void NameAndSamplePoints(Texture& mask, const char* name)
{
    mask.SetName(name);
    mask.GetSettingsForWriting().m_FilterMode = kTexFilterNearest;
    mask.GetSettingsForWriting().m_Aniso = 0;
    mask.ApplySettings();
}

void CreateDitherMaskTextures()
{
    Texture2D* mask = CreateBuiltinObject<Texture2D>(kHideFlagsBuiltinOther);
    if (mask == nullptr)
        return;
    if (!mask->InitTexture(4, 64, kTexFormatAlpha8, 0, 1, -1, nullptr, 2))
    {
        Discard(mask);
        return;
    }
    NameAndSamplePoints(*mask, "VexalDitherMask2D");
    uint8_t patterns[256];
    MakeDitherPatterns(patterns);
    ImageReference pixels;
    if (mask->GetWritableImageReference(pixels, 0, 0))
        std::memcpy(pixels.GetImageData(), patterns, sizeof(patterns));
    s_Textures.ditherMask2D = mask;

    if (GetGraphicsCaps().has3DTextures)
    {
        Texture3D* volume = CreateBuiltinObject<Texture3D>(kHideFlagsBuiltinOther);
        if (volume != nullptr && volume->InitTexture(4, 4, 16, kTexFormatAlpha8, false))
        {
            NameAndSamplePoints(*volume, "VexalDitherMask3D");
            std::memcpy(volume->GetPixelData(), patterns, sizeof(patterns));
            volume->Apply(false);
            s_Textures.ditherMask3D = volume;
        }
        else if (volume != nullptr)
            Discard(volume);
    }
    mask->RebuildMipMap();
    mask->UploadTexture();
}

uint32_t DefaultTextureForDimension(int32_t dimension) { return GetDefaultTextureIDForDimension(dimension, 0)->textureID; }
} // namespace

Texture2D* CreateTextureFromCallback(const char* name, int32_t width, int32_t height, TextureFormat format, TexturePixelFunction<void>* pixels, bool sRGB,
                                     bool mips)
{
    Texture2D* texture = CreateBuiltinObject<Texture2D>(kHideFlagsBuiltinTexture2D);
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(width, height, format, mips ? uint32_t(kTextureCreateMipmaps) : 0u, 1, -1, nullptr, 2))
        return Discard(texture);
    texture->SetStoredColorSpaceNoApply(sRGB ? 1 : 0);
    if (name != nullptr)
        texture->SetName(name);
    texture->GetSettingsForWriting().m_Aniso = 0;
    FillTexturePixelBytes(*texture, pixels);
    if (mips)
        texture->RebuildMipMap();
    texture->UploadTexture();
    return texture;
}

void MakeDeferredTextures()
{
    if (!s_Deferred)
        return;
    s_Deferred = false;
    InitializeBuiltinTextures();
    std::vector<void (*)()> waiting;
    waiting.swap(s_WaitingForTextures);
    for (void (*use)() : waiting)
        use();
}

const BuiltinTextureSet& GetBuiltinTextures()
{
    MakeDeferredTextures();
    return s_Textures;
}
bool AreBuiltinTexturesInitialized() { return s_Initialized; }

bool AreBuiltinTexturesPutOff() { return s_Deferred; }

void WhenBuiltinTexturesExist(void (*use)())
{
    if (!s_Deferred)
        use();
    else if (std::find(s_WaitingForTextures.begin(), s_WaitingForTextures.end(), use) == s_WaitingForTextures.end())
        s_WaitingForTextures.push_back(use);
}

void PrepareBuiltinTextures()
{
    if (GfxDeviceDrawsNothing() && !s_Initialized)
        s_Deferred = true;
    else
        InitializeBuiltinTextures();
}
BuiltinRandomState GetBuiltinRandomStartState() { return kRandomStart; }

void InitializeBuiltinTextures()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    BuiltinTextureSet& t = s_Textures;
    t.normalMap = CreateBuiltinTexture2D<ColorRGBA32>("VexalNormalMap", 4, 4, kTexFormatRGBA32, &SolidColor<127, 127, 255, 255>, false, false);
    t.white = CreateBuiltinTexture2D<ColorRGBA32>("VexalWhite", 4, 4, kTexFormatRGBA32, &SolidColor<255, 255, 255, 255>, true, false);
    t.black = CreateBuiltinTexture2D<ColorRGBA32>("VexalBlack", 4, 4, kTexFormatRGBA32, &SolidColor<0, 0, 0, 0>, true, false);
    t.randomRotation = CreateBuiltinTexture2D<ColorRGBA32>("VexalRandomRotation", 16, 16, kTexFormatRGBA32, &RandomRotation, false, false);
    t.red = CreateBuiltinTexture2D<ColorRGBA32>("VexalRed", 4, 4, kTexFormatRGBA32, &SolidColor<255, 0, 0, 0>, true, true);
    t.grey = CreateBuiltinTexture2D<ColorRGBA32>("VexalGrey", 4, 4, kTexFormatRGBA32, &SolidColor<127, 127, 127, 127>, true, false);
    t.linearGrey = CreateBuiltinTexture2D<ColorRGBA32>("VexalLinearGrey", 4, 4, kTexFormatRGBA32, &SolidColor<127, 127, 127, 127>, false, false);
    t.grayscaleRamp = CreateBuiltinTexture2D<ColorRGBA32>("VexalGrayscaleRamp", 256, 2, kTexFormatRGBA32, &GrayscaleRamp, false, false);
    ClampAndApply(t.grayscaleRamp);
    t.halo = CreateBuiltinTexture2D<uint8_t>("VexalHalo", 64, 64, kTexFormatAlpha8, &Halo, false, false);
    ClampAndApply(t.halo);
    t.attenuation = CreateAttenuationTexture();
    ClampAndApply(t.attenuation);
    t.blackCube = CreateBuiltinCubemap("VexalBlackCube", 0u);

    Texture2D* default2D = CreateBuiltinTexture2D<ColorRGBA32>("VexalDefault2D", 16, 16, kTexFormatRGBA32, &SolidColor<128, 128, 128, 128>, true, false);
    t.defaults[kDim2D] = default2D;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.has3DTextures)
        t.defaults[kDim3D] = CreateDefault3D();
    if ((caps.textureArraySupport & 1) != 0)
        t.defaults[kDim2DArray] = CreateDefault2DArray();
    if ((caps.textureArraySupport & 2) != 0)
        t.defaults[kDimCubeArray] = CreateDefaultCubeArray();
    t.defaults[kDimCube] = CreateBuiltinCubemap("VexalDefaultCube", 0x80808080u);

    // Static: before the name registry starts, Init only records where to write the id.
    static FastPropertyName property;
    property.Init("default TexEnvs");
    for (int32_t d = 0; d < kTextureDimensionCount; ++d)
        SetTexturePropertyChecked(s_DefaultBindings[d], IDOf(t.defaults[d]), d, 0, 0, property);
    SetTexturePropertyChecked(s_SpecialDefaultBinding, IDOf(default2D), kDim2D, 0, 1, property);

    CreateDitherMaskTextures();
    if (SamplesR16())
        t.nhRoughness = CreateBuiltinTexture2D<uint16_t>("VexalNHxRoughness", 256, 64, kTexFormatR16, &NHxRoughness16, false, false);
    else
        t.nhRoughness = CreateBuiltinTexture2D<uint8_t>("VexalNHxRoughness", 256, 64, kTexFormatR8, &NHxRoughness8, false, false);
    ClampAndApply(t.nhRoughness);

    // After the bindings: the binding of "any" keeps texture ID 0.
    t.defaults[kDimAny] = default2D;
    SetBuiltinTextureProperties();
    gDefaultTextureForDimension.Install(&DefaultTextureForDimension);
}

void CleanupBuiltinTextures()
{
    s_Deferred = false;
    s_WaitingForTextures.clear();
    gDefaultTextureForDimension.Uninstall(&DefaultTextureForDimension);
    s_Initialized = false;
    s_Textures = BuiltinTextureSet{};
    for (TextureBinding& binding : s_DefaultBindings)
        binding = TextureBinding();
}

Texture2D* GetWhiteTexture() { return GetBuiltinTextures().white; }
Texture2D* GetBlackTexture() { return GetBuiltinTextures().black; }
Texture2D* GetAttenuationTexture() { return GetBuiltinTextures().attenuation; }
Texture2D* GetHaloTexture() { return GetBuiltinTextures().halo; }
Cubemap* GetBlackCubeTexture() { return GetBuiltinTextures().blackCube; }
TextureID GetBlackTextureID() { return GetBuiltinTextures().black->GetTextureID(); }
TextureID GetBlackCubeTextureID() { return GetBuiltinTextures().blackCube->GetTextureID(); }

uint32_t GetBuiltinDefaultTextureID(int32_t dimension)
{
    return unsigned(dimension) < unsigned(kTextureDimensionCount) ? IDOf(GetBuiltinTextures().defaults[dimension]) : 0u;
}

const TextureBinding* GetDefaultTextureIDForDimension(int32_t dimension, int32_t special)
{
    MakeDeferredTextures();
    if (special != 0)
        return &s_SpecialDefaultBinding;
    // A dimension from shader data outside the table reads as none.
    return &s_DefaultBindings[unsigned(dimension) < unsigned(kTextureDimensionCount) ? dimension : 0];
}

void SetBuiltinTextureProperties()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    const BuiltinTextureSet& t = s_Textures;
    // By built-in texture property index ("white", "black", ... "vexal_SpecCube0").
    const Texture* const rows[] = {
        t.white,
        t.black,
        t.red,
        t.grey,
        t.grey,
        t.linearGrey,
        t.linearGrey,
        t.grayscaleRamp,
        t.grayscaleRamp,
        t.normalMap,
        t.blackCube,
        t.black,
        t.black,
        t.black,
        t.white,
        t.black,
        t.black,
        t.black,
        t.ditherMask3D,
        t.ditherMask2D,
        t.randomRotation,
        t.nhRoughness,
        t.blackCube,
    };
    static_assert(sizeof(rows) / sizeof(rows[0]) <= kBuiltinTextureCount);
    BuiltinParamValues& values = device->GetBuiltinParamValues();
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
    {
        values.textures[i].words[0] = int32_t(IDOf(rows[i]));
        values.textures[i].words[1] = rows[i] != nullptr ? rows[i]->GetDimension() : 0;
    }
    values.changed = 1;
}

void ResetBuiltinTextureStartState()
{
    s_Random = kRandomStart;
    s_Deferred = false;
    s_WaitingForTextures.clear();
    s_Textures = BuiltinTextureSet{};
    for (TextureBinding& binding : s_DefaultBindings)
        binding = TextureBinding();
    s_SpecialDefaultBinding = TextureBinding();
}

void RegisterBuiltinTextureCallbacks()
{
    ResetBuiltinTextureStartState();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.engineGraphicsReady.Register(&PrepareBuiltinTextures);
    // The textures go with every other object; then only the references are dropped.
    callbacks.afterCleanupAllObjects.Register(&CleanupBuiltinTextures);
}

void UnregisterBuiltinTextureCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.engineGraphicsReady.Unregister(&PrepareBuiltinTextures);
    callbacks.afterCleanupAllObjects.Unregister(&CleanupBuiltinTextures);
}
