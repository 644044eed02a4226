// The Data folder `make run` plays carries the game's sprite sheet, its two hero sprites and the
// atlas that packs them; loaded headless as the player loads it, the sprite that names the atlas
// holds its atlas entry's render data and the one with only a tag keeps its own.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"

namespace
{
template <class T>
T* FindNamed(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(T::GetTypeStatic(), objects, false);
    for (Object* object : objects)
        if (std::strcmp(static_cast<T*>(object)->GetName(), name) == 0)
            return static_cast<T*>(object);
    return nullptr;
}
} // namespace

using GameDataSprites = PlayerClassesTest;

TEST_F(GameDataSprites, TheSpriteNamingTheAtlasHoldsItsEntryOnceLoaded)
{
    StartSceneClassesAsThePlayerDoes();
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);

    SetFileSystemCurrentDirectory(VX_BUILT_DATA_DIR);
    ASSERT_EQ(GetPersistentManager().LoadFileCompletely("globalgamemanagers.assets"), 0);
    Texture2D* sheet = FindNamed<Texture2D>("SpriteSheet");
    Texture2D* page = FindNamed<Texture2D>("SpriteAtlasPage");
    Sprite* idle = FindNamed<Sprite>("HeroIdle");
    Sprite* jump = FindNamed<Sprite>("HeroJump");
    SpriteAtlas* atlas = FindNamed<SpriteAtlas>("HeroAtlas");
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(jump, nullptr);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetTag(), core::string("heroes"));
    ASSERT_EQ(atlas->GetRenderDataMap().size(), 2u);

    // Samples/GameData/project.json: HeroIdle is the sheet's first 32 x 32 frame, pivot (0.5, 0), 32 pixels
    // a unit, placed at (0, 32) on the page.
    EXPECT_EQ(idle->GetSpriteAtlas(), PPtr<SpriteAtlas>(atlas));
    const SpriteAtlasData* entry = atlas->GetRenderData(*idle);
    ASSERT_NE(entry, nullptr);
    const SpriteRenderData& bound = idle->GetRenderData();
    EXPECT_EQ(bound.textureRect, (Rectf{0, 32, 32, 32}));
    EXPECT_EQ(bound.textureRect, entry->textureRect);
    EXPECT_EQ(bound.atlasRectOffset, Vector2f(0, 32));
    // Local (x, y) in units maps to page pixels (32 x + 16 + 0, 32 y + 0 + 32).
    EXPECT_EQ(bound.uvTransform, Vector4f(32, 16, 32, 32));
    EXPECT_EQ(bound.texture, entry->texture);
    EXPECT_EQ(bound.texture, PPtr<Texture2D>(page));

    // HeroJump names only the tag: nobody answered its request, so it draws from the sheet's
    // second frame as stored, though the atlas also packs it at (32, 32).
    EXPECT_EQ(jump->GetSpriteAtlas(), PPtr<SpriteAtlas>());
    EXPECT_EQ(jump->GetRenderData().textureRect, (Rectf{32, 0, 32, 32}));
    EXPECT_EQ(jump->GetRenderData().texture, PPtr<Texture2D>(sheet));
    ASSERT_NE(atlas->GetRenderData(*jump), nullptr);
    EXPECT_EQ(atlas->GetRenderData(*jump)->textureRect, (Rectf{32, 32, 32, 32}));

    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}
