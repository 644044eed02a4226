#pragma once
// The depth-first visiting order below one output, kept between frames and rebuilt only after the
// graph's topology changes, so a graph of plain native playables is walked as one flat array.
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
// read by its inputs' visits.
struct PlayableHandOn
{
    double delta;
    double childDelay;
    float weight;
    float speed;
    int32_t state;
};

class PlayableTraversalOrder
{
public:
    PlayableTraversalOrder();

    bool IsCurrent(const PlayableGraph& graph, const Playable* root, int32_t port) const;
    // Whether the order was built under the graph's current topology, whatever its root.
    bool IsCurrent(const PlayableGraph& graph) const;
    void Rebuild(const PlayableGraph& graph, Playable* root, int32_t port);

    // Every playable below is reached once and is quiet: the flat walk gives the recursive one's visits.
    bool IsFlat() const { return m_Flat; }
    // No playable of the graph does anything in its frame callbacks.
    bool IsQuiet() const { return m_Quiet; }

    dynamic_array<PlayableOrderEntry> entries;
    // One per entry; only those of entries with inputs below are written.
    dynamic_array<PlayableHandOn> handOns;

private:
    bool Append(Playable* playable, const PlayableInputPort* port, int32_t parent, int32_t enterPort, int32_t limit);

    Playable* m_Root = nullptr;
    int32_t m_Port = 0;
    uint32_t m_Version = 0;
    bool m_Built = false;
    bool m_Flat = false;
    bool m_Quiet = false;
};
