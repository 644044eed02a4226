#include "Managed/Engine/ValueTypes.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Managed/Engine/BoxedValues.h"

namespace VexalEngine
{
vexrt::String* Color::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})"), r, g, b, a);
}

vexrt::String* Color32::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("RGBA({0}, {1}, {2}, {3})"), int32_t(r), int32_t(g), int32_t(b), int32_t(a));
}

vexrt::String* Bounds::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("Center: {0}, Extents: {1}"), m_Center.ToString(), m_Extents.ToString());
}

bool Color::Equals(vexrt::Object* other) const { return EqualsBoxed(*this, other); }
bool Bounds::Equals(vexrt::Object* other) const { return EqualsBoxed(*this, other); }
} // namespace VexalEngine
