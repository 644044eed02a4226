#include "Runtime/Misc/Tests/FakeComponents.h"

#define VX_FAKE_COMPONENT_TYPE(klass, base, flags) \
    const RuntimeTypeInfo* Fake##klass::GetTypeStatic() { return &TypeRecords::klass; }
VX_FAKE_COMPONENT_LIST(VX_FAKE_COMPONENT_TYPE)
#undef VX_FAKE_COMPONENT_TYPE

// One registration for the whole list, bases first (the list is in inheritance order).
VX_REGISTER_CLASS_FUNCTION(FakeComponents)
{
#define VX_FAKE_COMPONENT_REGISTRATION(klass, base, flags) \
    RegisterObjectClass(MakeClassRegistration<Fake##klass>(TypeRecords::klass, #klass, CLASS_##klass, flags));
    VX_FAKE_COMPONENT_LIST(VX_FAKE_COMPONENT_REGISTRATION)
#undef VX_FAKE_COMPONENT_REGISTRATION
}
