#include "Runtime/GfxDevice/InstancingLayout.h"
#include <algorithm>
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct BuiltinText
{
    const char* plain;
    const char* array;
    uint8_t components, half, group;
    const char* type;
};
const BuiltinText kBuiltinTexts[kInstancedBuiltinCount] = {
    {"vexal_RenderingLayer", "vexal_RenderingLayerArray", 1, 0, 0, "float"},
    {"vexal_LODFade", "vexal_LODFadeArray", 2, 0, 0, "float2"},
    {"vexal_SpriteFlipArray", "vexal_SpriteFlipArray", 2, 1, 2, "float2"},
    {"vexal_SpriteRendererColorArray", "vexal_SpriteRendererColorArray", 4, 1, 0, "float4"},
    {"vexal_SHAr", "vexal_SHArArray", 4, 1, 3, "float4"},
    {"vexal_SHAg", "vexal_SHAgArray", 4, 1, 0, "float4"},
    {"vexal_SHAb", "vexal_SHAbArray", 4, 1, 0, "float4"},
    {"vexal_SHBr", "vexal_SHBrArray", 4, 1, 4, "float4"},
    {"vexal_SHBg", "vexal_SHBgArray", 4, 1, 0, "float4"},
    {"vexal_SHBb", "vexal_SHBbArray", 4, 1, 0, "float4"},
    {"vexal_SHC", "vexal_SHCArray", 4, 1, 0, "float4"},
    {"vexal_ProbesOcclusion", "vexal_ProbesOcclusionArray", 4, 1, 0, "float4"},
    {"vexal_LightmapST", "vexal_LightmapSTArray", 4, 0, 2, "float4"},
    {"vexal_DynamicLightmapST", "vexal_DynamicLightmapSTArray", 4, 0, 0, "float4"},
    {"vexal_ObjectToWorldArray", "vexal_ObjectToWorldArray", 16, 0, 2, "float4x4"},
    {"vexal_WorldToObjectArray", "vexal_WorldToObjectArray", 16, 0, 0, "float4x4"},
};

struct BuiltinTable
{
    InstancedBuiltin rows[kInstancedBuiltinCount];
    FastPropertyName baseInstanceID;
    BuiltinTable()
    {
        for (int k = 0; k < kInstancedBuiltinCount; ++k)
        {
            const BuiltinText& t = kBuiltinTexts[k];
            rows[k] = {FastPropertyName(), FastPropertyName(), t.components, t.half, t.group, t.type};
            rows[k].plainName.Init(t.plain);
            rows[k].arrayName.Init(t.array);
        }
        baseInstanceID.Init("vexal_BaseInstanceID");
    }
};
const BuiltinTable& Table()
{
    static const BuiltinTable table;
    return table;
}

void InstancingWarning(const core::string& text) { LogMessageAt(text.c_str(), "", 0, kLogModeWarning | kLogModeDontExtractStacktrace); }

void AddInstancedPropertyDesc(InstancingLayoutState& layout, int32_t nameId, uint8_t bufferIndex, int32_t valueType, int32_t rows, int32_t columns,
                              int32_t stride, int32_t offset)
{
    dynamic_array<InstancedPropertyDesc>& entries = layout.entries;
    auto at = std::find_if(entries.begin(), entries.end(), [&](const InstancedPropertyDesc& e) {
        return e.bufferIndex > bufferIndex || (e.bufferIndex == bufferIndex && e.offset >= offset);
    });
    uint8_t builtin = kInstancedCustom;
    int32_t entryName = nameId;
    const InstancedBuiltin* rowsTable = GetInstancedBuiltins();
    for (int k = 0; k < kInstancedBuiltinCount; ++k)
        if (rowsTable[k].arrayName.index == nameId)
        {
            builtin = uint8_t(k);
            entryName = rowsTable[k].plainName.index;
            break;
        }
    if (at != entries.end() && at->bufferIndex == bufferIndex && at->offset == offset)
        return;
    uint8_t kind;
    switch (valueType)
    {
        case kGpuValueFloat: kind = kInstancedFloat; break;
        case kGpuValueHalf: kind = kInstancedHalf; break;
        case kGpuValueInt:
        case kGpuValueUInt: kind = kInstancedInt; break;
        default: return;
    }
    const uint8_t shape = rows > 1 ? kInstancedMatrix : columns != 1 ? kInstancedVector
                                                                     : kInstancedScalar;
    InstancedPropertyDesc desc;
    desc.nameId = entryName;
    desc.bufferIndex = bufferIndex;
    desc.builtinIndex = builtin;
    desc.type = uint8_t(kind | shape << 4);
    desc.componentCount = uint8_t(rows * columns);
    desc.offset = uint16_t(offset);
    desc.stride = uint16_t(stride != 0 ? stride : int32_t(desc.ElementSize() * desc.componentCount));
    entries.insert(at, desc);
    if (builtin != kInstancedCustom)
        layout.builtinMask |= 1u << builtin;
    else
        layout.propertyKinds.emplace_back(entryName, shape);
}

