// The whole game as `make run` plays it: the session script through the menus and the nine
// levels to the quit, headless and on the GL device, and two levels played the same way on the
// GL device with their frames checked against what the game's sources say they show.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <rapidjson/document.h>
#include "Classes/Tests/ProcessSupport.h"
#include "Managed/Game/Tests/GameProcessSupport.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH) && defined(VX_VXSAVE_PATH) && defined(VX_GAME_DATA_DIR) && defined(VX_GAME_SOURCE_DIR)
namespace gametests
{
namespace
{
using shelltest::DecodedPng;
using shelltest::DecodePng;
using shelltest::Streams;

const fs::path kSource = VX_GAME_SOURCE_DIR;
constexpr int kLevelCount = 9;

std::string LevelName(int level) { return "level0" + std::to_string(level); }
// The scene each level loads on this phone-like host: the first level's touch variant.
std::string SceneOf(int level) { return level == 1 ? "Level01Touch" : "Level0" + std::to_string(level); }

struct Rgba
{
    int r = -1, g = -1, b = -1, a = -1;
};

// A sprite's colour: the pixel at the centre of its rectangle in its texture's image.
Rgba SpriteColour(const rapidjson::Document& project, const std::string& sprite)
{
    std::map<std::string, std::string> images;
    for (const rapidjson::Value& asset : project["assets"].GetArray())
        if (std::string(asset["class"].GetString()) == "Texture2D" && asset["fields"].HasMember("image"))
            images[std::string("global:") + asset["id"].GetString()] = asset["fields"]["image"].GetString();
    for (const rapidjson::Value& asset : project["assets"].GetArray())
    {
        if (std::string(asset["class"].GetString()) != "Sprite" || sprite != asset["id"].GetString())
            continue;
        const rapidjson::Value& fields = asset["fields"];
        const DecodedPng image = DecodePng(kSource / images[fields["texture"]["$ref"].GetString()]);
        const rapidjson::Value& rect = fields["rect"];
        const size_t x = size_t(rect[0].GetInt() + rect[2].GetInt() / 2), y = size_t(rect[1].GetInt() + rect[3].GetInt() / 2);
        const size_t at = (y * image.width + x) * 4;
        if (at + 4 > image.rgba.size())
            break;
        return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
    }
    ADD_FAILURE() << "no sprite " << sprite;
    return {};
}

// The side of the player's sprite in world units: its rectangle over its pixels per unit,
// times the player object's scale in its level.
float PlayerSide(const rapidjson::Document& project, int level)
{
    float side = 0.0f;
    for (const rapidjson::Value& asset : project["assets"].GetArray())
        if (std::string(asset["id"].GetString()) == "playerSprite")
            side = asset["fields"]["rect"][2].GetFloat() / asset["fields"]["pixelsPerUnit"].GetFloat();
    const std::string text = shelltest::ReadText(kSource / "levels" / (LevelName(level) + ".json"));
    std::smatch player;
    if (std::regex_search(text, player, std::regex(R"re("m_Tag": 6 \},\s*"components": \[\s*\{ "class": "Transform", "fields": \{([^\n]*))re")))
    {
        std::smatch scale;
        const std::string transform = player[1];
        if (std::regex_search(transform, scale, std::regex(R"re("m_LocalScale": \{ "x": ([0-9.]+))re")))
            side *= std::stof(scale[1]);
    }
    return side;
}

// The orthographic size the levels' follow camera zooms out to at the start.
float LevelOrthographicSize()
{
    std::smatch m;
    const std::string kit = shelltest::ReadText(kSource / "levels/level-kit.json");
    EXPECT_TRUE(std::regex_search(kit, m, std::regex(R"re("OrthographicSize": ([0-9.]+))re")));
    return m.empty() ? 0.0f : std::stof(m[1]);
}

bool Near(const uint8_t* p, const Rgba& c) { return std::abs(p[0] - c.r) <= 1 && std::abs(p[1] - c.g) <= 1 && std::abs(p[2] - c.b) <= 1 && std::abs(p[3] - c.a) <= 1; }

// The pixels of the colour: how many, and the mean of their rows.
struct ColourCover
{
    size_t count = 0;
    double meanRow = -1;
};
ColourCover CoverOf(const DecodedPng& frame, const Rgba& colour)
{
    ColourCover cover;
    double rows = 0;
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x)
            if (Near(&frame.rgba[(size_t(y) * frame.width + x) * 4], colour))
            {
                ++cover.count;
                rows += y;
            }
    if (cover.count)
        cover.meanRow = rows / double(cover.count);
    return cover;
}

// What a level's first frames and its results show, from the game's sources.
struct LevelLooks
{
    Rgba player, collectMedal, timeMedal, noDeathMedal;
    float orthographicSize = 0.0f;
    rapidjson::Document project;

    LevelLooks() : project(ReadSource(kSource / "project.json"))
    {
        player = SpriteColour(project, "playerSprite");
        collectMedal = SpriteColour(project, "collectMedal");
        timeMedal = SpriteColour(project, "timeMedal");
        noDeathMedal = SpriteColour(project, "noDeathMedal");
        orthographicSize = LevelOrthographicSize();
    }

    // 150 frames in: the level's clear colour in the top left corner (red 16 for each level
    // number, green 24, blue 48), and the player's colour over its sprite's projected area,
    // within a tenth, centred in the frame's middle third of rows, where the camera's follow
    // keeps it (across, its look-ahead may take it to an edge).
    void ExpectStartFrame(const fs::path& file, int level) const
    {
        SCOPED_TRACE(file.filename().string());
        const DecodedPng frame = DecodePng(file);
        ASSERT_GT(frame.width, 0u) << file;
        const Rgba corner{16 * level, 24, 48, 255};
        EXPECT_TRUE(Near(frame.rgba.data(), corner)) << int(frame.rgba[0]) << "," << int(frame.rgba[1]) << "," << int(frame.rgba[2]) << "," << int(frame.rgba[3]);
        const float pixelsPerUnit = float(frame.height) / (2.0f * orthographicSize);
        const float side = PlayerSide(project, level) * pixelsPerUnit;
        const double expected = double(side) * side;
        const ColourCover cover = CoverOf(frame, player);
        EXPECT_NEAR(double(cover.count), expected, expected / 10) << "a side of " << side << " pixels";
        EXPECT_GE(cover.meanRow, frame.height / 3.0);
        EXPECT_LT(cover.meanRow, frame.height * 2 / 3.0);
    }

    // The results' three medals: the kit's image each shows in, its colour, and whether the run
    // met its goal (all collectables, within the target time, no death).
    struct Medal
    {
        const char* image;
        Rgba colour;
        bool met;
    };
    std::vector<Medal> Medals(const PlayedRun& run, const LevelTargets& targets) const
    {
        return {{"kitCollectMedal", collectMedal, run.collected == targets.targetCollectables},
                {"kitTimeMedal", timeMedal, run.elapsed <= targets.targetTime},
                {"kitDeathMedal", noDeathMedal, run.deaths == 0}};
    }

    // Once the results are revealed: each medal's colour on 30 pixels or more exactly when its
    // goal was met.
    void ExpectResultsFrame(const fs::path& file, const PlayedRun& run, const LevelTargets& targets) const
    {
        SCOPED_TRACE(file.filename().string());
        const DecodedPng frame = DecodePng(file);
        ASSERT_GT(frame.width, 0u) << file;
        for (const Medal& m : Medals(run, targets))
            EXPECT_EQ(CoverOf(frame, m.colour).count >= 30, m.met) << m.image << ", " << run.elapsed << " s, " << run.deaths << " deaths";
    }
};

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A float WAV file the player wrote: its left channel and its sample rate.
struct Sound
{
    std::vector<float> left;
    uint32_t rate = 0;
};
Sound ReadSound(const fs::path& file)
{
    Sound sound{shelltest::WavLeftChannel(file), 0};
    const std::string bytes = Bytes(file);
    if (bytes.size() >= 28)
        std::memcpy(&sound.rate, bytes.data() + 24, 4);
    return sound;
}

// The onsets of the mix's low band between two times, in seconds: the left channel through two
// one-pole low-passes at 60 Hz and |x| averaged over 4 ms; a note where that average passes 15%
// of its peak while standing at three times its value 20 ms before (at most one every 200 ms),
// its onset where the average first reached a quarter of the note's own peak over the next
// 50 ms, so that a soft note and a loud one are timed alike.
std::vector<double> LowBandOnsets(const Sound& sound, double from, double to)
{
    std::vector<double> onsets;
    if (sound.rate == 0)
        return onsets;
    const double a = 1.0 - std::exp(-2.0 * M_PI * 60.0 / sound.rate);
    const size_t window = sound.rate * 4 / 1000, lag = sound.rate * 20 / 1000, ahead = sound.rate * 50 / 1000, refractory = sound.rate / 5;
    std::vector<double> envelope(sound.left.size());
    double y1 = 0, y2 = 0, sum = 0;
    std::vector<double> low(sound.left.size());
    for (size_t i = 0; i < sound.left.size(); ++i)
    {
        y1 += a * (sound.left[i] - y1);
        y2 += a * (y1 - y2);
        low[i] = std::abs(y2);
        sum += low[i] - (i >= window ? low[i - window] : 0.0);
        envelope[i] = sum / double(window);
    }
    const size_t first = std::min(envelope.size(), size_t(from * sound.rate)), end = std::min(envelope.size(), size_t(to * sound.rate));
    double peak = 0;
    for (size_t i = first; i < end; ++i)
        peak = std::max(peak, envelope[i]);
    size_t last = 0;
    for (size_t i = std::max(first, lag); i < end; ++i)
        if ((onsets.empty() || i - last > refractory) && envelope[i] > 0.15 * peak && envelope[i] > 3.0 * envelope[i - lag])
        {
            const double notePeak = *std::max_element(envelope.begin() + ptrdiff_t(i), envelope.begin() + ptrdiff_t(std::min(envelope.size(), i + ahead)));
            size_t onset = i - lag;
            while (envelope[onset] < 0.25 * notePeak)
                ++onset;
            // A note already sounding as the range opens has no onset in it.
            if (onset >= first)
                onsets.push_back(double(onset) / sound.rate);
            last = i;
        }
    return onsets;
}

// How far each onset lies from the grid of eighth notes at 124 beats a minute whose phase fits
// them best (their circular mean), in seconds.
std::vector<double> OffTheGrid(const std::vector<double>& onsets)
{
    const double step = 60.0 / 124.0 / 2.0;
    double c = 0, s = 0;
    for (double t : onsets)
    {
        c += std::cos(2.0 * M_PI * t / step);
        s += std::sin(2.0 * M_PI * t / step);
    }
    const double phase = std::atan2(s, c) / (2.0 * M_PI);
    std::vector<double> off;
    for (double t : onsets)
    {
        const double turns = t / step - phase;
        off.push_back((turns - std::round(turns)) * step);
    }
    return off;
}

// The part of a session's log that belongs to each level: from its activation to the next
// scene's. Empty where the level never became active.
std::vector<std::string> LevelParts(const std::string& output)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (int level = 1; level <= kLevelCount; ++level)
    {
        const size_t start = output.find("Input script: scene '" + SceneOf(level) + "' active", from);
        if (start == std::string::npos)
        {
            parts.resize(kLevelCount);
            break;
        }
        const size_t end = output.find("Input script: scene '", start + 1);
        parts.push_back(output.substr(start, end == std::string::npos ? std::string::npos : end - start));
        from = start + 1;
    }
    return parts;
}

// The log without what differs from run to run: timings, addresses and the run's own folder.
std::string WithoutTimings(const std::string& output, const fs::path& folder)
{
    std::istringstream in(output);
    std::string kept;
    // The GL driver prints its context handle as a signed number.
    const std::regex address("0x[0-9a-f]+|Context handle -?[0-9]+");
    for (std::string line; std::getline(in, line);)
    {
        if (line.find(" ms") != std::string::npos || line.find("Time:") != std::string::npos || line.find("Total:") != std::string::npos)
            continue;
        for (size_t at = line.find(folder.string()); at != std::string::npos; at = line.find(folder.string()))
            line.replace(at, folder.string().size(), "RUN");
        kept += std::regex_replace(line, address, "ADDRESS") + "\n";
    }
    return kept;
}

