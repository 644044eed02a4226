#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/GameLiterals.h"

namespace Brellix::Game
{
void SpectrumBars::Ctor()
{
    MonoBehaviour::Ctor();
    maxHeight = 25.0f;
    heightScale = 50.0f;
    fallSpeed = 10.0f;
    bandPortion = 0.5f;
    samples = FloatArray::New(kBinCount);
    spectrum = FloatArray::New(kBinCount);
    barCount = 64;
}

void PauseManager::Ctor()
{
    MonoBehaviour::Ctor();
    musicFadeIn = 1.0f;
    slideX = -175.0f;
    savedDisplays = BoolArray::New(kDisplayCount);
}

void PressAnyKeyLoader::Ctor()
{
    MonoBehaviour::Ctor();
    sceneName = vexrt::NewStringUTF8(kTouchVariantScene);
}
} // namespace Brellix::Game
