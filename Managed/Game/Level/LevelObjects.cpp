#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Time.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Game/Save/SaveStore.h"

// The animator's trigger natives, reached by name until the managed Animator class is linked.
namespace Brellix::Game::icalls
{
VX_MANAGED_ICALL(Animator_SetTriggerString, "VexalEngine.Animator::SetTriggerString(System.String)", void (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(Animator_ResetTriggerString, "VexalEngine.Animator::ResetTriggerString(System.String)", void (*)(ScriptingObjectPtr, ScriptingStringPtr));
} // namespace Brellix::Game::icalls

namespace Brellix::Game
{
using Tweening::TweenCallback;
using Tweening::TweenKit;
using VexalEngine::Mathf;
using VexalEngine::Physics2D;
using VexalEngine::Quaternion;
using VexalEngine::Time;

namespace
{
bool HasTag(GameObject* object, vexrt::String* tag) { return NotNull(object)->CompareTag(tag); }
bool IsProjectile(Collider2D* other) { return IsProjectileCollider(other); }
float Cooldown(float timer) { return CooledDown(timer); }
void InvokeCrossFade(CrossFadeEvent* event, AudioSourceList* fadeIn, AudioSourceList* fadeOut, float duration)
{
    NotNull(event)->Invoke(fadeIn, fadeOut, duration);
}
Vector2 Flat(Vector3 v) { return Vector2{v.x, v.y}; }
} // namespace

bool IsProjectileCollider(Collider2D* other)
{
    return HasTag(GameObjectOf(NotNull(other)), GameText(kProjectileTag));
}

float CooledDown(float timer) { return Mathf::Max(0.0f, timer - Time::get_deltaTime()); }

void ThrowOffPad(Transform* pad, Collider2D* other, Rigidbody2D* body, float force)
{
    NotNull(body)->set_velocity(Vector2{0.0f, 0.0f});
    const Vector3 padPosition = NotNull(pad)->get_position();
    const Vector3 otherPosition = TransformOf(other)->get_position();
    const Vector3 away = Vector3{otherPosition.x - padPosition.x, otherPosition.y - padPosition.y, 0.0f}.get_normalized();
    const Vector3 local = Quaternion::op_Multiply(Quaternion::AngleAxis(-pad->get_eulerAngles().z, Vector3::get_forward()), away);
    const Vector3 direction = local.y > 0.0f ? pad->get_up() : -pad->get_up();
    const Vector3 impulse = direction * force;
    PlayerController* player = NotNull(other)->GetComponent<PlayerController>();
    if (VexalEngine::Object::op_Implicit(player))
        player->Launch(impulse);
    else
        body->AddForce(Flat(impulse), VexalEngine::ForceMode2D::Impulse);
}

Vector3 GameConstants::RaycastPoint(Transform* from, Component* to)
{
    const Vector3 origin = NotNull(from)->get_position();
    const Vector3 direction = (TransformOf(NotNull(to))->get_position() - origin).get_normalized();
    const int32_t mask = 1 << GameObjectOf(to)->get_layer();
    const VexalEngine::RaycastHit2D hit = Physics2D::Raycast(Flat(origin), Flat(direction), 1000.0f, mask);
    if (!VexalEngine::RaycastHit2D::op_Implicit(hit))
        return Vector3{0.0f, 0.0f, 0.0f};
    const Vector2 point = hit.get_point();
    return Vector3{point.x, point.y, 0.0f};
}

void Checkpoint::OnTriggerEnter2D(Collider2D* other)
{
    if (!IsPlayerCollider(other))
        return;
    PauseManager* manager = Alive(PauseManager::Instance);
    if (manager->checkpointIndex >= index)
        return;
    NotNull(onReached)->Invoke(index, Alive(spawnPoint)->get_position());
    InvokeCrossFade(onCrossFade, fadeInSources, fadeOutSources, fadeDuration);
    NotNull(onActivated)->Invoke();
    manager->currentCheckpoint = this;
    for (int32_t i = 0; i < NotNull(loopingSources)->get_Count(); ++i)
        Alive(loopingSources->get_Item(i))->set_loop(false);
}

void ZoneTrigger::Start()
{
    Transform* root = Alive(sourceRoot);
    for (int32_t i = 0; i < root->get_childCount(); ++i)
    {
        AudioSource* source = root->GetChild(i)->GetComponent<AudioSource>();
        NotNull(fadeInSources)->Add(source);
        NotNull(fadeOutSources)->Add(source);
    }
}

void ZoneTrigger::OnTriggerEnter2D(Collider2D* other)
{
    if (!IsPlayerCollider(other) || triggered)
        return;
    NotNull(onEnterValue)->Invoke(value);
    NotNull(onEnter)->Invoke();
    InvokeCrossFade(onCrossFade, fadeInSources, fadeOutSources, fadeDuration);
    if (once)
        triggered = true;
}

void ZoneTrigger::SaveGame() { Alive(SaveStore::Instance)->Save(); }
void ZoneTrigger::LoadGame() { Alive(SaveStore::Instance)->Load(); }

void SpringPad::Start()
{
    sprite = GetComponent<SpriteRenderer>();
    restColour = Alive(sprite)->get_color();
}

void SpringPad::Update() { cooldown = Cooldown(cooldown); }

void SpringPad::OnTriggerEnter2D(Collider2D* other)
{
    if (IsProjectile(other))
        return;
    Rigidbody2D* body = NotNull(other)->GetComponent<Rigidbody2D>();
    if (!VexalEngine::Object::op_Implicit(body) || cooldown > 0.0f)
        return;
    Transform* pad = TransformOf(this);
    ThrowOffPad(pad, other, body, force);
    TweenKit::ScaleTo(pad, Vector3{1.5f, 1.5f, 1.5f}, 0.05f)->OnComplete(TweenCallback::Bind<&SpringPad::Rest>(this));
    TweenKit::ColorTo(sprite, hitColour, 0.05f);
    Alive(GameAudio::Instance)->PlaySoundAt(GameText(kPadSound));
    Alive(particles)->Emit(10);
    cooldown = cooldownTime;
}

void SpringPad::Rest()
{
    TweenKit::ScaleTo(TransformOf(this), Vector3{1.0f, 1.0f, 1.0f}, 0.2f);
    TweenKit::ColorTo(sprite, restColour, 0.05f);
}

void DashPad::Start() { animator = GetComponent<Animator>(); }
void DashPad::Update() { cooldown = Cooldown(cooldown); }

void DashPad::OnTriggerEnter2D(Collider2D* other)
{
    if (IsProjectile(other) || cooldown > 0.0f)
        return;
    Rigidbody2D* body = NotNull(other)->GetComponent<Rigidbody2D>();
    if (!VexalEngine::Object::op_Implicit(body))
        return;
    cooldown = cooldownTime;
    body->set_velocity(Vector2{0.0f, 0.0f});
    Transform* pad = TransformOf(this);
    body->set_velocity(Flat(pad->get_up() * power));
    AnimatorTriggerPulse::Start(animator, GameText(kDashTrigger), this);
    Alive(GameAudio::Instance)->PlaySoundAt(GameText(kPadSound));
    VexalEngine::Object::Instantiate(Alive(static_cast<Object*>(effectPrefab)), pad->get_position(), pad->get_rotation());
    PlayerController* player = other->GetComponent<PlayerController>();
    if (VexalEngine::Object::op_Implicit(player))
        player->hoverTimer = flightTime;
}

void AnimatorTriggerPulse::Start(Animator* animator, vexrt::String* trigger, MonoBehaviour* host)
{
    NotNull(host)->StartCoroutine(Pulse(animator, trigger));
}

void AnimatorTriggerPulse::SetTrigger(Animator* animator, vexrt::String* trigger)
{
    icalls::Animator_SetTriggerString(VexalEngine::ToScripting(Alive(animator)), VexalEngine::ToScripting(trigger));
}

void AnimatorTriggerPulse::ResetTrigger(Animator* animator, vexrt::String* trigger)
{
    icalls::Animator_ResetTriggerString(VexalEngine::ToScripting(Alive(animator)), VexalEngine::ToScripting(trigger));
}

vexrt::Coroutine AnimatorTriggerPulse::Pulse(Animator* animator, vexrt::String* trigger)
{
    SetTrigger(animator, trigger);
    co_yield nullptr;
    if (VexalEngine::Object::op_Implicit(animator))
        ResetTrigger(animator, trigger);
}

void Collectible::OnStart()
{
    const Vector3 scale = Alive(visual)->get_transform()->get_localScale();
    restScale = Vector2{scale.x, scale.y};
}

void Collectible::OnPulseStart()
{
    Transform* transform = TransformOf(this);
    VexalEngine::Object::Instantiate(Alive(static_cast<Object*>(pulseEffect)), transform->get_position(), Quaternion::get_identity());
    Transform* shown = Alive(visual)->get_transform();
    TweenKit::ScaleTo(shown, Vector3{0.3f, 0.3f, 0.0f}, 0.2f);
    const float turn = float(VexalEngine::Random::Range(-45, 45));
    TweenKit::RotateTo(shown, Vector3{0.0f, 0.0f, turn}, 0.2f, 0)->OnComplete(TweenCallback::Bind<&Collectible::PulseBack>(this));
}

void Collectible::PulseBack()
{
    Transform* shown = Alive(visual)->get_transform();
    TweenKit::ScaleTo(shown, Vector3{restScale.x, restScale.y, 0.0f}, 0.2f);
    TweenKit::RotateTo(shown, Vector3{0.0f, 0.0f, 0.0f}, 0.2f, 0);
}

void Collectible::OnTriggerEnter2D(Collider2D* other)
{
    if (!IsPlayerCollider(other) || collected)
        return;
    collected = true;
    FadeVolume(Alive(loopSource), 0.0f, 0.1f)->OnComplete(TweenCallback::Bind<&Collectible::Collect>(this));
}

void Collectible::Collect()
{
    VexalEngine::Object::Instantiate(Alive(static_cast<Object*>(collectEffect)), TransformOf(this)->get_position(), Quaternion::get_identity());
    Alive(GameAudio::Instance)->PlaySound(GameText(kCollectSound));
    InvokeCrossFade(onCrossFade, fadeInSources, fadeOutSources, fadeDuration);
    NotNull(onCollected)->Invoke();
    Alive(PauseManager::Instance)->AddCollectable();
    GameObjectOf(this)->SetActive(false);
}

void ProjectileLauncher::Load()
{
    if (!GameObjectOf(this)->get_activeInHierarchy() || VexalEngine::Object::op_Implicit(loaded))
        return;
    Transform* at = Alive(spawnPoint);
    PoolMember* member = ObjectPool::Spawn(projectilePrefab, nullptr, at->get_position(), at->get_rotation());
    loaded = NotNull(member)->pooledObject->GetComponent<Projectile>();
    Projectile* projectile = Alive(loaded);
    savedIgnorePlayer = projectile->ignorePlayer;
    projectile->Freeze();
    if (overrideSpeed)
        projectile->speed = speed;
    projectile->ignorePlayer = true;
    auto shown = member->pooledTransform;
    const Vector3 scale = shown->get_localScale();
    shown->set_localScale(Vector3{0.0f, 0.0f, 0.0f});
    TweenKit::ScaleTo(shown, scale, 0.2f)->SetEase(30);
}

void ProjectileLauncher::Fire()
{
    if (!GameObjectOf(this)->get_activeInHierarchy() || !VexalEngine::Object::op_Implicit(loaded))
        return;
    loaded->ignorePlayer = savedIgnorePlayer;
    loaded->Launch();
    loaded = nullptr;
    if (autoReload)
        Load();
}

void MenuFeedback::Start()
{
    if (!VexalEngine::Object::op_Implicit(Instance))
        Instance = this;
    else
        VexalEngine::Object::Destroy(GameObjectOf(this));
}

void MenuFeedback::Show(MainMenu* element)
{
    NotNull(element)->highlighted = false;
    Alive(element->button)->set_interactable(false);
    TweenKit::ScaleTo(TransformOf(element), Vector3{0.0f, 0.0f, 0.0f}, 0.2f)->OnComplete(TweenCallback::Bind<&MainMenu::ShownByFeedback>(element));
    auto* swap = vexrt::New<FeedbackSwap>();
    swap->label = Alive(label);
    swap->element = element;
    TweenKit::ScaleTo(TransformOf(label), Vector3{0.0f, 0.0f, 0.0f}, 0.2f)->OnComplete(TweenCallback::Bind<&FeedbackSwap::LabelShrunk>(swap));
}

void FeedbackSwap::LabelShrunk()
{
    UITextList* texts = NotNull(element->texts);
    vexrt::String* second = Alive(texts->get_Item(1))->get_text();
    vexrt::String* first = Alive(texts->get_Item(0))->get_text();
    Alive(label)->set_text(vexrt::String::Concat(second, GameText(kFeedbackSeparator), first));
    TweenKit::ScaleTo(TransformOf(label), Vector3{1.0f, 1.0f, 1.0f}, 0.2f);
}

void MainMenu::ShownByFeedback()
{
    highlighted = true;
    Alive(button)->set_interactable(true);
}

void SpectrumRing::Start()
{
    Transform* ring = TransformOf(this);
    for (int32_t i = 0; i < kBarCount; ++i)
    {
        auto* bar = static_cast<GameObject*>(VexalEngine::Object::Instantiate(Alive(static_cast<Object*>(barPrefab))));
        Transform* placed = bar->get_transform();
        placed->set_position(ring->get_position());
        placed->SetParent(ring);
        bar->set_name(vexrt::String::Format(GameText("{0}{1}"), GameText(kRingBarPrefix), i));
        ring->set_eulerAngles(Vector3{0.0f, -0.703125f * float(i), 0.0f});
        placed->set_position(Vector3{0.0f, 0.0f, 100.0f});
        ElementOf(bars, i) = bar;
    }
}

void SpectrumRing::Update()
{
    FloatArray* samples = NotNull(Alive(analyser)->samples);
    for (int32_t i = 0; i < kBarCount && uint32_t(i) < samples->Length(); ++i)
        ElementOf(bars, i)->get_transform()->set_localScale(Vector3{1.0f, samples->Elements()[i] * heightScale + 2.0f, 1.0f});
}
} // namespace Brellix::Game
