#pragma once
// Texture2D assets in the sources: a PNG or JPEG image of the source folder, decoded with rows
// bottom first, converted to the stored format with its mips, readability and sampling; a
// streamed texture's pixels go to the side file beside its serialized file.
#include <string>
#include <vector>
#include <rapidjson/document.h>

class Object;
struct RuntimeTypeInfo;

// True for a Texture2D whose fields are in the image source form (they have "image").
bool IsTextureSourceForm(const RuntimeTypeInfo* type, const rapidjson::Value& fields);

// Where a streamed texture's pixels (or a streamed mesh's vertices) go: the side file's bytes so
// far and its name.
struct TextureSideFile
{
    std::vector<uint8_t>& bytes;
    const std::string& name;
};

// False with `problem` ("<member>: <what is wrong>") when the source cannot be used.
bool FillTextureFromSource(Object& texture, const rapidjson::Value& fields, const std::string& sourceFolder, TextureSideFile sideFile,
                           std::string& problem);
