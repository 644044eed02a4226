// The tree of tick intervals that finds a timeline's active runtime elements at a time: entries
// split around interval midpoints, leaves of at most nine, rebuilt on the first query after an
// addition, queried without allocating.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Packages/Timeline/TimeUtilities.h"

namespace VexalEngine::Timeline
{
// What the tree stores: a half-open tick interval and the stamp of the last query that found it.
struct TimeIntervalTable
{
    int64_t (*get_intervalStart)(vexrt::Object* self);
    int64_t (*get_intervalEnd)(vexrt::Object* self);
    int32_t (*get_intervalBit)(vexrt::Object* self);
    void (*set_intervalBit)(vexrt::Object* self, int32_t bit);
};
#define VX_MEMBERS_ITimeInterval(F, S, M, X) \
    M("get_intervalStart", &ITimeInterval::get_intervalStart, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_intervalEnd", &ITimeInterval::get_intervalEnd, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_intervalBit", &ITimeInterval::get_intervalBit, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("set_intervalBit", &ITimeInterval::set_intervalBit, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName)
struct ITimeInterval
{
    using VTable = TimeIntervalTable;
    VX_INTERFACE(ITimeInterval, "VexalEngine.Timeline", "ITimeInterval", "VexalEngine.Timeline.dll")
    static int64_t get_intervalStart(vexrt::Object* self) { return TableOf(self)->get_intervalStart(self); }
    static int64_t get_intervalEnd(vexrt::Object* self) { return TableOf(self)->get_intervalEnd(self); }
    static int32_t get_intervalBit(vexrt::Object* self) { return TableOf(self)->get_intervalBit(self); }
    static void set_intervalBit(vexrt::Object* self, int32_t bit) { TableOf(self)->set_intervalBit(self, bit); }
    template <class C>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o) { return static_cast<C*>(o)->get_intervalStart(); },
        [](vexrt::Object* o) { return static_cast<C*>(o)->get_intervalEnd(); },
        [](vexrt::Object* o) { return static_cast<C*>(o)->get_intervalBit(); },
        [](vexrt::Object* o, int32_t bit) { static_cast<C*>(o)->set_intervalBit(bit); },
    };
};

// An element with the interval it had when it was added.
#define VX_MEMBERS_TimeIntervalEntry(F, S, M, X) \
    F(int64_t, intervalStart, FieldAttr::Public) \
    F(int64_t, intervalEnd, FieldAttr::Public) \
    F(vexrt::Object*, item, FieldAttr::Public)
struct TimeIntervalEntry
{
    VX_STRUCT(TimeIntervalEntry, "VexalEngine.Timeline", "TimeIntervalEntry", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
};

// center INT64_MAX marks a leaf; child index -1: none.
#define VX_MEMBERS_TimeIntervalNode(F, S, M, X) \
    F(int64_t, center, FieldAttr::Public) \
    F(int32_t, first, FieldAttr::Public) \
    F(int32_t, last, FieldAttr::Public) \
    F(int32_t, left, FieldAttr::Public) \
    F(int32_t, right, FieldAttr::Public)
struct TimeIntervalNode
{
    VX_STRUCT(TimeIntervalNode, "VexalEngine.Timeline", "TimeIntervalNode", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
};
} // namespace VexalEngine::Timeline

VX_INSTANCE_DESCRIBED_ELSEWHERE(vexrt::List<VexalEngine::Timeline::TimeIntervalEntry>)
VX_INSTANCE_DESCRIBED_ELSEWHERE(vexrt::List<VexalEngine::Timeline::TimeIntervalNode>)

namespace VexalEngine::Timeline
{
using TimeIntervalEntryList = vexrt::List<TimeIntervalEntry>;
using TimeIntervalNodeList = vexrt::List<TimeIntervalNode>;

// The element-independent half: the entries, the build and the walk.
#define VX_MEMBERS_TimeIntervalIndex(F, S, M, X) \
    F(TimeIntervalEntryList*, entries, FieldAttr::Private) \
    F(TimeIntervalNodeList*, nodes, FieldAttr::Private) \
    F(bool, dirty, FieldAttr::Private)
class TimeIntervalIndex : public vexrt::Object
{
    VX_CLASS(TimeIntervalIndex, vexrt::Object, "VexalEngine.Timeline", "TimeIntervalIndex", "VexalEngine.Timeline.dll", TypeAttr::NotPublic | TypeAttr::Abstract)
    static constexpr int32_t kMinimumNodeEntries = 10; // fewer make a leaf
    static constexpr int64_t kLeafCenter = INT64_MAX;

    bool get_dirty() const { return dirty; }
    void set_dirty(bool value) { dirty = value; }
    int32_t EntryCount() const { return entries ? entries->get_Count() : 0; }
    int32_t NodeCount() const { return nodes ? nodes->get_Count() : 0; }
    const TimeIntervalNode& NodeAt(int32_t index) const { return (*nodes)[index]; }

protected:
    void Init();
    void AddEntry(int64_t start, int64_t end, vexrt::Object* item);
    // Rebuilds when dirty; false when there is nothing to visit.
    bool Prepare();
    // Calls found(item) for each entry whose interval holds t, walking from the root.
    template <class Found>
    void Visit(int64_t t, Found&& found) const
    {
        const TimeIntervalEntry* e = entries->_items->Elements();
        const TimeIntervalNode* n = nodes->_items->Elements();
        int32_t at = 0;
        while (at >= 0)
        {
            const TimeIntervalNode& node = n[at];
            for (int32_t i = node.first; i <= node.last; ++i)
                if (e[i].intervalStart <= t && t < e[i].intervalEnd)
                    found(e[i].item);
            if (node.center == kLeafCenter)
                break;
            at = t < node.center ? node.left : (t > node.center ? node.right : -1);
        }
    }

private:
    void Rebuild();
    int32_t Build(int32_t first, int32_t last);
};

VX_GENERIC_DEFINITION(TimeIntervalTreeDefinition, "VexalEngine.Timeline", "TimeIntervalTree`1", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)

// T: an element class with get_intervalStart, get_intervalEnd and set_intervalBit.
#define VX_MEMBERS_TimeIntervalTree(F, S, M, X) \
    M(".ctor", &TimeIntervalTree::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Add", &TimeIntervalTree::Add, MethodAttr::Public) \
    M("IntersectsWith", &TimeIntervalTree::IntersectsWith, MethodAttr::Public) \
    X(vexrt::GenericInstanceOf<&TimeIntervalTreeDefinition, T>)
template <class T>
class TimeIntervalTree : public TimeIntervalIndex
{
public:
    VX_CLASS(TimeIntervalTree, TimeIntervalIndex, "VexalEngine.Timeline", "TimeIntervalTree`1", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    static TimeIntervalTree* Create()
    {
        auto* tree = vexrt::New<TimeIntervalTree>();
        tree->Ctor();
        return tree;
    }
    void Ctor() { Init(); }
    void Add(T* element)
    {
        if (element)
            AddEntry(element->get_intervalStart(), element->get_intervalEnd(), element);
    }
    // Appends to `results` every element whose interval holds t (ticks) and stamps it with bit.
    void IntersectsWith(int64_t t, int32_t bit, vexrt::List<T*>* results)
    {
        if (!Prepare())
            return;
        Visit(t, [&](vexrt::Object* item) {
            T* element = static_cast<T*>(item);
            element->set_intervalBit(bit);
            results->Add(element);
        });
    }
};
} // namespace VexalEngine::Timeline
