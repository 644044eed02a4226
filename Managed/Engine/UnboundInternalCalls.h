// Wrappers of internal calls whose native side no engine subsystem registers yet. They bind by
// name at their first call like any wrapper (the C++ type is checked then) and raise
// MissingMethodException until a native is registered; the start-up check of the registered
// list does not expect them, but each is listed, so a check of one class's wrappers can see
// which are still unbound. A subsystem that adds the native turns its wrapper into a
// VX_MANAGED_ICALL.
#pragma once
#include "Host/ManagedRuntime/InternalCalls.h"

struct UnboundManagedInternalCall
{
    explicit UnboundManagedInternalCall(const char* signature);
    const char* signature;
    const UnboundManagedInternalCall* next;
};
// Every unbound wrapper of the libraries linked, in no particular order.
const UnboundManagedInternalCall* GetUnboundManagedInternalCalls();

#define VX_UNBOUND_MANAGED_ICALL(slot, signature, FunctionType) \
    inline vexrt::InternalCall<FunctionType> slot{signature}; \
    inline UnboundManagedInternalCall slot##_Unbound { signature }
