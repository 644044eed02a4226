// Reusable objects for per-frame code: `ObjectPool<T>` keeps idle elements on a stack and
// `ListPool<T>` is one static pool of empty lists per element type.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/CoreLib/QueueStack.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Packages/UI/EventSystem/CheckedReferences.h"

namespace VexalEngine::UI
{
// The pool's double-release error, logged through the engine's error log.
void LogPoolReleaseError();

VX_GENERIC_DEFINITION(ObjectPoolDefinition, "VexalEngine.UI", "ObjectPool`1", "VexalEngine.UI.dll", vexrt::TypeAttr::NotPublic)

template <class T>
class ObjectPool : public vexrt::Object
{
    using Idle = vexrt::Stack<T*>;
    using Action = vexrt::Action<T*>;
#define VX_MEMBERS_ObjectPool(F, S, M, X) \
    F(Idle*, m_Stack, vexrt::FieldAttr::Private | vexrt::FieldAttr::InitOnly) \
    F(Action*, m_ActionOnGet, vexrt::FieldAttr::Private | vexrt::FieldAttr::InitOnly) \
    F(Action*, m_ActionOnRelease, vexrt::FieldAttr::Private | vexrt::FieldAttr::InitOnly) \
    F(int32_t, countAll, vexrt::FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&ObjectPoolDefinition, T>)
    VX_CLASS(ObjectPool, vexrt::Object, "VexalEngine.UI", "ObjectPool`1", "VexalEngine.UI.dll", vexrt::TypeAttr::NotPublic)

    // Either action may be null.
    static ObjectPool* Create(Action* actionOnGet, Action* actionOnRelease)
    {
        auto* pool = vexrt::New<ObjectPool>();
        pool->m_Stack = Idle::Create();
        pool->m_ActionOnGet = actionOnGet;
        pool->m_ActionOnRelease = actionOnRelease;
        return pool;
    }

    int32_t get_countAll() const { return countAll; }
    int32_t get_countActive() const { return countAll - get_countInactive(); }
    int32_t get_countInactive() const { return m_Stack->get_Count(); }

    T* Get()
    {
        T* element;
        if (m_Stack->get_Count() == 0)
        {
            element = vexrt::New<T>();
            ++countAll;
        }
        else
            element = m_Stack->Pop();
        if (m_ActionOnGet)
            m_ActionOnGet->Invoke(element);
        return element;
    }

    // An element the pool already holds idle is refused, wherever it lies on the stack: taking
    // it twice would hand it to two holders later.
    void Release(T* element)
    {
        ReleaseThen(element, [this](T* released) {
            if (m_ActionOnRelease)
                m_ActionOnRelease->Invoke(released);
        });
    }
    // Release with onRelease(element) run where the release action runs: for a caller that
    // knows the action, so the element's way back does not go through the delegate.
    template <class OnRelease>
    void ReleaseThen(T* element, OnRelease onRelease)
    {
        if (HoldsIdle(element))
        {
            LogPoolReleaseError();
            return;
        }
        onRelease(element);
        m_Stack->Push(element);
    }

private:
    bool HoldsIdle(const T* element) const
    {
        const int32_t count = m_Stack->get_Count();
        T* const* idle = m_Stack->_array ? m_Stack->_array->Elements() : nullptr;
        for (int32_t i = count - 1; i >= 0; --i) // the latest release first: the usual mistake
            if (idle[i] == element)
                return true;
        return false;
    }
};

VX_GENERIC_DEFINITION(ListPoolDefinition, "VexalEngine.UI", "ListPool`1", "VexalEngine.UI.dll", vexrt::TypeAttr::NotPublic | vexrt::TypeAttr::Abstract | vexrt::TypeAttr::Sealed)

// One pool per element type, made on first use; released lists come back empty.
template <class T>
class ListPool : public vexrt::Object
{
public:
    using ListType = vexrt::List<T>;
    using Pool = ObjectPool<ListType>;

private:
#define VX_MEMBERS_ListPool(F, S, M, X) \
    S(Pool*, s_ListPool, vexrt::FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&ListPoolDefinition, T>)
    VX_CLASS(ListPool, vexrt::Object, "VexalEngine.UI", "ListPool`1", "VexalEngine.UI.dll",
             vexrt::TypeAttr::NotPublic | vexrt::TypeAttr::Abstract | vexrt::TypeAttr::Sealed)

    static ListType* Get() { return Instance()->Get(); }
    // The pool's release action is this clear: made here, not through the delegate.
    static void Release(ListType* toRelease)
    {
        Instance()->ReleaseThen(toRelease, [](ListType* list) { Clear(nullptr, list); });
    }
    static Pool* Instance()
    {
        if (!s_ListPool)
            s_ListPool = Pool::Create(nullptr, vexrt::Action<ListType*>::Create(nullptr, &Clear));
        return s_ListPool;
    }

private:
    static void Clear(vexrt::Object*, ListType* list) { vexrt::Ref(list)->Clear(); }
};
} // namespace VexalEngine::UI

// The pool of plain object lists most UI units reach, described once (ObjectPool.cpp).
#define VX_OBJECT_POOL_SHARED_INSTANCES(X) \
    X(VexalEngine::UI::ObjectPool<vexrt::List<vexrt::Object*>>)
VX_OBJECT_POOL_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
