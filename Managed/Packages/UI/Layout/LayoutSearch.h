// The layout components of one rect transform as layout code walks them: a copy of a search's
// answer that the caller owns, with what the passes ask of each component found once, and the
// thread's record of answers, given again while nothing they depend on has changed.
#pragma once
#include <vector>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Packages/UI/Layout/LayoutInterfaces.h"
#include "Runtime/BaseClasses/BehaviourActivityEpoch.h"
#include "Runtime/Scripting/ComponentSearchDate.h"

namespace VexalEngine::UI
{
// The interfaces layout searches for.
enum class LayoutSearch : uint8_t
{
    Element,
    Controller,
    Ignorer,
    Group,
};
inline constexpr int kLayoutSearches = 4;

// One component found, with what a class answers for good.
struct LayoutPart
{
    Component* component;
    const void* table; // its class's table of the interface searched for
    bool plain;        // exactly a LayoutElement: its sizes and ignoreLayout are its fields
    bool self;         // a self controller
    template <class Table>
    const Table* TableAs() const
    {
        return static_cast<const Table*>(table);
    }
};

// Whatever runs while a caller walks these (a user element's getter, a controller) cannot
// change them: they are the caller's, as a pooled list taken for one step was.
class LayoutComponents
{
public:
    LayoutComponents() {} // the inline slots are written before they are read
    LayoutComponents(const LayoutComponents&) = delete;
    LayoutComponents& operator=(const LayoutComponents&) = delete;

    int32_t Count() const { return m_Count; }
    const LayoutPart& operator[](int32_t i) const { return Items()[i]; }
    const LayoutPart* begin() const { return Items(); }
    const LayoutPart* end() const { return Items() + m_Count; }

    void Assign(const LayoutPart* items, int32_t count)
    {
        if (count > kInline) [[unlikely]]
            return Spill(items, count);
        for (int32_t i = 0; i < count; ++i)
            m_Inline[i] = items[i];
        m_Count = count;
    }

private:
    static constexpr int32_t kInline = 8;
    void Spill(const LayoutPart* items, int32_t count);
    const LayoutPart* Items() const { return m_Count <= kInline ? m_Inline : m_Spilled.data(); }
    LayoutPart m_Inline[kInline];
    std::vector<LayoutPart> m_Spilled; // used only past kInline
    int32_t m_Count = 0;
};

// What the thread's searches found: for each rect transform and interface, the components in
// component order, and those of them that are not disabled behaviours. Every answer holds while
// the engine's search date (which moves when any object's components change or an object is
// freed) and the date of behaviours' active states stay the same; when either moves, all is
// forgotten. Layout asks every object for the same interfaces again and again, pass after pass
// and rebuild after rebuild.
class LayoutAnswers
{
public:
    static LayoutAnswers& OfThread()
    {
        if (!tOfThread) [[unlikely]]
            MakeForThread();
        return *tOfThread;
    }

    // enabledOnly: without the behaviours that are not active and enabled.
    void Find(Component* rect, LayoutSearch which, bool enabledOnly, LayoutComponents& found)
    {
        // Dated before any search: a date that moved while one ran only makes the next ask search.
        const uint32_t date = DateNow();
        if (!rect) [[unlikely]]
            vexrt::RaiseNullReference(); // as the search would; no entry is keyed by null
        if (date != m_Date) [[unlikely]]
            Forget(date);
        Entry& entry = EntryFor(rect);
        Range& range = (enabledOnly ? entry.enabled : entry.all)[int(which)];
        if (range.first < 0) [[unlikely]]
            Search(rect, which, enabledOnly, entry);
        found.Assign(m_Parts.data() + range.first, range.count);
    }

    // Both move forwards only, so their sum moves whenever either does.
    static uint32_t DateNow() { return ComponentSearchDateNow() + GetBehaviourActivityEpoch(); }

private:
    struct Range
    {
        int32_t first = -1; // into m_Parts; -1 while not searched
        int32_t count = 0;
    };
    struct Entry
    {
        Range all[kLayoutSearches];
        Range enabled[kLayoutSearches];
    };
    struct Slot
    {
        Component* rect; // null: empty
        int32_t entry;
    };
    LayoutAnswers();
    [[gnu::noinline]] static void MakeForThread();
    static inline thread_local LayoutAnswers* tOfThread = nullptr; // kept while the thread lives
    static size_t Hash(const Component* rect, size_t mask) { return size_t((uintptr_t(rect) >> 4) * 0x9E3779B97F4A7C15ull >> 40) & mask; }
    Entry& EntryFor(Component* rect)
    {
        const size_t mask = m_Table.size() - 1;
        const Slot* slots = m_Table.data();
        size_t slot = Hash(rect, mask);
        while (slots[slot].rect != rect)
        {
            if (!slots[slot].rect)
                return NewEntry(rect, slot);
            slot = (slot + 1) & mask;
        }
        return m_Entries[size_t(slots[slot].entry)];
    }
    [[gnu::noinline]] Entry& NewEntry(Component* rect, size_t slot);
    [[gnu::noinline]] void Search(Component* rect, LayoutSearch which, bool enabledOnly, Entry& entry);
    [[gnu::noinline]] void Forget(uint32_t date);
    void Grow();

    uint32_t m_Date = 0; // of every answer kept; 0 dates none
    std::vector<Entry> m_Entries;
    std::vector<Slot> m_Table; // open addressing, a power of two long and at most half full
    std::vector<LayoutPart> m_Parts;
    // Managed lists, held by strong handles, so the collector sees every component kept.
    ComponentList* m_Scratch;
    ComponentList* m_Kept;
};

// The components of the rect transform's game object that implement the interface, in
// component order, as the engine's search answers; rect must not be null.
inline void FindLayoutComponents(Component* rect, LayoutSearch which, LayoutComponents& found)
{
    LayoutAnswers::OfThread().Find(rect, which, false, found);
}
// The same without the behaviours that are not active and enabled.
inline void FindEnabledLayoutComponents(Component* rect, LayoutSearch which, LayoutComponents& found)
{
    LayoutAnswers::OfThread().Find(rect, which, true, found);
}
} // namespace VexalEngine::UI
