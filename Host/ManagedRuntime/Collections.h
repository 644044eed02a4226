// Enumeration interfaces of the core library and coroutine enumerators over C++20 coroutines.
#pragma once
#include <coroutine>
#include "Host/ManagedRuntime/Exceptions.h"

namespace vexrt
{

struct IEnumeratorTable
{
    bool (*MoveNext)(Object* self);
    Object* (*get_Current)(Object* self);
    void (*Reset)(Object* self);
};

#define VX_MEMBERS_IEnumerator(F, S, M, X) \
    M("MoveNext", &IEnumerator::MoveNext, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("get_Current", &IEnumerator::get_Current, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("Reset", &IEnumerator::Reset, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IEnumerator
{
    using VTable = IEnumeratorTable;
    VX_INTERFACE(IEnumerator, "System.Collections", "IEnumerator", "mscorlib.dll")
    static bool MoveNext(Object* self) { return TableOf(self)->MoveNext(self); }
    static Object* get_Current(Object* self) { return TableOf(self)->get_Current(self); }
    static void Reset(Object* self) { TableOf(self)->Reset(self); }
    template <class T>
    static constexpr VTable kTableFor = {
        [](Object* o) { return static_cast<T*>(o)->MoveNext(); },
        [](Object* o) -> Object* { return static_cast<T*>(o)->get_Current(); },
        [](Object* o) { static_cast<T*>(o)->Reset(); },
    };
};

struct IDisposableTable
{
    void (*Dispose)(Object* self);
};
#define VX_MEMBERS_IDisposable(F, S, M, X) \
    M("Dispose", &IDisposable::Dispose, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IDisposable
{
    using VTable = IDisposableTable;
    VX_INTERFACE(IDisposable, "System", "IDisposable", "mscorlib.dll")
    static void Dispose(Object* self) { TableOf(self)->Dispose(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](Object* o) { static_cast<T*>(o)->Dispose(); }};
};

struct IEnumerableTable
{
    Object* (*GetEnumerator)(Object* self);
};
#define VX_MEMBERS_IEnumerable(F, S, M, X) \
    M("GetEnumerator", &IEnumerable::GetEnumerator, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IEnumerable
{
    using VTable = IEnumerableTable;
    VX_INTERFACE(IEnumerable, "System.Collections", "IEnumerable", "mscorlib.dll")
    static Object* GetEnumerator(Object* self) { return TableOf(self)->GetEnumerator(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](Object* o) -> Object* { return static_cast<T*>(o)->GetEnumerator(); }};
};

// The untyped list and dictionary interfaces: what ArrayList and Hashtable answer to when code
// knows neither their element types nor their classes.
struct IListTable
{
    int32_t (*get_Count)(Object* self);
    Object* (*get_Item)(Object* self, int32_t index);
};
#define VX_MEMBERS_IList(F, S, M, X) \
    M("get_Count", &IList::get_Count, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_Item", &IList::get_Item, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName)
struct IList
{
    using VTable = IListTable;
    VX_INTERFACE(IList, "System.Collections", "IList", "mscorlib.dll")
    static int32_t get_Count(Object* self) { return TableOf(self)->get_Count(self); }
    static Object* get_Item(Object* self, int32_t index) { return TableOf(self)->get_Item(self, index); }
    template <class T>
    static constexpr VTable kTableFor = {[](Object* o) { return static_cast<T*>(o)->get_Count(); },
                                         [](Object* o, int32_t index) -> Object* { return static_cast<T*>(o)->get_Item(index); }};
};

struct IDictionaryTable
{
    int32_t (*get_Count)(Object* self);
    bool (*Contains)(Object* self, Object* key);
};
#define VX_MEMBERS_IDictionary(F, S, M, X) \
    M("get_Count", &IDictionary::get_Count, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("Contains", &IDictionary::Contains, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IDictionary
{
    using VTable = IDictionaryTable;
    VX_INTERFACE(IDictionary, "System.Collections", "IDictionary", "mscorlib.dll")
    static int32_t get_Count(Object* self) { return TableOf(self)->get_Count(self); }
    static bool Contains(Object* self, Object* key) { return TableOf(self)->Contains(self, key); }
    template <class T>
    static constexpr VTable kTableFor = {[](Object* o) { return static_cast<T*>(o)->get_Count(); },
                                         [](Object* o, Object* key) { return static_cast<T*>(o)->Contains(key); }};
};

// The enumerator a coroutine function returns. Its frame is collected memory, so managed
// locals and arguments that live across a co_yield are seen by the collector.
#define VX_MEMBERS_CoroutineEnumerator(F, S, M, X) \
    F(void*, m_Frame, FieldAttr::Private) \
    F(Object*, m_Current, FieldAttr::Private) \
    F(bool, m_Done, FieldAttr::Private) \
    M("MoveNext", &CoroutineEnumerator::MoveNext, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("get_Current", &CoroutineEnumerator::get_Current, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final | MethodAttr::SpecialName) \
    M("Reset", &CoroutineEnumerator::Reset, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Dispose", &CoroutineEnumerator::Dispose, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    X(vexrt::Implements<IEnumerator>) \
    X(vexrt::Implements<IDisposable>)
class CoroutineEnumerator : public Object
{
    VX_CLASS(CoroutineEnumerator, Object, "VexalEngine.Runtime", "CoroutineEnumerator", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed)
    bool MoveNext();
    Object* get_Current() { return m_Current; }
    void Reset(); // NotSupportedException, as compiled iterators do
    void Dispose();
};

void* AllocateCoroutineFrame(size_t size);

// Return type of a coroutine function: `Coroutine Blink(Light* l) { co_yield nullptr; ... }`.
// Yielded values are managed objects (null included). An exception escapes from MoveNext.
struct Coroutine
{
    CoroutineEnumerator* enumerator;
    operator CoroutineEnumerator*() const { return enumerator; }

    struct promise_type
    {
        CoroutineEnumerator* owner = nullptr;

        static void* operator new(size_t size) { return AllocateCoroutineFrame(size); }
        static void operator delete(void*) noexcept {} // the collector reclaims frames
        Coroutine get_return_object()
        {
            owner = New<CoroutineEnumerator>();
            owner->m_Frame = std::coroutine_handle<promise_type>::from_promise(*this).address();
            return Coroutine{owner};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(Object* value) noexcept
        {
            owner->m_Current = value;
            return {};
        }
        void return_void() noexcept {}
        void unhandled_exception() { throw; }
    };
};

} // namespace vexrt
