#include "Managed/Packages/UI/Core/ObjectPool.h"
#include "Managed/Engine/Debug.h"

namespace VexalEngine::UI
{
void LogPoolReleaseError()
{
    Debug::LogError(vexrt::NewStringUTF8("Internal error. Trying to release an object that is already released to the pool."));
}
} // namespace VexalEngine::UI

VX_OBJECT_POOL_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
