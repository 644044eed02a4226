#pragma once
// Ordered start-up and shut-down work registered by engine units from their
// static initialisers: initialise functions run in ascending order once the
// memory manager exists, clean-up functions in the reverse order at shut-down.
#include <cstdint>
#include <cstdlib>

typedef void RuntimeInitCleanupFunc(void* userData);

struct RuntimeInitCleanupNode
{
    int32_t m_Order = 0;
    void* m_UserData = nullptr;
    RuntimeInitCleanupFunc* m_Init = nullptr;
    RuntimeInitCleanupFunc* m_Cleanup = nullptr;
    uint8_t m_Initialised = 0;
    RuntimeInitCleanupNode* m_Next = nullptr;
    RuntimeInitCleanupNode* m_Prev = nullptr;
};

// Links the node at the head of the registry. Usable before main.
void RegisterRuntimeInitCleanup(RuntimeInitCleanupNode& node, RuntimeInitCleanupFunc* init, RuntimeInitCleanupFunc* cleanup, int32_t order, void* userData);
void UnregisterRuntimeInitCleanup(RuntimeInitCleanupNode& node);

// Runs every initialise function not yet run, in ascending order (address breaks ties).
void ExecuteRuntimeInitializations();
// Runs the clean-up of every initialised node, in the reverse order.
void ExecuteRuntimeCleanups();

// Registers the node from a static initialiser and unlinks it at process exit.
// Use once per translation unit (the helper names come from the line number).
#define VX_RUNTIME_INIT_CLEANUP_CAT2(a, b) a##b
#define VX_RUNTIME_INIT_CLEANUP_CAT(a, b) VX_RUNTIME_INIT_CLEANUP_CAT2(a, b)
#define REGISTER_RUNTIME_INIT_CLEANUP(node, init, cleanup, order, userData) \
    static struct VX_RUNTIME_INIT_CLEANUP_CAT(RuntimeInitCleanupRegistrar, __LINE__) \
    { \
        VX_RUNTIME_INIT_CLEANUP_CAT(RuntimeInitCleanupRegistrar, __LINE__)() \
        { \
            RegisterRuntimeInitCleanup((node), (init), (cleanup), (order), (userData)); \
            std::atexit([] { UnregisterRuntimeInitCleanup(node); }); \
        } \
    } VX_RUNTIME_INIT_CLEANUP_CAT(gRuntimeInitCleanupRegistrar, __LINE__)
