// The core library's member bags: the named values a value of the object-serialization protocol
// adds to describe itself (ICustomSerializable), and rebuilds itself from through its bag
// constructor.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Serialization.h"

namespace vexrt
{

VX_EXCEPTION_CLASS(SerializationException, SystemException, "System.Runtime.Serialization")

#define VX_MEMBERS_SerializationEntry(F, S, M, X) \
    F(String*, m_name, FieldAttr::Private) \
    F(Object*, m_value, FieldAttr::Private) \
    F(void*, m_type, FieldAttr::Private)
// One named value of a member bag, with the type it was added as.
struct SerializationEntry
{
    VX_STRUCT(SerializationEntry, "System.Runtime.Serialization", "SerializationEntry", "mscorlib.dll", TypeAttr::Public)
    String* get_Name() const { return m_name; }
    Object* get_Value() const { return m_value; }
    Class* get_ObjectType() const { return static_cast<Class*>(m_type); }
};

#define VX_MEMBERS_MemberBag(F, S, M, X) \
    F(void*, m_type, FieldAttr::Private) \
    F(FormatterConverter*, m_converter, FieldAttr::Private) \
    F(ArrayOf<SerializationEntry>*, m_entries, FieldAttr::Private) \
    F(int32_t, m_count, FieldAttr::Private)
// The named values a value that stores itself adds, in the order they were added.
class MemberBag : public Object
{
    VX_CLASS(MemberBag, Object, "System.Runtime.Serialization", "MemberBag", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed)
    // Null type or converter: ArgumentNullException.
    static MemberBag* Create(Class* type, FormatterConverter* converter);
    Class* get_ObjectType() const { return static_cast<Class*>(m_type); }
    int32_t get_MemberCount() const { return m_count; }
    const SerializationEntry& EntryAt(int32_t index) const { return m_entries->Elements()[index]; }
    // A name already held: SerializationException; a null name: ArgumentNullException.
    void AddValue(String* name, Object* value);
    void AddValue(const char* name, Object* value) { AddValue(NewStringUTF8(name), value); }
    // The value converted to the type when it is not one already; a missing name: SerializationException.
    Object* GetValue(String* name, Class* type);
    Object* GetValue(const char* name, Class* type) { return GetValue(NewStringUTF8(name), type); }
    bool Contains(String* name) const { return Find(name) >= 0; }

private:
    int32_t Find(const String* name) const;
};

// A value that stores itself as named values, and is rebuilt by a constructor taking
// (MemberBag, StreamingContext), its bag constructor.
struct ICustomSerializableTable
{
    void (*AddMembersToBag)(Object* self, MemberBag* bag, StreamingContext context);
};
#define VX_MEMBERS_ICustomSerializable(F, S, M, X) \
    M("AddMembersToBag", &ICustomSerializable::AddMembersToBag, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct ICustomSerializable
{
    using VTable = ICustomSerializableTable;
    VX_INTERFACE(ICustomSerializable, "System.Runtime.Serialization", "ICustomSerializable", "mscorlib.dll")
    static void AddMembersToBag(Object* self, MemberBag* bag, StreamingContext context) { TableOf(self)->AddMembersToBag(self, bag, context); }
    template <class T>
    static constexpr VTable kTableFor = {[](Object* o, MemberBag* b, StreamingContext c) { static_cast<T*>(o)->AddMembersToBag(b, c); }};
    // The instance constructor of exactly (MemberBag, StreamingContext) that the type or its
    // nearest base below the root declares; null when there is none.
    static const MethodInfo* FindBagConstructor(Class* type);
};

} // namespace vexrt
