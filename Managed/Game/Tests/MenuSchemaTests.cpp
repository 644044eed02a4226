// The menus' scripts against the game's tables.
#include <gtest/gtest.h>
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Tests/GameSchemaSupport.h"

namespace gametests
{
namespace
{
const ClassSchema kMenuSchemas[] = {
    {"MainMenu", "MusicReactor", {{"onHighlight", "VexalEvent"}, {"onUnhighlight", "VexalEvent"}, {"isOpen", "bool"}, {"highlightEnabled", "bool"}, {"highlightScale", "Vector3"}, {"pressScale", "Vector3"}, {"openScale", "Vector3"}, {"panelObjects", "GameObject[]"}, {"targets", "Transform[]"}, {"items", "Transform[]"}, {"itemScales", "Vector3[]"}, {"button", "Selectable"}, {"child", "Component"}, {"texts", "List<Text>"}, {"buttons", "Selectable[]"}, {"buttonElements", "MainMenu[]"}, {"particleSystems", "ParticleSystem[]"}, {"emitCounts", "int[]"}, {"musicSource", "AudioSource"}, {"levelInfo", "LevelInfoPanel"}, {"panelNumber", "int"}, {"originalScale", "Vector3"}, {"originalPosition", "Vector3"}, {"originalLocalPosition", "Vector3"}, {"childOriginalLocalPosition", "Vector3"}, {"highlighted", "bool"}, {"onOpen", "VexalEvent"}, {"onClose", "VexalEvent"}, {"levelSelect", "LevelSelectController", true}, {"panel1", "MainMenu", true}, {"panel2", "MainMenu", true}, {"panel3", "MainMenu", true}, {"panel4", "MainMenu", true}, {"panel5", "MainMenu", true}, {"panel6", "MainMenu", true}, {"currentPanel", "int", true}, {"initialized", "bool", true}}},
    {"CursorEffect", "MonoBehaviour", {{"Instance", "CursorEffect", true}, {"effectsEnabled", "bool"}, {"cursorGraphic", "SpriteRenderer"}, {"trailGraphic", "Graphic"}, {"clickParticles", "ParticleSystem"}, {"particlesB", "ParticleSystem"}, {"particlesA", "ParticleSystem"}, {"emissionA", "EmissionModule"}, {"emissionB", "EmissionModule"}, {"shown", "bool"}}},
    {"PauseManager", "MonoBehaviour", {{"Instance", "PauseManager", true}, {"levelIndex", "int"}, {"checkpointIndex", "int"}, {"currentCheckpoint", "Checkpoint"}, {"respawnPosition", "Vector3"}, {"levelMusic", "List<AudioSource>"}, {"musicFadeIn", "float"}, {"faders", "List<MusicFader>"}, {"allSources", "AudioSource[]"}, {"wasPlaying", "bool[]"}, {"timerRunning", "bool"}, {"collected", "int"}, {"deaths", "int"}, {"elapsed", "float"}, {"collectScore", "int"}, {"deathScore", "int"}, {"timeScore", "int"}, {"totalScore", "int"}, {"thirdDisplay", "GameObject"}, {"slideRect", "RectTransform"}, {"slideX", "float"}, {"deathText", "Text"}, {"timerText", "Text"}, {"launcherIndicator", "Behaviour"}, {"isPaused", "bool"}, {"pausePanel", "GameObject"}, {"firstButton", "Selectable"}, {"hud", "GameObject"}, {"hudAllowed", "bool"}, {"resultsScreen", "LevelResultsPanel"}, {"levelProperties", "LevelProperties"}, {"showTimer", "bool"}, {"showDeathCounter", "bool"}, {"showThirdDisplay", "bool"}, {"savedDisplays", "bool[]"}, {"controls", "BindingStore"}}},
    {"SceneNameSwitch", "MonoBehaviour", {{"sceneName", "string"}, {"onMatch", "VexalEvent"}, {"onOtherScene", "VexalEvent"}}},
    {"SingleEventRelay", "MonoBehaviour", {{"onInvoke", "VexalEvent"}}},
    {"ResolutionOptions", "MonoBehaviour", {{"fullScreen", "bool"}, {"fullScreenToggle", "Toggle"}, {"panelBehaviour", "Behaviour"}, {"selectedResolution", "Resolution"}, {"resolutions", "Resolution[]"}, {"index", "int"}, {"optionParent", "Transform"}, {"optionPrefab", "GameObject"}, {"options", "List<GameObject>"}, {"leftPosition", "Transform"}, {"rightPosition", "Transform"}, {"previousIndex", "int"}}},
    {"SpectrumBars", "MonoBehaviour", {{"rms", "float"}, {"decibels", "float"}, {"maxHeight", "float"}, {"heightScale", "float"}, {"fallSpeed", "float"}, {"bandPortion", "float"}, {"source", "AudioSource"}, {"samples", "float[]"}, {"spectrum", "float[]"}, {"sampleRate", "int"}, {"bars", "Transform[]"}, {"heights", "float[]"}, {"barCount", "int"}}},
    {"ReactorSettingsBroadcaster", "MusicReactor", {}},
    {"ClipInfoLogger", "MonoBehaviour", {{"source", "AudioSource"}}},
    {"MenuNavigation", "MonoBehaviour", {{"Instance", "MenuNavigation", true}, {"root", "GameObject"}, {"menuButton", "Selectable"}, {"mainFirstButton", "Selectable"}, {"mainLastButton", "Selectable"}, {"upperButtonA", "Selectable"}, {"upperButtonB", "Selectable"}, {"currentItemButton", "Selectable"}, {"itemUpLink", "Selectable"}, {"panel3FirstButton", "Selectable"}, {"panel3LastButton", "Selectable"}, {"backButton", "Selectable"}, {"deferredSelection", "Selectable"}}},
    {"PressAnyKeyLoader", "MonoBehaviour", {{"sceneName", "string"}, {"delay", "float"}, {"mode", "int"}}},
    {"PanelSwitcher", "MonoBehaviour", {{"index", "int"}, {"panels", "List<GameObject>"}}},
    {"KeyEvent", "Object", {{"key", "int"}, {"onPress", "VexalEvent"}}},
    {"KeyEventListener", "MonoBehaviour", {{"entries", "KeyEvent[]"}}},
    {"MenuChoiceEvent", "VexalEvent<int>", {}},
    {"MenuAnchor", "MonoBehaviour", {}},
    {"MenuSpacer", "MonoBehaviour", {}},
    {"LevelLoader", "Object", {}},
    {"LevelSelectController", "MonoBehaviour", {{"Instance", "LevelSelectController", true}, {"entries", "MainMenu[]"}, {"index", "int"}}},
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
TEST(GameMenuDefaults, FreshMenusHighlightPulseAndNameTheirScene)
{
    vexrt::Object* menu = NewGameObject("MainMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(FieldValue<bool>(menu, "highlightEnabled"));
    EXPECT_EQ(FieldValue<float>(menu, "hysteresis"), 0.1f);
    EXPECT_FALSE(FieldValue<bool>(menu, "isOpen"));
    EXPECT_EQ(FieldValue<int32_t>(menu, "panelNumber"), 0);
    EXPECT_EQ(FieldValue<vexrt::Object*>(menu, "button"), nullptr);

    vexrt::Object* bars = NewGameObject("SpectrumBars");
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(FieldValue<float>(bars, "maxHeight"), 25.0f);
    EXPECT_EQ(FieldValue<float>(bars, "heightScale"), 50.0f);
    EXPECT_EQ(FieldValue<float>(bars, "fallSpeed"), 10.0f);
    EXPECT_EQ(FieldValue<float>(bars, "bandPortion"), 0.5f);
    EXPECT_EQ(FieldValue<float>(bars, "rms"), 0.0f);
    EXPECT_EQ(FieldValue<int32_t>(bars, "barCount"), 64);
    for (const char* bins : {"samples", "spectrum"})
    {
        auto* values = FieldValue<Brellix::Game::FloatArray*>(bars, bins);
        ASSERT_NE(values, nullptr) << bins;
        EXPECT_EQ(values->Length(), 1024u) << bins;
    }
    EXPECT_EQ(FieldValue<Brellix::Game::FloatArray*>(bars, "heights"), nullptr);

    vexrt::Object* pause = NewGameObject("PauseManager");
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(FieldValue<float>(pause, "musicFadeIn"), 1.0f);
    EXPECT_EQ(FieldValue<float>(pause, "slideX"), -175.0f);
    EXPECT_FALSE(FieldValue<bool>(pause, "isPaused"));
    auto* saved = FieldValue<Brellix::Game::BoolArray*>(pause, "savedDisplays");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->Length(), 3u);
    EXPECT_EQ(FieldValue<Brellix::Game::BoolArray*>(pause, "wasPlaying"), nullptr);

    vexrt::Object* cursor = NewGameObject("CursorEffect");
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(FieldValue<bool>(cursor, "effectsEnabled"));
    EXPECT_TRUE(FieldValue<bool>(cursor, "shown"));

    vexrt::Object* loader = NewGameObject("PressAnyKeyLoader");
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(StringField(loader, "sceneName"), "Level01") << "the scene with a touch variant";
    EXPECT_EQ(FieldValue<float>(loader, "delay"), 0.0f);
    EXPECT_EQ(FieldValue<float>(NewGameObject("ReactorSettingsBroadcaster"), "hysteresis"), 0.1f);
}
} // namespace
} // namespace gametests
