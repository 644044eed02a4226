#pragma once
// The depth-first visiting order below one output, kept between frames and rebuilt only after the
// graph's topology changes, so that a graph whose playables form a tree is walked as one flat
// array.
#include <cstdint>
#include "Runtime/Director/Core/Playable.h"

class PlayableGraph;

// Read-only while walking, so that a frame writes no order line of a playable without inputs.
struct PlayableOrderEntry
{
    Playable* playable;
    const PlayableInputPort* port; // the parent's input that feeds it; null at the root
    int32_t parent;                // -1 at the root
    int32_t end;                   // one past the last entry of its subtree
};

// What a visited playable's inputs inherit, written by the walk at the playable's index and
// read by its inputs' visits: its delta and effective values after its visit. The inputs add
// its delay as it is when each is visited, since a callback may change it in between.
struct PlayableHandOn
{
    double delta;
    double parentDelay;
    float weight;
    float speed;
    int32_t state;
};

// What only a walk that goes on recursively after a change mid-walk reads of an entry.
struct PlayableOrderLink
{
    int32_t input;     // the parent's input that feeds it; -1 at the root
    int32_t inputsEnd; // one past the last of its own inputs the walk visits
    bool quiet;        // its frame callbacks do nothing
};

// Its entries, hand-ons and links lie in one block of the graph's playable storage, entries
// first, so the walk reads them beside the graph's other orders. An order lives with its graph: it frees
// nothing itself, the graph's storage goes with the graph.
class PlayableTraversalOrder
{
public:
    PlayableTraversalOrder() = default;
    PlayableTraversalOrder(const PlayableTraversalOrder&) = delete;
    PlayableTraversalOrder& operator=(const PlayableTraversalOrder&) = delete;

    bool IsCurrent(const PlayableGraph& graph, const Playable* root, int32_t port) const;
    // Whether the order was built under the graph's current topology, whatever its root.
    bool IsCurrent(const PlayableGraph& graph) const;
    // Built under the current topology for the output port, whatever its root.
    bool IsCurrent(const PlayableGraph& graph, int32_t port) const { return IsCurrent(graph) && m_Port == port; }
    void Rebuild(PlayableGraph& graph, Playable* root, int32_t port);
    // The next IsCurrent answers false (the output's source changed).
    void Invalidate();
    // Hands the block back to the graph's storage (the output goes).
    void Release(PlayableGraph& graph);

    // Every playable below is reached once and belongs to the graph: the flat walk gives the
    // recursive one's visits, going on recursively from where a callback changed the topology.
    bool IsFlat() const { return m_Flat; }
    // No playable of the graph does anything in its frame callbacks, and each advances its time
    // as the base playable does.
    bool IsQuiet() const { return m_Quiet; }
    Playable* Root() const { return m_Root; }

    int32_t size() const { return m_Count; }
    const PlayableOrderEntry* Entries() const { return m_Entries; }
    // One per entry; only those of entries with inputs below are written.
    PlayableHandOn* HandOns() const { return reinterpret_cast<PlayableHandOn*>(m_Entries + m_Count); }
    const PlayableOrderLink* Links() const { return reinterpret_cast<const PlayableOrderLink*>(HandOns() + m_Count); }
    // The graph's topology version the order was built under.
    uint32_t Version() const { return m_Version; }
    // Requests the entries and the first hand-on ahead of a walk (only the hand-ons of entries
    // with inputs are written, and a graph has few of those). Inline, as the phase's loop calls
    // them for every graph.
    void PrefetchEntries() const
    {
        const uintptr_t end = reinterpret_cast<uintptr_t>(HandOns() + 1);
        for (uintptr_t line = reinterpret_cast<uintptr_t>(m_Entries) & ~uintptr_t(63); line < end; line += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
    }
    // Requests the steady fields of every entry's playable (the entries have arrived).
    void PrefetchPlayables() const
    {
#pragma GCC unroll 4
        for (const PlayableOrderEntry *e = m_Entries, *end = m_Entries + m_Count; e != end; ++e)
            __builtin_prefetch(&e->playable->lastFrameId, 1);
    }

private:
    bool Append(dynamic_array<PlayableOrderEntry>& built, dynamic_array<PlayableOrderLink>& links, const PlayableGraph& graph, Playable* playable, int32_t input,
                int32_t parent, int32_t enterPort, int32_t limit);

    Playable* m_Root = nullptr;
    PlayableOrderEntry* m_Entries = nullptr;
    uint32_t m_Version = 0;
    int32_t m_Port = 0;
    int32_t m_Count = 0;
    bool m_Built = false;
    bool m_Flat = false;
    bool m_Quiet = false;
};
