#include "Managed/Engine/Screen.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace VexalEngine
{
vexrt::String* Resolution::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("{0} x {1} @ {2}Hz"), m_Width, m_Height, m_RefreshRate);
}
} // namespace VexalEngine
