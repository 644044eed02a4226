// The game's Data as vxdata builds it from its sources and the player plays it: the game's own
// project, one holding a default component or asset of every game script, and the refusals of
// the script images.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <rapidjson/document.h>
#include "Classes/Tests/ProcessSupport.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/GameTypes.h"
#include "Managed/Game/Tests/GameProcessSupport.h"
#include "Managed/Game/Tests/GameSchemaSupport.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/ScriptComponents.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH)
namespace gametests
{
namespace
{
namespace fs = std::filesystem;
using shelltest::ProcessRun;
using shelltest::Spawn;

// The project's list of script images, as its source has it.
const std::string kScriptImages = R"("scriptImages": ["Brellix.Game.dll", "Framix.dll", "PostProcessing.dll", "VexalEngine.UI.dll", "InputKit.dll", "Brellix.Samples.dll"])";

class GameDataProcessTest : public testing::Test
{
protected:
    TemporaryFolder root{"vx-game-data"};
    fs::path Project() const { return root.Path() / "Brellix"; }
    fs::path Bundle() const { return root.Path() / "bundle"; }

    void SetUp() override
    {
        StartRuntime();
        // The links to the engine's built-in sources are copied as what they point at.
        fs::copy(VX_GAME_SOURCE_DIR, Project(), fs::copy_options::recursive);
    }
    void Edit(const char* file, const std::string& plain, const std::string& replacement)
    {
        std::string text = shelltest::ReadText(Project() / file);
        const size_t at = text.find(plain);
        ASSERT_NE(at, std::string::npos) << plain;
        text.replace(at, plain.size(), replacement);
        std::ofstream(Project() / file, std::ios::trunc) << text;
    }
    ProcessRun Build() { return Spawn({VX_VXDATA_PATH, "--quiet", Project().string(), (Bundle() / "Data").string()}, root.Path() / "vxdata.log"); }
    // The boot's loader handing over to the scene `delay` seconds in instead of waiting on its
    // title, loading it in the background as the menus do.
    static std::string LoaderOf(const std::string& scene, const char* delay)
    {
        return std::string(R"("$ref": "script:PressAnyKeyLoader" }, "sceneName": ")") + scene + R"(", "delay": )" + delay + R"(, "mode": 1)";
    }
    void BootInto(const std::string& scene, const char* delay = kBootDelay) { Edit("levels/boot.json", kTitleLoader, LoaderOf(scene, delay)); }
    static constexpr const char* kTitleLoader = R"("$ref": "script:PressAnyKeyLoader" }, "sceneName": "MainMenu", "delay": 0.5, "mode": 0)";
    static constexpr const char* kBootDelay = "1";
    // Frames a run plays before the booted scene is active, at most.
    static constexpr int kBootFrames = 90;
    // The project with the scene as its first, built and played with no fault (managed
    // exceptions aside when `exceptionsCount` is false).
    void PlayAsFirstScene(const std::string& scene, bool exceptionsCount = true)
    {
        if (scene != "levels/boot.json")
            Edit("project.json", R"("scenes": ["levels/boot.json", )", R"("scenes": [")" + scene + R"(", )");
        const ProcessRun built = Build();
        ASSERT_EQ(built.exitCode, 0) << built.output;
        const ProcessRun played = Play();
        EXPECT_EQ(played.exitCode, 0) << played.output;
        EXPECT_EQ(FaultLines(played.output, exceptionsCount), "") << played.output;
    }
    ProcessRun Play()
    {
        return Spawn({VX_BRELLIX_PATH, "-bundle", Bundle().string(), "-batchmode", "-nographics", "-frames", "10"}, root.Path() / "player.log");
    }
    // A first run of the built Data played by one of the game's input scripts, with no fault.
    // Played over an empty home unless `overSaves`, which keeps the saves of earlier runs.
    std::string PlayScript(const std::string& script, int frames, const std::string& log, bool overSaves = false)
    {
        if (!overSaves)
            fs::remove_all(root.Path() / "home");
        const ProcessRun played = Spawn({VX_BRELLIX_PATH, "-bundle", Bundle().string(), "-batchmode", "-nographics", "-frames", std::to_string(frames),
                                         "-input", (Project() / "input" / script).string()},
                                        root.Path() / log);
        EXPECT_EQ(played.exitCode, 0) << played.output;
        EXPECT_EQ(FaultLines(played.output), "") << played.output;
        return played.output;
    }
    // The lines of such a run's output that start with one of the prefixes.
    std::vector<std::string> PlayedLines(const char* script, int frames, const char* log, const std::vector<std::string>& prefixes)
    {
        const std::string output = PlayScript(script, frames, log);
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            if (std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) { return line.rfind(prefix, 0) == 0; }))
                lines.push_back(line);
        return lines;
    }
    // The project built with the scene first, played for `frames` frames with the arguments.
    ProcessRun BuildAndPlayFirst(const std::string& scene, const char* frames, std::vector<std::string> arguments = {})
    {
        Edit("project.json", R"("scenes": ["levels/boot.json", )", R"("scenes": [")" + scene + R"(", )");
        const ProcessRun built = Build();
        EXPECT_EQ(built.exitCode, 0) << built.output;
        arguments.insert(arguments.begin(), {VX_BRELLIX_PATH, "-bundle", Bundle().string(), "-batchmode", "-nographics", "-frames", frames});
        return Spawn(arguments, root.Path() / "player.log");
    }
};

// The frames of the probe's pulse lines, in order.
std::vector<int> PulseFrames(const std::string& output)
{
    std::vector<int> frames;
    const std::regex pulse(R"(Sample: pulse on frame (\d+))");
    for (std::sregex_iterator it(output.begin(), output.end(), pulse), end; it != end; ++it)
        frames.push_back(std::stoi((*it)[1]));
    return frames;
}

// The start-up finds every class and method the engine's tables look up in the game's images.
TEST_F(GameDataProcessTest, TheGamesProjectBuildsAndPlaysWithNoFault)
{
    const ProcessRun built = Build();
    ASSERT_EQ(built.exitCode, 0) << built.output;
    EXPECT_EQ(FaultLines(built.output), "");
    const ProcessRun played = Play();
    EXPECT_EQ(played.exitCode, 0) << played.output;
    EXPECT_EQ(FaultLines(played.output), "") << played.output;
    EXPECT_EQ(played.output.find("Unable to find "), std::string::npos) << played.output;
}

// A first run of the game saves every level's record and the settings, each a whole save the
// save inspector reads.
TEST_F(GameDataProcessTest, AFirstRunWritesTenSavesTheInspectorReads)
{
    const fs::path data = root.Path() / "home/data"; // the data home the runs are given
    const ProcessRun built = Build();
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const ProcessRun played = Play();
    EXPECT_EQ(played.exitCode, 0) << played.output;
    // The store reached the game's mixer with every volume it sets, and the input manager started.
    EXPECT_EQ(played.output.find("Exposed name does not exist"), std::string::npos) << played.output;
    EXPECT_NE(played.output.find(Brellix::Game::kActionsCreatedMessage), std::string::npos) << played.output;
    std::vector<std::string> names = {"settings"};
    for (int level = 1; level <= 9; ++level)
        names.push_back("level0" + std::to_string(level));
    for (const std::string& name : names)
    {
        const fs::path save = data / "brellix/Documents" / (name + ".sav");
        ASSERT_TRUE(fs::exists(save)) << save;
        const ProcessRun dumped = Spawn({VX_VXSAVE_PATH, "dump", save.string()}, root.Path() / (name + ".dump"));
        EXPECT_EQ(dumped.exitCode, 0) << dumped.output;
        EXPECT_NE(dumped.output.find(name == "settings" ? "NamedInt32 \"language\" -1" : "NamedSingle \"bestTime\" 0"), std::string::npos)
            << dumped.output;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "brellix/Documents"), fs::directory_iterator{}), 11); // and the preferences
}

// Every script class of the image, each with its default fields: components on game objects of
// the first scene, scriptable objects among its assets.
TEST_F(GameDataProcessTest, ADefaultOfEveryGameScriptBuildsAndLoads)
{
    std::vector<ScriptClassName> scripts;
    ASSERT_TRUE(ListScriptClasses(Brellix::Game::kGameImage, scripts));
    std::string objects, assets;
    size_t scriptableObjects = 0;
    for (const ScriptClassName& script : scripts)
    {
        const std::string reference = R"({ "m_Script": { "$ref": "script:)" + script.name + R"(" } })";
        if (vexrt::IsSubclassOf(GameClass(script.name.c_str()), vexrt::ClassOf<VexalEngine::ScriptableObject>()))
        {
            ++scriptableObjects;
            assets += std::string(assets.empty() ? "" : ",\n") + R"({ "class": "MonoBehaviour", "fields": )" + reference + " }";
        }
        else
        {
            objects += std::string(objects.empty() ? "" : ",\n") + R"({ "name": ")" + script.name +
                       R"(", "fields": { "m_IsActive": true }, "components": [ { "class": "Transform" }, { "class": "MonoBehaviour", "fields": )" +
                       reference + " } ] }";
        }
    }
    // LevelProperties and the two save files.
    EXPECT_EQ(scriptableObjects, 3u);
    std::ofstream(Project() / "levels/every-class.json") << "{ \"objects\": [\n"
                                                         << objects << "\n], \"assets\": [\n"
                                                         << assets << "\n] }\n";
    // Their references unset, many end their start-up with the runtime's null-reference error.
    PlayAsFirstScene("levels/every-class.json", false);
}

struct Refusal
{
    const char* plain;
    const char* replacement;
    const char* message;
};

