#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
enum
{
    kScalarBytes = 4,
    kVectorBytes = 16,
    kMatrixBytes = 64
};

inline uint8_t* Grow(dynamic_array<uint8_t>& buffer, size_t bytes)
{
    const size_t at = buffer.size();
    if (__builtin_expect(at + bytes > buffer.capacity(), 0))
        buffer.reserve(std::max(at + bytes, buffer.capacity() * 2), false);
    buffer.resize_uninitialized(at + bytes);
    return buffer.data() + at;
}

void PutWord(dynamic_array<uint8_t>& buffer, uint32_t word) { std::memcpy(Grow(buffer, 4), &word, 4); }

// The kind of the parameter at a position of a sorted list with the given counts.
GfxValuePatchKind KindAt(uint32_t position, uint32_t scalars, uint32_t vectors)
{
    return position < scalars ? kPatchScalars : position < scalars + vectors ? kPatchVectors
                                                                             : kPatchMatrices;
}
constexpr uint32_t kElementBytes[3] = {kScalarBytes, kVectorBytes, kMatrixBytes};

bool NeedsPatch(int32_t source) { return source == kPropertySourceGlobal || source == kPropertySourceBuiltin || source == kPropertySourceNotFound; }

void AddPatch(GfxValuePatchLists* patches, GfxValuePatchKind kind, uint64_t position, int32_t nameId, int32_t index, int32_t unit,
              int32_t sampler, uint32_t available, uint32_t declared)
{
    patches->lists[kind].push_back(GfxValuePatch{position, nameId, index, unit, sampler, uint16_t(available), uint16_t(declared)});
    patches->totals[kind] += kind <= kPatchMatrices ? declared : 1;
}

typedef PropertyValueLookup ValueLookupFunc(const ShaderPropertySheet*, const ShaderPropertySheet*, const BuiltinValueView*, int32_t);
constexpr ValueLookupFunc* kLookups[3] = {&LookupFloatValue, &LookupVectorValue, &LookupMatrixValue};

struct FullWriter
{
    const ShaderPropertySheet* local;
    const ShaderPropertySheet* global;
    const BuiltinValueView& builtins;
    dynamic_array<uint8_t>& buffer;
    uint64_t baseOffset;
    GfxValuePatchLists* patches;

    // The parameters [first, end) of a list, all of one kind.
    template <GfxValuePatchKind kind>
    void WriteRun(const dynamic_array<ValueParameter>& values, uint32_t first, uint32_t end)
    {
        ValueLookupFunc* const lookup = kLookups[kind];
        constexpr uint32_t element = kElementBytes[kind];
        for (uint32_t i = first; i < end; ++i)
        {
            const ValueParameter& p = values[i];
            const PropertyValueLookup found = lookup(local, global, &builtins, p.nameId);
            const uint32_t declared = p.arraySize > 0 ? uint32_t(p.arraySize) : 1u;
            const uint32_t taken = found.count < int32_t(declared) ? uint32_t(std::max(found.count, 0)) : declared;
            uint8_t* out = Grow(buffer, 4 + size_t(declared) * element);
            const uint32_t header = ParamValueHeader(declared, i);
            std::memcpy(out, &header, 4);
            if (patches != nullptr && NeedsPatch(found.source))
                AddPatch(patches, kind, baseOffset + uint64_t(out + 4 - buffer.data()), p.nameId, found.index, 0, 0, uint32_t(found.count), declared);
            // One element, the common case, is a copy of known size.
            if (taken == 1)
                std::memcpy(out + 4, found.data, element);
            else
                std::memcpy(out + 4, found.data, size_t(taken) * element);
            if (taken != declared)
                std::memset(out + 4 + size_t(taken) * element, 0, size_t(declared - taken) * element);
        }
    }

    void WriteValues(const dynamic_array<ValueParameter>& values, uint32_t scalars, uint32_t vectors)
    {
        const uint32_t count = uint32_t(values.size());
        WriteRun<kPatchScalars>(values, 0, std::min(scalars, count));
        WriteRun<kPatchVectors>(values, std::min(scalars, count), std::min(scalars + vectors, count));
        WriteRun<kPatchMatrices>(values, std::min(scalars + vectors, count), count);
        PutWord(buffer, kParamValueSectionEnd);
    }
};

