#include "Runtime/Shaders/ShaderLab/ConstantBufferLayout.h"
#include <algorithm>
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"

namespace
{
const char* const kBuiltinTextureNames[kBuiltinRendererTextureCount] = {
    "vexal_DynamicLightmap", "vexal_DynamicDirectionality", "vexal_Lightmap", "vexal_LightmapInd",
    "vexal_ProbeVolumeSH", "vexal_SpecCube0", "vexal_SpecCube1"};

struct PerDrawMember
{
    const char* name;
    int32_t rows;
};
struct PerDrawGroup
{
    PerDrawMember members[11];
    int32_t count;
};
const PerDrawGroup kPerDrawGroups[kPerDrawGroupCount] = {
    {{{"vexal_ObjectToWorld", 4}, {"vexal_WorldToObject", 4}, {"vexal_LODFade", 1}, {"vexal_WorldTransformParams", 1}, {"vexal_RenderingLayer", 1}}, 5},
    {{{"vexal_LightmapST", 1}, {"vexal_DynamicLightmapST", 1}}, 2},
    {{{"vexal_SHAr", 1}, {"vexal_SHAg", 1}, {"vexal_SHAb", 1}, {"vexal_SHBr", 1}, {"vexal_SHBg", 1}, {"vexal_SHBb", 1}, {"vexal_SHC", 1}}, 7},
    {{{"vexal_ProbeVolumeParams", 1}, {"vexal_ProbeVolumeWorldToObject", 4}, {"vexal_ProbeVolumeSizeInv", 1}, {"vexal_ProbeVolumeMin", 1}}, 4},
    {{{"vexal_ProbesOcclusion", 1}}, 1},
    {{{"vexal_MatrixPreviousM", 4}, {"vexal_MatrixPreviousMI", 4}, {"vexal_MotionVectorsParams", 1}}, 3},
    {{{"vexal_SpecCube0_HDR", 1}}, 1},
    {{{"vexal_SpecCube1_HDR", 1}}, 1},
    {{{"vexal_LightIndicesOffsetAndCount", 1}, {"vexal_4LightIndices0", 1}, {"vexal_4LightIndices1", 1}}, 3},
};
constexpr int kRowSlots = 64;

// The property ids of the names above, resolved once per analysis (ids hold for one run).
struct Names
{
    int32_t builtinTextures[kBuiltinRendererTextureCount];
    int32_t members[kPerDrawGroupCount][11];
    int32_t perMaterial, perDraw;
    Names()
    {
        for (int i = 0; i < kBuiltinRendererTextureCount; ++i)
            builtinTextures[i] = ResolveFastPropertyName(kBuiltinTextureNames[i]).index;
        for (int g = 0; g < kPerDrawGroupCount; ++g)
            for (int m = 0; m < kPerDrawGroups[g].count; ++m)
                members[g][m] = ResolveFastPropertyName(kPerDrawGroups[g].members[m].name).index;
        perMaterial = ResolveFastPropertyName("VexalPerMaterial").index;
        perDraw = ResolveFastPropertyName("VexalPerDraw").index;
    }
    bool FindMember(int32_t id, int& group, int& member) const
    {
        for (group = 0; group < kPerDrawGroupCount; ++group)
            for (member = 0; member < kPerDrawGroups[group].count; ++member)
                if (members[group][member] == id)
                    return true;
        return false;
    }
};

const char* NameOf(int32_t id) { return FastPropertyName(id).GetName(); }

// The analysis of one sub-shader: its status (the builder's first, the later kinds' last)
// and the per-draw rows it has seen.
struct SubShaderState
{
    int32_t status = 0;
    core::string failingName{kMemString};
    int32_t perDrawSize = -1;
    int32_t groupsMask = 0;
    struct Row
    {
        int32_t group = -1, member = -1, offset = -1;
        bool operator==(const Row& o) const { return group == o.group && member == o.member && offset == o.offset; }
    } rows[kRowSlots];
    int builtinTextureStage = -1;

