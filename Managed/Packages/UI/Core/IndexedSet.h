// A list with constant-time membership and removal: the UI's registries keep their elements in
// one, walking them by index. Removal moves the last item into the freed place.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Packages/UI/EventSystem/CheckedReferences.h"

namespace VexalEngine::UI
{
VX_GENERIC_DEFINITION(IndexedSetDefinition, "VexalEngine.UI.Collections", "IndexedSet`1", "VexalEngine.UI.dll", vexrt::TypeAttr::NotPublic)

template <class T>
class IndexedSet : public vexrt::Object
{
    using Items = vexrt::List<T>;
    using Indices = vexrt::Dictionary<T, int32_t>;
#define VX_MEMBERS_IndexedSet(F, S, M, X) \
    F(Items*, m_List, vexrt::FieldAttr::Private) \
    F(Indices*, m_Dictionary, vexrt::FieldAttr::Private) \
    X(vexrt::Implements<vexrt::IEnumerable>) \
    X(vexrt::CollectionInterfaces<T, true>) \
    X(vexrt::GenericInstanceOf<&IndexedSetDefinition, T>)
    VX_CLASS(IndexedSet, vexrt::Object, "VexalEngine.UI.Collections", "IndexedSet`1", "VexalEngine.UI.dll", vexrt::TypeAttr::NotPublic)

    static IndexedSet* Create()
    {
        auto* set = vexrt::New<IndexedSet>();
        set->m_List = Items::Create();
        set->m_Dictionary = Indices::Create();
        return set;
    }

    // No duplicate check: a duplicate raises the dictionary's duplicate-key error.
    void Add(T item)
    {
        m_Dictionary->Add(item, m_List->get_Count());
        m_List->Add(item);
    }
    bool AddUnique(T item)
    {
        if (m_Dictionary->ContainsKey(item))
            return false;
        Add(item);
        return true;
    }
    bool Remove(T item)
    {
        const int32_t index = IndexOf(item);
        if (index == -1)
            return false;
        RemoveAt(index);
        return true;
    }
    // The set is walked by index and count only.
    vexrt::Object* GetEnumerator() { vexrt::Raise<vexrt::NotImplementedException>("IndexedSet is walked by index, not enumerated"); }
    void Clear()
    {
        m_List->Clear();
        m_Dictionary->Clear();
    }
    bool Contains(T item) { return m_Dictionary->ContainsKey(item); }
    void CopyTo(vexrt::ArrayOf<T>* array, int32_t arrayIndex)
    {
        if (!array)
            vexrt::RaiseArgumentNull("array");
        const int32_t count = m_List->get_Count();
        if (arrayIndex < 0 || int64_t(arrayIndex) + count > int64_t(array->Length()))
            vexrt::RaiseArgumentOutOfRange("arrayIndex");
        for (int32_t i = 0; i < count; ++i)
            array->Elements()[arrayIndex + i] = m_List->get_Item(i);
    }
    int32_t get_Count() const { return m_List->get_Count(); }
    // The items in order and how many, for a reader that runs no code while it reads them.
    const T* ItemsInOrder(int32_t& count) const
    {
        count = m_List->_size;
        return m_List->_items ? m_List->_items->Elements() : nullptr;
    }
    bool get_IsReadOnly() const { return false; }
    int32_t IndexOf(T item)
    {
        int32_t index = -1;
        return m_Dictionary->TryGetValue(item, index) ? index : -1;
    }
    void Insert(int32_t, T) { vexrt::Raise<vexrt::NotSupportedException>("Random Access is not supported on an IndexedSet: only adding at the end is"); }
    void RemoveAt(int32_t index)
    {
        T item = m_List->get_Item(index);
        m_Dictionary->Remove(item);
        const int32_t last = m_List->get_Count() - 1;
        if (index != last)
        {
            T moved = m_List->get_Item(last);
            m_List->set_Item(index, moved);
            m_Dictionary->set_Item(moved, index);
        }
        m_List->RemoveAt(last);
    }
    T get_Item(int32_t index) const { return m_List->get_Item(index); }
    void set_Item(int32_t index, T item)
    {
        T old = m_List->get_Item(index);
        m_Dictionary->Remove(old);
        m_List->set_Item(index, item);
        m_Dictionary->Add(item, index);
    }
    // Examines the same index again after a removal: the last item has moved into it.
    void RemoveAll(vexrt::Predicate<T>* match)
    {
        if (!match)
            vexrt::RaiseArgumentNull("match");
        int32_t i = 0;
        while (i < m_List->get_Count())
        {
            T item = m_List->get_Item(i);
            if (match->Invoke(item))
                Remove(item);
            else
                ++i;
        }
    }
    // The list's own (unstable) sort, then every item mapped to its new place.
    void Sort(vexrt::Comparison<T>* comparison)
    {
        m_List->Sort(comparison);
        for (int32_t i = 0; i < m_List->get_Count(); ++i)
            m_Dictionary->set_Item(m_List->get_Item(i), i);
    }
};
} // namespace VexalEngine::UI

// The registries' sets, described once (CanvasUpdateRegistry.cpp).
#define VX_INDEXED_SET_SHARED_INSTANCES(X) \
    X(VexalEngine::UI::IndexedSet<vexrt::Object*>)
VX_INDEXED_SET_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
