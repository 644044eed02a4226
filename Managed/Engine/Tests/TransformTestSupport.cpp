#include "Managed/Engine/Tests/TransformTestSupport.h"
#include <cstring>
#include <mutex>
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Transform/Transform.h"

namespace managedtests
{
void StartEngineForTransforms()
{
    static std::once_flag once;
    std::call_once(once, [] {
        StartEngineForGameObjects();
        Transform::InstallGameObjectHierarchy();
        const InternalCallEntry* entries = GetInternalCallEntries();
        for (size_t i = 0; i < GetInternalCallCount(); ++i)
            for (const char* prefix : {"VexalEngine.Transform::", "VexalEngine.RectTransform::", "VexalEngine.Time::", "VexalEngine.Quaternion::"})
                if (std::strncmp(entries[i].name, prefix, std::strlen(prefix)) == 0)
                    vexrt::RegisterInternalCall(entries[i].name, entries[i].function, *entries[i].signature);
    });
}
} // namespace managedtests
