#include "Host/App/Bundle.h"
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sys/stat.h>
#include "Host/App/PlatformFolders.h"
#include "Runtime/Utilities/BoundedFileRead.h"
#include "Runtime/Utilities/BoundedJson.h"

namespace host::app
{
namespace
{
// The bundle information is a small table; a larger file is not one.
constexpr size_t kMaxInfoBytes = size_t(16) << 20;
} // namespace

struct Bundle::Info
{
    rapidjson::Document document;
    const rapidjson::Value* Find(const std::string& key) const
    {
        if (!document.IsObject())
            return nullptr;
        auto it = document.FindMember(rapidjson::StringRef(key.data(), key.size()));
        return it == document.MemberEnd() ? nullptr : &it->value;
    }
};

Bundle::Bundle() : m_Info(std::make_unique<Info>()) {}
Bundle::~Bundle() = default;
Bundle::Bundle(Bundle&&) noexcept = default;
Bundle& Bundle::operator=(Bundle&&) noexcept = default;

Bundle Bundle::Open(const std::string& path, std::string* error)
{
    Bundle bundle;
    bundle.m_Path = path;
    rapidjson::Document& doc = bundle.m_Info->document;
    doc.SetObject();
    const std::string file = path + "/Info.json";
    std::string json;
    const BoundedReadResult read = ReadHostFileBounded(file, kMaxInfoBytes, json, FileKinds::kRegularOnly);
    if (read == BoundedReadResult::kMissing)
        return bundle;
    std::string problem;
    if (read != BoundedReadResult::kRead)
        problem = DescribeBoundedRead(read, file, kMaxInfoBytes);
    else if (const BoundedJsonResult parsed = ParseBoundedJson<0>(doc, json.data(), json.size()); parsed.tooDeep)
        problem = file + ": " + JsonNestingProblem();
    else if (!parsed.Ok())
        problem = file + ": " + rapidjson::GetParseError_En(parsed.parse.Code()) + " at offset " + std::to_string(parsed.parse.Offset());
    else if (!doc.IsObject())
        problem = file + ": not a JSON object";
    if (!problem.empty())
    {
        if (error)
            *error = problem;
        doc.SetObject();
    }
    return bundle;
}

std::string Bundle::GetBundleIdentifier() const
{
    return GetInfoString("CFBundleIdentifier").value_or("");
}

bool Bundle::HasInfoKey(const std::string& key) const
{
    return m_Info->Find(key) != nullptr;
}

std::optional<bool> Bundle::GetInfoBool(const std::string& key) const
{
    const rapidjson::Value* v = m_Info->Find(key);
    if (!v)
        return std::nullopt;
    if (v->IsBool())
        return v->GetBool();
    // Property lists often carry flags as 0/1 or "YES"/"NO".
    if (v->IsInt64())
        return v->GetInt64() != 0;
    if (v->IsString())
    {
        const std::string s = v->GetString();
        if (s == "YES" || s == "true" || s == "1")
            return true;
        if (s == "NO" || s == "false" || s == "0")
            return false;
    }
    return std::nullopt;
}

std::optional<long long> Bundle::GetInfoInt(const std::string& key) const
{
    const rapidjson::Value* v = m_Info->Find(key);
    if (v && v->IsInt64())
        return v->GetInt64();
    if (v && v->IsBool())
        return v->GetBool() ? 1 : 0;
    return std::nullopt;
}

std::optional<std::string> Bundle::GetInfoString(const std::string& key) const
{
    const rapidjson::Value* v = m_Info->Find(key);
    if (v && v->IsString())
        return std::string(v->GetString(), v->GetStringLength());
    return std::nullopt;
}

std::optional<std::vector<std::string>> Bundle::GetInfoStringArray(const std::string& key) const
{
    const rapidjson::Value* v = m_Info->Find(key);
    if (!v || !v->IsArray())
        return std::nullopt;
    std::vector<std::string> out;
    for (const rapidjson::Value& item : v->GetArray())
        if (item.IsString())
            out.emplace_back(item.GetString(), item.GetStringLength());
    return out;
}

std::string Bundle::PathForResource(const std::string& name, const std::string& type) const
{
    if (m_Path.empty() || name.empty())
        return {};
    const std::string path = m_Path + "/" + name + (type.empty() ? "" : "." + type);
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : std::string();
}

namespace
{
std::unique_ptr<Bundle>& MainBundleStorage()
{
    static std::unique_ptr<Bundle> bundle;
    return bundle;
}
} // namespace

Bundle& GetMainBundle()
{
    std::unique_ptr<Bundle>& bundle = MainBundleStorage();
    if (!bundle)
        bundle = std::make_unique<Bundle>(Bundle::Open(GetPlatformFolder(PlatformFolder::kBundle)));
    return *bundle;
}

void SetMainBundle(Bundle bundle)
{
    MainBundleStorage() = std::make_unique<Bundle>(std::move(bundle));
}
} // namespace host::app