// What the options half of the session sets, from the game's sources: the menu's layout and its
// slider, the mixer's exposed volumes, the session's own lines, and the settings' defaults.
constexpr int32_t kPortuguese = 3;     // the language index of "pt"
constexpr float kDefaultVolume = 1.0f; // a settings record's volumes before any change
constexpr int32_t kKeyA = 36;          // the kit's letters run on from A (D 39, R 53, S 54, W 58)

// The session's lines after level 9's Next has brought the menu back: the options and the quit.
std::vector<std::string> OptionsLines(const std::string& session)
{
    std::vector<std::string> lines, options;
    std::istringstream in(session);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    for (size_t i = lines.size(); i-- > 0;)
        if (lines[i].rfind("wait scene MainMenu ", 0) == 0)
        {
            options.assign(lines.begin() + ptrdiff_t(i) + 1, lines.end());
            break;
        }
    return options;
}

// The session's options half played from the first menu: its boot and menu lines up to the
// menu's capture, then the options lines, stamped from the same menu's activation.
std::string OptionsSession(const std::string& session)
{
    std::string text;
    std::istringstream in(session);
    for (std::string line; std::getline(in, line);)
    {
        text += line + "\n";
        if (line.size() > 13 && line.compare(line.size() - 13, 13, " capture menu") == 0)
            break;
    }
    for (const std::string& line : OptionsLines(session))
        text += line + "\n";
    return text;
}

int Count(const std::vector<std::string>& lines, const std::string& suffix)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.size() >= suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0; }));
}

// The menu scene's objects, depth first, each with the chain of its parents.
struct MenuNode
{
    const rapidjson::Value* object;
    std::vector<const rapidjson::Value*> parents;
};
void Walk(const rapidjson::Value& objects, std::vector<const rapidjson::Value*>& parents, std::vector<MenuNode>& nodes)
{
    for (const rapidjson::Value& object : objects.GetArray())
    {
        nodes.push_back({&object, parents});
        if (object.HasMember("children"))
        {
            parents.push_back(&object);
            Walk(object["children"], parents, nodes);
            parents.pop_back();
        }
    }
}

const rapidjson::Value* Component(const rapidjson::Value& object, const char* script)
{
    for (const rapidjson::Value& c : object["components"].GetArray())
        if (c.HasMember("fields") && c["fields"].HasMember("m_Script") && std::string(c["fields"]["m_Script"]["$ref"].GetString()) == script)
            return &c;
    return nullptr;
}

const rapidjson::Value* FindComponentById(const std::vector<MenuNode>& nodes, const std::string& id)
{
    for (const MenuNode& node : nodes)
        for (const rapidjson::Value& c : (*node.object)["components"].GetArray())
            if (c.HasMember("id") && id == c["id"].GetString())
                return &c;
    return nullptr;
}

struct Box
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// An object's rectangle in canvas units from the bottom left, from its rect transform and its
// parents' (anchors, anchored position and size; the pivot in the middle), within a canvas of
// the given size.
Box RectOf(const MenuNode& node, double canvasWidth, double canvasHeight)
{
    Box box{0, 0, canvasWidth, canvasHeight};
    std::vector<const rapidjson::Value*> chain(node.parents.begin(), node.parents.end());
    chain.push_back(node.object);
    for (size_t i = 1; i < chain.size(); ++i) // the canvas itself spans the view
    {
        const rapidjson::Value& transform = (*chain[i])["components"][0];
        const rapidjson::Value empty(rapidjson::kObjectType);
        const rapidjson::Value& f = transform.HasMember("fields") ? transform["fields"] : empty;
        auto pair = [&](const char* name, double x, double y) {
            return f.HasMember(name) ? std::pair<double, double>{f[name]["x"].GetDouble(), f[name]["y"].GetDouble()} : std::pair<double, double>{x, y};
        };
        const auto [minX, minY] = pair("m_AnchorMin", 0.5, 0.5);
        const auto [maxX, maxY] = pair("m_AnchorMax", 0.5, 0.5);
        const auto [px, py] = pair("m_AnchoredPosition", 0, 0);
        const auto [sx, sy] = pair("m_SizeDelta", 100, 100);
        const double w = box.x1 - box.x0, h = box.y1 - box.y0;
        const double ax0 = box.x0 + minX * w, ax1 = box.x0 + maxX * w, ay0 = box.y0 + minY * h, ay1 = box.y0 + maxY * h;
        const double width = ax1 - ax0 + sx, height = ay1 - ay0 + sy;
        const double cx = (ax0 + ax1) / 2 + px, cy = (ay0 + ay1) / 2 + py;
        box = {cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2};
    }
    return box;
}

// The offset, in canvas units, from where the layout places an element of the menu to where it
// stands once shown: that of the first of the moving elements (by name, each with the element
// whose place it goes to) that it is or lies under.
std::pair<double, double> ShownOffset(const std::vector<MenuNode>& nodes, const MenuNode& node, const std::vector<std::pair<std::string, std::string>>& moving)
{
    auto named = [&](const std::string& name) -> const rapidjson::Value* {
        for (const MenuNode& n : nodes)
            if (name == (*n.object)["name"].GetString())
                return n.object;
        ADD_FAILURE() << "the menu has no " << name;
        return nullptr;
    };
    auto anchored = [](const rapidjson::Value& object) {
        const rapidjson::Value& f = object["components"][0]["fields"];
        return std::pair<double, double>{f["m_AnchoredPosition"]["x"].GetDouble(), f["m_AnchoredPosition"]["y"].GetDouble()};
    };
    for (const auto& [element, shown] : moving)
    {
        const rapidjson::Value* panel = named(element);
        const rapidjson::Value* target = named(shown);
        if (!panel || !target || (node.object != panel && std::find(node.parents.begin(), node.parents.end(), panel) == node.parents.end()))
            continue;
        const auto [restX, restY] = anchored(*panel);
        const auto [openX, openY] = anchored(*target);
        return {openX - restX, openY - restY};
    }
    return {0, 0};
}

// The rectangles, in pixels from the top left of a frame of the given size, of the menu's texts
// that follow the language: those with a localized text and the level panel's title, the main
// list where it stands open; one pixel wider on each side for the edges' blending.
std::vector<Box> LabelPixels(uint32_t frameWidth, uint32_t frameHeight)
{
    const rapidjson::Document menu = ReadSource(kSource / "levels/menu.json");
    std::vector<MenuNode> nodes;
    std::vector<const rapidjson::Value*> parents;
    Walk(menu["objects"], parents, nodes);
    const MenuNode* canvas = nullptr;
    for (const MenuNode& node : nodes)
        if (Component(*node.object, "script:CanvasScaler"))
            canvas = &node;
    std::vector<Box> boxes;
    if (!canvas)
    {
        ADD_FAILURE() << "the menu has no scaled canvas";
        return boxes;
    }
    // Scaled with the view to fit its reference layout whole (expand: the smaller ratio).
    const rapidjson::Value& scaler = (*Component(*canvas->object, "script:CanvasScaler"))["fields"];
    EXPECT_EQ(scaler["m_UiScaleMode"].GetInt(), 1);
    EXPECT_EQ(scaler["m_ScreenMatchMode"].GetInt(), 1);
    const double scale = std::min(frameWidth / scaler["m_ReferenceResolution"]["x"].GetDouble(), frameHeight / scaler["m_ReferenceResolution"]["y"].GetDouble());
    std::vector<std::string> titles;
    for (const MenuNode& node : nodes)
        if (const rapidjson::Value* panel = Component(*node.object, "script:LevelInfoPanel"))
            titles.push_back((*panel)["fields"]["titleText"]["$ref"].GetString());
    for (const MenuNode& node : nodes)
    {
        bool label = Component(*node.object, "script:LocalizedText") != nullptr;
        for (const rapidjson::Value& c : (*node.object)["components"].GetArray())
            label = label || (c.HasMember("id") && std::find(titles.begin(), titles.end(), c["id"].GetString()) != titles.end());
        if (!label || node.parents.empty() || node.parents.front() != canvas->object)
            continue;
        Box b = RectOf(node, frameWidth / scale, frameHeight / scale);
        const auto [dx, dy] = ShownOffset(nodes, node, {{"MainList", "PanelOpen"}, {"MenuToggle", "ToggleOpen"}});
        b = {b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy};
        boxes.push_back({std::floor(b.x0 * scale) - 1, frameHeight - std::ceil(b.y1 * scale) - 1, std::ceil(b.x1 * scale) + 1, frameHeight - std::floor(b.y0 * scale) + 1});
    }
    return boxes;
}

// The pixel box, from the top left of a frame of the given size, of the level kit's canvas
// object that holds the component of this id: its canvas fits its reference layout whole.
Box KitPixels(const std::string& id, uint32_t frameWidth, uint32_t frameHeight)
{
    static const rapidjson::Document kit = ReadSource(kSource / "levels/level-kit.json");
    std::vector<MenuNode> nodes;
    std::vector<const rapidjson::Value*> parents;
    Walk(kit["objects"], parents, nodes);
    for (const MenuNode& node : nodes)
    {
        const auto& components = (*node.object)["components"].GetArray();
        if (!std::any_of(components.begin(), components.end(), [&](const rapidjson::Value& c) { return c.HasMember("id") && id == c["id"].GetString(); }))
            continue;
        // The chain from the kit's canvas down.
        const auto canvas = std::find_if(node.parents.begin(), node.parents.end(), [](const rapidjson::Value* p) { return Component(*p, "script:CanvasScaler") != nullptr; });
        if (canvas == node.parents.end())
            break;
        const rapidjson::Value& reference = (*Component(**canvas, "script:CanvasScaler"))["fields"]["m_ReferenceResolution"];
        const double scale = std::min(frameWidth / reference["x"].GetDouble(), frameHeight / reference["y"].GetDouble());
        const MenuNode fromCanvas{node.object, std::vector<const rapidjson::Value*>(canvas, node.parents.end())};
        const Box b = RectOf(fromCanvas, frameWidth / scale, frameHeight / scale);
        return {std::ceil(b.x0 * scale), frameHeight - std::floor(b.y1 * scale), std::floor(b.x1 * scale), frameHeight - std::ceil(b.y0 * scale)};
    }
    ADD_FAILURE() << "the kit has no canvas object " << id;
    return {};
}

// How many pixels inside the box are near the colour, or (no colour) light, as the results' white
// text is on their black.
size_t PixelsIn(const DecodedPng& frame, const Box& box, const Rgba* colour)
{
    size_t count = 0;
    for (uint32_t y = uint32_t(std::max(0.0, box.y0)); y < std::min<double>(frame.height, box.y1); ++y)
        for (uint32_t x = uint32_t(std::max(0.0, box.x0)); x < std::min<double>(frame.width, box.x1); ++x)
        {
            const uint8_t* p = &frame.rgba[(size_t(y) * frame.width + x) * 4];
            count += colour ? Near(p, *colour) : (p[0] + p[1] + p[2] > 3 * 128);
        }
    return count;
}

// The game's English texts by holder and field.
#define VX_GAME_STRING(holder, field, english, ...) {#holder "." #field, english},
const std::map<std::string, std::string> kEnglishTexts = {
#include "Managed/Game/Localization/GameStrings.def"
};
#undef VX_GAME_STRING

// Ink: a box of pixels, each covered from 0 to 255.
struct Ink
{
    int width = 0, height = 0;
    std::vector<uint8_t> on;
    int Level(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height ? on[size_t(y) * width + x] : 0; }
    // A pixel a quarter covered counts as inked: a thin stroke that falls between two rows
    // shares its cover between them.
    bool At(int x, int y) const { return Level(x, y) >= 64; }
};

