#pragma once
// The screen-space collect pass of a cascaded directional light: one full-screen quad of the
// built-in screen-space shadow material reads the camera depth and the light's shadow map and
// writes the light's attenuation into "Screenspace ShadowMap", which receivers sample with
// SHADOWS_SCREEN. Beside it the cascade constants the receivers and the collect pass read.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class RenderTexture;
struct ShaderLabShader;
class SharedLightData;
struct ShaderStateContext;

// "vexal_WorldToShadow1..3", the split distances and spheres, the cascade scales, and
// SHADOWS_SINGLE_CASCADE below two cascades.
void SetCascadedShadowShaderParams(const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splitDistances[5], const Vector4f splitSpheres[4],
                                   ShaderStateContext& passContext);
// The pass of the sub-shader by its "ShadowmapFilter" tag; 0 when none carries the wanted one.
int32_t ChooseScreenSpaceShadowPass(const ShaderLabShader& form, int32_t subShader, bool softPCF, bool forceInvProjection);
// Gives the shadow map back to the pool; null (logged once) when the graphics settings turn the
// built-in shader off or have none.
RenderTexture* RenderScreenSpaceShadows(Camera& camera, SharedLightData& light, RenderTexture* shadowMap, int32_t shadowType, int32_t shadowProjection,
                                        ShaderStateContext& passContext, uint32_t renderTargetFlags);
