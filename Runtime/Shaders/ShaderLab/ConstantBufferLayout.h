#pragma once
// One pass over a parsed shader's variants that records where its material properties and the
// built-in per-renderer values sit: the material textures the programs bind, the layout of the
// per-material buffer that all variants share, and per sub-shader whether the per-draw buffer
// has one layout built from the known groups of per-draw values (then it batches). Nothing is
// drawn differently for it; nothing is logged.
#include <cstdint>
#include <vector>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class ShaderLabProgram;
class ShaderPropertySheet;

inline constexpr int kMaterialTextureTableSize = 64;
inline constexpr int kBuiltinRendererTextureCount = 7;
inline constexpr int kPerDrawGroupCount = 9;

enum BatchLayoutStatus : int32_t
{
    kBatchCompatible = 0,
    kBatchNotAnalysed = 1,
    kBatchPerDrawNotFloat = 2,
    kBatchPerDrawWrongShape = 3,
    kBatchPerDrawMisaligned = 4,
    kBatchPerDrawOutside = 5,
    kBatchPerDrawRowsDiffer = 6,
    kBatchPerDrawSizesDiffer = 7,
    kBatchPerDrawMemberElsewhere = 8,
    kBatchMaterialPropertyElsewhere = 9,
    kBatchMaterialPropertyAsBuffer = 10,
    kBatchBuiltinTexturesInStages = 11,
    kBatchPerDrawBadType = 12,
    kBatchPerMaterialBadType = 13,
    kBatchPerMaterialSizesDiffer = 14,
};

// What a variant binds of the analysed items.
struct MaterialTextureBinding
{
    int32_t tableIndex;
    int16_t textureIndex;
    int16_t samplerIndex;
};
struct SubProgramLayoutSlots
{
    int32_t builtinTextureCount = 0;
    int32_t builtinTextures[kBuiltinRendererTextureCount]; // sampler << 16 | texture index, -1 absent
    int32_t perMaterialBindPoint = -1;
    int32_t perDrawBindPoint = -1;
    dynamic_array<MaterialTextureBinding> materialTextures{kMemShader};

    SubProgramLayoutSlots() { Reset(); }
    void Reset();
};

// A sub-shader's per-draw buffer layout.
struct SubShaderBatchLayout
{
    int32_t groupsMask = 0;
    int32_t perDrawSize = 0;
    int32_t groupOffsets[kPerDrawGroupCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t status = kBatchNotAnalysed;
    core::string failingName{kMemString}; // the property behind a failing status
};

enum PerMaterialEntryKind : int32_t
{
    kPerMaterialScalar = 0,
    kPerMaterialVector = 1,
    kPerMaterialMatrix = 2,
};
struct PerMaterialLayoutEntry
{
    int32_t nameId;
    int32_t kind;
    int32_t offset;
    int32_t size;
    int32_t isInteger;
};

struct MaterialTextureEntry
{
    int32_t nameId;
    int32_t dimension;
};

// The results kept on the shader.
struct ShaderLayoutResults
{
    MaterialTextureEntry materialTextures[kMaterialTextureTableSize] = {};
    int32_t materialTextureCount = 0;
    int32_t perMaterialSize = -1;
    bool hasBatchCompatibleSubShader = false;
    dynamic_array<PerMaterialLayoutEntry> perMaterialLayout{kMemShader};
};

// The shader as the analysis walks it: sub-shaders, their passes, each pass's six stages.
struct LayoutPass
{
    const char* name = "";
    ShaderLabProgram* programs[6] = {};
};
struct LayoutSubShader
{
    std::vector<LayoutPass> passes;
    SubShaderBatchLayout* result = nullptr;
};

// `defaults` (the shader's default properties) decides what a material property is.
void AnalyseConstantBufferLayouts(const ShaderPropertySheet& defaults, const std::vector<LayoutSubShader>& subShaders, ShaderLayoutResults& results);