// Reads a line of light capitals and digits on a dark ground by the shapes of the font's own
// glyphs, rasterised here by FreeType from the font file the game's data names at the pixel
// size the layout gives, and laid over the frame's lightness one after another.
class GlyphReader
{
public:
    // The glyphs at the layout's pixel size and at sizes a little either side of it: the text
    // renderer's own rounding of the size is not known here, so the size that reads best wins.
    // Large text is read at a fraction of its size, the frame's pixels averaged in squares.
    GlyphReader(const std::string& alphabet, double pixelSize) : factor(std::max(1, int(pixelSize / 24.0)))
    {
        pixelSize /= factor;
        std::smatch m;
        const std::string builtin = shelltest::ReadText(kSource / "builtin.json");
        EXPECT_TRUE(std::regex_search(builtin, m, std::regex(R"re("id": "defaultFont"[^\n]*\n\s*"fields": \{ "m_Name": "[^"]*", "fontFile": "([^"]+)")re")));
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        if (m.empty() || FT_Init_FreeType(&library) != 0)
            return;
        if (FT_New_Face(library, m[1].str().c_str(), 0, &face) == 0)
            for (int step = -2; step <= 4; ++step)
            {
                const double size = pixelSize * (1.0 + 0.05 * step);
                std::vector<std::pair<char, Ink>>& glyphs = sizes.emplace_back();
                if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72) != 0)
                    continue;
                for (char c : alphabet)
                    if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER) == 0)
                    {
                        const FT_Bitmap& b = face->glyph->bitmap;
                        Ink glyph{int(b.width), int(b.rows), std::vector<uint8_t>(size_t(b.width) * b.rows)};
                        for (int y = 0; y < glyph.height; ++y)
                            for (int x = 0; x < glyph.width; ++x)
                                glyph.on[size_t(y) * glyph.width + x] = b.buffer[y * b.pitch + x];
                        glyphs.push_back({c, Cropped(glyph)});
                    }
                EXPECT_EQ(glyphs.size(), alphabet.size()) << m.str(1) << " at " << size;
            }
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
        EXPECT_FALSE(sizes.empty()) << m.str(1);
    }

    // The characters of the box's text, spaces left out.
    std::string Read(const DecodedPng& frame, const Box& box) const
    {
        const Ink area = InkIn(frame, box, factor);
        // The line's rows: caps and digits all stand from its top to the baseline.
        int top = area.height;
        for (int y = 0; y < area.height && top == area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                if (area.At(x, y))
                {
                    top = y;
                    break;
                }
        std::string text;
        double score = -1e9;
        for (const auto& glyphs : sizes)
        {
            double read = 0;
            std::string reading = ReadWith(glyphs, area, top, read);
            if (read > score)
                text = std::move(reading), score = read;
        }
        return text;
    }

    // The reading that explains the ink best with the glyphs of one size, and its score.
    static std::string ReadWith(const std::vector<std::pair<char, Ink>>& glyphs, const Ink& area, int top, double& score)
    {
        auto inked = [&](int column) {
            for (int y = 0; y < area.height; ++y)
                if (area.At(column, y))
                    return true;
            return false;
        };
        // The reading that explains the ink best, found column by column: a glyph laid from a
        // column (or the one before, as neighbours may share one), within a pixel up or down,
        // gains its width times how much better than half its shape overlaps the ink there;
        // an inked column left unread loses one.
        struct Step
        {
            double score = -1e9;
            int from = -1;
            char read = 0;
        };
        std::vector<Step> best(size_t(area.width) + 1);
        best[0].score = 0;
        for (int x = 0; x < area.width; ++x)
        {
            if (best[size_t(x)].score <= -1e9)
                continue;
            const double skipped = best[size_t(x)].score - (inked(x) ? 1.0 : 0.0);
            if (skipped > best[size_t(x) + 1].score)
                best[size_t(x) + 1] = {skipped, x, 0};
            for (const auto& [c, glyph] : glyphs)
                for (int dx = -1; dx <= 0; ++dx)
                {
                    const int end = x + dx + glyph.width;
                    if (end <= x || end > area.width)
                        continue;
                    double overlap = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        overlap = std::max(overlap, Overlap(area, x + dx, top + dy, glyph));
                    const double score = best[size_t(x)].score + glyph.width * (2.0 * overlap - 1.0);
                    if (score > best[size_t(end)].score)
                        best[size_t(end)] = {score, x, c};
                }
        }
        std::string text;
        for (int x = area.width; x > 0; x = best[size_t(x)].from)
            if (best[size_t(x)].read)
                text.insert(text.begin(), best[size_t(x)].read);
        score = best[size_t(area.width)].score;
        return text;
    }

    // The box's ink drawn in text, for a reading that went wrong.
    static std::string Picture(const DecodedPng& frame, const Box& box)
    {
        const Ink area = InkIn(frame, box);
        std::string picture;
        for (int y = 0; y < area.height; ++y)
        {
            for (int x = 0; x < area.width; ++x)
                picture += area.At(x, y) ? '#' : '.';
            picture += '\n';
        }
        return picture;
    }

private:
    int factor;
    std::vector<std::vector<std::pair<char, Ink>>> sizes;

    static Ink InkIn(const DecodedPng& frame, const Box& box, int factor = 1)
    {
        const int x0 = std::max(0, int(box.x0)), y0 = std::max(0, int(box.y0));
        const int x1 = std::min(int(frame.width), int(std::ceil(box.x1))), y1 = std::min(int(frame.height), int(std::ceil(box.y1)));
        Ink area{std::max(0, x1 - x0) / factor, std::max(0, y1 - y0) / factor, {}};
        area.on.resize(size_t(area.width) * area.height);
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
            {
                int sum = 0;
                for (int v = 0; v < factor; ++v)
                    for (int u = 0; u < factor; ++u)
                    {
                        const uint8_t* p = &frame.rgba[(size_t(y0 + y * factor + v) * frame.width + size_t(x0 + x * factor + u)) * 4];
                        sum += p[0] + p[1] + p[2];
                    }
                area.on[size_t(y) * area.width + x] = uint8_t(sum / (3 * factor * factor));
            }
        return area;
    }

    static Ink Cropped(const Ink& ink)
    {
        int left = ink.width, right = -1, top = ink.height, bottom = -1;
        for (int y = 0; y < ink.height; ++y)
            for (int x = 0; x < ink.width; ++x)
                if (ink.At(x, y))
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        Ink cropped{std::max(0, right - left + 1), std::max(0, bottom - top + 1), {}};
        cropped.on.resize(size_t(cropped.width) * cropped.height);
        for (int y = 0; y < cropped.height; ++y)
            for (int x = 0; x < cropped.width; ++x)
                cropped.on[size_t(y) * cropped.width + x] = uint8_t(ink.Level(left + x, top + y));
        return cropped;
    }

    // The cover both share over the cover either has, pixel by pixel, the glyph's box laid on
    // the area at (x, y).
    static double Overlap(const Ink& area, int x0, int y0, const Ink& glyph)
    {
        size_t both = 0, either = 0;
        for (int y = 0; y < glyph.height; ++y)
            for (int x = 0; x < glyph.width; ++x)
            {
                const int p = area.Level(x0 + x, y0 + y), q = glyph.Level(x, y);
                both += size_t(std::min(p, q));
                either += size_t(std::max(p, q));
            }
        return either ? double(both) / double(either) : 0.0;
    }
};

// The pixel size of a kit text on a frame: its font size in the canvas's units, scaled as the
// canvas fits its reference layout.
double KitFontPixels(const std::string& id, int fontSize, uint32_t frameWidth, uint32_t frameHeight)
{
    static const rapidjson::Document kit = ReadSource(kSource / "levels/level-kit.json");
    std::vector<MenuNode> nodes;
    std::vector<const rapidjson::Value*> parents;
    Walk(kit["objects"], parents, nodes);
    for (const MenuNode& node : nodes)
        if (const rapidjson::Value* scaler = Component(*node.object, "script:CanvasScaler"))
        {
            const rapidjson::Value& reference = (*scaler)["fields"]["m_ReferenceResolution"];
            return fontSize * std::min(frameWidth / reference["x"].GetDouble(), frameHeight / reference["y"].GetDouble());
        }
    ADD_FAILURE() << "the kit has no scaled canvas for " << id;
    return 0;
}

// A kit text's font size, as its component gives it.
int KitFontSize(const std::string& id)
{
    std::smatch m;
    const std::string kit = shelltest::ReadText(kSource / "levels/level-kit.json");
    EXPECT_TRUE(std::regex_search(kit, m, std::regex(R"re("id": ")re" + id + R"re("[^\n]*\n[^\n]*"m_FontSize": (\d+))re"))) << id;
    return m.empty() ? 0 : std::stoi(m[1]);
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The same results where the kit's layout puts them on this frame's screen: each medal's
// colour over most of its image exactly when its goal was met, and text in the title's, the
// score's and the medals' captions' boxes (the title's at least 8 pixels high).
void ExpectResultsLaidOut(const LevelLooks& looks, const fs::path& file, int level, const PlayedRun& run, const LevelTargets& targets)
{
    SCOPED_TRACE(file.filename().string());
    const DecodedPng frame = DecodePng(file);
    ASSERT_GT(frame.width, 0u) << file;
    for (const LevelLooks::Medal& m : looks.Medals(run, targets))
    {
        const Box box = KitPixels(m.image, frame.width, frame.height);
        const double area = (box.x1 - box.x0) * (box.y1 - box.y0);
        ASSERT_GT(area, 16.0) << m.image;
        const size_t lit = PixelsIn(frame, box, &m.colour);
        if (m.met)
            EXPECT_GE(double(lit), area / 2) << m.image << " in " << box.x0 << "," << box.y0 << " - " << box.x1 << "," << box.y1;
        else
            EXPECT_EQ(lit, 0u) << m.image;
    }
    const Box title = KitPixels("kitResultsTitle", frame.width, frame.height);
    EXPECT_GE(title.y1 - title.y0, 8.0);
    // Each medal's caption beside it says what it is for.
    for (const char* text : {"kitResultsTitle", "kitResultsScore", "kitCollectedCaption", "kitTimeCaption", "kitDeathsCaption"})
        EXPECT_GE(PixelsIn(frame, KitPixels(text, frame.width, frame.height), nullptr), 20u) << text;

    // The title gives the level's number between the two words, the score the total the game's
    // rules give for the run, read from the frame.
    const std::string words = Upper(kEnglishTexts.at("StringGroup2.Text1") + kEnglishTexts.at("StringGroup2.Text2"));
    const GlyphReader titleReader("0123456789" + words, KitFontPixels("kitResultsTitle", KitFontSize("kitResultsTitle"), frame.width, frame.height));
    EXPECT_EQ(titleReader.Read(frame, title), Upper(kEnglishTexts.at("StringGroup2.Text1")) + std::to_string(level) + Upper(kEnglishTexts.at("StringGroup2.Text2")))
        << GlyphReader::Picture(frame, title);
    const GlyphReader scoreReader("0123456789", KitFontPixels("kitResultsScore", KitFontSize("kitResultsScore"), frame.width, frame.height));
    const Box score = KitPixels("kitResultsScore", frame.width, frame.height);
    EXPECT_EQ(scoreReader.Read(frame, score), std::to_string(ScoreOf(targets, run.elapsed, run.deaths, run.collected).total)) << GlyphReader::Picture(frame, score);
}

// The menu in the language applied against the menu as it first showed: the same but inside
// the rectangles of its texts, and not the same there.
void ExpectOnlyTheLabelsDiffer(const fs::path& menu, const fs::path& menuPt)
{
    const DecodedPng before = DecodePng(menu), after = DecodePng(menuPt);
    ASSERT_GT(before.width, 0u) << menu;
    ASSERT_EQ(after.width, before.width) << menuPt;
    ASSERT_EQ(after.height, before.height) << menuPt;
    const std::vector<Box> labels = LabelPixels(before.width, before.height);
    EXPECT_GE(labels.size(), 4u) << "the list's buttons, Quit and the level's title";
    size_t inside = 0, outside = 0;
    std::string firstOutside;
    for (uint32_t y = 0; y < before.height; ++y)
        for (uint32_t x = 0; x < before.width; ++x)
        {
            const size_t at = (size_t(y) * before.width + x) * 4;
            if (std::memcmp(&before.rgba[at], &after.rgba[at], 4) == 0)
                continue;
            const bool inLabel = std::any_of(labels.begin(), labels.end(), [&](const Box& b) { return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1; });
            if (inLabel)
                ++inside;
            else if (outside++ == 0)
                firstOutside = std::to_string(x) + "," + std::to_string(y);
        }
    EXPECT_EQ(outside, 0u) << "the first at " << firstOutside;
    EXPECT_GT(inside, 0u) << "the texts did not change";
}

std::vector<uint8_t> FromBase64(const std::string& text)
{
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int held = 0;
    for (char c : text)
    {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, c);
        if (c == '=' || !at || !c)
            break;
        bits = (bits << 6) | uint32_t(at - digits);
        if ((held += 6) >= 8)
        {
            held -= 8;
            bytes.push_back(uint8_t(bits >> held));
        }
    }
    return bytes;
}

