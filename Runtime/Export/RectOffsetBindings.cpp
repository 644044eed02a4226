#include "Runtime/Export/RectOffsetBindings.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/TransferProgramHandlers.h"

namespace
{
using scriptfields::RectOffsetValue;

// The same record the script-field transfer reads and writes through the managed offset.
RectOffsetValue& Self(ScriptingObjectPtr self) { return *RequireNativeHandle<RectOffsetValue>(self); }
} // namespace

namespace RectOffsetBindings
{
void* InternalCreate() { return VX_NEW(RectOffsetValue, kMemDefault); }

void InternalDestroy(void* ptr)
{
    if (ptr)
        VX_DELETE(static_cast<RectOffsetValue*>(ptr), kMemDefault);
}

int32_t get_left(ScriptingObjectPtr self) { return Self(self).left; }
void set_left(ScriptingObjectPtr self, int32_t value) { Self(self).left = value; }
int32_t get_right(ScriptingObjectPtr self) { return Self(self).right; }
void set_right(ScriptingObjectPtr self, int32_t value) { Self(self).right = value; }
int32_t get_top(ScriptingObjectPtr self) { return Self(self).top; }
void set_top(ScriptingObjectPtr self, int32_t value) { Self(self).top = value; }
int32_t get_bottom(ScriptingObjectPtr self) { return Self(self).bottom; }
void set_bottom(ScriptingObjectPtr self, int32_t value) { Self(self).bottom = value; }

// Wraps like the engine's 32-bit adds rather than overflowing into undefined behaviour.
int32_t get_horizontal(ScriptingObjectPtr self)
{
    const RectOffsetValue& r = Self(self);
    return int32_t(uint32_t(r.left) + uint32_t(r.right));
}
int32_t get_vertical(ScriptingObjectPtr self)
{
    const RectOffsetValue& r = Self(self);
    return int32_t(uint32_t(r.top) + uint32_t(r.bottom));
}
} // namespace RectOffsetBindings
