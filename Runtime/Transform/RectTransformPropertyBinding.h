#pragma once
// Lets animation curves drive a rect transform's layout values: eleven float
// properties found by the hash of their names, written through the rect transform's
// own setters.
#include <cstdint>
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Slot.h"

namespace UI
{
class RectTransform;
}
class Object;

// The animation module's side; null until it installs itself.
class IRectTransformAnimation
{
public:
    virtual ~IRectTransformAnimation() = default;
    virtual void RegisterBinding(const void* type, class RectTransformPropertyBinding* binding, int32_t boundTypeIndex) = 0;
};
extern Slot<IRectTransformAnimation> gRectTransformAnimation;

class RectTransformPropertyBinding
{
public:
    virtual ~RectTransformPropertyBinding() = default;
    virtual float GetFloatValue(Object& target, uint32_t attribute);
    virtual void SetFloatValue(Object& target, uint32_t attribute, float value);
    virtual void SetPPtrValue(Object&, uint32_t, int32_t) {}
    virtual int32_t GetPPtrValue(Object&, uint32_t) { return 0; }
    virtual bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& out);
    virtual int BindValue(uint32_t attribute) const;
    virtual core::string SerializedPropertyPathToCurveAttribute(const char*) { return core::string(kMemString); }
    virtual core::string CurveAttributeToSerializedPath(uint32_t) { return core::string(kMemString); }

    GenericPropertyBindingT<16>& GetTable() { return *m_Table; }

    static void RegisterProperties();
    static void UnregisterProperties();
    static RectTransformPropertyBinding* GetInstance();

private:
    GenericPropertyBindingT<16>* m_Table = nullptr;
};
