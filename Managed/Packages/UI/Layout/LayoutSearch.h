// The layout components of one rect transform as layout code walks them: a copy of a search's
// answer that the caller owns, with what the passes ask of each component found once, and the
// thread's record of answers, given again while nothing they depend on has changed.
#pragma once
#include <vector>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Packages/UI/Layout/LayoutElement.h"
#include "Managed/Packages/UI/Layout/LayoutInterfaces.h"
#include "Runtime/BaseClasses/ActivityEpoch.h"
#include "Runtime/Scripting/ComponentSearchDate.h"
#include "Runtime/Transform/TransformChildrenEpoch.h"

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

// A kept answer as it stands: valid until the next ask of the answers or any user code.
struct LayoutView
{
    const LayoutPart* parts;
    int32_t count;
    bool plainOnly; // every part is exactly a LayoutElement
    const LayoutPart* begin() const { return parts; }
    const LayoutPart* end() const { return parts + count; }
};

// What the thread's layout asked of objects: for each rect transform, the components found for
// each interface in component order and those of them that are not disabled behaviours, its
// children as rect transforms, and whether its game object is active in the hierarchy. Every
// answer holds while no object's components, no behaviour's or game object's activity and no
// transform's children have changed (and no object was freed); when anything of that moves,
// all is forgotten. Layout asks every object the same again and again, pass after pass and
// rebuild after rebuild.
class LayoutAnswers
{
public:
    struct ChildRange
    {
        int32_t first, count;
        uint32_t date; // of the answers it reads from
    };
    static LayoutAnswers& OfThread()
    {
        if (!tOfThread) [[unlikely]]
            MakeForThread();
        return *tOfThread;
    }

    struct Entry;
    // One rect transform's answers, asked through one look-up of it: valid until the next ask
    // of another object or any user code.
    class Node
    {
    public:
        // enabledOnly: without the behaviours that are not active and enabled.
        [[gnu::always_inline]] LayoutView View(LayoutSearch which, bool enabledOnly)
        {
            const Range& range = (enabledOnly ? m_Entry.enabled : m_Entry.all)[int(which)];
            if (range.first < 0) [[unlikely]]
                m_Answers.Search(m_Rect, which, enabledOnly, m_Entry);
            return {m_Answers.m_Parts.data() + range.first, range.count, range.plainOnly};
        }
        // The children from first to first + count, read one by one through ChildAt: a child's
        // own answers may be added between two of them.
        [[gnu::always_inline]] ChildRange Children()
        {
            if (m_Entry.children.first < 0) [[unlikely]]
                m_Answers.ReadChildren(static_cast<RectTransform*>(m_Rect), m_Entry);
            return {m_Entry.children.first, m_Entry.children.count, m_Answers.m_Date};
        }
        [[gnu::always_inline]] bool ActiveInHierarchy()
        {
            if (m_Entry.active < 0) [[unlikely]]
                m_Entry.active = ReadActive(static_cast<RectTransform*>(m_Rect));
            return m_Entry.active != 0;
        }

    private:
        friend class LayoutAnswers;
        Node(LayoutAnswers& answers, Entry& entry, Component* rect) : m_Answers(answers), m_Entry(entry), m_Rect(rect) {}
        LayoutAnswers& m_Answers;
        Entry& m_Entry;
        Component* m_Rect;
    };
    [[gnu::always_inline]] Node NodeOf(Component* rect) { return Node(*this, EntryNow(rect), rect); }
    [[gnu::always_inline]] LayoutView View(Component* rect, LayoutSearch which, bool enabledOnly) { return NodeOf(rect).View(which, enabledOnly); }
    void Find(Component* rect, LayoutSearch which, bool enabledOnly, LayoutComponents& found)
    {
        const LayoutView view = View(rect, which, enabledOnly);
        found.Assign(view.parts, view.count);
    }
    RectTransform* ChildAt(int32_t at) const { return m_Children[size_t(at)]; }

    // The children a pass must visit, in child order: those whose visit can do anything. A
    // calculation visit of a child does nothing when the child has no enabled element and no
    // group, or has no children and only layout elements, which compute nothing; a control
    // visit does nothing when the child has no enabled controller.
    enum class Pass : uint8_t
    {
        Calculation,
        Control,
    };
    struct Visit
    {
        int32_t index; // the child's
        RectTransform* child;
    };
    struct VisitRange
    {
        int32_t first, count;
        uint32_t date; // of the answers it reads from
    };
    [[gnu::always_inline]] VisitRange Visits(RectTransform* rect, Pass pass)
    {
        Range range = EntryNow(rect).visits[int(pass)];
        if (range.first < 0) [[unlikely]]
            range = ReadVisits(rect, pass);
        return {range.first, range.count, m_Date};
    }
    const Visit& VisitAt(int32_t at) const { return m_Visits[size_t(at)]; }

