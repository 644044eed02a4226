// The save records, their files and the save store against the game's tables.
#include <gtest/gtest.h>
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Game/Tests/GameSchemaSupport.h"

namespace gametests
{
namespace
{
const ClassSchema kSaveSchemas[] = {
    {"LevelData", "Object", {{"isCompleted", "bool"}, {"allGoalsMet", "bool"}, {"bestCollected", "int"}, {"fewestDeaths", "int"}, {"bestTime", "float"}, {"bestScore", "int"}}},
    {"SettingsData", "Object", {{"showTimer", "bool"}, {"showDeathCounter", "bool"}, {"showThirdDisplay", "bool"}, {"bindings", "string"}, {"volume1", "float"}, {"volume2", "float"}, {"volume3", "float"}, {"language", "int"}, {"checkpointsOff", "bool"}}},
    {"LevelDataFile", "DataFile<LevelData>", {}},
    {"SettingsDataFile", "DataFile<SettingsData>", {}},
    {"LegacySaveData", "Object", {{"levelCompleted", "bool[]"}, {"levelCollected", "int[]"}, {"levelDeaths", "int[]"}, {"levelTime", "float[]"}, {"levelScore", "int[]"}, {"showTimer", "bool"}, {"showDeathCounter", "bool"}, {"showThirdDisplay", "bool"}, {"bindings", "string"}, {"volume1", "float"}, {"volume2", "float"}, {"volume3", "float"}, {"checkpointsOff", "bool"}, {"language", "int"}}},
    {"SaveStore", "MonoBehaviour", {{"Instance", "SaveStore", true}, {"levelFiles", "LevelDataFile[]"}, {"settingsFile", "SettingsDataFile"}, {"mixer", "AudioMixer"}, {"levels", "List<LevelProperties>"}}},
    {"MilestoneTrigger", "MonoBehaviour", {{"milestone", "string"}}},
};

TEST(GameSaveSchema, EveryClassStoresTheTablesFieldsInOrder)
{
    for (const ClassSchema& schema : kSaveSchemas)
        ExpectSchema(schema);
}

TEST(GameSaveSchema, TheDataFileBaseHoldsItsFileNameThenItsRecord)
{
    vexrt::Class* file = GameClass("LevelDataFile");
    ASSERT_NE(file, nullptr);
    const vexrt::Class* base = file->parent;
    ASSERT_EQ(base->fieldCount, 2u);
    EXPECT_STREQ(base->fields[0].name, "fileName");
    EXPECT_EQ(TypeNameOf(base->fields[0].type.klass), "string");
    EXPECT_STREQ(base->fields[1].name, "data");
    EXPECT_EQ(TypeNameOf(base->fields[1].type.klass), "LevelData");
    EXPECT_EQ(TypeNameOf(base->parent), "ScriptableObject");
}

TEST(GameSaveDefaults, FreshRecordsHoldTheirConstructorsValues)
{
    vexrt::Object* level = NewGameObject("LevelData");
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(FieldValue<bool>(level, "isCompleted"));
    EXPECT_EQ(FieldValue<int32_t>(level, "bestScore"), 0);
    EXPECT_EQ(FieldValue<float>(level, "bestTime"), 0.0f);

    vexrt::Object* settings = NewGameObject("SettingsData");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(StringField(settings, "bindings"), "");
    EXPECT_EQ(FieldValue<float>(settings, "volume1"), 1.0f);
    EXPECT_EQ(FieldValue<float>(settings, "volume2"), 1.0f);
    EXPECT_EQ(FieldValue<float>(settings, "volume3"), 1.0f);
    EXPECT_EQ(FieldValue<int32_t>(settings, "language"), -1);
    EXPECT_FALSE(FieldValue<bool>(settings, "showTimer"));
    EXPECT_FALSE(FieldValue<bool>(settings, "checkpointsOff"));

    vexrt::Object* legacy = NewGameObject("LegacySaveData");
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(FieldValue<int32_t>(legacy, "language"), -1);
    EXPECT_EQ(FieldValue<vexrt::Object*>(legacy, "levelCompleted"), nullptr);
    EXPECT_EQ(StringField(legacy, "bindings"), "<null>");
}
} // namespace
} // namespace gametests
