#pragma once
// Where a program parameter's value comes from when a pass is drawn: the local (material)
// sheet, then the global sheet, then the device's built-in values, then a default. Used by
// the device's parameter value writers and by pass application. The built-in block is
// handed in as a view so that this layer needs nothing of the device.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Slot.h"

class ShaderPropertySheet;

enum PropertySource : int32_t
{
    kPropertySourceLocal = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceNoName = 3,
    kPropertySourceNotFound = 4,
};

// The device's built-in values: vectors, matrices and texture entries, each texture entry
// six words laid out as the first six of a sheet's texture value (texture id, dimension,
// declared dimension, extra word, multisampled, fallback name).
struct BuiltinValueView
{
    const Vector4f* vectors = nullptr;
    int32_t vectorCount = 0;
    const Matrix4x4f* matrices = nullptr;
    int32_t matrixCount = 0;
    const int32_t* textureWords = nullptr;
    int32_t textureCount = 0;
};

// A float, vector or matrix value: `count` elements from `data` (when nothing holds it, one
// element: zeros, or the identity for a matrix). `index` is the property's index in its sheet
// or the built-in index.
struct PropertyValueLookup
{
    const void* data;
    int32_t index;
    int32_t count;
    int32_t source;
};

PropertyValueLookup LookupFloatValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, const BuiltinValueView* builtins, int32_t nameId);
PropertyValueLookup LookupVectorValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, const BuiltinValueView* builtins, int32_t nameId);
PropertyValueLookup LookupMatrixValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, const BuiltinValueView* builtins, int32_t nameId);

struct BufferValueLookup
{
    uint32_t handle; // 0 when not found
    int32_t index;
    int32_t source;
};
BufferValueLookup LookupBufferValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t nameId);

// The texture a parameter of a dimension reads (kTexDimAny accepts any).
struct TextureValueLookup
{
    uint32_t textureID;
    int32_t dimension;
    bool multisampled;
    int32_t index;
    int32_t source;
};
TextureValueLookup LookupTextureValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, const BuiltinValueView* builtins,
                                      int32_t nameId, int32_t dimension, bool multisampled);

// One texture binding as the device takes it (16 bytes).
struct GfxTextureParam
{
    int32_t unit;
    int32_t samplerIndex;
    uint32_t multisampled;
    uint32_t textureID;
};
static_assert(sizeof(GfxTextureParam) == 16);

// Fills the binding; a texture whose multisampling differs from the sampler's logs an error
// and is replaced by the default texture of its dimension.
void MakeTextureBinding(const TextureValueLookup& texture, int32_t unit, int32_t samplerIndex, bool multisampled, GfxTextureParam& out);

// The texture bound where nothing else is: installed by the texture system, like the other
// texture queries of this layer; without it, none.
extern Slot<uint32_t(int32_t dimension)> gDefaultTextureForDimension;
// The name of a texture dimension in binding messages ("2D", "cubemap", ...).
const char* GetTextureDimensionName(int dimension);
uint32_t GetDefaultTextureForDimension(int32_t dimension);