    // Each part moves forwards only, so their sum moves whenever any does.
    static uint32_t DateNow() { return ComponentSearchDateNow() + GetActivityEpoch() + GetTransformChildrenEpoch(); }

private:
    struct Range
    {
        int32_t first = -1; // into m_Parts or m_Children; -1 while not asked
        int32_t count = 0;
        bool plainOnly = false;
    };

public:
    struct Entry
    {
        Range all[kLayoutSearches];
        Range enabled[kLayoutSearches];
        Range children;
        Range visits[2];    // by pass
        int8_t active = -1; // -1 while not asked
    };

private:
    struct Slot
    {
        Component* rect; // null: empty
        int32_t entry;
    };
    LayoutAnswers();
    [[gnu::noinline]] static void MakeForThread();
    static inline thread_local LayoutAnswers* tOfThread = nullptr; // kept while the thread lives
    // The top bits of a multiplicative hash: objects allocated one after another spread out.
    size_t Hash(const Component* rect) const { return size_t(uintptr_t(rect) * 0x9E3779B97F4A7C15ull >> m_HashShift); }
    [[gnu::always_inline]] Entry& EntryNow(Component* rect)
    {
        // Dated before any ask: a date that moved while one ran only makes the next ask again.
        const uint32_t date = DateNow();
        if (!rect) [[unlikely]]
            vexrt::RaiseNullReference(); // as the search would; no entry is keyed by null
        if (date != m_Date) [[unlikely]]
            Forget(date);
        const size_t mask = m_Table.size() - 1;
        const Slot* slots = m_Table.data();
        size_t slot = Hash(rect);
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
    [[gnu::noinline]] void ReadChildren(RectTransform* rect, Entry& entry);
    [[gnu::noinline]] Range ReadVisits(RectTransform* rect, Pass pass);
    [[gnu::noinline]] static int8_t ReadActive(RectTransform* rect);
    [[gnu::noinline]] void Forget(uint32_t date);
    void Grow();

    uint32_t m_Date = 0; // of every answer kept; 0 dates none
    std::vector<Entry> m_Entries;
    std::vector<Slot> m_Table; // open addressing, a power of two long and at most a quarter full
    int m_HashShift = 64 - 8;  // 64 - log2 of the table's length
    std::vector<LayoutPart> m_Parts;
    std::vector<RectTransform*> m_Children;
    std::vector<Visit> m_Visits;
    // Managed lists, held by strong handles, so the collector sees every object kept.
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

// visit(child) for each child of rect (its kept children given) in child order, each as a rect transform or null, as a
// loop over the child count and GetChild would go: from the kept children while nothing has
// changed, and on from the same place by asking the transform once something has.
template <class Visit>
void ForEachLayoutChild(RectTransform* rect, LayoutAnswers::ChildRange kept, Visit visit)
{
    LayoutAnswers& answers = LayoutAnswers::OfThread();
    int32_t i = 0;
    for (; i < kept.count && LayoutAnswers::DateNow() == kept.date; ++i)
        visit(answers.ChildAt(kept.first + i));
    if (LayoutAnswers::DateNow() == kept.date) [[likely]]
        return;
    vexrt::Ref<RectTransform> parent = rect;
    for (; i < parent->get_childCount(); ++i)
        visit(AsRectTransform(parent->GetChild(i)));
}

// visit(child) for each child of rect that the pass must visit, as a loop over the child count
// and GetChild would go: from the kept visits while nothing has changed (the children between
// them are ones whose visit does nothing), and on from the child after the last one visited by
// asking the transform once something has.
template <class Visit>
void ForEachLayoutVisit(RectTransform* rect, LayoutAnswers::Pass pass, Visit visit)
{
    LayoutAnswers& answers = LayoutAnswers::OfThread();
    const LayoutAnswers::VisitRange kept = answers.Visits(rect, pass);
    int32_t next = 0;
    for (int32_t k = 0; k < kept.count && LayoutAnswers::DateNow() == kept.date; ++k)
    {
        const LayoutAnswers::Visit at = answers.VisitAt(kept.first + k);
        visit(at.child);
        next = at.index + 1;
    }
    if (LayoutAnswers::DateNow() == kept.date) [[likely]]
        return;
    vexrt::Ref<RectTransform> parent = rect;
    for (int32_t i = next; i < parent->get_childCount(); ++i)
        visit(AsRectTransform(parent->GetChild(i)));
}
} // namespace VexalEngine::UI