TEST_F(GameDataProcessTest, ScriptImagesAndScriptReferencesThatNameNothingAreRefused)
{
    const Refusal refusals[] = {
        {kScriptImages.c_str(), R"("scriptImages": ["Nowhere.dll"])", "Brellix/project.json: scriptImages[0]: no script image 'Nowhere.dll' is linked into vxdata"},
        {kScriptImages.c_str(), R"("scriptImages": "Brellix.Game.dll")", "Brellix/project.json: scriptImages: must be an array of image names"},
        {R"("$ref": "script:LevelProperties")", R"("$ref": "script:LevelProps")",
         "Brellix/project.json: assets[0].fields.m_Script: no object with id 'LevelProps' among the script images' classes"},
        {R"({ "class": "MonoManager", "fields": {)", R"({ "class": "ResourceManager", "fields": {)",
         "Brellix/project.json: scriptImages: the scripts are listed in the MonoManager, which globalManagers does not hold"},
    };
    for (const Refusal& refusal : refusals)
    {
        SCOPED_TRACE(refusal.replacement);
        fs::remove_all(Project());
        fs::copy(VX_GAME_SOURCE_DIR, Project(), fs::copy_options::recursive);
        Edit("project.json", refusal.plain, refusal.replacement);
        const ProcessRun built = Build();
        EXPECT_EQ(built.exitCode, 1);
        EXPECT_NE(built.output.find(refusal.message), std::string::npos) << built.output;
        EXPECT_FALSE(fs::exists(Bundle() / "Data"));
    }
}
// A checkpoint whose events call its own game object: one call of each form the sources give.
std::string GateWith(const std::string& onReached, const std::string& onActivated)
{
    return R"({
            "id": "gate", "name": "Gate", "fields": { "m_IsActive": true },
            "components": [ { "class": "Transform" },
                { "class": "MonoBehaviour", "id": "checkpoint", "fields": { "m_Script": { "$ref": "script:Checkpoint" },
                    "onReached": { "calls": [ )" +
           onReached + R"( ] }, "onActivated": { "calls": [ )" + onActivated + R"( ] } } } ]
        },
        {
            "name": "Main Camera",)";
}

// The calls are read back by the player beside the save store: each script component keeps a
// stored type of its own (it once took the file's first script component's, and its read
// failed or went astray).
TEST_F(GameDataProcessTest, EventCallsInTheirShortFormAreCheckedAndStored)
{
    Edit("levels/boot.json", R"({
            "name": "Main Camera",)",
         GateWith(R"({ "target": { "$ref": "gate" }, "method": "SetActive", "mode": "bool", "argument": true })",
                  R"({ "target": { "$ref": "gate" }, "method": "SetActive", "mode": "bool", "argument": false },
                     { "target": { "$ref": "gate" }, "method": "set_name", "mode": "string", "argument": "Open gate" })"));
    PlayAsFirstScene("levels/boot.json");
}

struct EventRefusal
{
    const char* onReached;
    const char* message;
};

TEST_F(GameDataProcessTest, EventCallsThatFitNoMethodOrArgumentAreRefused)
{
    const char* const prefix = "Brellix/levels/boot.json: objects[1].components[1].onReached.calls[0]";
    const EventRefusal refusals[] = {
        {R"({ "target": { "$ref": "checkpoint" }, "method": "SetCheckpoint", "mode": "dynamic" })", ": no method 'SetCheckpoint(Int32, Vector3)' on Checkpoint"},
        {R"({ "target": { "$ref": "gate" }, "method": "SetCheckpoint" })", ": no method 'SetCheckpoint(Int32, Vector3)' on GameObject"},
        {R"({ "target": { "$ref": "gate" }, "method": "SetActive", "mode": "int", "argument": 1 })", ": no method 'SetActive(Int32)' on GameObject"},
        {R"({ "target": { "$ref": "gate" }, "method": "SetActive", "mode": "void" })", ": no method 'SetActive()' on GameObject"},
        // An object argument fits a parameter of its class or a base of it, not any object.
        {R"({ "target": { "$ref": "checkpoint" }, "method": "OnTriggerEnter2D", "mode": "object", "argument": { "$ref": "gate" } })",
         ": no method 'OnTriggerEnter2D(GameObject)' on Checkpoint"},
        {R"({ "target": { "$ref": "gate" }, "method": "SetActive", "mode": "bool", "argument": "yes" })", ".argument: a bool argument is true or false"},
        {R"({ "target": { "$ref": "gate" }, "method": "SetActive", "mode": "int", "argument": 1.5 })", ".argument: an int argument is a whole number"},
        {R"({ "target": { "$ref": "gate" }, "method": "SetActive", "mode": "bool" })", ".argument: a call of mode bool needs its argument"},
        {R"({ "target": { "$ref": "gate" }, "method": "SetActive", "mode": "void", "argument": true })", ".argument: a call of mode void takes no argument"},
        {R"({ "target": { "$ref": "gate" }, "method": "SetActive", "mode": "sometimes", "argument": true })",
         ".mode: the mode is one of dynamic, void, object, int, float, string and bool"},
        {R"({ "method": "SetActive", "mode": "bool", "argument": true })", ".target: a call needs the object it calls, as {\"$ref\": ...}"},
    };
    for (const EventRefusal& refusal : refusals)
    {
        SCOPED_TRACE(refusal.onReached);
        fs::remove_all(Project());
        fs::copy(VX_GAME_SOURCE_DIR, Project(), fs::copy_options::recursive);
        Edit("levels/boot.json", R"({
            "name": "Main Camera",)",
             GateWith(refusal.onReached, ""));
        const ProcessRun built = Build();
        EXPECT_EQ(built.exitCode, 1);
        EXPECT_NE(built.output.find(prefix + std::string(refusal.message)), std::string::npos) << built.output;
    }
}
// A prefab holding a script and a child, among a scene's shared assets and among the project's:
// a spawner clones each twice. Every clone runs its own script on its own hierarchy: a clone's
// script component is bound to the prefab's script as it is made, and its data and the links
// of its subtree point at the clone, not the prefab.
TEST_F(GameDataProcessTest, PrefabsClonedTwiceRunTheirScriptsInIndependentHierarchies)
{
    const std::string prefab = R"({ "class": "GameObject", "id": "ID", "name": "NAME", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform" },
                          { "class": "MonoBehaviour", "fields": { "m_Script": { "$ref": "script:SampleSpawned" }, "label": "LABEL" } } ],
          "children": [ { "name": "Trail", "fields": { "m_IsActive": true }, "components": [ { "class": "Transform" } ] } ] })";
    auto prefabOf = [&](const char* id, const char* name, const char* label) {
        return std::regex_replace(std::regex_replace(std::regex_replace(prefab, std::regex("ID"), id), std::regex("NAME"), name), std::regex("LABEL"), label);
    };
    auto spawner = [](const char* name, const char* reference) {
        return std::string(R"({ "name": ")") + name + R"(", "fields": { "m_IsActive": true }, "components": [ { "class": "Transform" },
            { "class": "MonoBehaviour", "fields": { "m_Script": { "$ref": "script:SampleSpawner" }, "prefab": { "$ref": ")" +
               reference + R"(" } } } ] })";
    };
    Edit("project.json", R"("assets": [)", "\"assets\": [\n" + prefabOf("globalBullet", "GlobalBullet", "global") + ",");
    std::ofstream(Project() / "levels/prefabs.json") << "{ \"objects\": [\n"
                                                     << spawner("SharedSpawner", "bullet") << ",\n"
                                                     << spawner("GlobalSpawner", "global:globalBullet") << "\n], \"assets\": [\n"
                                                     << prefabOf("bullet", "Bullet", "shared") << "\n] }\n";
    PlayAsFirstScene("levels/prefabs.json");
    const std::string output = shelltest::ReadText(root.Path() / "player.log");

    for (const char* label : {"shared", "global"})
    {
        SCOPED_TRACE(label);
        const std::regex started(std::string("Sample: ") + label + R"( started on object (-?\d+), its child hangs under object (-?\d+))");
        // Two distinct clones and no start of the prefab itself, which stays out of play.
        std::set<std::string> owners;
        size_t starts = 0;
        for (std::sregex_iterator it(output.begin(), output.end(), started), end; it != end; ++it, ++starts)
        {
            EXPECT_EQ((*it)[1], (*it)[2]) << "a clone's child hangs under another object";
            owners.insert((*it)[1]);
        }
        EXPECT_EQ(starts, 2u) << output;
        EXPECT_EQ(owners.size(), 2u) << output;
        const std::regex updated(std::string("Sample: ") + label + R"( on object (-?\d+) updated 3 times at x (\S+))");
        std::set<std::string> places;
        for (std::sregex_iterator it(output.begin(), output.end(), updated), end; it != end; ++it)
        {
            EXPECT_EQ(owners.count((*it)[1]), 1u) << "an update ran on an object no clone started on";
            places.insert((*it)[2]);
        }
        EXPECT_EQ(places, (std::set<std::string>{"0", "10"})) << output;
    }
    EXPECT_NE(output.find("Sample: spawned Bullet(Clone) as object"), std::string::npos) << output;
    EXPECT_NE(output.find("Sample: spawned GlobalBullet(Clone) as object"), std::string::npos) << output;
}

// Level 1's drums through an analyser whose band 0 (the kick, on every beat) pulses a reactor
// wired to the probe: one pulse a beat, 124 a minute, 14.5 frames apart at the player's 30 a
// second. The probe and the reactor each refer to a script further down their scene. A run
// writing its sound out pulses on the same frames: the no-sound output mixes on the same clock.
TEST_F(GameDataProcessTest, TheDrumsPulseAReactorOnEveryBeatOnTheSameFramesWithAndWithoutSoundOut)
{
    const ProcessRun silent = BuildAndPlayFirst("levels/check-pulses.json", "300");
    ASSERT_EQ(silent.exitCode, 0) << silent.output;
    EXPECT_EQ(FaultLines(silent.output), "") << silent.output;
    EXPECT_NE(silent.output.find("Sample: probe watches Pulse"), std::string::npos) << silent.output;
    const std::vector<int> frames = PulseFrames(silent.output);
    // Beats 0 to 20 fall in ten seconds; the first comes within the first beat.
    ASSERT_EQ(frames.size(), 21u) << silent.output;
    EXPECT_LT(frames.front(), 15);
    for (size_t i = 1; i < frames.size(); ++i)
    {
        EXPECT_GE(frames[i] - frames[i - 1], 14) << i;
        EXPECT_LE(frames[i] - frames[i - 1], 15) << i;
    }
    // Twenty beats take 290.3 frames.
    EXPECT_NEAR(frames.back() - frames.front(), 290, 1);

    const ProcessRun sounding = Spawn({VX_BRELLIX_PATH, "-bundle", Bundle().string(), "-batchmode", "-nographics", "-frames", "300", "-audio-out",
                                       (root.Path() / "pulses.wav").string()},
                                      root.Path() / "sounding.log");
    ASSERT_EQ(sounding.exitCode, 0) << sounding.output;
    EXPECT_EQ(PulseFrames(sounding.output), frames);
}

