#pragma once
// Identifies a texture to the graphics device; 0 is none. Here rather than with the device's
// records so that property sheets, below the device, hold the same type.
#include <cstdint>

struct TextureID
{
    int32_t m_ID = 0;
    friend bool operator==(TextureID a, TextureID b) { return a.m_ID == b.m_ID; }
};