// The bindings text of a settings record: Base64 of "BIND", int32 version 2, int32 action
// count, then per action its length-prefixed name, int32 binding count and per binding an int32
// kind and its record (here one int32 code). Empty when the bytes are not that.
struct SavedBinding
{
    int32_t kind, code;
    bool operator==(const SavedBinding&) const = default;
};
struct SavedAction
{
    std::string name;
    std::vector<SavedBinding> bindings;
};
std::vector<SavedAction> DecodeBindings(const std::string& text)
{
    const std::vector<uint8_t> bytes = FromBase64(text);
    size_t at = 0;
    auto next = [&](int32_t& value) {
        if (at + 4 > bytes.size())
            return false;
        value = int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
        at += 4;
        return true;
    };
    int32_t version = 0, count = 0;
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "BIND", 4) != 0)
        return {};
    at = 4;
    if (!next(version) || version != 2 || !next(count))
        return {};
    std::vector<SavedAction> actions;
    for (int32_t i = 0; i < count; ++i)
    {
        SavedAction action;
        int32_t length = 0, bindings = 0;
        if (!next(length) || length < 0 || at + size_t(length) > bytes.size())
            return {};
        action.name.assign(reinterpret_cast<const char*>(bytes.data() + at), size_t(length));
        at += size_t(length);
        if (!next(bindings))
            return {};
        for (int32_t b = 0; b < bindings; ++b)
        {
            SavedBinding binding{};
            if (!next(binding.kind) || !next(binding.code))
                return {};
            action.bindings.push_back(binding);
        }
        actions.push_back(action);
    }
    return at == bytes.size() ? actions : std::vector<SavedAction>{};
}

std::string Quoted(const std::string& text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2) : text; }

// The settings record a session's options saved: language 3; the slider's volume stepped down
// by a tenth of its range for each left arrow from the default, the other two left as they
// were; the six button actions with their default bindings in order but jump's second (Space),
// which is the key the session pressed.
void ExpectOptionsSaved(const fs::path& home, const fs::path& dumpLog, const std::string& session)
{
    const ProcessRun dumped = Spawn({VX_VXSAVE_PATH, "dump", (home / "settings.sav").string()}, dumpLog);
    ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
    EXPECT_EQ(LineAfter(dumped.output, "  NamedInt32 \"language\" "), std::to_string(kPortuguese)) << dumped.output;

    const std::vector<std::string> options = OptionsLines(session);
    const rapidjson::Document menu = ReadSource(kSource / "levels/menu.json");
    std::vector<MenuNode> nodes;
    std::vector<const rapidjson::Value*> parents;
    Walk(menu["objects"], parents, nodes);
    const rapidjson::Value* slider = FindComponentById(nodes, "volumeSlider");
    const rapidjson::Value* volume = FindComponentById(nodes, "volumeScript");
    ASSERT_TRUE(slider && volume);
    const float low = (*slider)["fields"]["m_MinValue"].GetFloat(), high = (*slider)["fields"]["m_MaxValue"].GetFloat();
    float moved = kDefaultVolume;
    for (int i = 0; i < Count(options, " key left"); ++i)
        moved = std::clamp(moved - (high - low) * 0.1f, low, high);
    EXPECT_LT(moved, kDefaultVolume) << "the session moves the slider";
    const rapidjson::Document project = ReadSource(kSource / "project.json");
    std::vector<std::string> exposed;
    for (const rapidjson::Value& asset : project["assets"].GetArray())
        if (std::string(asset["id"].GetString()) == "gameMixer")
            for (const rapidjson::Value& e : asset["fields"]["mixer"]["exposed"].GetArray())
                exposed.push_back(e["name"].GetString());
    ASSERT_EQ(exposed.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const std::string stored = LineAfter(dumped.output, "  NamedSingle \"volume" + std::to_string(i + 1) + "\" ");
        ASSERT_FALSE(stored.empty()) << dumped.output;
        EXPECT_EQ(std::stof(stored), exposed[i] == (*volume)["fields"]["parameter"].GetString() ? moved : kDefaultVolume) << exposed[i];
    }

    // The key pressed while jump's button listens: the one letter the options press.
    int32_t jumpKey = -1;
    for (const std::string& line : options)
    {
        std::smatch m;
        if (std::regex_search(line, m, std::regex(R"( key ([a-z])$)")))
            jumpKey = kKeyA + (m[1].str()[0] - 'a');
    }
    ASSERT_GE(jumpKey, kKeyA) << "the options press a letter";
    const std::vector<SavedAction> actions = DecodeBindings(Quoted(LineAfter(dumped.output, "  NamedString \"bindings\" ")));
    ASSERT_EQ(actions.size(), 6u) << dumped.output;
    // The key and controller kinds as the unchanged left action holds them: Left Arrow, then
    // controller 13.
    ASSERT_EQ(actions[0].bindings.size(), 5u);
    const int32_t key = actions[0].bindings[0].kind, pad = actions[0].bindings[2].kind;
    EXPECT_NE(key, pad);
    const struct
    {
        const char* name;
        std::vector<SavedBinding> bindings;
    } expected[] = {
        {"left", {{key, 83}, {key, 36}, {pad, 13}, {pad, 3}, {pad, 8}}},
        {"right", {{key, 84}, {key, 39}, {pad, 14}, {pad, 4}, {pad, 9}}},
        {"down", {{key, 86}, {key, 54}, {pad, 12}, {pad, 2}, {pad, 7}}},
        {"up", {{key, 85}, {key, 58}, {pad, 11}, {pad, 1}, {pad, 6}}},
        {"jump", {{key, 85}, {key, jumpKey}, {pad, 19}, {pad, 15}, {pad, 16}, {pad, 17}, {pad, 18}}},
        {"restart", {{pad, 22}, {key, 53}}},
    };
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(actions[i].name, expected[i].name);
        std::string saved;
        for (const SavedBinding& b : actions[i].bindings)
            saved += " " + std::to_string(b.kind) + ":" + std::to_string(b.code);
        EXPECT_TRUE(actions[i].bindings == expected[i].bindings) << expected[i].name << " holds" << saved;
    }
}

// The session as `make run` plays it, in a folder of its own (its saves under its own home).
struct Session
{
    ProcessRun run;
    fs::path folder;
};

class GameSessionTest : public testing::Test
{
protected:
    TemporaryFolder root{"vx-game-session"};

    void SetUp() override
    {
        fs::create_directories(root.Path() / "bundle");
        fs::copy(VX_GAME_DATA_DIR, root.Path() / "bundle/Data", fs::copy_options::recursive);
    }

    Session Play(const std::string& name, bool graphics, const fs::path& input = kSource / "input/session.input", const fs::path& bundle = {})
    {
        Session session{{}, root.Path() / name};
        fs::create_directories(session.folder);
        std::vector<std::string> args = {VX_BRELLIX_PATH, "-bundle", (bundle.empty() ? root.Path() / "bundle" : bundle).string(), "-screen", "480x270@1", "-random-seed", "1",
                                         "-input", input.string(), "-audio-out", (session.folder / "session.wav").string()};
        if (graphics)
            args.insert(args.end(), {"-capture", (session.folder / "frames").string(), "-capture-frames", "none"});
        else
            args.insert(args.end(), {"-batchmode", "-nographics"});
        session.run = Spawn(args, session.folder / "player.log");
        return session;
    }

    // Each level scored by the game's rules over the time, deaths and collectables its run
    // logged, against its targets, and recorded so in its save; the levels in play order.
    std::vector<PlayedRun> ExpectNineLevelsScoredAndRecorded(const Session& session)
    {
        std::vector<PlayedRun> runs;
        const std::vector<std::string> parts = LevelParts(session.run.output);
        for (int level = 1; level <= kLevelCount; ++level)
        {
            SCOPED_TRACE(LevelName(level));
            const std::string& part = parts[size_t(level - 1)];
            EXPECT_FALSE(part.empty()) << "the level never became active";
            runs.push_back(ExpectScoredAndRecorded(part, kSource, LevelName(level), session.folder / (LevelName(level) + ".dump")));
        }
        return runs;
    }
};

// The save tool on each of the session's ten saves: its dump names the record's type, its JSON
// form is written with exit 0, and the binary form of that JSON is the save, byte for byte (its
// Singles stay Singles).
void ExpectEverySaveConvertsAndComesBack(const Session& session)
{
    const fs::path saves = session.folder / "home/data/brellix/Documents";
    std::vector<std::pair<std::string, std::string>> records = {{"settings", "SettingsData, Brellix.Game"}};
    for (int level = 1; level <= kLevelCount; ++level)
        records.emplace_back(LevelName(level), "LevelData, Brellix.Game");
    for (const auto& [name, type] : records)
    {
        SCOPED_TRACE(name);
        const fs::path save = saves / (name + ".sav"), out = session.folder / name;
        const ProcessRun dump = Spawn({VX_VXSAVE_PATH, "dump", save.string()}, out.string() + ".dump");
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
        EXPECT_EQ(dump.output.rfind("UnnamedReferenceNodeStart type=\"" + type + "\" id=0\n", 0), 0u) << dump.output;
        const ProcessRun json = Spawn({VX_VXSAVE_PATH, "json", save.string()}, out.string() + ".json", Streams::kSeparate);
        EXPECT_EQ(json.exitCode, 0) << json.errors;
        EXPECT_NE(json.output.find("\"$type\": \"0|" + type + "\""), std::string::npos) << json.output;
        const ProcessRun binary = Spawn({VX_VXSAVE_PATH, "binary", out.string() + ".json"}, out.string() + ".bin", Streams::kSeparate);
        EXPECT_EQ(binary.exitCode, 0) << binary.errors;
        EXPECT_EQ(Bytes(out.string() + ".bin"), Bytes(save));
    }
}

// Each level's part of the session script: the frame its mid capture is stamped at and that
// of its last input before the results' Next, counted from its level's activation as the
// script's stamps are; -1 where there is none.
struct LevelStamps
{
    int mid = -1, lastInput = -1;
};
std::vector<LevelStamps> StampsOfLevels(const std::string& session)
{
    std::vector<LevelStamps> stamps(kLevelCount);
    std::istringstream lines(session);
    const std::regex wait(R"(^wait scene Level0(\d)\S* )"), mid(R"(^\+(\d+) capture level0\d-mid$)"), stamped(R"(^\+(\d+) (.*)$)");
    int level = 0, pending = -1;
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch m;
        if (std::regex_search(line, m, wait))
            level = std::stoi(m[1]), pending = -1;
        else if (line.rfind("wait ", 0) == 0)
            level = 0;
        else if (level >= 1 && level <= kLevelCount && std::regex_match(line, m, mid))
            stamps[size_t(level - 1)].mid = std::stoi(m[1]);
        else if (level >= 1 && level <= kLevelCount && std::regex_match(line, m, stamped) && m[2].str().rfind("capture ", 0) != 0)
        {
            // The input before the last line, which is the results' Next.
            if (pending >= 0)
                stamps[size_t(level - 1)].lastInput = std::max(stamps[size_t(level - 1)].lastInput, pending);
            pending = std::stoi(m[1]);
        }
    }
    return stamps;
}

