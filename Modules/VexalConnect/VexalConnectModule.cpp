#include "Runtime/Misc/ModuleRegistry.h"

namespace
{
const ModuleSpec kVexalConnectModuleSpec{};
} // namespace

VX_REGISTER_MODULE(VexalConnect)
{
    // The session service is the analytics module's to make and destroy, around its core.
    RegisterModule(
        registry, &kVexalConnectModuleSpec, [] {}, [] {}, [] {});
}
