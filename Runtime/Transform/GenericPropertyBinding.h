#pragma once
// A fixed table of named float properties of one component class, read and written through
// plain functions, so that animation curves can drive them without reflection.
#include <cstddef>
#include <cstdint>

class Object;

// A found property: the hash of its name, its flag byte and whether the curve animates
// object references (which never bind here).
struct GenericBinding
{
    uint32_t attribute = 0;
    uint8_t flags = 0;
    bool isObjectReference = false;
};

// A property bound to one object: what the animation system keeps per animated value.
struct BoundValue
{
    Object* target = nullptr;
    int32_t index = -1;
};

template <size_t N>
class GenericPropertyBindingT
{
public:
    typedef float Getter(Object& target);
    typedef void Setter(Object& target, float value);
    struct Property
    {
        uint32_t nameHash;
        Getter* getter;
        Setter* setter;
        int32_t valueType;
        uint8_t flags;
    };
    // What BindValue answers for a name it does not hold.
    static constexpr int32_t kNoValueType = 0;

    // False, with an error, once the table is full.
    bool Register(const char* name, Getter* getter, Setter* setter, int32_t valueType, uint8_t flags);
    int Find(uint32_t hash) const;

    float GetFloatValue(const BoundValue& bound) const;
    void SetFloatValue(const BoundValue& bound, float value) const;
    void SetPPtrValue(const BoundValue&, int32_t) const {}
    int32_t GetPPtrValue(const BoundValue&) const { return 0; }
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& out) const;
    // The property's value type with `out` naming it on `target`; kNoValueType when the
    // attribute is unknown or animates object references.
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundValue& out) const;

    size_t GetCount() const { return m_Count; }
    const Property& Get(size_t i) const { return m_Properties[i]; }

private:
    Property m_Properties[N];
    size_t m_Count = 0;
};
