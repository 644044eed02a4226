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

namespace Brellix::Game
{
void GameAudio::PlaySound(vexrt::String* name)
{
    if (!effectSources)
        vexrt::RaiseNullReference();
    for (int32_t i = 0; i < effectSources->get_Count(); ++i)
    {
        AudioSource* source = effectSources->get_Item(i);
        if (!VexalEngine::Object::op_Implicit(source))
            vexrt::RaiseNullReference();
        auto* owner = static_cast<VexalEngine::Object*>(source->get_gameObject());
        if (vexrt::String::Equals(owner->get_name(), name))
            source->PlayOneShot(source->get_clip(), 1.0f);
    }
}
} // namespace Brellix::Game
