#include "Modules/TextRendering/RichText.h"
#include <cstdio>
#include <cstdlib>
#include <string>

namespace TextRendering
{
namespace
{
struct TagName
{
    const char* name;
    int32_t opening;
    int32_t closing;
};
constexpr TagName kTagNames[] = {
    {"b", kTagBold, kTagClosing | kTagBold},
    {"i", kTagItalic, kTagClosing | kTagItalic},
    {"color", kTagColor, kTagClosing | kTagColor},
    {"size", kTagSize, kTagClosing | kTagSize},
    {"material", kTagMaterial, kTagClosing | kTagMaterial},
    {"quad", kTagQuad, kTagClosing | kTagQuad},
    {"x", kTagClosing, kTagClosing},
    {"y", kTagClosing, kTagClosing},
    {"width", kTagClosing, kTagClosing},
    {"height", kTagClosing, kTagClosing},
};
enum Kind
{
    kKindBold,
    kKindItalic,
    kKindColor,
    kKindSize,
    kKindMaterial,
    kKindQuad,
    kKindX,
    kKindY,
    kKindWidth,
    kKindHeight,
};

char Folded(uint16_t unit)
{
    const char c = char(uint8_t(unit));
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Length of the name matched at `pos`, or 0; `follow` lists what may come right after it.
bool NameAt(const uint16_t* text, int32_t length, int32_t pos, const char* name, int32_t& end)
{
    int32_t i = pos;
    for (const char* c = name; *c; ++c, ++i)
        if (i >= length || Folded(text[i]) != *c)
            return false;
    end = i;
    return true;
}

// Reads a value at the "=" at `pos`; the position ends on the ">" or the stopping character.
std::string ReadValue(const uint16_t* text, int32_t length, int32_t& pos, bool stopAtSpace)
{
    ++pos; // the "="
    std::string value;
    if (pos < length && text[pos] == '>')
        return value;
    while (pos < length && text[pos] != '>' && !(stopAtSpace && text[pos] == ' '))
        value.push_back(char(uint8_t(text[pos++])));
    if (value.size() >= 3 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

ColorRGBA32 ParseTagColor(const std::string& value)
{
    ColorRGBA32 color;
    if (!ParseHtmlColor(core::string(value.c_str()), color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}

int32_t ParseTagInteger(const std::string& value) { return int32_t(std::strtol(value.c_str(), nullptr, 10)); }

void ReadQuadAttributes(const uint16_t* text, int32_t length, int32_t& pos, TagRecord& record)
{
    while (pos < length && text[pos] != '>')
    {
        int kind = -1;
        int32_t end = 0;
        for (int k = 0; k < 10 && kind < 0; ++k)
            if (NameAt(text, length, pos, kTagNames[k].name, end) && end < length && text[end] == '=')
                kind = k;
        if (kind == kKindColor || kind == kKindSize || kind == kKindMaterial || kind == kKindX || kind == kKindY || kind == kKindWidth ||
            kind == kKindHeight)
        {
            pos = end;
            const std::string value = ReadValue(text, length, pos, true);
            float number = 0;
            const bool isNumber = std::sscanf(value.c_str(), "%f", &number) == 1;
            switch (kind)
            {
                case kKindColor:
                    record.color = ParseTagColor(value);
                    record.flags |= kTagColor;
                    break;
                case kKindSize:
                    record.size = ParseTagInteger(value);
                    record.flags |= kTagSize;
                    break;
                case kKindMaterial:
                    record.material = ParseTagInteger(value);
                    record.flags |= kTagMaterial;
                    break;
                case kKindX: record.imageRect.x = isNumber ? number : record.imageRect.x; break;
                case kKindY: record.imageRect.y = isNumber ? number : record.imageRect.y; break;
                case kKindWidth: record.imageRect.width = isNumber ? number : record.imageRect.width; break;
                default: record.imageRect.height = isNumber ? number : record.imageRect.height; break;
            }
        }
        else
            ++pos;
    }
}

// Reads a tag at `pos`; true with the record and the position it ended at.
bool ReadTag(const uint16_t* text, int32_t length, int32_t pos, TagRecord& record, int32_t& endPos)
{
    if (text[pos] != '<' || pos + 1 >= length)
        return false;
    const bool closing = text[pos + 1] == '/';
    const int32_t nameStart = pos + (closing ? 2 : 1);
    int kind = -1;
    int32_t end = 0;
    for (int k = 0; k < 10 && kind < 0; ++k)
        if (NameAt(text, length, nameStart, kTagNames[k].name, end) && end < length)
        {
            const uint16_t next = text[end];
            if ((next == '=' && !closing) || (next == ' ' && k == kKindQuad) || next == '>')
                kind = k;
        }
    if (kind < 0)
        return false;
    record = TagRecord();
    record.start = pos;
    int32_t at = end;
    if (closing)
        record.flags = kTagNames[kind].closing;
    else
    {
        record.flags = kTagNames[kind].opening;
        if (kind == kKindColor)
            record.color = ParseTagColor(ReadValue(text, length, at, false));
        else if (kind == kKindSize)
            record.size = ParseTagInteger(ReadValue(text, length, at, false));
        else if (kind == kKindMaterial)
            record.material = ParseTagInteger(ReadValue(text, length, at, false));
        else if (kind == kKindQuad)
            ReadQuadAttributes(text, length, at, record);
    }
    endPos = std::min(at, length - 1);
    return true;
}

bool TagsNest(const dynamic_array<TagRecord>& records)
{
    dynamic_array<int32_t> open(kMemTempAlloc);
    for (const TagRecord& record : records)
    {
        if ((record.flags & kTagClosing) == 0)
            open.push_back(record.flags);
        else
        {
            if (open.empty() || open.back() != (record.flags & ~kTagClosing))
                return false;
            open.pop_back();
        }
    }
    return open.empty();
}
} // namespace

void ParseRichTextTags(const uint16_t* text, int32_t length, dynamic_array<TagRecord>& records)
{
    records.clear();
    int32_t pos = 0;
    while (pos < length)
    {
        TagRecord record;
        int32_t end = 0;
        if (!ReadTag(text, length, pos, record, end))
        {
            ++pos;
            continue;
        }
        record.length = end - pos + 1;
        records.push_back(record);
        if (OpensImageQuad(record))
        {
            TagRecord close;
            close.start = pos;
            close.length = 0;
            // Closes the quad with its attribute bits too, so the pair nests by itself.
            close.flags = kTagClosing | record.flags;
            records.push_back(close);
        }
        pos = end + 1;
    }
    if (!TagsNest(records))
        records.clear();
}

void ApplyTagRecord(const TagRecord& record, dynamic_array<FormatState>& stack)
{
    if ((record.flags & kTagClosing) != 0)
    {
        if (stack.size() > 1)
            stack.pop_back();
        return;
    }
    FormatState top = stack.back();
    if (record.flags & kTagBold)
        top.style |= 1;
    if (record.flags & kTagItalic)
        top.style |= 2;
    if (record.flags & kTagColor)
        top.color = record.color;
    if (record.flags & kTagSize)
        top.size = record.size;
    if (record.flags & kTagMaterial)
        top.material = record.material;
    if (record.flags & kTagQuad)
        top.imageRect = record.imageRect;
    stack.push_back(top);
}
} // namespace TextRendering
