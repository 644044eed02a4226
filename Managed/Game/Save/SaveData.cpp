#include "Managed/Game/Save/SaveData.h"

namespace Brellix::Game
{
void SettingsData::Ctor()
{
    bindings = vexrt::EmptyString();
    volume1 = 1.0f;
    volume2 = 1.0f;
    volume3 = 1.0f;
    language = -1;
}
} // namespace Brellix::Game
