#pragma once
// The stored render state of a pass: values a material property may override, blending per
// render target, stencil, fog, and the tag maps that states, sub-shaders and passes share.
#include <cstdint>
#include <map>
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Utilities/CoreString.h"

// A fixed value, or the shader property that supplies it at run time (name -1: none).
struct SerializedShaderFloatValue
{
    float val = 0.0f;
    FastPropertyName name;

    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float value) : val(value) {}
    DECLARE_SERIALIZE(SerializedShaderFloatValue)
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name;
    DECLARE_SERIALIZE(SerializedShaderVectorValue)
};

struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1.0f};
    SerializedShaderFloatValue destBlend{0.0f};
    SerializedShaderFloatValue srcBlendAlpha{1.0f};
    SerializedShaderFloatValue destBlendAlpha{0.0f};
    SerializedShaderFloatValue blendOp{0.0f};
    SerializedShaderFloatValue blendOpAlpha{0.0f};
    SerializedShaderFloatValue colMask{15.0f};
    DECLARE_SERIALIZE(SerializedShaderRTBlendState)
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;
    DECLARE_SERIALIZE(SerializedStencilOp)
};

// Tag name id -> tag value id. A read adds to what the map holds.
struct SerializedTagMap
{
    std::map<ShaderTag, ShaderTag> tags;
    DECLARE_SERIALIZE(SerializedTagMap)
};

inline constexpr int kSerializedRenderTargetCount = 8;

struct SerializedShaderState
{
    core::string m_Name{kMemString};
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedShaderRTBlendState rtBlend[kSerializedRenderTargetCount];
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef, fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
    bool rtSeparateBlend = false;
    DECLARE_SERIALIZE(SerializedShaderState)
};
