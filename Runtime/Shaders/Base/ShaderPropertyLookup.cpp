#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

Slot<uint32_t(int32_t dimension)> gDefaultTextureForDimension("DefaultTextureForDimension", SlotUse::kOptional);

uint32_t GetDefaultTextureForDimension(int32_t dimension)
{
    auto get = gDefaultTextureForDimension.Get();
    return get != nullptr ? get(dimension) : 0u;
}

namespace
{
// What a missing float or vector reads as: one element of zeros.
alignas(16) const float kZeroValue[16] = {};

enum
{
    kTextureWordsPerEntry = 6
};

// A matrix nothing holds reads as the identity, so a missing transform leaves geometry in place.
alignas(16) const float kDefaultMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

template <int type>
PropertyValueLookup Missing(int32_t source)
{
    return PropertyValueLookup{type == kShaderPropMatrix ? kDefaultMatrix : kZeroValue, -1, 1, source};
}

inline __attribute__((always_inline)) bool FindInSheet(const ShaderPropertySheet* sheet, int32_t nameId, int type, int32_t source, PropertyValueLookup& out)
{
    if (sheet == nullptr)
        return false;
    const int index = sheet->FindPropertyIndex(FastPropertyName(nameId), type);
    if (index < 0)
        return false;
    out = PropertyValueLookup{sheet->GetValueBuffer() + sheet->GetValueOffset(index), index, sheet->GetArraySize(index), source};
    return true;
}

// Only a built-in of the looked-up kind is taken: a vector's slot read as a matrix would run
// past the block. One copy per type: this is on the path of every draw.
template <int type>
inline __attribute__((always_inline)) PropertyValueLookup LookupValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                                                      const BuiltinValueView* builtins, int32_t nameId)
{
    if (nameId == -1)
        return Missing<type>(kPropertySourceNoName);
    const uint32_t kindBits = uint32_t(nameId) & kFastPropertyKindMask;
    if (kindBits != 0)
    {
        const int32_t index = int32_t(uint32_t(nameId) & kFastPropertyIndexMask);
        if (builtins != nullptr && kindBits == kFastPropertyBuiltinVector && type != kShaderPropMatrix && index < builtins->vectorCount)
        {
            const int32_t count = type == kShaderPropFloat ? 1 : GetBuiltinVectorParamCount(index);
            return PropertyValueLookup{builtins->vectors + index, index, count, kPropertySourceBuiltin};
        }
        if (builtins != nullptr && kindBits == kFastPropertyBuiltinMatrix && type == kShaderPropMatrix && index < builtins->matrixCount)
            return PropertyValueLookup{builtins->matrices + index, index, GetBuiltinMatrixParamCount(index), kPropertySourceBuiltin};
        return Missing<type>(kPropertySourceNotFound);
    }
    PropertyValueLookup found;
    if (FindInSheet(local, nameId, type, kPropertySourceLocal, found) || FindInSheet(global, nameId, type, kPropertySourceGlobal, found))
        return found;
    return Missing<type>(kPropertySourceNotFound);
}

bool DimensionMatches(int32_t have, int32_t wanted) { return wanted == kTexDimAny || have == wanted; }

// A built-in texture entry that holds a texture of the wanted dimension.
bool FromBuiltinSlot(const BuiltinValueView* builtins, int32_t slot, int32_t dimension, TextureValueLookup& out)
{
    if (builtins == nullptr || slot < 0 || slot >= builtins->textureCount)
        return false;
    const int32_t* words = builtins->textureWords + slot * kTextureWordsPerEntry;
    if (words[0] == 0 || !DimensionMatches(words[1], dimension))
        return false;
    out = TextureValueLookup{uint32_t(words[0]), words[1], words[4] != 0, slot, kPropertySourceBuiltin};
    return true;
}

int32_t BuiltinTextureSlot(int32_t nameId)
{
    return (uint32_t(nameId) & kFastPropertyKindMask) == kFastPropertyBuiltinTexture ? int32_t(uint32_t(nameId) & kFastPropertyIndexMask) : -1;
}
} // namespace

PropertyValueLookup LookupFloatValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, const BuiltinValueView* builtins, int32_t nameId)
{
    return LookupValue<kShaderPropFloat>(local, global, builtins, nameId);
}
PropertyValueLookup LookupVectorValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, const BuiltinValueView* builtins, int32_t nameId)
{
    return LookupValue<kShaderPropVector>(local, global, builtins, nameId);
}
PropertyValueLookup LookupMatrixValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, const BuiltinValueView* builtins, int32_t nameId)
{
    return LookupValue<kShaderPropMatrix>(local, global, builtins, nameId);
}

BufferValueLookup LookupBufferValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t nameId)
{
    if (nameId == -1)
        return BufferValueLookup{0, -1, kPropertySourceNoName};
    if ((uint32_t(nameId) & kFastPropertyKindMask) == 0)
    {
        PropertyValueLookup found;
        if (FindInSheet(local, nameId, kShaderPropBuffer, kPropertySourceLocal, found) || FindInSheet(global, nameId, kShaderPropBuffer, kPropertySourceGlobal, found))
            return BufferValueLookup{*static_cast<const uint32_t*>(found.data), found.index, found.source};
    }
    return BufferValueLookup{0, -1, kPropertySourceNotFound};
}

TextureValueLookup LookupTextureValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, const BuiltinValueView* builtins,
                                      int32_t nameId, int32_t dimension, bool multisampled)
{
    (void)multisampled; // the binding, not the look-up, compares multisampling
    TextureValueLookup result{GetDefaultTextureForDimension(dimension), dimension, false, -1, kPropertySourceNotFound};
    if (nameId == -1)
    {
        result.source = kPropertySourceNoName;
        return result;
    }
    if (FromBuiltinSlot(builtins, BuiltinTextureSlot(nameId), dimension, result))
        return result;
    if (BuiltinTextureSlot(nameId) >= 0)
        return result;
    const ShaderPropertySheet* sheets[2] = {local, global};
    int32_t fallback = -1; // the declared default ("white", "bump", ...) of the first record found
    for (int s = 0; s < 2; ++s)
    {
        const ShaderPropertySheet* sheet = sheets[s];
        const int index = sheet != nullptr ? sheet->FindPropertyIndex(FastPropertyName(nameId), kShaderPropTexture) : -1;
        if (index < 0)
            continue;
        const TexturePropertyValue& value = sheet->GetValueAt<TexturePropertyValue>(sheet->GetValueOffset(index));
        if (value.textureID.m_ID != 0 && DimensionMatches(value.dimension, dimension))
            return TextureValueLookup{uint32_t(value.textureID.m_ID), value.dimension, value.multisampled != 0, index, s};
        if (fallback < 0)
            fallback = BuiltinTextureSlot(value.defaultTexture.index);
    }
    if (FromBuiltinSlot(builtins, fallback, dimension, result))
        result.source = kPropertySourceNotFound;
    return result;
}

void MakeTextureBinding(const TextureValueLookup& texture, int32_t unit, int32_t samplerIndex, bool multisampled, GfxTextureParam& out)
{
    out.unit = unit;
    out.samplerIndex = samplerIndex;
    out.multisampled = multisampled ? 1u : 0u;
    out.textureID = texture.textureID;
    if (texture.multisampled == multisampled)
        return;
    if (texture.multisampled)
        ErrorString("A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. Please use Texture2DMS in the shader.");
    else
        ErrorString("A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. Please enable the bindMS flag on the texture.");
    out.multisampled = texture.multisampled ? 1u : 0u;
    out.textureID = GetDefaultTextureForDimension(texture.dimension);
}
