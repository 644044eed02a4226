#include "Runtime/GfxDevice/GpuProgramParamTable.h"

#include <algorithm>
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"

static_assert(int(kBuiltinMatrixParamSlotCount) == int(kBuiltinInstanceMatrixParamCount),
              "one builtinMatrices slot per per-object matrix name");

namespace
{
// Names come from loaded data, so they are resolved now rather than deferred to start-up.
int32_t NameIdOf(const char* name)
{
    return ResolveFastPropertyName(name).index;
}

void NoteUsedName(int32_t id, SortedIntVector* usedNames)
{
    if (usedNames != nullptr && !FastPropertyName(id).IsBuiltin())
        usedNames->Insert(id);
}

// The values of a loose (negative buffer index) or buffered parameter.
dynamic_array<ValueParameter>& ValueListOf(GpuProgramParamTable& table, int32_t bufferIndex)
{
    return bufferIndex < 0 ? table.values : table.constantBuffers[bufferIndex].values;
}

void AddStructMember(GpuProgramParamTable& table, int32_t id, int32_t offset, int32_t type, int32_t rows,
                     int32_t columns, int32_t bufferIndex, int32_t structIndex)
{
    StructMember member;
    member.nameId = id;
    member.offset = offset;
    member.type = type;
    member.rowCount = uint8_t(rows);
    member.columnCount = uint8_t(columns);
    table.constantBuffers[bufferIndex].structs[structIndex].members.push_back(member);
}

void AddValue(GpuProgramParamTable& table, int32_t id, int32_t index, int32_t arraySize, int32_t type, int32_t rows,
              int32_t columns, uint8_t flags, int32_t bufferIndex)
{
    ValueParameter value;
    value.nameId = id;
    value.index = index;
    value.arraySize = arraySize;
    value.type = type;
    value.rowCount = uint8_t(rows);
    value.columnCount = uint8_t(columns);
    value.flags = flags;
    ValueListOf(table, bufferIndex).push_back(value);
}

struct ValueCounts
{
    uint32_t scalars = 0, vectors = 0, matrices = 0;
};

ValueCounts SortAndCount(dynamic_array<ValueParameter>& values)
{
    if (values.size() >= 2)
        std::sort(values.begin(), values.end(), [](const ValueParameter& a, const ValueParameter& b) {
            if (a.rowCount != b.rowCount)
                return a.rowCount < b.rowCount;
            if (a.columnCount != b.columnCount)
                return a.columnCount < b.columnCount;
            return !a.IsMatrix() && b.IsMatrix();
        });
    ValueCounts counts;
    size_t i = 0;
    while (i < values.size() && values[i].columnCount == 1)
        ++i, ++counts.scalars;
    while (i < values.size() && !values[i].IsMatrix())
        ++i, ++counts.vectors;
    counts.matrices = uint32_t(values.size() - i);
    return counts;
}

// Bytes of one value section: a header and the elements per value, and the terminator.
uint32_t ValueSectionSize(const dynamic_array<ValueParameter>& values, const ValueCounts& counts)
{
    uint32_t size = 4;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const uint32_t elementSize = i < counts.scalars ? 4 : i < counts.scalars + counts.vectors ? 16
                                                                                                  : 64;
        const uint32_t elements = values[i].arraySize == 0 ? 1 : uint32_t(values[i].arraySize);
        size += elementSize * elements + 4;
    }
    return size;
}
} // namespace

void AddVectorParam(GpuProgramParamTable& table, const char* name, int32_t index, int32_t arraySize, int32_t type,
                    int32_t dimension, int32_t bufferIndex, int32_t structIndex, SortedIntVector* usedNames)
{
    const int32_t id = NameIdOf(name);
    if (structIndex >= 0)
        AddStructMember(table, id, index, type, 1, dimension, bufferIndex, structIndex);
    else
        AddValue(table, id, index, arraySize, type, 1, dimension, 0, bufferIndex);
    NoteUsedName(id, usedNames);
}

