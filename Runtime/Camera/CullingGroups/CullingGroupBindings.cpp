#include "Runtime/Camera/CullingGroups/CullingGroupBindings.h"
#include "Runtime/Camera/CullingGroups/CullingGroup.h"

namespace CullingGroupBindings
{
void DisposeInternal(ScriptingObjectPtr self) { DisposeCullingGroup(RequireNativeHandle<CullingGroup>(self)); }

void FinalizerFailure(ScriptingObjectPtr self) { DisposeCullingGroupFromFinalizer(RequireNativeHandle<CullingGroup>(self)); }
} // namespace CullingGroupBindings
