#pragma once
// Ordered start-up and shut-down work registered by engine units at start-up: initialise
// functions run in ascending order once the memory manager exists, clean-up functions in the
// reverse order at shut-down.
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
    // How many start-up scopes were open when it was initialised.
    uint8_t m_Scope = 0;
    RuntimeInitCleanupNode* m_Next = nullptr;
    RuntimeInitCleanupNode* m_Prev = nullptr;
};

// Links the node at the head of the registry.
void RegisterRuntimeInitCleanup(RuntimeInitCleanupNode& node, RuntimeInitCleanupFunc* init, RuntimeInitCleanupFunc* cleanup, int32_t order, void* userData);
void UnregisterRuntimeInitCleanup(RuntimeInitCleanupNode& node);

// Runs every initialise function not yet run, in ascending order (address breaks ties).
void ExecuteRuntimeInitializations();
// Runs the clean-up of every initialised node, in the reverse order.
void ExecuteRuntimeCleanups();
// Marks a node initialised by a direct call of its work, so that no scope counts it as its own.
void MarkRuntimeNodeInitialised(RuntimeInitCleanupNode& node);

// Start-up repeatable inside one process: runs the initialisations not yet run, and at the end
// of the scope the clean-ups of exactly those nodes, in the reverse order; the nodes that were
// running before it stay.
class ScopedRuntimeInitializations
{
public:
    ScopedRuntimeInitializations();
    ~ScopedRuntimeInitializations();
    ScopedRuntimeInitializations(const ScopedRuntimeInitializations&) = delete;
    ScopedRuntimeInitializations& operator=(const ScopedRuntimeInitializations&) = delete;

private:
    uint8_t m_Depth;
};

// Defines the node's registration, which links it and unlinks it again at process exit. The
// build's generated registration of the library (Tools/Registration) calls it at start-up.
#define REGISTER_RUNTIME_INIT_CLEANUP(node, init, cleanup, order, userData) \
    extern "C" void VxRegisterRuntimeInit_##node() \
    { \
        RegisterRuntimeInitCleanup((node), (init), (cleanup), (order), (userData)); \
        std::atexit([] { UnregisterRuntimeInitCleanup(node); }); \
    } \
    static_assert(true)
