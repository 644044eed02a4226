#pragma once
// Hands each new configuration document to its clients: notices whether the text changed,
// keeps a typed copy of every top-level member, calls the listeners of each section and the
// hooks before a request and after a document. Shared by reference count.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Hash128.h"

class JSONRead;

namespace VexalEngine::Analytics
{
struct ConfigTypedValue
{
    enum Kind : uint8_t
    {
        kNull = 0,
        kInt32 = 1,
        kInt64 = 2,
        kUInt64 = 3,
        kDouble = 4,
        kBool = 5,
        kString = 6,
        kArray = 7,
        kObject = 8,
    };
    uint8_t kind = kNull;
    uint64_t number = 0;
    core::string text;
    std::vector<ConfigTypedValue> elements;
    std::map<core::string, ConfigTypedValue> members;
};
typedef std::map<core::string, ConfigTypedValue> ConfigTypedMembers;

class ConfigRegistry
{
public:
    // (user datum, section name, reader of the document, status flag, present)
    typedef CallbackArrayBase<const core::string&, JSONRead&, bool, bool> SectionListeners;
    // (user datum, status flag, changed, status)
    typedef CallbackArrayBase<bool, bool, uint32_t> DocumentCallbacks;

    ConfigRegistry() = default;
    ConfigRegistry(const ConfigRegistry&) = delete;
    ConfigRegistry& operator=(const ConfigRegistry&) = delete;

    void AddRef() { m_RefCount.fetch_add(1); }
    // Frees the registry with the last reference.
    void Release();

    SectionListeners& GetSectionListeners(const core::string& section);
    void RegisterSectionListener(const core::string& section, SectionListeners::FunctionTypeWithUserData function, const void* user);
    void UnregisterSectionListener(const core::string& section, SectionListeners::FunctionTypeWithUserData function, const void* user);
    CallbackArray& BeforeRequestCallbacks() { return m_BeforeRequest; }
    DocumentCallbacks& AfterDocumentCallbacks() { return m_AfterDocument; }

    void HandleDocument(const core::string& text, bool statusFlag, bool changed, uint32_t status);
    // The next document counts as changed even when its text is the last one's.
    void ResetHash() { m_Hash = Hash128(); }
    // The members of the top-level object of that name; null otherwise. Read under Lock().
    const ConfigTypedMembers* GetObjectMembers(const core::string& name) const;
    const ConfigTypedValue* Find(const core::string& name) const;
    bool GetLastStatusFlag() const { return m_LastStatusFlag; }
    std::mutex& Lock() { return m_Lock; }

    static void Convert(const void* jsonValue, ConfigTypedValue& out);

private:
    ~ConfigRegistry() = default;
    void UpdateValues(const core::string& text, bool statusFlag);

    std::map<core::string, SectionListeners*> m_Sections;
    CallbackArray m_BeforeRequest;
    DocumentCallbacks m_AfterDocument;
    Hash128 m_Hash;
    std::map<core::string, ConfigTypedValue> m_Values;
    std::atomic<int32_t> m_RefCount{1};
    std::mutex m_Lock;
    bool m_LastStatusFlag = false;
};
} // namespace VexalEngine::Analytics