// The probe's start asks the looper for the boundary of the silent bar that started with the
// scene: 2.5 s ahead on the audio clock, where the drums' first sample sounds in the mix.
TEST_F(GameDataProcessTest, ALoopBoundaryTwoAndAHalfSecondsAheadStartsTheNextSourceOnItsSample)
{
    const fs::path audio = root.Path() / "loop.wav";
    const ProcessRun run = BuildAndPlayFirst("levels/check-loop.json", "120", {"-audio-out", audio.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Sample: probe watches Looper"), std::string::npos) << run.output;
    std::smatch started;
    ASSERT_TRUE(std::regex_search(run.output, started, std::regex(R"(Sample: probe started at sample (\d+) of (\d+) a second)"))) << run.output;
    const size_t boundary = std::stoul(started[1]) + std::stoul(started[2]) * 5 / 2;
    const std::vector<float> left = shelltest::WavLeftChannel(audio);
    ASSERT_GT(left.size(), boundary + 1000);
    size_t firstSound = 0;
    while (firstSound < left.size() && left[firstSound] == 0.0f)
        ++firstSound;
    EXPECT_EQ(firstSound, boundary);
}

// Every scene hears through its camera: each camera object of the game's and the check scenes
// carries a listener, so a source played on awake starts at once rather than at its next update.
TEST_F(GameDataProcessTest, EverySceneHearsThroughItsCamera)
{
    std::function<void(const rapidjson::Value&, const std::string&, int&)> walk = [&](const rapidjson::Value& objects, const std::string& where, int& cameras) {
        for (const rapidjson::Value& object : objects.GetArray())
        {
            std::set<std::string> classes;
            if (object.HasMember("components"))
                for (const rapidjson::Value& component : object["components"].GetArray())
                    classes.insert(component["class"].GetString());
            if (classes.count("Camera"))
            {
                ++cameras;
                EXPECT_TRUE(classes.count("AudioListener")) << where << ": " << (object.HasMember("name") ? object["name"].GetString() : "?");
            }
            if (object.HasMember("children"))
                walk(object["children"], where, cameras);
        }
    };
    int scenes = 0;
    for (const auto& entry : fs::directory_iterator(Project() / "levels"))
    {
        const rapidjson::Document scene = ReadSource(entry.path());
        ASSERT_TRUE(scene.IsObject()) << entry.path();
        int cameras = 0;
        walk(scene["objects"], entry.path().filename().string(), cameras);
        scenes += cameras > 0 ? 1 : 0;
    }
    // The boot, the menu, the levels' kit and the three check scenes.
    EXPECT_EQ(scenes, 6);
}

// The levels as the player loads them: each links the next, further down the project's assets,
// and names its own save file, also further down.
TEST_F(GameDataProcessTest, TheNineLevelsAreChainedInPlayOrderEachWithItsSaveFile)
{
    const ProcessRun run = BuildAndPlayFirst("levels/check-levels.json", "5");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FaultLines(run.output), "") << run.output;
    std::string expected;
    for (int level = 1; level <= 9; ++level)
        expected += "Sample: level Level0" + std::to_string(level) + " saves to level0" + std::to_string(level) + "\n";
    expected += "Sample: 9 levels in the chain\n";
    std::istringstream lines(run.output);
    std::string chain;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Sample: level", 0) == 0 || line.find("levels in the chain") != std::string::npos)
            chain += line + "\n";
    EXPECT_EQ(chain, expected);
}

// A field the script's class does not store is refused, named with its file, object and component.
TEST_F(GameDataProcessTest, AFieldAScriptDoesNotStoreIsRefused)
{
    struct Case
    {
        const char* file;
        const char* plain;
        const char* replacement;
        const char* message;
    } cases[] = {
        {"levels/boot.json", R"("settingsFile": { "$ref": "global:settingsFile" },)", R"("settingsFile": { "$ref": "global:settingsFile" }, "levelFlies": [],)",
         "Brellix/levels/boot.json: objects[0].components[1].levelFlies: no field 'levelFlies' on SaveStore"},
        {"project.json", R"("targetTime": 45,)", R"("targetTme": 45,)", "Brellix/project.json: assets[0].targetTme: no field 'targetTme' on LevelProperties"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        fs::remove_all(Project());
        fs::copy(VX_GAME_SOURCE_DIR, Project(), fs::copy_options::recursive);
        Edit(c.file, c.plain, c.replacement);
        const ProcessRun built = Build();
        EXPECT_EQ(built.exitCode, 1);
        EXPECT_NE(built.output.find(c.message), std::string::npos) << built.output;
    }
}

// One session played by the game's own input script: the title, the menu to the level select,
// the first level's phone variant (a death in the pit behind the start, a pause, the course to
// the finish) and its results, then their Next button on to the second level, and from its
// pause menu's third button back to the main menu. The menu opens by a submit on the toggle the
// event system selects first, then is played by touches on its canvas buttons: it reaches the
// level only if each touch presses the button under it. Two runs play it the same way; the four
// score lines hold what the game's rules give for the run's time, deaths and collectables
// against level 1's targets, and level 1's save holds the record of that run.
TEST_F(GameDataProcessTest, ASessionPlaysTheFirstLevelFromTheTitleToItsResultsOnToTheSecondAndBackToTheMenu)
{
    const ProcessRun built = Build();
    ASSERT_EQ(built.exitCode, 0) << built.output;
    auto play = [&](const char* log) {
        fs::remove_all(root.Path() / "home"); // each run a first run
        const ProcessRun played = Spawn({VX_BRELLIX_PATH, "-bundle", Bundle().string(), "-batchmode", "-nographics", "-frames", "1450", "-input",
                                         (Project() / "input/session-level01.input").string()},
                                        root.Path() / log);
        EXPECT_EQ(played.exitCode, 0) << played.output;
        return played.output;
    };
    const std::string first = play("first.log");
    auto playLines = [](const std::string& output) {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            if (IsPlayLine(line))
                lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(FaultLines(first), "") << first;
    for (const char* scene : {"Boot", "MainMenu", "Level01Touch", "Level02"})
        EXPECT_NE(first.find(std::string("Input script: scene '") + scene + "' active"), std::string::npos) << scene << "\n"
                                                                                                            << first;
    EXPECT_LT(first.find("Input script: scene 'Level01Touch' active"), first.find("Input script: scene 'Level02' active"))
        << "the results' Next opened the second level\n"
        << first;
    const size_t secondLevel = first.find("Input script: scene 'Level02' active");
    EXPECT_NE(first.find("Input script: scene 'MainMenu' active", secondLevel), std::string::npos) << "the pause menu's Menu, two moves down from Resume\n"
                                                                                                   << first;

    const PlayedRun run = ExpectScoredAndRecorded(first, Project(), "level01", root.Path() / "level01.dump");
    EXPECT_EQ(run.deaths, 1) << "the pit behind the start";
    EXPECT_EQ(run.collected, 3);
    EXPECT_EQ(run.checkpoint, 3) << "each checkpoint, reached in order, stored by the manager";

    // The first level's start, its death, three checkpoints, three collectables and finish, then
    // the second level's start, on the same frames in a second run.
    const std::vector<std::string> lines = playLines(first);
    EXPECT_GE(lines.size(), 10u) << first;
    EXPECT_EQ(playLines(play("second.log")), lines);
}

std::string RefOf(const rapidjson::Value& value)
{
    return value.IsObject() && value.HasMember("$ref") && value["$ref"].IsString() ? value["$ref"].GetString() : "";
}

std::string ScriptOf(const rapidjson::Value& component)
{
    if (!component.HasMember("fields") || !component["fields"].HasMember("m_Script"))
        return "";
    const std::string ref = RefOf(component["fields"]["m_Script"]);
    return ref.rfind("script:", 0) == 0 ? ref.substr(7) : "";
}

// What a level scene holds that the data rules count, over its objects, their children and the
// files they include.
struct SceneCensus
{
    int collectables = 0;
    std::vector<std::string> faults;
    // The background the level's camera clears to: its setup's, which the shared camera takes
    // at awake, or else its own camera's.
    const rapidjson::Value* setupBackground = nullptr;
    const rapidjson::Value* cameraBackground = nullptr;
    std::vector<std::string> playerSprites;
    // For each collectable, what its collection switches on: the HUD's third display counts
    // them with one lit slot each.
    std::vector<std::string> collectedLights;
    int tapInputs = 0;
    // The included sources the pointers above may point into, kept while the census is read.
    std::vector<std::unique_ptr<rapidjson::Document>> included;
};

// The sprites drawn in a colour of their own: the player flat, the medals' faces.
const char* const kFlatSprites[] = {"global:playerSprite", "global:collectMedal", "global:timeMedal", "global:noDeathMedal", "global:lockedMedal"};
bool IsFlatSprite(const std::string& ref) { return std::find(std::begin(kFlatSprites), std::end(kFlatSprites), ref) != std::end(kFlatSprites); }

void Survey(const fs::path& project, const rapidjson::Value& objects, const std::string& where, SceneCensus& census)
{
    if (!objects.IsArray())
        return;
    for (rapidjson::SizeType i = 0; i < objects.Size(); ++i)
    {
        const rapidjson::Value& object = objects[i];
        const std::string name = where + "/" + (object.HasMember("name") ? object["name"].GetString() : std::to_string(i));
        if (object.HasMember("include"))
        {
            census.included.push_back(std::make_unique<rapidjson::Document>(ReadSource(project / object["include"].GetString())));
            const rapidjson::Document& included = *census.included.back();
            if (included.IsObject() && included.HasMember("objects"))
                Survey(project, included["objects"], name, census);
            continue;
        }
        const rapidjson::SizeType children = object.HasMember("children") && object["children"].IsArray() ? object["children"].Size() : 0;
        if (object.HasMember("components"))
            for (const rapidjson::Value& component : object["components"].GetArray())
            {
                const std::string script = ScriptOf(component);
                census.collectables += script == "Collectible";
                census.tapInputs += script == "ScreenTapInput";
                if (script == "Launcher" && children != 5)
                    census.faults.push_back(name + ": a Launcher with " + std::to_string(children) + " children");
                // The game's scenes hold the game's scripts only: a sample or probe has no place in them.
                if (script.rfind("Sample", 0) == 0)
                    census.faults.push_back(name + ": the sample script " + script);
                const std::string kind = component["class"].GetString();
                // A renderer with no material draws in the error colour.
                const bool drawsMaterials = kind == "MeshRenderer" || kind == "LineRenderer" || kind == "ParticleSystemRenderer" || kind == "TrailRenderer";
                if (drawsMaterials && (!component.HasMember("fields") || !component["fields"].HasMember("m_Materials") || component["fields"]["m_Materials"].Empty()))
                    census.faults.push_back(name + ": a " + kind + " with no material");
                if (!component.HasMember("fields"))
                    continue;
                const rapidjson::Value& fields = component["fields"];
                if (script == "Collectible")
                {
                    std::string lit;
                    if (fields.HasMember("onCollected") && fields["onCollected"].HasMember("calls"))
                        for (const rapidjson::Value& call : fields["onCollected"]["calls"].GetArray())
                            if (std::string(call["method"].GetString()) == "SetActive" && call.HasMember("argument") && call["argument"].IsBool() && call["argument"].GetBool())
                                lit += (lit.empty() ? "" : " ") + RefOf(call["target"]);
                    census.collectedLights.push_back(lit);
                }
                if (kind == "Camera" && fields.HasMember("m_BackGroundColor") && !census.cameraBackground)
                    census.cameraBackground = &fields["m_BackGroundColor"];
                if (script == "LevelSetup" && fields.HasMember("background"))
                {
                    census.setupBackground = &fields["background"];
                    if (RefOf(fields.HasMember("levelCamera") ? fields["levelCamera"] : fields) != "kitCamera")
                        census.faults.push_back(name + ": the setup's background is for no camera but the shared one");
                }
                // The player is drawn with its own sprite, and the flat sprites on nothing else
                // (the results panel hands the medals to its images).
                const std::string sprite = fields.HasMember("m_Sprite") ? RefOf(fields["m_Sprite"]) : "";
                const bool isPlayer = object.HasMember("fields") && object["fields"].HasMember("m_Tag") && object["fields"]["m_Tag"].GetInt() == 6;
                if (kind == "SpriteRenderer" && isPlayer)
                    census.playerSprites.push_back(sprite);
                else if (sprite == "global:playerSprite" || (IsFlatSprite(sprite) && sprite != "global:lockedMedal"))
                    census.faults.push_back(name + ": a " + kind + " draws " + sprite);
                if (fields.HasMember("particleSystems"))
                {
                    const rapidjson::SizeType counts = fields.HasMember("emitCounts") ? fields["emitCounts"].Size() : 0;
                    if (counts < fields["particleSystems"].Size())
                        census.faults.push_back(name + ": " + script + "'s emitCounts do not cover its particleSystems");
                }
                if (fields.HasMember("sideBands"))
                {
                    // The shapes' sides, by shape: triangle to octagon, then 20 and 60.
                    const int sidesOfShape[] = {3, 4, 5, 6, 7, 8, 20, 60};
                    const int shape = fields.HasMember("shape") ? fields["shape"].GetInt() : 0;
                    const int sides = shape >= 0 && shape < 8 ? sidesOfShape[shape] : 3;
                    const rapidjson::Value& bands = fields["sideBands"];
                    bool inRange = true;
                    for (const rapidjson::Value& band : bands.GetArray())
                        inRange = inRange && band.IsInt() && band.GetInt() >= 0 && band.GetInt() <= 7;
                    if (int(bands.Size()) < sides || !inRange)
                        census.faults.push_back(name + ": " + script + "'s sideBands do not cover its " + std::to_string(sides) + " sides with bands 0-7");
                }
            }
        if (children)
            Survey(project, object["children"], name, census);
    }
}

// A projectile's burst comes from a pool and goes back to it only when its object is switched
// off: the prefab carries a particle system that plays once and then does so (stop action 1).
// Without it every burst stays out and the pool grows by another clone for each hit.
void CheckBursts(const rapidjson::Value& scene, const std::string& where, SceneCensus& census)
{
    if (!scene.HasMember("assets"))
        return;
    std::map<std::string, const rapidjson::Value*> prefabs;
    for (const rapidjson::Value& asset : scene["assets"].GetArray())
        if (asset.HasMember("id") && std::string(asset["class"].GetString()) == "GameObject")
            prefabs[asset["id"].GetString()] = &asset;
    for (const auto& [id, prefab] : prefabs)
        for (const rapidjson::Value& component : (*prefab)["components"].GetArray())
        {
            if (ScriptOf(component) != "Projectile" || !component["fields"].HasMember("divurPrefab"))
                continue;
            const std::string burst = RefOf(component["fields"]["divurPrefab"]);
            bool returns = false;
            if (prefabs.count(burst))
                for (const rapidjson::Value& part : (*prefabs[burst])["components"].GetArray())
                {
                    const rapidjson::Value* fields = part.HasMember("fields") ? &part["fields"] : nullptr;
                    returns = returns || (std::string(part["class"].GetString()) == "ParticleSystem" && fields && fields->HasMember("stopAction") &&
                                          (*fields)["stopAction"].GetInt() == 1 && fields->HasMember("looping") && !(*fields)["looping"].GetBool());
                }
            if (!returns)
                census.faults.push_back(where + "/" + id + ": its burst " + burst + " never switches itself off");
        }
}

// The rules every level of the built Data keeps. The build itself refuses an event call that
// resolves to no method; the rest is read from the sources it was built from, level by level
// for each levels/levelNN.json the project holds.
TEST_F(GameDataProcessTest, EveryLevelTheDataHoldsKeepsTheGamesDataRules)
{
    const ProcessRun built = Build();
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const rapidjson::Document project = ReadSource(Project() / "project.json");
    const rapidjson::Document boot = ReadSource(Project() / "levels/boot.json");
    ASSERT_TRUE(project.IsObject() && boot.IsObject());
    std::map<std::string, const rapidjson::Value*> assets;
    for (const rapidjson::Value& asset : project["assets"].GetArray())
        if (asset.HasMember("id"))
            assets[asset["id"].GetString()] = &asset["fields"];
    std::set<std::string> buildScenes;
    for (const rapidjson::Value& manager : project["globalManagers"].GetArray())
        if (std::string(manager["class"].GetString()) == "BuildSettings")
            for (const rapidjson::Value& scene : manager["fields"]["scenes"].GetArray())
                buildScenes.insert(scene.GetString());
    const rapidjson::Value* store = nullptr;
    for (const rapidjson::Value& object : boot["objects"].GetArray())
        for (const rapidjson::Value& component : object["components"].GetArray())
            if (ScriptOf(component) == "SaveStore")
                store = &component["fields"];
    ASSERT_NE(store, nullptr);
    const rapidjson::Value& levels = (*store)["levels"];
    const rapidjson::Value& files = (*store)["levelFiles"];
    ASSERT_EQ(levels.Size(), 9u);
    ASSERT_EQ(files.Size(), 9u);
    int held = 0;
    for (rapidjson::SizeType i = 0; i < levels.Size(); ++i)
    {
        const std::string id = RefOf(levels[i]).substr(std::string("global:").size());
        SCOPED_TRACE(id);
        ASSERT_EQ(assets.count(id), 1u);
        const rapidjson::Value& level = *assets[id];
        EXPECT_EQ(RefOf(level["levelFile"]), RefOf(files[i]));
        // The levels chain in play order and the last names none.
        const std::string next = level.HasMember("nextLevel") ? RefOf(level["nextLevel"]) : "";
        EXPECT_EQ(next, i + 1 == levels.Size() ? "" : RefOf(levels[i + 1]));

        const fs::path source = Project() / "levels" / (id + ".json");
        if (!fs::exists(source))
            continue;
        ++held;
        EXPECT_EQ(buildScenes.count(std::string("Levels/") + level["sceneName"].GetString()), 1u);
        const rapidjson::Document scene = ReadSource(source);
        SceneCensus census;
        Survey(Project(), scene["objects"], id, census);
        CheckBursts(scene, id, census);
        EXPECT_EQ(level["targetCollectables"].GetInt(), census.collectables);
        EXPECT_EQ(census.faults, std::vector<std::string>{});
        // The level's own opaque background: red 16 for each level number, green 24, blue 48.
        const rapidjson::Value* background = census.setupBackground ? census.setupBackground : census.cameraBackground;
        ASSERT_NE(background, nullptr);
        const int expected[] = {16 * int(i + 1), 24, 48, 255};
        const char* channels[] = {"r", "g", "b", "a"};
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(std::lround((*background)[channels[c]].GetDouble() * 255.0), expected[c]) << channels[c];
        EXPECT_EQ(census.playerSprites, std::vector<std::string>{"global:playerSprite"});
        // Each collectable lights one slot of the count, and no two the same.
        const std::set<std::string> slots(census.collectedLights.begin(), census.collectedLights.end());
        EXPECT_EQ(slots.size(), census.collectedLights.size());
        for (const std::string& lit : census.collectedLights)
            EXPECT_TRUE(!lit.empty() && lit.find(' ') == std::string::npos) << "a collectable lights '" << lit << "'";
    }
    EXPECT_GE(held, 4);

    // The first level taps to jump only in the variant phones and tablets load, which is another
    // scene of the build.
    for (const auto& [file, taps] : {std::pair{"levels/level01.json", 0}, std::pair{"levels/level01-touch.json", 1}})
    {
        SceneCensus census;
        Survey(Project(), ReadSource(Project() / file)["objects"], file, census);
        EXPECT_EQ(census.tapInputs, taps) << file;
    }
    EXPECT_EQ(std::count(project["scenes"].Begin(), project["scenes"].End(), rapidjson::Value("levels/level01-touch.json")), 1);
}

// An axis-aligned rectangle in an object's own frame.
struct Rect2
{
    float left, bottom, right, top;
    bool Covers(const Rect2& other, float slack) const
    {
        return left <= other.left + slack && bottom <= other.bottom + slack && right >= other.right - slack && top >= other.top - slack;
    }
};

float Number(const rapidjson::Value& fields, const char* key, const char* axis, float fallback)
{
    return fields.HasMember(key) && fields[key].HasMember(axis) ? fields[key][axis].GetFloat() : fallback;
}

// What the player can touch: every solid collider, and the triggers that do something to it
// when touched (kill it, finish the level, carry it elsewhere, count, throw or hold it). The
// zones that only switch music, gravity or the course's parts are not there to be seen.
bool IsTouchable(const rapidjson::Value& object, const rapidjson::Value& collider)
{
    const rapidjson::Value& fields = collider["fields"];
    if (!fields.HasMember("m_IsTrigger") || !fields["m_IsTrigger"].GetBool())
        return true;
    static const std::set<std::string> seen = {"KillOperation", "Portal", "Checkpoint", "Collectible", "RopeSwing", "SpringPad", "BouncePad", "DashPad", "PulseHazardLine", "Projectile"};
    for (const rapidjson::Value& component : object["components"].GetArray())
    {
        const std::string script = ScriptOf(component);
        if (seen.count(script))
            return true;
        if (script == "ZoneTrigger" && component["fields"].HasMember("onEnter"))
            for (const rapidjson::Value& call : component["fields"]["onEnter"]["calls"].GetArray())
                if (std::string(call["method"].GetString()) == "Kill" || std::string(call["method"].GetString()) == "FinishLevel")
                    return true;
    }
    return false;
}

// The rectangles an object's renderers and its children's cover in the object's frame (the
// children's positions and scales taken, rotations not: no course piece starts turned). A
// sprite counts only drawn sliced, its size given; a mesh is the built-in unit cube.
void RendererRects(const rapidjson::Value& object, float x, float y, float sx, float sy, std::vector<Rect2>& rects)
{
    for (const rapidjson::Value& component : object["components"].GetArray())
    {
        const std::string kind = component["class"].GetString();
        static const rapidjson::Value none(rapidjson::kObjectType);
        const rapidjson::Value& fields = component.HasMember("fields") ? component["fields"] : none;
        if (kind == "SpriteRenderer" && fields.HasMember("m_Sprite") && fields.HasMember("m_DrawMode") && fields["m_DrawMode"].GetInt() != 0)
        {
            const float w = Number(fields, "m_Size", "x", 1) * std::abs(sx) / 2, h = Number(fields, "m_Size", "y", 1) * std::abs(sy) / 2;
            rects.push_back({x - w, y - h, x + w, y + h});
        }
        else if (kind == "MeshRenderer")
            rects.push_back({x - std::abs(sx) / 2, y - std::abs(sy) / 2, x + std::abs(sx) / 2, y + std::abs(sy) / 2});
        else if (kind == "LineRenderer" && fields.HasMember("m_Positions") && !fields["m_Positions"].Empty())
        {
            const float half = (fields.HasMember("m_Parameters") && fields["m_Parameters"].HasMember("widthMultiplier") ? fields["m_Parameters"]["widthMultiplier"].GetFloat() : 1) / 2;
            Rect2 line{1e9f, 1e9f, -1e9f, -1e9f};
            for (const rapidjson::Value& point : fields["m_Positions"].GetArray())
            {
                const float px = x + point["x"].GetFloat() * sx, py = y + point["y"].GetFloat() * sy;
                line = {std::min(line.left, px - half), std::min(line.bottom, py - half), std::max(line.right, px + half), std::max(line.top, py + half)};
            }
            rects.push_back(line);
        }
    }
    if (!object.HasMember("children"))
        return;
    for (const rapidjson::Value& child : object["children"].GetArray())
    {
        if (!child.HasMember("components"))
            continue;
        float cx = 0, cy = 0, csx = 1, csy = 1;
        for (const rapidjson::Value& component : child["components"].GetArray())
            if (std::string(component["class"].GetString()) == "Transform" && component.HasMember("fields"))
            {
                const rapidjson::Value& fields = component["fields"];
                cx = Number(fields, "m_LocalPosition", "x", 0), cy = Number(fields, "m_LocalPosition", "y", 0);
                csx = Number(fields, "m_LocalScale", "x", 1), csy = Number(fields, "m_LocalScale", "y", 1);
            }
        RendererRects(child, x + cx * sx, y + cy * sy, sx * csx, sy * csy, rects);
    }
}

// The touchable colliders of the objects (their children, the files they include) that no
// renderer of their object or its children covers, as "PATH: CLASS".
void UndrawnColliders(const fs::path& project, const rapidjson::Value& objects, const std::string& where, std::vector<std::string>& undrawn)
{
    for (const rapidjson::Value& object : objects.GetArray())
    {
        if (object.HasMember("include"))
        {
            const rapidjson::Document included = ReadSource(project / object["include"].GetString());
            UndrawnColliders(project, included["objects"], where + "/" + object["include"].GetString(), undrawn);
            continue;
        }
        // The player is what touches; it has a look of its own.
        const bool isPlayer = object.HasMember("fields") && object["fields"].HasMember("m_Tag") && object["fields"]["m_Tag"].GetInt() == 6;
        if (!object.HasMember("components") || isPlayer)
            continue;
        const std::string name = where + "/" + (object.HasMember("name") ? object["name"].GetString() : "?");
        std::vector<Rect2> drawn;
        RendererRects(object, 0, 0, 1, 1, drawn);
        for (const rapidjson::Value& collider : object["components"].GetArray())
        {
            const std::string kind = collider["class"].GetString();
            if (kind.size() < 10 || kind.compare(kind.size() - 10, 10, "Collider2D") != 0 || !IsTouchable(object, collider))
                continue;
            const rapidjson::Value& fields = collider["fields"];
            const float x = Number(fields, "m_Offset", "x", 0), y = Number(fields, "m_Offset", "y", 0);
            Rect2 bounds{x, y, x, y};
            if (kind == "CircleCollider2D")
            {
                const float r = fields["m_Radius"].GetFloat();
                bounds = {x - r, y - r, x + r, y + r};
            }
            else if (kind == "BoxCollider2D")
            {
                const float w = Number(fields, "m_Size", "x", 1) / 2, h = Number(fields, "m_Size", "y", 1) / 2;
                bounds = {x - w, y - h, x + w, y + h};
            }
            else // an edge follows the line that draws it, which the line's own check covers
                continue;
            // A tenth of a unit short at a side is the gap a bar row leaves between its bars.
            if (std::none_of(drawn.begin(), drawn.end(), [&](const Rect2& rect) { return rect.Covers(bounds, 0.1f); }))
                undrawn.push_back(name + ": " + kind);
        }
        if (object.HasMember("children"))
            UndrawnColliders(project, object["children"], name, undrawn);
    }
}

// A level's box and circle colliders where they start, in the world: their objects' names and
// layers, whether they are triggers, and whether their objects kill (a kill box or a hazard
// line). The clones' templates parked out of sight (50 units down) are left out.
struct CourseCollider
{
    Rect2 rect;
    std::string name;
    int layer;
    bool trigger, kills;
};
void CourseColliders(const fs::path& project, const rapidjson::Value& objects, float x, float y, float sx, float sy, std::vector<CourseCollider>& out)
{
    for (const rapidjson::Value& object : objects.GetArray())
    {
        if (object.HasMember("include"))
        {
            const rapidjson::Document included = ReadSource(project / object["include"].GetString());
            CourseColliders(project, included["objects"], x, y, sx, sy, out);
            continue;
        }
        if (!object.HasMember("components"))
            continue;
        const std::string name = object.HasMember("name") ? object["name"].GetString() : "";
        const int layer = object.HasMember("fields") && object["fields"].HasMember("m_Layer") ? object["fields"]["m_Layer"].GetInt() : 0;
        float ox = x, oy = y, osx = sx, osy = sy;
        bool kills = false;
        for (const rapidjson::Value& component : object["components"].GetArray())
        {
            if (std::string(component["class"].GetString()) == "Transform" && component.HasMember("fields"))
            {
                const rapidjson::Value& fields = component["fields"];
                ox = x + Number(fields, "m_LocalPosition", "x", 0) * sx, oy = y + Number(fields, "m_LocalPosition", "y", 0) * sy;
                osx = sx * Number(fields, "m_LocalScale", "x", 1), osy = sy * Number(fields, "m_LocalScale", "y", 1);
            }
            kills = kills || ScriptOf(component) == "KillOperation" || ScriptOf(component) == "PulseHazardLine";
        }
        if (oy <= -40)
            continue;
        for (const rapidjson::Value& collider : object["components"].GetArray())
        {
            const std::string kind = collider["class"].GetString();
            if (kind != "BoxCollider2D" && kind != "CircleCollider2D")
                continue;
            const rapidjson::Value& fields = collider["fields"];
            const float cx = ox + Number(fields, "m_Offset", "x", 0) * osx, cy = oy + Number(fields, "m_Offset", "y", 0) * osy;
            const float w = (kind == "BoxCollider2D" ? Number(fields, "m_Size", "x", 1) : 2 * fields["m_Radius"].GetFloat()) * std::abs(osx) / 2;
            const float h = (kind == "BoxCollider2D" ? Number(fields, "m_Size", "y", 1) : 2 * fields["m_Radius"].GetFloat()) * std::abs(osy) / 2;
            const bool trigger = fields.HasMember("m_IsTrigger") && fields["m_IsTrigger"].GetBool();
            out.push_back({{cx - w, cy - h, cx + w, cy + h}, name, layer, trigger, kills});
        }
        if (object.HasMember("children"))
            CourseColliders(project, object["children"], ox, oy, osx, osy, out);
    }
}

// The box that encloses a level's colliders but the kill boxes that bound it, named Fall.
Rect2 CourseBox(const std::vector<CourseCollider>& colliders)
{
    Rect2 box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const CourseCollider& c : colliders)
        if (c.name.rfind("Fall", 0) != 0)
            box = {std::min(box.left, c.rect.left), std::min(box.bottom, c.rect.bottom), std::max(box.right, c.rect.right), std::max(box.top, c.rect.top)};
    return box;
}

// Everything a player stands on, runs into or is killed by in every level is drawn where its
// collider is, by its object or a child of it, the clones' templates included.
TEST_F(GameDataProcessTest, EveryLevelDrawsWhatThePlayerCanTouch)
{
    std::vector<std::string> levels;
    for (int level = 1; level <= 9; ++level)
        levels.push_back("levels/level0" + std::to_string(level) + ".json");
    levels.push_back("levels/level01-touch.json");
    for (const std::string& level : levels)
    {
        const rapidjson::Document scene = ReadSource(Project() / level);
        std::vector<std::string> undrawn;
        UndrawnColliders(Project(), scene["objects"], level, undrawn);
        if (scene.HasMember("assets"))
            for (const rapidjson::Value& asset : scene["assets"].GetArray())
                if (std::string(asset["class"].GetString()) == "GameObject")
                {
                    rapidjson::Value one(rapidjson::kArrayType);
                    rapidjson::Document copy;
                    one.PushBack(rapidjson::Value(asset, copy.GetAllocator()), copy.GetAllocator());
                    UndrawnColliders(Project(), one, level + "/assets", undrawn);
                }
        EXPECT_EQ(undrawn, std::vector<std::string>{}) << level;
    }

    // The check finds a collider drawn nowhere, and one drawn smaller than it is.
    const char* fixture = R"({ "objects": [
        { "name": "Bare", "components": [ { "class": "Transform" }, { "class": "BoxCollider2D", "fields": { "m_Size": { "x": 4, "y": 1 } } } ] },
        { "name": "Short", "components": [ { "class": "Transform" }, { "class": "BoxCollider2D", "fields": { "m_Size": { "x": 4, "y": 1 } } },
            { "class": "SpriteRenderer", "fields": { "m_Sprite": { "$ref": "global:groundLook" }, "m_DrawMode": 1, "m_Size": { "x": 3, "y": 1 } } } ] },
        { "name": "Zone", "components": [ { "class": "Transform" }, { "class": "BoxCollider2D", "fields": { "m_IsTrigger": true, "m_Size": { "x": 1, "y": 8 } } } ] },
        { "name": "Held", "components": [ { "class": "Transform" }, { "class": "CircleCollider2D", "fields": { "m_IsTrigger": true, "m_Radius": 1 } },
            { "class": "MonoBehaviour", "fields": { "m_Script": { "$ref": "script:RopeSwing" } } } ],
          "children": [ { "name": "Look", "components": [ { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0.5, "y": 0 }, "m_LocalScale": { "x": 2, "y": 2 } } },
            { "class": "MeshRenderer" } ] } ] } ] })";
    rapidjson::Document small;
    small.Parse(fixture);
    ASSERT_FALSE(small.HasParseError());
    std::vector<std::string> undrawn;
    UndrawnColliders(Project(), small["objects"], "fixture", undrawn);
    EXPECT_EQ(undrawn, (std::vector<std::string>{"fixture/Bare: BoxCollider2D", "fixture/Short: BoxCollider2D", "fixture/Held: CircleCollider2D"}));
}