// Looked up in the sheet alone: only a value the sheet holds is written.
void WriteSheetValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer, const dynamic_array<ValueParameter>& values, uint32_t scalars,
                      uint32_t vectors)
{
    for (uint32_t i = 0; i < values.size(); ++i)
    {
        const ValueParameter& p = values[i];
        const GfxValuePatchKind kind = KindAt(i, scalars, vectors);
        const PropertyValueLookup found = kind == kPatchScalars   ? LookupFloatValue(&sheet, nullptr, nullptr, p.nameId)
                                          : kind == kPatchVectors ? LookupVectorValue(&sheet, nullptr, nullptr, p.nameId)
                                                                  : LookupMatrixValue(&sheet, nullptr, nullptr, p.nameId);
        if (found.source != kPropertySourceLocal)
            continue;
        const uint32_t declared = p.arraySize > 0 ? uint32_t(p.arraySize) : 1u;
        const uint32_t count = std::min(uint32_t(found.count), declared);
        PutWord(buffer, ParamValueHeader(count, i));
        std::memcpy(Grow(buffer, size_t(count) * kElementBytes[kind]), found.data, size_t(count) * kElementBytes[kind]);
    }
    PutWord(buffer, kParamValueSectionEnd);
}

void WriteBinding(dynamic_array<uint8_t>& buffer, const GfxTextureParam& binding) { std::memcpy(Grow(buffer, sizeof(binding)), &binding, sizeof(binding)); }

void SetWordAt(dynamic_array<uint8_t>& buffer, size_t at, uint32_t word) { std::memcpy(buffer.data() + at, &word, 4); }
} // namespace

BuiltinValueView MakeBuiltinValueView(const BuiltinParamValues& values)
{
    BuiltinValueView view;
    view.vectors = values.vectors;
    view.vectorCount = kBuiltinVectorCount;
    view.matrices = values.matrices;
    view.matrixCount = kBuiltinMatrixCount;
    view.textureWords = values.textures[0].words;
    view.textureCount = kBuiltinTextureCount;
    return view;
}

void WriteParameterValues(const GpuProgramParamTable& table, const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                          const BuiltinValueView& builtins, dynamic_array<uint8_t>& buffer, uint64_t baseOffset,
                          GfxValuePatchLists* patches, bool* missingTexture)
{
    buffer.reserve(buffer.size() + table.valueBufferSize, false);
    FullWriter writer{local, global, builtins, buffer, baseOffset, patches};
    writer.WriteValues(table.values, table.scalarCount, table.vectorCount);
    for (const ConstantBuffer& cb : table.constantBuffers)
    {
        if (cb.kind != kConstantBufferOrdinary)
            PutWord(buffer, kParamValueSectionEnd);
        else
            writer.WriteValues(cb.values, cb.scalarCount, cb.vectorCount);
    }

    bool missing = false;
    const size_t countAt = buffer.size();
    PutWord(buffer, 0);
    for (const TextureParameter& t : table.textures)
    {
        const TextureValueLookup found = LookupTextureValue(local, global, &builtins, t.nameId, t.dimension, t.multisampled);
        if (found.source == kPropertySourceNotFound)
            missing = true;
        else if (patches != nullptr && NeedsPatch(found.source))
            AddPatch(patches, kPatchTextures, baseOffset + buffer.size(), t.nameId, found.index, t.index, t.samplerIndex, 1, 1);
        GfxTextureParam binding;
        MakeTextureBinding(found, t.index, t.samplerIndex, t.multisampled, binding);
        WriteBinding(buffer, binding);
    }
    if (!table.textures.empty())
        SetWordAt(buffer, countAt, uint32_t(table.textures.size()));

    for (uint32_t i = 0; i < table.buffers.size(); ++i)
    {
        const BufferValueLookup found = LookupBufferValue(local, global, table.buffers[i].nameId);
        PutWord(buffer, i);
        if (patches != nullptr && NeedsPatch(found.source))
            AddPatch(patches, kPatchBuffers, baseOffset + buffer.size(), table.buffers[i].nameId, found.index, 0, 0, 1, 1);
        PutWord(buffer, found.handle);
    }
    PutWord(buffer, kParamBufferSectionEnd);

    PutWord(buffer, uint32_t(table.samplers.size()));
    if (!table.samplers.empty())
        std::memcpy(Grow(buffer, table.samplers.size() * sizeof(SamplerParameter)), table.samplers.data(), table.samplers.size() * sizeof(SamplerParameter));
    if (missingTexture != nullptr)
        *missingTexture = missing;
}

