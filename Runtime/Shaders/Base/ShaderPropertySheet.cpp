#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/XXHash.h"

namespace
{
constexpr uint32_t kHashSeed = 0x8F37154B;
const char* const kCompanionSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};

bool ConvertsColors(uint32_t descriptor) { return (descriptor & kSheetColorFlag) != 0 && GetActiveColorSpace() == 1; }

Vector4f GammaToLinearXYZ(const Vector4f& v)
{
    return Vector4f(GammaToLinearSpace(v.x), GammaToLinearSpace(v.y), GammaToLinearSpace(v.z), v.w);
}

uint32_t MakeDescriptor(size_t offset, int arraySize) { return uint32_t(offset) | (uint32_t(arraySize) << kSheetArraySizeShift); }
} // namespace

size_t GetShaderPropertyElementSize(int type)
{
    static const size_t kSizes[kShaderPropTypeCount] = {4, 16, 64, sizeof(TexturePropertyValue), 4};
    return unsigned(type) < unsigned(kShaderPropTypeCount) ? kSizes[type] : 0;
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : ThreadSharedObject<ShaderPropertySheet>(label), m_TypeStart{}, m_Names(label), m_Descriptors(label), m_Values(label), m_Staged(label)
{
}

ShaderPropertySheet::ShaderPropertySheet(const ShaderPropertySheet& other, MemLabelId label)
    : ThreadSharedObject<ShaderPropertySheet>(label), m_ContentHash(other.m_ContentHash), m_LayoutHash(other.m_LayoutHash),
      m_Names(other.m_Names, label), m_Descriptors(other.m_Descriptors, label), m_Values(other.m_Values, label), m_Staged(label)
{
    std::memcpy(m_TypeStart, other.m_TypeStart, sizeof(m_TypeStart));
    RebuildHints();
}

void ShaderPropertySheet::SetHint(int index, int type)
{
    const FastPropertyName id = m_Names[size_t(index)];
    m_Hints[HintSlot(id)] = PropertyHint{HintKey(id, type), index, m_Descriptors[size_t(index)]};
}

void ShaderPropertySheet::RebuildHints()
{
    std::fill(std::begin(m_Hints), std::end(m_Hints), PropertyHint());
    for (int type = 0; type < kShaderPropTypeCount; ++type)
        for (int i = m_TypeStart[type]; i < m_TypeStart[type + 1]; ++i)
            SetHint(i, type);
}

void ShaderPropertySheet::HintInsertion(int index, int type)
{
    // Everything from the insertion on moved up by one.
    for (PropertyHint& hint : m_Hints)
        if (hint.index >= index)
            ++hint.index;
    SetHint(index, type);
}

uint32_t ShaderPropertySheet::AddDescriptorFlags(int index, uint32_t flags)
{
    const uint32_t descriptor = m_Descriptors[size_t(index)] |= flags;
    PropertyHint& hint = m_Hints[HintSlot(m_Names[size_t(index)])];
    if (hint.index == index)
        hint.descriptor = descriptor;
    return descriptor;
}

int ShaderPropertySheet::ScanPropertyIndex(FastPropertyName id, int type) const
{
    if (unsigned(type) >= unsigned(kShaderPropTypeCount))
        return -1;
    for (int i = m_TypeStart[type]; i < m_TypeStart[type + 1]; ++i)
        if (m_Names[size_t(i)] == id)
            return i;
    return -1;
}

int ShaderPropertySheet::FindMatrixPropertyOffset(FastPropertyName id) const
{
    if (m_Names.empty())
        return -1;
    const int index = ScanPropertyIndex(id, kShaderPropMatrix);
    return index < 0 ? -1 : int(m_Descriptors[size_t(index)] & kSheetOffsetMask);
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    if (&other == this)
        return;
    std::memcpy(m_TypeStart, other.m_TypeStart, sizeof(m_TypeStart));
    m_Names = other.m_Names;
    m_Descriptors = other.m_Descriptors;
    m_Values = other.m_Values;
    m_ContentHash = other.m_ContentHash;
    m_LayoutHash = other.m_LayoutHash;
    RebuildHints();
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::memset(m_TypeStart, 0, sizeof(m_TypeStart));
    std::fill(std::begin(m_Hints), std::end(m_Hints), PropertyHint());
    m_ContentHash = m_LayoutHash = 0;
    if (keepMemory && m_Names.owns_data() && m_Descriptors.owns_data() && m_Values.owns_data())
    {
        m_Names.resize_uninitialized(0);
        m_Descriptors.resize_uninitialized(0);
        m_Values.resize_uninitialized(0);
    }
    else
    {
        m_Names.clear_dealloc();
        m_Descriptors.clear_dealloc();
        m_Values.clear_dealloc();
    }
    m_Staged.clear_dealloc();
}

void ShaderPropertySheet::Reserve(size_t count)
{
    m_Names.reserve(count);
    m_Descriptors.reserve(count);
}

void ShaderPropertySheet::ReserveValueBuffer(size_t bytes) { m_Values.reserve(bytes); }

uint32_t ShaderPropertySheet::ComputeHash()
{
    if (GetPropertyCount() == 0)
    {
        m_LayoutHash = m_ContentHash = 0;
        return 0;
    }
    const size_t count = size_t(GetPropertyCount());
    m_LayoutHash = ComputeXXHash32(m_Names.data(), count * sizeof(FastPropertyName), kHashSeed);
    m_LayoutHash = ComputeXXHash32(m_Descriptors.data(), count * sizeof(uint32_t), m_LayoutHash);
    m_ContentHash = ComputeXXHash32(m_Values.data(), m_Values.size(), m_LayoutHash);
    return m_ContentHash;
}

void ShaderPropertySheet::ClearTextureReferences(TextureID id)
{
    for (int i = m_TypeStart[kShaderPropTexture]; i < m_TypeStart[kShaderPropTexture + 1]; ++i)
    {
        TexturePropertyValue& value = TextureAt(GetValueOffset(i));
        if (value.textureID == id)
            value.textureID = TextureID();
    }
}

void ShaderPropertySheet::Flatten(void* destination) const
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t count = size_t(GetPropertyCount());
    std::memcpy(out, m_TypeStart, sizeof(m_TypeStart));
    out += sizeof(m_TypeStart);
    std::memcpy(out, m_Names.data(), count * 4);
    out += count * 4;
    std::memcpy(out, m_Descriptors.data(), count * 4);
    out += count * 4;
    std::memcpy(out, m_Values.data(), m_Values.size());
    out += m_Values.size();
    std::memcpy(out, &m_ContentHash, 4);
    std::memcpy(out + 4, &m_LayoutHash, 4);
}

