// What the game's screens show, read from their sources: a selection that stands out from the
// controls around it, and texts that follow the language.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <rapidjson/document.h>
#include "Classes/Tests/ProcessSupport.h"

#if defined(VX_GAME_SOURCE_DIR)
namespace gametests
{
namespace
{
namespace fs = std::filesystem;

struct Scene
{
    std::string name;
    rapidjson::Document document;
};
std::vector<Scene> Scenes()
{
    std::vector<Scene> scenes;
    for (const fs::directory_entry& file : fs::directory_iterator(fs::path(VX_GAME_SOURCE_DIR) / "levels"))
    {
        Scene scene{file.path().filename().string(), {}};
        const std::string text = shelltest::ReadText(file.path());
        scene.document.Parse<rapidjson::kParseCommentsFlag>(text.c_str(), text.size());
        EXPECT_FALSE(scene.document.HasParseError()) << scene.name;
        if (!scene.document.HasParseError())
            scenes.push_back(std::move(scene));
    }
    return scenes;
}

std::string ScriptOf(const rapidjson::Value& component)
{
    if (!component.HasMember("fields") || !component["fields"].HasMember("m_Script"))
        return "";
    return component["fields"]["m_Script"]["$ref"].GetString();
}

// Every game object of the scene, children after their parent.
void EachObject(const rapidjson::Value& objects, const std::function<void(const rapidjson::Value&)>& visit)
{
    for (const rapidjson::Value& object : objects.GetArray())
    {
        if (!object.HasMember("components"))
            continue; // an include
        visit(object);
        if (object.HasMember("children"))
            EachObject(object["children"], visit);
    }
}

using Rgb = std::array<double, 3>;
Rgb ColourOf(const rapidjson::Value& fields, const char* name, Rgb fallback)
{
    if (!fields.HasMember(name))
        return fallback;
    const rapidjson::Value& c = fields[name];
    return {c["r"].GetDouble(), c["g"].GetDouble(), c["b"].GetDouble()};
}
// The relative luminance of a colour of the sRGB screen, and the contrast ratio of two.
double Luminance(const Rgb& c)
{
    double linear[3];
    for (int i = 0; i < 3; ++i)
        linear[i] = c[i] <= 0.04045 ? c[i] / 12.92 : std::pow((c[i] + 0.055) / 1.055, 2.4);
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}
double Contrast(const Rgb& a, const Rgb& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every control of the menus and the pause and results panels, as drawn (its target graphic's
// colour tinted by its colour block, the block's multiplier applied and the sum held to white),
// differs between selected and not by a contrast of at least 3:1. A control that gives no block
// takes the UI package's, whose selection is nearly white on white.
TEST(GameScreenSources, TheSelectedControlStandsOutFromTheOthers)
{
    const Rgb white{1, 1, 1};
    const Rgb packageNormal = white, packageSelected{245 / 255.0, 245 / 255.0, 245 / 255.0};
    int controls = 0;
    for (const Scene& scene : Scenes())
    {
        SCOPED_TRACE(scene.name);
        std::map<std::string, const rapidjson::Value*> byId;
        EachObject(scene.document["objects"], [&](const rapidjson::Value& object) {
            for (const rapidjson::Value& c : object["components"].GetArray())
                if (c.HasMember("id"))
                    byId[c["id"].GetString()] = &c;
        });
        EachObject(scene.document["objects"], [&](const rapidjson::Value& object) {
            for (const rapidjson::Value& c : object["components"].GetArray())
            {
                const std::string script = ScriptOf(c);
                if (script != "script:Button" && script != "script:Toggle" && script != "script:Slider")
                    continue;
                ++controls;
                SCOPED_TRACE(object["name"].GetString());
                const rapidjson::Value& fields = c["fields"];
                ASSERT_TRUE(fields.HasMember("m_TargetGraphic")) << "nothing shows its state";
                const rapidjson::Value* graphic = byId[fields["m_TargetGraphic"]["$ref"].GetString()];
                ASSERT_NE(graphic, nullptr);
                const Rgb base = ColourOf((*graphic)["fields"], "m_Color", white);
                Rgb normal = packageNormal, selected = packageSelected;
                double multiplier = 1.0;
                if (fields.HasMember("m_Colors"))
                {
                    const rapidjson::Value& block = fields["m_Colors"];
                    normal = ColourOf(block, "m_NormalColor", packageNormal);
                    selected = ColourOf(block, "m_HighlightedColor", packageSelected);
                    if (block.HasMember("m_ColorMultiplier"))
                        multiplier = block["m_ColorMultiplier"].GetDouble();
                }
                auto drawn = [&](const Rgb& tint) {
                    Rgb out;
                    for (int i = 0; i < 3; ++i)
                        out[i] = std::min(1.0, base[i] * tint[i] * multiplier);
                    return out;
                };
                EXPECT_GE(Contrast(drawn(normal), drawn(selected)), 3.0);
            }
        });
    }
    EXPECT_GE(controls, 30);
}

// Every text a scene gives in words is a localized one, so no English is left on a screen in
// another language; texts without letters (counts, arrows) and the game's name stay as they are.
TEST(GameScreenSources, EveryWordedTextOfTheScenesFollowsTheLanguage)
{
    int texts = 0;
    for (const Scene& scene : Scenes())
    {
        SCOPED_TRACE(scene.name);
        EachObject(scene.document["objects"], [&](const rapidjson::Value& object) {
            const auto& components = object["components"].GetArray();
            const bool localized = std::any_of(components.begin(), components.end(), [](const rapidjson::Value& c) { return ScriptOf(c) == "script:LocalizedText"; });
            for (const rapidjson::Value& c : components)
            {
                if (ScriptOf(c) != "script:Text" || !c["fields"].HasMember("m_Text"))
                    continue;
                const std::string text = c["fields"]["m_Text"].GetString();
                const bool worded = std::any_of(text.begin(), text.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); });
                std::string lower = text;
                std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
                if (!worded || lower == "brellix")
                    continue;
                ++texts;
                EXPECT_TRUE(localized) << object["name"].GetString() << ": \"" << text << "\"";
            }
        });
    }
    EXPECT_GE(texts, 3);
}
} // namespace
} // namespace gametests
#endif
