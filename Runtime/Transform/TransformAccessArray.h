#pragma once
// The (block, slot) locations of a set of transforms, for job code, kept current while
// the transforms' storage moves and cleared when they are destroyed.
#include <cstdint>
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/DynamicArray.h"

class Transform;

class TransformAccessArray
{
public:
    TransformAccessArray() : m_Elements(kMemTransform) {}
    ~TransformAccessArray();
    TransformAccessArray(const TransformAccessArray&) = delete;
    TransformAccessArray& operator=(const TransformAccessArray&) = delete;

    // Tracks `transform` as the next entry and returns its entry index.
    uint32_t Add(Transform& transform);

    size_t GetLength() const { return m_Elements.size(); }
    // The entry's location; (null, 0) once its transform was destroyed.
    const TransformAccess& GetLocation(uint32_t entry) const { return m_Elements[entry]; }
    bool IsDirty() const { return m_Dirty; }
    void ClearDirty() { m_Dirty = false; }

private:
    friend struct TransformAccessArrayTracker;
    dynamic_array<TransformAccess> m_Elements;
    bool m_Dirty = false;
};

struct TransformAccessArrayTracker
{
    // The two hierarchy systems; -1 while not registered.
    static int32_t s_ChangeHandle;
    static int32_t s_DestroyHandle;

    static void Initialize();
    static void Cleanup();
    static void OnHierarchyChanged(const TransformAccess* pairs, uint32_t count);
    static void OnTransformDestroyed(const TransformAccess* pairs, uint32_t count);
    // Entries in the map under the transform's instance ID.
    static size_t CountEntries(int32_t instanceID);
};
