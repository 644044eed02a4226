// Lazy sequences that do their work while they are enumerated (two sequences one after the
// other, the members of a kind over a type and its bases, the attributes of a type on a
// member), each its own first enumerator on the creating thread; the reference comparer; and
// the holder of the cached equality functions.
#pragma once
#include "Host/ManagedRuntime/CoreLib/GenericInterfaces.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
int32_t CurrentThreadTag(); // a number per thread, for the first-enumerator test
[[noreturn]] void RaiseResetNotSupported();
void DisposeIfDisposable(vexrt::Object* enumerator);

// State values: -2 fresh (not yet handed out), 0 handed out, 1.. running, -1 finished.
template <class Self>
struct SequenceSteps
{
    // The object itself on its first request from the creating thread, else a fresh copy.
    static Self* EnumeratorOf(Self* self)
    {
        if (self->m_State == -2 && self->m_Thread == CurrentThreadTag())
        {
            self->m_State = 0;
            return self;
        }
        Self* copy = Self::Fresh(self);
        copy->m_State = 0;
        return copy;
    }
};

#define VX_SEQUENCE_METHODS(Class, M, X) \
    M("GetEnumerator", &Class::GetEnumerator, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual) \
    M("MoveNext", &Class::MoveNext, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual) \
    M("Dispose", &Class::Dispose, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual) \
    X(vexrt::Implements<vexrt::IEnumerable>) \
    X(vexrt::Implements<vexrt::IEnumerator>) \
    X(vexrt::Implements<vexrt::IDisposable>)

