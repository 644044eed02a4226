// The current language (system, stored, refused), texts found by their dotted paths and their
// upper case, and the change event.
#include <gtest/gtest.h>
#include <functional>
#include <set>
#include <rapidjson/document.h>
#include "Classes/Tests/ProcessSupport.h"
#include "Host/ManagedRuntime/DelegateOfType.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Localization/LocalizationTypes.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Game/Tests/GameFakeEngine.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;

std::string U(const vexrt::String* s)
{
    if (!s)
        return "<null>";
    std::string out(size_t(s->Length()) * 3 + 1, '\0');
    vexrt::StringToUTF8(s, out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
}

// A holder outside the game's image, with a nested one: paths reach both.
#define VX_MEMBERS_OuterTexts(F, S, M, X) S(vexrt::Object*, NotText, FieldAttr::Public)
class OuterTexts : public vexrt::Object
{
    VX_CLASS(OuterTexts, vexrt::Object, "", "OuterTexts", "Brellix.Game.Tests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_InnerTexts(F, S, M, X) \
    S(LocalizedString*, Greeting, FieldAttr::Public) \
    X(vexrt::NestedIn<OuterTexts>)
class InnerTexts : public vexrt::Object
{
    VX_CLASS(InnerTexts, vexrt::Object, "", "InnerTexts", "Brellix.Game.Tests.dll", TypeAttr::NestedPublic)
};

int gChanges = 0;

class GameLocalization : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreshDataFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        EnsureStatics<Localizer>();
        Localizer::Language = -1;
        Localizer::LanguageChanged = nullptr;
        gChanges = 0;
        Localizer::add_LanguageChanged(counter);
        store = NewLive<SaveStore>();
        store->levelFiles = LevelDataFileArray::New(0);
        store->settingsFile = NewLive<SettingsDataFile>();
        store->settingsFile->fileName = GameText("settings");
        store->settingsFile->data = vexrt::New<SettingsData>();
        store->settingsFile->data->Ctor();
        SaveStore::Instance = store;
    }
    void TearDown() override
    {
        SaveStore::Instance = nullptr;
        Localizer::LanguageChanged = nullptr;
        Localizer::Language = -1;
    }
    LanguageChangedHandler* counter = vexrt::NewDelegateOf<LanguageChangedHandler>(nullptr, [](vexrt::Object*) { ++gChanges; });
    SaveStore* store = nullptr;
};

TEST_F(GameLocalization, WithNoStoredChoiceTheSystemLanguageIsUsedAndNothingSaved)
{
    const struct
    {
        int32_t system, language;
    } cases[] = {{10, 0}, {14, 1}, {34, 2}, {28, 3}, {21, 6}, {15, 0}};
    for (const auto& c : cases)
    {
        Localizer::Language = -1;
        Fake().systemLanguage = c.system;
        EXPECT_EQ(Localizer::get_Language(), c.language) << c.system;
    }
    EXPECT_EQ(store->settingsFile->data->language, -1);
    EXPECT_EQ(Fake().CountLogs(kSavedMessage), 0u);
    EXPECT_EQ(gChanges, 0);
}

TEST_F(GameLocalization, AStoredChoiceIsAppliedOnceSavingAndTellingTheListeners)
{
    store->settingsFile->data->language = 4;
    EXPECT_EQ(Localizer::get_Language(), 4);
    EXPECT_EQ(Localizer::get_Language(), 4);
    EXPECT_EQ(Fake().CountLogs(kSavedMessage), 1u);
    EXPECT_EQ(gChanges, 1);
    EnsureStatics<StringGroup4>();
    EXPECT_EQ(U(StringGroup4::Text0->Get(false)), "Spielen");
}

TEST_F(GameLocalization, ALanguageOutsideTheTextsCountsAsNoneAndIsRefused)
{
    store->settingsFile->data->language = 20;
    Fake().systemLanguage = 21;
    EXPECT_EQ(Localizer::get_Language(), 6);
    for (int32_t refused : {14, -1, -7})
        Localizer::SetLanguage(refused);
    EXPECT_EQ(Localizer::Language, 6);
    EXPECT_EQ(gChanges, 0);
    EXPECT_EQ(Fake().CountLogs("There is no language"), 3u);
    Localizer::SetLanguage(13);
    EXPECT_EQ(store->settingsFile->data->language, 13);
    EXPECT_EQ(gChanges, 1);
    Localizer::remove_LanguageChanged(counter);
    Localizer::SetLanguage(12);
    EXPECT_EQ(gChanges, 1);
}

TEST_F(GameLocalization, PathsNameAHolderAndItsStaticText)
{
    Localizer::SetLanguage(1);
    EnsureStatics<InnerTexts>();
    InnerTexts::Greeting = LocalizedString::Create({"hi", "salut", "hola", "olá", "hallo", "hoi", "ciao", "cześć", "hej", "hej", "hei", "hei", "selam", "привет"});
    const struct
    {
        const char* path;
        const char* text; // null: nothing found
        const char* logged;
    } cases[] = {
        {"StringGroup2.Text1", "Niveau", nullptr},
        {"StringGroup2.Text1.", "Niveau", nullptr}, // a final dot adds no empty part
        {"OuterTexts.InnerTexts.Greeting", "salut", nullptr},
        {"StringGroup2", nullptr, "No text StringGroup2 in StringGroup2"},
        {"StringGroup2.Missing", nullptr, "No text Missing in StringGroup2"},
        {"NoSuchHolder.Text0", nullptr, "No class NoSuchHolder holds texts"},
        {"OuterTexts.NoInner.Greeting", nullptr, "No class OuterTexts holds texts"},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        Fake().logs.clear();
        LocalizedString* found = Localizer::FindString(GameText(c.path));
        EXPECT_EQ(found ? U(found->Get(false)) : "<none>", c.text ? c.text : "<none>") << c.path;
        EXPECT_EQ(Fake().logs.size(), c.logged ? 1u : 0u) << c.path;
        if (c.logged)
        {
            EXPECT_EQ(Fake().CountLogs(c.logged), 1u) << c.path;
        }
    }
    bool raised = false;
    EnsureStatics<OuterTexts>();
    OuterTexts::NotText = GameText("plain"); // a field of another type
    try
    {
        Localizer::FindString(GameText("OuterTexts.NotText"));
    }
    catch (const vexrt::ManagedException& e)
    {
        raised = std::string(e.Get()->GetClass()->name) == "InvalidCastException";
    }
    EXPECT_TRUE(raised);
}

TEST_F(GameLocalization, EveryTextExistsInEveryLanguageAndUpperCaseIsInvariant)
{
    EnsureStatics<StringGroup1>();
    EnsureStatics<StringGroup2>();
    EnsureStatics<StringGroup3>();
    EnsureStatics<StringGroup4>();
    LocalizedString* filled[] = {StringGroup1::Text0, StringGroup2::Text0, StringGroup2::Text3, StringGroup3::Text0, StringGroup3::Text3,
                                 StringGroup4::Text0, StringGroup4::Text16};
    for (LocalizedString* text : filled)
    {
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->texts->Length(), 14u);
        for (uint32_t i = 0; i < 14; ++i)
            EXPECT_FALSE(vexrt::String::IsNullOrEmpty(text->texts->Elements()[i])) << i;
    }
    Localizer::SetLanguage(13);
    EXPECT_EQ(U(StringGroup4::Text3->Get(true)), "НАЗАД");
    Localizer::SetLanguage(12);
    EXPECT_EQ(U(StringGroup4::Text6->Get(true)), "BÖLÜM SEÇ"); // invariant: i becomes I
    EXPECT_EQ(U(StringGroup4::Text12->Get(true)), "UYGULA");
}

