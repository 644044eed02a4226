#pragma once
// The writers that put one light, or a forward object's lights, into the graphics device's
// built-in shader values and the pass's keywords and property sheet: a per-pixel light
// (forward add passes and deferred lights), the forward base pass (main directional light and
// up to four vertex lights) and the legacy vertex-lit pass (up to eight lights).
#include <cstdint>
#include "Runtime/Camera/Lighting/ActiveLights.h"

struct ForwardLightsBlock;
struct ShaderStateContext;
struct TextureBindingRecord;

enum LightKeyword : int32_t
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordVertexLightOn = 21,
};

void SetLightTypeKeywords(const ActiveLight& light, ShaderStateContext& context);
// Not written for a directional light without a cookie or an area light: false then.
bool CalculateWorldToLightMatrix(const ActiveLight& light, Matrix4x4f& out);
void SetLightColorAndTexture(const ActiveLight& light, ShaderStateContext& context, const TextureBindingRecord* cookie,
                             const TextureBindingRecord* spotDefault, const TextureBindingRecord* pointDefault, float fade);
void SetPixelLightProperties(const ActiveLight& light, ShaderStateContext& context, const TextureBindingRecord* cookie,
                             const TextureBindingRecord* spotDefault, const TextureBindingRecord* pointDefault, float fade);
void SetForwardBaseLights(const ForwardLightsBlock& block, ShaderStateContext& context, const TextureBindingRecord* spotDefault,
                          const TextureBindingRecord* pointDefault);
void SetVertexLitLights(const ForwardLightsBlock& block, ShaderStateContext& context);
void WriteVertexLitLights(int32_t count, const LightRenderValues* lights, ShaderStateContext& context);
