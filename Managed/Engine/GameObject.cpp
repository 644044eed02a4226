#include "Managed/Engine/GameObject.h"

namespace VexalEngine
{
void GameObject::CtorWithComponents(vexrt::String* name, TypeObjectArray* components)
{
    CtorNamed(name);
    // The object exists before a missing list is noticed, and stays.
    if (!components)
        vexrt::RaiseNullReference();
    for (int32_t i = 0; i < int32_t(components->Length()); ++i)
        Internal_AddComponentWithType((*components)[i]);
}
} // namespace VexalEngine

VX_GAME_OBJECT_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
