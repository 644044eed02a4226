#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"

namespace
{
struct LegacyShaderName
{
    const char* oldName;
    const char* currentName;
};
const LegacyShaderName kLegacyShaderNames[] = {
#define SAME_UNDER_LEGACY(name) {name, "Legacy Shaders/" name},
#define RENAMED(oldName, currentName) {oldName, currentName},
#include "Runtime/Shaders/ShaderLab/LegacyShaderNames.def"
#undef SAME_UNDER_LEGACY
#undef RENAMED
};

// With this transfer flag the map is stored only when the shaders are preloaded.
constexpr uint32_t kTransferMapOnlyWhenPreloaded = 2;
// A later registration of a name does not replace an earlier one while hidden this completely.
constexpr uint32_t kFullyHiddenFlags = 1 | 4 | 8 | 16 | 32;

typedef StoredPair<PPtr<Shader>, core::string> StoredShaderName;

struct NameToObjectMap
{
    PairList<StoredShaderName> m_ObjectToName{kMemTempAlloc};
    DECLARE_SERIALIZE(NameToObjectMap)
};

template <class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ObjectToName);
}

void ParseIfNeeded(Shader& shader)
{
    if (shader.NeedsParse())
    {
        shader.Parse();
        shader.AnalyseRuntimeShader();
    }
}
} // namespace

const char* GetLegacyShaderName(const char* name)
{
    for (const LegacyShaderName& row : kLegacyShaderNames)
        if (std::strcmp(row.oldName, name) == 0)
            return row.currentName;
    return nullptr;
}

ScriptMapper* GetScriptMapper() { return static_cast<ScriptMapper*>(GetGlobalManagerPtr(kScriptMapperSlot)); }

void ScriptMapper::AddShader(Shader* shader, const core::string& name)
{
    m_ObjectToName.emplace(PPtr<Shader>(shader), name);
    RebuildNameToObject();
}

void ScriptMapper::RebuildNameToObject()
{
    m_NameToObject.clear();
    for (const auto& [shader, name] : m_ObjectToName)
        m_NameToObject.emplace(name, shader);
}

Shader* ScriptMapper::FindRegistered(const core::string& name) const
{
    Shader* result = nullptr;
    auto [first, last] = m_NameToObject.equal_range(name);
    for (auto it = first; it != last; ++it)
    {
        Shader* shader = it->second;
        if (shader == nullptr)
            continue;
        if (result == nullptr || (shader->GetHideFlags() & kFullyHiddenFlags) != kFullyHiddenFlags)
            result = shader;
    }
    return result;
}

Shader* ScriptMapper::FindShader(const char* name) const
{
    if (Shader* found = FindRegistered(name))
        return found;
    const char* current = GetLegacyShaderName(name);
    return current != nullptr ? FindRegistered(current) : nullptr;
}

Shader* FindShaderByName(const char* name, dynamic_array<PPtr<Shader>>& dependencies, bool baked)
{
    if (baked)
    {
        const char* current = GetLegacyShaderName(name);
        for (const PPtr<Shader>& dependency : dependencies)
        {
            Shader* shader = dependency;
            if (shader == nullptr)
                continue;
            ParseIfNeeded(*shader);
            if (std::strcmp(shader->GetShaderName(), name) == 0 || (current != nullptr && std::strcmp(shader->GetShaderName(), current) == 0))
                return shader;
        }
        return nullptr;
    }
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    if (shader == nullptr)
        return nullptr;
    ParseIfNeeded(*shader);
    const PPtr<Shader> found(shader);
    if (std::find(dependencies.begin(), dependencies.end(), found) == dependencies.end())
        dependencies.push_back(found);
    return shader;
}

template <class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    const bool skipMap = !m_PreloadShaders && (transfer.GetFlags() & kTransferMapOnlyWhenPreloaded) != 0;
    if (!skipMap)
    {
        NameToObjectMap stored;
        if constexpr (!TransferFunction::IsReading())
            for (const auto& [shader, name] : m_ObjectToName)
                stored.m_ObjectToName.push_back(StoredShaderName{shader, name});
        transfer.Transfer(stored, "m_Shaders");
        if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
        {
            m_ObjectToName.clear();
            for (const StoredShaderName& pair : stored.m_ObjectToName)
                m_ObjectToName.emplace(pair.first, pair.second); // a shader already present keeps its name
            RebuildNameToObject();
        }
    }
    TRANSFER(m_PreloadShaders);
}

IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)
VX_IMPLEMENT_OBJECT(ScriptMapper, ScriptMapper, kTypeSealed);
