#include "Runtime/Graphics/Quality/QualitySettingsBindings.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace QualitySettingsBindings
{
void set_vSyncCount(int32_t value) { GetQualitySettings().SetVSyncCount(value); }
int32_t get_activeColorSpace() { return GetPlayerSettings().GetActiveColorSpace(); }
} // namespace QualitySettingsBindings
