#pragma once
// What a linked GLSL program reads, as the driver reports it: reflection fills the program's
// parameter table from the GL program, and the uniform value cache keeps the values of uniforms
// outside blocks with change stamps, so a draw uploads only what changed since the bound variant
// last drew. Values inside uniform blocks go straight into the device's constant buffers.
#include <cstdint>
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDevice;
class ConstantBufferList;
class SortedIntVector;

// Active-uniform indices of variant 0's program, so later variants can find the same uniforms.
struct GlslLocationRemap
{
    dynamic_array<int32_t> values{kMemGfxDevice}; // per loose value parameter, in table order
    int32_t builtinMatrices[kBuiltinMatrixParamSlotCount] = {-1, -1, -1, -1, -1, -1};
    dynamic_array<int32_t> samplers{kMemGfxDevice}; // in texture-unit order
};

struct UniformCacheEntryGLES
{
    int32_t nameId = -1;
    uint32_t offset = 0; // in floats
    uint32_t stamp = 0;
};

// One per program; slots start as a quiet NaN so the first write of any value counts as a change.
struct UniformValueCacheGLES
{
    static constexpr uint32_t kUnsetBits = 0x7FC00000u;
    dynamic_array<UniformCacheEntryGLES> entries{kMemGfxDevice};
    dynamic_array<float> values{kMemGfxDevice};
    // Parameters of a shape no upload path knows, already reported.
    dynamic_array<uint8_t> reported{kMemGfxDevice};
};

// Runs on the program while it is current. Fills `table` (and `remap` when given) and closes it
// with FinalizeParameterTable.
void ReflectProgram(GLWrapperGLES& gl, GLuint program, GpuProgramParamTable& table, SortedIntVector* usedNames, GlslLocationRemap* remap);

// Lays the cache out for the table's loose values and gives the first variant their locations.
void BuildUniformCache(UniformValueCacheGLES& cache, const GpuProgramParamTable& table, dynamic_array<int32_t>& locations);

// What applying a value buffer reaches outside the cache.
struct UniformApplyTargetsGLES
{
    GfxDevice& device; // textures and samplers
    ConstantBufferList& constantBuffers;
    // Binds a buffer parameter's compute buffer (its handle) to the parameter's binding points.
    void (*bindBuffer)(GfxDevice& device, int32_t binding, int32_t counterBinding, uint32_t handle);
};

// Walks a parameter value buffer written for `table`: loose values into the cache stamped with
// `stamp`, block values into the device's constant buffers (rebinding them when `bindBuffers`),
// then textures, buffers and samplers to the device.
void ApplyParameterValues(UniformValueCacheGLES& cache, uint32_t stamp, const GpuProgramParamTable& table, const uint8_t* values,
                          bool bindBuffers, const UniformApplyTargetsGLES& targets);

// Uploads the loose values stamped at or after `sinceStamp` to the current program.
void FlushUniformCache(GLWrapperGLES& gl, UniformValueCacheGLES& cache, uint32_t sinceStamp, const GpuProgramParamTable& table,
                       const dynamic_array<int32_t>& locations);

// Locations of a newly linked variant (current) found through variant 0's uniform indices; also
// rebinds its uniform blocks and sampler units.
void CopyVariantLocations(GLWrapperGLES& gl, GLuint newProgram, GLuint baseProgram, const GlslLocationRemap& remap,
                          dynamic_array<int32_t>& outLocations, int32_t outBuiltinLocations[kBuiltinMatrixParamSlotCount]);