// The first object of the tree with the id, or null.
const rapidjson::Value* ObjectWithId(const rapidjson::Value& objects, const std::string& id)
{
    for (const rapidjson::Value& object : objects.GetArray())
    {
        if (object.HasMember("id") && object["id"].GetString() == id)
            return &object;
        if (object.HasMember("children"))
            if (const rapidjson::Value* found = ObjectWithId(object["children"], id))
                return found;
    }
    return nullptr;
}

// The bars a bar row sinks leave the physics at once and fade to clear: the material their line
// draws with blends, so the fade takes them out of sight (an opaque shader ignores the alpha and
// left each sunk bar drawn under the row).
TEST_F(GameDataProcessTest, TheBarRowsSunkBarsFadeOutOfSight)
{
    const rapidjson::Document builtin = ReadSource(Project() / "builtin.json");
    int rows = 0;
    for (int level = 1; level <= 9; ++level)
    {
        const std::string file = "levels/level0" + std::to_string(level) + ".json";
        const rapidjson::Document scene = ReadSource(Project() / file);
        std::vector<std::string> prefabs;
        std::function<void(const rapidjson::Value&)> find = [&](const rapidjson::Value& objects) {
            for (const rapidjson::Value& object : objects.GetArray())
            {
                if (object.HasMember("components"))
                    for (const rapidjson::Value& component : object["components"].GetArray())
                        if (ScriptOf(component) == "PulseBarRow")
                            prefabs.push_back(RefOf(component["fields"]["barPrefab"]));
                if (object.HasMember("children"))
                    find(object["children"]);
            }
        };
        find(scene["objects"]);
        for (const std::string& prefab : prefabs)
        {
            SCOPED_TRACE(file + " " + prefab);
            ++rows;
            const rapidjson::Value* bar = ObjectWithId(scene["objects"], prefab);
            ASSERT_NE(bar, nullptr);
            std::string material;
            for (const rapidjson::Value& component : (*bar)["components"].GetArray())
                if (std::string(component["class"].GetString()) == "LineRenderer")
                    material = RefOf(component["fields"]["m_Materials"][0]);
            auto asset = [](const rapidjson::Value& document, const std::string& id) -> const rapidjson::Value* {
                for (const rapidjson::Value& entry : document["assets"].GetArray())
                    if (entry.HasMember("id") && entry["id"].GetString() == id)
                        return &entry["fields"];
                return nullptr;
            };
            const rapidjson::Value* fields = asset(scene, material);
            ASSERT_NE(fields, nullptr) << material;
            const std::string shader = RefOf((*fields)["m_Shader"]);
            const bool isBuiltin = shader.rfind("builtin:", 0) == 0;
            const rapidjson::Value* shaderFields = isBuiltin ? asset(builtin, shader.substr(8)) : asset(scene, shader);
            ASSERT_NE(shaderFields, nullptr) << shader;
            const rapidjson::Document description = ReadSource(Project() / (*shaderFields)["description"].GetString());
            const rapidjson::Value& pass = description["subShaders"][0]["passes"][0];
            EXPECT_TRUE(pass.HasMember("state") && pass["state"].HasMember("blend")) << shader << " draws opaque";
        }
    }
    EXPECT_GE(rows, 4);
}

