#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include <algorithm>
#include "Runtime/Memory/MemoryMacros.h"

// Constant-initialised so that registrations from any static initialiser find it ready.
static RuntimeInitCleanupNode* gRuntimeInitCleanupHead = nullptr;
static uint8_t gOpenStartUpScopes = 0;

void RegisterRuntimeInitCleanup(RuntimeInitCleanupNode& node, RuntimeInitCleanupFunc* init, RuntimeInitCleanupFunc* cleanup, int32_t order, void* userData)
{
    node.m_Order = order;
    node.m_UserData = userData;
    node.m_Init = init;
    node.m_Cleanup = cleanup;
    node.m_Initialised = 0;
    node.m_Prev = nullptr;
    node.m_Next = gRuntimeInitCleanupHead;
    if (gRuntimeInitCleanupHead)
        gRuntimeInitCleanupHead->m_Prev = &node;
    gRuntimeInitCleanupHead = &node;
}

void UnregisterRuntimeInitCleanup(RuntimeInitCleanupNode& node)
{
    if (node.m_Prev)
        node.m_Prev->m_Next = node.m_Next;
    else if (gRuntimeInitCleanupHead == &node)
        gRuntimeInitCleanupHead = node.m_Next;
    else
        return; // not linked
    if (node.m_Next)
        node.m_Next->m_Prev = node.m_Prev;
    node.m_Next = nullptr;
    node.m_Prev = nullptr;
}

namespace
{
struct SortedNodes
{
    RuntimeInitCleanupNode** nodes = nullptr;
    size_t count = 0;
    MemLabelId label;

    explicit SortedNodes(MemLabelId l) : label(l)
    {
        for (RuntimeInitCleanupNode* n = gRuntimeInitCleanupHead; n; n = n->m_Next)
            ++count;
        if (count == 0)
            return;
        nodes = static_cast<RuntimeInitCleanupNode**>(VX_MALLOC(label, count * sizeof(RuntimeInitCleanupNode*)));
        if (!nodes)
        {
            count = 0;
            return;
        }
        size_t i = 0;
        for (RuntimeInitCleanupNode* n = gRuntimeInitCleanupHead; n; n = n->m_Next)
            nodes[i++] = n;
        // Address order for equal orders keeps the result independent of registration order.
        std::sort(nodes, nodes + count, [](const RuntimeInitCleanupNode* a, const RuntimeInitCleanupNode* b) {
            if (a->m_Order != b->m_Order)
                return a->m_Order < b->m_Order;
            return a < b;
        });
    }
    ~SortedNodes()
    {
        if (nodes)
            VX_FREE(label, nodes);
    }
};
} // namespace

void ExecuteRuntimeInitializations()
{
    SortedNodes sorted(kMemTempAlloc);
    for (size_t i = 0; i < sorted.count; ++i)
    {
        RuntimeInitCleanupNode* node = sorted.nodes[i];
        if (node->m_Initialised != 0)
            continue;
        if (node->m_Init)
            node->m_Init(node->m_UserData);
        node->m_Initialised = 1;
        node->m_Scope = gOpenStartUpScopes;
    }
}

void MarkRuntimeNodeInitialised(RuntimeInitCleanupNode& node)
{
    if (node.m_Initialised != 0)
        return;
    node.m_Initialised = 1;
    node.m_Scope = gOpenStartUpScopes;
}

ScopedRuntimeInitializations::ScopedRuntimeInitializations() : m_Depth(++gOpenStartUpScopes) { ExecuteRuntimeInitializations(); }

ScopedRuntimeInitializations::~ScopedRuntimeInitializations()
{
    SortedNodes sorted(kMemManager);
    for (size_t i = sorted.count; i-- > 0;)
    {
        RuntimeInitCleanupNode* node = sorted.nodes[i];
        if (node->m_Initialised != 1 || node->m_Scope < m_Depth)
            continue;
        if (node->m_Cleanup)
            node->m_Cleanup(node->m_UserData);
        node->m_Initialised = 0;
    }
    gOpenStartUpScopes = uint8_t(m_Depth - 1);
}

void ExecuteRuntimeCleanups()
{
    SortedNodes sorted(kMemManager);
    for (size_t i = sorted.count; i-- > 0;)
    {
        RuntimeInitCleanupNode* node = sorted.nodes[i];
        if (node->m_Cleanup && node->m_Initialised == 1)
            node->m_Cleanup(node->m_UserData);
        node->m_Initialised = 0;
    }
}
