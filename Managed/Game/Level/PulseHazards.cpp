#include "Managed/Engine/Graphics.h"
#include "Managed/Engine/Time.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Level/LevelTypes.h"
#include "Managed/Packages/Tween/TweenKit.h"

namespace Brellix::Game
{
using Tweening::TweenCallback;
using Tweening::TweenKit;

namespace
{
Transform* TransformOfObject(GameObject* object) { return static_cast<Transform*>(Alive(object)->get_transform()); }
VexalEngine::Material* BarMaterial(GameObject* bar) { return Alive(Alive(bar)->GetComponent<LineRenderer>())->get_material(); }
Color WithAlpha(Color colour, float alpha) { return Color{colour.r, colour.g, colour.b, alpha}; }
} // namespace

void SourceRewind::Done()
{
    Alive(source)->Stop();
    source->set_time(0.0f);
}

void PulseBarRow::OnStart()
{
    bars = GameObjectArray::New(barCount);
    barTweens = TweenArray::New(barCount);
    Transform* own = TransformOf(this);
    const float width = rowWidth / float(barCount);
    float offset = 0.0f;
    for (int32_t i = 0; i < barCount; ++i)
    {
        auto* bar = static_cast<GameObject*>(VexalEngine::Object::Instantiate(Alive(static_cast<VexalEngine::Object*>(barPrefab)),
                                                                              own->get_position() + Vector3{offset, 0.0f, 0.0f}, own->get_rotation(), own));
        TransformOfObject(bar)->set_localScale(Vector3{width, barHeight, 1.0f});
        bars->Elements()[i] = bar;
        offset += width;
    }
}

void PulseBarRow::OnPulseStart()
{
    const int32_t count = int32_t(NotNull(bars)->Length());
    if (nextBar >= count)
        return;
    auto bar = ElementOf(bars, nextBar);
    vexrt::String* property = GameText(kGlowColourProperty);
    VexalEngine::Material* material = BarMaterial(bar);
    const Color colour = material->GetColor(property);
    Alive(bar->GetComponent<Collider2D>())->set_enabled(false);
    Transform* moved = TransformOfObject(bar);
    Tweening::Sequence* sinking = TweenKit::NewSequence();
    sinking->Append(TweenKit::MoveYTo(moved, moved->get_position().y - 1.0f, 1.0f));
    sinking->Append(TweenKit::ColorTo(material, property, WithAlpha(colour, 0.0f), 1.0f));
    ElementOf(barTweens, nextBar) = sinking->Play();
    if (nextBar < count - 1)
        ++nextBar;
}

void PulseBarRow::RestoreLastBar()
{
    auto bar = ElementOf(bars, nextBar);
    Alive(bar)->SetActive(true);
    vexrt::String* property = GameText(kGlowColourProperty);
    VexalEngine::Material* material = BarMaterial(bar);
    const Color colour = material->GetColor(property);
    auto* restore = vexrt::New<BarRestore>();
    restore->barCollider = bar->GetComponent<Collider2D>();
    Tweening::Sequence* rising = TweenKit::NewSequence();
    // Back up to the row, where every bar stands before it sinks (world y 0 is only that of a
    // row on the ground).
    rising->Append(TweenKit::MoveYTo(TransformOfObject(bar), TransformOf(this)->get_position().y, 1.0f)->Play());
    rising->Append(TweenKit::ColorTo(material, property, WithAlpha(colour, 1.0f), 1.0f)->Play()->OnComplete(TweenCallback::Bind<&BarRestore::Done>(restore)));
    ElementOf(barTweens, nextBar) = rising;
    if (nextBar > 0)
        --nextBar;
}

namespace
{
void FadeAndRewind(AudioSource* source)
{
    auto* rewind = vexrt::New<SourceRewind>();
    rewind->source = Alive(source);
    FadeVolume(source, 0.0f, 1.0f)->OnComplete(TweenCallback::Bind<&SourceRewind::Done>(rewind));
}
} // namespace

void PulseBarRow::ResetRow()
{
    vexrt::String* property = GameText(kGlowColourProperty);
    for (uint32_t i = 0; i < NotNull(bars)->Length(); ++i)
    {
        nextBar = 0;
        if (auto* running = static_cast<Tweening::Tween*>(ElementOf(barTweens, int32_t(i))))
            running->Kill(false);
        GameObject* bar = Alive(bars->Elements()[i]);
        bar->SetActive(true);
        Transform* placed = TransformOfObject(bar);
        const Vector3 at = placed->get_localPosition();
        placed->set_localPosition(Vector3{at.x, 0.0f, at.z});
        VexalEngine::Material* material = BarMaterial(bar);
        material->SetColor(property, WithAlpha(material->GetColor(property), 1.0f));
        Alive(bar->GetComponent<Collider2D>())->set_enabled(true);
    }
    // A mixer of analysers has no source of its own; the sources it mixes are the extra ones.
    if (AudioSource* own = Alive(spectrum)->source)
        FadeAndRewind(own);
    if (extraSources)
        for (int32_t i = 0; i < extraSources->get_Count(); ++i)
            FadeAndRewind(extraSources->get_Item(i));
}

void PulseBarRow::OnDrawGizmos()
{
    VexalEngine::Gizmos::set_color(Color{1.0f, 1.0f, 1.0f, 1.0f});
    const Vector3 corner = TransformOf(this)->get_position();
    const Vector3 up{0.0f, barHeight, 0.0f}, across{rowWidth, 0.0f, 0.0f};
    VexalEngine::Gizmos::DrawLine(corner, corner + up);
    VexalEngine::Gizmos::DrawLine(corner, corner + across);
    VexalEngine::Gizmos::DrawLine(corner + up, corner + up + across);
    VexalEngine::Gizmos::DrawLine(corner + across, corner + up + across);
}

void BouncePad::OnStart()
{
    sprite = GetComponent<SpriteRenderer>();
    restColour = Alive(sprite)->get_color();
}

void BouncePad::OnUpdate()
{
    MusicReactor::OnUpdate();
    bounceTimer = CooledDown(bounceTimer);
}

void BouncePad::OnPulseStart()
{
    const bool arming = !pulsed;
    TweenKit::ColorTo(sprite, arming ? restColour + Color{0.0f, 0.0f, 0.0f, 1.0f} : restColour, 0.2f);
    pulsed = arming;
}

void BouncePad::OnTriggerEnter2D(Collider2D* other)
{
    if (IsProjectileCollider(other))
        return;
    Rigidbody2D* body = NotNull(other)->GetComponent<Rigidbody2D>();
    if (!VexalEngine::Object::op_Implicit(body) || bounceTimer > 0.0f || !pulsed)
        return;
    Transform* pad = TransformOf(this);
    ThrowOffPad(pad, other, body, launchForce);
    TweenKit::ScaleTo(pad, Vector3{1.5f, 1.5f, 1.5f}, 0.2f)->OnComplete(TweenCallback::Bind<&BouncePad::Settle>(this));
    TweenKit::ColorTo(sprite, hitColour, 0.2f);
    Alive(GameAudio::Instance)->PlaySoundAt(GameText(kBounceSound));
    Alive(hitParticles)->Emit(10);
    bounceTimer = bounceCooldown;
}

void BouncePad::Settle()
{
    TweenKit::ScaleTo(TransformOf(this), Vector3{1.0f, 1.0f, 1.0f}, 0.05f);
    if (pulsed)
        TweenKit::ColorTo(sprite, restColour + Color{0.0f, 0.0f, 0.0f, 1.0f}, 0.05f);
}

void PulseHazardLine::OnStart()
{
    line = GetComponent<LineRenderer>();
    hazardCollider = GetComponent<Collider2D>();
}

void PulseHazardLine::SetState(bool on)
{
    pulsed = on;
    Alive(hazardCollider)->set_enabled(on);
    if (!particleSystems || particleSystems->get_Count() == 0)
        return;
    for (int32_t i = 0; i < particleSystems->get_Count(); ++i)
        Alive(particleSystems->get_Item(i))->get_emission().set_enabled(on);
}

void PulseHazardLine::OnUpdate()
{
    MusicReactor::OnUpdate();
    const Color target = (pulsed ? glowColour : glowColour * Color{0.0f, 0.0f, 0.0f, 1.0f}) * intensity;
    vexrt::String* property = GameText(kGlowColourProperty);
    VexalEngine::Material* material = Alive(line)->get_material();
    material->SetColor(property, Color::Lerp(material->GetColor(property), target, VexalEngine::Time::get_deltaTime() * colourLerpSpeed));
}
} // namespace Brellix::Game
