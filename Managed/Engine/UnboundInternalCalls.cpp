#include "Managed/Engine/UnboundInternalCalls.h"

namespace
{
// Constant-initialised, so it is empty before any wrapper's dynamic initialisation adds to it.
const UnboundManagedInternalCall* s_Unbound = nullptr;
} // namespace

UnboundManagedInternalCall::UnboundManagedInternalCall(const char* signature_) : signature(signature_), next(s_Unbound) { s_Unbound = this; }

const UnboundManagedInternalCall* GetUnboundManagedInternalCalls() { return s_Unbound; }