// The keys a listener sounds, and the sound each plays: "KEY SOUND" per entry, in order.
std::vector<std::string> KeySounds(const rapidjson::Value& objects, const std::string& name)
{
    std::vector<std::string> sounds;
    for (const rapidjson::Value& object : objects.GetArray())
    {
        if (object.HasMember("children"))
        {
            std::vector<std::string> below = KeySounds(object["children"], name);
            sounds.insert(sounds.end(), below.begin(), below.end());
        }
        if (!object.HasMember("name") || object["name"].GetString() != name || !object.HasMember("components"))
            continue;
        for (const rapidjson::Value& component : object["components"].GetArray())
            if (ScriptOf(component) == "KeyEventListener")
                for (const rapidjson::Value& entry : component["fields"]["entries"].GetArray())
                    for (const rapidjson::Value& call : entry["onPress"]["m_SerializedCalls"]["m_Entries"].GetArray())
                        sounds.push_back(std::to_string(entry["key"].GetInt()) + " " + call["m_StoredArgument"]["m_StringValue"].GetString());
    }
    return sounds;
}

// The levels' pause panel sounds its moves and its step back as the menu does, from a listener
// inside the panel, so it is heard only while the panel shows.
TEST_F(GameDataProcessTest, ThePausePanelSoundsItsMovesAndBackAsTheMenuDoes)
{
    const rapidjson::Document menu = ReadSource(Project() / "levels/menu.json"), kit = ReadSource(Project() / "levels/level-kit.json");
    const std::vector<std::string> menuSounds = KeySounds(menu["objects"], "MenuSounds");
    ASSERT_FALSE(menuSounds.empty());
    EXPECT_EQ(KeySounds(kit["objects"], "PauseSounds"), menuSounds);
    const rapidjson::Value* panel = nullptr;
    std::vector<const rapidjson::Value*> open = {&kit["objects"]};
    while (!open.empty() && !panel)
    {
        const rapidjson::Value* list = open.back();
        open.pop_back();
        for (const rapidjson::Value& object : list->GetArray())
        {
            if (object.HasMember("id") && std::string(object["id"].GetString()) == "kitPausePanel")
                panel = &object;
            if (object.HasMember("children"))
                open.push_back(&object["children"]);
        }
    }
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(KeySounds((*panel)["children"], "PauseSounds"), menuSounds) << "the listener sits inside the pause panel";
    EXPECT_EQ(KeySounds(kit["objects"], "ResultsSounds"), menuSounds);
}

// Whatever the menu draws moves with a panel or an element of its own: every graphic laid
// straight on the canvas is an element with somewhere to go, or a template waiting off the
// canvas for a selector to copy.
TEST_F(GameDataProcessTest, TheMenusPanelsHoldWhatTheyShow)
{
    const rapidjson::Document menu = ReadSource(Project() / "levels/menu.json");
    const rapidjson::Value* canvas = nullptr;
    for (const rapidjson::Value& object : menu["objects"].GetArray())
        if (object.HasMember("id") && std::string(object["id"].GetString()) == "canvas")
            canvas = &object;
    ASSERT_NE(canvas, nullptr);
    // Half a 16:9 view's width in the canvas's units (its height fits the view's).
    const double kWideViewHalfWidth = 667.0 * 16 / 9 / 2;
    int graphics = 0;
    for (const rapidjson::Value& object : (*canvas)["children"].GetArray())
    {
        bool drawn = false, moves = false;
        const rapidjson::Value* rect = nullptr;
        for (const rapidjson::Value& component : object["components"].GetArray())
        {
            const std::string script = ScriptOf(component);
            drawn |= script == "Image" || script == "Text";
            moves |= script == "MainMenu" && component["fields"].HasMember("targets") && !component["fields"]["targets"].Empty();
            if (std::string(component["class"].GetString()) == "RectTransform")
                rect = &component;
        }
        if (!drawn || moves)
            continue;
        ++graphics;
        ASSERT_NE(rect, nullptr) << object["name"].GetString();
        const rapidjson::Value& fields = (*rect)["fields"];
        const double x = fields["m_AnchoredPosition"]["x"].GetDouble(), halfWidth = fields["m_SizeDelta"]["x"].GetDouble() / 2;
        EXPECT_GT(std::abs(x) - halfWidth, kWideViewHalfWidth) << object["name"].GetString() << " is drawn on the canvas outside any panel";
    }
    EXPECT_EQ(graphics, 2) << "the language and resolution templates";
}

// The results sound their moves once revealed, and not before: the first level played to its
// finish twice, the second time with arrows pressed between the finish and the reveal (four
// seconds on) and after it. The two mixes are the same up to the first arrow after the reveal,
// and differ from its frame on by the move's effect, heard over the music as the mix plays it
// then (dipped under the effect): the arrows played again with the effects unheard.
TEST_F(GameDataProcessTest, TheResultsSoundTheirMovesOnceRevealed)
{
    BootInto("Level01Touch");
    const ProcessRun built = Build();
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const std::string script = shelltest::ReadText(Project() / "input/level01.input");
    auto play = [&](const std::string& name, const std::string& text, int frames, const fs::path& bundle) {
        std::ofstream(root.Path() / (name + ".input")) << text;
        fs::remove_all(root.Path() / "home");
        const ProcessRun run = Spawn({VX_BRELLIX_PATH, "-bundle", bundle.string(), "-batchmode", "-nographics", "-frames", std::to_string(frames), "-input",
                                      (root.Path() / (name + ".input")).string(), "-audio-out", (root.Path() / (name + ".wav")).string()},
                                     root.Path() / (name + ".log"));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    };
    const int frames = 1150 + kBootFrames + 300;
    const std::string quiet = play("quiet", script, frames, Bundle());
    std::smatch active, finished;
    ASSERT_TRUE(std::regex_search(quiet, active, std::regex(R"(scene 'Level01Touch' active at frame (\d+))"))) << quiet;
    ASSERT_TRUE(std::regex_search(quiet, finished, std::regex(std::string(kFinishedPrefix) + R"((\d+))"))) << quiet;
    const int activation = std::stoi(active[1]), finish = std::stoi(finished[1]), reveal = finish + 4 * 30;
    ASSERT_LT(reveal + 100, frames);
    const int early = finish + 30, move = reveal + 30, back = reveal + 60;
    std::string keys = script;
    for (const auto& [frame, key] : {std::pair{early, "down"}, std::pair{move, "down"}, std::pair{back, "up"}})
        keys += "+" + std::to_string(frame - activation) + " key " + key + "\n";
    play("keys", keys, frames, Bundle());
    const fs::path unheard = root.Path() / "unheard";
    const std::string project = WithTheEffectsUnheard(shelltest::ReadText(Project() / "project.json"));
    std::ofstream(Project() / "project.json", std::ios::trunc) << project;
    const ProcessRun rebuilt = Spawn({VX_VXDATA_PATH, "--quiet", Project().string(), (unheard / "Data").string()}, root.Path() / "vxdata-unheard.log");
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.output;
    play("music", keys, frames, unheard);

    const std::vector<float> without = shelltest::WavLeftChannel(root.Path() / "quiet.wav"), with = shelltest::WavLeftChannel(root.Path() / "keys.wav"),
                             music = shelltest::WavLeftChannel(root.Path() / "music.wav");
    ASSERT_EQ(with.size(), without.size());
    ASSERT_EQ(music.size(), with.size());
    const size_t perFrame = 48000 / 30;
    ASSERT_GT(with.size(), size_t(back + 30) * perFrame);
    size_t first = 0;
    while (first < with.size() && with[first] == without[first])
        ++first;
    ASSERT_LT(first, with.size()) << "the arrows on the revealed results are heard";
    // The WAV's frames run two ahead of the count the script and the log use (measured here: the
    // move is heard from frame move - 2); a frame either way is allowed.
    EXPECT_GE(first, size_t(move - 3) * perFrame) << "nothing sounds before the reveal; the first difference is at frame " << first / perFrame;
    EXPECT_LT(first, size_t(move + 1) * perFrame) << "the move sounds as its key goes down; the first difference is at frame " << first / perFrame;
    double mixed = 0.0, alone = 0.0;
    for (size_t i = first; i < first + perFrame * 3; ++i)
    {
        mixed += double(with[i]) * with[i];
        alone += double(music[i]) * music[i];
    }
    EXPECT_GE(10.0 * std::log10(mixed / std::max(alone, 1e-12)), 3.0) << "dB of the move's effect over the music as mixed";
}

// The player is drawn in one flat colour, and each medal's face (a disc, or the ring of the medal
// not won) in one, that is theirs alone: no other of the project's sprites has a pixel of it.
TEST_F(GameDataProcessTest, ThePlayerAndTheMedalsHaveColoursNoOtherSpriteUses)
{
    const rapidjson::Document project = ReadSource(Project() / "project.json");
    ASSERT_TRUE(project.IsObject());
    std::map<std::string, std::string> images; // texture -> image file
    for (const rapidjson::Value& asset : project["assets"].GetArray())
        if (std::string(asset["class"].GetString()) == "Texture2D" && asset["fields"].HasMember("image"))
            images["global:" + std::string(asset["id"].GetString())] = asset["fields"]["image"].GetString();
    std::map<std::string, std::map<uint32_t, int>> colours; // sprite -> the colours of its pixels, counted
    for (const rapidjson::Value& asset : project["assets"].GetArray())
    {
        if (std::string(asset["class"].GetString()) != "Sprite")
            continue;
        const rapidjson::Value& fields = asset["fields"];
        const std::string texture = RefOf(fields["texture"]);
        ASSERT_EQ(images.count(texture), 1u) << texture;
        const shelltest::DecodedPng image = shelltest::DecodePng(Project() / images[texture]);
        ASSERT_GT(image.width, 0u) << images[texture];
        const rapidjson::Value& rect = fields["rect"];
        std::map<uint32_t, int>& seen = colours["global:" + std::string(asset["id"].GetString())];
        for (int y = rect[1].GetInt(); y < rect[1].GetInt() + rect[3].GetInt(); ++y)
            for (int x = rect[0].GetInt(); x < rect[0].GetInt() + rect[2].GetInt(); ++x)
            {
                const uint8_t* p = &image.rgba[(size_t(y) * image.width + size_t(x)) * 4];
                ++seen[uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]];
            }
    }
    EXPECT_EQ(colours["global:playerSprite"].size(), 1u) << "the player is flat";
    for (const char* flat : kFlatSprites)
    {
        SCOPED_TRACE(flat);
        // Its colour: the opaque one most of its pixels have.
        uint32_t colour = 0;
        int most = 0;
        for (const auto& [c, count] : colours[flat])
            if ((c & 0xff) == 0xff && count > most)
            {
                colour = c;
                most = count;
            }
        ASSERT_GT(most, 0) << "nothing opaque";
        for (const auto& [sprite, others] : colours)
            EXPECT_TRUE(sprite == flat || others.count(colour) == 0) << sprite;
    }
}

