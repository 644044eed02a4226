#include "Runtime/Shaders/ShaderLab/SerializedShader.h"
#include <unordered_map>
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/Utilities/HashFunctions.h"

template <class TransferFunction>
void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_DefaultName);
    TRANSFER(m_TexDim);
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedTextureProperty)

template <class TransferFunction>
void SerializedProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Description);
    TRANSFER(m_Attributes);
    transfer.Align();
    TRANSFER(m_Type);
    TRANSFER(m_Flags);
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    TRANSFER(m_DefTexture);
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedProperty)

template <class TransferFunction>
void SerializedProperties::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Props);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedProperties)

using namespace ShaderLab;

namespace
{
// Every named record of a sub-program, in the one order that numbering and resolving share.
template <class Visit>
void ForEachNamedRecord(SerializedSubProgram& sub, Visit&& visit)
{
    for (VectorParameter& p : sub.m_VectorParams)
        visit(p.m_Name, p.m_NameIndex);
    for (MatrixParameter& p : sub.m_MatrixParams)
        visit(p.m_Name, p.m_NameIndex);
    for (TextureParameter& p : sub.m_TextureParams)
        visit(p.m_Name, p.m_NameIndex);
    for (UAVParameter& p : sub.m_UAVParams)
        visit(p.m_Name, p.m_NameIndex);
    for (ConstantBuffer& cb : sub.m_ConstantBuffers)
        visit(cb.m_Name, cb.m_NameIndex);
    for (ConstantBuffer& cb : sub.m_ConstantBuffers)
    {
        for (VectorParameter& p : cb.m_VectorParams)
            visit(p.m_Name, p.m_NameIndex);
        for (MatrixParameter& p : cb.m_MatrixParams)
            visit(p.m_Name, p.m_NameIndex);
        for (StructParameter& s : cb.m_StructParams)
            visit(s.m_Name, s.m_NameIndex);
        for (StructParameter& s : cb.m_StructParams)
        {
            for (VectorParameter& p : s.m_VectorMembers)
                visit(p.m_Name, p.m_NameIndex);
            for (MatrixParameter& p : s.m_MatrixMembers)
                visit(p.m_Name, p.m_NameIndex);
        }
    }
    for (BufferBinding& b : sub.m_ConstantBufferBindings)
        visit(b.m_Name, b.m_NameIndex);
    for (BufferBinding& b : sub.m_BufferParams)
        visit(b.m_Name, b.m_NameIndex);
}

template <class Visit>
void ForEachSubProgram(SerializedPass& pass, Visit&& visit)
{
    for (int slot = 0; slot < kSerializedProgramSlotCount; ++slot)
        if (pass.m_ProgramMask & (1u << slot))
            for (SerializedSubProgram& sub : pass.m_Programs[slot].m_SubPrograms)
                visit(sub);
}

struct NameIndexHash
{
    size_t operator()(int32_t key) const { return core::HashInteger32(uint32_t(key)); }
};
} // namespace

void SerializedPass::AssignNameIndices()
{
    m_NameIndices.clear();
    auto intern = [this](const core::string& name) {
        auto [entry, inserted] = m_NameIndices.emplace(name, int32_t(m_NameIndices.size()));
        return entry->second;
    };
    ForEachSubProgram(*this, [&](SerializedSubProgram& sub) {
        ForEachNamedRecord(sub, [&](core::string& name, int32_t& nameIndex) { nameIndex = intern(name); });
        sub.m_KeywordIndices.clear();
        for (int k = 0; k < kMaxShaderKeywords; ++k)
            if (sub.m_KeywordSet.IsEnabled(k))
                sub.m_KeywordIndices.push_back(uint16_t(intern(core::string(ShaderKeywordRegistry::GetName(k)))));
    });
}

void SerializedPass::ResolveNameIndices()
{
    std::unordered_map<int32_t, core::string, NameIndexHash> names;
    names.reserve(m_NameIndices.size());
    for (const auto& [name, index] : m_NameIndices)
        names.emplace(index, name); // of two names with one index, the first in name order
    ForEachSubProgram(*this, [&](SerializedSubProgram& sub) {
        ForEachNamedRecord(sub, [&](core::string& name, int32_t& nameIndex) {
            if (nameIndex == -1)
                return;
            auto found = names.find(nameIndex);
            if (found != names.end())
                name = found->second;
        });
        sub.m_KeywordSet.Clear();
        for (uint16_t index : sub.m_KeywordIndices)
        {
            auto found = names.find(int32_t(index));
            if (found != names.end())
                sub.m_KeywordSet.Enable(ShaderKeywordRegistry::RegisterUserKeyword(found->second.c_str()));
        }
    });
}

template <class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    typedef StoredPair<core::string, int32_t> StoredNameIndex;
    PairList<StoredNameIndex> stored(kMemTempAlloc);
    if constexpr (TransferFunction::IsWriting())
    {
        AssignNameIndices();
        for (const auto& [name, index] : m_NameIndices)
            stored.push_back(StoredNameIndex{name, index});
    }
    transfer.Transfer(stored, "m_NameIndices");
    if constexpr (TransferFunction::IsReading())
    {
        m_NameIndices.clear();
        for (const StoredNameIndex& pair : stored)
            m_NameIndices.emplace(pair.first, pair.second);
    }
    TRANSFER(m_Type);
    TRANSFER(m_State);
    TRANSFER(m_ProgramMask);
    transfer.Transfer(m_Programs[1], "progVertex");
    transfer.Transfer(m_Programs[2], "progFragment");
    transfer.Transfer(m_Programs[3], "progGeometry");
    transfer.Transfer(m_Programs[4], "progHull");
    transfer.Transfer(m_Programs[5], "progDomain");
    TRANSFER(m_HasInstancingVariant);
    TRANSFER(m_HasProceduralInstancingVariant);
    transfer.Align();
    TRANSFER(m_UseName);
    TRANSFER(m_Name);
    TRANSFER(m_TextureName);
    TRANSFER(m_Tags);
    if constexpr (TransferFunction::IsReading())
        ResolveNameIndices();
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedPass)

template <class TransferFunction>
void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Passes);
    transfer.Align();
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedSubShader)

template <class TransferFunction>
void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(from);
    TRANSFER(to);
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderDependency)

template <class TransferFunction>
void SerializedShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_PropInfo);
    TRANSFER(m_SubShaders);
    transfer.Align();
    TRANSFER(m_Name);
    TRANSFER(m_CustomEditorName);
    TRANSFER(m_FallbackName);
    TRANSFER(m_Dependencies);
    transfer.Align();
    TRANSFER(m_DisableNoSubshadersMessage);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShader)
