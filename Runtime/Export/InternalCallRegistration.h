#pragma once
// Registration of every internal call under its managed name, the managed wrappers' declared
// bindings, and the check that the two sides agree on names and C++ types.
#include <cstddef>
#include <typeinfo>
#include "Host/ManagedRuntime/InternalCalls.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

// One generated row of the internal-call list.
struct InternalCallEntry
{
    const char* name; // "Namespace.Class::Method", nested classes joined by "/"
    const void* function;
    const std::type_info* signature;
    void (*registration)(); // its one registration routine
};

// The generated list, in registration order.
const InternalCallEntry* GetInternalCallEntries();
size_t GetInternalCallCount();

// Runs each row's registration routine once, in list order: hooks first, then the runtime's table.
void RegisterInternalCallList();
// RegisterInternalCallList; call before the scripting runtime starts. It then checks the managed wrappers' declarations
// against the list and logs every disagreement.
void RegisterAllInternalCalls();

// A managed wrapper's binding as managed code declares it: the signature string it binds by
// and the C++ type it calls through. Declared with VX_MANAGED_ICALL at namespace scope.
struct ManagedInternalCallDeclaration
{
    const char* signature;
    const std::type_info* type;
    const ManagedInternalCallDeclaration* next;
};

class ManagedInternalCallRegistrar
{
public:
    ManagedInternalCallRegistrar(const char* signature, const std::type_info& type);

private:
    ManagedInternalCallDeclaration m_Declaration;
};

// Every declaration linked so far (static initialisation links them all before main).
const ManagedInternalCallDeclaration* GetManagedInternalCallDeclarations();

// slot: the wrapper's cached binding; signature: "Namespace.Class::Method(Param.Types)".
#define VX_MANAGED_ICALL(slot, signature, FunctionType) \
    inline vexrt::InternalCall<FunctionType> slot{signature}; \
    inline ManagedInternalCallRegistrar slot##_Declaration{signature, typeid(FunctionType)}

// Checks the list (well-formed names, class order, no name or function twice) and every
// declaration (registered, same C++ type). Appends one message per problem; answers their count.
size_t CheckInternalCalls(const InternalCallEntry* entries, size_t count, const ManagedInternalCallDeclaration* declarations,
                          dynamic_array<core::string>& problems);