bool ShaderPropertySheet::InitFromFlattened(void* block, size_t size)
{
    Clear(false);
    uint8_t* in = static_cast<uint8_t*>(block);
    int32_t starts[kShaderPropTypeCount + 1];
    bool valid = size >= 32;
    if (valid)
    {
        std::memcpy(starts, in, sizeof(starts));
        valid = starts[0] == 0;
        for (int t = 0; t < kShaderPropTypeCount && valid; ++t)
            valid = starts[t] <= starts[t + 1];
        valid = valid && size_t(starts[kShaderPropTypeCount]) <= (size - 32) / 8;
    }
    const size_t count = valid ? size_t(starts[kShaderPropTypeCount]) : 0;
    const size_t valueBytes = valid ? size - 32 - 8 * count : 0;
    // Every value must lie inside the block.
    for (int type = 0; valid && type < kShaderPropTypeCount; ++type)
        for (int i = starts[type]; valid && i < starts[type + 1]; ++i)
        {
            uint32_t descriptor;
            std::memcpy(&descriptor, in + sizeof(starts) + 4 * count + 4 * size_t(i), 4);
            const size_t arraySize = (descriptor >> kSheetArraySizeShift) & kSheetArraySizeMask;
            valid = (descriptor & kSheetOffsetMask) + arraySize * GetShaderPropertyElementSize(type) <= valueBytes;
        }
    if (!valid)
    {
        ErrorString("A flattened shader property sheet is damaged; the sheet stays empty.");
        return false;
    }
    std::memcpy(m_TypeStart, starts, sizeof(starts));
    in += sizeof(starts);
    m_Names.assign_external(reinterpret_cast<FastPropertyName*>(in), count);
    in += count * 4;
    m_Descriptors.assign_external(reinterpret_cast<uint32_t*>(in), count);
    in += count * 4;
    m_Values.assign_external(in, valueBytes);
    in += valueBytes;
    std::memcpy(&m_ContentHash, in, 4);
    std::memcpy(&m_LayoutHash, in + 4, 4);
    RebuildHints();
    return true;
}

