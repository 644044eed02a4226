// Compiles into the program the serializers and formatters a declared type's collections need:
// generic code exists only for the instances C++ instantiates. VX_SERIALIZABLE runs it for the
// type itself and for every field type it declares.
#pragma once
#include <type_traits>
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include "Host/ManagedRuntime/CoreLib/Guid.h"
#include "Managed/Serializer/Collections/ArrayFormatters.h"
#include "Managed/Serializer/Collections/DictionaryFormatters.h"
#include "Managed/Serializer/Collections/ListFormatters.h"
#include "Managed/Serializer/Collections/PairFormatters.h"
#include "Managed/Serializer/Collections/QueueStackFormatters.h"
#include "Managed/Serializer/Collections/SetFormatters.h"
#include "Managed/Serializer/Core/CompositeSerializer.h"

namespace Parvex::Serialization
{

template <class T>
inline constexpr bool kWrittenAsPrimitive = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, vexrt::String*> ||
                                            std::is_same_v<T, vexrt::Decimal> || std::is_same_v<T, vexrt::Guid>;
// The fourteen element types whose arrays are written as one block.
template <class T>
inline constexpr bool kBulkElement = std::is_arithmetic_v<T> || std::is_same_v<T, vexrt::Decimal> || std::is_same_v<T, vexrt::Guid>;

template <class T>
void CompileSerializer();

namespace collections
{
template <class K, class V>
std::pair<K, V>* DictionaryBase(vexrt::Dictionary<K, V>*);
template <class T>
T* QueueBase(vexrt::Queue<T>*);
template <class T>
T* StackBase(vexrt::Stack<T>*);

// Nothing for other types: a declared type compiles its own code where it is declared.
template <class T>
struct CollectionCode
{
    static void Compile()
    {
        if constexpr (std::is_pointer_v<T>)
        {
            using U = std::remove_pointer_t<T>;
            // Classes derived from the platform's dictionary, queue and stack.
            if constexpr (requires { DictionaryBase(static_cast<U*>(nullptr)); })
            {
                using Base = std::remove_pointer_t<decltype(DictionaryBase(static_cast<U*>(nullptr)))>;
                vexrt::ClassOf<DictionarySubclassFormatter<T, typename Base::first_type, typename Base::second_type>>();
                CollectionCode<vexrt::Dictionary<typename Base::first_type, typename Base::second_type>*>::Compile();
            }
            else if constexpr (requires { QueueBase(static_cast<U*>(nullptr)); })
            {
                using E = std::remove_pointer_t<decltype(QueueBase(static_cast<U*>(nullptr)))>;
                vexrt::ClassOf<FifoQueueFormatter<T, E>>();
                CompileSerializer<E>();
            }
            else if constexpr (requires { StackBase(static_cast<U*>(nullptr)); })
            {
                using E = std::remove_pointer_t<decltype(StackBase(static_cast<U*>(nullptr)))>;
                vexrt::ClassOf<LifoStackFormatter<T, E>>();
                CompileSerializer<E>();
            }
        }
    }
};

template <class E>
struct CollectionCode<vexrt::ArrayOf<E>*>
{
    static void Compile()
    {
        if constexpr (kBulkElement<E>)
            vexrt::ClassOf<BulkPrimitiveArrayFormatter<E>>();
        else
            vexrt::ClassOf<ArrayFormatter<E>>();
        CompileSerializer<E>();
    }
};
template <class E, uint32_t R>
struct CollectionCode<vexrt::MultiArrayOf<E, R>*>
{
    static void Compile()
    {
        vexrt::ClassOf<MultiRankArrayFormatter<vexrt::MultiArrayOf<E, R>*, E>>();
        CompileSerializer<E>();
    }
};
template <class E>
struct CollectionCode<vexrt::List<E>*>
{
    static void Compile()
    {
        vexrt::ClassOf<GrowableListFormatter<E>>();
        CompileSerializer<E>();
    }
};
// Elements of the root type may be stored as plain objects.
template <>
struct CollectionCode<vexrt::Object*>
{
    static void Compile() { vexrt::ClassOf<MemberwiseFormatter<vexrt::Object*>>(); }
};
template <>
struct CollectionCode<vexrt::ArrayList*>
{
    static void Compile()
    {
        vexrt::ClassOf<UntypedListFormatter>();
        CompileSerializer<vexrt::Object*>();
    }
};
template <class K, class V>
struct CollectionCode<vexrt::Dictionary<K, V>*>
{
    static void Compile()
    {
        vexrt::ClassOf<DictionaryFormatter<K, V>>();
        // The comparer entry: declared as the comparer base, stored as the default comparer's class.
        vexrt::ClassOf<CompositeSerializer<vexrt::EqualityComparer<K>*>>();
        vexrt::ClassOf<CompositeSerializer<vexrt::DefaultEqualityComparer<K>*>>();
        vexrt::ClassOf<MemberwiseFormatter<vexrt::DefaultEqualityComparer<K>*>>();
        CompileSerializer<K>();
        CompileSerializer<V>();
    }
};
template <class K1, class K2, class V>
struct CollectionCode<TwoKeyDictionary<K1, K2, V>*>
{
    static void Compile()
    {
        vexrt::ClassOf<TwoKeyDictionaryFormatter<K1, K2, V>>();
        CompileSerializer<K1>();
        CompileSerializer<vexrt::Dictionary<K2, V>*>();
    }
};
template <class T>
struct CollectionCode<vexrt::HashSet<T>*>
{
    static void Compile()
    {
        vexrt::ClassOf<SetFormatter<T>>();
        CompileSerializer<T>();
    }
};
template <class T>
struct CollectionCode<vexrt::Queue<T>*>
{
    static void Compile()
    {
        vexrt::ClassOf<FifoQueueFormatter<vexrt::Queue<T>*, T>>();
        CompileSerializer<T>();
    }
};
template <class T>
struct CollectionCode<vexrt::Stack<T>*>
{
    static void Compile()
    {
        vexrt::ClassOf<LifoStackFormatter<vexrt::Stack<T>*, T>>();
        CompileSerializer<T>();
    }
};
template <class T>
struct CollectionCode<vexrt::Nullable<T>>
{
    static void Compile()
    {
        vexrt::ClassOf<NullableValueFormatter<T>>();
        CompileSerializer<T>();
    }
};
template <class K, class V>
struct CollectionCode<vexrt::KeyValuePair<K, V>>
{
    static void Compile()
    {
        vexrt::ClassOf<KeyValueFormatter<K, V>>();
        CompileSerializer<K>();
        CompileSerializer<V>();
    }
};
} // namespace collections

// The serializer of T, and the formatters of the collections T is or holds.
template <class T>
void CompileSerializer()
{
    if constexpr (!kWrittenAsPrimitive<T>)
    {
        vexrt::ClassOf<CompositeSerializer<T>>();
        collections::CollectionCode<T>::Compile();
    }
}

} // namespace Parvex::Serialization

#define VX_COMPILE_FIELD_SERIALIZER(type, name, flags, ...) ::Parvex::Serialization::CompileSerializer<type>();
// Compiles the serializer and the member-by-member formatter of a class or struct into the program,
// with the code its fields' collections need, and admits the type to the names a save may hold;
// the build registers it at start-up.
#define VX_SERIALIZABLE(Type) \
    VX_REGISTER_AT_START(Serializable_##Type) \
    { \
        using Declared = std::conditional_t<std::is_base_of_v<::vexrt::Object, Type>, Type*, Type>; \
        ::Parvex::Serialization::CompileSerializer<Declared>(); \
        ::vexrt::ClassOf<::Parvex::Serialization::MemberwiseFormatter<Declared>>(); \
        VX_MEMBERS_##Type(VX_COMPILE_FIELD_SERIALIZER, VX_EMIT_NOTHING, VX_EMIT_NOTHING, VX_EMIT_NOTHING)::Parvex::Serialization::SerializableTypes::Register(::vexrt::ClassOf<Declared>()); \
    }
