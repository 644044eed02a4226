#pragma once
// Native halves of the rectangle-offset internal calls: four spacing values in a record that the
// managed offset points at (its first field), created and freed by the managed side.
#include <cstdint>
#include "Runtime/Export/BindingHelpers.h"

namespace RectOffsetBindings
{
void* InternalCreate();
void InternalDestroy(void* ptr);
int32_t get_left(ScriptingObjectPtr self);
void set_left(ScriptingObjectPtr self, int32_t value);
int32_t get_right(ScriptingObjectPtr self);
void set_right(ScriptingObjectPtr self, int32_t value);
int32_t get_top(ScriptingObjectPtr self);
void set_top(ScriptingObjectPtr self, int32_t value);
int32_t get_bottom(ScriptingObjectPtr self);
void set_bottom(ScriptingObjectPtr self, int32_t value);
int32_t get_horizontal(ScriptingObjectPtr self);
int32_t get_vertical(ScriptingObjectPtr self);
} // namespace RectOffsetBindings
