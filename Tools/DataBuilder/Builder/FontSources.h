#pragma once
// Font assets in the sources: a dynamic font names its font file ("fontFile", absolute or under
// the sources folder), read whole into the font's data at build time; its other fields are the
// stored ones.
#include <filesystem>
#include <string>
#include <rapidjson/document.h>

namespace TextRendering
{
class Font;
}

bool IsFontSourceForm(const rapidjson::Value& fields);
// False with `problem` ("fontFile: <what is wrong>") when the file cannot be read.
bool FillFontDataFromSource(TextRendering::Font& font, const rapidjson::Value& fields, const std::filesystem::path& sourceFolder, std::string& problem);
