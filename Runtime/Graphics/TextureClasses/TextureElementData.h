#pragma once
// Where the CPU copy of one element (array slice or cube face) of a texture of any kind
// begins, and which texture format it has, for callers that do not know the texture classes.
#include <cstdint>
#include "Runtime/Graphics/Texture/TextureFormat.h"

class Texture;

// -1 for a null texture or a kind without a format.
int32_t GetTextureFormatOfAnyKind(const Texture* texture);

struct TextureElementData
{
    uint8_t* pixels = nullptr; // level 0 of the element, or null
    int32_t format = -1;
};
// Makes a 2D texture's shared pixels private first. The element is not checked against the
// element count; callers validate it.
TextureElementData GetTextureElementData(Texture* texture, int32_t element);
