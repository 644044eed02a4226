#include "Runtime/Director/Core/PlayableTraversalOrder.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include "Runtime/Director/Core/PlayableGraph.h"

static_assert(sizeof(PlayableOrderEntry) % alignof(PlayableHandOn) == 0, "the hand-ons follow the entries aligned");
static_assert(sizeof(PlayableHandOn) % alignof(PlayableOrderLink) == 0, "the links follow the hand-ons aligned");

bool PlayableTraversalOrder::IsCurrent(const PlayableGraph& graph) const { return m_Built && m_Version == graph.topologyVersion; }

bool PlayableTraversalOrder::IsCurrent(const PlayableGraph& graph, const Playable* root, int32_t port) const
{
    return IsCurrent(graph, port) && m_Root == root;
}

void PlayableTraversalOrder::Invalidate()
{
    m_Built = false;
    MovePlayableTopologyEpoch();
}

void PlayableTraversalOrder::Release(PlayableGraph& graph)
{
    MovePlayableTopologyEpoch();
    graph.playableStorage.Free(m_Entries);
    m_Entries = nullptr;
    m_Count = 0;
    m_Built = false;
}

void PlayableTraversalOrder::Rebuild(PlayableGraph& graph, Playable* root, int32_t port)
{
    Release(graph);
    m_Root = root;
    m_Port = port;
    m_Version = graph.topologyVersion;
    m_Built = true;
    m_Quiet = true;
    for (const Playable* p = graph.playablesFirst; p != nullptr && m_Quiet; p = p->listNext)
        m_Quiet = p->IsQuiet() && p->plainNative;
    // A tree holds each playable once, so more entries than playables means sharing or a cycle.
    dynamic_array<PlayableOrderEntry> built(kMemTempAlloc);
    dynamic_array<PlayableOrderLink> links(kMemTempAlloc);
    built.reserve(size_t(graph.playableCount));
    links.reserve(size_t(graph.playableCount));
    m_Flat = root != nullptr && Append(built, links, graph, root, -1, -1, port, graph.playableCount);
    if (m_Flat)
    {
        dynamic_array<Playable*> seen(kMemTempAlloc);
        seen.reserve(built.size());
        for (const PlayableOrderEntry& e : built)
            seen.push_back(e.playable);
        std::sort(seen.begin(), seen.end());
        m_Flat = std::adjacent_find(seen.begin(), seen.end()) == seen.end();
    }
    if (!m_Flat || built.empty())
        return;
    m_Count = int32_t(built.size());
    m_Entries = static_cast<PlayableOrderEntry*>(
        graph.playableStorage.Allocate(built.size() * (sizeof(PlayableOrderEntry) + sizeof(PlayableHandOn) + sizeof(PlayableOrderLink))));
    std::memcpy(static_cast<void*>(m_Entries), built.data(), built.size() * sizeof(PlayableOrderEntry));
    std::uninitialized_value_construct_n(HandOns(), built.size());
    std::memcpy(static_cast<void*>(HandOns() + m_Count), links.data(), links.size() * sizeof(PlayableOrderLink));
}

bool PlayableTraversalOrder::Append(dynamic_array<PlayableOrderEntry>& built, dynamic_array<PlayableOrderLink>& links, const PlayableGraph& graph, Playable* playable,
                                    int32_t input, int32_t parent, int32_t enterPort, int32_t limit)
{
    // A playable of another graph may go without this graph's topology moving on.
    if (int32_t(built.size()) >= limit || playable->graph != &graph)
        return false;
    int32_t index = int32_t(built.size());
    const PlayableInputPort* port = parent >= 0 ? &built[parent].playable->ports->inputs[input] : nullptr;
    built.push_back(PlayableOrderEntry{playable, port, parent, 0});
    const int32_t inputCount = playable->GetInputCount();
    int32_t first = 0, last = inputCount;
    if (playable->IsPassthrough())
    {
        first = (enterPort >= 0 && enterPort < inputCount) ? enterPort : 0;
        last = std::min(first + 1, inputCount);
    }
    links.push_back(PlayableOrderLink{input, last, playable->IsQuiet()});
    for (int32_t k = first; k < last; ++k)
    {
        const PlayableInputPort& in = playable->ports->inputs[k];
        if (in.playable != nullptr && !Append(built, links, graph, in.playable, k, index, in.sourcePort, limit))
            return false;
    }
    built[index].end = int32_t(built.size());
    return true;
}
