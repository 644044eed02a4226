// The finaliser of a managed object that owns a native record: the record is released, then the
// base finaliser runs, also when the release raises.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace VexalEngine
{
template <class Release>
void FinalizeReleasing(vexrt::Object* self, Release&& release)
{
    struct Base
    {
        vexrt::Object* self;
        ~Base() { self->vexrt::Object::Finalize(); }
    } base{self};
    release();
}
} // namespace VexalEngine