    void Fail(int32_t code, int32_t nameId)
    {
        status = code;
        failingName = NameOf(nameId);
    }
    // Statuses of the builder keep the first.
    void FailBuilder(int32_t code, int32_t nameId)
    {
        if (status == 0)
            Fail(code, nameId);
    }
};

void AddToPerDraw(SubShaderState& s, const Names& names, int32_t nameId, int32_t type, int32_t offset, int32_t rows, int32_t columns)
{
    if (s.status != 0)
        return;
    if (type != kGpuValueFloat && type != kGpuValueInt && type != kGpuValueUInt)
        return s.FailBuilder(kBatchPerDrawBadType, nameId);
    int group, member;
    if (!names.FindMember(nameId, group, member))
        return;
    if (type != kGpuValueFloat)
        return s.FailBuilder(kBatchPerDrawNotFloat, nameId);
    if ((columns != 3 && columns != 4) || rows != kPerDrawGroups[group].members[member].rows)
        return s.FailBuilder(kBatchPerDrawWrongShape, nameId);
    if (offset % 16 != 0)
        return s.FailBuilder(kBatchPerDrawMisaligned, nameId);
    if (offset + rows * 16 > s.perDrawSize)
        return s.FailBuilder(kBatchPerDrawOutside, nameId);
    const int first = offset / 16;
    if (first + rows > kRowSlots)
        return; // past the rows the layout tracks
    int32_t before = 0;
    for (int m = 0; m < member; ++m)
        before += kPerDrawGroups[group].members[m].rows * 16;
    for (int r = 0; r < rows; ++r)
    {
        const SubShaderState::Row row{group, member, before + r * 16};
        SubShaderState::Row& slot = s.rows[first + r];
        if (slot.group == -1)
        {
            slot = row;
            s.groupsMask |= 1 << group;
        }
        else if (!(slot == row))
            return s.FailBuilder(kBatchPerDrawRowsDiffer, nameId);
    }
}

void AnalyseVariant(ShaderLabSubProgram& variant, int stage, const char* passName, const ShaderPropertySheet& defaults, const Names& names,
                    SubShaderState& s, ShaderLayoutResults& results)
{
    SubProgramLayoutSlots& slots = variant.GetLayoutSlots();
    slots.Reset();
    const GpuProgramParamTable& params = variant.GetParameters();

    for (const TextureParameter& t : params.textures)
    {
        int builtin = -1;
        for (int i = 0; i < kBuiltinRendererTextureCount; ++i)
            if (names.builtinTextures[i] == t.nameId)
                builtin = i;
        if (builtin >= 0)
        {
            slots.builtinTextures[builtin] = (t.samplerIndex << 16) | (t.index & 0xFFFF);
            ++slots.builtinTextureCount;
            if (s.builtinTextureStage == -1)
                s.builtinTextureStage = stage;
            else if (s.builtinTextureStage != stage)
                s.Fail(kBatchBuiltinTexturesInStages, t.nameId);
            continue;
        }
        if (defaults.FindPropertyIndex(FastPropertyName(t.nameId), kShaderPropTexture) < 0)
            continue;
        int index = 0;
        while (index < results.materialTextureCount && results.materialTextures[index].nameId != t.nameId)
            ++index;
        if (index == results.materialTextureCount)
        {
            if (index == kMaterialTextureTableSize)
                continue; // the table is full
            results.materialTextures[index] = MaterialTextureEntry{t.nameId, t.dimension};
            ++results.materialTextureCount;
        }
        slots.materialTextures.push_back(MaterialTextureBinding{index, int16_t(t.index), int16_t(t.samplerIndex)});
    }

    for (const ConstantBuffer& cb : params.constantBuffers)
    {
        if (cb.nameId != names.perMaterial)
        {
            for (const ValueParameter& v : cb.values)
                if (defaults.HasProperty(FastPropertyName(v.nameId)))
                {
                    s.Fail(kBatchMaterialPropertyElsewhere, v.nameId);
                    break;
                }
        }
        else if (results.perMaterialSize == -1 || results.perMaterialSize == cb.size)
        {
            results.perMaterialSize = cb.size;
            if (slots.perMaterialBindPoint == -1)
                slots.perMaterialBindPoint = cb.binding;
            for (const ValueParameter& v : cb.values)
            {
                bool known = false;
                for (const PerMaterialLayoutEntry& e : results.perMaterialLayout)
                    known = known || e.nameId == v.nameId;
                if (known)
                    continue;
                if (v.type != kGpuValueFloat && v.type != kGpuValueInt && v.type != kGpuValueUInt)
                {
                    s.Fail(kBatchPerMaterialBadType, v.nameId);
                    continue;
                }
                const int32_t kind = v.IsMatrix() ? kPerMaterialMatrix : v.columnCount > 1 ? kPerMaterialVector
                                                                                           : kPerMaterialScalar;
                const int32_t size = v.arraySize > 0 ? v.arraySize * v.rowCount * 4 : v.columnCount * v.rowCount;
                results.perMaterialLayout.push_back(PerMaterialLayoutEntry{v.nameId, kind, v.index, size, v.type != kGpuValueFloat ? 1 : 0});
            }
        }
        else
        {
            s.status = kBatchPerMaterialSizesDiffer;
            s.failingName = passName;
        }

        if (cb.nameId == names.perDraw)
        {
            if (s.perDrawSize == -1)
                s.perDrawSize = cb.size;
            else if (s.perDrawSize != cb.size)
                s.FailBuilder(kBatchPerDrawSizesDiffer, cb.nameId);
            for (const ValueParameter& v : cb.values)
                AddToPerDraw(s, names, v.nameId, v.type, v.index, v.rowCount, v.columnCount);
            if (slots.perDrawBindPoint == -1)
                slots.perDrawBindPoint = cb.binding;
        }
        else
        {
            int group, member;
            for (const ValueParameter& v : cb.values)
                if (names.FindMember(v.nameId, group, member))
                {
                    s.Fail(kBatchPerDrawMemberElsewhere, v.nameId);
                    break;
                }
        }
    }

    // Object-to-world and its inverse are bound apart from the buffers' values.
    for (int m = 0; m < 2; ++m)
    {
        const BuiltinMatrixParam& matrix = params.builtinMatrices[m];
        if (matrix.index == -1)
            continue;
        if (matrix.bufferNameId == names.perDraw)
            AddToPerDraw(s, names, names.members[0][m], kGpuValueFloat, matrix.index, matrix.rowCount, matrix.columnCount);
        else
            s.Fail(kBatchPerDrawMemberElsewhere, names.members[0][m]);
    }

    for (const BufferBinding& b : params.buffers)
        if (defaults.HasProperty(FastPropertyName(b.nameId)))
        {
            s.Fail(kBatchMaterialPropertyAsBuffer, b.nameId);
            break;
        }
    for (const UAVParameter& u : params.uavs)
        if (defaults.HasProperty(FastPropertyName(u.nameId)))
        {
            s.Fail(kBatchMaterialPropertyAsBuffer, u.nameId);
            break;
        }
}

// The group base offsets of a clean sub-shader; false when a group's rows do not line up.
bool DeriveGroupOffsets(const SubShaderState& s, int32_t offsets[kPerDrawGroupCount])
{
    for (int g = 0; g < kPerDrawGroupCount; ++g)
        offsets[g] = -1;
    for (int slot = 0; slot < kRowSlots; ++slot)
    {
        const SubShaderState::Row& row = s.rows[slot];
        if (row.group == -1)
            continue;
        const int32_t base = 16 * slot - row.offset;
        if (base < 0 || (offsets[row.group] != -1 && offsets[row.group] != base))
            return false;
        offsets[row.group] = base;
    }
    return true;
}
} // namespace

