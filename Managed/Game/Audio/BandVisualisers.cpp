#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Renderer.h"
#include "Managed/Engine/Time.h"
#include "Managed/Game/Audio/AudioTypes.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Menus/MenuTypes.h"

namespace Brellix::Game
{
using VexalEngine::Mathf;

namespace
{
void SetHeight(Component* bar, float height)
{
    Transform* own = TransformOf(bar);
    const Vector3 scale = own->get_localScale();
    own->set_localScale(Vector3{scale.x, height, scale.z});
}
} // namespace

void BandBar::Start() { material = Alive(GetComponent<VexalEngine::Renderer>())->get_material(); }

void BandBar::Update()
{
    SpectrumBands* bands = Alive(spectrum);
    const float stretch = ElementOf(useBuffer ? bands->bandBuffer : bands->freqBand, band);
    const float grey = ElementOf(useBuffer ? bands->audioBandBuffer : bands->audioBand, band);
    SetHeight(this, stretch * scaleMultiplier + startScale);
    Alive(material)->SetColor(GameText(kSecondColourProperty), Color{grey, grey, grey, 1.0f});
}

void LineBandGlow::Update()
{
    SpectrumBands* bands = Alive(spectrum);
    const float value = ElementOf(useBuffer ? bands->audioBandBuffer : bands->audioBand, band);
    const float low = Alive(PauseManager::Instance)->timerRunning ? intensityRange.x : 0.0f;
    const float level = Mathf::Lerp(low, intensityRange.y, value);
    const Color target = tint * Color{level, level, level, 1.0f} * intensity;
    VexalEngine::Material* material = Alive(line)->get_material();
    material->SetColor(colourProperty, Color::Lerp(material->GetColor(colourProperty), target, VexalEngine::Time::get_deltaTime() * colourLerpSpeed));
}

void ClampedBandBar::Update()
{
    SpectrumBands* bands = Alive(spectrum);
    if (useBuffer)
        SetHeight(this, Mathf::Clamp(ElementOf(bands->bandBuffer, band) * scaleMultiplier, 0.0f, maxStretch) + startScale);
    else
        SetHeight(this, ElementOf(bands->freqBand, band) * scaleMultiplier + startScale);
}
} // namespace Brellix::Game
