#pragma once
// The parameter value buffer: the flat little-endian byte form in which a program's values,
// texture bindings, buffers and samplers travel to the device, written from the program's
// parameter table and two property sheets (or one sheet alone, for overrides), and the
// patch records a recording client keeps to refresh values it did not take from the
// local sheet.
#include <cstdint>
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDevice;
class ShaderPropertySheet;
struct BuiltinParamValues;

enum : uint32_t
{
    kParamValueSectionEnd = 0x0000FFFFu, // ends a value section; alone, a skipped constant buffer
    kParamBufferSectionEnd = 0xFFFFFFFFu,
};

// Header of one value record: element count and the parameter's position in its sorted list.
inline uint32_t ParamValueHeader(uint32_t count, uint32_t position) { return (count << 16) | position; }

struct GfxSamplerParam
{
    int32_t bindPoint;
    uint32_t sampler;
};
static_assert(sizeof(GfxSamplerParam) == 8);

enum GfxValuePatchKind : int32_t
{
    kPatchScalars = 0,
    kPatchVectors = 1,
    kPatchMatrices = 2,
    kPatchTextures = 3,
    kPatchBuffers = 4,
    kPatchKindCount = 5,
};

// Where one recorded value sits in the command stream and where to read it again.
struct GfxValuePatch
{
    uint64_t position;
    int32_t nameId;      // a built-in texture: 0xC0000000 | its index
    int32_t index;       // in its sheet or built-in block
    int32_t textureUnit; // textures only, else 0
    int32_t samplerIndex;
    uint16_t availableCount;
    uint16_t declaredCount;
};
static_assert(sizeof(GfxValuePatch) == 32);

struct GfxValuePatchLists
{
    dynamic_array<GfxValuePatch> lists[kPatchKindCount] = {
        dynamic_array<GfxValuePatch>(kMemDynamicArray), dynamic_array<GfxValuePatch>(kMemDynamicArray), dynamic_array<GfxValuePatch>(kMemDynamicArray),
        dynamic_array<GfxValuePatch>(kMemDynamicArray), dynamic_array<GfxValuePatch>(kMemDynamicArray)};
    uint64_t totals[kPatchKindCount] = {};
};

// The device's built-in values as the look-ups read them.
BuiltinValueView MakeBuiltinValueView(const BuiltinParamValues& values);

// The full writer: every parameter from the local sheet, the global sheet, the built-ins or
// a default (missing elements zero). With patch lists, every value, texture or buffer not
// taken from the local sheet under a valid name gets a patch at baseOffset + its position.
void WriteParameterValues(const GpuProgramParamTable& table, const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                          const BuiltinValueView& builtins, dynamic_array<uint8_t>& buffer, uint64_t baseOffset,
                          GfxValuePatchLists* patches, bool* missingTexture);
// The same with the built-ins of the current device (none without one).
void WriteParameterValues(const GpuProgramParamTable& table, const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                          dynamic_array<uint8_t>& buffer, uint64_t baseOffset, GfxValuePatchLists* patches, bool* missingTexture);

// The bytes a full writer's buffer for the table takes, found by walking its sections.
size_t MeasureParameterValues(const GpuProgramParamTable& table, const uint8_t* values);

// The sheet-only writer: records only what the sheet holds, no samplers.
void WriteSheetParameterValues(const GpuProgramParamTable& table, const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer);

// Hand the texture or sampler section at `section` to the device; return what follows it.
const uint8_t* ApplyTextureBindings(const uint8_t* section, GfxDevice& device, int32_t stage);
const uint8_t* ApplySamplers(const uint8_t* section, GfxDevice& device, int32_t stage);