TEST_F(GameLocalization, ATextComponentFollowsTheLanguageAndKeepsItsTextWhenThePathFindsNothing)
{
    Localizer::SetLanguage(2);
    auto* text = NewLive<LocalizedText>();
    auto* label = NewLive<UIText>();
    Fake().components[text] = label; // the UI text beside it
    text->path = GameText("StringGroup3.Text2");
    text->upperCase = true;
    text->Start();
    EXPECT_EQ(U(text->currentText), "TIEMPO");
    EXPECT_EQ(U(label->get_text()), "TIEMPO");
    Localizer::SetLanguage(4);
    EXPECT_EQ(U(text->currentText), "ZEIT");
    EXPECT_EQ(U(label->get_text()), "ZEIT");
    text->OnDestroy();
    Localizer::SetLanguage(0);
    EXPECT_EQ(U(text->currentText), "ZEIT");
    text->path = GameText("StringGroup3.Nothing");
    text->Refresh();
    EXPECT_EQ(U(text->currentText), "ZEIT");
    EXPECT_EQ(U(label->get_text()), "ZEIT");

    // Without a UI text beside it, only the current text follows.
    auto* bare = NewLive<LocalizedText>();
    bare->path = GameText("StringGroup3.Text2");
    bare->Start();
    EXPECT_EQ(U(bare->currentText), "Time");
    bare->OnDestroy();
}

