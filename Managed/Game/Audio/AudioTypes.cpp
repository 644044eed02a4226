#include "Managed/Game/Audio/AudioTypes.h"
#include "Managed/Game/GameLiterals.h"

namespace Brellix::Game
{
void MusicFader::Ctor()
{
    MonoBehaviour::Ctor();
    fadeDuration = 1.0f;
    lengthScale = 1.0f;
}

void MusicStarter::Ctor()
{
    MonoBehaviour::Ctor();
    fade = true;
    volume = 1.0f;
    play = true;
}

void MusicReactor::Ctor()
{
    MonoBehaviour::Ctor();
    hysteresis = 0.1f;
}

void PulseTilt::Ctor()
{
    MusicReactor::Ctor();
    rotate = true;
}

void TweenFollower::Ctor()
{
    MusicReactor::Ctor();
    moveDuration = 0.3f;
}

void PulseRotator::Ctor()
{
    MusicReactor::Ctor();
    stepAngle = 180.0f;
    duration = 1.0f;
}

void PulseCurveScaler::Ctor()
{
    MusicReactor::Ctor();
    duration = 0.2f;
}

void LineBandGlow::Ctor()
{
    MonoBehaviour::Ctor();
    tint = Color{1.0f, 1.0f, 1.0f, 0.0f};
    intensityRange = Vector2{0.0f, 1.0f};
    colourProperty = vexrt::NewStringUTF8(kGlowColourProperty);
}
} // namespace Brellix::Game

VX_GAME_TYPES_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
VX_GAME_EVENT_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
VX_GAME_AUDIO_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
