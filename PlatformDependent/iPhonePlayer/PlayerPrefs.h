#pragma once
// The engine's preference store: typed values (text, integer, float) kept in one file
// under the persistent data folder, replaced atomically on Sync.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include "Runtime/Utilities/CoreString.h"

// The store holds a few keys of settings; a file past this is not one.
constexpr size_t kMaxPlayerPrefsBytes = size_t(16) << 20;
// A store file that could not be read is renamed to "<file>.bad" before it is first written over.
constexpr const char* kDamagedPlayerPrefsSuffix = ".bad";
// The replaced store file under a second name between a write and its removal in the background.
constexpr const char* kRetiredPlayerPrefsSuffix = ".old";

// One store over one file. The process store serves PlayerPrefs; tests make their own.
class PlayerPrefsStore
{
public:
    using Value = std::variant<std::string, int64_t, double>;

    // An empty path keeps the values in memory only.
    explicit PlayerPrefsStore(std::string path = std::string());

    // Loads the file once; a missing, damaged, unreadable or oversized file gives an empty
    // store (all but missing are warned).
    void EnsureLoaded();
    // Writes a temporary file beside the store and renames it over the store; a store file
    // that could not be read is kept aside first, and nothing is written if that fails.
    // With no change since the store was read or last written, nothing is written.
    bool Sync();

    void Set(const std::string& key, Value value);
    const Value* Find(const std::string& key);
    bool Erase(const std::string& key);
    void Clear();
    const std::string& GetPath() const { return m_Path; }

    // File form: "VXPF" u32 version 1, u32 count, then per record: type byte ('s', 'i', 'f'),
    // u32 key length, key bytes, then u32 length + text bytes / int64 / IEEE double; little-endian.
    static std::string Encode(const std::map<std::string, Value>& values);
    static bool Decode(const std::string& bytes, std::map<std::string, Value>& values);

private:
    std::string m_Path;
    std::map<std::string, Value> m_Values;
    bool m_Loaded = false;
    bool m_KeepAsideBeforeWrite = false;
    // A value was set, erased or cleared since the file was read or last written.
    bool m_Changed = false;
};

// Keys are stored with every '@' replaced by '_'.
std::string EscapePlayerPrefsKey(const core::string& key);

// The process store, at "<documents>/PlayerPrefs.dat" unless replaced (tests).
PlayerPrefsStore& GetPlayerPrefsStore();
void SetPlayerPrefsStorePath(const std::string& path);

namespace PlayerPrefs
{
bool SetString(const core::string& key, const core::string& value);
core::string GetString(const core::string& key, const core::string& defaultValue);
int32_t GetInt(const core::string& key, int32_t defaultValue);
bool HasKey(const core::string& key);
void Sync();
} // namespace PlayerPrefs