TEST_F(GameLocalization, TheLanguageSelectorShowsTheCurrentLanguageAndPagesRoundTheOthers)
{
    Fake().cloneObjects = true;
    Localizer::SetLanguage(4);
    auto* selector = NewLive<LanguageSelector>();
    VexalEngine::GameObject* prefab = MakeGameObject("Option");
    AddTo<UIText>(prefab);
    selector->optionPrefab = prefab;
    selector->optionParent = static_cast<Brellix::Game::Transform*>(MakeGameObject("Options")->get_transform());
    selector->leftPosition = static_cast<Brellix::Game::Transform*>(MakeGameObject("Left")->get_transform());
    selector->rightPosition = static_cast<Brellix::Game::Transform*>(MakeGameObject("Right")->get_transform());
    selector->leftPosition->set_position(Vector3{-10.0f, 0.0f, 0.0f});
    selector->rightPosition->set_position(Vector3{10.0f, 0.0f, 0.0f});
    selector->Start();
    Fake().cloneObjects = false;

    // Fourteen options, -1 (no choice) left out, in the enumeration's order, each labelled and
    // named with its language's own name.
    ASSERT_EQ(selector->options->get_Count(), 14);
    ASSERT_EQ(selector->languageValues->Length(), 14u);
    for (int32_t i = 0; i < 14; ++i)
        EXPECT_EQ(selector->languageValues->Elements()[i], i);
    auto option = [&](int32_t i) { return selector->options->get_Item(i); };
    auto at = [&](int32_t i) { return static_cast<Brellix::Game::Transform*>(option(i)->get_transform())->get_position().x; };
    EXPECT_EQ(Fake().names[option(4)], "Deutsch");
    EXPECT_EQ(U(option(4)->GetComponent<UIText>()->get_text()), "Deutsch");
    EXPECT_EQ(U(option(3)->GetComponent<UIText>()->get_text()), "Português");
    EXPECT_EQ(U(option(13)->GetComponent<UIText>()->get_text()), "Русский");
    EXPECT_EQ(selector->index, 4);
    EXPECT_EQ(selector->selectedLanguage, 4);
    EXPECT_TRUE(Vector3::op_Equality(static_cast<Brellix::Game::Transform*>(option(4)->get_transform())->get_localPosition(), Vector3{0, 0, 0}));
    EXPECT_EQ(at(0), -10.0f);

    // Forward the next comes in from the right; backward from the left; both ends wrap.
    selector->Next();
    EXPECT_EQ(selector->index, 5);
    EXPECT_EQ(selector->previousIndex, 4);
    EXPECT_EQ(selector->selectedLanguage, 5);
    EXPECT_EQ(at(5), 10.0f);
    selector->Previous();
    selector->Previous();
    EXPECT_EQ(selector->index, 3);
    EXPECT_EQ(selector->previousIndex, 4);
    EXPECT_EQ(at(3), -10.0f);
    for (int i = 0; i < 4; ++i)
        selector->Previous();
    EXPECT_EQ(selector->index, 13);
    EXPECT_EQ(selector->previousIndex, 0);
    selector->Next();
    EXPECT_EQ(selector->index, 0);
    EXPECT_EQ(selector->previousIndex, 13);

    // Paging alone leaves the game's language; Apply sets it.
    EXPECT_EQ(Localizer::get_Language(), 4);
    selector->Apply();
    EXPECT_EQ(Localizer::get_Language(), 0);
}

