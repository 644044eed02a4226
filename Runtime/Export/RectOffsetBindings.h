#pragma once
// Native halves of the rectangle-offset internal calls: four spacing values in a record that the
// managed offset points at (its first field), created and freed by the managed side.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace RectOffsetBindings
{
void* InternalCreate();
VX_INTERNAL_CALL("VexalEngine.RectOffset::InternalCreate", InternalCreate);
void InternalDestroy(void* ptr);
VX_INTERNAL_CALL("VexalEngine.RectOffset::InternalDestroy", InternalDestroy);
int32_t get_left(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RectOffset::get_left", get_left);
void set_left(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.RectOffset::set_left", set_left);
int32_t get_right(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RectOffset::get_right", get_right);
void set_right(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.RectOffset::set_right", set_right);
int32_t get_top(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RectOffset::get_top", get_top);
void set_top(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.RectOffset::set_top", set_top);
int32_t get_bottom(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RectOffset::get_bottom", get_bottom);
void set_bottom(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.RectOffset::set_bottom", set_bottom);
int32_t get_horizontal(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RectOffset::get_horizontal", get_horizontal);
int32_t get_vertical(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RectOffset::get_vertical", get_vertical);
} // namespace RectOffsetBindings
