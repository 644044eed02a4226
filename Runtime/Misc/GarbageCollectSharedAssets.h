#pragma once
// The unused-asset collection: a mark-and-sweep pass over every loaded object that frees,
// through the batch-delete thread, whatever nothing references any more. Roots are the global
// managers, don't-unload objects, run-time components, what subsystems mark from the
// `garbageCollection` callbacks and, on request, what managed objects reference.
#include <atomic>
#include <cstdint>
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

class Object;
struct RuntimeTypeInfo;

struct GarbageCollectorCandidate
{
    Object* object;
    uint32_t bits; // 0-28 class index, 29 marked, 30 persistent, 31 root
};
static_assert(sizeof(GarbageCollectorCandidate) == 16, "one 16-byte entry per loaded object");

inline constexpr uint32_t kCandidateClassMask = (1u << 29) - 1;
inline constexpr uint32_t kCandidateMarked = 1u << 29;
inline constexpr uint32_t kCandidatePersistent = 1u << 30;
inline constexpr uint32_t kCandidateRoot = 1u << 31;

struct GarbageCollectorThreadState;

// The functor handed to reference walks: every reference it sees is marked.
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    explicit GenericSlowGarbageCollector(GarbageCollectorThreadState& state) : m_State(state) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override;

private:
    GarbageCollectorThreadState& m_State;
};

// The state of one collection; built afresh for each run.
struct GarbageCollectorThreadState
{
    dynamic_array<GarbageCollectorCandidate> candidates{kMemGarbageCollector};
    core::hash_map<int32_t, uint32_t> indexMap;
    dynamic_array<uint32_t> initialWork{kMemGarbageCollector};
    std::atomic<int32_t> initialCursor{0};
    dynamic_array<uint32_t> markStack{kMemGarbageCollector};
    bool draining = false;
    bool includeManagedReferences = false;
    GenericSlowGarbageCollector collector{*this};

    // What the object model's reference walks call (game objects, components).
    void MarkInstanceIDReachable(int32_t instanceID);
};

// Marks the candidate with this ID; 0, unknown and already marked IDs are ignored.
void MarkInstanceID(int32_t instanceID, GarbageCollectorThreadState& state);

void UnloadUnusedAssets(bool includeManagedReferences, bool rootNonPersistent);

// Classes whose objects reference nothing: marked, never walked.
void RegisterLeafClass(const RuntimeTypeInfo* type);
bool IsLeafClass(uint32_t runtimeTypeIndex);

// Makes the preload manager's unload operation run this collection (engine start-up), and
// takes it back (engine clean-up).
void InstallUnloadUnusedAssets();
void UninstallUnloadUnusedAssets();
