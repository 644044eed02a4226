#pragma once
// GpuProgramParamTable: the inputs one GPU program reads (loose values, constant buffers and
// their structs, textures, random-write targets, buffers, samplers), filled by the shader
// loader or a back end's reflection through the Add functions and closed by
// FinalizeParameterTable, which sorts the value lists and sizes the program's value buffer.
#include <cstdint>
#include <vector>
#include "Runtime/Utilities/DynamicArray.h"

class SortedIntVector;

enum GpuProgramValueType : int32_t
{
    kGpuValueFloat = 0,
    kGpuValueInt = 1,
    kGpuValueBool = 2,
    kGpuValueHalf = 3,
    kGpuValueUInt = 5,
};

enum : uint8_t
{
    kValueParamMatrix = 1 << 0,
    // The shader declares the matrix as an array of 4-component vectors.
    kValueParamVectorisedMatrix = 1 << 1,
};

struct ValueParameter
{
    int32_t nameId = -1;
    int32_t index = 0;     // byte offset in its constant buffer, or the back end's location
    int32_t arraySize = 0; // 0: not an array
    int32_t type = kGpuValueFloat;
    uint8_t rowCount = 1;
    uint8_t columnCount = 1;
    uint8_t flags = 0;

    bool IsMatrix() const { return (flags & kValueParamMatrix) != 0; }
};

struct TextureParameter
{
    int32_t nameId = -1;
    int32_t index = 0; // texture unit
    int32_t samplerIndex = -1;
    bool multisampled = false;
    int32_t dimension = 0;
};

struct UAVParameter
{
    int32_t nameId = -1;
    int32_t index = 0;
    int32_t originalIndex = 0;
};

struct BufferBinding
{
    int32_t nameId = -1;
    int32_t index = 0;
    int32_t counterBinding = -1;
    int32_t counterOffset = -1;
};

struct SamplerParameter
{
    int32_t bindPoint = 0;
    uint32_t sampler = 0;
};

struct StructMember
{
    int32_t nameId = -1;
    int32_t offset = 0;
    int32_t type = kGpuValueFloat;
    uint8_t rowCount = 1;
    uint8_t columnCount = 1;
};

struct StructParameter
{
    int32_t nameId = -1;
    int32_t index = 0; // byte offset of the struct array in its constant buffer
    int32_t structSize = 0;
    int32_t arraySize = 0;
    dynamic_array<StructMember> members{kMemDynamicArray};
};

enum ConstantBufferKind : int32_t
{
    kConstantBufferOrdinary = 0,
    kConstantBufferInstancing = 1,
    kConstantBufferStereo = 2,
};

struct ConstantBuffer
{
    int32_t nameId = -1;
    dynamic_array<ValueParameter> values{kMemDynamicArray};
    std::vector<StructParameter> structs;
    int32_t size = 0;
    int32_t binding = -1;
    int32_t kind = kConstantBufferOrdinary;
    uint32_t scalarCount = 0;
    uint32_t vectorCount = 0;
    uint32_t matrixCount = 0;
};

struct BuiltinMatrixParam
{
    int32_t index = -1; // -1: the program does not read it
    int16_t rowCount = 0;
    int16_t columnCount = 0;
    int32_t bufferNameId = 0;
    int32_t bufferSize = 0;
    bool vectorised = false;
};

struct ImageBinding
{
    int32_t nameId = -1;
    int32_t unit = 0;
};

// In the order of the per-object matrix names (the built-in instance matrix index).
enum
{
    kBuiltinMatrixParamSlotCount = 6
};

struct GpuProgramParamTable
{
    uint32_t scalarCount = 0;
    uint32_t vectorCount = 0;
    uint32_t matrixCount = 0;
    uint32_t valueBufferSize = 0;
    dynamic_array<ValueParameter> values{kMemDynamicArray};
    std::vector<TextureParameter> textures;
    std::vector<UAVParameter> uavs;
    dynamic_array<BufferBinding> buffers{kMemDynamicArray};
    dynamic_array<SamplerParameter> samplers{kMemDynamicArray};
    std::vector<ConstantBuffer> constantBuffers;
    dynamic_array<ImageBinding> images{kMemDynamicArray};
    std::vector<int32_t> atomicCounterBindings;
    BuiltinMatrixParam builtinMatrices[kBuiltinMatrixParamSlotCount];
};

// Each Add resolves `name` to a property-name id and, when `usedNames` is given, records every
// id that is not a built-in one there. Indices of buffers and structs are not checked: callers
// pass positions in lists they have just built. A negative `bufferIndex` adds a loose value; a
// `structIndex` of -1 adds a plain value, else a member of that struct of the buffer.
void AddVectorParam(GpuProgramParamTable& table, const char* name, int32_t index, int32_t arraySize, int32_t type,
                    int32_t dimension, int32_t bufferIndex, int32_t structIndex, SortedIntVector* usedNames);
// The first two per-object matrices are only noted in builtinMatrices; the other four are
// noted there and also added as values.
void AddMatrixParam(GpuProgramParamTable& table, const char* name, int32_t index, int32_t arraySize, int32_t type,
                    int32_t rows, int32_t columns, int32_t bufferIndex, int32_t structIndex, uint8_t flags, SortedIntVector* usedNames);
// Serialized matrices always have 4 columns.
void AddSerializedMatrixParam(GpuProgramParamTable& table, const char* name, int32_t index, int32_t arraySize,
                              int32_t type, int32_t rows, int32_t bufferIndex, int32_t structIndex, SortedIntVector* usedNames);
void AddTextureParam(GpuProgramParamTable& table, const char* name, int32_t index, int32_t samplerIndex,
                     bool multisampled, int32_t dimension, SortedIntVector* usedNames);
void AddUAVParam(GpuProgramParamTable& table, const char* name, int32_t index, int32_t originalIndex,
                 SortedIntVector* usedNames);
void AddBufferParam(GpuProgramParamTable& table, const char* name, int32_t index, SortedIntVector* usedNames,
                    int32_t counterBinding, int32_t counterOffset);

// Sorts every value list into scalars, vectors and matrices, counts them and computes the
// value-buffer size. Call once, after the last Add.
void FinalizeParameterTable(GpuProgramParamTable& table);
