// The level select's scripts and the level results against the game's tables.
#include <gtest/gtest.h>
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Tests/GameSchemaSupport.h"

namespace gametests
{
namespace
{
const ClassSchema kMenuSchemas[] = {
    {"LevelLoader", "Object", {}},
    {"LevelSelectController", "MonoBehaviour", {{"Instance", "LevelSelectController", true}, {"entries", "MenuElement[]"}, {"index", "int"}}},
    {"LevelCarousel", "MonoBehaviour", {{"label", "Text"}, {"tintRenderer", "SpriteRenderer"}, {"index", "int"}, {"pages", "CarouselPage[]"}}},
    {"CarouselPage", "MonoBehaviour", {{"title", "string"}, {"colour", "Color"}, {"firstButton", "Selectable"}, {"upLinkButton", "Selectable"}}},
    {"LevelInfoPanel", "MonoBehaviour", {{"levelNumber", "int"}, {"isCompleted", "bool"}, {"titleText", "Text"}, {"statsGroup", "Behaviour"}, {"levelTag", "string"}, {"score", "int"}, {"scoreText", "Text"}, {"collected", "int"}, {"time", "float"}, {"deaths", "int"}, {"collectedText", "Text"}, {"timeText", "Text"}, {"deathsText", "Text"}, {"collectImage", "Image"}, {"timeImage", "Image"}, {"deathImage", "Image"}, {"collectSprite", "Sprite"}, {"timeSprite", "Sprite"}, {"lockedSprite", "Sprite"}, {"noDeathSprite", "Sprite"}, {"level", "LevelProperties"}}},
    {"LevelResultsPanel", "MonoBehaviour", {{"titleText", "Text"}, {"levelTag", "string"}, {"scoreText", "Text"}, {"collectedText", "Text"}, {"collectImage", "Image"}, {"collectSprite", "Sprite"}, {"timeImage", "Image"}, {"timeText", "Text"}, {"timeSprite", "Sprite"}, {"deathsText", "Text"}, {"deathImage", "Image"}, {"noDeathSprite", "Sprite"}, {"firstButton", "Selectable"}, {"background", "Graphic"}, {"items", "Transform[]"}, {"itemScales", "Vector3[]"}}},
};

TEST(GameMenuSchema, EveryClassStoresTheTablesFieldsInOrder)
{
    for (const ClassSchema& schema : kMenuSchemas)
        ExpectSchema(schema);
}
} // namespace
} // namespace gametests
