#include "Tools/DataBuilder/Builder/FontSources.h"
#include "Tools/DataBuilder/Builder/SourceFiles.h"
#include "Modules/TextRendering/Public/Font.h"

bool IsFontSourceForm(const rapidjson::Value& fields) { return fields.IsObject() && fields.HasMember("fontFile"); }

bool FillFontDataFromSource(TextRendering::Font& font, const rapidjson::Value& fields, const std::filesystem::path& sourceFolder, std::string& problem)
{
    const rapidjson::Value& file = fields["fontFile"];
    if (!file.IsString())
        return problem = "fontFile: not a path", false;
    const std::filesystem::path given(file.GetString());
    const std::filesystem::path path = given.is_absolute() ? given : sourceFolder / given;
    std::string bytes;
    if (const BoundedReadResult read = ReadSourceFileBytes(path, bytes); read != BoundedReadResult::kRead)
        return problem = read == BoundedReadResult::kMissing ? "fontFile: cannot read " + path.string() : "fontFile: " + DescribeSourceRead(read, path.string()), false;
    if (bytes.empty())
        return problem = "fontFile: " + path.string() + " is empty", false;
    font.GetImpl()->m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    return true;
}
