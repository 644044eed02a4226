// The menus' scripts: the level select, its carousel and panels, and the level results.
#pragma once
#include "Managed/Game/Level/LevelTypes.h"

namespace Brellix::Game
{
using MenuElement = MonoBehaviour; // until the main menu's elements are declared
using MenuElementArray = vexrt::ArrayOf<MenuElement*>;

// Loads a level's scene; no state of its own.
#define VX_MEMBERS_LevelLoader(F, S, M, X)
class LevelLoader : public vexrt::Object
{
    VX_CLASS(LevelLoader, vexrt::Object, kGameNamespace, "LevelLoader", kGameImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
};

#define VX_MEMBERS_LevelSelectController(F, S, M, X) \
    S(LevelSelectController*, Instance, FieldAttr::Public) \
    F(MenuElementArray*, entries, FieldAttr::Public) \
    F(int32_t, index, FieldAttr::Public)
class LevelSelectController : public MonoBehaviour
{
    VX_CLASS(LevelSelectController, MonoBehaviour, kGameNamespace, "LevelSelectController", kGameImage, TypeAttr::Public)
};

// One page of the level carousel.
#define VX_MEMBERS_CarouselPage(F, S, M, X) \
    F(vexrt::String*, title, FieldAttr::Public) \
    F(Color, colour, FieldAttr::Public) \
    F(Selectable*, firstButton, FieldAttr::Public) \
    F(Selectable*, upLinkButton, FieldAttr::Public)
class CarouselPage : public MonoBehaviour
{
    VX_CLASS(CarouselPage, MonoBehaviour, kGameNamespace, "CarouselPage", kGameImage, TypeAttr::Public)
};

using CarouselPageArray = vexrt::ArrayOf<CarouselPage*>;
#define VX_MEMBERS_LevelCarousel(F, S, M, X) \
    F(UIText*, label, FieldAttr::Public) \
    F(SpriteRenderer*, tintRenderer, FieldAttr::Public) \
    F(int32_t, index, FieldAttr::Public) \
    F(CarouselPageArray*, pages, FieldAttr::Public)
class LevelCarousel : public MonoBehaviour
{
    VX_CLASS(LevelCarousel, MonoBehaviour, kGameNamespace, "LevelCarousel", kGameImage, TypeAttr::Public)
};

// A level's best results on the level select.
#define VX_MEMBERS_LevelInfoPanel(F, S, M, X) \
    F(int32_t, levelNumber, FieldAttr::Public) \
    F(bool, isCompleted, FieldAttr::Public) \
    F(UIText*, titleText, FieldAttr::Public) \
    F(Behaviour*, statsGroup, FieldAttr::Public) \
    F(vexrt::String*, levelTag, FieldAttr::Public) \
    F(int32_t, score, FieldAttr::Public) \
    F(UIText*, scoreText, FieldAttr::Public) \
    F(int32_t, collected, FieldAttr::Public) \
    F(float, time, FieldAttr::Public) \
    F(int32_t, deaths, FieldAttr::Public) \
    F(UIText*, collectedText, FieldAttr::Public) \
    F(UIText*, timeText, FieldAttr::Public) \
    F(UIText*, deathsText, FieldAttr::Public) \
    F(UIImage*, collectImage, FieldAttr::Public) \
    F(UIImage*, timeImage, FieldAttr::Public) \
    F(UIImage*, deathImage, FieldAttr::Public) \
    F(Sprite*, collectSprite, FieldAttr::Public) \
    F(Sprite*, timeSprite, FieldAttr::Public) \
    F(Sprite*, lockedSprite, FieldAttr::Public) \
    F(Sprite*, noDeathSprite, FieldAttr::Public) \
    F(LevelProperties*, level, FieldAttr::Public)
class LevelInfoPanel : public MonoBehaviour
{
    VX_CLASS(LevelInfoPanel, MonoBehaviour, kGameNamespace, "LevelInfoPanel", kGameImage, TypeAttr::Public)
};

// The results of a finished level.
#define VX_MEMBERS_LevelResultsPanel(F, S, M, X) \
    F(UIText*, titleText, FieldAttr::Public) \
    F(vexrt::String*, levelTag, FieldAttr::Public) \
    F(UIText*, scoreText, FieldAttr::Public) \
    F(UIText*, collectedText, FieldAttr::Public) \
    F(UIImage*, collectImage, FieldAttr::Public) \
    F(Sprite*, collectSprite, FieldAttr::Public) \
    F(UIImage*, timeImage, FieldAttr::Public) \
    F(UIText*, timeText, FieldAttr::Public) \
    F(Sprite*, timeSprite, FieldAttr::Public) \
    F(UIText*, deathsText, FieldAttr::Public) \
    F(UIImage*, deathImage, FieldAttr::Public) \
    F(Sprite*, noDeathSprite, FieldAttr::Public) \
    F(Selectable*, firstButton, FieldAttr::Public) \
    F(UIGraphic*, background, FieldAttr::Public) \
    F(TransformArray*, items, FieldAttr::Public) \
    F(Vector3Array*, itemScales, FieldAttr::Private | FieldAttr::NotSerialized)
class LevelResultsPanel : public MonoBehaviour
{
    VX_CLASS(LevelResultsPanel, MonoBehaviour, kGameNamespace, "LevelResultsPanel", kGameImage, TypeAttr::Public)
};

} // namespace Brellix::Game
