#pragma once
// ShaderPropertySheet: a block of shader property values (floats, vectors, matrices, textures,
// buffer handles) addressed by FastPropertyName and stored ready for the device: colours
// converted to linear space when the project renders linear, and every texture property with
// its three companion vectors (_ST, _TexelSize, _HDR). Properties are grouped by type, found
// by a linear search of their type's range, and only grow until the sheet is cleared. The
// render thread gets a flattened copy.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/TextureQueries.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/SharedObject.h"

enum ShaderPropertyType : int32_t
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropTypeCount = 5,
};

// Bytes of one element in the value buffer; 0 for a type above 4.
size_t GetShaderPropertyElementSize(int type);

// A property's descriptor word.
enum : uint32_t
{
    kSheetOffsetMask = 0x000FFFFFu,
    kSheetArraySizeShift = 20,
    kSheetArraySizeMask = 0x3FFu,
    kSheetColorFlag = 0x40000000u,     // given in gamma space, stored linear when the project is
    kSheetCompanionFlag = 0x80000000u, // a vector the sheet added for a texture
};

// The flags of the setters.
enum : int
{
    kSheetSetColor = 1,    // the value is a colour
    kSheetSetKnownNew = 2, // the caller knows the property is not there yet
};

enum
{
    kSheetMaxArraySize = 1023,
    kSheetMaxValueBytes = 1 << 20, // what the descriptor's offset field can address
};

// The value of a texture property, nine 32-bit words.
struct TexturePropertyValue
{
    TextureID textureID;
    int32_t dimension;         // of the bound texture
    int32_t declaredDimension; // kTexDimAny accepts every texture
    uint32_t extraWord;
    int32_t multisampled;
    FastPropertyName defaultTexture;
    // The _ST, _TexelSize and _HDR vectors, counted from the first vector property; -1 until cached.
    int32_t companions[3];
};
static_assert(sizeof(TexturePropertyValue) == 36, "nine words");

enum TextureCompanion
{
    kTextureCompanionScaleOffset = 0,
    kTextureCompanionTexelSize = 1,
    kTextureCompanionHDR = 2,
};

// A texture property's name as callers pass it, with its companions' names when already
// resolved (-1: the sheet forms them from the texture property's name).
struct FastTexturePropertyName
{
    FastPropertyName name;
    FastPropertyName companions[3];

    FastTexturePropertyName() = default;
    explicit FastTexturePropertyName(FastPropertyName textureName) : name(textureName) {}
};

// What a shader's declaration of a texture property gives it.
struct TexturePropertyDescription
{
    TextureDimension dimension = kTexDimAny;
    const char* defaultTextureName = nullptr;
};

// A whole binding with its texel size and HDR decode vectors.
struct TextureBindingRecord
{
    TextureID textureID;
    TextureDimension dimension;
    uint32_t extraWord;
    uint8_t multisampled;
    Vector4f texelSize;
    Vector4f hdrDecode;
};

class ShaderPropertySheet : public ThreadSharedObject<ShaderPropertySheet>
{
public:
    explicit ShaderPropertySheet(MemLabelId label);
    ShaderPropertySheet(const ShaderPropertySheet& other, MemLabelId label);
    ~ShaderPropertySheet() override = default;

    virtual bool HasDynamicEntries() const { return false; }

    void CopyFrom(const ShaderPropertySheet& other);
    // With keepMemory the arrays empty but keep their storage.
    void Clear(bool keepMemory);
    void Reserve(size_t count);
    void ReserveValueBuffer(size_t bytes);