bool ShaderPropertySheet::HasProperty(FastPropertyName id) const
{
    for (int i = 0; i < GetPropertyCount(); ++i)
        if (m_Names[size_t(i)] == id)
            return true;
    return false;
}

Vector4f ShaderPropertySheet::GetTextureScaleAndOffsetAt(int companionIndex) const
{
    if (companionIndex < 0)
        return Vector4f(1, 1, 0, 0);
    return GetValueAt<Vector4f>(GetValueOffset(m_TypeStart[kShaderPropVector] + companionIndex));
}

float ShaderPropertySheet::GetFloat(int index) const
{
    const float value = GetValueAt<float>(GetValueOffset(index));
    return ConvertsColors(GetDescriptor(index)) ? LinearToGammaSpace(value) : value;
}

Vector4f ShaderPropertySheet::GetVector(int index) const
{
    const Vector4f v = GetValueAt<Vector4f>(GetValueOffset(index));
    if (!ConvertsColors(GetDescriptor(index)))
        return v;
    return Vector4f(LinearToGammaSpace(v.x), LinearToGammaSpace(v.y), LinearToGammaSpace(v.z), v.w);
}

int ShaderPropertySheet::GetOrAddProperty(FastPropertyName id, int type, int arraySize, int flags)
{
    if ((flags & kSheetSetKnownNew) == 0)
    {
        const int found = FindPropertyIndex(id, type);
        if (found >= 0)
        {
            SetHint(found, type); // the next access to it takes no scan
            return found;
        }
    }
    return AddNewProperty(id, type, arraySize);
}

int ShaderPropertySheet::AddNewProperty(FastPropertyName id, int type, int arraySize)
{
    if (unsigned(type) >= unsigned(kShaderPropTypeCount))
        return -1;
    const size_t offset = m_Values.size();
    if (offset >= size_t(kSheetMaxValueBytes))
    {
        ErrorString(Format("Property (%s) cannot be added: the property sheet's values already fill %d bytes.", id.GetName(), int(kSheetMaxValueBytes)).c_str());
        return -1;
    }
    const int index = m_TypeStart[type + 1];
    for (int t = type + 1; t <= kShaderPropTypeCount; ++t)
        ++m_TypeStart[t];
    m_Names.insert(m_Names.begin() + index, id);
    m_Descriptors.insert(m_Descriptors.begin() + index, MakeDescriptor(offset, arraySize));
    HintInsertion(index, type);
    m_Values.resize_uninitialized(offset + size_t(arraySize) * GetShaderPropertyElementSize(type));
    return index;
}

void ShaderPropertySheet::SetFloat(FastPropertyName id, int flags, float value)
{
    const int index = GetOrAddProperty(id, kShaderPropFloat, 1, flags);
    if (index < 0)
        return;
    const uint32_t descriptor = AddDescriptorFlags(index, (flags & kSheetSetColor) ? uint32_t(kSheetColorFlag) : 0u);
    ValueAt<float>(int(descriptor & kSheetOffsetMask)) = ConvertsColors(descriptor) ? GammaToLinearSpace(value) : value;
}

