// The layout components of one rect transform as layout code walks them: a copy of a search's
// answer that the caller owns, and the scope inside which a rebuild answers each search from
// what it already found of the same object while no answer can have changed.
#pragma once
#include <vector>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Packages/UI/Layout/LayoutInterfaces.h"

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

// Whatever runs while a caller walks these (a user element's getter, a controller) cannot
// change them: they are the caller's, as a pooled list taken for one step was.
class LayoutComponents
{
public:
    LayoutComponents() {} // the inline slots are written before they are read
    LayoutComponents(const LayoutComponents&) = delete;
    LayoutComponents& operator=(const LayoutComponents&) = delete;

    int32_t Count() const { return m_Count; }
    Component* operator[](int32_t i) const { return Items()[i]; }
    Component* const* begin() const { return Items(); }
    Component* const* end() const { return Items() + m_Count; }

    void Assign(Component* const* items, int32_t count)
    {
        if (count > kInline) [[unlikely]]
            return Spill(items, count);
        for (int32_t i = 0; i < count; ++i)
            m_Inline[i] = items[i];
        m_Count = count;
    }
    // Removes, in place and in order, every behaviour that is not active and enabled.
    void StripDisabledBehaviours();

private:
    static constexpr int32_t kInline = 8;
    void Spill(Component* const* items, int32_t count);
    Component* const* Items() const { return m_Count <= kInline ? m_Inline : m_Spilled.data(); }
    Component** Items() { return m_Count <= kInline ? m_Inline : m_Spilled.data(); }
    Component* m_Inline[kInline];
    std::vector<Component*> m_Spilled; // used only past kInline
    int32_t m_Count = 0;
};


// While one is open on this thread, FindLayoutComponents keeps each answer for the object and
// interface and gives it again while the engine's search date stays the same, which it does
// until some object's components change. Enabled states are not part of an answer, and
// callers strip disabled behaviours from each copy themselves. Scopes nest: a rebuild started
// from inside another keeps answers of its own.
class LayoutSearchScope
{
public:
    LayoutSearchScope();
    ~LayoutSearchScope();
    LayoutSearchScope(const LayoutSearchScope&) = delete;
    LayoutSearchScope& operator=(const LayoutSearchScope&) = delete;

    // The scope open on this thread, or null.
    static LayoutSearchScope* Open() { return tOpen; }
    // Every pass asks every child several times: the answer kept is given inline.
    void Find(Component* rect, LayoutSearch which, LayoutComponents& found)
    {
        // Dated before any search: a date that moved while one ran only makes the next ask search.
        const uint32_t date = icalls::Component_GetComponentSearchDate();
        if (!rect) [[unlikely]]
            vexrt::RaiseNullReference(); // as the search would; no entry is keyed by null
        Answer& answer = EntryFor(rect).answers[int(which)];
        if (answer.first < 0 || answer.date != date) [[unlikely]]
            Search(rect, which, answer, date);
        found.Assign(answer.count ? m_Found->_items->Elements() + answer.first : nullptr, answer.count);
    }

private:
    struct Answer
    {
        uint32_t date = 0;
        int32_t first = -1; // into m_Found; -1 while not searched
        int32_t count = 0;
    };
    struct Entry
    {
        Answer answers[kLayoutSearches];
    };
    struct Slot
    {
        Component* rect; // null: empty
        int32_t entry;
    };
    static size_t Hash(const Component* rect, size_t mask) { return size_t((uintptr_t(rect) >> 4) * 0x9E3779B97F4A7C15ull >> 40) & mask; }
    Entry& EntryFor(Component* rect)
    {
        const size_t mask = m_Storage.table.size() - 1;
        const Slot* slots = m_Storage.table.data();
        size_t slot = Hash(rect, mask);
        while (slots[slot].rect != rect)
        {
            if (!slots[slot].rect)
                return NewEntry(rect, slot);
            slot = (slot + 1) & mask;
        }
        return m_Storage.entries[size_t(slots[slot].entry)];
    }
    [[gnu::noinline]] Entry& NewEntry(Component* rect, size_t slot);
    [[gnu::noinline]] void Search(Component* rect, LayoutSearch which, Answer& answer, uint32_t date);
    void Grow();

    struct Storage
    {
        std::vector<Entry> entries;
        std::vector<Slot> table; // open addressing, a power of two long and at most half full
    };
    // The outermost scope of a thread borrows the thread's storage, kept from rebuild to rebuild.
    static Storage& Spare();
    Storage m_Storage;
    bool m_Borrowed = false;
    // Managed lists, so the collector sees the components kept: this scope lives on the stack.
    ComponentList* m_Scratch;
    ComponentList* m_Found;
    LayoutSearchScope* m_Outer;
    static inline thread_local LayoutSearchScope* tOpen = nullptr;
};

// The components of the rect transform's game object that implement the interface, in
// component order, as the engine's search answers; rect must not be null.
void FindUnkeptLayoutComponents(Component* rect, LayoutSearch which, LayoutComponents& found);
inline void FindLayoutComponents(Component* rect, LayoutSearch which, LayoutComponents& found)
{
    if (LayoutSearchScope* scope = LayoutSearchScope::Open())
        scope->Find(rect, which, found);
    else
        FindUnkeptLayoutComponents(rect, which, found);
}
} // namespace VexalEngine::UI