void SubProgramLayoutSlots::Reset()
{
    builtinTextureCount = 0;
    for (int32_t& t : builtinTextures)
        t = -1;
    perMaterialBindPoint = -1;
    perDrawBindPoint = -1;
    materialTextures.clear();
}

void AnalyseConstantBufferLayouts(const ShaderPropertySheet& defaults, const std::vector<LayoutSubShader>& subShaders, ShaderLayoutResults& results)
{
    results.perMaterialLayout.clear();
    results.materialTextureCount = 0;
    results.hasBatchCompatibleSubShader = false;
    results.perMaterialSize = -1;
    const Names names;

    for (const LayoutSubShader& subShader : subShaders)
    {
        SubShaderState s;
        SubShaderBatchLayout fresh;
        if (subShader.result != nullptr)
            *subShader.result = fresh;
        for (const LayoutPass& pass : subShader.passes)
            for (int stage = 0; stage < 6; ++stage)
                if (ShaderLabProgram* program = pass.programs[stage])
                    for (ShaderLabSubProgram* variant : program->GetVariants())
                        AnalyseVariant(*variant, stage, pass.name, defaults, names, s, results);
        if (subShader.result == nullptr)
            continue;
        SubShaderBatchLayout& out = *subShader.result;
        if (s.status != 0)
        {
            if (out.status == kBatchNotAnalysed)
            {
                out.status = s.status;
                out.failingName = s.failingName;
            }
            continue;
        }
        int32_t offsets[kPerDrawGroupCount];
        if (!DeriveGroupOffsets(s, offsets))
            continue;
        std::copy(offsets, offsets + kPerDrawGroupCount, out.groupOffsets);
        out.perDrawSize = s.perDrawSize < 0 ? 0 : s.perDrawSize;
        out.groupsMask = s.groupsMask;
        out.status = kBatchCompatible;
        results.hasBatchCompatibleSubShader = true;
    }
    std::sort(results.perMaterialLayout.begin(), results.perMaterialLayout.end(),
              [](const PerMaterialLayoutEntry& a, const PerMaterialLayoutEntry& b) { return a.offset < b.offset; });
}
