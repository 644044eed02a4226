#include "Managed/Serializer/Binary/NodeInfo.h"

namespace Parvex::Serialization
{
using namespace vexrt;

NodeInfo::NodeInfo(String* name, int32_t id, Class* type, bool isArray)
    : Name(name), Id(id), TypeObject(TypeObjectOf(type)), IsArray(isArray), IsEmpty(false)
{
}

const NodeInfo& NodeInfo::Empty()
{
    static const NodeInfo empty = [] {
        NodeInfo n{nullptr, -1, nullptr, false};
        n.IsEmpty = true;
        return n;
    }();
    return empty;
}

Class* NodeInfo::Type() const { return ClassFromTypeObject(TypeObject); }

bool NodeInfo::operator==(const NodeInfo& o) const
{
    return String::Equals(Name, o.Name) && Id == o.Id && TypeObject == o.TypeObject && IsArray == o.IsArray && IsEmpty == o.IsEmpty;
}

bool NodeInfo::Equals(Object* boxed) const
{
    if (!boxed || boxed->GetClass() != ClassOf<NodeInfo>())
        return false;
    return *this == UnboxAs<NodeInfo>(boxed);
}

int32_t NodeInfo::GetHashCode() const
{
    if (IsEmpty)
        return 0;
    constexpr uint32_t kPrime = 16777619u;
    uint32_t h = Name ? (uint32_t(const_cast<String*>(Name)->GetHashCode()) * kPrime) ^ 0x811C9DC5u : 0xA0575E36u;
    h ^= uint32_t(Id) * kPrime;
    h ^= TypeObject ? uint32_t(TypeObject->GetHashCode()) * kPrime : 0x8F08C01Du;
    h ^= IsArray ? 0xDEFB4654u : 0xE309DBC6u;
    h ^= IsEmpty ? 0xFAF7ED12u : 0xBBA80461u;
    return int32_t(h);
}

RegisterFormatterAttribute* RegisterFormatterAttribute::Create(Class* formatterType, int32_t priority)
{
    auto* a = New<RegisterFormatterAttribute>();
    a->FormatterType = TypeObjectOf(formatterType);
    a->Priority = priority;
    return a;
}

RegisterFormatterLocator* RegisterFormatterLocator::Create(Class* locatorType, int32_t priority)
{
    auto* a = New<RegisterFormatterLocator>();
    a->FormatterLocatorType = TypeObjectOf(locatorType);
    a->Priority = priority;
    return a;
}

RegisterKeyPathProviderAttribute* RegisterKeyPathProviderAttribute::Create(Class* providerType)
{
    auto* a = New<RegisterKeyPathProviderAttribute>();
    a->ProviderType = TypeObjectOf(providerType);
    return a;
}

SingleValueAttribute* SingleValueAttribute::Create(Object* value)
{
    auto* a = New<SingleValueAttribute>();
    a->Value = value;
    return a;
}

} // namespace Parvex::Serialization
