// Wrappers of internal calls whose native side no engine subsystem registers yet. They bind by
// name at their first call like any wrapper (the C++ type is checked then) and raise
// MissingMethodException until a native is registered; the start-up check of the registered
// list does not expect them. A subsystem that adds the native turns its wrapper into a
// VX_MANAGED_ICALL.
#pragma once
#include "Host/ManagedRuntime/InternalCalls.h"

#define VX_UNBOUND_MANAGED_ICALL(slot, signature, FunctionType) inline vexrt::InternalCall<FunctionType> slot{signature}