// A level booted into (the boot hands over to it a second in instead of waiting on its
// title, loading it as the menus do) and played by its input script, `input/<level>.input`. Adding a level to the harness
// is its input file and a row here, with the score lines its run is expected to give: the
// hazards are timed by the music as our synthesizer, mixer and analyser give it, so a pulse
// moved anywhere in that chain changes them.
// What a run logs of the level from the scene's activation on: what the player did, each on
// its frame counted from the activation, and the results' lines.
// The script with its last pause held `extra` frames longer: the stamps from the return that
// resumes it to the end of its scene's block move on by that much.
std::string WithLongerPause(const std::string& script, int extra)
{
    std::vector<std::string> lines;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    size_t resume = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].size() > 11 && lines[i].compare(lines[i].size() - 11, 11, " key escape") == 0)
            for (size_t j = i + 1; j < lines.size(); ++j)
                if (lines[j].size() > 11 && lines[j].compare(lines[j].size() - 11, 11, " key return") == 0)
                {
                    resume = j;
                    break;
                }
    std::string out;
    const std::regex stamp(R"(\+(\d+)( .*))");
    bool moving = false;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        moving = (moving || i == resume) && lines[i].rfind("wait scene", 0) != 0;
        std::smatch m;
        out += moving && std::regex_match(lines[i], m, stamp) ? "+" + std::to_string(std::stoi(m[1]) + extra) + m[2].str() : lines[i];
        out += "\n";
    }
    return out;
}