void ComputeBuiltinGroups(InstancingLayoutState& layout)
{
    const InstancedBuiltin* rows = GetInstancedBuiltins();
    const dynamic_array<InstancedPropertyDesc>& e = layout.entries;
    for (size_t i = 0; i < e.size();)
    {
        const uint32_t k = e[i].builtinIndex;
        const uint32_t g = k < kInstancedBuiltinCount ? rows[k].groupSize : 0;
        bool grouped = g >= 1 && i + g - 1 < e.size();
        for (uint32_t j = 1; grouped && j < g; ++j)
        {
            const InstancedPropertyDesc& prev = e[i + j - 1];
            const InstancedPropertyDesc& next = e[i + j];
            grouped = next.builtinIndex == k + j && next.bufferIndex == prev.bufferIndex && next.stride == prev.stride &&
                      next.ElementKind() == prev.ElementKind() && next.offset == prev.End();
        }
        if (grouped)
        {
            layout.builtinGroupMask |= 1u << k;
            i += g;
        }
        else
            ++i;
    }
}
} // namespace

const InstancedBuiltin* GetInstancedBuiltins() { return Table().rows; }
FastPropertyName GetBaseInstanceIDName() { return Table().baseInstanceID; }

void ResetInstancingLayout(InstancingLayoutState& layout)
{
    layout.dynamicArraySize = (InstancingSupportFlags & kInstancingDynamicArraySize) != 0;
    layout.maxInstanceCount = 0xFFFFFFFFu;
    layout.builtinMask = 0;
    layout.materialSheet = nullptr;
    layout.propertyKinds.clear();
    layout.buffers.clear_dealloc();
    layout.lastEntryOfBuffer.clear_dealloc();
    layout.entries.clear_dealloc();
    layout.builtinGroupMask = 0;
}

