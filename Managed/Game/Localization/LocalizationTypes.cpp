#include "Managed/Game/Localization/LocalizationTypes.h"
#include "Managed/Game/GameLiterals.h"

namespace Brellix::Game
{
void LocalizedText::Ctor()
{
    MonoBehaviour::Ctor();
    path = vexrt::NewStringUTF8(kDefaultTextPath);
}
} // namespace Brellix::Game
