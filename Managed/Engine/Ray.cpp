#include "Managed/Engine/Ray.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace VexalEngine
{
vexrt::String* Ray::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("Origin: {0}, Dir: {1}"), m_Origin.ToString(), m_Direction.ToString());
}
} // namespace VexalEngine