void WriteParameterValues(const GpuProgramParamTable& table, const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                          dynamic_array<uint8_t>& buffer, uint64_t baseOffset, GfxValuePatchLists* patches, bool* missingTexture)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    const BuiltinValueView builtins = device != nullptr ? MakeBuiltinValueView(device->GetBuiltinParamValues()) : BuiltinValueView();
    WriteParameterValues(table, local, global, builtins, buffer, baseOffset, patches, missingTexture);
}

size_t MeasureParameterValues(const GpuProgramParamTable& table, const uint8_t* values)
{
    if (values == nullptr)
        return 0;
    const uint8_t* at = values;
    auto word = [&at] {
        uint32_t value;
        std::memcpy(&value, at, 4);
        at += 4;
        return value;
    };
    auto section = [&](uint32_t scalars, uint32_t vectors) {
        for (uint32_t header = word(); header != kParamValueSectionEnd; header = word())
            at += size_t(header >> 16) * kElementBytes[KindAt(header & 0xFFFFu, scalars, vectors)];
    };
    section(table.scalarCount, table.vectorCount);
    for (const ConstantBuffer& cb : table.constantBuffers)
    {
        if (cb.kind != kConstantBufferOrdinary)
            word();
        else
            section(cb.scalarCount, cb.vectorCount);
    }
    at += size_t(word()) * sizeof(GfxTextureParam);
    while (word() != kParamBufferSectionEnd)
        at += 4;
    at += size_t(word()) * sizeof(SamplerParameter);
    return size_t(at - values);
}

void WriteSheetParameterValues(const GpuProgramParamTable& table, const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer)
{
    WriteSheetValues(sheet, buffer, table.values, table.scalarCount, table.vectorCount);
    for (const ConstantBuffer& cb : table.constantBuffers)
    {
        if (cb.kind == kConstantBufferStereo)
            PutWord(buffer, kParamValueSectionEnd);
        else
            WriteSheetValues(sheet, buffer, cb.values, cb.scalarCount, cb.vectorCount);
    }

    const size_t countAt = buffer.size();
    PutWord(buffer, 0);
    uint32_t written = 0;
    for (const TextureParameter& t : table.textures)
    {
        const TextureValueLookup found = LookupTextureValue(&sheet, nullptr, nullptr, t.nameId, t.dimension, t.multisampled);
        if (found.source != kPropertySourceLocal)
            continue; // the sheet holds no texture of that dimension
        GfxTextureParam binding;
        MakeTextureBinding(found, t.index, t.samplerIndex, t.multisampled, binding);
        WriteBinding(buffer, binding);
        ++written;
    }
    if (written != 0)
        SetWordAt(buffer, countAt, written);

    for (uint32_t i = 0; i < table.buffers.size(); ++i)
    {
        const BufferValueLookup found = LookupBufferValue(&sheet, nullptr, table.buffers[i].nameId);
        if (found.source != kPropertySourceLocal)
            continue;
        PutWord(buffer, i);
        PutWord(buffer, found.handle);
    }
    PutWord(buffer, kParamBufferSectionEnd);
    PutWord(buffer, 0);
}

namespace
{
// A counted section of records: the count word, then the records, handed over in one call.
template <typename Record, typename Set>
const uint8_t* ApplySection(const uint8_t* section, Set set)
{
    uint32_t count;
    std::memcpy(&count, section, 4);
    section += 4;
    if (count != 0)
        set(int32_t(count), reinterpret_cast<const Record*>(section));
    return section + size_t(count) * sizeof(Record);
}
} // namespace

const uint8_t* ApplyTextureBindings(const uint8_t* section, GfxDevice& device, int32_t stage)
{
    return ApplySection<GfxTextureParam>(section, [&](int32_t n, const GfxTextureParam* first) { device.SetTextures(stage, n, first); });
}

const uint8_t* ApplySamplers(const uint8_t* section, GfxDevice& device, int32_t stage)
{
    return ApplySection<GfxSamplerParam>(section, [&](int32_t n, const GfxSamplerParam* first) { device.SetSamplers(stage, n, first); });
}
