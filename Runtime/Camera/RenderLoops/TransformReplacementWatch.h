#pragma once
// The two hierarchy-change systems with which the halo and flare managers follow their owners'
// transforms when a transform is replaced in its hierarchy: system 1 for lights, system 0 for
// the other owner kind.
#include <cstdint>
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

class Transform;

class TransformReplacementWatch
{
public:
    // The systems are named from the format with 0 and 1.
    TransformReplacementWatch(const char* nameFormat, TransformHierarchyChangeDispatch::Callback* callback);
    ~TransformReplacementWatch();
    TransformReplacementWatch(const TransformReplacementWatch&) = delete;
    TransformReplacementWatch& operator=(const TransformReplacementWatch&) = delete;

    int32_t GetSystem(int32_t index) const { return m_Systems[index == 0 ? 0 : 1]; }
    // Moves the interest of the record's system from the stored transform to the next one.
    void Follow(Transform*& stored, Transform* next, int32_t systemIndex) const;

private:
    int32_t m_Systems[2] = {-1, -1};
};