// Level 7 opens with its music bars standing up into the HUD's timer: the timer, white with a
// dark rim, is drawn over them. In the timer's box, pixels of the bars' colour (the level's band
// material) darkened by the rim, and light grey pixels tinted by the bar beneath, show the text
// above the bars; drawn under them, the box would hold the bars' flat colour there instead.
void ExpectTheTimerOverTheBars(const fs::path& file)
{
    const DecodedPng frame = DecodePng(file);
    ASSERT_GT(frame.width, 0u) << file;
    const std::string level = shelltest::ReadText(kSource / "levels/level07.json");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(level, m,
                                  std::regex(R"re("id": "bandMaterial"[\s\S]*?"_Color", "second": \{ "r": ([0-9.]+), "g": ([0-9.]+), "b": ([0-9.]+))re")));
    const double bar[3] = {std::stod(m[1]) * 255.0, std::stod(m[2]) * 255.0, std::stod(m[3]) * 255.0};
    ASSERT_GT(bar[0], 200.0) << "a bright bar, which the rim darkens";
    const Box box = KitPixels("kitTimer", frame.width, frame.height);
    size_t flat = 0, rimmed = 0, lit = 0;
    for (uint32_t y = uint32_t(std::max(0.0, box.y0)); y < std::min<double>(frame.height, box.y1); ++y)
        for (uint32_t x = uint32_t(std::max(0.0, box.x0)); x < std::min<double>(frame.width, box.x1); ++x)
        {
            const uint8_t* p = &frame.rgba[(size_t(y) * frame.width + x) * 4];
            const double k = p[0] / bar[0];
            flat += Near(p, Rgba{int(std::lround(bar[0])), int(std::lround(bar[1])), int(std::lround(bar[2])), 255});
            // The bar's colour scaled toward black, each channel in proportion.
            rimmed += k > 0.15 && k < 0.85 && std::abs(p[1] - k * bar[1]) <= 6 && std::abs(p[2] - k * bar[2]) <= 6;
            // White over the bar: light, red and green above blue, as the bar tints it.
            lit += p[2] >= 140 && p[0] >= p[1] && p[1] > p[2] && p[0] - p[2] <= 60;
        }
    EXPECT_GT(flat, 0u) << "the bars stand inside the timer's box";
    EXPECT_GE(rimmed, 10u) << "the text's rim over the bars";
    EXPECT_GE(lit, 10u) << "the text over the bars";
}

// Each level's mid capture falls while the level is played, after its start and before its
// finish as the run logs them, and its script's input ends before the finish.
void ExpectMidCapturesInPlay(const std::string& output)
{
    const std::vector<LevelStamps> stamps = StampsOfLevels(shelltest::ReadText(kSource / "input/session.input"));
    const std::vector<std::string> parts = LevelParts(output);
    for (int level = 1; level <= kLevelCount; ++level)
    {
        SCOPED_TRACE(LevelName(level));
        const std::string& part = parts[size_t(level - 1)];
        std::smatch active;
        ASSERT_TRUE(std::regex_search(part, active, std::regex(R"(active at frame (\d+))")));
        const std::string started = LineAfter(part, kStartedPrefix), finished = LastLineAfter(part, kFinishedPrefix);
        ASSERT_FALSE(started.empty() || finished.empty()) << part;
        const LevelStamps& stamp = stamps[size_t(level - 1)];
        ASSERT_GE(stamp.mid, 0) << "no mid capture";
        ASSERT_GE(stamp.lastInput, 0) << "no input";
        const int at = std::stoi(active[1]) + stamp.mid;
        EXPECT_GT(at, std::stoi(started));
        EXPECT_LT(at, std::stoi(finished));
        EXPECT_LT(std::stoi(active[1]) + stamp.lastInput, std::stoi(finished)) << "the script's last input";
    }
}

// Headless: the session reaches the game's own quit (exit 0 with no frame budget) with no
// fault, each level's score and record as its run gives them, and the settings saved beside
// the nine level records.
TEST_F(GameSessionTest, WithoutGraphicsThePlayerPlaysTheNineLevelsInOrderToTheQuit)
{
    const Session session = Play("headless", false);
    EXPECT_EQ(session.run.exitCode, 0) << session.run.output;
    EXPECT_EQ(FaultLines(session.run.output), "") << session.run.output;
    ExpectNineLevelsScoredAndRecorded(session);
    ExpectEverySaveConvertsAndComesBack(session);
    ExpectMidCapturesInPlay(session.run.output);
}

// On the GL device at 480 x 270: every level's first frame as its sources say, the menus'
// captures written; a second session gives the same log (but for timings), saves, captures
// and sound.
TEST_F(GameSessionTest, OnTheGLDeviceEveryLevelStartsAsItsSourcesSayAndTwoSessionsAreTheSame)
{
    const Session first = Play("first", true);
    ASSERT_EQ(first.run.exitCode, 0) << first.run.output;
    ExpectNineLevelsScoredAndRecorded(first);
    const LevelLooks looks;
    for (int level = 1; level <= kLevelCount; ++level)
    {
        looks.ExpectStartFrame(first.folder / "frames" / (LevelName(level) + "-start.png"), level);
        // Mid-level the HUD's timer is shown: light text in its box.
        const DecodedPng mid = DecodePng(first.folder / "frames" / (LevelName(level) + "-mid.png"));
        ASSERT_GT(mid.width, 0u) << LevelName(level);
        EXPECT_GE(PixelsIn(mid, KitPixels("kitTimer", mid.width, mid.height), nullptr), 20u) << LevelName(level) << "-mid";
    }
    ExpectMidCapturesInPlay(first.run.output);
    ExpectTheTimerOverTheBars(first.folder / "frames/level07-start.png");
    // Every frame the session names is written, the screens a player meets among them.
    std::vector<std::string> named;
    std::istringstream session(shelltest::ReadText(kSource / "input/session.input"));
    const std::regex capture(R"(^\+\d+ capture (\S+)$)");
    for (std::string line; std::getline(session, line);)
        if (std::smatch m; std::regex_match(line, m, capture))
            named.push_back(m[1]);
    for (const char* screen : {"title", "menu", "options-en", "level-select-1", "level-select-2", "level01-pause", "level09-results", "options-pt", "menu-pt", "menu-end"})
        EXPECT_NE(std::find(named.begin(), named.end(), screen), named.end()) << screen;
    for (const std::string& name : named)
        EXPECT_TRUE(fs::exists(first.folder / "frames" / (name + ".png"))) << name;

    const Session second = Play("second", true);
    ASSERT_EQ(second.run.exitCode, 0) << second.run.output;
    EXPECT_EQ(WithoutTimings(second.run.output, second.folder), WithoutTimings(first.run.output, first.folder));
    for (const auto& entry : fs::directory_iterator(first.folder / "frames"))
        EXPECT_EQ(Bytes(second.folder / "frames" / entry.path().filename()), Bytes(entry.path())) << entry.path().filename();
    for (const auto& entry : fs::directory_iterator(first.folder / "home/data/brellix/Documents"))
        EXPECT_EQ(Bytes(second.folder / "home/data/brellix/Documents" / entry.path().filename()), Bytes(entry.path())) << entry.path().filename();
    EXPECT_EQ(Bytes(second.folder / "session.wav"), Bytes(first.folder / "session.wav"));
}

// Every sample of a float WAV file the player wrote, its channels interleaved.
struct AllSamples
{
    std::vector<float> samples;
    uint16_t channels = 0;
    uint32_t rate = 0;
};
AllSamples ReadAllSamples(const fs::path& file)
{
    AllSamples all;
    const std::string bytes = Bytes(file);
    if (bytes.size() < 44)
        return all;
    std::memcpy(&all.channels, bytes.data() + 22, 2);
    std::memcpy(&all.rate, bytes.data() + 24, 4);
    all.samples.resize((bytes.size() - 44) / 4);
    std::memcpy(all.samples.data(), bytes.data() + 44, all.samples.size() * 4);
    return all;
}

// The mean square over the frames [from, to) of the sound, all channels.
double MeanSquare(const AllSamples& sound, size_t from, size_t to)
{
    to = std::min(to, sound.samples.size() / std::max<size_t>(sound.channels, 1));
    double sum = 0;
    for (size_t i = from * sound.channels; i < to * sound.channels; ++i)
        sum += double(sound.samples[i]) * sound.samples[i];
    return to > from ? sum / double((to - from) * sound.channels) : 0.0;
}

// An effect score's length in seconds: its bars of beats at its tempo.
double ScoreSeconds(const std::string& score)
{
    const std::string text = shelltest::ReadText(kSource / "music" / (score + ".score"));
    std::smatch tempo, bars, beats;
    EXPECT_TRUE(std::regex_search(text, tempo, std::regex(R"re("tempo": ([0-9.]+))re")) && std::regex_search(text, bars, std::regex(R"re("bars": ([0-9.]+))re")) &&
                std::regex_search(text, beats, std::regex(R"re("beatsPerBar": ([0-9.]+))re")))
        << score;
    return tempo.empty() || bars.empty() || beats.empty() ? 0.0 : std::stod(bars[1]) * std::stod(beats[1]) * 60.0 / std::stod(tempo[1]);
}