std::vector<std::string> LinesFromActivation(const std::string& output, const std::string& scene)
{
    std::vector<std::string> lines;
    const std::string activeLine = "Input script: scene '" + scene + "' active at frame ";
    const size_t active = output.find(activeLine);
    if (active == std::string::npos)
        return lines;
    const int base = std::stoi(output.substr(active + activeLine.size()));
    const std::regex frame(R"(on frame (\d+))");
    std::istringstream in(output.substr(active));
    for (std::string line; std::getline(in, line);)
    {
        std::smatch m;
        if (IsPlayLine(line) && std::regex_search(line, m, frame))
            lines.push_back(m.prefix().str() + "on level frame " + std::to_string(std::stoi(m[1]) - base) + m.suffix().str());
        else if (line.find(" score: ") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

struct LevelScript
{
    const char* level;
    const char* scene;
    int frames;
    std::vector<std::string> scores;
    // A second script of the level, `input/<level>-<variant>.input`, when not null.
    const char* variant = nullptr;
    // Frames the script keeps the game paused; the level's clock must not count them.
    int pausedFrames = 0;
    // The level's clock also stops otherwise (level 5's while its launcher carries the player),
    // for frames the run does not log: then it counts at most the frames not paused.
    bool clockHeld = false;
    // The starts of play lines the run logs in this order (what the player must have done).
    std::vector<std::string> logged = {};
};
std::string ScriptName(const LevelScript& row) { return row.variant ? std::string(row.level) + "-" + row.variant : row.level; }
const LevelScript kLevelScripts[] = {
    // A death in the pit behind the start, a pause, the three collectables, 26 whole seconds.
    {"level01", "Level01Touch", 1150, {"Collect score: 1499", "Death score: 800", "Time score: 2474", "Total score: 4773"}, nullptr, 30},
    // The same, two seconds slower from the course on: 28 whole seconds.
    {"level01", "Level01Touch", 1210, {"Collect score: 1499", "Death score: 800", "Time score: 2472", "Total score: 4771"}, "slow", 30},
    // The three collectables, no death, 25 whole seconds.
    {"level02", "Level02", 1200, {"Collect score: 1499", "Death score: 1500", "Time score: 2475", "Total score: 5474"}},
    // The three collectables, no death, 22 whole seconds with waits at the door and the ceiling's gate.
    {"level03", "Level03", 1000, {"Collect score: 1499", "Death score: 1500", "Time score: 2478", "Total score: 5477"}},
    // The three collectables, no death, 17 whole seconds: the gates passed while off, the bridge
    // ahead of the lead and the pad found armed.
    {"level04", "Level04", 900, {"Collect score: 1499", "Death score: 1500", "Time score: 2483", "Total score: 5482"}},
    // The three collectables, no death, 29 whole seconds with the clock stopped on the launcher;
    // the ledge's slab and stretched bridge carry the player over its two cuts.
    {"level05", "Level05", 1350, {"Collect score: 1499", "Death score: 1500", "Time score: 2471", "Total score: 5470"}},
    // The three collectables, no death, 18 whole seconds with the clock stopped on the launcher.
    {"level06", "Level06", 1150, {"Collect score: 1499", "Death score: 1500", "Time score: 2482", "Total score: 5481"}},
    // The three collectables, no death, 17 whole seconds.
    {"level07", "Level07", 800, {"Collect score: 1499", "Death score: 1500", "Time score: 2483", "Total score: 5482"}},
    // The three collectables, no death, 28 whole seconds: the riders, the bar row, the rope swung
    // in flipped gravity.
    {"level08", "Level08", 1000, {"Collect score: 1499", "Death score: 1500", "Time score: 2472", "Total score: 5471"}},
    // The three collectables, no death, 80 whole seconds with the clock stopped on the launcher:
    // the door and the ceiling's gate passed open, the pad found armed on the first jump, the rope
    // caught and left, a rider waited for, the bar bridge crossed ahead of the bass and the hazard
    // gates passed while off; then over the gap the tap jumps (no key jumps there), the next
    // pit on the stepping platform and the rope under the second ceiling in the flipped gravity
    // to the last checkpoint, the collectables and checkpoints taken in order.
    {"level09", "Level09", 2800, {"Collect score: 1499", "Death score: 1500", "Time score: 2420", "Total score: 5419"}, nullptr, 0, false, {"Collected 1 on frame ", "Checkpoint 1 on frame ", "Checkpoint 2 on frame ", "Collected 2 on frame ", "Checkpoint 3 on frame ", "Collected 3 on frame ", "Checkpoint 4 on frame "}},
    // Restarted from the pause menu, then a death in the pit behind the start and ten seconds
    // paused; the three collectables, 31 whole seconds.
    {"level02", "Level02", 1750, {"Collect score: 1499", "Death score: 800", "Time score: 2469", "Total score: 4768"}, "rough", 300},
    // Restarted from the pause menu once the launcher has thrown the player, then a death past
    // the ledge's checkpoint (a jump over the launcher into its pit) and ten seconds paused past
    // the launcher; the three collectables, 35 whole seconds. The log has the launcher's checkpoint
    // before the restart, then the ledge's, the death and the launcher's again.
    {"level05", "Level05", 3100, {"Collect score: 1499", "Death score: 800", "Time score: 2465", "Total score: 4764"}, "rough", 300, true, {"Checkpoint 4 on frame ", "Level started on frame ", "Checkpoint 3 on frame ", "Death 1 on frame ", "Checkpoint 4 on frame "}},
};

class LevelScriptTest : public GameDataProcessTest, public testing::WithParamInterface<LevelScript>
{
};

// The run ends at the level's finish (the results' score lines are shown only there) with the
// score the game's rules give for it, and the level's save holds the record.
TEST_P(LevelScriptTest, FinishesTheLevelWithTheScoreOfItsRun)
{
    const LevelScript& row = GetParam();
    BootInto(row.scene);
    const ProcessRun built = Build();
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const std::string output = PlayScript(ScriptName(row) + ".input", row.frames + kBootFrames, "player.log");
    EXPECT_NE(output.find(std::string("Input script: scene '") + row.scene + "' active"), std::string::npos) << output;
    std::vector<std::string> scores;
    for (const char* label : {Brellix::Game::kCollectScoreLabel, Brellix::Game::kDeathScoreLabel, Brellix::Game::kTimeScoreLabel, Brellix::Game::kTotalScoreLabel})
        scores.push_back(label + LineAfter(output, label));
    EXPECT_EQ(scores, row.scores) << output;
    size_t from = 0;
    for (const std::string& line : row.logged)
    {
        from = output.find("\n" + line, from);
        ASSERT_NE(from, std::string::npos) << line << " in:\n"
                                           << output;
        from += line.size();
    }
    const PlayedRun run = ExpectScoredAndRecorded(output, Project(), row.level, root.Path() / "record.dump");

    // Booted 36 frames later, where the frames fall elsewhere against the mixer's blocks, the
    // level plays the same from its activation on: its music starts as many samples after it.
    Edit("levels/boot.json", LoaderOf(row.scene, kBootDelay), LoaderOf(row.scene, "2.2"));
    ASSERT_EQ(Build().exitCode, 0);
    const std::string later = PlayScript(ScriptName(row) + ".input", row.frames + kBootFrames, "later.log");
    std::vector<std::string> first = LinesFromActivation(output, row.scene), second = LinesFromActivation(later, row.scene);
    ASSERT_FALSE(second.empty()) << later;
    // The earlier start plays more frames past the finish.
    const size_t common = std::min(first.size(), second.size());
    first.resize(common);
    second.resize(common);
    EXPECT_EQ(second, first);
    EXPECT_EQ(LineAfter(later, Brellix::Game::kTotalScoreLabel), LineAfter(output, Brellix::Game::kTotalScoreLabel)) << later;

    // Entered on the session's first frame and a frame later than the first run, where the
    // physics steps (three to two frames) fall otherwise against the level's frames, the run
    // ends with the same deaths, collectables, checkpoint and scores.
    auto result = [](const std::string& run) {
        const std::string finished = LastLineAfter(run, kFinishedPrefix);
        std::string lines = finished.substr(std::min(finished.size(), finished.find(" s with ")));
        for (const char* label : {Brellix::Game::kCollectScoreLabel, Brellix::Game::kDeathScoreLabel, Brellix::Game::kTimeScoreLabel, Brellix::Game::kTotalScoreLabel})
            lines += std::string("\n") + label + LineAfter(run, label);
        return lines;
    };
    std::string delay = "2.2";
    for (const auto& [next, frame] : {std::pair{"0", 1}, std::pair{"1.034", 33}})
    {
        SCOPED_TRACE(std::string("entered on frame ") + std::to_string(frame));
        Edit("levels/boot.json", LoaderOf(row.scene, delay.c_str()), LoaderOf(row.scene, next));
        delay = next;
        ASSERT_EQ(Build().exitCode, 0);
        const std::string phased = PlayScript(ScriptName(row) + ".input", row.frames + kBootFrames, std::string("phase-") + next + ".log");
        EXPECT_NE(phased.find("Input script: scene '" + std::string(row.scene) + "' active at frame " + std::to_string(frame) + "\n"), std::string::npos) << phased;
        EXPECT_EQ(result(phased), result(output)) << phased;
    }

    // Paused five seconds longer and a frame (the physics steps falling otherwise once it
    // resumes), it ends the same.
    if (row.pausedFrames > 0)
    {
        const std::string script = shelltest::ReadText(Project() / "input" / (ScriptName(row) + ".input"));
        const std::string longer = WithLongerPause(script, 151);
        ASSERT_NE(longer, script);
        std::ofstream(Project() / "input" / "longer-pause.input") << longer;
        const std::string paused = PlayScript("longer-pause.input", row.frames + 151 + kBootFrames, "longer-pause.log");
        EXPECT_EQ(result(paused), result(output)) << paused;
    }

    // The clock ran for so many frames, paused ones too; at 30 a second it counted all but those
    // paused, to within a frame at each end. (Rows without a pause may stop the clock otherwise,
    // as level 5's launcher does.)
    if (row.pausedFrames == 0)
        return;
    const std::string started = LastLineAfter(output, kStartedPrefix), finished = LastLineAfter(output, kFinishedPrefix);
    ASSERT_FALSE(started.empty() || finished.empty()) << output;
    const int runFrames = std::stoi(finished) - std::stoi(started);
    if (row.clockHeld)
    {
        EXPECT_LE(run.elapsed * 30.0f, float(runFrames - row.pausedFrames) + 2.0f) << runFrames << " frames, " << row.pausedFrames << " paused";
        return;
    }
    EXPECT_NEAR(run.elapsed * 30.0f, float(runFrames - row.pausedFrames), 2.0f) << runFrames << " frames, " << row.pausedFrames << " paused";
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelScriptTest, testing::ValuesIn(kLevelScripts), [](const testing::TestParamInfo<LevelScript>& info) {
    std::string name = ScriptName(info.param);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// A way off a level's course: from the start, or from the top of the wall behind it where it
// has one, holding a direction, with a jump at a frame when given (the first level's runs left
// and jumps at the start's edge, clear over the pit behind it).
struct CourseFall
{
    const char* level;
    const char* scene;
    const char* key;
    int jumpAt;
    // The scene file holding the player, and the start it is moved to, when moved.
    const char* playerFile = nullptr;
    const char* start = nullptr;
};
void PrintTo(const CourseFall& row, std::ostream* out) { *out << row.level; }
class CourseFallTest : public GameDataProcessTest, public testing::WithParamInterface<CourseFall>
{
};

// A fall ends: a player leaving the course's box (or dropping off its start) dies within a
// second and a half of game time, 45 frames at 30 a second, and respawns as after any death.
TEST_P(CourseFallTest, EndsInADeathWithinASecondAndAHalf)
{
    const CourseFall& row = GetParam();
    const std::string source = std::string("levels/") + row.level + ".json";
    std::vector<CourseCollider> colliders;
    CourseColliders(Project(), ReadSource(Project() / source)["objects"], 0, 0, 1, 1, colliders);
    const Rect2 box = CourseBox(colliders);
    ASSERT_LT(box.left, box.right);
    char probe[512];
    std::snprintf(probe, sizeof probe,
                  R"("objects": [ { "name": "CourseProbe", "fields": { "m_IsActive": true }, "components": [ { "class": "Transform" },
        { "class": "MonoBehaviour", "fields": { "m_Enabled": true, "m_Script": { "$ref": "script:SampleCourseProbe" }, "left": %g, "right": %g, "bottom": %g } } ] },)",
                  double(box.left), double(box.right), double(box.bottom));
    Edit(source.c_str(), R"("objects": [)", probe);
    if (row.start)
        Edit(row.playerFile, R"("m_Tag": 6 },
            "components": [
                { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0, "y": 0.75, "z": 0 } } },)",
             std::string(R"("m_Tag": 6 },
            "components": [
                { "class": "Transform", "fields": { "m_LocalPosition": )") +
                 row.start + " } },");
    std::string script = std::string("wait scene ") + row.scene + " timeout=200\n";
    for (int frame = 70; frame <= 300; frame += 10)
        script += "+" + std::to_string(frame) + " key " + row.key + "\n";
    if (row.jumpAt > 0)
        script += "+" + std::to_string(row.jumpAt) + " key space\n";
    std::ofstream(Project() / "input" / "fall.input") << script;
    BootInto(row.scene);
    const ProcessRun built = Build();
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const std::string output = PlayScript("fall.input", 400 + kBootFrames, "fall.log");

    const std::string death = LineAfter(output, "Death 1 on frame ");
    ASSERT_FALSE(death.empty()) << "the player falls for ever:\n"
                                << output;
    int off = std::stoi(death);
    for (const char* left : {"Sample: player left the course on frame ", "Sample: player dropped below its start on frame "})
        if (const std::string at = LineAfter(output, left); !at.empty())
            off = std::min(off, std::stoi(at));
    EXPECT_LE(std::stoi(death) - off, 45) << output;
    EXPECT_NE(output.find("Sample: player left the course on frame "), std::string::npos) << "the run never leaves the course:\n"
                                                                                          << output;
}

const CourseFall kCourseFalls[] = {
    {"level01-course", "Level01", "left", 90},
    {"level02", "Level02", "left", 90},
    {"level03", "Level03", "left", 90},
    {"level04", "Level04", "left", 90},
    {"level05", "Level05", "left", 90},
    {"level06", "Level06", "left", 0, "levels/level06.json", R"({ "x": -6.5, "y": 20.75, "z": 0 })"},
    {"level07", "Level07", "left", 0, "levels/level07.json", R"({ "x": -6.5, "y": 20.75, "z": 0 })"},
    {"level08", "Level08", "left", 90},
    {"level09", "Level09", "left", 0, "levels/level09.json", R"({ "x": -6.5, "y": 20.75, "z": 0 })"},
};
INSTANTIATE_TEST_SUITE_P(Levels, CourseFallTest, testing::ValuesIn(kCourseFalls), [](const testing::TestParamInfo<CourseFall>& info) {
    std::string name = info.param.level;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

class LevelViewTest : public GameDataProcessTest, public testing::WithParamInterface<LevelScript>
{
};

// Played by its script, a level's camera shows the way at the portrait screen and the small
// landscape one (the view 20 units high at both, as wide as the screen's aspect makes it):
// - each hazard ahead of the running player a second before the player reaches it (6 units at
//   its running speed); hazards count from 10 units below the player to 4 above it, what a run
//   or a fall meets (the kill planes high over the flipped stretches are met only falling up);
// - at a gap's edge, the ground beyond it, half a unit of it at least, as the player reaches the edge.
TEST_P(LevelViewTest, ShowsTheHazardsAndTheGroundBeyondEachGapAhead)
{
    const LevelScript& row = GetParam();
    std::vector<CourseCollider> colliders;
    const fs::path source = Project() / "levels" / (std::string(row.level == std::string("level01") ? "level01-course" : row.level) + ".json");
    CourseColliders(Project(), ReadSource(source)["objects"], 0, 0, 1, 1, colliders);
    std::vector<Rect2> hazards, ground;
    for (const CourseCollider& c : colliders)
    {
        if (c.kills && c.name.rfind("Fall", 0) != 0)
            hazards.push_back(c.rect);
        if (!c.trigger && (c.layer == 8 || c.layer == 9))
            ground.push_back(c.rect);
    }
    // A gap: a piece's right end with nothing to stand on for the next half unit, and the nearest
    // piece beyond it within 10 units and 3 up or down.
    struct Gap
    {
        float edge, top, far;
    };
    std::vector<Gap> gaps;
    for (const Rect2& piece : ground)
    {
        const auto standsOn = [&](const Rect2& other) { return other.left <= piece.right + 0.5f && other.right > piece.right + 0.4f && other.bottom <= piece.top && piece.top <= other.top + 0.01f; };
        if (std::any_of(ground.begin(), ground.end(), standsOn))
            continue;
        float far = 1e9f;
        for (const Rect2& other : ground)
            if (other.left > piece.right && other.left - piece.right <= 10 && std::abs(other.top - piece.top) <= 3)
                far = std::min(far, other.left);
        if (far < 1e9f)
            gaps.push_back({piece.right, piece.top, far});
    }
    ASSERT_FALSE(hazards.empty());
    const std::string scene = std::string("levels/") + row.level + (row.scene == std::string("Level01Touch") ? "-touch" : "") + ".json";
    Edit(scene.c_str(), R"("objects": [)", R"("objects": [ { "name": "CourseProbe", "fields": { "m_IsActive": true }, "components": [ { "class": "Transform" },
        { "class": "MonoBehaviour", "fields": { "m_Enabled": true, "m_Script": { "$ref": "script:SampleCourseProbe" }, "left": -1000, "right": 1000, "bottom": -1000, "everyFrame": true } } ] },)");
    BootInto(row.scene);
    ASSERT_EQ(Build().exitCode, 0);
    const std::string output = PlayScript(ScriptName(row) + ".input", row.frames + kBootFrames, "view.log");
    struct Frame
    {
        float x, y, eye;
    };
    std::vector<Frame> frames;
    const std::regex line(R"(Sample: on frame \d+ the player at (\S+) (\S+), the camera at (\S+) \S+)");
    for (std::sregex_iterator m(output.begin(), output.end(), line), end; m != end; ++m)
        frames.push_back({std::stof((*m)[1]), std::stof((*m)[2]), std::stof((*m)[3])});
    ASSERT_GT(frames.size(), 300u) << output;
    for (const auto& [screen, halfWidth] : {std::pair{"375x667", 10.0f * 375 / 667}, std::pair{"480x270", 10.0f * 480 / 270}})
    {
        std::vector<std::string> unseen;
        int checked = 0;
        for (size_t i = 3; i < frames.size(); ++i)
        {
            // Running: 4 to 8 units a second over the last three frames (a portal's or a
            // respawn's jump is no run).
            const float speed = (frames[i].x - frames[i - 3].x) * 10.0f;
            if (std::abs(speed) < 4.0f || std::abs(speed) > 8.0f)
                continue;
            const float ahead = speed > 0 ? 1.0f : -1.0f;
            const float front = frames[i].x + 0.75f * ahead, sight = frames[i].eye + halfWidth * ahead;
            for (const Rect2& hazard : hazards)
            {
                const float edge = speed > 0 ? hazard.left : hazard.right;
                const float distance = (edge - front) * ahead;
                if (distance <= 0 || distance > 6 || hazard.top < frames[i].y - 10 || hazard.bottom > frames[i].y + 4)
                    continue;
                ++checked;
                if ((sight - edge) * ahead < 0)
                    unseen.push_back("the hazard at " + std::to_string(edge) + " from " + std::to_string(frames[i].x));
            }
            for (const Gap& gap : gaps)
                if (speed > 0 && gap.edge - front > 0 && gap.edge - front <= 0.5f && std::abs(frames[i].y - 0.75f - gap.top) < 0.3f)
                {
                    ++checked;
                    if (sight < gap.far + 0.5f)
                        unseen.push_back("the ground at " + std::to_string(gap.far) + " beyond the gap at " + std::to_string(gap.edge));
                }
        }
        EXPECT_GT(checked, 10) << screen;
        EXPECT_EQ(unseen, std::vector<std::string>{}) << screen;
    }
}

// Each level's own script, its variants left out.
std::vector<LevelScript> MainLevelScripts()
{
    std::vector<LevelScript> rows;
    std::copy_if(std::begin(kLevelScripts), std::end(kLevelScripts), std::back_inserter(rows), [](const LevelScript& row) { return row.variant == nullptr; });
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Levels, LevelViewTest, testing::ValuesIn(MainLevelScripts()), [](const testing::TestParamInfo<LevelScript>& info) { return std::string(info.param.level); });

// A slower run of the first level played over the saves of a faster one: it scores less, as the
// game's rules give it for its own time, and the level's save keeps the faster run's best time
// and best score.
TEST_F(GameDataProcessTest, ASlowerRunOverTheSavesKeepsTheFirstLevelsBestTimeAndScore)
{
    BootInto("Level01Touch");
    ASSERT_EQ(Build().exitCode, 0);
    const std::string fast = PlayScript("level01.input", 1150 + kBootFrames, "fast.log");
    const PlayedRun best = ExpectScoredAndRecorded(fast, Project(), "level01", root.Path() / "fast.dump");
    const std::string slow = PlayScript("level01-slow.input", 1210 + kBootFrames, "slow.log", true);

    std::smatch m;
    const std::string ended = LastLineAfter(slow, kFinishedPrefix);
    ASSERT_TRUE(std::regex_match(ended, m, std::regex(R"(\d+ after (\S+) s with (\d+) deaths and (\d+) collected, .*)"))) << slow;
    const float elapsed = std::stof(m[1]);
    EXPECT_GT(int(elapsed), int(best.elapsed));
    const LevelTargets targets = TargetsOf(shelltest::ReadText(Project() / "project.json"), "level01");
    const RunScore fastScore = ScoreOf(targets, best.elapsed, best.deaths, best.collected);
    const RunScore slowScore = ScoreOf(targets, elapsed, std::stoi(m[2]), std::stoi(m[3]));
    EXPECT_EQ(LineAfter(slow, Brellix::Game::kTotalScoreLabel), std::to_string(slowScore.total)) << slow;
    EXPECT_LT(slowScore.total, fastScore.total);

    const ProcessRun dumped = Spawn({VX_VXSAVE_PATH, "dump", (root.Path() / "home/data/brellix/Documents/level01.sav").string()}, root.Path() / "slow.dump");
    ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
    const std::string bestTime = LineAfter(dumped.output, "  NamedSingle \"bestTime\" ");
    ASSERT_FALSE(bestTime.empty()) << dumped.output;
    EXPECT_EQ(std::stof(bestTime), best.elapsed) << dumped.output;
    EXPECT_EQ(LineAfter(dumped.output, "  NamedInt32 \"bestScore\" "), std::to_string(fastScore.total)) << dumped.output;
}

struct LevelFrame
{
    const char* level;
    const char* scene;
};
class LevelFrameTest : public GameDataProcessTest, public testing::WithParamInterface<LevelFrame>
{
};

// A level booted into and drawn by the player on the GL device: two seconds in, behind its
// shapes and its canvas the frame is the level's own clear colour (red 16 for each level number,
// green 24, blue 48, which each level's setup gives the kit's shared camera at its start), and
// nothing draws with the error shader's magenta (the canvases' and sprites' shaders are found by
// name, and a project that maps none drew every full-screen panel with it).
TEST_P(LevelFrameTest, ShowsTheLevelsClearColourBehindItsShapes)
{
    const LevelFrame& row = GetParam();
    const int number = std::stoi(std::string(row.level).substr(5));
    const int clear[] = {16 * number, 24, 48};
    Edit("levels/boot.json", R"("$ref": "script:PressAnyKeyLoader" }, "sceneName": "MainMenu", "delay": 0.5, "mode": 0)",
         std::string(R"("$ref": "script:SampleLevelLoader" }, "sceneName": ")") + row.scene + R"(")");
    const ProcessRun built = Build();
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const ProcessRun played = Spawn({VX_BRELLIX_PATH, "-bundle", Bundle().string(), "-frames", "61", "-capture", (root.Path() / "frames").string(),
                                     "-capture-frames", "60"},
                                    root.Path() / "player.log");
    ASSERT_EQ(played.exitCode, 0) << played.output;
    const shelltest::DecodedPng frame = shelltest::DecodePng(root.Path() / "frames/frame-000060.png");
    ASSERT_EQ(frame.rgba.size(), size_t(frame.width) * frame.height * 4) << played.output;
    ASSERT_GT(frame.width, 0u);
    size_t background = 0, magenta = 0;
    for (size_t at = 0; at < frame.rgba.size(); at += 4)
    {
        const uint8_t* c = &frame.rgba[at];
        background += std::abs(c[0] - clear[0]) <= 1 && std::abs(c[1] - clear[1]) <= 1 && std::abs(c[2] - clear[2]) <= 1;
        magenta += c[0] == 255 && c[1] == 0 && c[2] == 255;
    }
    const size_t pixels = frame.rgba.size() / 4;
    EXPECT_EQ(magenta, 0u) << "of " << pixels << " pixels";
    EXPECT_GT(background, pixels / 2) << "pixels of the clear colour " << clear[0] << "," << clear[1] << "," << clear[2];
}

const LevelFrame kLevelFrames[] = {{"level02", "Level02"}, {"level04", "Level04"}, {"level05", "Level05"}, {"level08", "Level08"}};
INSTANTIATE_TEST_SUITE_P(Levels, LevelFrameTest, testing::ValuesIn(kLevelFrames), [](const testing::TestParamInfo<LevelFrame>& info) { return std::string(info.param.level); });

struct LevelFeet
{
    int level;
    const char* scene;
    const char* screen;
};
void PrintTo(const LevelFeet& row, std::ostream* out) { *out << row.scene << " at " << row.screen; }
class LevelFeetTest : public GameDataProcessTest, public testing::WithParamInterface<LevelFeet>
{
};

// A level booted into and drawn on the GL device, the player standing still at its start once
// the opening zoom is over: the pixels directly under the player's feet are the ground's top
// edge, the colour of the ground look's image, not the level's background.
TEST_P(LevelFeetTest, ShowsTheGroundUnderThePlayersFeet)
{
    const LevelFeet& row = GetParam();
    Edit("levels/boot.json", kTitleLoader, std::string(R"("$ref": "script:SampleLevelLoader" }, "sceneName": ")") + row.scene + R"(")");
    ASSERT_EQ(Build().exitCode, 0);
    const ProcessRun played = Spawn({VX_BRELLIX_PATH, "-bundle", Bundle().string(), "-screen", row.screen, "-frames", "91", "-capture",
                                     (root.Path() / "frames").string(), "-capture-frames", "90"},
                                    root.Path() / "player.log");
    ASSERT_EQ(played.exitCode, 0) << played.output;
    const shelltest::DecodedPng frame = shelltest::DecodePng(root.Path() / "frames/frame-000090.png");
    ASSERT_GT(frame.width, 0u) << played.output;
    const shelltest::DecodedPng playerImage = shelltest::DecodePng(Project() / "images/player-flat.png");
    const shelltest::DecodedPng groundImage = shelltest::DecodePng(Project() / "images/look-ground.png");
    ASSERT_GT(playerImage.width, 0u);
    ASSERT_GT(groundImage.width, 0u);
    // The look's top row is its edge.
    const uint8_t* player = playerImage.rgba.data();
    const uint8_t* ground = &groundImage.rgba[(groundImage.width / 2) * 4];
    auto near = [](const uint8_t* p, const uint8_t* colour) { return std::abs(p[0] - colour[0]) <= 3 && std::abs(p[1] - colour[1]) <= 3 && std::abs(p[2] - colour[2]) <= 3; };
    uint32_t left = frame.width, right = 0, bottom = 0;
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x)
            if (near(&frame.rgba[(size_t(y) * frame.width + x) * 4], player))
                left = std::min(left, x), right = std::max(right, x), bottom = std::max(bottom, y);
    ASSERT_LT(left, right) << "no player drawn";
    // Within a tenth of a unit under the feet (the physics keeps a sliver between the bodies;
    // the edge rows blend), every column meets the ground and none the background.
    const uint32_t depth = std::max(2u, frame.height / 20 / 10);
    ASSERT_LT(bottom + depth, frame.height);
    const uint8_t background[] = {uint8_t(16 * row.level), 24, 48};
    size_t grounded = 0, onBackground = 0, columns = 0;
    for (uint32_t x = left + (right - left) / 4; x <= right - (right - left) / 4; ++x, ++columns)
    {
        bool meets = false;
        for (uint32_t y = bottom + 1; y <= bottom + depth; ++y)
        {
            const uint8_t* p = &frame.rgba[(size_t(y) * frame.width + x) * 4];
            meets = meets || near(p, ground);
            onBackground += near(p, background);
        }
        grounded += meets;
    }
    EXPECT_EQ(grounded, columns) << "the player from x " << left << " to " << right << ", its feet on row " << bottom;
    EXPECT_EQ(onBackground, 0u);
}

const LevelFeet kLevelFeet[] = {{1, "Level01", "375x667@2"}, {1, "Level01", "480x270@1"}, {1, "Level01Touch", "375x667@2"}, {2, "Level02", "375x667@2"}, {2, "Level02", "480x270@1"}, {3, "Level03", "375x667@2"}, {3, "Level03", "480x270@1"}, {4, "Level04", "375x667@2"}, {4, "Level04", "480x270@1"}, {5, "Level05", "375x667@2"}, {5, "Level05", "480x270@1"}, {6, "Level06", "375x667@2"}, {6, "Level06", "480x270@1"}, {7, "Level07", "375x667@2"}, {7, "Level07", "480x270@1"}, {8, "Level08", "375x667@2"}, {8, "Level08", "480x270@1"}, {9, "Level09", "375x667@2"}, {9, "Level09", "480x270@1"}};
INSTANTIATE_TEST_SUITE_P(Levels, LevelFeetTest, testing::ValuesIn(kLevelFeet), [](const testing::TestParamInfo<LevelFeet>& info) {
    std::string name = std::string(info.param.scene) + "_" + info.param.screen;
    std::replace(name.begin(), name.end(), '@', '_');
    return name;
});

// The second level booted into and played by its script on the GL device: a bolt fired on a kick
// flies up from its launcher's muzzle, past the one the launcher reloads there, so some frame
// shows two bolts of one launcher at least 2 units apart. Bolts are squares of the level's bolt
// colour half a unit wide, which sets the frame's pixels per unit.
TEST_F(GameDataProcessTest, TheSecondLevelsBoltsFlyFromTheMuzzleBeforeTheyBurst)
{
    const std::string level = shelltest::ReadText(Project() / "levels/level02.json");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(level, m,
                                  std::regex(R"re("id": "boltMaterial"[^\n]*\n[^\n]*"_Color", "second": \{ "r": ([0-9.]+), "g": ([0-9.]+), "b": ([0-9.]+))re")));
    const int colour[] = {int(std::lround(std::stod(m[1]) * 255)), int(std::lround(std::stod(m[2]) * 255)), int(std::lround(std::stod(m[3]) * 255))};
    BootInto("Level02");
    ASSERT_EQ(Build().exitCode, 0);
    const ProcessRun played = Spawn({VX_BRELLIX_PATH, "-bundle", Bundle().string(), "-screen", "480x270@1", "-frames", "1000", "-input",
                                     (Project() / "input/level02.input").string(), "-capture", (root.Path() / "frames").string(), "-capture-frames",
                                     "600-990/10"},
                                    root.Path() / "player.log");
    ASSERT_EQ(played.exitCode, 0) << played.output;
    double farthest = 0; // units between two bolts of one launcher
    for (const fs::directory_entry& file : fs::directory_iterator(root.Path() / "frames"))
    {
        const shelltest::DecodedPng frame = shelltest::DecodePng(file.path());
        // Each bolt-coloured column of pixels: its x, and the rows it covers.
        std::map<unsigned, std::vector<unsigned>> rowsByColumn;
        for (unsigned y = 0; y < frame.height; ++y)
            for (unsigned x = 0; x < frame.width; ++x)
            {
                const uint8_t* c = &frame.rgba[(size_t(y) * frame.width + x) * 4];
                if (std::abs(c[0] - colour[0]) <= 2 && std::abs(c[1] - colour[1]) <= 2 && std::abs(c[2] - colour[2]) <= 2)
                    rowsByColumn[x].push_back(y);
            }
        // A launcher's column: the rows of its bolts split where they stop being contiguous.
        for (const auto& [x, rows] : rowsByColumn)
        {
            std::vector<std::pair<unsigned, unsigned>> bolts; // first and last row
            for (unsigned y : rows)
                if (bolts.empty() || y != bolts.back().second + 1)
                    bolts.push_back({y, y});
                else
                    bolts.back().second = y;
            if (bolts.size() < 2)
                continue;
            const double pixelsPerUnit = (bolts.front().second - bolts.front().first + 1) / 0.5;
            farthest = std::max(farthest, (bolts.back().first - bolts.front().first) / pixelsPerUnit);
        }
    }
    EXPECT_GE(farthest, 2.0) << played.output;
}

// The fifth level's course, booted straight into and played by its input script: the rider,
// the gates, the bar bridge, the pad and the launcher are all timed by the level's music as our
// synthesizer, mixer and analyser give it, so the run scores these lines, and the same on a
// second run. A pulse moved anywhere in that chain moves a gate, a bar or the launcher's end and
// changes them. The launcher and its path name each other, so one of the two refers to a script
// component further down the file.
TEST_F(GameDataProcessTest, TheFifthLevelsCourseScoresTheSameTwiceAtItsFinish)
{
    BootInto("Level05");
    const ProcessRun built = Build();
    ASSERT_EQ(built.exitCode, 0) << built.output;
    using namespace Brellix::Game;
    const std::vector<std::string> watched = {kCollectScoreLabel, kDeathScoreLabel, kTimeScoreLabel, kTotalScoreLabel, "Checkpoint ", kFinishedPrefix};
    const std::vector<std::string> first = PlayedLines("level05.input", 1350 + kBootFrames, "first.log", watched);
    EXPECT_EQ(PlayedLines("level05.input", 1350 + kBootFrames, "second.log", watched), first);
    std::vector<std::string> scores;
    std::copy_if(first.begin(), first.end(), std::back_inserter(scores), [](const std::string& line) { return line.find("score: ") != std::string::npos; });
    // The three collectables (3 x 333 and the bonus of 500); no death (1000 and the bonus of
    // 500); 29 whole seconds, within the 80 allowed (2000 - 29 and the bonus of 500), the clock
    // stopped while the launcher carries the player.
    EXPECT_EQ(scores, (std::vector<std::string>{"Collect score: 1499", "Death score: 1500", "Time score: 2471", "Total score: 5470"}));
    // The four checkpoints in order, the last past the launcher's pit, then the finish.
    std::vector<std::string> course;
    for (const std::string& line : first)
        if (line.find(" score: ") == std::string::npos)
            course.push_back(line.substr(0, line.find(" on frame ")));
    EXPECT_EQ(course, (std::vector<std::string>{"Checkpoint 1", "Checkpoint 2", "Checkpoint 3", "Checkpoint 4", "Level finished"}));
}

// Level 5's pad arms on every other pulse of the drums, so a pulse heard a frame off anywhere in
// the level's start flips it for the rest of the run. Entered as the session enters it, from the
// fourth level's results (whose clips unload on the frame the fifth's music starts), and straight
// from the boot (where no tween ran before the level's fade-in), the level plays the same from its
// activation to its scores.
TEST_F(GameDataProcessTest, TheFifthLevelsCourseRunsTheSameAfterTheFourthAsStraightFromTheBoot)
{
    ASSERT_EQ(Build().exitCode, 0);
    fs::remove_all(root.Path() / "home");
    const ProcessRun session = Spawn({VX_BRELLIX_PATH, "-bundle", Bundle().string(), "-screen", "480x270@1", "-random-seed", "1", "-batchmode", "-nographics",
                                      "-frames", "6000", "-input", (Project() / "input/session.input").string()},
                                     root.Path() / "session.log");
    // Stopped in the sixth level, the session's script ends waiting for the seventh: that run's
    // status is not this test's.
    EXPECT_NE(session.output.find("Input script: scene 'Level06' active"), std::string::npos) << session.output;
    BootInto("Level05");
    ASSERT_EQ(Build().exitCode, 0);
    const std::string direct = PlayScript("level05.input", 1350 + kBootFrames, "direct.log");
    auto course = [](const std::string& output) {
        std::vector<std::string> lines = LinesFromActivation(output, "Level05");
        const auto total = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind(Brellix::Game::kTotalScoreLabel, 0) == 0; });
        lines.erase(total == lines.end() ? total : total + 1, lines.end());
        return lines;
    };
    const std::vector<std::string> fromTheFourth = course(session.output);
    ASSERT_FALSE(fromTheFourth.empty()) << session.output;
    EXPECT_EQ(fromTheFourth.back(), "Total score: 5470") << session.output;
    EXPECT_EQ(course(direct), fromTheFourth) << direct;
}
} // namespace
} // namespace gametests
#endif
