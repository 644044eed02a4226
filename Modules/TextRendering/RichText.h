#pragma once
// Rich-text markup: the tags of a string as TagRecords, their nesting check, and the format
// stack the records push and pop while text is laid out or requested.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Transform/RectfTransfer.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace TextRendering
{
enum TagFlags : int32_t
{
    kTagBold = 1,
    kTagItalic = 2,
    kTagColor = 4,
    kTagSize = 8,
    kTagMaterial = 0x10,
    kTagQuad = 0x20,
    kTagClosing = 0x8000,
};

struct TagRecord
{
    int32_t start = 0;
    int32_t length = 0;
    int32_t style = 0;
    ColorRGBA32 color{255, 255, 255, 255};
    int32_t size = 0;
    int32_t material = 0;
    Rectf imageRect{0, 0, 1, 1};
    int32_t flags = 0;
};

struct FormatState
{
    int32_t style = 0;
    ColorRGBA32 color{255, 255, 255, 255};
    int32_t size = 0;
    int32_t material = 0;
    Rectf imageRect{0, 0, 1, 1};
};

// Scans the text for tags and keeps them only when they nest; otherwise `records` ends empty.
void ParseRichTextTags(const uint16_t* text, int32_t length, dynamic_array<TagRecord>& records);
// Pushes or pops `stack` (which keeps at least its base entry) with one record.
void ApplyTagRecord(const TagRecord& record, dynamic_array<FormatState>& stack);
inline bool OpensImageQuad(const TagRecord& record) { return (record.flags & (kTagClosing | kTagQuad)) == kTagQuad; }
} // namespace TextRendering
