#include "Managed/Engine/Material.h"
#include "Host/ManagedRuntime/CoreLib/Cloneable.h"

namespace VexalEngine
{
void MaterialPropertyBlock::Finalize()
{
    struct Base
    {
        MaterialPropertyBlock* self;
        ~Base() { self->vexrt::Object::Finalize(); }
    } base{this};
    Dispose();
}

// The zeroed pointer makes a second dispose release nothing.
void MaterialPropertyBlock::Dispose()
{
    if (m_Ptr != nullptr)
    {
        icalls::MaterialPropertyBlock_DestroyImpl(m_Ptr);
        m_Ptr = nullptr;
    }
    vexrt::GC::SuppressFinalize(this);
}
} // namespace VexalEngine