VX_GENERIC_DEFINITION(ConcatenatedSequenceDefinition, "Parvex.Serialization", "ConcatenatedSequence`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
template <class T>
class ConcatenatedSequence : public vexrt::Object
{
public:
#define VX_MEMBERS_ConcatenatedSequence(F, S, M, X) \
    F(int32_t, m_State, vexrt::FieldAttr::Private) \
    F(T, m_Current, vexrt::FieldAttr::Private) \
    F(int32_t, m_Thread, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_Active, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_GivenFirst, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_GivenSecond, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_First, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_Second, vexrt::FieldAttr::Private) \
    VX_SEQUENCE_METHODS(ConcatenatedSequence, M, X) \
    X(vexrt::Implements<vexrt::IEnumerableOf<T>>) \
    X(vexrt::GenericInstanceOf<&ConcatenatedSequenceDefinition, T>)
    VX_CLASS(ConcatenatedSequence, vexrt::Object, "Parvex.Serialization", "ConcatenatedSequence`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    // Only stores its arguments: null sequences fail at the first advance.
    static ConcatenatedSequence* Create(vexrt::Object* first, vexrt::Object* second)
    {
        auto* s = vexrt::New<ConcatenatedSequence>();
        s->m_State = -2;
        s->m_Thread = CurrentThreadTag();
        s->m_GivenFirst = s->m_First = first;
        s->m_GivenSecond = s->m_Second = second;
        return s;
    }
    static ConcatenatedSequence* Fresh(ConcatenatedSequence* from)
    {
        auto* s = Create(from->m_GivenFirst, from->m_GivenSecond);
        return s;
    }
    vexrt::Object* GetEnumerator() { return SequenceSteps<ConcatenatedSequence>::EnumeratorOf(this); }
    bool MoveNext()
    {
        try
        {
            if (m_State == 0)
            {
                m_Active = vexrt::IEnumerable::GetEnumerator(Checked(m_First));
                m_State = 1;
            }
            if (m_State == 1)
            {
                if (vexrt::IEnumerator::MoveNext(m_Active))
                    return Take();
                DisposeActive();
                m_Active = vexrt::IEnumerable::GetEnumerator(Checked(m_Second));
                m_State = 2;
            }
            if (m_State == 2)
            {
                if (vexrt::IEnumerator::MoveNext(m_Active))
                    return Take();
                DisposeActive();
                m_State = -1;
            }
            return false;
        }
        catch (...)
        {
            Dispose();
            throw;
        }
    }
    T Current() const { return m_Current; }
    vexrt::Object* get_Current() { return vexrt::BoxIfValue(m_Current); }
    void Reset() { RaiseResetNotSupported(); }
    void Dispose()
    {
        DisposeActive();
        m_State = -1;
    }

private:
    static vexrt::Object* Checked(vexrt::Object* sequence)
    {
        if (!sequence)
            vexrt::RaiseNullReference();
        return sequence;
    }
    bool Take()
    {
        vexrt::Object* c = vexrt::IEnumerator::get_Current(m_Active);
        if constexpr (vexrt::detail::kIsManagedPointer<T>)
            m_Current = reinterpret_cast<T>(c);
        else
            m_Current = vexrt::UnboxAs<T>(c);
        return true;
    }
    void DisposeActive()
    {
        vexrt::Object* active = m_Active;
        m_Active = nullptr;
        DisposeIfDisposable(active);
    }
};

VX_GENERIC_DEFINITION(TypeMemberSequenceDefinition, "Parvex.Serialization", "TypeMemberSequence`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TMember")
template <class TMember>
class TypeMemberSequence : public vexrt::Object
{
public:
#define VX_MEMBERS_TypeMemberSequence(F, S, M, X) \
    F(int32_t, m_State, vexrt::FieldAttr::Private) \
    F(TMember, m_Current, vexrt::FieldAttr::Private) \
    F(int32_t, m_Thread, vexrt::FieldAttr::Private) \
    F(void*, m_GivenType, vexrt::FieldAttr::Private) \
    F(int32_t, m_GivenFlags, vexrt::FieldAttr::Private) \
    F(void*, m_Type, vexrt::FieldAttr::Private) \
    F(int32_t, m_Flags, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::MemberInfo*>*, m_Members, vexrt::FieldAttr::Private) \
    F(int32_t, m_Index, vexrt::FieldAttr::Private) \
    VX_SEQUENCE_METHODS(TypeMemberSequence, M, X) \
    X(vexrt::Implements<vexrt::IEnumerableOf<TMember>>) \
    X(vexrt::GenericInstanceOf<&TypeMemberSequenceDefinition, TMember>)
    VX_CLASS(TypeMemberSequence, vexrt::Object, "Parvex.Serialization", "TypeMemberSequence`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    static TypeMemberSequence* Create(vexrt::Class* type, vexrt::BindingFlags flags)
    {
        auto* s = vexrt::New<TypeMemberSequence>();
        s->m_State = -2;
        s->m_Thread = CurrentThreadTag();
        s->m_GivenType = s->m_Type = type;
        s->m_GivenFlags = s->m_Flags = int32_t(flags);
        return s;
    }
    static TypeMemberSequence* Fresh(TypeMemberSequence* from) { return Create(static_cast<vexrt::Class*>(from->m_GivenType), vexrt::BindingFlags(from->m_GivenFlags)); }
    vexrt::Object* GetEnumerator() { return SequenceSteps<TypeMemberSequence>::EnumeratorOf(this); }
    bool MoveNext()
    {
        constexpr int32_t kDeclaredOnly = int32_t(vexrt::BindingFlags::DeclaredOnly);
        if (m_State == 0)
        {
            vexrt::Class* type = static_cast<vexrt::Class*>(m_Type);
            if (!type)
                vexrt::RaiseArgumentNull("type");
            if (type == vexrt::ClassOf<vexrt::Object>())
            {
                m_State = -1;
                return false;
            }
            m_State = (m_Flags & kDeclaredOnly) ? 1 : 2; // 1: this level only, 2: up the chain
            m_Flags |= kDeclaredOnly;
            m_Members = TypeHelpers::DeclaredMembers(type, vexrt::BindingFlags(m_Flags));
            m_Index = 0;
        }
        while (m_State == 1 || m_State == 2)
        {
            while (uint32_t(m_Index) < m_Members->Length())
            {
                vexrt::MemberInfo* m = m_Members->Elements()[m_Index++];
                if (m && vexrt::IsSubclassOf(m->GetClass(), vexrt::ClassOf<TMember>()))
                {
                    m_Current = static_cast<TMember>(m);
                    return true;
                }
            }
            vexrt::Class* next = m_State == 2 ? static_cast<vexrt::Class*>(m_Type)->parent : nullptr;
            if (!next)
                break;
            m_Type = next;
            m_Members = TypeHelpers::DeclaredMembers(next, vexrt::BindingFlags(m_Flags)); // fetched as the level is reached
            m_Index = 0;
        }
        m_State = -1;
        return false;
    }
    TMember Current() const { return m_Current; }
    vexrt::Object* get_Current() { return m_Current; }
    void Reset() { RaiseResetNotSupported(); }
    void Dispose() {}
};

VX_GENERIC_DEFINITION(AttributeSequenceDefinition, "Parvex.Serialization", "AttributeSequence`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TAttribute")
template <class TAttribute>
class AttributeSequence : public vexrt::Object
{
public:
#define VX_MEMBERS_AttributeSequence(F, S, M, X) \
    F(int32_t, m_State, vexrt::FieldAttr::Private) \
    F(TAttribute, m_Current, vexrt::FieldAttr::Private) \
    F(int32_t, m_Thread, vexrt::FieldAttr::Private) \
    F(vexrt::MemberInfo*, m_GivenMember, vexrt::FieldAttr::Private) \
    F(bool, m_GivenInherit, vexrt::FieldAttr::Private) \
    F(vexrt::MemberInfo*, m_Member, vexrt::FieldAttr::Private) \
    F(bool, m_Inherit, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::Object*>*, m_Attributes, vexrt::FieldAttr::Private) \
    F(int32_t, m_Index, vexrt::FieldAttr::Private) \
    VX_SEQUENCE_METHODS(AttributeSequence, M, X) \
    X(vexrt::Implements<vexrt::IEnumerableOf<TAttribute>>) \
    X(vexrt::GenericInstanceOf<&AttributeSequenceDefinition, TAttribute>)
    VX_CLASS(AttributeSequence, vexrt::Object, "Parvex.Serialization", "AttributeSequence`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    static AttributeSequence* Create(vexrt::MemberInfo* member, bool inherit)
    {
        auto* s = vexrt::New<AttributeSequence>();
        s->m_State = -2;
        s->m_Thread = CurrentThreadTag();
        s->m_GivenMember = s->m_Member = member;
        s->m_GivenInherit = s->m_Inherit = inherit;
        return s;
    }
    static AttributeSequence* Fresh(AttributeSequence* from) { return Create(from->m_GivenMember, from->m_GivenInherit); }
    vexrt::Object* GetEnumerator() { return SequenceSteps<AttributeSequence>::EnumeratorOf(this); }
    bool MoveNext()
    {
        if (m_State == 0)
        {
            if (!m_Member)
                vexrt::RaiseNullReference();
            m_Attributes = m_Member->GetCustomAttributes(vexrt::ClassOf<TAttribute>(), m_Inherit);
            m_Index = 0;
            m_State = 1;
        }
        if (m_State == 1 && uint32_t(m_Index) < m_Attributes->Length())
        {
            vexrt::Object* a = m_Attributes->Elements()[m_Index++];
            m_Current = a && vexrt::IsSubclassOf(a->GetClass(), vexrt::ClassOf<TAttribute>()) ? static_cast<TAttribute>(a) : nullptr;
            return true;
        }
        m_State = -1;
        return false;
    }
    TAttribute Current() const { return m_Current; }
    vexrt::Object* get_Current() { return m_Current; }
    void Reset() { RaiseResetNotSupported(); }
    void Dispose() {}
};

// Equal exactly when the same reference; a hash of null (or a null-reference failure inside
// the value's own hash) is -1.
int32_t ReferenceHash(vexrt::Object* value);

VX_GENERIC_DEFINITION(ReferenceComparerDefinition, "Parvex.Serialization", "ReferenceComparer`1", kSerializerImage, vexrt::TypeAttr::Public)
template <class T>
class ReferenceComparer : public vexrt::EqualityComparer<T>
{
public:
#define VX_MEMBERS_ReferenceComparer(F, S, M, X) X(vexrt::GenericInstanceOf<&ReferenceComparerDefinition, T>)
    VX_CLASS(ReferenceComparer, vexrt::EqualityComparer<T>, "Parvex.Serialization", "ReferenceComparer`1", kSerializerImage, vexrt::TypeAttr::Public)
    static ReferenceComparer* Default()
    {
        if (!s_Default)
            s_Default = vexrt::New<ReferenceComparer>();
        return s_Default;
    }
    bool Equals(T a, T b) override { return a == b; }
    int32_t GetHashCode(T value) override { return ReferenceHash(value); }
    using vexrt::Object::Equals;
    using vexrt::Object::GetHashCode;

private:
    static inline ReferenceComparer* s_Default = nullptr; // static data: the collector sees it
};

// The equality function bodies a type's selection hands out, each made once per T.
template <class T>
struct EqualityFunctions
{
    using Function = vexrt::Func<bool(T, T)>;
    static inline Function* s_Direct = nullptr;
    static inline Function* s_NullSafe = nullptr;
    static inline Function* s_FourFloat = nullptr;

    static bool EquatableDirect(vexrt::Object*, T a, T b)
    {
        if constexpr (vexrt::detail::kIsManagedPointer<T>)
            return vexrt::IEquatableOf<T>::Equals(a, b); // null: null-reference; not equatable: invalid cast
        else
            return vexrt::IEquatableOf<T>::Equals(vexrt::Box(a), b);
    }
    static bool EquatableNullSafe(vexrt::Object* self, T a, T b)
    {
        if constexpr (vexrt::detail::kIsManagedPointer<T>)
        {
            if (a == b)
                return true;
            if (!a)
                return false;
        }
        return EquatableDirect(self, a, b);
    }
    // Componentwise as 32-bit floats: NaN is never equal, +0 equals -0.
    static bool FourFloats(vexrt::Object*, T a, T b)
    {
        if constexpr (requires { a.x, a.y, a.z, a.w; })
            return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
        else
            return false;
    }
};

} // namespace Parvex::Serialization
