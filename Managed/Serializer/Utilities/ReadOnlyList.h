// A read-only view of a list (reads go to the wrapped list, every change is refused) and the
// identity comparer of the serializer's maps keyed by type. The runtime's lists are typed: the
// untyped view is the wrapper over a list of object references.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Serializer/Utilities/AccessorDelegates.h"
#include "Managed/Serializer/Utilities/SerializerImage.h"

namespace Parvex::Serialization
{
[[noreturn]] void RaiseReadOnlyList();
[[noreturn]] void RaiseResetNotSupported();
void DisposeIfDisposable(vexrt::Object* enumerator);

VX_GENERIC_DEFINITION(ReadOnlyListEnumeratorDefinition, "Parvex.Serialization", "ReadOnlyListEnumerator`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

// The typed view's enumerator: 0 created, 1 positioned, -3 running, -1 finished.
template <class T>
class ReadOnlyListEnumerator : public vexrt::Object
{
public:
#define VX_MEMBERS_ReadOnlyListEnumerator(F, S, M, X) \
    F(int32_t, m_State, vexrt::FieldAttr::Private) \
    F(vexrt::List<T>*, m_List, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_Inner, vexrt::FieldAttr::Private) \
    F(T, m_Current, vexrt::FieldAttr::Private) \
    M("MoveNext", &ReadOnlyListEnumerator::MoveNext, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual) \
    M("Dispose", &ReadOnlyListEnumerator::Dispose, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual) \
    X(vexrt::Implements<vexrt::IEnumerator>) \
    X(vexrt::Implements<vexrt::IDisposable>) \
    X(vexrt::GenericInstanceOf<&ReadOnlyListEnumeratorDefinition, T>)
    VX_CLASS(ReadOnlyListEnumerator, vexrt::Object, "Parvex.Serialization", "ReadOnlyListEnumerator`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    bool MoveNext()
    {
        if (m_State == 0)
        {
            m_Inner = m_List->GetEnumerator();
            m_State = 1;
        }
        if (m_State != 1)
            return false;
        m_State = -3;
        try
        {
            if (vexrt::IEnumerator::MoveNext(m_Inner))
            {
                m_Current = FromBoxed(vexrt::IEnumerator::get_Current(m_Inner));
                m_State = 1;
                return true;
            }
        }
        catch (...)
        {
            Release();
            throw;
        }
        Release();
        return false;
    }
    T Current() const { return m_Current; } // the element of the last successful advance
    vexrt::Object* get_Current() { return vexrt::BoxIfValue(m_Current); }
    void Reset() { RaiseResetNotSupported(); }
    void Dispose()
    {
        if (m_State == 1 || m_State == -3)
            Release();
    }
    int32_t State() const { return m_State; }

private:
    static T FromBoxed(vexrt::Object* boxed)
    {
        if constexpr (vexrt::detail::kIsManagedPointer<T>)
            return reinterpret_cast<T>(boxed);
        else
            return vexrt::UnboxAs<T>(boxed);
    }
    void Release()
    {
        m_State = -1;
        vexrt::Object* inner = m_Inner;
        m_Inner = nullptr;
        DisposeIfDisposable(inner);
    }
};

VX_GENERIC_DEFINITION(ReadOnlyListWrapperDefinition, "Parvex.Serialization", "ReadOnlyListWrapper`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

template <class T>
class ReadOnlyListWrapper : public vexrt::Object
{
public:
#define VX_MEMBERS_ReadOnlyListWrapper(F, S, M, X) \
    F(vexrt::List<T>*, m_List, vexrt::FieldAttr::Private) \
    M("get_Count", &ReadOnlyListWrapper::get_Count, vexrt::MethodAttr::Public | vexrt::MethodAttr::SpecialName) \
    M("get_Item", &ReadOnlyListWrapper::get_Item, vexrt::MethodAttr::Public | vexrt::MethodAttr::SpecialName) \
    M("GetEnumerator", &ReadOnlyListWrapper::GetEnumerator, vexrt::MethodAttr::Public) \
    X(vexrt::Implements<vexrt::IEnumerable>) \
    X(vexrt::CollectionInterfaces<T, true>) \
    X(vexrt::GenericInstanceOf<&ReadOnlyListWrapperDefinition, T>)
    VX_CLASS(ReadOnlyListWrapper, vexrt::Object, "Parvex.Serialization", "ReadOnlyListWrapper`1", kSerializerImage,
             vexrt::TypeAttr::Public)

    static ReadOnlyListWrapper* Create(vexrt::List<T>* list)
    {
        if (!list)
            vexrt::RaiseArgumentNull("list");
        auto* w = vexrt::New<ReadOnlyListWrapper>();
        w->m_List = list;
        return w;
    }

    int32_t get_Count() const { return m_List->get_Count(); }
    T get_Item(int32_t index) const { return m_List->get_Item(index); }
    bool IsFixedSize() const { return true; }
    bool IsReadOnly() const { return true; }
    bool IsSynchronized() const { return false; } // the runtime's list answers so
    vexrt::Object* SyncRoot() const { return m_List; }
    bool Contains(T item) const { return m_List->Contains(item); }
    int32_t IndexOf(T item) const { return m_List->IndexOf(item); }
    void CopyTo(vexrt::ArrayOf<T>* array, int32_t start) const { m_List->CopyTo(array, start); }
    // The untyped list's reads: an object that is neither null nor a T, or an array that is not
    // one of T, is an invalid cast, never a miss.
    bool ContainsObject(vexrt::Object* item) const { return m_List->Contains(FromObject<T>(item)); }
    int32_t IndexOfObject(vexrt::Object* item) const { return m_List->IndexOf(FromObject<T>(item)); }
    void CopyToArray(vexrt::Array* array, int32_t start) const { m_List->CopyTo(FromObject<vexrt::ArrayOf<T>*>(array), start); }

    // The untyped view: the list's own enumerator. The typed view: an enumerator of its own.
    vexrt::Object* GetEnumerator() { return m_List->GetEnumerator(); }
    ReadOnlyListEnumerator<T>* GetTypedEnumerator()
    {
        auto* e = vexrt::New<ReadOnlyListEnumerator<T>>();
        e->m_List = m_List;
        return e;
    }

    // Every change is refused, with one message.
    void set_Item(int32_t, T) { RaiseReadOnlyList(); }
    void Add(T) { RaiseReadOnlyList(); }
    void Clear() { RaiseReadOnlyList(); }
    void Insert(int32_t, T) { RaiseReadOnlyList(); }
    bool Remove(T) { RaiseReadOnlyList(); }
    void RemoveAt(int32_t) { RaiseReadOnlyList(); }
};

VX_GENERIC_DEFINITION(ReadOnlyListWrapperOfDefinition, "Parvex.Serialization", "ReadOnlyListWrapper`2", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TList", "TElement")

// The same view, keeping the wrapped list under its own list type.
template <class TList, class TElement>
class ReadOnlyListWrapperOf : public ReadOnlyListWrapper<TElement>
{
    static_assert(std::is_base_of_v<vexrt::List<TElement>, std::remove_pointer_t<TList>>, "a list of TElement");

public:
#define VX_MEMBERS_ReadOnlyListWrapperOf(F, S, M, X) X(vexrt::GenericInstanceOf<&ReadOnlyListWrapperOfDefinition, TList, TElement>)
    VX_CLASS(ReadOnlyListWrapperOf, ReadOnlyListWrapper<TElement>, "Parvex.Serialization", "ReadOnlyListWrapper`2", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    static ReadOnlyListWrapperOf* Create(TList list)
    {
        if (!list)
            vexrt::RaiseArgumentNull("list");
        auto* w = vexrt::New<ReadOnlyListWrapperOf>();
        w->m_List = list;
        return w;
    }
    TList InnerList() const { return static_cast<TList>(this->m_List); }
};

// Equality of type objects: the same object, else the same type.
#define VX_MEMBERS_TypeIdentityComparer(F, S, M, X) S(TypeIdentityComparer*, s_Instance, vexrt::FieldAttr::Private)
class TypeIdentityComparer : public vexrt::EqualityComparer<vexrt::Object*>
{
    VX_CLASS(TypeIdentityComparer, vexrt::EqualityComparer<vexrt::Object*>, "Parvex.Serialization", "TypeIdentityComparer", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static TypeIdentityComparer* Instance();
    bool Equals(vexrt::Object* a, vexrt::Object* b) override;
    int32_t GetHashCode(vexrt::Object* type) override;
    using vexrt::EqualityComparer<vexrt::Object*>::Equals;
    using vexrt::EqualityComparer<vexrt::Object*>::GetHashCode;
};

} // namespace Parvex::Serialization