// Headless, the session's sound at a player's loudness: each level and menu between -20 and
// -14 dBFS RMS over its span, every scene within -1 dB of full scale, no 50 ms louder than
// 10 dB over the 2 s around it; the menu's theme heard in the menu; and each effect the log
// tells of (a respawn counts the death, a collectable its collection) heard in the frames after
// it over the music as the mix plays it then (the music dips under the effects): the same
// session with the effects unheard.
TEST_F(GameSessionTest, WithoutGraphicsTheSessionsSoundStaysInFullScaleAndEachEffectIsHeard)
{
    const fs::path sources = root.Path() / "sources";
    fs::copy(kSource, sources, fs::copy_options::recursive);
    const std::string project = WithTheEffectsUnheard(shelltest::ReadText(sources / "project.json"));
    std::ofstream(sources / "project.json", std::ios::trunc) << project;
    const ProcessRun built = Spawn({VX_VXDATA_PATH, "--quiet", sources.string(), (root.Path() / "music-only/Data").string()}, root.Path() / "vxdata.log");
    ASSERT_EQ(built.exitCode, 0) << built.output;

    const Session session = Play("headless", false);
    const Session musicOnly = Play("music-only", false, kSource / "input/session.input", root.Path() / "music-only");
    ASSERT_EQ(session.run.exitCode, 0) << session.run.output;
    ASSERT_EQ(musicOnly.run.exitCode, 0) << musicOnly.run.output;
    const AllSamples sound = ReadAllSamples(session.folder / "session.wav"), music = ReadAllSamples(musicOnly.folder / "session.wav");
    ASSERT_EQ(sound.rate, 48000u);
    ASSERT_EQ(sound.samples.size(), music.samples.size());
    ASSERT_FALSE(sound.samples.empty());
    const size_t perFrame = sound.rate / 30, frames = sound.samples.size() / sound.channels;

    // Each scene, from its activation to the next one's, with no sample beyond -1 dBFS; the
    // menus and levels at a game's loudness (the boot, a second of the title's theme, is only
    // heard).
    std::vector<size_t> starts;
    const std::regex activation(R"(Input script: scene '[^']+' active at frame (\d+))");
    for (std::sregex_iterator it(session.run.output.begin(), session.run.output.end(), activation), end; it != end; ++it)
        starts.push_back(std::min(frames, size_t(std::stoul((*it)[1])) * perFrame));
    ASSERT_GE(starts.size(), 12u) << "the boot, the menu, the nine levels and the menu again";
    starts.push_back(frames);
    for (size_t i = 0; i + 1 < starts.size(); ++i)
    {
        float peak = 0.0f;
        for (size_t s = starts[i] * sound.channels; s < starts[i + 1] * sound.channels; ++s)
            peak = std::max(peak, std::abs(sound.samples[s]));
        EXPECT_LE(20.0 * std::log10(std::max(peak, 1e-9f)), -1.0) << "dBFS peak of the scene from " << double(starts[i]) / sound.rate << " s";
        const double rms = 10.0 * std::log10(MeanSquare(sound, starts[i], starts[i + 1]));
        if (i == 0)
            EXPECT_GE(rms, -60.0) << "dBFS RMS of the boot";
        else
        {
            EXPECT_GE(rms, -20.0) << "dBFS RMS of the scene from " << double(starts[i]) / sound.rate << " s";
            EXPECT_LE(rms, -14.0) << "dBFS RMS of the scene from " << double(starts[i]) / sound.rate << " s";
        }
    }
    // No burst: each 50 ms window against the 2 s centred on it.
    const size_t window = sound.rate / 20, half = 20;
    std::vector<double> energies;
    for (size_t at = 0; at + window <= frames; at += window)
        energies.push_back(MeanSquare(sound, at, at + window));
    double burst = -100.0, burstAt = 0.0;
    for (size_t w = 0; w < energies.size(); ++w)
    {
        const size_t lo = w >= half ? w - half : 0, hi = std::min(energies.size(), w + half);
        const double around = std::accumulate(energies.begin() + std::ptrdiff_t(lo), energies.begin() + std::ptrdiff_t(hi), 0.0) / double(hi - lo);
        const double rise = energies[w] > 0.0 && around > 0.0 ? 10.0 * std::log10(energies[w] / around) : -100.0;
        if (rise > burst)
        {
            burst = rise;
            burstAt = double(w) / 20.0;
        }
    }
    EXPECT_LE(burst, 10.0) << "dB of the 50 ms at " << burstAt << " s over the 2 s around it";

    auto activeFrame = [&](const std::string& scene, size_t from) {
        const std::string line = "Input script: scene '" + scene + "' active at frame ";
        const size_t at = session.run.output.find(line, from);
        return at == std::string::npos ? -1 : std::stoi(session.run.output.substr(at + line.size()));
    };
    const int menu = activeFrame("MainMenu", 0), firstLevel = activeFrame("Level01Touch", 0);
    ASSERT_TRUE(menu >= 0 && firstLevel > menu) << session.run.output;
    const double menuLevel = 10.0 * std::log10(MeanSquare(sound, size_t(menu) * perFrame, size_t(firstLevel) * perFrame));
    EXPECT_GE(menuLevel, -40.0) << "dBFS in the menu";
    // The menu the last level returns to opens its options' toggles in their stored states
    // (the displays the first menu turned on) without a sound: until its first key, two seconds
    // on, it is the music alone.
    const size_t lastMenuAt = session.run.output.rfind("Input script: scene 'MainMenu' active at frame ");
    ASSERT_NE(lastMenuAt, std::string::npos);
    const int lastMenu = activeFrame("MainMenu", lastMenuAt);
    ASSERT_GT(lastMenu, firstLevel);
    const size_t opening = size_t(lastMenu) * perFrame, opened = size_t(lastMenu + 60) * perFrame;
    EXPECT_LT(10.0 * std::log10(MeanSquare(sound, opening, opened) / std::max(MeanSquare(music, opening, opened), 1e-12)), 0.5)
        << "dB over the music alone as the menu opens at frame " << lastMenu;

    // The effect a logged event plays, and its length from its score.
    const struct
    {
        const char* event;
        const char* score;
    } effectsOf[] = {{"Death", "fx-respawn"}, {"Collected", "fx-collect"}};
    int heard = 0;
    std::istringstream log(session.run.output);
    for (std::string line; std::getline(log, line);)
        for (const auto& effect : effectsOf)
        {
            std::smatch m;
            if (!std::regex_match(line, m, std::regex(std::string(effect.event) + R"( \d+ on frame (\d+))")))
                continue;
            const size_t start = size_t(std::stoi(m[1])) * perFrame, end = start + size_t(ScoreSeconds(effect.score) * sound.rate);
            const double with = MeanSquare(sound, start, end), alone = MeanSquare(music, start, end);
            EXPECT_GE(10.0 * std::log10(with / std::max(alone, 1e-12)), 3.0) << line << ": dB over the music alone (" << 10.0 * std::log10(alone) << " dBFS)";
            ++heard;
        }
    EXPECT_GE(heard, 27) << "three collectables in each of the nine levels";

    // Every touch the script ends in a menu presses a button or a toggle, and the press is
    // heard: the submit sound over the music alone from the touch's frame on.
    const double submit = ScoreSeconds("fx-menu-submit");
    ASSERT_GT(submit, 0.0);
    std::istringstream script(shelltest::ReadText(kSource / "input/session.input"));
    size_t logAt = 0;
    int menuFrame = -1, pressed = 0;
    for (std::string line; std::getline(script, line);)
    {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(wait scene (\S+) .*)")))
        {
            const std::string active = "Input script: scene '" + m[1].str() + "' active at frame ";
            logAt = session.run.output.find(active, logAt);
            ASSERT_NE(logAt, std::string::npos) << line;
            logAt += active.size();
            menuFrame = m[1] == "MainMenu" ? std::stoi(session.run.output.substr(logAt)) : -1;
        }
        else if (menuFrame >= 0 && std::regex_match(line, m, std::regex(R"(\+(\d+) touch ended .*)")))
        {
            const size_t start = size_t(menuFrame + std::stoi(m[1])) * perFrame, end = start + size_t(submit * sound.rate);
            const double with = MeanSquare(sound, start, end), alone = MeanSquare(music, start, end);
            EXPECT_GE(10.0 * std::log10(with / std::max(alone, 1e-12)), 3.0) << line << " in the menu active at frame " << menuFrame;
            ++pressed;
        }
    }
    EXPECT_GE(pressed, 15) << "touches on the menus' buttons and toggles";
}

// The options the session sets after the nine levels, saved in its settings record.
TEST_F(GameSessionTest, WithoutGraphicsTheSessionSavesTheOptionsItSets)
{
    const Session session = Play("headless-options", false);
    ASSERT_EQ(session.run.exitCode, 0) << session.run.output;
    ExpectOptionsSaved(session.folder / "home/data/brellix/Documents", session.folder / "settings.dump", shelltest::ReadText(kSource / "input/session.input"));
}

// The title starts the game as its prompt says, from a headless session: the prompt tells the
// player, a phone's, to tap; the keys the menus take, and a letter, leave the title as it is,
// and a tap opens the menu. The title plays the menu's theme meanwhile.
TEST_F(GameSessionTest, TheTitleStartsOnWhatItsPromptNames)
{
    const std::string boot = shelltest::ReadText(kSource / "levels/boot.json");
    std::smatch prompt;
    ASSERT_TRUE(std::regex_search(boot, prompt, std::regex(R"re("name": "Prompt"[\s\S]*?"m_Text": "([^"]*)")re")));
    EXPECT_EQ(prompt[1].str().rfind("Tap", 0), 0u) << prompt[1];

    const int keysAt = 40, tapAt = 160;
    const fs::path input = root.Path() / "title.input";
    std::ofstream(input) << "wait scene Boot timeout=60\n+" << keysAt << " key space\n+" << keysAt + 1 << " key return\n+" << keysAt + 2 << " key escape\n+"
                         << keysAt + 3 << " key a\n+" << tapAt << " touch began id=1 x=240 y=135 taps=1\n+" << tapAt + 2
                         << " touch ended id=1 x=240 y=135\nwait scene MainMenu timeout=400\n+5 app terminate\n";
    const Session session = Play("title", false, input);
    ASSERT_EQ(session.run.exitCode, 0) << session.run.output;
    std::smatch boot0, menu;
    ASSERT_TRUE(std::regex_search(session.run.output, boot0, std::regex(R"(scene 'Boot' active at frame (\d+))")));
    ASSERT_TRUE(std::regex_search(session.run.output, menu, std::regex(R"(scene 'MainMenu' active at frame (\d+))"))) << session.run.output;
    EXPECT_GT(std::stoi(menu[1]), std::stoi(boot0[1]) + tapAt) << "the keys started the game";

    // Nor is the title silent while it waits: its second to fifth seconds are heard.
    const Sound sound = ReadSound(session.folder / "session.wav");
    ASSERT_EQ(sound.rate, 48000u);
    const size_t from = sound.rate, to = sound.rate * 5;
    ASSERT_GT(sound.left.size(), to);
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(sound.left[i]) * sound.left[i];
    EXPECT_GT(std::sqrt(sum / double(to - from)), 0.01) << "root mean square of the title's sound";
}

// The volume sliders follow the pointer as well as the keys: a press on a track sets the value
// under it, a drag moves it, past the track's end to the end. On the 480 x 270 screen the
// options' three tracks span x 242 to 306, at y 52, 63 and 74.
TEST_F(GameSessionTest, AVolumeSliderTakesItsValueFromAPressAndADragOnItsTrack)
{
    std::string script;
    std::istringstream in(shelltest::ReadText(kSource / "input/session.input"));
    for (std::string line; std::getline(in, line);)
    {
        script += line + "\n";
        if (line.find(" capture options-en") != std::string::npos)
            break;
    }
    script += "+180 touch began id=1 x=255 y=52 taps=1\n+182 touch ended id=1 x=255 y=52\n"
              "+190 touch began id=1 x=255 y=63 taps=1\n+192 touch moved id=1 x=275 y=63\n+194 touch moved id=1 x=294 y=64\n+196 touch ended id=1 x=294 y=64\n"
              "+200 touch began id=1 x=290 y=74 taps=1\n+202 touch moved id=1 x=240 y=74\n+204 touch moved id=1 x=200 y=75\n+206 touch ended id=1 x=200 y=75\n"
              "+220 touch began id=1 x=184 y=234 taps=1\n+222 touch ended id=1 x=184 y=234\n+260 app terminate\n";
    const fs::path input = root.Path() / "sliders.input";
    std::ofstream(input) << script;
    const Session session = Play("sliders", false, input);
    ASSERT_EQ(session.run.exitCode, 0) << session.run.output;
    const ProcessRun dumped = Spawn({VX_VXSAVE_PATH, "dump", (session.folder / "home/data/brellix/Documents/settings.sav").string()}, session.folder / "settings.dump");
    ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
    auto volume = [&](int i) {
        const std::string stored = LineAfter(dumped.output, "  NamedSingle \"volume" + std::to_string(i) + "\" ");
        return stored.empty() ? -1.0f : std::stof(stored);
    };
    EXPECT_NEAR(volume(1), (255.0f - 242.0f) / (306.0f - 242.0f), 0.05f) << "pressed a fifth of the way along";
    EXPECT_NEAR(volume(2), (294.0f - 242.0f) / (306.0f - 242.0f), 0.05f) << "dragged from a fifth to four fifths";
    EXPECT_EQ(volume(3), 0.0f) << "dragged past the left end";
}

// The menu after language 3 against the menu the session first showed.
TEST_F(GameSessionTest, OnTheGLDeviceTheMenuInPortugueseDiffersFromTheMenuOnlyInItsTexts)
{
    const Session session = Play("gl-options", true);
    ASSERT_EQ(session.run.exitCode, 0) << session.run.output;
    EXPECT_TRUE(fs::exists(session.folder / "frames/options-pt.png"));
    ExpectOnlyTheLabelsDiffer(session.folder / "frames/menu.png", session.folder / "frames/menu-pt.png");
}

// The session's options half played from the first menu, without the levels before it: the
// same lines, the same checks.
class GameOptionsTest : public GameSessionTest
{
protected:
    std::string session = shelltest::ReadText(kSource / "input/session.input");
    fs::path input;

    void SetUp() override
    {
        GameSessionTest::SetUp();
        input = root.Path() / "options.input";
        std::ofstream(input) << OptionsSession(session);
    }
};

TEST_F(GameOptionsTest, WithoutGraphicsTheVolumeLanguageAndJumpKeyAreSaved)
{
    const Session played = Play("headless", false, input);
    ASSERT_EQ(played.run.exitCode, 0) << played.run.output;
    EXPECT_EQ(FaultLines(played.run.output), "") << played.run.output;
    ExpectOptionsSaved(played.folder / "home/data/brellix/Documents", played.folder / "settings.dump", session);
}

// The slider's three left arrows as quick taps, each let go two frames after it was pressed, as
// a keyboard with key-ups sends them: three presses, three steps, as the taps a second apart.
TEST_F(GameOptionsTest, ThreeQuickTapsMoveTheVolumeThreeSteps)
{
    std::string quick = OptionsSession(session);
    const std::string spaced = "+180 key left\n+210 key left\n+240 key left\n";
    const size_t at = quick.find(spaced);
    ASSERT_NE(at, std::string::npos) << quick;
    quick.replace(at, spaced.size(), "+180 key left\n+182 keyup left\n+184 key left\n+186 keyup left\n+188 key left\n+190 keyup left\n");
    std::ofstream(input) << quick;
    const Session played = Play("quick", false, input);
    ASSERT_EQ(played.run.exitCode, 0) << played.run.output;
    ExpectOptionsSaved(played.folder / "home/data/brellix/Documents", played.folder / "settings.dump", session);
}

TEST_F(GameOptionsTest, OnTheGLDeviceTheMenuInPortugueseDiffersOnlyInItsTexts)
{
    const Session played = Play("gl", true, input);
    ASSERT_EQ(played.run.exitCode, 0) << played.run.output;
    EXPECT_TRUE(fs::exists(played.folder / "frames/options-pt.png"));
    ExpectOnlyTheLabelsDiffer(played.folder / "frames/menu.png", played.folder / "frames/menu-pt.png");
}

// The options screen in each of the game's languages at one of the four screens, against what
// the menu's layout and the texts say: each text whole (its ink as wide as the font draws it at
// the canvas's scale) and inside its own rectangle, no text pixel inside the fields beside the
// labels, every button's text and a checked toggle's mark at a contrast of 4.5:1 or more.
#define VX_GAME_STRING(holder, field, ...) {#holder "." #field, {__VA_ARGS__}},
const std::map<std::string, std::vector<std::string>> kTextsByLanguage = {
#include "Managed/Game/Localization/GameStrings.def"
};
#undef VX_GAME_STRING
// What the language selector shows for each language: its own name, in language order.
const char* const kOwnLanguageNames[] = {"English", "Français", "Español", "Português", "Deutsch", "Nederlands", "Italiano", "Polski", "Svenska", "Dansk", "Norsk", "Suomi", "Türkçe", "Русский"};
constexpr int kLanguages = int(std::size(kOwnLanguageNames));

// The contrast ratio of two sRGB colours, from their relative luminances.
double Luminance(const uint8_t* p)
{
    auto linear = [](uint8_t c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]);
}
double Contrast(const uint8_t* a, const uint8_t* b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The advance of a UTF-8 line in the font file at a pixel size, unhinted as the text renderer
// lays it out.
double LineAdvance(const std::string& fontFile, const std::string& text, int pixelSize)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    double advance = 0;
    if (FT_Init_FreeType(&library) != 0)
        return 0;
    if (FT_New_Face(library, fontFile.c_str(), 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) == 0)
        for (size_t i = 0; i < text.size();)
        {
            const unsigned char lead = static_cast<unsigned char>(text[i]);
            const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2
                                             : (lead >> 4) == 14  ? 3
                                                                  : 4;
            uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
            for (int k = 1; k < length && i + size_t(k) < text.size(); ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3f);
            i += size_t(length);
            if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING) == 0)
                advance += face->glyph->advance.x / 64.0;
        }
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return advance;
}

// The options screen's part of the menu's layout, where it stands once open.
struct OptionsLayout
{
    rapidjson::Document menu = ReadSource(kSource / "levels/menu.json");
    std::vector<MenuNode> nodes;
    double scale = 0, canvasWidth = 0, canvasHeight = 0;
    uint32_t frameWidth = 0, frameHeight = 0;
    std::string fontFile;

    OptionsLayout(uint32_t width, uint32_t height) : frameWidth(width), frameHeight(height)
    {
        std::vector<const rapidjson::Value*> parents;
        Walk(menu["objects"], parents, nodes);
        const rapidjson::Value& reference = (*Component(*Node("Canvas").object, "script:CanvasScaler"))["fields"]["m_ReferenceResolution"];
        scale = std::min(width / reference["x"].GetDouble(), height / reference["y"].GetDouble());
        canvasWidth = width / scale;
        canvasHeight = height / scale;
        std::smatch m;
        const std::string builtin = shelltest::ReadText(kSource / "builtin.json");
        EXPECT_TRUE(std::regex_search(builtin, m, std::regex(R"re("id": "defaultFont"[^\n]*\n\s*"fields": \{ "m_Name": "[^"]*", "fontFile": "([^"]+)")re")));
        fontFile = m.empty() ? "" : m[1].str();
    }

    const MenuNode& Node(const std::string& name, const std::string& parent = {}) const
    {
        for (const MenuNode& node : nodes)
            if (name == (*node.object)["name"].GetString() && (parent.empty() || (!node.parents.empty() && parent == (*node.parents.back())["name"].GetString())))
                return node;
        ADD_FAILURE() << "the menu has no " << name << " in " << parent;
        return nodes.front();
    }

    // An element's rectangle in frame pixels from the top left: the options panel and the back
    // button where they are shown, the rest where the layout places them.
    Box Pixels(const MenuNode& node) const
    {
        const Box b = RectOf(node, canvasWidth, canvasHeight);
        const auto [dx, dy] = ShownOffset(nodes, node, {{"Options", "OptionsOpen"}, {"Back", "BackShown"}});
        return {(b.x0 + dx) * scale, frameHeight - (b.y1 + dy) * scale, (b.x1 + dx) * scale, frameHeight - (b.y0 + dy) * scale};
    }

    const rapidjson::Value& TextOf(const MenuNode& node) const { return (*Component(*node.object, "script:Text"))["fields"]; }
};

