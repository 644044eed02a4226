#include "Runtime/Camera/RenderLoops/LightWriters.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/Base/PropertyIdsOfRun.h"

namespace
{
// Indices of the device's built-in block (the order of BuiltinShaderNames.def).
enum : int
{
    kVecLightColor0 = 0,
    kVecLightPosition0 = 8,
    kVecSpotDirection0 = 16,
    kVecLightAtten0 = 24,
    kVecVertexLightParams = 32,
    kVecWorldSpaceLightPos0 = 34,
    kVecLightColorPixel = 35,
    kVec4LightPosX0 = 81,
    kVec4LightPosY0 = 82,
    kVec4LightPosZ0 = 83,
    kVec4LightAtten0 = 84,
    kMatWorldToLight = 15,
    kVertexLitLightCount = 8,
    kForwardVertexLightCount = 4,
};
constexpr float kPi = 3.14159265f;

BuiltinParamValues& Builtins() { return GetGfxDevice().GetBuiltinParamValues(); }

void SetVector(int index, const Vector4f& v)
{
    BuiltinParamValues& b = Builtins();
    b.vectors[index] = v;
    b.changed = 1;
}

void SetMatrix(int index, const Matrix4x4f& m)
{
    BuiltinParamValues& b = Builtins();
    b.matrices[index] = m;
    b.changed = 1;
}

Vector4f Scaled(const Vector4f& v, float s) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }

void ClearLightTypeKeywords(ShaderStateContext& context)
{
    for (int k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
        context.keywords.Disable(k);
}

const FastTexturePropertyName& LightTextureName()
{
    static PropertyIdsOfRun<FastTexturePropertyName> name;
    return name.Get([] { return FastTexturePropertyName(ResolveFastPropertyName("_LightTexture0")); });
}

Vector4f WorldLightPosition(const SharedLightData& light)
{
    if (light.type == kLightDirectional)
    {
        const Vector3f f = light.GetForward();
        return Vector4f(-f.x, -f.y, -f.z, 0.0f);
    }
    const Vector3f p = light.GetPosition();
    return Vector4f(p.x, p.y, p.z, 1.0f);
}
} // namespace

void SetLightTypeKeywords(const ActiveLight& light, ShaderStateContext& context)
{
    ClearLightTypeKeywords(context);
    switch (light.lightData->type)
    {
        case kLightSpot: context.keywords.Enable(kKeywordSpot); break;
        case kLightDirectional: context.keywords.Enable(light.hasCookie ? kKeywordDirectionalCookie : kKeywordDirectional); break;
        case kLightPoint: context.keywords.Enable(light.hasCookie ? kKeywordPointCookie : kKeywordPoint); break;
        default: break;
    }
}

bool CalculateWorldToLightMatrix(const ActiveLight& light, Matrix4x4f& out)
{
    const SharedLightData& d = *light.lightData;
    const Matrix4x4f& w = d.worldToLocal;
    Matrix4x4f m;
    switch (d.type)
    {
        case kLightPoint:
            m.MakeScale(Vector3f(1.0f / d.range, 1.0f / d.range, 1.0f / d.range));
            break;
        case kLightDirectional:
            if (!light.hasCookie)
                return false;
            m.MakeTranslation(Vector3f(0.5f, 0.5f, 0.0f));
            m.ScaleColumns(Vector3f(1.0f / d.cookieSize, 1.0f / d.cookieSize, 0.0f));
            break;
        case kLightSpot:
        {
            // w' = z x 2 tan(half angle).
            m.MakeIdentity();
            m.Get(3, 0) = 0.0f;
            m.Get(3, 1) = 0.0f;
            m.Get(3, 2) = 2.0f / d.spotCotangent;
            m.Get(3, 3) = 0.0f;
            m.ScaleColumns(Vector3f(1.0f / d.range, 1.0f / d.range, 1.0f / d.range));
            break;
        }
        default: return false;
    }
    m.MultiplyInPlace(w);
    out = m;
    return true;
}

void SetLightColorAndTexture(const ActiveLight& light, ShaderStateContext& context, const TextureBindingRecord* cookie,
                             const TextureBindingRecord* spotDefault, const TextureBindingRecord* pointDefault, float fade)
{
    const SharedLightData& d = *light.lightData;
    SetVector(kVecLightColorPixel, Scaled(d.renderValues.color, fade));
    const TextureBindingRecord* texture = nullptr;
    switch (d.type)
    {
        case kLightSpot: texture = light.hasCookie ? cookie : spotDefault; break;
        case kLightDirectional: texture = light.hasCookie ? cookie : nullptr; break;
        case kLightPoint: texture = light.hasCookie ? cookie : pointDefault; break;
        default: break;
    }
    if (texture != nullptr)
        context.properties.SetTextureBinding(LightTextureName(), texture);
}

void SetPixelLightProperties(const ActiveLight& light, ShaderStateContext& context, const TextureBindingRecord* cookie,
                             const TextureBindingRecord* spotDefault, const TextureBindingRecord* pointDefault, float fade)
{
    SetVector(kVecWorldSpaceLightPos0, WorldLightPosition(*light.lightData));
    Matrix4x4f worldToLight;
    if (CalculateWorldToLightMatrix(light, worldToLight))
        SetMatrix(kMatWorldToLight, worldToLight);
    SetLightTypeKeywords(light, context);
    SetLightColorAndTexture(light, context, cookie, spotDefault, pointDefault, fade);
}

