#pragma once
// The application bundle: its folder, its resources and the bundle information
// read from "<bundle>/Info.json" (a JSON object of keys to values).
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::app
{
class Bundle
{
public:
    Bundle();
    ~Bundle();
    Bundle(Bundle&&) noexcept;
    Bundle& operator=(Bundle&&) noexcept;

    // Reads the information file when present. A missing file is an empty table; one that
    // cannot be read (not a regular file, past 16 MiB) or is not a JSON object nesting at most
    // 1024 deep is reported in the error text (when given) and also gives an empty table.
    static Bundle Open(const std::string& path, std::string* error = nullptr);

    const std::string& GetBundlePath() const { return m_Path; }
    // "CFBundleIdentifier", or empty.
    std::string GetBundleIdentifier() const;

    bool HasInfoKey(const std::string& key) const;
    // Typed readings; absent keys and values of another type give nothing.
    std::optional<bool> GetInfoBool(const std::string& key) const;
    std::optional<long long> GetInfoInt(const std::string& key) const;
    std::optional<std::string> GetInfoString(const std::string& key) const;
    std::optional<std::vector<std::string>> GetInfoStringArray(const std::string& key) const;

    // "<bundle>/<name>.<type>" when that file or folder exists, else empty.
    std::string PathForResource(const std::string& name, const std::string& type) const;

private:
    struct Info;
    std::string m_Path;
    std::unique_ptr<Info> m_Info;
};

// The bundle the process runs from (the executable's folder until replaced).
Bundle& GetMainBundle();
void SetMainBundle(Bundle bundle);
} // namespace host::app