    // Layout hash over names and descriptors, content hash over the values seeded with it;
    // both 0 for an empty sheet. Returns the content hash.
    uint32_t ComputeHash();
    uint32_t GetContentHash() const { return m_ContentHash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    // Texture properties bound to the id lose their texture.
    void ClearTextureReferences(TextureID id);

    // Boundaries (24 bytes), names, descriptors, values, content hash, layout hash.
    size_t GetFlattenedSize() const { return 32 + 8 * size_t(GetPropertyCount()) + m_Values.size(); }
    void Flatten(void* destination) const;
    // Refers into the block, which must outlive the sheet; a block that does not hold a
    // sheet is refused with an error and leaves the sheet empty.
    bool InitFromFlattened(void* block, size_t size);

    // ---- layout ----
    int GetPropertyCount() const { return m_TypeStart[kShaderPropTypeCount]; }
    // First index of a type's range; the end is GetTypeStart(type + 1).
    int GetTypeStart(int type) const { return m_TypeStart[type]; }
    FastPropertyName GetName(int index) const { return m_Names[size_t(index)]; }
    uint32_t GetDescriptor(int index) const { return m_Descriptors[size_t(index)]; }
    int GetValueOffset(int index) const { return int(m_Descriptors[size_t(index)] & kSheetOffsetMask); }
    int GetArraySize(int index) const { return int((m_Descriptors[size_t(index)] >> kSheetArraySizeShift) & kSheetArraySizeMask); }
    const uint8_t* GetValueBuffer() const { return m_Values.data(); }
    size_t GetValueBufferSize() const { return m_Values.size(); }
    template <class T>
    const T& GetValueAt(int offset) const { return *reinterpret_cast<const T*>(m_Values.data() + offset); }

    // ---- lookup: -1 when absent ----
    int FindPropertyIndex(FastPropertyName id, int type) const
    {
        const PropertyHint& hint = m_Hints[HintSlot(id)];
        return hint.key == HintKey(id, type) ? hint.index : ScanPropertyIndex(id, type);
    }
    int FindFloatPropertyOffset(FastPropertyName id) const { return FindPropertyOffset(id, kShaderPropFloat); }
    int FindVectorPropertyOffset(FastPropertyName id) const { return FindPropertyOffset(id, kShaderPropVector); }
    int FindTexturePropertyOffset(FastPropertyName id) const { return FindPropertyOffset(id, kShaderPropTexture); }
    // The first matrix property of the name, in index order.
    int FindMatrixPropertyOffset(FastPropertyName id) const;
    int FindVectorPropertyIndex(FastPropertyName id) const { return FindPropertyIndex(id, kShaderPropVector); }
    bool HasProperty(FastPropertyName id) const;
    // The _ST vector at a companion index; (1, 1, 0, 0) for a negative one.
    Vector4f GetTextureScaleAndOffsetAt(int companionIndex) const;
    // Colours come back in gamma space while the project is linear (vectors: x, y and z).
    float GetFloat(int index) const;
    Vector4f GetVector(int index) const;

    // ---- adding ----
    int GetOrAddProperty(FastPropertyName id, int type, int arraySize, int flags);
    // Appends to the type's range and to the value buffer (the new bytes are left for the
    // caller to write). -1 when the value would lie beyond what a descriptor can address.
    int AddNewProperty(FastPropertyName id, int type, int arraySize);

    // ---- setters ----
    void SetFloat(FastPropertyName id, int flags, float value);
    void SetVector(FastPropertyName id, const Vector4f& value, int flags)
    {
        // An existing plain vector is the common case: its hint says where, so it is one store.
        const PropertyHint& hint = m_Hints[HintSlot(id)];
        if ((flags & (kSheetSetColor | kSheetSetKnownNew)) == 0 && hint.key == HintKey(id, kShaderPropVector) && (hint.descriptor & kSheetColorFlag) == 0)
            ValueAt<Vector4f>(int(hint.descriptor & kSheetOffsetMask)) = value;
        else
            SetVectorSlow(id, value, flags);
    }
    void SetVectorComponent(FastPropertyName id, int component, const Vector4f& defaultValue, int flags, float value);
    void SetMatrix(FastPropertyName id, const Matrix4x4f& value, int flags);
    int SetBuffer(FastPropertyName id, uint32_t handle, int flags);
    // Caps the count at 1023 and at an existing property's size; null data zeroes. -1 for count 0.
    int SetArrayProperty(FastPropertyName id, int type, const void* data, int count);

    // ---- textures ----
    // Returns the value offset of the texture property, adding it (with its companions) when absent.
    int GetOrAddTextureProperty(const FastTexturePropertyName& name);
    int AddTextureProperty(const FastTexturePropertyName& name, const TexturePropertyDescription* description);
    void SetTexture(const FastTexturePropertyName& name, const Texture* texture);
    void SetTextureWithDataSize(const FastTexturePropertyName& name, const Texture* texture);
    void SetTextureAndScaleOffset(const FastTexturePropertyName& name, const Texture* texture, Vector2f scale, Vector2f offset);
    void SetTextureDataAndScaleOffset(const FastTexturePropertyName& name, const Texture* texture, Vector2f scale, Vector2f offset);
    void SetTextureScaleOffset(const FastTexturePropertyName& name, Vector2f scale, Vector2f offset);
    void SetTextureBinding(const FastTexturePropertyName& name, const TextureBindingRecord* record);
    void SetTextureFromValues(const FastTexturePropertyName& name, TextureID id, int width, int height, float texelWidth, float texelHeight);
    void SetTextureRecord(const FastTexturePropertyName& name, const TexturePropertyValue& value);
    // Binds into an existing texture property, or appends a bare one (no companions yet).
    void SetTextureFromId(FastPropertyName id, TextureID textureID, TextureDimension dimension, uint32_t extraWord);
    // Writes one companion vector, adding and caching it when needed.
    void AddTextureCompanion(const FastTexturePropertyName& name, int textureOffset, TextureCompanion companion, const Vector4f& value);

    void CopyVectorPropertyFrom(const ShaderPropertySheet& other, int index);
    void CopyTexturePropertyFrom(const FastTexturePropertyName& name, const ShaderPropertySheet& other);

    // ---- staged additions: values written now, properties committed in one go ----
    // Floats, vectors and matrices only; an existing property or staged entry is written in place.
    void StageFloat(FastPropertyName id, float value, int flags);
    void StageVector(FastPropertyName id, const Vector4f& value, int flags);
    void StageMatrix(FastPropertyName id, const Matrix4x4f& value, int flags);
    int FindStagedProperty(FastPropertyName id, int type) const;
    int GetStagedCount() const { return int(m_Staged.size()); }
    // Each staged entry goes to the end of its type's range, in staging order.
    void CommitStagedProperties();

private:
    // The property last added or written under each value of an id's low bits, with a copy of
    // its descriptor: a lookup that hits takes no scan and no second load, and a setter that
    // finds its property in place is one store. Hints follow every change of names and
    // descriptors; a slot shared by two properties costs the other one a scan.
    static constexpr uint64_t kNoHint = ~uint64_t(0); // its type, 0xFFFFFFFF, is no property's
    struct PropertyHint
    {
        uint64_t key = kNoHint; // HintKey of the property
        int32_t index = -1;
        uint32_t descriptor = 0;
    };
    enum
    {
        kHintCount = 32
    };
    static size_t HintSlot(FastPropertyName id) { return uint32_t(id.index) & (kHintCount - 1); }
    static uint64_t HintKey(FastPropertyName id, int type) { return uint64_t(uint32_t(id.index)) | uint64_t(uint32_t(type)) << 32; }
    void SetHint(int index, int type);
    void RebuildHints();
    void HintInsertion(int index, int type);
    // ORs flags into a descriptor (and into its hint); returns the new descriptor.
    uint32_t AddDescriptorFlags(int index, uint32_t flags);
    int ScanPropertyIndex(FastPropertyName id, int type) const;
    int FindPropertyOffset(FastPropertyName id, int type) const
    {
        const PropertyHint& hint = m_Hints[HintSlot(id)];
        return hint.key == HintKey(id, type) ? int(hint.descriptor & kSheetOffsetMask) : OffsetOf(ScanPropertyIndex(id, type));
    }

    struct StagedProperty
    {
        int32_t type;
        FastPropertyName name;
        uint32_t descriptor;
    };

    int OffsetOf(int index) const { return index < 0 ? -1 : GetValueOffset(index); }
    template <class T>
    T& ValueAt(int offset) { return *reinterpret_cast<T*>(m_Values.data() + offset); }
    TexturePropertyValue& TextureAt(int offset) { return ValueAt<TexturePropertyValue>(offset); }
    void SetVectorSlow(FastPropertyName id, const Vector4f& value, int flags);
    void SetTextureFromTexture(const FastTexturePropertyName& name, const Texture* texture, bool dataSize);
    void StoreTextureBinding(int textureOffset, FastPropertyName name, TextureID id, int dimension, uint32_t extraWord, int multisampled);
    void SetEmptyTexture(const FastTexturePropertyName& name, int textureOffset);
    int AddBareTextureProperty(FastPropertyName id);
    // Value offset to write a staged value at; -1 when refused.
    int StagePropertyOffset(FastPropertyName id, int type, int flags);

    // Beside the reference count: a render node takes both with the reference.
    uint32_t m_ContentHash = 0;
    uint32_t m_LayoutHash = 0;
    int32_t m_TypeStart[kShaderPropTypeCount + 1];
    dynamic_array<FastPropertyName> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t, 16> m_Values;
    dynamic_array<StagedProperty> m_Staged;
    PropertyHint m_Hints[kHintCount];
};
