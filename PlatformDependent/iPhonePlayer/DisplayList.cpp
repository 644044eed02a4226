#include "PlatformDependent/iPhonePlayer/DisplayList.h"
#include <algorithm>
#include "Classes/Vexal/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"

namespace
{
struct DisplayList
{
    uint32_t count = 0;
    DisplayListEntry entries[kMaxDisplayListEntries];
    bool sizeKnown[kMaxDisplayListEntries] = {};
} gList;
} // namespace

void UpdateDisplayList(void* const* screens, uint32_t count)
{
    const auto listed = [&](void* screen) { return std::find(screens, screens + count, screen) != screens + count; };
    for (uint32_t i = 0; i < gList.count; ++i)
        if (gList.entries[i].screen != nullptr && !listed(gList.entries[i].screen))
            gList.entries[i] = DisplayListEntry{};
    for (uint32_t n = 0; n < count; ++n)
    {
        void* screen = screens[n];
        DisplayListEntry* begin = gList.entries;
        DisplayListEntry* end = gList.entries + gList.count;
        if (screen == nullptr || std::any_of(begin, end, [screen](const DisplayListEntry& e) { return e.screen == screen; }))
            continue;
        DisplayListEntry* free = std::find_if(begin, end, [](const DisplayListEntry& e) { return e.screen == nullptr; });
        if (free == end)
        {
            if (gList.count == kMaxDisplayListEntries)
                continue;
            ++gList.count;
        }
        *free = DisplayListEntry{};
        free->screen = screen;
    }
    std::fill(gList.sizeKnown, gList.sizeKnown + kMaxDisplayListEntries, false);
    MarkDisplayListChanged();
}

void InvalidateDisplayRenderingSize(void* screen)
{
    for (uint32_t i = 0; i < gList.count; ++i)
        if (gList.entries[i].screen == screen)
            gList.sizeKnown[i] = false;
}

const DisplayListEntry* GetDisplayRenderingInfo(int32_t index)
{
    if (index < 0 || uint32_t(index) >= gList.count || gList.entries[index].screen == nullptr)
        return nullptr;
    DisplayListEntry& entry = gList.entries[index];
    if (!gList.sizeKnown[index])
    {
        GetDisplayRenderingSize(entry.screen, entry.renderingWidth, entry.renderingHeight);
        gList.sizeKnown[index] = true;
    }
    return &entry;
}

uint32_t GetDisplayListCount() { return gList.count; }

bool IsDisplayRenderingSizeKnown(int32_t index) { return index >= 0 && uint32_t(index) < gList.count && gList.sizeKnown[index]; }

void ResetDisplayList() { gList = DisplayList{}; }
