#pragma once
// Applying one pass for a draw: the pass's render state (values fixed or bound to properties,
// resolved into device state objects cached per material state key), the choice of each
// stage's variant with its retries and the error-shader fall-back, the install of programs
// and values on the device, and the built-in time values shaders read.
#include <cstdint>
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/DynamicArray.h"

class Shader;
class ShaderLabPass;
class ShaderLabSubProgram;
class ShaderPropertySheet;
struct SerializedShaderState;
struct ShaderLabShader;
struct ShaderStateContext;

// A fixed value (name -1) or the property that supplies it.
struct ShaderStateValue
{
    float constant = 0.0f;
    int32_t name = -1;
};

enum : int
{
    kBlendSrc = 0,
    kBlendDst,
    kBlendSrcAlpha,
    kBlendDstAlpha,
    kBlendOp,
    kBlendOpAlpha,
    kBlendColorMask,
    kBlendValueCount,
    // Stencil operation records: comparison, pass, fail, depth-fail.
    kStencilComp = 0,
    kStencilPass,
    kStencilFail,
    kStencilZFail,
    kStencilGeneral = 0,
    kStencilFront,
    kStencilBack,
};

struct PassStateObjects
{
    uint32_t key;
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
    const DeviceStencilState* stencil;
};

// What the renderers' state overrides replace, by flag: 1 blend, 2 raster, 4 depth, 8 stencil
// and its reference.
struct RenderStateOverride
{
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    int32_t stencilRef = 0;
    uint32_t flags = 0;
};

// The render state of a normal pass.
struct ShaderLabPassRenderState
{
    dynamic_array<PassStateObjects> objects{kMemShader};
    ShaderStateValue stencilRef;
    bool readsGlobalProperties = false;
    bool separateBlend = false;
    ShaderStateValue blend[8][kBlendValueCount];
    ShaderStateValue alphaToMask;
    ShaderStateValue zTest, zWrite;
    ShaderStateValue cull, offsetUnits, offsetFactor, zClip;
    ShaderStateValue stencilReadMask, stencilWriteMask;
    ShaderStateValue stencil[3][4];
    int32_t gpuProgramID = -1;
    dynamic_array<ShaderKeywordSet> failedKeywordSets{kMemShader};
    mutable ReadWriteSpinLock failedLock;
};

// The descriptors of a render state for one pair of sheets.
struct ResolvedPassState
{
    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
};

// From the stored state; the stencil reference's property joins the pass's program properties.
// The state objects of key 0 are made when a device exists.
ShaderLabPassRenderState* BuildPassRenderState(const SerializedShaderState& state, ShaderLabPass& pass);
// Adds the properties the state reads (not the stencil reference) to the shader's list once;
// an id the default sheet lacks makes the state read global properties.
void RecordStatePropertyIds(ShaderLabPassRenderState& state, const ShaderPropertySheet& defaults, dynamic_array<int32_t>& ids);
void ResolvePassState(const ShaderLabPassRenderState& state, const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                      ResolvedPassState& out);
void EnsureStateObjects(ShaderLabPassRenderState& state, uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
void EnsureStateObjectsForKey(ShaderLabShader& shader, uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
// 0 without state properties; else xxHash32 of their values as floats.
uint32_t ComputeMaterialStateKey(const dynamic_array<int32_t>& stateIds, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
// Of the pass's variants for the keywords and what they read from the material sheet.
uint32_t ComputePassProgramHash(const ShaderLabPass& pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet& material, const Shader& shader);
// The parse-time test; prints why a pass cannot run.
bool IsPassSupported(const ShaderLabPass& pass, const char* shaderName);

// 0 chosen, 1 draw once with the error shader, 2 nothing applied.
enum PassSelection : int32_t
{
    kPassSelectionOK = 0,
    kPassSelectionUseErrorShader = 1,
    kPassSelectionFailed = 2,
};
// Chooses a variant per stage for the keywords; on failure `chosen` holds the error shader's
// and the shader is queued for reset (1) or re-check (2).
int32_t SelectPassPrograms(ShaderLabPass& pass, const ShaderKeywordSet& keywords, Shader* shader, ShaderLabSubProgram* chosen[6]);

// The built-in time vectors for time `t` (negative: the time manager's).
void SetShaderTimeValues(float t);
