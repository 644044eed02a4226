#include "Runtime/Director/Core/PlayableTraversalOrder.h"
#include <algorithm>
#include "Runtime/Director/Core/PlayableGraph.h"

PlayableTraversalOrder::PlayableTraversalOrder() : entries(kMemDirector), handOns(kMemDirector) {}

bool PlayableTraversalOrder::IsCurrent(const PlayableGraph& graph) const { return m_Built && m_Version == graph.topologyVersion; }

bool PlayableTraversalOrder::IsCurrent(const PlayableGraph& graph, const Playable* root, int32_t port) const
{
    return IsCurrent(graph) && m_Root == root && m_Port == port;
}

void PlayableTraversalOrder::Rebuild(const PlayableGraph& graph, Playable* root, int32_t port)
{
    entries.clear();
    m_Root = root;
    m_Port = port;
    m_Version = graph.topologyVersion;
    m_Built = true;
    m_Quiet = true;
    for (const Playable* p = graph.playablesFirst; p != nullptr && m_Quiet; p = p->listNext)
        m_Quiet = p->IsQuiet();
    // A tree holds each playable once, so more entries than playables means sharing or a cycle.
    m_Flat = m_Quiet && root != nullptr && Append(root, nullptr, -1, port, graph.playableCount);
    if (m_Flat)
    {
        dynamic_array<Playable*> seen(kMemTempAlloc);
        seen.reserve(entries.size());
        for (const PlayableOrderEntry& e : entries)
            seen.push_back(e.playable);
        std::sort(seen.begin(), seen.end());
        m_Flat = std::adjacent_find(seen.begin(), seen.end()) == seen.end();
    }
    if (!m_Flat)
        entries.clear();
    handOns.resize_initialized(entries.size());
}

bool PlayableTraversalOrder::Append(Playable* playable, const PlayableInputPort* port, int32_t parent, int32_t enterPort, int32_t limit)
{
    if (int32_t(entries.size()) >= limit)
        return false;
    int32_t index = int32_t(entries.size());
    entries.push_back(PlayableOrderEntry{playable, port, parent, 0});
    const int32_t inputCount = playable->GetInputCount();
    int32_t first = 0, last = inputCount;
    if (playable->IsPassthrough())
    {
        first = (enterPort >= 0 && enterPort < inputCount) ? enterPort : 0;
        last = std::min(first + 1, inputCount);
    }
    for (int32_t k = first; k < last; ++k)
    {
        const PlayableInputPort& input = playable->ports->inputs[k];
        if (input.playable != nullptr && !Append(input.playable, &input, index, input.sourcePort, limit))
            return false;
    }
    entries[index].end = int32_t(entries.size());
    return true;
}