void BuildInstancingLayout(InstancingLayoutState& layout, const GpuProgramParamTable* const* tables, int32_t count, void*)
{
    ResetInstancingLayout(layout);
    for (int32_t t = 0; t < count; ++t)
    {
        if (tables[t] == nullptr)
            continue;
        for (const ConstantBuffer& cb : tables[t]->constantBuffers)
        {
            if (cb.kind != kConstantBufferInstancing)
                continue;
            if (!cb.values.empty())
            {
                InstancingWarning(Format("Instancing: CB '%s' has non-struct arrays. Ignoring.", FastPropertyName(cb.nameId).GetName()));
                continue;
            }
            if (cb.structs.empty())
                continue;
            if (layout.dynamicArraySize && (cb.structs.size() != 1 || cb.structs[0].arraySize != 2))
                layout.dynamicArraySize = false;
            const uint64_t key = uint64_t(uint32_t(cb.size)) << 32 | uint32_t(cb.nameId);
            auto found = std::find(layout.buffers.begin(), layout.buffers.end(), key);
            const uint8_t bufferIndex = uint8_t(found - layout.buffers.begin());
            if (found == layout.buffers.end())
                layout.buffers.push_back(key);
            for (const StructParameter& s : cb.structs)
            {
                if (s.arraySize <= 0)
                {
                    InstancingWarning(Format("Instancing: Ignore non-array property '%s' declared in CB '%s'.", FastPropertyName(s.nameId).GetName(),
                                             FastPropertyName(cb.nameId).GetName()));
                    continue;
                }
                layout.maxInstanceCount = std::min(layout.maxInstanceCount, uint32_t(s.arraySize));
                for (const StructMember& m : s.members)
                    AddInstancedPropertyDesc(layout, m.nameId, bufferIndex, m.type, m.rowCount, m.columnCount, s.structSize, m.offset + s.index);
            }
        }
    }
    if (!layout.IsUsable())
        return;
    if (layout.builtinMask != 0)
        ComputeBuiltinGroups(layout);
    layout.lastEntryOfBuffer.resize_initialized(layout.buffers.size(), kNoInstancedEntry);
    for (size_t i = 0; i < layout.entries.size(); ++i)
    {
        const InstancedPropertyDesc& e = layout.entries[i];
        uint32_t& candidate = layout.lastEntryOfBuffer[e.bufferIndex];
        if (candidate == kNoInstancedEntry || e.End() > layout.entries[candidate].End())
            candidate = uint32_t(i);
    }
    if (layout.dynamicArraySize)
    {
        layout.maxInstanceCount = RuntimeInstancingArraySize;
        for (uint32_t last : layout.lastEntryOfBuffer)
        {
            if (last == kNoInstancedEntry)
                continue;
            const InstancedPropertyDesc& e = layout.entries[last];
            layout.maxInstanceCount = std::min(layout.maxInstanceCount, (MaxInstancingBufferSize - e.offset) / e.stride);
        }
    }
    for (int32_t t = 0; t < count; ++t)
    {
        if (tables[t] == nullptr)
            continue;
        for (const ValueParameter& v : tables[t]->values)
            layout.propertyKinds.emplace_back(v.nameId, kInstancedNonInstanced);
        for (const ConstantBuffer& cb : tables[t]->constantBuffers)
            if (cb.kind != kConstantBufferInstancing)
                for (const ValueParameter& v : cb.values)
                    layout.propertyKinds.emplace_back(v.nameId, kInstancedNonInstanced);
    }
    std::stable_sort(layout.propertyKinds.begin(), layout.propertyKinds.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    layout.propertyKinds.erase(std::unique(layout.propertyKinds.begin(), layout.propertyKinds.end(),
                                           [](const auto& a, const auto& b) { return a.first == b.first; }),
                               layout.propertyKinds.end());
}

void BuildInstancingLayoutForStages(InstancingLayoutState& layout, const GpuProgramParamTable* const stages[6], void* context)
{
    BuildInstancingLayout(layout, stages, 6, context);
}

bool IsSheetInstanceable(const InstancingLayoutState& layout, const ShaderPropertySheet& sheet)
{
    if (sheet.GetTypeStart(kShaderPropTexture) != sheet.GetPropertyCount())
        return false;
    for (int i = 0; i < sheet.GetTypeStart(kShaderPropTexture); ++i)
    {
        if (sheet.GetArraySize(i) != 1)
            return false;
        const int32_t kind = i < sheet.GetTypeStart(kShaderPropVector) ? 0 : i < sheet.GetTypeStart(kShaderPropMatrix) ? 1
                                                                                                                       : 2;
        const int32_t name = sheet.GetName(i).index;
        auto at = std::lower_bound(layout.propertyKinds.begin(), layout.propertyKinds.end(), name,
                                   [](const std::pair<int32_t, int32_t>& p, int32_t n) { return p.first < n; });
        if (at != layout.propertyKinds.end() && at->first == name && (at->second == kInstancedNonInstanced || at->second != kind))
            return false;
    }
    return true;
}

int32_t FindInstancedProperty(int32_t nameId, int32_t kind, const ShaderPropertySheet* rendererSheet, const ShaderPropertySheet& materialSheet,
                              int32_t& index, int32_t& valueOffset)
{
    if (rendererSheet != nullptr)
    {
        index = rendererSheet->FindPropertyIndex(FastPropertyName(nameId), kind);
        if (index >= 0)
        {
            valueOffset = rendererSheet->GetValueOffset(index);
            return 0;
        }
    }
    else
        index = -1;
    index = materialSheet.FindPropertyIndex(FastPropertyName(nameId), kind);
    valueOffset = index >= 0 ? materialSheet.GetValueOffset(index) : 0;
    return index >= 0 ? 1 : 2;
}
