#pragma once
// The size of a screen mode in the resolution lists handed to scripts.
#include <cstdint>

struct Resolution
{
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};
static_assert(sizeof(Resolution) == 12, "mirrors the managed Resolution");
