#include "Runtime/Shaders/ShaderLab/MaterialSavedProperties.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

template <class TransferFunction>
void VexalTexEnv::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Texture);
    TRANSFER(m_Scale);
    TRANSFER(m_Offset);
}
INSTANTIATE_TEMPLATE_TRANSFER(VexalTexEnv)

namespace
{
// Record versions 2 and below keyed each entry by this record.
struct StoredPropertyName
{
    core::string name{kMemString};
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(name); }
};

// Entries in ascending order of their names' bytes, whatever the ids' order.
template <class T>
PairList<StoredPair<core::string, T>> SortedByName(const std::map<FastPropertyName, T>& map)
{
    PairList<StoredPair<core::string, T>> list(kMemTempAlloc);
    for (const auto& [id, value] : map)
        list.push_back(StoredPair<core::string, T>{core::string(id.GetName(), kMemString), value});
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return std::strcmp(a.first.c_str(), b.first.c_str()) < 0; });
    return list;
}

template <class Key, class T>
void FillFromStored(std::map<FastPropertyName, T>& map, const PairList<StoredPair<Key, T>>& list)
{
    map.clear();
    for (const auto& pair : list)
    {
        const char* name;
        if constexpr (std::is_same_v<Key, StoredPropertyName>)
            name = pair.first.name.c_str();
        else
            name = pair.first.c_str();
        map.emplace(ResolveFastPropertyName(name), pair.second); // the first of equal names stays
    }
}

template <class TransferFunction, class T>
void TransferSavedMap(TransferFunction& transfer, std::map<FastPropertyName, T>& map, const char* name, bool oldKeys)
{
    if constexpr (TransferFunction::IsReading())
    {
        if (oldKeys)
        {
            PairList<StoredPair<StoredPropertyName, T>> list(kMemTempAlloc);
            transfer.Transfer(list, name);
            if (ReadLastField(transfer))
                FillFromStored(map, list);
            return;
        }
        PairList<StoredPair<core::string, T>> list(kMemTempAlloc);
        transfer.Transfer(list, name);
        if (ReadLastField(transfer))
            FillFromStored(map, list);
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        if constexpr (std::is_same_v<T, VexalTexEnv>)
            for (auto& [id, env] : map)
                transfer.Transfer(env.m_Texture, "data");
    }
    else
    {
        PairList<StoredPair<core::string, T>> list = SortedByName(map);
        transfer.Transfer(list, name);
    }
}
} // namespace

template <class TransferFunction>
void SavedProperties::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    bool oldKeys = false;
    if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
        oldKeys = transfer.IsVersionSmallerOrEqual(2);
    TransferSavedMap(transfer, m_TexEnvs, "m_TexEnvs", oldKeys);
    TransferSavedMap(transfer, m_Floats, "m_Floats", oldKeys);
    TransferSavedMap(transfer, m_Colors, "m_Colors", oldKeys);
}
INSTANTIATE_TEMPLATE_TRANSFER(SavedProperties)

bool SavedProperties::AddMissingFromSheet(const ShaderPropertySheet& sheet)
{
    bool added = false;
    for (int i = sheet.GetTypeStart(kShaderPropFloat); i < sheet.GetTypeStart(kShaderPropFloat + 1); ++i)
        added |= m_Floats.emplace(sheet.GetName(i), sheet.GetFloat(i)).second;
    for (int i = sheet.GetTypeStart(kShaderPropVector); i < sheet.GetTypeStart(kShaderPropVector + 1); ++i)
    {
        if ((sheet.GetDescriptor(i) & kSheetCompanionFlag) != 0)
            continue;
        const Vector4f v = sheet.GetVector(i);
        added |= m_Colors.emplace(sheet.GetName(i), ColorRGBAf(v.x, v.y, v.z, v.w)).second;
    }
    for (int i = sheet.GetTypeStart(kShaderPropTexture); i < sheet.GetTypeStart(kShaderPropTexture + 1); ++i)
    {
        if (m_TexEnvs.count(sheet.GetName(i)) != 0)
            continue;
        const TexturePropertyValue& texture = sheet.GetValueAt<TexturePropertyValue>(sheet.GetValueOffset(i));
        const Vector4f st = sheet.GetTextureScaleAndOffsetAt(texture.companions[kTextureCompanionScaleOffset]);
        VexalTexEnv env;
        env.m_Scale = Vector2f(st.x, st.y);
        env.m_Offset = Vector2f(st.z, st.w);
        m_TexEnvs.emplace(sheet.GetName(i), env);
        added = true;
    }
    return added;
}

void SavedProperties::ApplyToSheet(ShaderPropertySheet& sheet) const
{
    for (const auto& [id, value] : m_Floats)
        if (sheet.FindPropertyIndex(id, kShaderPropFloat) >= 0)
            sheet.SetFloat(id, 0, value);
    for (const auto& [id, color] : m_Colors)
        if (sheet.FindPropertyIndex(id, kShaderPropVector) >= 0)
            sheet.SetVector(id, Vector4f(color.r, color.g, color.b, color.a), 0);
    for (const auto& [id, env] : m_TexEnvs)
        if (sheet.FindPropertyIndex(id, kShaderPropTexture) >= 0)
            sheet.SetTextureAndScaleOffset(FastTexturePropertyName(id), env.m_Texture, env.m_Scale, env.m_Offset);
}

void SavedProperties::AddMissingFrom(const SavedProperties& other)
{
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
}
