#pragma once
// CharacterInfo: one glyph of a font's glyph table, keyed by (index, size, style, scale).
#include <cstdint>
#include "Runtime/Transform/RectfTransfer.h"

namespace TextRendering
{
struct CharacterInfo
{
    uint32_t index = 0xFFFFFFFFu;
    Rectf uv{0, 0, 0, 0};
    Rectf vert{0, 0, 0, 0};
    float advance = 0;
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The glyph key's order: index (unsigned), size, style, scale.
inline bool GlyphKeyLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return a.index < b.index;
    if (a.size != b.size)
        return a.size < b.size;
    if (a.style != b.style)
        return a.style < b.style;
    return a.scale < b.scale;
}
inline bool SameGlyphKey(const CharacterInfo& a, const CharacterInfo& b) { return !GlyphKeyLess(a, b) && !GlyphKeyLess(b, a); }

struct KerningEntry
{
    uint16_t left = 0;
    uint16_t right = 0;
    float value = 0;
};
} // namespace TextRendering
