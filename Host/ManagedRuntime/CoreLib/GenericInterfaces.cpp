#include "Host/ManagedRuntime/CoreLib/GenericInterfaces.h"

namespace vexrt
{
namespace
{
template <class T>
int32_t CompareValue(Object* self, Object* other)
{
    if (!other)
        return 1; // every value follows null
    if (other->GetClass() != self->GetClass())
        Raise<ArgumentException>("Object must be of the same type as the value it is compared with.");
    const T a = ReceiverValue<T>(self), b = ReceiverValue<T>(other);
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <class T>
void AddTo(Class* c)
{
    static constexpr IComparableTable comparable = {&CompareValue<T>};
    ClassBuilder b(c);
    b.AddInterface(ClassOf<IComparable>(), &comparable);
    b.AddInterface(ClassOf<IComparableOf<T>>(), &IComparableOf<T>::template kTableFor<T>);
    b.AddInterface(ClassOf<IEquatableOf<T>>(), &IEquatableOf<T>::template kTableFor<T>);
}

int32_t CompareStrings(Object* self, Object* other)
{
    if (other && other->GetClass() != ClassOf<String>())
        Raise<ArgumentException>("Object must be of type String.");
    return String::Compare(static_cast<String*>(self), static_cast<String*>(other));
}
constexpr IComparableTable kStringComparable = {&CompareStrings};
constexpr IComparableOf<String*>::VTable kStringComparableOf = {
    [](Object* self, String* other) -> int32_t { return String::Compare(static_cast<String*>(self), other); }};
constexpr IEquatableOf<String*>::VTable kStringEquatable = {
    [](Object* self, String* other) -> bool { return String::Equals(static_cast<String*>(self), other); }};
} // namespace

void AddValueInterfaces()
{
    AddTo<bool>(ClassOf<bool>());
    AddTo<char16_t>(ClassOf<char16_t>());
    AddTo<int8_t>(ClassOf<int8_t>());
    AddTo<uint8_t>(ClassOf<uint8_t>());
    AddTo<int16_t>(ClassOf<int16_t>());
    AddTo<uint16_t>(ClassOf<uint16_t>());
    AddTo<int32_t>(ClassOf<int32_t>());
    AddTo<uint32_t>(ClassOf<uint32_t>());
    AddTo<int64_t>(ClassOf<int64_t>());
    AddTo<uint64_t>(ClassOf<uint64_t>());
    AddTo<float>(ClassOf<float>());
    AddTo<double>(ClassOf<double>());
    ClassBuilder s(ClassOf<String>());
    s.AddInterface(ClassOf<IComparable>(), &kStringComparable);
    s.AddInterface(ClassOf<IComparableOf<String*>>(), &kStringComparableOf);
    s.AddInterface(ClassOf<IEquatableOf<String*>>(), &kStringEquatable);
}

} // namespace vexrt
