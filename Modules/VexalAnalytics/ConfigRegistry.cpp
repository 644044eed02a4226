#include "Modules/VexalAnalytics/ConfigRegistry.h"
#include <rapidjson/document.h>
#include <cstring>
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace VexalEngine::Analytics
{
void ConfigRegistry::Release()
{
    if (m_RefCount.fetch_sub(1) != 1)
        return;
    for (auto& section : m_Sections)
        delete section.second;
    delete this;
}

ConfigRegistry::SectionListeners& ConfigRegistry::GetSectionListeners(const core::string& section)
{
    SectionListeners*& listeners = m_Sections[section];
    if (listeners == nullptr)
        listeners = new SectionListeners();
    return *listeners;
}

void ConfigRegistry::RegisterSectionListener(const core::string& section, SectionListeners::FunctionTypeWithUserData function, const void* user)
{
    GetSectionListeners(section).Register(function, user);
}

void ConfigRegistry::UnregisterSectionListener(const core::string& section, SectionListeners::FunctionTypeWithUserData function, const void* user)
{
    GetSectionListeners(section).Unregister(function, user);
}

void ConfigRegistry::HandleDocument(const core::string& text, bool statusFlag, bool changed, uint32_t status)
{
    bool changedNow = false;
    if (changed)
    {
        uint64_t h1 = 0, h2 = 0;
        SpookyHash::Hash128(text.data(), text.size(), &h1, &h2);
        Hash128 hash(h1, h2);
        if (hash != m_Hash)
        {
            m_Hash = hash;
            UpdateValues(text, statusFlag);
            changedNow = true;
        }
    }
    m_AfterDocument.Invoke(statusFlag, changedNow, status);
}

void ConfigRegistry::Convert(const void* jsonValue, ConfigTypedValue& out)
{
    const JSONValue& v = *static_cast<const JSONValue*>(jsonValue);
    out = ConfigTypedValue();
    if (v.IsNumber())
    {
        if (v.IsInt())
        {
            out.kind = ConfigTypedValue::kInt32;
            out.number = uint32_t(v.GetInt());
        }
        else if (v.IsUint() || v.IsInt64())
        {
            out.kind = ConfigTypedValue::kInt64;
            out.number = v.IsInt64() ? uint64_t(v.GetInt64()) : uint64_t(v.GetUint());
        }
        else if (v.IsUint64())
        {
            out.kind = ConfigTypedValue::kUInt64;
            out.number = v.GetUint64();
        }
        else
        {
            out.kind = ConfigTypedValue::kDouble;
            double d = v.GetDouble();
            std::memcpy(&out.number, &d, sizeof(d));
        }
    }
    else if (v.IsBool())
    {
        out.kind = ConfigTypedValue::kBool;
        out.number = v.GetBool() ? 1 : 0;
    }
    else if (v.IsString())
    {
        out.kind = ConfigTypedValue::kString;
        out.text.assign(v.GetString(), v.GetStringLength());
    }
    else if (v.IsObject())
    {
        out.kind = ConfigTypedValue::kObject;
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it)
            Convert(&it->value, out.members[core::string(it->name.GetString(), it->name.GetStringLength())]);
    }
    else if (v.IsArray())
    {
        out.kind = ConfigTypedValue::kArray;
        out.elements.resize(v.Size());
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i)
            Convert(&v[i], out.elements[i]);
    }
}

void ConfigRegistry::UpdateValues(const core::string& text, bool statusFlag)
{
    m_LastStatusFlag = statusFlag;
    JSONRead reader(text.c_str(), text.size(), 0);
    const JSONValue* root = reader.HasParseError() ? nullptr : reader.GetCurrentNode();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Values.clear();
    if (root && root->IsObject())
    {
        for (auto it = root->MemberBegin(); it != root->MemberEnd(); ++it)
            Convert(&it->value, m_Values[core::string(it->name.GetString(), it->name.GetStringLength())]);
    }
    for (auto& section : m_Sections)
    {
        const bool present = root && root->IsObject() && root->HasMember(section.first.c_str());
        section.second->Invoke(section.first, reader, statusFlag, present);
    }
}

const ConfigTypedValue* ConfigRegistry::Find(const core::string& name) const
{
    auto it = m_Values.find(name);
    return it == m_Values.end() ? nullptr : &it->second;
}

const ConfigTypedMembers* ConfigRegistry::GetObjectMembers(const core::string& name) const
{
    const ConfigTypedValue* value = Find(name);
    return value && value->kind == ConfigTypedValue::kObject ? &value->members : nullptr;
}
} // namespace VexalEngine::Analytics