// The colour most pixels of the box have.
std::array<uint8_t, 3> Ground(const DecodedPng& frame, const Box& box)
{
    std::map<std::array<uint8_t, 3>, int> seen;
    for (int y = int(std::ceil(box.y0)); y < int(box.y1) && y < int(frame.height); ++y)
        for (int x = int(std::ceil(box.x0)); x < int(box.x1) && x < int(frame.width); ++x)
        {
            const uint8_t* p = &frame.rgba[(size_t(y) * frame.width + size_t(x)) * 4];
            ++seen[{p[0], p[1], p[2]}];
        }
    return seen.empty() ? std::array<uint8_t, 3>{} : std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
}

// A text's ink in its box: the columns from the first to the last pixel that stands out from
// the box's ground, and how many pixels do so by 4.5:1 or more.
struct InkSpan
{
    int first = -1, last = -1;
    size_t strong = 0;
    int Width() const { return first < 0 ? 0 : last - first + 1; }
};
InkSpan InkOf(const DecodedPng& frame, const Box& box)
{
    const std::array<uint8_t, 3> ground = Ground(frame, box);
    InkSpan ink;
    for (int y = std::max(0, int(std::floor(box.y0))); y < int(std::ceil(box.y1)) && y < int(frame.height); ++y)
        for (int x = std::max(0, int(std::floor(box.x0))); x < int(std::ceil(box.x1)) && x < int(frame.width); ++x)
        {
            const double contrast = Contrast(&frame.rgba[(size_t(y) * frame.width + size_t(x)) * 4], ground.data());
            if (contrast >= 1.5)
            {
                ink.first = ink.first < 0 ? x : std::min(ink.first, x);
                ink.last = std::max(ink.last, x);
            }
            ink.strong += contrast >= 4.5;
        }
    return ink;
}

struct OptionsScreen
{
    const char* screen;
};

class OptionsInEveryLanguage : public GameSessionTest, public testing::WithParamInterface<OptionsScreen>
{
};

TEST_P(OptionsInEveryLanguage, ShowsEveryTextWholeApartFromItsFieldAndReadable)
{
    const std::string screen = GetParam().screen;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(screen, m, std::regex(R"((\d+)x(\d+)@(\d+))")));
    const double viewWidth = std::stod(m[1]), viewHeight = std::stod(m[2]), pixelsPerPoint = std::stod(m[3]);

    // The same menu with no localized text, for what the fields show alone.
    const fs::path sources = root.Path() / "unlabelled-sources";
    fs::copy(kSource, sources, fs::copy_options::recursive);
    std::string menu = shelltest::ReadText(sources / "levels/menu.json");
    const std::string localized = R"("$ref": "script:LocalizedText" }, "path": ")";
    int unlabelled = 0;
    for (size_t at = menu.find(localized); at != std::string::npos; at = menu.find(localized, at + 1), ++unlabelled)
        menu.insert(at + localized.size(), "Nowhere.");
    ASSERT_GT(unlabelled, 20);
    std::ofstream(sources / "levels/menu.json", std::ios::trunc) << menu;
    const ProcessRun built = Spawn({VX_VXDATA_PATH, "--quiet", sources.string(), (root.Path() / "unlabelled/Data").string()}, root.Path() / "vxdata.log");
    ASSERT_EQ(built.exitCode, 0) << built.output;

    // The title, the menu's list, Options, the three displays' toggles (so that all four are
    // checked), then each language in turn: the selector's Next, Apply, a capture. The touches
    // at points of the menu's layout, which its canvas fits whole and centred in the view.
    const double fit = std::min(viewWidth / 375.0, viewHeight / 667.0);
    std::string script = "wait scene Boot timeout=60\n";
    auto touch = [&](int at, double x, double y) {
        const std::string where = " id=1 x=" + std::to_string(std::lround(viewWidth / 2 + (x - 187.5) * fit)) + " y=" + std::to_string(std::lround(viewHeight / 2 - (y - 333.5) * fit));
        script += "+" + std::to_string(at) + " touch began" + where + " taps=1\n+" + std::to_string(at + 2) + " touch ended" + where + "\n";
    };
    touch(30, 187.5, 667 / 2.0 + 0.0);
    script += "wait scene MainMenu timeout=120\n+30 key return\n";
    touch(60, 187.5, 330);
    int at = 100;
    for (double y : {225.0, 199.0, 173.0})
        touch(at, 57.5, y), at += 20;
    script += "+" + std::to_string(at + 10) + " capture options-0\n";
    at += 20;
    for (int language = 1; language < kLanguages; ++language, at += 50)
    {
        touch(at, 307.5, 423);
        touch(at + 14, 187.5, 395);
        script += "+" + std::to_string(at + 40) + " capture options-" + std::to_string(language) + "\n";
    }
    std::ofstream(root.Path() / "languages.input") << script;
    auto play = [&](const std::string& name, const fs::path& bundle) {
        const fs::path folder = root.Path() / name;
        fs::create_directories(folder);
        return Spawn({VX_BRELLIX_PATH, "-bundle", bundle.string(), "-screen", screen, "-random-seed", "1", "-frames", std::to_string(at + 30), "-input", (root.Path() / "languages.input").string(),
                      "-capture", (folder / "frames").string(), "-capture-frames", "none"},
                     folder / "player.log");
    };
    const ProcessRun played = play("labelled", root.Path() / "bundle"), bare = play("bare", root.Path() / "unlabelled");
    ASSERT_EQ(played.exitCode, 0) << played.output;
    ASSERT_EQ(bare.exitCode, 0) << bare.output;

    const DecodedPng fields = DecodePng(root.Path() / "bare/frames/options-0.png");
    ASSERT_GT(fields.width, 0u);
    ASSERT_EQ(double(fields.width), viewWidth * pixelsPerPoint);
    const OptionsLayout layout(fields.width, fields.height);
    const std::string boldFile = std::regex_replace(layout.fontFile, std::regex(R"(\.ttf$)"), "-Bold.ttf");

    // Each label and the field beside it; the toggles' labels beside their frames.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"MasterLabel", "MasterTrack"}, {"MusicLabel", "MusicTrack"}, {"EffectsLabel", "EffectsTrack"}, {"LeftCaption", "RebindLeft"}, {"RightCaption", "RebindRight"}, {"JumpCaption", "RebindJump"}, {"RestartCaption", "RebindRestart"}, {"TimerLabel", "TimerFrame"}, {"DeathsLabel", "DeathsFrame"}, {"CollectedLabel", "CollectedFrame"}, {"FullScreenLabel", "FullScreenFrame"}};
    // The options screen's other texts: titles, and the buttons' labels (their first child).
    const std::vector<std::pair<std::string, std::string>> others = {{"OptionsTitle", ""}, {"LanguageLabel", ""}, {"ControlsLabel", ""}, {"Label", "ApplyLanguage"}, {"Label", "ApplyResolution"}, {"Label", "Back"}, {"Label", "Quit"}};
    // The buttons whose text must read against them.
    const std::vector<std::pair<std::string, std::string>> buttons = {{"ApplyLanguage", "Label"}, {"ApplyResolution", "Label"}, {"PreviousLanguage", "Arrow"}, {"NextLanguage", "Arrow"}, {"PreviousResolution", "Label"}, {"NextResolution", "Label"}, {"RebindLeft", "RebindLeftKey"}, {"RebindRight", "RebindRightKey"}, {"RebindJump", "RebindJumpKey"}, {"RebindRestart", "RebindRestartKey"}, {"Back", "Label"}, {"Quit", "Label"}};
    const rapidjson::Value& panelColour = (*Component(*layout.Node("Options").object, "script:Image"))["fields"]["m_Color"];
    const uint8_t panel[3] = {uint8_t(std::lround(panelColour["r"].GetDouble() * 255)), uint8_t(std::lround(panelColour["g"].GetDouble() * 255)), uint8_t(std::lround(panelColour["b"].GetDouble() * 255))};

    for (int language = 0; language < kLanguages; ++language)
    {
        SCOPED_TRACE("language " + std::to_string(language) + " at " + screen);
        const DecodedPng frame = DecodePng(root.Path() / ("labelled/frames/options-" + std::to_string(language) + ".png"));
        ASSERT_EQ(frame.width, fields.width);
        ASSERT_EQ(frame.height, fields.height);
        // The unlabelled menu at the same step, with the same control selected.
        const DecodedPng alone = DecodePng(root.Path() / ("bare/frames/options-" + std::to_string(language) + ".png"));
        ASSERT_EQ(alone.rgba.size(), frame.rgba.size());

        // A text: as wide as the font draws it at its size on this canvas, and its rectangle
        // wide enough for it.
        // (The selector's options are copies of a text placed in its rectangle.)
        auto expectWhole = [&](const MenuNode& node, const std::string& text, const std::string& what, const MenuNode* drawnBy = nullptr) {
            const rapidjson::Value& t = layout.TextOf(drawnBy ? *drawnBy : node);
            const int pixels = int(std::floor(t["m_FontData"]["m_FontSize"].GetInt() * layout.scale));
            const bool bold = t["m_FontData"].HasMember("m_FontStyle") && (t["m_FontData"]["m_FontStyle"].GetInt() & 1);
            const double advance = LineAdvance(bold ? boldFile : layout.fontFile, text, pixels);
            const Box box = layout.Pixels(node);
            EXPECT_LE(advance, box.x1 - box.x0) << what << " \"" << text << "\" at " << pixels << " px";
            const InkSpan ink = InkOf(frame, {box.x0 - 1, box.y0, box.x1 + 1, box.y1});
            EXPECT_GE(ink.Width(), 0.85 * advance - 2) << what << " \"" << text << "\" at " << pixels << " px is cut off";
        };
        for (const auto& [name, parent] : others)
            expectWhole(layout.Node(name, parent), kTextsByLanguage.at((*Component(*layout.Node(name, parent).object, "script:LocalizedText"))["fields"]["path"].GetString())[size_t(language)],
                        parent + "/" + name);
        expectWhole(layout.Node("Languages"), kOwnLanguageNames[language], "the language selector", &layout.Node("LanguageOption"));
        // The keys' fields name the default bindings' second keys.
        for (const auto& [key, name] : {std::pair{"RebindLeftKey", "A"}, std::pair{"RebindRightKey", "D"}, std::pair{"RebindJumpKey", "Space"}, std::pair{"RebindRestartKey", "R"}})
            expectWhole(layout.Node(key), name, key);

        for (const auto& [label, field] : pairs)
        {
            const MenuNode& node = layout.Node(label);
            expectWhole(node, kTextsByLanguage.at((*Component(*node.object, "script:LocalizedText"))["fields"]["path"].GetString())[size_t(language)], label);
            // The field and a pixel round it show what they show without any label: no pixel
            // of the label in or against it (a glyph's quad may shade a pixel beyond its ink by
            // a step or two, which no eye sees).
            const Box inner = layout.Pixels(layout.Node(field));
            const Box box{std::max(0.0, inner.x0 - 1), std::max(0.0, inner.y0 - 1), std::min<double>(frame.width, inner.x1 + 1), std::min<double>(frame.height, inner.y1 + 1)};
            size_t differing = 0;
            for (int y = int(std::ceil(box.y0)); y < int(box.y1); ++y)
                for (int x = int(std::ceil(box.x0)); x < int(box.x1); ++x)
                {
                    const size_t i = (size_t(y) * frame.width + size_t(x)) * 4;
                    differing += std::abs(frame.rgba[i] - alone.rgba[i]) > 24 || std::abs(frame.rgba[i + 1] - alone.rgba[i + 1]) > 24 || std::abs(frame.rgba[i + 2] - alone.rgba[i + 2]) > 24;
                }
            EXPECT_EQ(differing, 0u) << label << "'s text in " << field;
        }

        // Every button's text against the button: pixels at 4.5:1 or more from its ground,
        // inside its edges.
        for (const auto& [button, label] : buttons)
        {
            const Box box = layout.Pixels(layout.Node(label, button));
            const InkSpan ink = InkOf(frame, {std::ceil(box.x0) + 1, std::ceil(box.y0) + 1, std::floor(box.x1) - 1, std::floor(box.y1) - 1});
            EXPECT_GE(ink.strong, 4u) << button << "'s text";
        }

        // A checked toggle's mark against the panel, and against what lies around it.
        for (const char* toggle : {"Timer", "Deaths", "Collected", "FullScreen"})
        {
            const Box mark = layout.Pixels(layout.Node(std::string(toggle) + "Mark"));
            const std::array<uint8_t, 3> colour = Ground(frame, mark);
            EXPECT_GE(Contrast(colour.data(), panel), 4.5) << toggle << "'s mark " << int(colour[0]) << "," << int(colour[1]) << "," << int(colour[2]);
            // The last pixel left of the mark, on its middle row.
            const int x = int(std::ceil(mark.x0 - 0.5)) - 1, y = int((mark.y0 + mark.y1) / 2);
            const size_t around = (size_t(y) * frame.width + size_t(x)) * 4;
            EXPECT_GE(Contrast(colour.data(), &frame.rgba[around]), 4.5) << toggle << "'s mark against its surround";
        }
    }
}

