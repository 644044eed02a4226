#pragma once
// The engine's display list: up to eight screens in fixed entries (0 the main screen), with
// the rendering size of each filled on first access after a change. Main thread only.
#include <cstdint>

constexpr uint32_t kMaxDisplayListEntries = 8;

struct DisplayListEntry
{
    void* screen = nullptr; // null: a free entry
    int32_t renderingWidth = 0, renderingHeight = 0;
    int32_t refreshRate = 0; // no writer on this host
};

// Screens no longer listed free their entries; new ones take the first free entry, else are
// appended while there is room; beyond eight they are ignored. Raises the list-changed flag.
void UpdateDisplayList(void* const* screens, uint32_t count);
void InvalidateDisplayRenderingSize(void* screen);
// Null for an index outside the list or a free entry.
const DisplayListEntry* GetDisplayRenderingInfo(int32_t index);
uint32_t GetDisplayListCount();
bool IsDisplayRenderingSizeKnown(int32_t index);
void ResetDisplayList(); // tests
