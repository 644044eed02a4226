#pragma once
// One frame of a texture sheet's sprite list, as the sheet module builds it and the renderer
// draws it: its texture rectangle, its pivot's offset from the centre, and its size relative to
// the first sprite's width.

struct SpriteFrameRecord
{
    float uMin, vMin, uMax, vMax, pivotOffsetX, pivotOffsetY, widthRatio, heightRatio;
};
// What a list without a usable sprite shows.
inline constexpr SpriteFrameRecord kDefaultSpriteFrame = {0, 0, 0, 0, 0, 0, 1, 1};
