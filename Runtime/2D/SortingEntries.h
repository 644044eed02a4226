#pragma once
// What sorting groups need of a renderer: its sorting entries and its game object.
// Each entry's high word holds the sorting-group ID in its upper 20 bits and the order
// inside the group in its low 12 bits.
#include <cstdint>

class GameObject;

constexpr uint32_t kNoSortingGroupID = 0xFFFFF;

class ISortingEntries
{
public:
    virtual int GetSortingDataCount() const = 0;
    virtual uint32_t GetSortingGroupID(int entry) const = 0;
    // Keeps the entry's 12-bit order.
    virtual void SetSortingGroupID(uint32_t id, int entry) = 0;
    // Null for renderers that belong to no game object.
    virtual GameObject* GetSortingGameObject() const = 0;

protected:
    ~ISortingEntries() = default;
};
