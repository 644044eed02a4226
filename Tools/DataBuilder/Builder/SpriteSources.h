#pragma once
// Sprite and SpriteAtlas assets in the sources. A sprite names its texture, rectangle, pivot,
// border and pixels per unit; the tool makes its full-rectangle quad and render data, and a
// render-data key from the source file and id. An atlas places each sprite on its page texture
// and derives the packed render data the sprites bind to.
#include <functional>
#include <string>
#include <rapidjson/document.h>

class Object;
class Sprite;
class SpriteAtlas;

// The object a {"$ref": ...} value names, or null with `problem` set.
typedef std::function<Object*(const rapidjson::Value& reference, std::string& problem)> SourceReferenceLookup;

// True when a Sprite's fields are in the source form (they have "rect" or "texture").
bool IsSpriteSourceForm(const rapidjson::Value& fields);
// True when a SpriteAtlas's fields are in the source form (they have "page" or "sprites").
bool IsSpriteAtlasSourceForm(const rapidjson::Value& fields);

// False with `problem` ("<member>: <what is wrong>") when the source cannot be used; the
// texture (and a named atlas) must come before the sprite in the sources.
bool FillSpriteFromSource(Sprite& sprite, const rapidjson::Value& fields, const std::string& keySource, const SourceReferenceLookup& lookup,
                          std::string& problem);
// The sprites must come before the atlas.
bool FillSpriteAtlasFromSource(SpriteAtlas& atlas, const rapidjson::Value& fields, const SourceReferenceLookup& lookup, std::string& problem);

// A sprite renderer or sprite mask whose sources name no material draws with the project's
// material of the "Sprites/Default" or "Sprites/Mask" shader; `findMaterial` answers the
// instance ID of the material using the named shader, 0 when there is none.
void DefaultSpriteMaterials(Object& object, const std::function<int32_t(const char* shaderName)>& findMaterial);
