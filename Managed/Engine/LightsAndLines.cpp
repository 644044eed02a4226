#include "Managed/Engine/LightsAndLines.h"

namespace VexalEngine
{
void Gradient::Finalize()
{
    struct Base
    {
        Gradient* self;
        ~Base() { self->vexrt::Object::Finalize(); }
    } base{this};
    // A gradient whose engine side was never made has nothing to release.
    if (m_Ptr != nullptr)
        icalls::Gradient_Cleanup(this);
}

bool Gradient::Equals(vexrt::Object* other)
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    if (other->GetClass() != GetClass())
        return false;
    return Equals(static_cast<Gradient*>(other));
}

bool Gradient::Equals(Gradient* other)
{
    if (other == nullptr)
        return false;
    if (other == this || other->m_Ptr == m_Ptr)
        return true;
    return icalls::Gradient_Internal_Equals(this, other->m_Ptr) != 0;
}

int32_t Gradient::GetHashCode()
{
    const uint64_t address = reinterpret_cast<uintptr_t>(m_Ptr);
    return int32_t(uint32_t(address) ^ uint32_t(address >> 32));
}
} // namespace VexalEngine