const OptionsScreen kOptionsScreens[] = {{"480x270@1"}, {"960x540@1"}, {"375x667@1"}, {"375x667@2"}};
INSTANTIATE_TEST_SUITE_P(Screens, OptionsInEveryLanguage, testing::ValuesIn(kOptionsScreens), [](const testing::TestParamInfo<OptionsScreen>& info) {
    std::string screen = info.param.screen;
    std::replace(screen.begin(), screen.end(), '@', '_');
    return screen;
});

// A level booted into a second in and played on the GL device at the default 375 x 667 view (the
// results panel's medals lie above a 270-pixel-high view) by its own script with the session's
// captures: 150 frames in, and once the results are revealed.
struct LevelScreen
{
    int level;
    const char* screen; // as -screen takes it
};

// A level script's touches, in points of the 375 x 667 view, moved to the same place of a view
// of the given size, as the session's generator moves them.
std::string WithTouchesIn(const std::string& script, double width, double height)
{
    std::string moved;
    std::istringstream lines(script);
    const std::regex coordinate(R"(\b([xy])=([0-9.]+))");
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find(" touch ") != std::string::npos)
        {
            std::string out;
            auto from = line.cbegin();
            for (std::sregex_iterator m(line.begin(), line.end(), coordinate), end; m != end; ++m)
            {
                const double value = std::stod((*m)[2]) * ((*m)[1] == "x" ? width / 375.0 : height / 667.0);
                out.append(from, (*m)[0].first).append((*m)[1].str() + "=" + std::to_string(int(std::lround(value))));
                from = (*m)[0].second;
            }
            line = out.append(from, line.cend());
        }
        moved += line + "\n";
    }
    return moved;
}

class LevelOnTheGLDevice : public testing::TestWithParam<LevelScreen>
{
protected:
    TemporaryFolder root{"vx-game-level-frames"};
};

TEST_P(LevelOnTheGLDevice, ShowsItsStartAndItsMedalsAsItsSourcesSay)
{
    const int level = GetParam().level;
    const std::string screen = GetParam().screen;
    double viewWidth = 0, viewHeight = 0;
    {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(screen, m, std::regex(R"((\d+)x(\d+)@\d+)")));
        viewWidth = std::stod(m[1]);
        viewHeight = std::stod(m[2]);
    }
    const fs::path project = root.Path() / "Brellix";
    fs::copy(kSource, project, fs::copy_options::recursive);
    std::string boot = shelltest::ReadText(project / "levels/boot.json");
    const std::string loader = R"("$ref": "script:PressAnyKeyLoader" }, "sceneName": "MainMenu", "delay": 0.5, "mode": 0)";
    ASSERT_NE(boot.find(loader), std::string::npos);
    // The boot hands over to the level a second in, loading it as the menus do.
    boot.replace(boot.find(loader), loader.size(), R"("$ref": "script:PressAnyKeyLoader" }, "sceneName": ")" + SceneOf(level) + R"(", "delay": 1, "mode": 1)");
    std::ofstream(project / "levels/boot.json", std::ios::trunc) << boot;
    // The effects unheard, so the sound checked below is the music as mixed.
    const std::string unheard = WithTheEffectsUnheard(shelltest::ReadText(project / "project.json"));
    std::ofstream(project / "project.json", std::ios::trunc) << unheard;
    const ProcessRun built = Spawn({VX_VXDATA_PATH, "--quiet", project.string(), (root.Path() / "bundle/Data").string()}, root.Path() / "vxdata.log");
    ASSERT_EQ(built.exitCode, 0) << built.output;

    // The level's script, its results' Next 250 frames after its last event as in the session.
    std::string script = WithTouchesIn(shelltest::ReadText(project / "input" / (LevelName(level) + ".input")), viewWidth, viewHeight);
    int last = 0;
    const std::regex stamp(R"(^\+(\d+) )");
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch m;
        if (std::regex_search(line, m, stamp))
            last = std::max(last, std::stoi(m[1]));
    }
    script += "+150 capture start\n+" + std::to_string(last + 240) + " capture results\n";
    std::ofstream(root.Path() / "played.input") << script;
    const ProcessRun played = Spawn({VX_BRELLIX_PATH, "-bundle", (root.Path() / "bundle").string(), "-screen", screen, "-frames", std::to_string(last + 250 + 90), "-input",
                                     (root.Path() / "played.input").string(), "-capture", (root.Path() / "frames").string(), "-capture-frames", "none",
                                     "-audio-out", (root.Path() / "level.wav").string()},
                                    root.Path() / "player.log");
    ASSERT_EQ(played.exitCode, 0) << played.output;
    const PlayedRun run = ExpectScoredAndRecorded(played.output, kSource, LevelName(level), root.Path() / "record.dump");
    const LevelLooks looks;
    looks.ExpectStartFrame(root.Path() / "frames/start.png", level);
    const LevelTargets targets = TargetsOf(shelltest::ReadText(kSource / "project.json"), LevelName(level));
    looks.ExpectResultsFrame(root.Path() / "frames/results.png", run, targets);
    ExpectResultsLaidOut(looks, root.Path() / "frames/results.png", level, run, targets);

    // The music from the level's activation (frames at 30 a second) for ten seconds, or to its
    // first pause, which holds the music and so moves its grid: its kicks, the effects' sounds
    // left out (they fall off the grid wherever the course puts them).
    std::smatch active, pause;
    ASSERT_TRUE(std::regex_search(played.output, active, std::regex("Input script: scene '" + SceneOf(level) + R"(' active at frame (\d+))")));
    const double from = std::stoi(active[1]) / 30.0;
    const double pausedAfter = std::regex_search(script, pause, std::regex(R"(\n\+(\d+) key escape)")) ? std::stoi(pause[1]) / 30.0 : 10.0;
    const double to = from + std::min(10.0, pausedAfter);
    const Sound sound = ReadSound(root.Path() / "level.wav");
    const std::vector<double> onsets = LowBandOnsets(sound, from, to);
    EXPECT_GE(onsets.size(), 8u) << "the kick of a bar or more";
    const std::vector<double> off = OffTheGrid(onsets);
    for (size_t i = 0; i < off.size(); ++i)
        EXPECT_LE(std::abs(off[i]), 0.005) << "the onset at " << onsets[i] << " s";
}

// The first and the last level at the four screens the game is played at: landscape at 480 x 270
// and 960 x 540, portrait at 375 x 667 at one and two pixels a point.
const LevelScreen kLevelScreens[] = {{1, "375x667@1"}, {9, "375x667@1"}, {1, "480x270@1"}, {9, "480x270@1"}, {1, "960x540@1"}, {9, "960x540@1"}, {1, "375x667@2"}, {9, "375x667@2"}};
INSTANTIATE_TEST_SUITE_P(Levels, LevelOnTheGLDevice, testing::ValuesIn(kLevelScreens), [](const testing::TestParamInfo<LevelScreen>& info) {
    std::string screen = info.param.screen;
    std::replace(screen.begin(), screen.end(), '@', '_');
    return LevelName(info.param.level) + "_" + screen;
});
} // namespace
} // namespace gametests
#endif
