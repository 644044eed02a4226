#pragma once
// The names of the values the graphics device provides to shaders by itself: per-object
// matrices, vectors, matrices and texture environments, each at a fixed index of the device's
// built-in block, with the aliases older shaders use and the element counts of array names.
// The lists come from BuiltinShaderNames.def.
#include <cstdint>

enum
{
    kBuiltinInstanceMatrixParamCount = 0
#define BUILTIN_INSTANCE_MATRIX(name) +1
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
    ,
    kBuiltinVectorParamCount = 0
#define BUILTIN_VECTOR(name) +1
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
    ,
    kBuiltinMatrixParamCount = 0
#define BUILTIN_MATRIX(name) +1
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
    ,
    kBuiltinTextureParamCount = 0
#define BUILTIN_TEXTURE(name) +1
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
};

// Builds the sorted lookup lists; does nothing when they exist. Destroy frees them.
void CreateBuiltinParamNames();
void DestroyBuiltinParamNames();

// Exact, case-sensitive lookups; the index is written only when the name is found. Before
// CreateBuiltinParamNames (or after Destroy) nothing is found.
bool FindBuiltinInstanceMatrixParam(const char* name, int* index = nullptr);
bool FindBuiltinVectorParam(const char* name, int* index = nullptr);
bool FindBuiltinMatrixParam(const char* name, int* index = nullptr);
bool FindBuiltinTextureParam(const char* name, int* index = nullptr);

// Element count of the built-in at an index: the count of the array name that starts there,
// else 1 (also for an index out of range).
uint16_t GetBuiltinVectorParamCount(int index);
uint16_t GetBuiltinMatrixParamCount(int index);

// The canonical name of an index, "<noninit>" outside the list. Needs no start-up.
const char* GetBuiltinInstanceMatrixParamName(int index);
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTextureParamName(int index);