void AddMatrixParam(GpuProgramParamTable& table, const char* name, int32_t index, int32_t arraySize, int32_t type,
                    int32_t rows, int32_t columns, int32_t bufferIndex, int32_t structIndex, uint8_t flags, SortedIntVector* usedNames)
{
    const int32_t id = NameIdOf(name);
    if (structIndex >= 0)
    {
        AddStructMember(table, id, index, type, rows, columns, bufferIndex, structIndex);
        NoteUsedName(id, usedNames);
        return;
    }
    int slot = -1;
    if (FindBuiltinInstanceMatrixParam(name, &slot))
    {
        BuiltinMatrixParam& builtin = table.builtinMatrices[slot];
        builtin.index = index;
        builtin.rowCount = int16_t(rows);
        builtin.columnCount = int16_t(columns);
        if (bufferIndex >= 0)
        {
            builtin.bufferNameId = table.constantBuffers[bufferIndex].nameId;
            builtin.bufferSize = table.constantBuffers[bufferIndex].size;
        }
        builtin.vectorised = (flags & kValueParamVectorisedMatrix) != 0;
        // Object-to-world and its inverse come from the draw itself, never from a sheet.
        if (slot <= 1)
            return;
    }
    AddValue(table, id, index, arraySize, type, rows, columns, flags, bufferIndex);
    NoteUsedName(id, usedNames);
}

void AddSerializedMatrixParam(GpuProgramParamTable& table, const char* name, int32_t index, int32_t arraySize,
                              int32_t type, int32_t rows, int32_t bufferIndex, int32_t structIndex, SortedIntVector* usedNames)
{
    AddMatrixParam(table, name, index, arraySize, type, rows, 4, bufferIndex, structIndex, kValueParamMatrix, usedNames);
}

void AddTextureParam(GpuProgramParamTable& table, const char* name, int32_t index, int32_t samplerIndex,
                     bool multisampled, int32_t dimension, SortedIntVector* usedNames)
{
    TextureParameter texture;
    texture.nameId = NameIdOf(name);
    texture.index = index;
    texture.samplerIndex = samplerIndex;
    texture.multisampled = multisampled;
    texture.dimension = dimension;
    table.textures.push_back(texture);
    NoteUsedName(texture.nameId, usedNames);
}

void AddUAVParam(GpuProgramParamTable& table, const char* name, int32_t index, int32_t originalIndex,
                 SortedIntVector* usedNames)
{
    UAVParameter uav;
    uav.nameId = NameIdOf(name);
    uav.index = index;
    uav.originalIndex = originalIndex;
    table.uavs.push_back(uav);
    NoteUsedName(uav.nameId, usedNames);
}

void AddBufferParam(GpuProgramParamTable& table, const char* name, int32_t index, SortedIntVector* usedNames,
                    int32_t counterBinding, int32_t counterOffset)
{
    BufferBinding buffer;
    buffer.nameId = NameIdOf(name);
    buffer.index = index;
    buffer.counterBinding = counterBinding;
    buffer.counterOffset = counterOffset;
    table.buffers.push_back(buffer);
    NoteUsedName(buffer.nameId, usedNames);
}

void FinalizeParameterTable(GpuProgramParamTable& table)
{
    const ValueCounts loose = SortAndCount(table.values);
    table.scalarCount = loose.scalars;
    table.vectorCount = loose.vectors;
    table.matrixCount = loose.matrices;
    uint32_t size = ValueSectionSize(table.values, loose);

    for (ConstantBuffer& buffer : table.constantBuffers)
    {
        const ValueCounts counts = SortAndCount(buffer.values);
        buffer.scalarCount = counts.scalars;
        buffer.vectorCount = counts.vectors;
        buffer.matrixCount = counts.matrices;
        // Only ordinary buffers are written value by value; the others leave a skip word.
        size += buffer.kind == kConstantBufferOrdinary ? ValueSectionSize(buffer.values, counts) : 4;
    }
    // Each section with its count or end word; 20 bytes bound a buffer entry, which takes 8.
    size += 16 * uint32_t(table.textures.size()) + 4;
    size += 20 * uint32_t(table.buffers.size()) + 4;
    size += 8 * uint32_t(table.samplers.size()) + 4;
    table.valueBufferSize = size;
}
