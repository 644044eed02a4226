// Clips compiled by the data tool carry the bindings the player's classes register: a flip-book
// curve built here, once loaded, changes the sprite of a loaded renderer as the animator does.
#include <gtest/gtest.h>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"

namespace fs = std::filesystem;

namespace
{
// By a name no other case of this process gives: what earlier cases loaded stays.
template <typename T>
T* FindLoaded(const char* name)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindObjectIDsOfType(T::GetTypeStatic(), ids, false);
    for (int32_t id : ids)
        if (T* object = dynamic_cast<T*>(Object::IDToPointer(id)); object != nullptr && std::strcmp(object->GetName(), name) == 0)
            return object;
    return nullptr;
}
} // namespace

using ClipBindingData = PlayerClassesTest;

TEST_F(ClipBindingData, BuiltClipsCarryTheRegisteredBindingsAndAFlipBookChangesTheSprite)
{
    TemporaryFolder temp{"vx_clip_binding_data"};
    const fs::path root = temp.Path();
    fs::create_directories(root / "GameData/levels");
    fs::create_directories(root / "GameData/images");
    fs::copy_file(fs::path(VX_GAMEDATA_DIR) / "images/sprite-sheet.png", root / "GameData/images/sprite-sheet.png");
    std::ofstream(root / "GameData/project.json") << R"({ "scenes": ["levels/hero.json"],
        "assets": [
            { "class": "Texture2D", "id": "sheet", "name": "FlipBookSheet", "fields": { "image": "images/sprite-sheet.png", "format": "RGBA32" } },
            { "class": "Sprite", "id": "stand", "name": "FlipBookStand", "fields": { "texture": { "$ref": "sheet" }, "rect": [0, 0, 32, 32], "pixelsPerUnit": 32 } },
            { "class": "Sprite", "id": "step", "name": "FlipBookStep", "fields": { "texture": { "$ref": "sheet" }, "rect": [32, 0, 32, 32], "pixelsPerUnit": 32 } },
            { "class": "AnimationClip", "id": "walk", "name": "FlipBookWalk", "fields": { "m_SampleRate": 10,
              "m_PPtrCurves": [ { "curve": [ { "time": 0, "value": { "$ref": "stand" } }, { "time": 0.1, "value": { "$ref": "step" } } ],
                                  "attribute": "m_Sprite", "path": "", "classID": 212 } ],
              "m_FloatCurves": [
                { "curve": { "m_Curve": [ { "time": 0, "value": 0 }, { "time": 0.2, "value": 4 } ] }, "attribute": "m_AnchoredPosition.x", "path": "Panel", "classID": 224 },
                { "curve": { "m_Curve": [ { "time": 0, "value": 0 }, { "time": 0.2, "value": 3 } ] }, "attribute": "m_SortingOrder", "path": "", "classID": 212 },
                { "curve": { "m_Curve": [ { "time": 0, "value": 1 }, { "time": 0.2, "value": 0 } ] }, "attribute": "m_Color.r", "path": "", "classID": 212 } ],
              "m_AnimationClipSettings": { "m_StopTime": 0.2, "m_LoopTime": true } } } ] })";
    std::ofstream(root / "GameData/levels/hero.json") << R"({ "objects": [
        { "name": "FlipBookHero", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform" }, { "class": "SpriteRenderer", "fields": { "m_Enabled": true, "m_Sprite": { "$ref": "global:stand" } } } ] } ] })";
    DataBuildOptions options;
    options.sourceFolder = (root / "GameData").string();
    options.outputFolder = (root / "Data").string();
    std::string error;
    ASSERT_TRUE(BuildGameData(options, error)) << error;

    const std::string data = (root / "Data").string();
    SetFileSystemCurrentDirectory(data.c_str());
    PersistentManager& pm = GetPersistentManager();
    ASSERT_EQ(pm.LoadFileCompletely("globalgamemanagers.assets"), 0);
    AnimationClip* clip = FindLoaded<AnimationClip>("FlipBookWalk");
    Sprite* stand = FindLoaded<Sprite>("FlipBookStand");
    Sprite* step = FindLoaded<Sprite>("FlipBookStep");
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(stand, nullptr);
    ASSERT_NE(step, nullptr);

    // Kinds from the registration table; hashes are the CRC-32 of the names, worked out apart.
    struct Expected
    {
        const char* what;
        int32_t typeID;
        uint32_t path, attribute;
        uint8_t customType, isPPtrCurve;
    };
    const Expected expected[] = {
        {"flip-book frames: the sprite renderer's binding, which keeps no attribute", 212, 0, 0, 23, 1},
        {"a rect transform property below the root", 224, 1668086795u, 1460864421u, 28, 0},
        {"a renderer property of the generic property binding", 212, 0, 3762991556u, 26, 0},
        {"a plain field stays on the generic road", 212, 0, 2526845255u, 0, 0},
    };
    const dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
    ASSERT_EQ(bindings.size(), std::size(expected));
    const GenericBinding* frames = nullptr;
    for (const Expected& e : expected)
    {
        const GenericBinding* found = nullptr;
        for (const GenericBinding& b : bindings)
            if (b.typeID == e.typeID && b.path == e.path && b.attribute == e.attribute && b.isPPtrCurve == e.isPPtrCurve)
                found = &b;
        ASSERT_NE(found, nullptr) << e.what;
        EXPECT_EQ(found->customType, e.customType) << e.what;
        if (e.isPPtrCurve)
            frames = found;
    }

    // What the animator does with the loaded clip: bind the frames' curve to the loaded
    // renderer through the player's registry and write a frame.
    const char* level = "level0";
    ASSERT_EQ(pm.LoadFileCompletely(level), 0);
    GameObject* hero = FindLoaded<GameObject>("FlipBookHero");
    ASSERT_NE(hero, nullptr);
    auto* renderer = hero->QueryComponent<SpriteRenderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->GetSpriteID(), stand->GetInstanceID());
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    ASSERT_NE(registry, nullptr);
    BoundCurve bound;
    ASSERT_NE(BindPPtrCurve(*registry, *frames, *hero->QueryComponent<Transform>(), bound), nullptr);
    SetBoundCurveIntValue(bound, step->GetInstanceID());
    EXPECT_EQ(renderer->GetSpriteID(), step->GetInstanceID());
}
