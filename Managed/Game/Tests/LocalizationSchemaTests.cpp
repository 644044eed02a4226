// The localized strings, their holders, the current language and the text components against
// the game's tables.
#include <gtest/gtest.h>
#include "Host/ManagedRuntime/CoreLib/Enum.h"
#include "Host/ManagedRuntime/RuntimeInternal.h"
#include "Managed/Game/Localization/LocalizationTypes.h"
#include "Managed/Game/Tests/GameSchemaSupport.h"

namespace gametests
{
namespace
{
std::vector<FieldRow> Holders(int count)
{
    static std::vector<std::string> names;
    for (int i = int(names.size()); i < 17; ++i)
        names.push_back("Text" + std::to_string(i));
    std::vector<FieldRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({names[size_t(i)].c_str(), "LocalizedString", true});
    return rows;
}

TEST(GameLocalizationSchema, EveryClassStoresTheTablesFieldsInOrder)
{
    const ClassSchema schemas[] = {
        {"LocalizedString", "Object", {{"texts", "string[]"}}},
        {"StringGroup1", "Object", Holders(1)},
        {"StringGroup2", "Object", Holders(4)},
        {"StringGroup3", "Object", Holders(4)},
        {"StringGroup4", "Object", Holders(17)},
        {"Localizer", "Object", {{"Language", "int", true}, {"LanguageChanged", "LanguageChangedHandler", true}}},
        {"LocalizedText", "MonoBehaviour", {{"path", "string"}, {"upperCase", "bool"}, {"currentText", "string"}, {"text", "Text"}}},
        {"LanguageSelector", "MonoBehaviour", {{"selectedLanguage", "int"}, {"languageValues", "int[]"}, {"index", "int"}, {"optionParent", "Transform"}, {"optionPrefab", "GameObject"}, {"options", "List<GameObject>"}, {"leftPosition", "Transform"}, {"rightPosition", "Transform"}, {"previousIndex", "int"}}},
    };
    for (const ClassSchema& schema : schemas)
        ExpectSchema(schema);
}

TEST(GameLocalizationSchema, TheLanguagesIndexFourteenTextsAndOneMemberMeansNone)
{
    vexrt::Class* languages = GameClass("GameLanguage");
    ASSERT_NE(languages, nullptr);
    ASSERT_TRUE(languages->IsEnum());
    std::vector<int64_t> values;
    for (uint32_t i = 0; i < languages->fieldCount; ++i)
        if (languages->fields[i].flags & vexrt::FieldAttr::Literal)
            values.push_back(languages->fields[i].constant);
    ASSERT_EQ(values.size(), 15u);
    EXPECT_EQ(std::count(values.begin(), values.end(), -1), 1);
    for (int64_t index = 0; index < Brellix::Game::LocalizedString::kLanguageCount; ++index)
        EXPECT_EQ(std::count(values.begin(), values.end(), index), 1) << index;
}

TEST(GameLocalizationDefaults, NoLanguageIsKnownUntilOneIsChosen)
{
    vexrt::Class* localizer = GameClass("Localizer");
    ASSERT_NE(localizer, nullptr);
    vexrt::internal::RunStaticConstructor(localizer);
    EXPECT_EQ(Brellix::Game::Localizer::Language, -1);
    vexrt::Object* text = NewGameObject("LocalizedText");
    ASSERT_NE(text, nullptr);
    EXPECT_NE(StringField(text, "path"), "<null>");
    EXPECT_FALSE(FieldValue<bool>(text, "upperCase"));
}
} // namespace
} // namespace gametests