#if defined(VX_GAME_SOURCE_DIR)
// The texts a label can show: those of its localized path, or of the numbered level title its
// panel writes into it, or its own literal.
std::vector<std::string> LabelTexts(const rapidjson::Value& text, const rapidjson::Value* localized, const std::set<std::string>& titles)
{
    std::vector<std::string> texts;
    LocalizedString* found = nullptr;
    if (localized)
        found = Localizer::FindString(GameText((*localized)["fields"]["path"].GetString()));
    else if (text.HasMember("id") && titles.count(text["id"].GetString()))
        found = StringGroup2::Text1;
    if (found)
        for (int32_t language = 0; language < LocalizedString::kLanguageCount; ++language)
            texts.push_back(U(found->texts->Elements()[language]));
    else
        texts.push_back(text["fields"]["m_Text"].GetString());
    return texts;
}

// Every button of the menu (its list, options and level select) and of the levels' pause and
// results panels says what it does in every language: its label's text is never empty.
TEST_F(GameLocalization, EveryButtonOfTheMenusPauseAndResultsHasATextInEveryLanguage)
{
    EnsureStatics<StringGroup2>();
    for (const char* scene : {"levels/menu.json", "levels/level-kit.json"})
    {
        SCOPED_TRACE(scene);
        rapidjson::Document document;
        const std::string source = shelltest::ReadText(std::string(VX_GAME_SOURCE_DIR) + "/" + scene);
        document.Parse<rapidjson::kParseCommentsFlag>(source.c_str(), source.size());
        ASSERT_FALSE(document.HasParseError());
        auto script = [](const rapidjson::Value& component) {
            return component.HasMember("fields") && component["fields"].HasMember("m_Script") ? std::string(component["fields"]["m_Script"]["$ref"].GetString()) : std::string();
        };
        // The texts the level panels title, and what another script fills in at run time (a
        // rebinding's key name).
        std::set<std::string> titles, filled;
        std::function<void(const rapidjson::Value&)> collect = [&](const rapidjson::Value& objects) {
            for (const rapidjson::Value& object : objects.GetArray())
            {
                for (const rapidjson::Value& c : object["components"].GetArray())
                {
                    if (script(c) == "script:LevelInfoPanel" || script(c) == "script:LevelResultsPanel")
                        titles.insert(c["fields"]["titleText"]["$ref"].GetString());
                    if (script(c) == "script:RebindButton")
                        filled.insert(c["fields"]["label"]["$ref"].GetString());
                }
                if (object.HasMember("children"))
                    collect(object["children"]);
            }
        };
        collect(document["objects"]);
        int buttons = 0;
        std::function<void(const rapidjson::Value&)> walk = [&](const rapidjson::Value& objects) {
            for (const rapidjson::Value& object : objects.GetArray())
            {
                const auto& components = object["components"].GetArray();
                const bool button = std::any_of(components.begin(), components.end(), [&](const rapidjson::Value& c) { return script(c) == "script:Button"; });
                if (button)
                {
                    ++buttons;
                    SCOPED_TRACE(object["name"].GetString());
                    // The label: the first text among the button's children.
                    const rapidjson::Value* text = nullptr;
                    const rapidjson::Value* localized = nullptr;
                    if (object.HasMember("children"))
                        for (const rapidjson::Value& child : object["children"].GetArray())
                            for (const rapidjson::Value& c : child["components"].GetArray())
                            {
                                if (!text && script(c) == "script:Text")
                                    text = &c;
                                if (!localized && text && script(c) == "script:LocalizedText")
                                    localized = &c;
                            }
                    ASSERT_NE(text, nullptr) << "a button without a label";
                    if (text->HasMember("id") && filled.count((*text)["id"].GetString()))
                        continue;
                    for (const std::string& shown : LabelTexts(*text, localized, titles))
                        EXPECT_FALSE(shown.empty());
                }
                if (object.HasMember("children"))
                    walk(object["children"]);
            }
        };
        walk(document["objects"]);
        EXPECT_GE(buttons, 5);
    }
}
#endif
} // namespace
} // namespace gametests
