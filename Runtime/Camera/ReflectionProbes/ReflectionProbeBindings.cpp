#include "Runtime/Camera/ReflectionProbes/ReflectionProbeBindings.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"

namespace ReflectionProbeBindings
{
ScriptingBool BuiltinUpdate()
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    return probes != nullptr && probes->Update() ? 1 : 0;
}
} // namespace ReflectionProbeBindings
