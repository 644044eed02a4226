#pragma once
// Keeps, for every transform used as a probe anchor, a count of the renderers naming it and
// its world position refreshed from transform changes, so that node flattening on any thread
// reads an anchor's position without touching the hierarchy; and picks the box that chooses
// a node's reflection probes.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/Utilities/TestHook.h"

class Transform;
struct TransformAccess;

// Whether an anchor's game object carries a registered cube reflection probe, and its index
// and importance (false while the reflection probes are not made).
typedef bool AnchorReflectionProbeQuery(Transform& anchor, int16_t& probeIndex, int16_t& importance);
bool AnchorReflectionProbe(Transform& anchor, int16_t& probeIndex, int16_t& importance);
// Tests' stand-in for the query.
extern TestHook<AnchorReflectionProbeQuery> gAnchorReflectionProbeHook;

struct ProbeSelection
{
    AABB bounds;
    int16_t forcedProbeIndex;
    int16_t forcedProbeImportance;
};

class ReflectionProbeAnchorManager
{
public:
    struct Anchor
    {
        uint32_t pending;
        uint32_t referenceCount;
        Vector3f position;
    };

    static void Create();
    static void Destroy();
    // Null before Create and after Destroy.
    static ReflectionProbeAnchorManager* Get();

    void AddAnchor(int32_t instanceID);
    void RemoveAnchor(int32_t instanceID);
    // Main thread, before culling and node preparation.
    void Update();
    Vector3f GetAnchorPosition(const Transform& transform) const;
    bool IsAnchor(const Transform& transform) const;
    ProbeSelection GetProbeSelection(Transform* anchor, const AABB& nodeBounds) const;

    const Anchor* Find(int32_t instanceID) const;
    bool IsPending(int32_t instanceID) const { return m_Pending.find(instanceID) != m_Pending.end(); }

    static int32_t GetChangeSystem() { return s_ChangeSystem; }
    static int32_t GetHierarchyChangeSystem() { return s_HierarchyChangeSystem; }

private:
    void Resolve(int32_t instanceID, Anchor& anchor, Transform& transform);
    static void OnHierarchyChanged(const TransformAccess* pairs, uint32_t count);

    core::hash_set<int32_t> m_Pending;
    core::hash_map<int32_t, Anchor> m_Anchors;

    static inline int32_t s_ChangeSystem = -1;
    static inline int32_t s_HierarchyChangeSystem = -1;
};
