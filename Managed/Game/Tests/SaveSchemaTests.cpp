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

using StringToInt = Brellix::Game::SerializableDictionary<vexrt::String*, int32_t>;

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

TEST(GameSaveSchema, BothRecordsAreSaveDataAndNothingElseIs)
{
    const vexrt::Class* saveData = vexrt::ClassOf<Brellix::Game::ISaveData>();
    ASSERT_TRUE(saveData->IsInterface());
    for (const char* record : {"LevelData", "SettingsData"})
        EXPECT_NE(vexrt::FindInterfaceTable(GameClass(record), saveData), nullptr) << record;
    EXPECT_EQ(vexrt::FindInterfaceTable(GameClass("LegacySaveData"), saveData), nullptr);
}

TEST(GameSaveSchema, ASerializableDictionaryIsADictionaryWithItsPairsAsTwoLists)
{
    StartRuntime();
    vexrt::Class* klass = vexrt::ClassOf<StringToInt>();
    EXPECT_EQ(TypeNameOf(klass), "SerializableDictionary<string, int>");
    EXPECT_EQ(TypeNameOf(klass->parent), "Dictionary<string, int>");
    ASSERT_EQ(klass->fieldCount, 2u);
    EXPECT_STREQ(klass->fields[0].name, "keys");
    EXPECT_EQ(TypeNameOf(klass->fields[0].type.klass), "List<string>");
    EXPECT_STREQ(klass->fields[1].name, "values");
    EXPECT_EQ(TypeNameOf(klass->fields[1].type.klass), "List<int>");

    vexrt::Exception* exc = nullptr;
    auto* dictionary = static_cast<StringToInt*>(vexrt::NewObjectWithConstructor(klass, &exc));
    ASSERT_EQ(exc, nullptr);
    ASSERT_NE(dictionary, nullptr);
    for (const char* list : {"keys", "values"})
    {
        auto* items = FieldValue<vexrt::Object*>(dictionary, list);
        ASSERT_NE(items, nullptr) << list;
        EXPECT_EQ(TypeNameOf(items->GetClass()), TypeNameOf(vexrt::FindField(klass, list)->type.klass));
    }
    EXPECT_EQ(dictionary->get_Count(), 0);
    dictionary->set_Item(vexrt::NewStringUTF8("level01", 7), 3);
    EXPECT_EQ(dictionary->get_Item(vexrt::NewStringUTF8("level01", 7)), 3);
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