void SetForwardBaseLights(const ForwardLightsBlock& block, ShaderStateContext& context, const TextureBindingRecord* spotDefault,
                          const TextureBindingRecord* pointDefault)
{
    const int32_t P = block.pixelLightCount, V = std::min<int32_t>(block.vertexLightCount, kForwardVertexLightCount);
    const ActiveLight* const* lights = block.GetLights();
    const float* occlusion = block.GetOcclusion();
    float x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0}, z[4] = {0, 0, 0, 0}, atten[4] = {1, 1, 1, 1};
    Vector4f colors[4] = {Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0)};
    for (int32_t i = 0; i < V; ++i)
    {
        const SharedLightData& d = *lights[P + i]->lightData;
        float w;
        if (i == 0 && block.pixelToVertexFade != 1.0f)
            w = 1.0f - block.pixelToVertexFade;
        else
            w = i == V - 1 ? block.vertexToSHFade : 1.0f;
        w *= occlusion[P + i];
        const Vector3f p = d.GetPosition();
        x[i] = p.x;
        y[i] = p.y;
        z[i] = p.z;
        const float range = d.GetEffectiveRange();
        atten[i] = 25.0f / (range * range);
        colors[i] = Scaled(d.renderValues.color, w);
    }
    if (V > 0)
    {
        SetVector(kVec4LightPosX0, Vector4f(x[0], x[1], x[2], x[3]));
        SetVector(kVec4LightPosY0, Vector4f(y[0], y[1], y[2], y[3]));
        SetVector(kVec4LightPosZ0, Vector4f(z[0], z[1], z[2], z[3]));
        SetVector(kVec4LightAtten0, Vector4f(atten[0], atten[1], atten[2], atten[3]));
        for (int i = 0; i < kForwardVertexLightCount; ++i)
            SetVector(kVecLightColor0 + i, colors[i]);
        context.keywords.Enable(kKeywordVertexLightOn);
    }
    else
        context.keywords.Disable(kKeywordVertexLightOn);
    if (const ActiveLight* main = block.mainLight)
    {
        const Vector3f f = main->lightData->GetForward();
        SetVector(kVecWorldSpaceLightPos0, Vector4f(-f.x, -f.y, -f.z, 0.0f));
        Matrix4x4f worldToLight;
        if (CalculateWorldToLightMatrix(*main, worldToLight))
            SetMatrix(kMatWorldToLight, worldToLight);
        SetLightTypeKeywords(*main, context);
        // Main lights never carry a cookie here: the selection only takes cookie-less ones.
        SetLightColorAndTexture(*main, context, nullptr, spotDefault, pointDefault, block.mainLightOcclusion);
    }
    else
    {
        SetVector(kVecWorldSpaceLightPos0, Vector4f(0, 0, 0, 0));
        SetVector(kVecLightColorPixel, Vector4f(0, 0, 0, 0));
    }
}

void SetVertexLitLights(const ForwardLightsBlock& block, ShaderStateContext& context)
{
    const int32_t n = std::min<int32_t>(block.vertexLightCount, kVertexLitLightCount);
    const ActiveLight* const* lights = block.GetLights();
    const float* occlusion = block.GetOcclusion();
    LightRenderValues records[kVertexLitLightCount];
    for (int32_t i = 0; i < n; ++i)
    {
        records[i] = lights[i]->lightData->renderValues;
        const float s = lights[i]->fade * occlusion[i];
        records[i].color = Vector4f(records[i].color.x * s, records[i].color.y * s, records[i].color.z * s, 1.0f);
    }
    WriteVertexLitLights(n, records, context);
}

void WriteVertexLitLights(int32_t count, const LightRenderValues* lights, ShaderStateContext& context)
{
    const Matrix4x4f& view = Builtins().matrices[kBuiltinMatrixView];
    bool anySpot = false, anyLocal = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const LightRenderValues& l = lights[i];
        SetVector(kVecLightColor0 + i, l.color);
        if (l.type == kLightDirectional)
        {
            const Vector3f d = view.MultiplyVector3(Vector3f(l.position.x, l.position.y, l.position.z));
            SetVector(kVecLightPosition0 + i, Vector4f(-d.x, -d.y, -d.z, 0.0f));
        }
        else
        {
            const Vector3f p = view.MultiplyPoint3(Vector3f(l.position.x, l.position.y, l.position.z));
            SetVector(kVecLightPosition0 + i, Vector4f(p.x, p.y, p.z, 1.0f));
            anyLocal = true;
        }
        float ax, ay;
        if (l.spotAngle > 0.0f)
        {
            const Vector3f d = view.MultiplyVector3(Vector3f(l.spotDirection.x, l.spotDirection.y, l.spotDirection.z));
            SetVector(kVecSpotDirection0 + i, Vector4f(-d.x, -d.y, -d.z, 0.0f));
            const float theta = l.spotAngle / 360.0f * 2.0f * kPi;
            const float c1 = std::cos(theta / 4.0f), c2 = std::cos(theta / 2.0f);
            ax = c2;
            ay = c1 - c2 != 0.0f ? 1.0f / (c1 - c2) : 1.0f;
            anySpot = true;
        }
        else
        {
            SetVector(kVecSpotDirection0 + i, Vector4f(0, 0, 1, 0));
            ax = -1.0f;
            ay = 1.0f;
        }
        SetVector(kVecLightAtten0 + i, Vector4f(ax, ay, l.quadraticAttenuation, l.range * l.range));
    }
    for (int32_t i = count; i < kVertexLitLightCount; ++i)
    {
        SetVector(kVecLightColor0 + i, Vector4f(0, 0, 0, 0));
        SetVector(kVecLightPosition0 + i, Vector4f(0, 0, 1, 0));
    }
    SetVector(kVecVertexLightParams, Vector4f(float(count), 0, 1, 0));
    ClearLightTypeKeywords(context);
    if (anySpot)
        context.keywords.Enable(kKeywordSpot);
    else if (anyLocal)
        context.keywords.Enable(kKeywordPoint);
}
