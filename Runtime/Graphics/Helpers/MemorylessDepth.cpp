#include "Runtime/Graphics/Helpers/MemorylessDepth.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
RuntimeInitCleanupNode s_SwitchNode;
bool* s_Switch = nullptr;

int32_t Mode()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetFramebufferDepthMemorylessMode() : PlayerSettings::kMemorylessNever;
}

void ResetOnSceneUnload(int32_t) { SetMemorylessDepthSwitch(true); }

void CreateSwitch(void*)
{
    s_Switch = static_cast<bool*>(VX_MALLOC_ALIGNED(kMemDefault, sizeof(bool), 16));
    *s_Switch = true;
    GlobalCallbacks::Get().sceneUnloaded.Register(&ResetOnSceneUnload);
}

void DestroySwitch(void*)
{
    GlobalCallbacks::Get().sceneUnloaded.Unregister(&ResetOnSceneUnload);
    VX_FREE(kMemDefault, s_Switch);
    s_Switch = nullptr;
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_SwitchNode, &CreateSwitch, &DestroySwitch, 0, nullptr);

bool GetMemorylessDepthSwitch() { return s_Switch != nullptr && *s_Switch; }

void SetMemorylessDepthSwitch(bool value)
{
    if (s_Switch != nullptr)
        *s_Switch = value;
}

bool IsMemorylessFramebufferDepthForced() { return Mode() == PlayerSettings::kMemorylessAlways; }

bool UseMemorylessFramebufferDepth()
{
    const int32_t mode = Mode();
    return mode == PlayerSettings::kMemorylessAlways || (mode == PlayerSettings::kMemorylessAutomatic && GetMemorylessDepthSwitch());
}
