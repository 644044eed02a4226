#pragma once
// The identity of one animated curve, its resolution against one target, and a fixed table of
// named float properties of one component class read and written through plain functions,
// so that animation curves can drive them without reflection.
#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Interfaces/IAnimationBinding.h"
#include "Runtime/Serialize/SerializeTypes.h"

class Object;

// Which value of which object one curve animates, as a clip stores it.
struct GenericBinding
{
    uint32_t path = 0;      // hash of the transform path below the animated root; 0 is the root
    uint32_t attribute = 0; // hash of the property name, a transform channel or a binding's own word
    PPtr<Object> script;    // the script asset, for curves on script fields
    int32_t typeID = -1;    // persistent class ID of the animated component
    uint8_t customType = 0; // 0 the generic road, 8 animator attributes, else a registered binding
    uint8_t isPPtrCurve = 0;
    uint8_t isIntCurve = 0; // not stored: decided when the binding is made
    DECLARE_SERIALIZE(GenericBinding)
};
static_assert(sizeof(GenericBinding) == 20);

// A binding resolved against one target.
struct BoundCurve
{
    void* targetPtr = nullptr; // the value's address, or a word the custom binding owns
    int32_t bindType = 0;      // the value's kind, or the custom binding's index
    IAnimationBinding* customBinding = nullptr;
    Object* targetObject = nullptr;
};

// The word a custom binding keeps in `targetPtr`.
inline uint32_t BoundWord(const BoundCurve& bound) { return uint32_t(reinterpret_cast<uintptr_t>(bound.targetPtr)); }
inline void SetBoundWord(BoundCurve& bound, uint32_t word) { bound.targetPtr = reinterpret_cast<void*>(uintptr_t(word)); }

template <size_t N>
class GenericPropertyBindingT : public IAnimationBinding
{
public:
    typedef float Getter(Object& target);
    typedef void Setter(Object& target, float value);
    struct Property
    {
        uint32_t nameHash;
        Getter* getter;
        Setter* setter;
        const RuntimeTypeInfo* valueType;
        bool isIntCurve;
    };

    GenericPropertyBindingT() { m_FloatSetters = m_Setters; }
    // The published setter table points into this object.
    GenericPropertyBindingT(const GenericPropertyBindingT&) = delete;
    GenericPropertyBindingT& operator=(const GenericPropertyBindingT&) = delete;

    // False, with an error, once the table is full.
    bool Register(const char* name, Getter* getter, Setter* setter, const RuntimeTypeInfo* valueType, bool isIntCurve);
    int Find(uint32_t hash) const;

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    // The property's value type with the property's index as the bound word; null when the
    // attribute is unknown or animates object references.
    const RuntimeTypeInfo* BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;

    size_t GetCount() const { return m_Count; }
    const Property& Get(size_t i) const { return m_Properties[i]; }

private:
    Property m_Properties[N];
    Setter* m_Setters[N] = {};
    size_t m_Count = 0;
};
