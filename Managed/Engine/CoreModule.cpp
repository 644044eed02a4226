// The core module's start-up: its managed classes are kept in the link by the library's generated
// registration, which includes every header that declares one.
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

// The main engine assembly declares no classes of its own: a class looked up through it is found
// in the module assemblies listed after it, so it only has to exist.
VX_REGISTER_AT_START(EngineAssembly) { vexrt::GetOrCreateImage("VexalEngine.dll"); }