void ShaderPropertySheet::SetVectorSlow(FastPropertyName id, const Vector4f& value, int flags)
{
    const int index = GetOrAddProperty(id, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    const uint32_t descriptor = AddDescriptorFlags(index, (flags & kSheetSetColor) ? uint32_t(kSheetColorFlag) : 0u);
    ValueAt<Vector4f>(int(descriptor & kSheetOffsetMask)) = ConvertsColors(descriptor) ? GammaToLinearXYZ(value) : value;
}

void ShaderPropertySheet::SetVectorComponent(FastPropertyName id, int component, const Vector4f& defaultValue, int flags, float value)
{
    if (unsigned(component) > 3)
        return;
    const int existing = FindPropertyIndex(id, kShaderPropVector);
    Vector4f start = defaultValue;
    if (existing >= 0)
        start = GetValueAt<Vector4f>(GetValueOffset(existing));
    else if ((flags & kSheetSetColor) && component != 3 && GetActiveColorSpace() == 1)
        start = GammaToLinearXYZ(defaultValue);

    const int index = existing >= 0 ? existing : GetOrAddProperty(id, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    const uint32_t descriptor = AddDescriptorFlags(index, (flags & kSheetSetColor) ? uint32_t(kSheetColorFlag) : 0u);
    if (component != 3 && ConvertsColors(descriptor))
        value = GammaToLinearSpace(value);
    (&start.x)[component] = value;
    ValueAt<Vector4f>(int(descriptor & kSheetOffsetMask)) = start;
}

void ShaderPropertySheet::SetMatrix(FastPropertyName id, const Matrix4x4f& value, int flags)
{
    const int index = GetOrAddProperty(id, kShaderPropMatrix, 1, flags);
    if (index >= 0)
        std::memcpy(m_Values.data() + GetValueOffset(index), value.m_Data, 64);
}

int ShaderPropertySheet::SetBuffer(FastPropertyName id, uint32_t handle, int flags)
{
    const int index = GetOrAddProperty(id, kShaderPropBuffer, 1, flags);
    if (index >= 0)
        ValueAt<uint32_t>(GetValueOffset(index)) = handle;
    return index;
}

int ShaderPropertySheet::SetArrayProperty(FastPropertyName id, int type, const void* data, int count)
{
    if (count <= 0)
        return -1;
    if (count > kSheetMaxArraySize)
    {
        WarningString(Format("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", id.GetName(), count, int(kSheetMaxArraySize)).c_str());
        count = kSheetMaxArraySize;
    }
    const int index = GetOrAddProperty(id, type, count, 0);
    if (index < 0)
        return -1;
    const int existingSize = GetArraySize(index);
    if (existingSize < count)
    {
        WarningString(Format("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", id.GetName(), count, existingSize).c_str());
        count = existingSize;
    }
    uint8_t* value = m_Values.data() + GetValueOffset(index);
    const size_t bytes = size_t(count) * GetShaderPropertyElementSize(type);
    if (data != nullptr)
        std::memcpy(value, data, bytes);
    else
        std::memset(value, 0, bytes);
    return index;
}

// ---- textures ----

int ShaderPropertySheet::AddBareTextureProperty(FastPropertyName id)
{
    const int index = AddNewProperty(id, kShaderPropTexture, 1);
    if (index < 0)
        return -1;
    const int offset = GetValueOffset(index);
    TextureAt(offset) = TexturePropertyValue{TextureID{0}, kTexDimNone, kTexDimAny, 0, 0, FastPropertyName(), {-1, -1, -1}};
    return offset;
}

int ShaderPropertySheet::AddTextureProperty(const FastTexturePropertyName& name, const TexturePropertyDescription* description)
{
    const int offset = AddBareTextureProperty(name.name);
    if (offset < 0)
        return -1;
    if (description != nullptr)
    {
        TextureAt(offset).declaredDimension = description->dimension;
        if (description->defaultTextureName != nullptr)
            TextureAt(offset).defaultTexture = ResolveFastPropertyName(description->defaultTextureName);
    }
    AddTextureCompanion(name, offset, kTextureCompanionScaleOffset, Vector4f(1, 1, 0, 0));
    AddTextureCompanion(name, offset, kTextureCompanionTexelSize, Vector4f(1, 1, 1, 1));
    AddTextureCompanion(name, offset, kTextureCompanionHDR, GetTextureDecodeValues(0, 0));
    return offset;
}

int ShaderPropertySheet::GetOrAddTextureProperty(const FastTexturePropertyName& name)
{
    const int offset = FindTexturePropertyOffset(name.name);
    return offset >= 0 ? offset : AddTextureProperty(name, nullptr);
}

void ShaderPropertySheet::AddTextureCompanion(const FastTexturePropertyName& name, int textureOffset, TextureCompanion companion, const Vector4f& value)
{
    int cached = TextureAt(textureOffset).companions[companion];
    if (cached == -1)
    {
        FastPropertyName companionName = name.companions[companion];
        if (!companionName.IsValid())
            companionName = ResolveFastPropertyName((core::string(name.name.GetName()) + kCompanionSuffixes[companion]).c_str());
        const int index = GetOrAddProperty(companionName, kShaderPropVector, 1, 0);
        if (index < 0)
            return;
        AddDescriptorFlags(index, kSheetCompanionFlag);
        cached = index - m_TypeStart[kShaderPropVector];
        TextureAt(textureOffset).companions[companion] = cached;
    }
    ValueAt<Vector4f>(GetValueOffset(m_TypeStart[kShaderPropVector] + cached)) = value;
}

void ShaderPropertySheet::StoreTextureBinding(int textureOffset, FastPropertyName name, TextureID id, int dimension, uint32_t extraWord, int multisampled)
{
    TexturePropertyValue& value = TextureAt(textureOffset);
    value.textureID = id;
    value.dimension = dimension;
    if ((id.m_ID != 0 || dimension != 0) && value.declaredDimension != kTexDimAny && value.declaredDimension != dimension)
        ErrorString(Format("Error assigning %s texture to %s texture property '%s': Dimensions must match", GetTextureDimensionName(dimension), GetTextureDimensionName(value.declaredDimension), name.GetName()).c_str());
    value.extraWord = extraWord;
    value.multisampled = multisampled == 1 ? 1 : 0;
}

void ShaderPropertySheet::SetEmptyTexture(const FastTexturePropertyName& name, int textureOffset)
{
    StoreTextureBinding(textureOffset, name.name, TextureID(), kTexDimNone, 0, 0);
    AddTextureCompanion(name, textureOffset, kTextureCompanionTexelSize, Vector4f(1, 1, 1, 1));
    AddTextureCompanion(name, textureOffset, kTextureCompanionHDR, GetTextureDecodeValues(0, 0));
}

void ShaderPropertySheet::SetTextureFromTexture(const FastTexturePropertyName& name, const Texture* texture, bool dataSize)
{
    const int offset = GetOrAddTextureProperty(name);
    if (offset < 0)
        return;
    const ITextureQueries* queries = gTextureQueries.Get();
    if (texture == nullptr || queries == nullptr || queries->HasNothingToSample(*texture))
    {
        SetEmptyTexture(name, offset);
        return;
    }
    const TextureID id = dataSize ? queries->GetCurrentTextureID(*texture) : queries->GetTextureID(*texture);
    StoreTextureBinding(offset, name.name, id, queries->GetDimension(*texture), queries->GetBindingExtraWord(*texture), queries->IsMultisampledBinding(*texture) ? 1 : 0);
    const Vector2f texel = queries->GetTexelSize(*texture);
    const TextureSize size = dataSize ? queries->GetDataSize(*texture) : queries->GetDeviceSize(*texture);
    AddTextureCompanion(name, offset, kTextureCompanionTexelSize, Vector4f(texel.x, texel.y, float(size.width), float(size.height)));
    const int32_t second = GetActiveColorSpace() == 1 ? queries->GetSecondHDREncoding(*texture) : 0;
    AddTextureCompanion(name, offset, kTextureCompanionHDR, GetTextureDecodeValues(queries->GetHDREncoding(*texture), second));
}

void ShaderPropertySheet::SetTexture(const FastTexturePropertyName& name, const Texture* texture) { SetTextureFromTexture(name, texture, false); }
void ShaderPropertySheet::SetTextureWithDataSize(const FastTexturePropertyName& name, const Texture* texture) { SetTextureFromTexture(name, texture, true); }

void ShaderPropertySheet::SetTextureAndScaleOffset(const FastTexturePropertyName& name, const Texture* texture, Vector2f scale, Vector2f offset)
{
    SetTexture(name, texture);
    SetTextureScaleOffset(name, scale, offset);
}

void ShaderPropertySheet::SetTextureDataAndScaleOffset(const FastTexturePropertyName& name, const Texture* texture, Vector2f scale, Vector2f offset)
{
    SetTextureWithDataSize(name, texture);
    SetTextureScaleOffset(name, scale, offset);
}

void ShaderPropertySheet::SetTextureScaleOffset(const FastTexturePropertyName& name, Vector2f scale, Vector2f offset)
{
    const int textureOffset = GetOrAddTextureProperty(name);
    if (textureOffset < 0)
        return;
    if (std::fabs(scale.x - 1.0f) <= 1e-6f && std::fabs(scale.y - 1.0f) <= 1e-6f)
        scale = Vector2f(1, 1);
    if (std::fabs(offset.x) <= 1e-6f && std::fabs(offset.y) <= 1e-6f)
        offset = Vector2f(0, 0);
    AddTextureCompanion(name, textureOffset, kTextureCompanionScaleOffset, Vector4f(scale.x, scale.y, offset.x, offset.y));
}

void ShaderPropertySheet::SetTextureBinding(const FastTexturePropertyName& name, const TextureBindingRecord* record)
{
    const int offset = GetOrAddTextureProperty(name);
    if (offset < 0)
        return;
    if (record == nullptr || record->textureID.m_ID == 0)
    {
        SetEmptyTexture(name, offset);
        return;
    }
    StoreTextureBinding(offset, name.name, record->textureID, record->dimension, record->extraWord, record->multisampled);
    AddTextureCompanion(name, offset, kTextureCompanionTexelSize, record->texelSize);
    AddTextureCompanion(name, offset, kTextureCompanionHDR, record->hdrDecode);
}

void ShaderPropertySheet::SetTextureFromValues(const FastTexturePropertyName& name, TextureID id, int width, int height, float texelWidth, float texelHeight)
{
    const int offset = GetOrAddTextureProperty(name);
    if (offset < 0)
        return;
    if (id.m_ID == 0)
    {
        SetEmptyTexture(name, offset);
        return;
    }
    StoreTextureBinding(offset, name.name, id, kTexDim2D, 0, 0);
    AddTextureCompanion(name, offset, kTextureCompanionTexelSize, Vector4f(texelWidth, texelHeight, float(width), float(height)));
    AddTextureCompanion(name, offset, kTextureCompanionHDR, GetTextureDecodeValues(0, 0));
}

void ShaderPropertySheet::SetTextureRecord(const FastTexturePropertyName& name, const TexturePropertyValue& value)
{
    const int offset = GetOrAddTextureProperty(name);
    if (offset >= 0)
        TextureAt(offset) = value;
}

void ShaderPropertySheet::SetTextureFromId(FastPropertyName id, TextureID textureID, TextureDimension dimension, uint32_t extraWord)
{
    int offset = FindTexturePropertyOffset(id);
    if (offset < 0)
        offset = AddBareTextureProperty(id);
    if (offset >= 0)
        StoreTextureBinding(offset, id, textureID, dimension, extraWord, 0);
}

void ShaderPropertySheet::CopyVectorPropertyFrom(const ShaderPropertySheet& other, int index)
{
    const FastPropertyName id = other.GetName(index);
    SetVector(id, other.GetValueAt<Vector4f>(other.GetValueOffset(index)), 0);
    const int here = FindPropertyIndex(id, kShaderPropVector);
    if (here >= 0)
        AddDescriptorFlags(here, other.GetDescriptor(index) & (kSheetColorFlag | kSheetCompanionFlag));
}

void ShaderPropertySheet::CopyTexturePropertyFrom(const FastTexturePropertyName& name, const ShaderPropertySheet& other)
{
    const int otherOffset = other.FindTexturePropertyOffset(name.name);
    if (otherOffset < 0)
        return;
    const int offset = GetOrAddTextureProperty(name);
    if (offset < 0)
        return;
    const TexturePropertyValue source = other.GetValueAt<TexturePropertyValue>(otherOffset);
    TexturePropertyValue& value = TextureAt(offset);
    value = source;
    value.companions[0] = value.companions[1] = value.companions[2] = -1; // not cached here
    for (int32_t companion : source.companions)
        if (companion != -1)
            CopyVectorPropertyFrom(other, other.GetTypeStart(kShaderPropVector) + companion);
}

// ---- staged additions ----

int ShaderPropertySheet::FindStagedProperty(FastPropertyName id, int type) const
{
    for (size_t i = 0; i < m_Staged.size(); ++i)
        if (m_Staged[i].name == id && m_Staged[i].type == type)
            return int(i);
    return -1;
}

int ShaderPropertySheet::StagePropertyOffset(FastPropertyName id, int type, int flags)
{
    const uint32_t colorFlag = (flags & kSheetSetColor) ? uint32_t(kSheetColorFlag) : 0u;
    if ((flags & kSheetSetKnownNew) == 0)
    {
        const int index = FindPropertyIndex(id, type);
        if (index >= 0)
        {
            AddDescriptorFlags(index, colorFlag);
            return GetValueOffset(index);
        }
        const int staged = FindStagedProperty(id, type);
        if (staged >= 0)
            return int(m_Staged[size_t(staged)].descriptor & kSheetOffsetMask);
    }
    const size_t offset = m_Values.size();
    if (offset >= size_t(kSheetMaxValueBytes))
    {
        ErrorString(Format("Property (%s) cannot be added: the property sheet's values already fill %d bytes.", id.GetName(), int(kSheetMaxValueBytes)).c_str());
        return -1;
    }
    m_Values.resize_uninitialized(offset + GetShaderPropertyElementSize(type));
    m_Staged.push_back(StagedProperty{type, id, MakeDescriptor(offset, 1) | colorFlag});
    return int(offset);
}

void ShaderPropertySheet::StageFloat(FastPropertyName id, float value, int flags)
{
    const int offset = StagePropertyOffset(id, kShaderPropFloat, flags);
    if (offset >= 0)
        ValueAt<float>(offset) = (flags & kSheetSetColor) && GetActiveColorSpace() == 1 ? GammaToLinearSpace(value) : value;
}

void ShaderPropertySheet::StageVector(FastPropertyName id, const Vector4f& value, int flags)
{
    const int offset = StagePropertyOffset(id, kShaderPropVector, flags);
    if (offset >= 0)
        ValueAt<Vector4f>(offset) = (flags & kSheetSetColor) && GetActiveColorSpace() == 1 ? GammaToLinearXYZ(value) : value;
}

void ShaderPropertySheet::StageMatrix(FastPropertyName id, const Matrix4x4f& value, int flags)
{
    const int offset = StagePropertyOffset(id, kShaderPropMatrix, flags);
    if (offset >= 0)
        std::memcpy(m_Values.data() + offset, value.m_Data, 64);
}

void ShaderPropertySheet::CommitStagedProperties()
{
    if (m_Staged.empty())
        return;
    const size_t total = size_t(GetPropertyCount()) + m_Staged.size();
    dynamic_array<FastPropertyName> names(m_Names.get_memory_label());
    dynamic_array<uint32_t> descriptors(m_Descriptors.get_memory_label());
    names.reserve(total);
    descriptors.reserve(total);
    int32_t starts[kShaderPropTypeCount + 1];
    for (int type = 0; type < kShaderPropTypeCount; ++type)
    {
        starts[type] = int32_t(names.size());
        for (int i = m_TypeStart[type]; i < m_TypeStart[type + 1]; ++i)
        {
            names.push_back(m_Names[size_t(i)]);
            descriptors.push_back(m_Descriptors[size_t(i)]);
        }
        for (const StagedProperty& staged : m_Staged)
            if (staged.type == type)
            {
                names.push_back(staged.name);
                descriptors.push_back(staged.descriptor);
            }
    }
    starts[kShaderPropTypeCount] = int32_t(names.size());
    std::memcpy(m_TypeStart, starts, sizeof(starts));
    m_Names = std::move(names);
    m_Descriptors = std::move(descriptors);
    m_Staged.resize_uninitialized(0);
    RebuildHints();
}

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    return unsigned(dimension) < 7 ? kNames[dimension] : "Invalid";
}
