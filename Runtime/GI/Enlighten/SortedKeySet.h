#pragma once
// Lazily sorted arrays of elements named by 16-byte keys, with a cached content hash, so
// that an unchanged collection costs one hash comparison and a changed one a merge walk.
#include <algorithm>
#include <cstdint>
#include "Host/GI/GeoCore.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyHash.h"

inline const Hash128& KeyOf(const Hash128& key) { return key; }

struct SortedKeyTableEntry
{
    Hash128 key;
    host::gi::Geo::GeoGuid guid;
};
inline const Hash128& KeyOf(const SortedKeyTableEntry& entry) { return entry.key; }

template <class Element>
class SortedKeyArray
{
public:
    explicit SortedKeyArray(MemLabelId label) : m_Elements(label) {}

    // Orders by key and keeps the first of each run of equal keys.
    void Sort()
    {
        if (!m_NeedsSort)
            return;
        std::stable_sort(m_Elements.begin(), m_Elements.end(), [](const Element& a, const Element& b) { return KeyOf(a) < KeyOf(b); });
        auto last = std::unique(m_Elements.begin(), m_Elements.end(), [](const Element& a, const Element& b) { return KeyOf(a) == KeyOf(b); });
        m_Elements.erase(last, m_Elements.end());
        m_NeedsSort = false;
    }

    // Null when no element has the key.
    const Element* Find(const Hash128& key)
    {
        Sort();
        const Element* it = std::lower_bound(m_Elements.begin(), m_Elements.end(), key, [](const Element& e, const Hash128& k) { return KeyOf(e) < k; });
        return it != m_Elements.end() && KeyOf(*it) == key ? it : nullptr;
    }
    bool Contains(const Hash128& key) { return Find(key) != nullptr; }

    void Add(const Element& element)
    {
        m_Elements.push_back(element);
        MarkChanged();
    }

    // The last element fills the hole.
    void Erase(size_t index)
    {
        m_Elements[index] = m_Elements.back();
        m_Elements.pop_back();
        MarkChanged();
    }

    void RemoveKeys(const Hash128* keys, size_t count);

    // Storage freed, as a new set.
    void Clear()
    {
        m_Elements.clear_dealloc();
        MarkChanged();
    }

    const Hash128& ContentHash()
    {
        if (!m_HashDirty)
            return m_Hash;
        Sort();
        m_Hash = Hash128();
        for (const Element& e : m_Elements)
            SpookyHash::Append(&KeyOf(e), sizeof(Hash128), m_Hash);
        m_HashDirty = false;
        return m_Hash;
    }

    size_t size() const { return m_Elements.size(); }
    bool empty() const { return m_Elements.empty(); }
    const Element& operator[](size_t i) const { return m_Elements[i]; }
    const Element* begin() const { return m_Elements.begin(); }
    const Element* end() const { return m_Elements.end(); }
    bool NeedsSort() const { return m_NeedsSort; }

private:
    void MarkChanged()
    {
        m_NeedsSort = true;
        m_HashDirty = true;
    }

    dynamic_array<Element> m_Elements;
    bool m_NeedsSort = true;
    Hash128 m_Hash;
    bool m_HashDirty = true;
};

template <class Element>
void SortedKeyArray<Element>::RemoveKeys(const Hash128* keys, size_t count)
{
    // Indices live on the stack while they fit in about 2000 bytes.
    constexpr size_t kOnStack = 499;
    int32_t local[kOnStack];
    dynamic_array<int32_t> heap(kMemTempAlloc);
    int32_t* indices = local;
    if (count > kOnStack)
    {
        heap.resize_uninitialized(count);
        indices = heap.data();
    }
    size_t found = 0;
    for (size_t i = 0; i < count; ++i)
        if (const Element* e = Find(keys[i]))
            indices[found++] = int32_t(e - m_Elements.begin());
    if (found == 0)
        return;
    std::sort(indices, indices + found);
    found = size_t(std::unique(indices, indices + found) - indices);
    for (size_t i = found; i-- > 0;)
    {
        m_Elements[size_t(indices[i])] = m_Elements.back();
        m_Elements.pop_back();
    }
    MarkChanged();
}

// Elements of `now` missing from `old` go to `added`, those of `old` missing from `now` to
// `removed`; the number of both. Equal content hashes answer 0 without a walk.
template <class OldElement, class NewElement>
int32_t Difference(SortedKeyArray<OldElement>& old, SortedKeyArray<NewElement>& now, dynamic_array<NewElement>& added, dynamic_array<OldElement>& removed)
{
    if (old.ContentHash() == now.ContentHash())
        return 0;
    old.Sort();
    now.Sort();
    size_t i = 0, j = 0;
    int32_t changes = 0;
    while (i < old.size() || j < now.size())
    {
        if (i == old.size() || (j < now.size() && KeyOf(now[j]) < KeyOf(old[i])))
        {
            added.push_back(now[j++]);
            ++changes;
        }
        else if (j == now.size() || KeyOf(old[i]) < KeyOf(now[j]))
        {
            removed.push_back(old[i++]);
            ++changes;
        }
        else
        {
            ++i;
            ++j;
        }
    }
    return changes;
}

typedef SortedKeyArray<Hash128> SortedKeySet;
typedef SortedKeyArray<SortedKeyTableEntry> SortedKeyTable;
